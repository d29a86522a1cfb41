/*
 * Reads and drives the simulated desktop for tests. Icons come from the tooltip windows of the
 * taskbar's process, whose records pass through memory allocated there; pictures come from the
 * screen or the program's resources, both as Pixels so that MeanDifference can compare them. Input
 * goes out as key and mouse events, while the firmware and its bridge library are played through
 * files in kSimDir and kAppDir. BridgeLogFollower carries its file position and unfinished line
 * from one Update to the next.
 */
#include "sim/rig/Desktop.h"

#include "sim/rig/TavrinRig.h"
#include "sim/rig/TopDownDib.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rig {

const RECT kFirstTrayIcon = {1262, 1006, 1278, 1022};

namespace {

std::vector<HWND> TooltipsOf(DWORD pid)
{
    std::vector<HWND> tips;
    for (HWND w : WindowsOfProcess(pid)) {
        char cls[64] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0) tips.push_back(w);
    }
    return tips;
}

// Memory in another process, for messages whose parameters are pointers.
class RemoteBuffer {
public:
    // The process handle is borrowed and must stay open until the destructor has freed the memory.
    // MEM_COMMIT without an address reserves the pages too, and they start zeroed.
    RemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process),
          m_base(static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)))
    {}
    ~RemoteBuffer()
    {
        if (m_base) VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* At(size_t offset) const { return m_base + offset; }
    bool Ok() const { return m_base != nullptr; }
    void Write(size_t offset, const void* data, SIZE_T size) const
    {
        SIZE_T done = 0;
        WriteProcessMemory(m_process, At(offset), data, size, &done);
    }
    void Read(size_t offset, void* data, SIZE_T size) const
    {
        SIZE_T done = 0;
        ReadProcessMemory(m_process, At(offset), data, size, &done);
    }

private:
    HANDLE m_process;
    char* m_base;
};

// A tooltip's record of one tool in the word size of the process that owns
// the tooltip: the driver may be 32-bit while the taskbar is 64-bit.
template <class Word> struct ToolRecord {
    // The fields follow TTTOOLINFOW, and the size put in cbSize depends on Word: 72 bytes with
    // 64-bit words, 48 with 32-bit ones.
    UINT cbSize;
    UINT uFlags;
    Word hwnd;
    Word uId;
    RECT rect;
    Word hinst;
    Word lpszText;
    Word lParam;
    Word lpReserved;
};

bool TaskbarIs64Bit(HANDLE taskbar)
{
    if (sizeof(void*) == 8) return true;
    BOOL selfEmulated = FALSE, taskbarEmulated = FALSE;
    IsWow64Process(GetCurrentProcess(), &selfEmulated);
    IsWow64Process(taskbar, &taskbarEmulated);
    // Only a 32-bit driver gets here. On 32-bit Windows neither process is emulated, so the answer
    // is false; under WOW64 a taskbar that is not emulated is 64-bit.
    return selfEmulated && !taskbarEmulated;
}

// A question to the taskbar's tooltip, bounded: a taskbar that does not
// answer makes its icons unreadable (0) instead of stopping the test for
// good.
LRESULT AskTip(HWND tip, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    // A failed or timed-out question gives 0 just as a true 0 does, so an unanswered tool count
    // means no tools to read.
    return SendMessageTimeoutW(tip, message, wParam, lParam, SMTO_NORMAL, 5000, &answer) ? answer : 0;
}

