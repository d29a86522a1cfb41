#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One picture decoded from a .bmp or .ico file, with the header fields the
// resource tests check. The reader handles what the program ships:
// uncompressed 24-bit bitmaps and icons of 8 bits (with a colour table) or
// 32 bits per pixel, each with its AND mask.
struct Picture {
    struct Rgba {
        uint8_t r, g, b, a;
    };

    // Icon files only: the directory and its first entry.
    uint16_t iconType = 0;
    uint16_t iconCount = 0;
    uint8_t entryWidth = 0;
    uint8_t entryHeight = 0;
    uint8_t entryColorCount = 0;
    uint16_t entryPlanes = 0;
    uint16_t entryBitCount = 0;
    uint32_t entryBytes = 0;
    uint32_t entryOffset = 0;

    // Bitmap files only: the file header.
    uint32_t fileSize = 0;
    uint32_t pixelOffset = 0;

    // The BITMAPINFOHEADER, as stored (an icon's height counts both masks).
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t storedHeight = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t paletteEntries = 0;  // colour-table entries present in the file

    int height = 0;  // rows of the picture itself
    // Top row first. Alpha is 255 for bitmaps, the alpha byte for 32-bit
    // icons and 0 or 255 from the AND mask for palette icons.
    std::vector<Rgba> pixels;
    std::vector<bool> maskSet;  // icons: AND bit set (transparent), top row first

    Rgba At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool MaskAt(int x, int y) const { return maskSet[static_cast<size_t>(y) * width + x]; }

    // Each returns nothing for data it cannot fully read within [data, data+size).
    static std::optional<Picture> FromBitmapFile(const uint8_t* data, size_t size);
    static std::optional<Picture> FromIconFile(const uint8_t* data, size_t size);
};
