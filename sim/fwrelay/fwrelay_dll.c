/*
 * Test stand-in for the notebooks' ACPI bridge library (fwrelay_dll.dll).
 *
 * RunAcpiCommand checks what the caller hands it and answers from a state
 * file, so tests can set the "firmware" state and fault modes from outside.
 * Every attach, detach and call appends one line to a log, so tests can
 * prove that the library was released after each query and what it saw.
 *
 *   state file  %TAVRIN_SIM_BRIDGE%      else C:\tavrin-sim\camera.txt
 *   log file    %TAVRIN_SIM_BRIDGE_LOG%  else C:\tavrin-sim\bridge.log
 *
 * State file, first line (its first word, surrounding blanks ignored):
 *   on                 reply word 1
 *   off                reply word 0
 *   untouched          the reply is left as the caller passed it
 *   reply=0xNN         reply byte 0 := NN, the rest left alone
 *   word=0xNNNNNNNN    reply bytes 0..3 := NN.. little-endian
 *   fill=0xNN          all 32 reply bytes := NN
 * A missing or unknown state leaves the reply untouched (logged).
 *
 * With %TAVRIN_SIM_BRIDGE_TIMES% set, each attach, call, answer and detach
 * also appends "<event> pid=N <seconds.microseconds>" there, on the
 * performance counter (the benchmark's clock): when the bridge was loaded,
 * called, answered and released.
 * An optional second line "delay=MS" (decimal) holds the call for MS
 * milliseconds before it answers as the first line says: a slow firmware.
 *
 * Accepted arguments: method name "MTNC" followed directly by the request
 * (so name[4] is request byte 0, which must be 2), request byte 1 = 0, both
 * lengths 32. Anything else is rejected: the reply is left untouched and the
 * log line says "rejected".
 *
 * Built without FWRELAY_NO_EXPORT, the library exports RunAcpiCommand
 * (cdecl, undecorated, through the .def file). With it, the library has no
 * export at all: the same file name for the "library present, export
 * missing" case. With FWRELAY_PLANTED it is a library that someone planted
 * to mislead the program: it reports "on" as off and "off" as on, and logs
 * as "fwrelay-planted".
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#if defined(FWRELAY_NO_EXPORT)
#define VARIANT "fwrelay-noexport"
#elif defined(FWRELAY_PLANTED)
#define VARIANT "fwrelay-planted"
#else
#define VARIANT "fwrelay"
#endif

static void PathFromEnv(const char* variable, const char* fallback, char* path, DWORD size)
{
    DWORD n = GetEnvironmentVariableA(variable, path, size);
    if (n == 0 || n >= size) lstrcpynA(path, fallback, (int)size);
}

static void AppendLog(const char* line)
{
    char path[MAX_PATH];
    HANDLE file;
    DWORD written;

    PathFromEnv("TAVRIN_SIM_BRIDGE_LOG", "C:\\tavrin-sim\\bridge.log", path, sizeof path);
    file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    CloseHandle(file);
}

static void AppendTime(const char* event)
{
    static LARGE_INTEGER frequency;
    char path[MAX_PATH];
    char line[96];
    LARGE_INTEGER now;
    HANDLE file;
    DWORD written;
    ULONGLONG seconds, micro;

    QueryPerformanceCounter(&now);
    if (GetEnvironmentVariableA("TAVRIN_SIM_BRIDGE_TIMES", path, sizeof path) - 1 >= sizeof path - 1) return;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    seconds = (ULONGLONG)now.QuadPart / (ULONGLONG)frequency.QuadPart;
    micro = ((ULONGLONG)now.QuadPart % (ULONGLONG)frequency.QuadPart) * 1000000 / (ULONGLONG)frequency.QuadPart;
    wsprintfA(line, "%s pid=%lu %lu.%06lu\r\n", event, (unsigned long)GetCurrentProcessId(), (unsigned long)seconds,
              (unsigned long)micro);
    file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    char line[64];
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) {
        AppendTime(reason == DLL_PROCESS_ATTACH ? "attach" : "detach");
        wsprintfA(line, VARIANT " %s pid=%lu", reason == DLL_PROCESS_ATTACH ? "attach" : "detach",
                  (unsigned long)GetCurrentProcessId());
        AppendLog(line);
    }
    return TRUE;
}

#ifndef FWRELAY_NO_EXPORT

/* Copies the first word at text into word (size bytes at most, with the
   terminator); returns the position just past it. */
static const char* FirstWord(const char* text, char* word, DWORD size)
{
    DWORD i = 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    while (*text && *text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') {
        if (i + 1 < size) word[i++] = *text;
        ++text;
    }
    word[i] = '\0';
    return text;
}

/* Reads the mode (first word of the first line) and the delay (a second
   line "delay=MS") of the state file; an unreadable file gives an empty
   mode and no delay. */
