#pragma once
#include <windows.h>

#include "winlib/ScopedHandle.h"

// Owners of GDI and user handles, one per handle kind (see ScopedHandle.h).

// A GDI object, with the class library's names for its handle and its
// release, by which the popup calls its fonts and skin.
template <class Handle> class CGdiObject : public CScopedHandle<Handle, &::DeleteObject> {
public:
    using CScopedHandle<Handle, &::DeleteObject>::CScopedHandle;

    Handle GetSafeHandle() const { return this->Get(); }
    operator Handle() const { return this->Get(); }
    void DeleteObject() { this->Reset(); }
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
using CIconHandle = CScopedHandle<HICON, &::DestroyIcon>;

// A shared resource (system cursor, resource icon loaded with LoadIcon) that
// must never be destroyed.
template <class Handle> class CSharedHandle {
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
    ~CWindowDC()
    {
        if (m_dc) ::ReleaseDC(m_wnd, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_wnd;
    HDC m_dc;
};

// A memory DC compatible with the given one.
class CMemoryDC : public CScopedHandle<HDC, &::DeleteDC> {
public:
    explicit CMemoryDC(HDC compatibleWith) : CScopedHandle(::CreateCompatibleDC(compatibleWith)) {}
};

// Selects an object into a DC and puts the previous one back.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(::SelectObject(dc, object)) {}
    ~CSelectObject()
    {
        if (m_previous) ::SelectObject(m_dc, m_previous);
    }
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
