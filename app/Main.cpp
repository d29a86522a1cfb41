#include "app/CommandTail.h"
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
    // The firmware bridge is loaded by bare name: a library planted in the
    // current directory must never be the one that answers. The application
    // directory, the system directories and PATH stay in the search order.
    SetDllDirectoryA("");

    AfxWinMain(instance, const_cast<LPSTR>(FindCommandTail(GetCommandLineA(), &IsAnsiLeadByte)));
    return 0;
}