// Tool `index` of a tooltip in the taskbar's process: false when it has no
// cell on screen (not shown).
template <class Word> bool ReadTool(HWND tip, int index, const RemoteBuffer& remote, TrayIconView* view, HWND* owner)
{
    // The remote block holds the record at 0 and the text at 1024; 512 characters take 1024 bytes,
    // so the text ends at 2048 of the 4096 allocated.
    constexpr size_t kTextOffset = 1024;
    constexpr size_t kTextChars = 512;
    const Word text = static_cast<Word>(reinterpret_cast<ULONG_PTR>(remote.At(kTextOffset)));
    ToolRecord<Word> info{};
    info.cbSize = sizeof info;
    info.lpszText = text;
    remote.Write(0, &info, sizeof info);
    if (!AskTip(tip, TTM_ENUMTOOLSW, index, reinterpret_cast<LPARAM>(remote.At(0)))) return false;
    remote.Read(0, &info, sizeof info);
    if (IsRectEmpty(&info.rect)) return false;

    // The answer has filled in hwnd and uId, which tell TTM_GETTEXTW the tool; the text pointer is
    // set anew so that the text lands in the remote block.
    info.lpszText = text;
    remote.Write(0, &info, sizeof info);
    AskTip(tip, TTM_GETTEXTW, kTextChars, reinterpret_cast<LPARAM>(remote.At(0)));
    wchar_t wideText[kTextChars + 1] = {};
    remote.Read(kTextOffset, wideText, kTextChars * sizeof(wchar_t));

    char narrow[kTextChars * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, wideText, -1, narrow, sizeof narrow, nullptr, nullptr);
    view->tooltip = narrow;
    view->cell = info.rect;
    // Window handles carry 32 significant bits in either word size.
    *owner = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(info.hwnd));
    return true;
}

}  // namespace

std::vector<TrayIconView> ShownTrayIcons()
{
    std::vector<TrayIconView> icons;
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    if (!taskbar) return icons;
    DWORD pid = 0;
    GetWindowThreadProcessId(taskbar, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process) return icons;
    {
        // The inner block ends the buffer's life before CloseHandle, since freeing the memory
        // needs the handle.
        RemoteBuffer remote(process, 4096);
        const bool wide = TaskbarIs64Bit(process);
        for (HWND tip : remote.Ok() ? TooltipsOf(pid) : std::vector<HWND>{}) {
            int count = static_cast<int>(AskTip(tip, TTM_GETTOOLCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                TrayIconView view;
                HWND owner = nullptr;
                bool shown = wide ? ReadTool<std::uint64_t>(tip, i, remote, &view, &owner)
                                  : ReadTool<std::uint32_t>(tip, i, remote, &view, &owner);
                if (!shown) continue;
                // The tool's rectangle is in the client coordinates of its owner window; the RECT
                // is passed as its two corner points.
                MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&view.cell), 2);
                icons.push_back(view);
            }
        }
    }
    CloseHandle(process);
    return icons;
}

bool TrayShows(const char* tooltip)
{
    auto icons = ShownTrayIcons();
    if (!tooltip) return icons.empty();
    return icons.size() == 1 && icons[0].tooltip == tooltip;
}

std::string TrayDescription()
{
    std::string text;
    for (const auto& icon : ShownTrayIcons()) text += "[" + icon.tooltip + "]";
    return text.empty() ? "no icon" : text;
}

Pixels CaptureWindow(HWND window)
{
    RECT at{};
    GetWindowRect(window, &at);
    return CaptureScreen(at);
}

Pixels CaptureWindowShowing(HWND window, const Pixels& expected, DWORD ms)
{
    Pixels shown;
    // The result of the wait is dropped: the caller gets the last picture taken, matching or not,
    // and has to compare it itself.
    WaitFor(
        ms,
        [&] {
            shown = CaptureWindow(window);
            return MeanDifference(shown, expected) < 0.5;
        },
        50);
    return shown;
}

Pixels CaptureScreen(const RECT& area)
{
    Pixels pixels;
    pixels.width = area.right - area.left;
    pixels.height = area.bottom - area.top;
    pixels.rgb.assign(static_cast<size_t>(pixels.width) * pixels.height, 0);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    std::uint32_t* src = nullptr;
    HBITMAP dib = CreateTopDownDib(screen, pixels.width, pixels.height, &src);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, area.left, area.top, SRCCOPY);
    // GDI may still hold the blit in its batch; without the flush the bits read below could be
    // stale.
    GdiFlush();
    // The blit leaves no defined value in the top byte, and Pixels keeps it 0. The straight index
    // works because 32-bit rows have no padding.
    for (size_t i = 0; i < pixels.rgb.size(); ++i) pixels.rgb[i] = src[i] & 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Pictures of different size, or empty ones, count as the greatest difference, so a failed render
// cannot look like a match. Otherwise two pixels that differ by 30 in one channel of one pixel
// give 30 / (2 * 3) = 5.
double MeanDifference(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            sum +=
                std::abs(static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF));
        }
    }
    return sum / (a.rgb.size() * 3.0);
}

