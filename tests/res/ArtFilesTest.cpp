// The committed icons and popup skins: file formats the resource compiler
// and the window system accept, and the drawn elements where the popup and
// the tray expect them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/res/Picture.h"

namespace {

using Rgba = Picture::Rgba;

// Plain ints without alpha, so that differences from a pixel's channels can go negative and
// constants can be written as brace lists.
struct Rgb {
    int r, g, b;
};

constexpr int kSkinWidth = 213;
constexpr int kSkinHeight = 119;

// Target colours of the drawn elements. Most are compared through Near, whose default tolerance of
// 6 leaves room for small shading differences.
constexpr Rgb kOutline{190, 188, 202};
constexpr Rgb kInnerTop{232, 231, 237};
constexpr Rgb kInnerSide{246, 246, 248};
constexpr Rgb kTitleTop{183, 181, 195};
constexpr Rgb kTitleBottom{239, 237, 238};
constexpr Rgb kSeparatorUpper{218, 217, 223};
constexpr Rgb kSeparatorLower{204, 204, 214};
constexpr Rgb kBodyTop{248, 247, 245};
constexpr Rgb kBodyBottom{207, 205, 216};
constexpr Rgb kCross{232, 15, 24};

// Picture box and cross box, inclusive.
constexpr int kPicLeft = 66, kPicTop = 40, kPicRight = 143, kPicBottom = 95;
// The cross box is 84 by 83 pixels and reaches beyond the picture box on all four sides, so checks
// outside the picture must still expect cross pixels on the off skin.
constexpr int kCrossLeft = 64, kCrossTop = 27, kCrossRight = 147, kCrossBottom = 109;

// Reads a whole file from the res directory of the source tree, whatever the working directory is.
// A file that cannot be opened or fully read gives an empty vector, the same result as an empty
// file, so callers must check the contents or the parsed picture.
std::vector<uint8_t> ReadResFile(const std::string& name)
{
    // Opening at the end makes tellg return the file size, which is why the seek back to 0 has to
    // come after the buffer is sized.
    std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/res/" + name, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return {};
    return bytes;
}

// The tolerance is inclusive and applies to each channel separately; alpha is ignored. For
// kOutline and tolerance 6, red may be 184 to 196.
bool Within(Rgba px, Rgb want, int tolerance)
{
    return std::abs(px.r - want.r) <= tolerance && std::abs(px.g - want.g) <= tolerance &&
           std::abs(px.b - want.b) <= tolerance;
}

::testing::AssertionResult Near(Rgba px, Rgb want, int tolerance = 6)
{
    // Returning an AssertionResult instead of a bool lets a failed EXPECT_TRUE print the pixel and
    // the wanted colour.
    if (Within(px, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(px.r) << ", " << int(px.g) << ", " << int(px.b)
                                         << ") is not near (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// Exact equality including alpha, unlike Within.
bool Same(Rgba a, Rgba b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool Dark(Rgba p)
{
    return p.r < 80 && p.g < 80 && p.b < 80;
}
bool IsCross(Rgba p)
{
    // Accepts red 224 to 240, green 7 to 23 and blue 16 to 32. The tests use this both to find the
    // cross and to leave it out of other counts.
    return Within(p, kCross, 8);
}
bool InPictureBox(int x, int y)
{
    return x >= kPicLeft && x <= kPicRight && y >= kPicTop && y <= kPicBottom;
}
bool InCrossBox(int x, int y)
{
    return x >= kCrossLeft && x <= kCrossRight && y >= kCrossTop && y <= kCrossBottom;
}

// Each stroke of the cross runs between opposite corners of the cross box,
// two pixels wide: in row y its centre line crosses at `c`, and the pixels
// whose centres lie within one pixel of it belong to it.
bool OnCrossStroke(int x, int y)
{
    // The height and the centre line's travel are both 82, so the centre moves one pixel per row.
    // In row 27, t is 0 and the centres are 65 and 147, giving columns 64, 65 and 146, 147. In row
    // 68 both centres are 106 and the strokes share columns 105 and 106. Pixel centres lie half a
    // pixel from the line or at least one and a half, so rounding in t cannot change the result.
    const double t = double(y - kCrossTop) / (kCrossBottom - kCrossTop);
    const double down = kCrossLeft + 1 + t * (kCrossRight - kCrossLeft - 1);
    const double up = kCrossRight - t * (kCrossRight - kCrossLeft - 1);
    return std::abs(x + 0.5 - down) <= 1.0 || std::abs(x + 0.5 - up) <= 1.0;
}

// Loads both skins for each test. The raw bytes are kept beside the parsed pictures because the
// format test compares header fields with the real file size.
class SkinFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_offBytes = ReadResFile("skin_off.bmp");
        m_onBytes = ReadResFile("skin_on.bmp");
        auto off = Picture::FromBitmapFile(m_offBytes.data(), m_offBytes.size());
        auto on = Picture::FromBitmapFile(m_onBytes.data(), m_onBytes.size());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pictures without checking them again.
        ASSERT_TRUE(off.has_value()) << "skin_off.bmp unreadable";
        ASSERT_TRUE(on.has_value()) << "skin_on.bmp unreadable";
        m_off = *off;
        m_on = *on;
    }

    std::vector<uint8_t> m_offBytes, m_onBytes;
    Picture m_off, m_on;
};

TEST_F(SkinFiles, AreUncompressedBottomUp24BitBitmapsWithoutColourTable)
{
    // Bitmap rows are padded to a multiple of four bytes: 213 * 3 is 639, which rounds up to 640.
    // The whole file is then 14 + 40 + 640 * 119 = 76214 bytes.
    const size_t stride = (kSkinWidth * 3 + 3) / 4 * 4;
    // The loop runs over addresses, so that the trace below can tell which file is being checked.
    for (const auto* file : {&m_offBytes, &m_onBytes}) {
        const Picture p = *Picture::FromBitmapFile(file->data(), file->size());
        SCOPED_TRACE(file == &m_offBytes ? "skin_off.bmp" : "skin_on.bmp");
        EXPECT_EQ(p.fileSize, file->size());
        EXPECT_EQ(file->size(), 14 + 40 + stride * kSkinHeight);
        EXPECT_EQ(p.pixelOffset, 14u + 40u);  // pixels right after the header
        EXPECT_EQ(p.infoSize, 40u);
        EXPECT_EQ(p.width, kSkinWidth);
        EXPECT_EQ(p.storedHeight, kSkinHeight);  // positive: bottom-up
        EXPECT_EQ(p.planes, 1);
        EXPECT_EQ(p.bitCount, 24);
        EXPECT_EQ(p.compression, 0u);  // BI_RGB
        EXPECT_EQ(p.colorsUsed, 0u);
        EXPECT_EQ(p.paletteEntries, 0u);
    }
}

TEST_F(SkinFiles, FrameHasWhiteCornersOutlineAndInnerLine)
{
    for (const Picture* p : {&m_off, &m_on}) {
        const int r = kSkinWidth - 1, b = kSkinHeight - 1;
        // Tolerance 0: the corners must be exactly white, which leaves the outline starting one
        // pixel in from each corner.
        for (auto [x, y] : {std::pair{0, 0}, {r, 0}, {0, b}, {r, b}})
            EXPECT_TRUE(Near(p->At(x, y), {255, 255, 255}, 0)) << "corner " << x << "," << y;
        for (auto [x, y] : {std::pair{1, 0},
                            {106, 0},
                            {r - 1, 0},
                            {0, 1},
                            {0, 60},
                            {0, b - 1},
                            {r, 1},
                            {r, 60},
                            {r, b - 1},
                            {1, b},
                            {106, b},
                            {r - 1, b}})
            EXPECT_TRUE(Near(p->At(x, y), kOutline)) << "outline " << x << "," << y;
        for (int x : {1, 106, r - 1}) EXPECT_TRUE(Near(p->At(x, 1), kInnerTop)) << x;
        // The side lines are sampled from row 2 down, because row 1 belongs to the lighter-edged
        // top line checked above.
        for (int y : {2, 10, 19, 60, b - 2}) {
            EXPECT_TRUE(Near(p->At(1, y), kInnerSide)) << y;
            EXPECT_TRUE(Near(p->At(r - 1, y), kInnerSide)) << y;
        }
    }
}

TEST_F(SkinFiles, TitleStripAndSeparatorAreShadedRows)
{
    for (const Picture* p : {&m_off, &m_on}) {
        // These columns must stay clear of the title text, as a dark letter pixel would break the
        // steady rise in green checked below. Column 2 lies left of the text, which starts at 8.
        for (int x : {2, 150, 210}) {
            EXPECT_TRUE(Near(p->At(x, 2), kTitleTop)) << x;
            EXPECT_TRUE(Near(p->At(x, 18), kTitleBottom)) << x;
            EXPECT_TRUE(Near(p->At(x, 19), kSeparatorUpper)) << x;
            EXPECT_TRUE(Near(p->At(x, 20), kSeparatorLower)) << x;
            for (int y = 3; y <= 18; ++y) EXPECT_GE(p->At(x, y).g, p->At(x, y - 1).g) << y;
        }
    }
}

TEST_F(SkinFiles, TitleTextIsBlackOnRows7To14FromX8)
{
    for (const Picture* p : {&m_off, &m_on}) {
        SCOPED_TRACE(p == &m_off ? "off" : "on");
        // The extremes start at impossible values, so a strip without dark pixels fails the
        // position checks as well as the counts.
        int count = 0, black = 0, minX = kSkinWidth, minY = kSkinHeight, maxY = -1;
        // Rows 2 to 18 and columns 2 to 210 take in the title strip without the outline, the inner
        // line or the separator.
        for (int y = 2; y <= 18; ++y)
            for (int x = 2; x <= kSkinWidth - 3; ++x) {
                const Rgba px = p->At(x, y);
                if (!Dark(px)) continue;
                ++count;
                black += px.r == 0 && px.g == 0 && px.b == 0;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        EXPECT_GT(count, 60);
        EXPECT_GT(black, 60);
        EXPECT_EQ(minX, 8);
        EXPECT_EQ(minY, 7);
        EXPECT_EQ(maxY, 14);
    }
}

TEST_F(SkinFiles, BodyIsShadedTopToBottomOutsideThePicture)
{
    for (const Picture* p : {&m_off, &m_on}) {
        // All four columns lie outside the cross box, so the same colours must hold on both skins.
        for (int x : {2, 30, 190, 210}) {
            EXPECT_TRUE(Near(p->At(x, 21), kBodyTop)) << x;
            EXPECT_TRUE(Near(p->At(x, 116), kBodyBottom)) << x;
        }
    }
    // Nothing of the picture strays out of its box: every body row is one
    // colour outside it (the on skin has no cross).
    for (int y = 21; y <= 116; ++y)
        for (int x = 2; x <= kSkinWidth - 3; ++x)
            if (!InPictureBox(x, y)) ASSERT_TRUE(Same(m_on.At(x, y), m_on.At(2, y))) << x << "," << y;
    // Rows were just shown to be uniform outside the picture, so following column 2 is enough to
    // show that red never rises on the way down the body.
    for (int y = 22; y <= 116; ++y) EXPECT_LE(m_on.At(2, y).r, m_on.At(2, y - 1).r) << y;
}

TEST_F(SkinFiles, CamcorderIsDarkBlueWithBlackOutlineAndLensAtTheLeft)
{
    for (const Picture* p : {&m_off, &m_on}) {
        int blue = 0, black = 0, leftmostBlack = kSkinWidth;
        for (int y = kPicTop; y <= kPicBottom; ++y)
            for (int x = kPicLeft; x <= kPicRight; ++x) {
                const Rgba px = p->At(x, y);
                // On the off skin the cross covers part of the camcorder. Its pixels are skipped
                // so that one set of limits serves both skins.
                if (IsCross(px)) continue;
                // Blue must stand out from the other channels: (20, 40, 90) counts. Near-black
                // pixels are counted separately, and no pixel can be in both groups, since one
                // needs blue of at least 60 and the other less than 40.
                if (px.b >= 60 && px.b > px.r + 40 && px.b > px.g + 25 && px.r < 110) ++blue;
                if (px.r < 24 && px.g < 24 && px.b < 40) {
                    ++black;
                    leftmostBlack = std::min(leftmostBlack, x);
                }
            }
        EXPECT_GT(blue, 800);
        EXPECT_GT(black, 150);
        EXPECT_LE(leftmostBlack, kPicLeft + 3);  // the lens rim nearly touches the box
    }
    // The side of the body, right of the lens.
    const Rgba side = m_on.At(134, 80);
    EXPECT_GT(side.b, side.r + 40);
    EXPECT_LT(side.r, 90);
}

TEST_F(SkinFiles, CrossRunsCornerToCornerTwoPixelsWideOnTheOffSkinOnly)
{
    for (auto [x, y] : {std::pair{kCrossLeft, kCrossTop},
                        {kCrossRight, kCrossTop},
                        {kCrossLeft, kCrossBottom},
                        {kCrossRight, kCrossBottom}})
        EXPECT_TRUE(Near(m_off.At(x, y), kCross, 8)) << x << "," << y;
    // Comparing in both directions over the whole skin finds gaps in the strokes as well as stray
    // red pixels. ASSERT stops at the first mismatch, which avoids thousands of messages when the
    // cross is shifted.
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x) {
            // The box test is needed because OnCrossStroke continues its lines beyond the corners:
            // in row 26 it would still accept columns 63 and 64.
            const bool want = InCrossBox(x, y) && OnCrossStroke(x, y);
            ASSERT_EQ(IsCross(m_off.At(x, y)), want) << "off " << x << "," << y;
            ASSERT_FALSE(IsCross(m_on.At(x, y))) << "on " << x << "," << y;
        }
}

TEST_F(SkinFiles, DifferOnlyInTitleTextAndCross)
{
    int titleDiffs = 0;
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x) {
            if (Same(m_off.At(x, y), m_on.At(x, y))) continue;
            // The rectangle starts where the title test finds its first dark pixels. A difference
            // elsewhere must be a cross pixel on the off skin, so a frame, body or camcorder that
            // differs in one file alone is caught.
            const bool title = y >= 7 && y <= 14 && x >= 8;
            titleDiffs += title;
            ASSERT_TRUE(title || (InCrossBox(x, y) && IsCross(m_off.At(x, y)))) << x << "," << y;
        }
    // Without this, two skins with the same title would pass.
    EXPECT_GT(titleDiffs, 10);
}

// Icons -------------------------------------------------------------------

std::optional<Picture> LoadIcon(const std::string& name, std::vector<uint8_t>& bytes)
{
    // The file goes into the caller's vector, replacing what was there, so that tests can compare
    // the directory entry with the real file size.
    bytes = ReadResFile(name);
    return Picture::FromIconFile(bytes.data(), bytes.size());
}

bool Red(Rgba p)
{
    // Full opacity is required, so a smoothed edge pixel of the X does not count as red.
    return p.a == 255 && p.r > 180 && p.g < 70 && p.b < 70;
}

TEST(IconFiles, AppIconIsOne32x32PaletteImageOf256Colours)
{
    std::vector<uint8_t> bytes;
    const auto p = LoadIcon("app.ico", bytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->iconType, 1);
    EXPECT_EQ(p->iconCount, 1);
    EXPECT_EQ(p->entryWidth, 32);
    EXPECT_EQ(p->entryHeight, 32);
    EXPECT_EQ(p->entryColorCount, 0);  // 0: 256 colours or more
    EXPECT_EQ(p->entryPlanes, 1);
    EXPECT_EQ(p->entryBitCount, 8);
    EXPECT_EQ(p->entryOffset, 6u + 16u);
    // Header, 256 palette entries of four bytes, one byte per pixel, and a mask of one bit per
    // pixel, four bytes a row: 40 + 1024 + 1024 + 128 = 2216.
    EXPECT_EQ(p->entryBytes, 40u + 256 * 4 + 32 * 32 + 32 * 4);
    // The image must run exactly to the end of the file: 22 + 2216 = 2238 bytes, with nothing
    // after it.
    EXPECT_EQ(size_t(p->entryOffset) + p->entryBytes, bytes.size());
    EXPECT_EQ(p->infoSize, 40u);
    EXPECT_EQ(p->width, 32);
    EXPECT_EQ(p->storedHeight, 64);  // colour rows and mask rows
    EXPECT_EQ(p->bitCount, 8);
    EXPECT_EQ(p->compression, 0u);
    EXPECT_EQ(p->paletteEntries, 256u);
}

TEST(IconFiles, WebcamOffIconIsOne32x32ImageWithAlpha)
{
    std::vector<uint8_t> bytes;
    const auto p = LoadIcon("webcam_off.ico", bytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->iconType, 1);
    EXPECT_EQ(p->iconCount, 1);
    EXPECT_EQ(p->entryWidth, 32);
    EXPECT_EQ(p->entryHeight, 32);
    EXPECT_EQ(p->entryColorCount, 0);
    EXPECT_EQ(p->entryBitCount, 32);
    EXPECT_EQ(p->entryOffset, 6u + 16u);
    // Four bytes per pixel and no palette, but the mask is still stored: 40 + 4096 + 128 = 4264
    // bytes.
    EXPECT_EQ(p->entryBytes, 40u + 32 * 32 * 4 + 32 * 4);
    EXPECT_EQ(size_t(p->entryOffset) + p->entryBytes, bytes.size());
    EXPECT_EQ(p->storedHeight, 64);
    EXPECT_EQ(p->bitCount, 32);
    EXPECT_EQ(p->compression, 0u);
    EXPECT_EQ(p->paletteEntries, 0u);
}

// Where the AND mask lets the screen through, the colour must be black or
// the screen would be inverted there instead.
TEST(IconFiles, MaskedPixelsAreBlackAndMaskMatchesAlpha)
{
    std::vector<uint8_t> bytes;
    for (const char* name : {"app.ico", "webcam_off.ico"}) {
        SCOPED_TRACE(name);
        const auto p = LoadIcon(name, bytes);
        ASSERT_TRUE(p.has_value());
        int masked = 0, partial = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Rgba px = p->At(x, y);
                // The mask must be set exactly where alpha is 0. A pixel of alpha 1 is already
                // unmasked, so smooth edges stay part of the shape.
                EXPECT_EQ(p->MaskAt(x, y), px.a == 0) << x << "," << y;
                if (p->MaskAt(x, y)) {
                    ++masked;
                    EXPECT_TRUE(px.r == 0 && px.g == 0 && px.b == 0) << x << "," << y;
                }
                partial += px.a > 0 && px.a < 255;
            }
        // Of 1024 pixels, 101 to 699 may be masked, which leaves a shape of 325 to 923 pixels.
        EXPECT_GT(masked, 100);  // a shape, not a filled square
        EXPECT_LT(masked, 700);
        // The X of the off icon may reach the lower right corner.
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}})
            EXPECT_TRUE(p->MaskAt(x, y)) << "corner " << x << "," << y;
        if (p->bitCount == 32) {
            EXPECT_GT(partial, 20);  // smooth edges
        }
    }
}

