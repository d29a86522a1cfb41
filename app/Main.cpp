#include "app/CommandTail.h"
#include "app/ProgramFolder.h"
#include "app/TavrinApp.h"

#include <windows.h>

// The one application object.
CTavrinApp theApp;

namespace {
bool IsAnsiLeadByte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != FALSE;
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // A resident program must never stop on a system box: a library search
    // that meets a drive without a medium (the bridge library is loaded by
    // name along PATH) fails quietly instead. Read first, since the mode
    // can only be read by setting it: the bits the starter gave are kept.
    const UINT errorMode = SetErrorMode(0);
    SetErrorMode(errorMode | SEM_FAILCRITICALERRORS);
    // The firmware bridge is loaded by bare name: a library planted in the
    // current directory must never be the one that answers. The application
    // directory, the system directories and PATH stay in the search order.
    SetDllDirectoryA("");
    // Wine ignores that call and keeps the current directory in the search
    // order; the program's own folder is searched first anyway, so making it
    // the current directory lets nothing new in. Before any library loads.
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A full buffer may hold a cut path: no change rather than a wrong folder.
    if (length > 0 && length < sizeof program) {
        const std::size_t folder = ProgramFolderLength(program, length, &IsAnsiLeadByte);
        if (folder > 0) {
            program[folder] = '\0';
            SetCurrentDirectoryA(program);
        }
    }

    AfxWinMain(instance, const_cast<LPSTR>(FindCommandTail(GetCommandLineA(), &IsAnsiLeadByte)));
    // 0 on every path, the quiet ends too: none of them is a failure to the
    // logon, the installer or a script that started the program.
    return 0;
}
