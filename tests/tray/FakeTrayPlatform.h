#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "tray/TrayPlatform.h"
#include "winlib/Wnd.h"

// One shell request as the shell saw it while the call ran.
struct TrayRequest {
    DWORD message = 0;
    DWORD cbSize = 0;
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    std::string tip;

    bool operator==(const TrayRequest& o) const
    {
        return message == o.message && cbSize == o.cbSize && hWnd == o.hWnd && uID == o.uID && uFlags == o.uFlags &&
               uCallbackMessage == o.uCallbackMessage && hIcon == o.hIcon && tip == o.tip;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TrayRequest& r)
{
    static const char* const names[] = {"NIM_ADD", "NIM_MODIFY", "NIM_DELETE"};
    os << "{" << (r.message < 3 ? names[r.message] : "NIM_?") << " cbSize=" << r.cbSize
       << " hWnd=" << static_cast<void*>(r.hWnd) << " uID=" << r.uID << " uFlags=" << r.uFlags << " msg=0x" << std::hex
       << r.uCallbackMessage << std::dec << " hIcon=" << static_cast<void*>(r.hIcon) << " tip=\"" << r.tip << "\"}";
    return os;
}

// The parameters the set asked its window to be created with.
struct TrayWindowCreation {
    DWORD exStyle = 0;
    std::string className;
    std::string windowName;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    HWND parent = nullptr;
    CWnd* wnd = nullptr;
};

// Stands in for the shell and the cursor, records every request, and
// creates the real hidden window unless told to fail.
class FakeTrayPlatform : public CTrayPlatform {
public:
    FakeTrayPlatform() { m_previous = CTrayPlatform::Install(this); }
    ~FakeTrayPlatform() override { CTrayPlatform::Install(m_previous); }

    BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA* record) override
    {
        TrayRequest r;
        r.message = message;
        r.cbSize = record->cbSize;
        r.hWnd = record->hWnd;
        r.uID = record->uID;
        r.uFlags = record->uFlags;
        r.uCallbackMessage = record->uCallbackMessage;
        r.hIcon = record->hIcon;
        r.tip.assign(record->szTip, strnlen(record->szTip, sizeof record->szTip));
        requests.push_back(r);
        windowAlive.push_back(record->hWnd && IsWindow(record->hWnd));

        // Everything the set does not write must reach the shell as zero.
        NOTIFYICONDATAA rest;
        std::memcpy(&rest, record, sizeof rest);
        rest.cbSize = 0;
        rest.hWnd = nullptr;
        rest.uID = 0;
        rest.uFlags = 0;
        rest.uCallbackMessage = 0;
        rest.hIcon = nullptr;
        std::memset(rest.szTip, 0, sizeof rest.szTip);
        static const NOTIFYICONDATAA zero = {};
        otherBytesZero.push_back(std::memcmp(&rest, &zero, sizeof rest) == 0);

        if (results.empty()) return TRUE;
        BOOL result = results.front();
        results.pop_front();
        return result;
    }

    BOOL CreateTrayWindow(CWnd& wnd, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int cx, int cy, HWND parent) override
    {
        creations.push_back(
            {exStyle, className ? className : "", windowName ? windowName : "", style, x, y, cx, cy, parent, &wnd});
        if (failCreation) return FALSE;
        return CTrayPlatform::CreateTrayWindow(wnd, exStyle, className, windowName, style, x, y, cx, cy, parent);
    }

    BOOL ReadCursorPos(POINT* point) override
    {
        ++cursorReads;
        if (!cursorResult) return FALSE;
        *point = cursor;
        return TRUE;
    }

    // The window of the last set constructed.
    HWND LastWindow() const { return creations.empty() ? nullptr : creations.back().wnd->GetSafeHwnd(); }

    std::vector<TrayRequest> requests;
    std::vector<bool> windowAlive;     // IsWindow(record's hWnd) during each request
    std::vector<bool> otherBytesZero;  // unwritten members all zero in each request
    std::deque<BOOL> results;          // answers to give, then TRUE
    std::vector<TrayWindowCreation> creations;
    bool failCreation = false;

    POINT cursor = {0, 0};
    BOOL cursorResult = TRUE;
    int cursorReads = 0;

private:
    CTrayPlatform* m_previous = nullptr;
};
