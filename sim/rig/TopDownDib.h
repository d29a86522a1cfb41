#pragma once
// Pictures as the tests read and compare them: 32-bit top-down DIBs, row 0
// first, one word per pixel, 0x00RRGGBB in its low three bytes.
#include <windows.h>

#include <cstdint>
#include <vector>

// The header of a width x height picture in that layout.
inline BITMAPINFO TopDownDibInfo(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A DIB section in that layout for dc, its pixels at *bits; null when it
// cannot be made.
inline HBITMAP CreateTopDownDib(HDC dc, int width, int height, std::uint32_t** bits)
{
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* pixels = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<std::uint32_t*>(pixels);
    return dib;
}

// Any bitmap's pixels in that layout, its size in *width and *height when
// asked; empty when the bitmap cannot be read.
inline std::vector<std::uint32_t> ReadTopDownPixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr)
{
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return {};
    if (width) *width = bm.bmWidth;
    if (height) *height = bm.bmHeight;
    BITMAPINFO info = TopDownDibInfo(bm.bmWidth, bm.bmHeight);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, bm.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}
