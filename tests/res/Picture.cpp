#include "tests/res/Picture.h"

// Layouts read here (all little-endian):
//
//   .bmp   0  "BM"                     .ico   0  reserved (0)
//          2  u32 file size                   2  u16 type (1 = icon)
//          6  u16, u16 reserved               4  u16 image count
//         10  u32 offset of pixels            6  entry: u8 width, u8 height,
//         14  BITMAPINFOHEADER                      u8 colours, u8 reserved,
//                                                   u16 planes, u16 bits,
//                                                   u32 bytes, u32 offset
//
//   BITMAPINFOHEADER   0 u32 size  4 i32 width  8 i32 height  12 u16 planes
//                     14 u16 bits 16 u32 compression  32 u32 colours used
//   then the colour table (4 bytes per entry: B G R 0), then the rows,
//   each padded to 4 bytes, bottom row first when the height is positive.
//   In an icon the height counts two pictures: the colour (XOR) rows and
//   then the 1-bit AND mask rows.

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    bool U8(uint64_t offset, uint8_t& out) const
    {
        if (!Has(offset, 1)) return false;
        out = m_data[offset];
        return true;
    }
    bool U16(uint64_t offset, uint16_t& out) const
    {
        if (!Has(offset, 2)) return false;
        out = static_cast<uint16_t>(m_data[offset] | m_data[offset + 1] << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t& out) const
    {
        if (!Has(offset, 4)) return false;
        out = static_cast<uint32_t>(m_data[offset]) | static_cast<uint32_t>(m_data[offset + 1]) << 8 |
              static_cast<uint32_t>(m_data[offset + 2]) << 16 | static_cast<uint32_t>(m_data[offset + 3]) << 24;
        return true;
    }
    bool I32(uint64_t offset, int32_t& out) const
    {
        uint32_t u = 0;
        if (!U32(offset, u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    // Only after Has(offset, 1).
    uint8_t operator[](uint64_t offset) const { return m_data[offset]; }
    Bytes Sub(uint64_t offset, uint64_t length) const { return Bytes(m_data + offset, static_cast<size_t>(length)); }

private:
    const uint8_t* m_data;
    size_t m_size;
};

uint64_t Stride(uint64_t width, uint64_t bits)
{
    return (width * bits + 31) / 32 * 4;
}

// Reads the BITMAPINFOHEADER and colour table at `info`; leaves the offset
// just past the colour table in `tableEnd`.
bool ReadInfo(const Bytes& b, uint64_t info, Picture& p, uint64_t& tableEnd)
{
    if (!b.U32(info, p.infoSize) || p.infoSize < 40 || !b.I32(info + 4, p.width) || !b.I32(info + 8, p.storedHeight) ||
        !b.U16(info + 12, p.planes) || !b.U16(info + 14, p.bitCount) || !b.U32(info + 16, p.compression) ||
        !b.U32(info + 32, p.colorsUsed))
        return false;
    if (p.width <= 0 || p.width > 4096 || p.storedHeight == 0 || p.storedHeight < -4096 || p.storedHeight > 4096)
        return false;
    if (p.bitCount <= 8)
        p.paletteEntries = p.colorsUsed != 0 ? p.colorsUsed : 1u << p.bitCount;
    else
        p.paletteEntries = p.colorsUsed;
    if (p.paletteEntries > 256) return false;
    tableEnd = info + p.infoSize + 4ull * p.paletteEntries;
    return b.Has(info, tableEnd - info);
}

// Decodes `rows` rows of colour pixels starting at `at`, stored bottom-up
// when `bottomUp`. Handles 8 (through the table at `table`), 24 and 32 bits.
bool ReadColourRows(const Bytes& b, uint64_t at, uint64_t table, int rows, bool bottomUp, Picture& p)
{
    if (p.compression != 0) return false;
    if (p.bitCount != 8 && p.bitCount != 24 && p.bitCount != 32) return false;
    const uint64_t stride = Stride(static_cast<uint64_t>(p.width), p.bitCount);
    if (!b.Has(at, stride * static_cast<uint64_t>(rows))) return false;
    p.height = rows;
    p.pixels.assign(static_cast<size_t>(p.width) * rows, Picture::Rgba{0, 0, 0, 255});
    for (int y = 0; y < rows; ++y) {
        const uint64_t row = at + stride * static_cast<uint64_t>(bottomUp ? rows - 1 - y : y);
        for (int x = 0; x < p.width; ++x) {
            Picture::Rgba& px = p.pixels[static_cast<size_t>(y) * p.width + x];
            if (p.bitCount == 8) {
                const uint8_t index = b[row + x];
                if (index >= p.paletteEntries) return false;
                const uint64_t e = table + 4ull * index;
                px = {b[e + 2], b[e + 1], b[e], 255};
            } else if (p.bitCount == 24) {
                const uint64_t o = row + 3ull * x;
                px = {b[o + 2], b[o + 1], b[o], 255};
            } else {
                const uint64_t o = row + 4ull * x;
                px = {b[o + 2], b[o + 1], b[o], b[o + 3]};
            }
        }
    }
    return true;
}

}  // namespace

std::optional<Picture> Picture::FromBitmapFile(const uint8_t* data, size_t size)
{
    const Bytes b(data, size);
    Picture p;
    uint8_t m0 = 0, m1 = 0;
    if (!b.U8(0, m0) || !b.U8(1, m1) || m0 != 'B' || m1 != 'M') return std::nullopt;
    if (!b.U32(2, p.fileSize) || !b.U32(10, p.pixelOffset)) return std::nullopt;
    uint64_t tableEnd = 0;
    if (!ReadInfo(b, 14, p, tableEnd)) return std::nullopt;
    if (p.pixelOffset < tableEnd) return std::nullopt;
    const int rows = p.storedHeight > 0 ? p.storedHeight : -p.storedHeight;
    if (!ReadColourRows(b, p.pixelOffset, 14 + p.infoSize, rows, p.storedHeight > 0, p)) return std::nullopt;
    return p;
}

std::optional<Picture> Picture::FromIconFile(const uint8_t* data, size_t size)
{
    const Bytes file(data, size);
    Picture p;
    uint16_t reserved = 1;
    if (!file.U16(0, reserved) || reserved != 0 || !file.U16(2, p.iconType) || !file.U16(4, p.iconCount) ||
        p.iconCount == 0)
        return std::nullopt;
    if (!file.U8(6, p.entryWidth) || !file.U8(7, p.entryHeight) || !file.U8(8, p.entryColorCount) ||
        !file.U16(10, p.entryPlanes) || !file.U16(12, p.entryBitCount) || !file.U32(14, p.entryBytes) ||
        !file.U32(18, p.entryOffset) || !file.Has(p.entryOffset, p.entryBytes))
        return std::nullopt;

    // Everything below stays inside the entry's own bytes.
    const Bytes b = file.Sub(p.entryOffset, p.entryBytes);
    uint64_t tableEnd = 0;
    if (!ReadInfo(b, 0, p, tableEnd)) return std::nullopt;
    if (p.storedHeight <= 0 || p.storedHeight % 2 != 0) return std::nullopt;
    const int rows = p.storedHeight / 2;
    if (!ReadColourRows(b, tableEnd, p.infoSize, rows, true, p)) return std::nullopt;

    const uint64_t maskAt = tableEnd + Stride(static_cast<uint64_t>(p.width), p.bitCount) * rows;
    const uint64_t maskStride = Stride(static_cast<uint64_t>(p.width), 1);
    if (!b.Has(maskAt, maskStride * rows)) return std::nullopt;
    p.maskSet.assign(static_cast<size_t>(p.width) * rows, false);
    for (int y = 0; y < rows; ++y) {
        const uint64_t row = maskAt + maskStride * static_cast<uint64_t>(rows - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const bool set = (b[row + x / 8] >> (7 - x % 8)) & 1;
            const size_t k = static_cast<size_t>(y) * p.width + x;
            p.maskSet[k] = set;
            if (p.bitCount != 32) p.pixels[k].a = set ? 0 : 255;
        }
    }
    return p;
}