TEST(IconFiles, AppIconIsABlueGreyCamcorderWithLensAtLowerLeft)
{
    std::vector<uint8_t> bytes;
    const auto p = LoadIcon("app.ico", bytes);
    ASSERT_TRUE(p.has_value());
    // Averages are taken over pixels that are not fully transparent, since the black behind the
    // mask would pull all three channels down. The count is asserted above zero before it is used
    // as a divisor.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (p->At(x, y).a) {
                r += p->At(x, y).r, g += p->At(x, y).g, b += p->At(x, y).b, ++n;
            }
    ASSERT_GT(n, 0);
    EXPECT_GT(b / n, r / n + 10);  // bluish grey overall
    EXPECT_GT(b / n, g / n);
    const Rgba glass = p->At(10, 21);
    EXPECT_EQ(glass.a, 255);
    // The sum limit of 270 means an average below 90 per channel, so the lens is dark while still
    // leaning towards blue.
    EXPECT_LT(glass.r + glass.g + glass.b, 3 * 90);
    EXPECT_GT(glass.b, glass.r);
    const Rgba body = p->At(24, 18);
    EXPECT_EQ(body.a, 255);
    EXPECT_GT(body.r, 80);
    EXPECT_GT(body.b, body.r);
}

TEST(IconFiles, WebcamOffIconIsTheCamcorderWithARedXAtLowerRight)
{
    std::vector<uint8_t> appBytes, offBytes;
    const auto app = LoadIcon("app.ico", appBytes);
    const auto off = LoadIcon("webcam_off.ico", offBytes);
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(off.has_value());
    // Along both strokes of the X, centred in the lower right quarter.
    for (int d = -6; d <= 6; d += 2) {
        // The steps run from (16, 16) to (28, 28), and on the next line from (16, 28) to (28, 16).
        // Both lines meet at (22, 22) when d is 0.
        EXPECT_TRUE(Red(off->At(22 + d, 22 + d))) << d;
        EXPECT_TRUE(Red(off->At(22 + d, 22 - d))) << d;
    }
    int redOutside = 0, compared = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (x + y < 22) redOutside += Red(off->At(x, y));  // the upper left half
            // Dropping the 22 by 22 square at the lower right leaves 540 of the 1024 pixels to
            // compare.
            if (x >= 10 && y >= 10) continue;                  // under or near the X
            ++compared;
            const Rgba a = app->At(x, y), o = off->At(x, y);
            // The app icon's pixels are taken as present or absent, while the off icon has smooth
            // edges. A pixel present in one must therefore be at least half opaque in the other,
            // 128 of 255.
            EXPECT_EQ(a.a != 0, o.a >= 128) << x << "," << y;
            // Colours are compared where the off icon is fully opaque; blended edge pixels are
            // left out, and the tolerance is wider than for the skins.
            if (a.a != 0 && o.a == 255) EXPECT_TRUE(Near(o, {a.r, a.g, a.b}, 16)) << x << "," << y;
        }
    EXPECT_EQ(redOutside, 0);
    EXPECT_GT(compared, 500);
}

