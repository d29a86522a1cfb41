#pragma once
#include <windows.h>

#include <utility>

// Owners of GDI and user handles: one owner per handle kind, non-copyable,
// movable, released exactly once.

template <class Handle>
class CGdiObject {
public:
    CGdiObject() = default;
    ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept
    {
        if (this != &other) Attach(std::exchange(other.m_handle, nullptr));
        return *this;
    }

    Handle GetSafeHandle() const { return m_handle; }
    operator Handle() const { return m_handle; }
    bool IsEmpty() const { return m_handle == nullptr; }

    // Replaces the owned object, releasing the old one.
    void Attach(Handle handle)
    {
        DeleteObject();
        m_handle = handle;
    }
    BOOL DeleteObject()
    {
        if (!m_handle) return FALSE;
        BOOL deleted = ::DeleteObject(std::exchange(m_handle, nullptr));
        return deleted;
    }

private:
    Handle m_handle = nullptr;
};

class CFont : public CGdiObject<HFONT> {
public:
    // Size in tenths of a point, measured on dc or, without one, on the screen.
    BOOL CreatePointFont(int pointSize, LPCSTR faceName, HDC dc = nullptr);
    BOOL CreateFontIndirect(const LOGFONTA* logFont);
    int GetLogFont(LOGFONTA* logFont) const;
};

class CBitmap : public CGdiObject<HBITMAP> {
public:
    BOOL LoadBitmap(UINT resourceId);
    int GetBitmap(BITMAP* bitmap) const;
};

// An icon that this program created or loaded and must destroy.
class CIconHandle {
public:
    CIconHandle() = default;
    ~CIconHandle() { Destroy(); }
    CIconHandle(const CIconHandle&) = delete;
    CIconHandle& operator=(const CIconHandle&) = delete;
    CIconHandle(CIconHandle&& other) noexcept : m_icon(std::exchange(other.m_icon, nullptr)) {}
    CIconHandle& operator=(CIconHandle&& other) noexcept
    {
        if (this != &other) {
            Destroy();
            m_icon = std::exchange(other.m_icon, nullptr);
        }
        return *this;
    }

    HICON Get() const { return m_icon; }
    bool IsEmpty() const { return m_icon == nullptr; }
    void Attach(HICON icon)
    {
        Destroy();
        m_icon = icon;
    }
    void Destroy()
    {
        if (m_icon) ::DestroyIcon(std::exchange(m_icon, nullptr));
    }

private:
    HICON m_icon = nullptr;
};

// A shared resource (system cursor, resource icon loaded with LoadIcon) that
// must never be destroyed.
template <class Handle>
class CSharedHandle {
public:
    CSharedHandle() = default;
    explicit CSharedHandle(Handle handle) : m_handle(handle) {}
    Handle Get() const { return m_handle; }
    operator Handle() const { return m_handle; }

private:
    Handle m_handle = nullptr;
};

// Device contexts and selections.
class CWindowDC {
public:
    explicit CWindowDC(HWND wnd) : m_wnd(wnd), m_dc(::GetDC(wnd)) {}
    ~CWindowDC() { if (m_dc) ::ReleaseDC(m_wnd, m_dc); }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_wnd;
    HDC m_dc;
};

class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith) : m_dc(::CreateCompatibleDC(compatibleWith)) {}
    ~CMemoryDC() { if (m_dc) ::DeleteDC(m_dc); }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// Selects an object into a DC and puts the previous one back.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(::SelectObject(dc, object)) {}
    ~CSelectObject() { if (m_previous) ::SelectObject(m_dc, m_previous); }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

class CPaintDC {
public:
    explicit CPaintDC(HWND wnd) : m_wnd(wnd) { m_hDC = ::BeginPaint(wnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_wnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC m_hDC = nullptr;
    PAINTSTRUCT m_ps{};

private:
    HWND m_wnd;
};
