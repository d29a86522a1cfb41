#include "tray/SysTrayIcon.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "app/Messages.h"
#include "tray/TrayPlatform.h"

// The shipped 32-bit program speaks the shell's XP-era record, every member
// up to guidItem. The 64-bit build (tests only) sends the 64-bit layout of
// the same members, which is what the shell expects there.
static_assert(sizeof(NOTIFYICONDATAA) == offsetof(NOTIFYICONDATAA, guidItem) + sizeof(GUID),
              "the notification record ends with guidItem");
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(NOTIFYICONDATAA) == 504, "the 32-bit notification record is 504 bytes");
#endif

namespace {

const UINT kAllFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// Copies tip with its terminator, cut to what szTip holds (127 characters).
// The bytes after the terminator are cleared too, so no part of an earlier,
// longer tip stays in the record.
void CopyTip(NOTIFYICONDATAA& record, const char* tip)
{
    std::memset(record.szTip, 0, sizeof record.szTip);
    if (!tip) return;
    const size_t length = strnlen(tip, sizeof record.szTip - 1);
    std::memcpy(record.szTip, tip, length);
}

}  // namespace

CSysTrayIcon::CSysTrayIcon()
{
    LPCSTR className = AfxRegisterWndClass(0);
    // A top-level popup that is never shown; the shell only needs a handle
    // to send the icons' mouse notifications to. Without a class (null) no
    // window is made, and the shell refuses the records that name none.
    CTrayPlatform::Current().CreateTrayWindow(m_wnd, 0, className, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    m_wnd.m_pOwner = this;
}

CSysTrayIcon::~CSysTrayIcon()
{
    // The front record is always the first with its id, so each removal
    // takes the front one off.
    while (m_front) RemoveIcon(m_front->data.uID);
}

NOTIFYICONDATAA* CSysTrayIcon::Find(UINT id)
{
    for (Record* record = m_front; record; record = record->next) {
        if (record->data.uID == id) return &record->data;
    }
    return nullptr;
}

NOTIFYICONDATAA* CSysTrayIcon::NewRecord()
{
    Record* record = new (std::nothrow) Record;
    if (!record) return nullptr;
    // Every byte, padding included: the shell reads the members we never set.
    std::memset(&record->data, 0, sizeof record->data);
    record->next = nullptr;
    Record** back = &m_front;
    while (*back) back = &(*back)->next;
    *back = record;
    return &record->data;
}

size_t CSysTrayIcon::RecordCount() const
{
    size_t count = 0;
    for (const Record* record = m_front; record; record = record->next) ++count;
    return count;
}

BOOL CSysTrayIcon::AddIcon(HICON icon, const char* tip)
{
    if (Find(kIconId)) return FALSE;
    if (!icon) return FALSE;

    NOTIFYICONDATAA* record = NewRecord();
    if (!record) return FALSE;
    record->hIcon = icon;
    record->hWnd = m_wnd.GetSafeHwnd();
    record->uCallbackMessage = WM_TRAY_CALLBACK;
    record->uID = kIconId;
    record->cbSize = sizeof(NOTIFYICONDATAA);
    record->uFlags = 0;
    CopyTip(*record, tip);
    return TRUE;
}

BOOL CSysTrayIcon::UpdateIcon()
{
    NOTIFYICONDATAA* record = Find(kIconId);
    if (!record) return FALSE;
    // Marked as offered before the shell answers: a refused add is not
    // repeated, later updates modify.
    const bool firstTime = record->uFlags == 0;
    record->uFlags = kAllFlags;
    return CTrayPlatform::Current().NotifyIcon(firstTime ? NIM_ADD : NIM_MODIFY, record);
}

BOOL CSysTrayIcon::RemoveIcon(UINT id)
{
    for (Record** link = &m_front; *link; link = &(*link)->next) {
        Record* record = *link;
        if (record->data.uID != id) continue;
        record->data.uFlags = 0;
        const BOOL result = CTrayPlatform::Current().NotifyIcon(NIM_DELETE, &record->data);
        // Forgotten whatever the shell said, so the next AddIcon starts over.
        *link = record->next;
        delete record;
        return result;
    }
    return FALSE;
}

BOOL CSysTrayIcon::HasIcon()
{
    return Find(kIconId) != nullptr;
}

BOOL CSysTrayIcon::SetTooltip(CString tip)
{
    NOTIFYICONDATAA* record = Find(kIconId);
    if (!record) return FALSE;
    CopyTip(*record, tip.GetString());
    record->uFlags |= NIF_TIP;
    // Written again before each request: a derived set may have filled the
    // record itself (NewRecord), and the shell reads it by this size.
    record->cbSize = sizeof(NOTIFYICONDATAA);
    return CTrayPlatform::Current().NotifyIcon(NIM_MODIFY, record);
}

BOOL CSysTrayIcon::SetIconImage(HICON icon)
{
    NOTIFYICONDATAA* record = Find(kIconId);
    if (!record) return FALSE;
    record->cbSize = sizeof(NOTIFYICONDATAA);  // as in SetTooltip
    record->hIcon = icon;
    return CTrayPlatform::Current().NotifyIcon(NIM_MODIFY, record);
}

void CSysTrayIcon::OnTrayLButtonDown(UINT, int, int) {}
void CSysTrayIcon::OnTrayRButtonDown(UINT, int, int) {}
void CSysTrayIcon::OnTrayMButtonDown(UINT, int, int) {}
void CSysTrayIcon::OnTrayLButtonUp(UINT, int, int) {}
void CSysTrayIcon::OnTrayRButtonUp(UINT, int, int) {}
void CSysTrayIcon::OnTrayMButtonUp(UINT, int, int) {}
void CSysTrayIcon::OnTrayLButtonDblClk(UINT, int, int) {}
void CSysTrayIcon::OnTrayRButtonDblClk(UINT, int, int) {}
void CSysTrayIcon::OnTrayMButtonDblClk(UINT, int, int) {}
void CSysTrayIcon::OnTrayMouseMove(UINT, int, int) {}