// The reader itself: a file cut short anywhere is refused rather than read
// past its end, so a truncated file cannot pass the checks above.
TEST(PictureReader, RefusesEveryTruncatedFile)
{
    for (const char* name : {"app.ico", "webcam_off.ico", "skin_off.bmp", "skin_on.bmp"}) {
        const std::vector<uint8_t> bytes = ReadResFile(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // The file extension selects the reader, as icons and bitmaps have separate entry points.
        const bool icon = std::string(name).find(".ico") != std::string::npos;
        auto read = [&](size_t n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read past it.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            return icon ? Picture::FromIconFile(cut.data(), cut.size()).has_value()
                        : Picture::FromBitmapFile(cut.data(), cut.size()).has_value();
        };
        // The complete file must be accepted first, or the refusals below would prove nothing
        // about its length.
        EXPECT_TRUE(read(bytes.size())) << name;
        // The icons, at 2238 and 4286 bytes, are tried at every length. The skins are larger:
        // their first 200 lengths are all tried, which covers the headers, and after that every
        // 97th.
        const size_t step = bytes.size() > 5000 ? 97 : 1;
        for (size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : step))
            ASSERT_FALSE(read(n)) << name << " cut to " << n;
        // The step of 97 can jump over the longest cut, so one missing byte is tried separately.
        EXPECT_FALSE(read(bytes.size() - 1)) << name;
    }
}

}  // namespace
