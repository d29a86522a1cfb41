/*
 * Creates or loads GDI objects and hands them to Attach, which releases the object held before;
 * when the call fails, the owner ends up empty and the result is FALSE.
 */
#include "winlib/GdiObject.h"
#include "winlib/WinApp.h"

#include <cstdlib>
#include <cstring>

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, HDC dc)
{
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, faceName, LF_FACESIZE);
    int dpi;
    if (dc) {
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
    } else {
        CWindowDC screen(nullptr);
        dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    }
    // A pointSize of 90 (9 points) at 96 dpi gives 12 pixels; the minus sign asks for character
    // height instead of cell height.
    lf.lfHeight = -std::abs(MulDiv(dpi, pointSize, 720));
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* logFont)
{
    Attach(::CreateFontIndirectA(logFont));
    return !IsEmpty();
}

int CFont::GetLogFont(LOGFONTA* logFont) const
{
    return ::GetObjectA(GetSafeHandle(), sizeof(LOGFONTA), logFont);
}

BOOL CBitmap::LoadBitmap(UINT resourceId)
{
    Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId)));
    return !IsEmpty();
}

int CBitmap::GetBitmap(BITMAP* bitmap) const
{
    return ::GetObjectA(GetSafeHandle(), sizeof(BITMAP), bitmap);
}