bool SaveBmp(const Pixels& pixels, const std::string& path)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 takes 15 bytes plus 1. Width 4 takes
    // 12, where the outer % 4 turns a padding of 4 into none.
    const int stride = pixels.width * 3 + ((4 - (pixels.width * 3) % 4) % 4);
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = pixels.width;
    ih.biHeight = pixels.height;  // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = static_cast<DWORD>(stride * pixels.height);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    std::string data(reinterpret_cast<const char*>(&fh), sizeof fh);
    data.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    // A positive height means the last row comes first in the file, while Pixels starts at the
    // top; the bytes of a pixel go blue, green, red.
    for (int y = pixels.height - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < pixels.width; ++x) {
            std::uint32_t c = pixels.At(x, y);
            row[x * 3 + 0] = static_cast<char>(c & 0xFF);
            row[x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
        data += row;
    }
    return WriteFileBytes(path, data.data(), data.size());
}

Pixels RenderProgramIcon(int resourceId, int size, std::uint32_t background)
{
    Pixels pixels;
    HMODULE program = LoadLibraryExA(kAppPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!program) return pixels;
    // Loaded at its own size, as the program loads it, and drawn scaled, as
    // the taskbar draws it.
    HICON icon =
        static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(resourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (icon) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
        HGDIOBJ old = SelectObject(memory, bitmap);
        COLORREF bg = RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
        HBRUSH brush = CreateSolidBrush(bg);
        RECT all{0, 0, size, size};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        // Transparent parts of the icon leave the background as it is, so the fill has to come
        // first.
        DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        pixels.width = pixels.height = size;
        pixels.rgb.resize(static_cast<size_t>(size) * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                COLORREF c = GetPixel(memory, x, y);
                pixels.rgb[static_cast<size_t>(y) * size + x] =
                    (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
    FreeLibrary(program);
    return pixels;
}

namespace {
using SendInputFn = LONG(WINAPI*)(HWND, const INPUT*, const void*);

INPUT KeyInput(WORD vk, WORD scan, DWORD flags)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    return in;
}
}  // namespace

void HardwareKey(WORD vk, WORD scan, DWORD flags)
{
    // Wine's own entry for input from the hardware drivers: the event is not
    // marked injected, as the camera key's is not on the real machine.
    static SendInputFn send = [] {
        // Looked up once, on the first call. The pointer is copied as bytes because FARPROC is
        // another function type; the assert makes sure that both have the same size.
        SendInputFn fn = nullptr;
        FARPROC found = GetProcAddress(LoadLibraryA("win32u.dll"), "__wine_send_input");
        static_assert(sizeof fn == sizeof found);
        std::memcpy(&fn, &found, sizeof fn);
        return fn;
    }();
    if (!send) {
        std::fprintf(stderr, "__wine_send_input not found\n");
        std::abort();
    }
    INPUT in = KeyInput(vk, scan, flags);
    send(nullptr, &in, nullptr);
}

void InjectedKey(WORD vk, WORD scan, DWORD flags)
{
    INPUT in = KeyInput(vk, scan, flags);
    SendInput(1, &in, sizeof in);
}

bool PressCameraKey(const char* newState, DWORD delayMs)
{
    // The state goes first so that a program that asks the firmware in answer to the key finds the
    // new one.
    if (!SetCameraState(newState, delayMs)) return false;
    HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY);
    HardwareKey(0, 3, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    return true;
}

bool SetCameraState(const char* state, DWORD delayMs)
{
    // The state has to open the file: camera_key toggle looks at its first two characters.
    // SetCameraState("on", 200) writes "on" and "delay=200" as two lines.
    std::string text = std::string(state) + "\r\n";
    if (delayMs) text += "delay=" + std::to_string(delayMs) + "\r\n";
    return WriteFileBytes(std::string(kSimDir) + "camera.txt", text.data(), text.size());
}

namespace {
constexpr DWORD kBridgeFileMs = 5000;

bool PutBridge(const char* variant)
{
    const std::string from = std::string(kSimDir) + variant + "\\fwrelay_dll.dll";
    const std::string to = std::string(kAppDir) + "fwrelay_dll.dll";
    // CopyFileA overwrites an existing copy, so either variant replaces the other under the same
    // name. A copy that fails is tried again until the time is up.
    return WaitFor(kBridgeFileMs, [&] { return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE; });
}
}  // namespace

bool InstallBridge()
{
    return PutBridge("fwrelay");
}

bool InstallBridgeWithoutExport()
{
    return PutBridge("fwrelay-noexport");
}

bool RemoveBridge()
{
    const std::string path = std::string(kAppDir) + "fwrelay_dll.dll";
    // A file that is already gone counts as removed, so calling this twice succeeds; other errors
    // are tried again.
    return WaitFor(kBridgeFileMs, [&] { return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
}

namespace {
void CountBridgeLogLine(const std::string& line, DWORD pid, BridgeLog& log)
{
    const std::string mine = " pid=" + std::to_string(pid);
    size_t at = line.find(mine);
    if (at == std::string::npos) return;
    // For pid 12, a line with " pid=123" matches the search too, but the next character, 3, is a
    // digit and rules it out. A line that ends with the pid yields a blank.
    char next = at + mine.size() < line.size() ? line[at + mine.size()] : ' ';
    if (next >= '0' && next <= '9') return;  // another pid with the same prefix
    if (line.find(" attach ") != std::string::npos) {
        ++log.attaches;
        if (line.compare(0, 16, "fwrelay-planted ") == 0) ++log.planted;
    } else if (line.find(" detach ") != std::string::npos)
        ++log.detaches;
    else if (line.find(" rejected") != std::string::npos)
        ++log.rejected;
    else if (line.find(" call ") != std::string::npos) {
        ++log.calls;
        // Other answers add to calls alone, so calls can exceed answeredOn plus answeredOff.
        if (line.find(" answer=on") != std::string::npos)
            ++log.answeredOn;
        else if (line.find(" answer=off") != std::string::npos)
            ++log.answeredOff;
    }
}
}  // namespace

BridgeLog ReadBridgeLog(DWORD pid)
{
    return BridgeLogFollower(pid).Update();
}

const BridgeLog& BridgeLogFollower::Update()
{
    HANDLE f = CreateFileA((std::string(kSimDir) + "bridge.log").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return m_log;
    LARGE_INTEGER from;
    from.QuadPart = m_offset;
    SetFilePointerEx(f, from, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) {
        m_offset += got;
        m_partial.append(buffer, got);
    }
    CloseHandle(f);
    size_t begin = 0;
    // Only finished lines are counted: of "a\nb\nc" the loop takes a and b, the erase removes 4
    // characters, and c waits for the next Update. m_offset is past c already, so c must stay in
    // m_partial.
    for (size_t end; (end = m_partial.find('\n', begin)) != std::string::npos; begin = end + 1) {
        CountBridgeLogLine(m_partial.substr(begin, end - begin), m_pid, m_log);
    }
    m_partial.erase(0, begin);
    return m_log;
}

void ClearBridgeLog()
{
    // Make a BridgeLogFollower after the clearing, not before: one that has read 500 bytes starts
    // at byte 500 of the new log.
    DeleteFileA((std::string(kSimDir) + "bridge.log").c_str());
}

}  // namespace rig

namespace rig {

Pixels ProgramBitmap(int resourceId)
{
    Pixels pixels;
    HMODULE program = LoadLibraryExA(kAppPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!program) return pixels;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(program, MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap) {
        pixels.rgb = ReadTopDownPixels(bitmap, &pixels.width, &pixels.height);
        for (auto& p : pixels.rgb) p &= 0x00FFFFFF;
        DeleteObject(bitmap);
    }
    FreeLibrary(program);
    return pixels;
}

void ClickAt(int x, int y)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3] = {};
    for (INPUT& i : in) i.type = INPUT_MOUSE;
    // Absolute mouse coordinates run from 0 to 65535 over the primary screen, and cx / 2 is added
    // to round to the nearest. With cx 1280, x 0 gives 640 / 1279 = 0 and x 1279 gives 65535.
    in[0].mi.dx = (x * 65535 + cx / 2) / (cx - 1);
    in[0].mi.dy = (y * 65535 + cy / 2) / (cy - 1);
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Button events carry no position here and act where the pointer is, so the move has to be
    // sent before them.
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // A person's click: the pointer arrives, rests, then the button goes
    // down and up; these pauses are that pace, not waits for the program.
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(100);
    SendInput(1, &in[1], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[2], sizeof(INPUT));
}

}  // namespace rig
