#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstddef>

#include "tray/SysTrayWnd.h"
#include "winlib/String.h"

// A set of notification-area icons, kept in the shell's own record format,
// with the hidden window the shell reports mouse actions to. The set owns
// its records; the icon handles stay the caller's.
//
// A record whose uFlags is zero has not been offered to the shell yet:
// UpdateIcon adds it then, and modifies it on every later call.
class CSysTrayIcon {
public:
    CSysTrayIcon();
    virtual ~CSysTrayIcon();
    CSysTrayIcon(const CSysTrayIcon&) = delete;
    CSysTrayIcon& operator=(const CSysTrayIcon&) = delete;

    // The id of the one icon the public operations work on.
    static constexpr UINT kIconId = 1;

    // Creates the record of icon 1 without telling the shell. 0 when icon 1
    // already exists, when icon is null or when no memory is left. A tip
    // longer than 127 characters is cut to 127.
    BOOL AddIcon(HICON icon, const char* tip);
    // Sends all of icon 1 to the shell: an add the first time, a modify after.
    BOOL UpdateIcon();
    // Deletes the icon from the shell and forgets its record, whatever the
    // shell answers. 0, with no request, when no record has that id.
    BOOL RemoveIcon(UINT id);
    BOOL HasIcon();
    // Replace the tooltip (cut to 127 characters) or the picture of icon 1
    // and tell the shell.
    BOOL SetTooltip(CString tip);
    BOOL SetIconImage(HICON icon);

    // Mouse actions on an icon: its id and the cursor position in screen
    // coordinates. They do nothing here: a derived set overrides the ones
    // its icon answers (the program's, an indicator, answers none).
    virtual void OnTrayLButtonDown(UINT id, int x, int y);
    virtual void OnTrayRButtonDown(UINT id, int x, int y);
    virtual void OnTrayMButtonDown(UINT id, int x, int y);
    virtual void OnTrayLButtonUp(UINT id, int x, int y);
    virtual void OnTrayRButtonUp(UINT id, int x, int y);
    virtual void OnTrayMButtonUp(UINT id, int x, int y);
    virtual void OnTrayLButtonDblClk(UINT id, int x, int y);
    virtual void OnTrayRButtonDblClk(UINT id, int x, int y);
    virtual void OnTrayMButtonDblClk(UINT id, int x, int y);
    virtual void OnTrayMouseMove(UINT id, int x, int y);

protected:
    // Appends an all-zero record at the back of the set; null when no memory
    // is left.
    NOTIFYICONDATAA* NewRecord();
    size_t RecordCount() const;

    CSysTrayWnd m_wnd;

private:
    // A chain of our own rather than a standard container: a record that
    // cannot be had is a null from a no-throw allocation, never an exception.
    struct Record {
        Record* next;
        NOTIFYICONDATAA data;
    };
    NOTIFYICONDATAA* Find(UINT id);

    // Front to back in the order of creation; lookups take the first match.
    // Emptied by the destructor while m_wnd still exists, so every delete
    // request names a live window.
    Record* m_front = nullptr;
};
