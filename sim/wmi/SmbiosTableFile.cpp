/*
 * Reads the simulated SMBIOS table from disk into a SmbiosTable. Load picks the path from the
 * environment or the default, reads the whole file, and only then replaces the caller's table and
 * applies the version override. On Missing or Unreadable the caller's table is left as it was.
 */
#include "sim/wmi/SmbiosTableFile.h"

#include <windows.h>

#include <string>

#include "winlib/KernelHandle.h"

namespace {

// No real structure table comes near this; a bigger file is a broken fixture.
constexpr DWORD kMaxTableBytes = 16u * 1024u * 1024u;

std::wstring EnvironmentValue(const wchar_t* name)
{
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return std::wstring();
    std::wstring value(needed, L'\0');
    DWORD written = GetEnvironmentVariableW(name, &value[0], needed);
    // A result of needed or more means the value grew between the two calls and did not fit; it is
    // then treated as unset.
    if (written == 0 || written >= needed) return std::wstring();
    value.resize(written);
    return value;
}

// "major.minor", each a decimal number 0..255; anything else is ignored.
bool ParseVersion(const std::wstring& text, uint8_t& major, uint8_t& minor)
{
    unsigned parts[2] = {0, 0};
    int part = 0;
    int digits = 0;
    for (wchar_t c : text) {
        if (c == L'.' && part == 0 && digits > 0) {
            part = 1;
            digits = 0;
        } else if (c >= L'0' && c <= L'9' && digits < 3) {
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - L'0');
            ++digits;
        } else {
            return false;
        }
    }
    if (part != 1 || digits == 0 || parts[0] > 255 || parts[1] > 255) return false;
    major = static_cast<uint8_t>(parts[0]);
    minor = static_cast<uint8_t>(parts[1]);
    return true;
}

}  // namespace

SmbiosTableFile::Status SmbiosTableFile::Load(SmbiosTable& table)
{
    std::wstring path = EnvironmentValue(L"TAVRIN_SIM_SMBIOS");
    if (path.empty()) path = L"C:\\tavrin-sim\\smbios.bin";

    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsEmpty()) {
        DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? Status::Missing : Status::Unreadable;
    }

    LARGE_INTEGER size;
    // The limit is checked before the size is narrowed to size_t and DWORD, so neither cast can
    // cut it off.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxTableBytes) return Status::Unreadable;

    std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
    DWORD total = 0;
    while (total < data.size()) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), data.data() + total, static_cast<DWORD>(data.size()) - total, &got, nullptr))
            return Status::Unreadable;
        if (got == 0) break;  // shrank while being read
        total += got;
    }
    // If the file shrank, this drops the unread zero bytes at the end.
    data.resize(total);

    table = SmbiosTable();
    table.data = std::move(data);
    // The result can be ignored: ParseVersion writes both numbers or neither, so 3.4 stays on bad
    // text.
    ParseVersion(EnvironmentValue(L"TAVRIN_SIM_SMBIOS_VERSION"), table.majorVersion, table.minorVersion);
    return Status::Loaded;
}