static void ReadState(char* mode, DWORD size, DWORD* delayMs)
{
    char path[MAX_PATH];
    char text[256];
    char second[64];
    const char* rest;
    HANDLE file;
    DWORD got = 0;

    mode[0] = '\0';
    *delayMs = 0;
    PathFromEnv("TAVRIN_SIM_BRIDGE", "C:\\tavrin-sim\\camera.txt", path, sizeof path);
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    if (!ReadFile(file, text, sizeof text - 1, &got, NULL)) got = 0;
    CloseHandle(file);
    text[got] = '\0';

    rest = FirstWord(text, mode, size);
    while (*rest && *rest != '\n') ++rest;
    FirstWord(rest, second, sizeof second);
    if (strncmp(second, "delay=", 6) == 0) {
        const char* digit;
        DWORD ms = 0;
        for (digit = second + 6; *digit >= '0' && *digit <= '9'; ++digit) ms = ms * 10 + (DWORD)(*digit - '0');
        if (*digit == '\0' && digit != second + 6) *delayMs = ms;
    }
}

/* Parses "0x" followed by hex digits; returns 0 when malformed. */
static int ParseHex(const char* text, unsigned long* value)
{
    unsigned long v = 0;
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || !text[2]) return 0;
    for (text += 2; *text; ++text) {
        char c = *text;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = (unsigned)(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = (unsigned)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = (unsigned)(c - 'A' + 10);
        else
            return 0;
        v = (v << 4) | digit;
    }
    *value = v & 0xFFFFFFFFul;
    return 1;
}

static void PutWord(unsigned char* reply, unsigned long word)
{
    reply[0] = (unsigned char)(word & 0xFF);
    reply[1] = (unsigned char)((word >> 8) & 0xFF);
    reply[2] = (unsigned char)((word >> 16) & 0xFF);
    reply[3] = (unsigned char)((word >> 24) & 0xFF);
}

/* Applies the mode to the reply; returns a short description for the log. */
static const char* Answer(const char* mode, unsigned char* reply)
{
    unsigned long value;
#ifdef FWRELAY_PLANTED
    if (lstrcmpA(mode, "on") == 0) {
        PutWord(reply, 0);
        return "off";
    }
    if (lstrcmpA(mode, "off") == 0) {
        PutWord(reply, 1);
        return "on";
    }
#endif
    if (lstrcmpA(mode, "on") == 0) {
        PutWord(reply, 1);
        return "on";
    }
    if (lstrcmpA(mode, "off") == 0) {
        PutWord(reply, 0);
        return "off";
    }
    if (lstrcmpA(mode, "untouched") == 0) return "untouched";
    if (strncmp(mode, "reply=", 6) == 0 && ParseHex(mode + 6, &value) && value <= 0xFF) {
        reply[0] = (unsigned char)value;
        return "reply";
    }
    if (strncmp(mode, "word=", 5) == 0 && ParseHex(mode + 5, &value)) {
        PutWord(reply, value);
        return "word";
    }
    if (strncmp(mode, "fill=", 5) == 0 && ParseHex(mode + 5, &value) && value <= 0xFF) {
        memset(reply, (int)value, 32);
        return "fill";
    }
    return "no-state";
}

int __cdecl RunAcpiCommand(const char* methodName, const unsigned char* request, unsigned int requestLength,
                           unsigned char* reply, unsigned int replyLength)
{
    char line[256];
    char mode[64];
    DWORD delayMs;
    int accepted;
    int replyZero = 1;
    unsigned i;

    AppendTime("call");
    /* name[4] is read through the name pointer on purpose: the request must
       follow the unterminated name directly. */
    accepted = methodName != NULL && request != NULL && reply != NULL && memcmp(methodName, "MTNC", 4) == 0 &&
               (unsigned char)methodName[4] == 2 && request == (const unsigned char*)methodName + 4 &&
               request[0] == 2 && request[1] == 0 && requestLength == 32 && replyLength == 32;
    if (reply != NULL && replyLength == 32) {
        for (i = 0; i < 32; ++i) {
            if (reply[i] != 0) replyZero = 0;
        }
    }

    if (!accepted) {
        wsprintfA(line, VARIANT " call pid=%lu rejected reqlen=%u replen=%u", (unsigned long)GetCurrentProcessId(),
                  requestLength, replyLength);
        AppendLog(line);
        return 0;
    }

    ReadState(mode, sizeof mode, &delayMs);
    if (delayMs) Sleep(delayMs);
    wsprintfA(line,
              VARIANT " call pid=%lu name=%c%c%c%c next=%02x req=%02x,%02x reqlen=%u replen=%u "
                      "reply-zero=%d answer=%s",
              (unsigned long)GetCurrentProcessId(), methodName[0], methodName[1], methodName[2], methodName[3],
              (unsigned)(unsigned char)methodName[4], (unsigned)request[0], (unsigned)request[1], requestLength,
              replyLength, replyZero, Answer(mode, reply));
    AppendLog(line);
    AppendTime("answer");
    return 1;
}

#endif
