/*
 * Decides, table by table, whether IsSupportedBaseboard accepts a board. The tests fill in board
 * fields, turn them into bytes through a named shape or the builder, and pass them by way of
 * TableOf into the function. Both the text of the strings and the structure of the table around
 * them are varied, so a rejection can come from a wrong name or from a table that does not yield
 * one.
 */
#include "platform/SupportedModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/smbios/SmbiosShapes.h"
#include "sim/smbios/SmbiosTableBuilder.h"
#include "tests/platform/TableBytes.h"

namespace {

using sim::BaseboardFields;

bool Supported(const std::vector<std::uint8_t>& bytes)
{
    return IsSupportedBaseboard(TableOf(bytes));
}

// Starts from the default board, so that a test varies the two names and leaves the other fields
// alone.
BaseboardFields Board(const std::string& manufacturer, const std::string& product)
{
    BaseboardFields fields = sim::DefaultBaseboard();
    fields.manufacturer = manufacturer;
    fields.product = product;
    return fields;
}

// The shape name must be known to BuildShape, as its result is dereferenced unchecked.
bool SupportedBoard(const std::string& manufacturer, const std::string& product)
{
    return Supported(*sim::BuildShape("typical", Board(manufacturer, product)));
}

TEST(IsSupportedBaseboard, AcceptsEveryListedProduct)
{
    const char* const products[] = {
        "QUANDEL Travel K2210", "QB4R", "QUANDEL Travel R7730", "HL6W", "QUANDEL Travel K2250", "QB4RX",
        "QUANDEL Travel N6640", "JT8C", "QUANDEL Travel P4420", "WV3N",
    };
    for (const char* product : products) {
        EXPECT_TRUE(SupportedBoard("MORVANE TEKNIKA", product)) << product;
    }
}

TEST(IsSupportedBaseboard, ComparesWholeStringsByteForByte)
{
    struct Case {
        const char* manufacturer;
        const char* product;
    };
    // These near misses rule out trimming, case folding and prefix matching in either direction:
    // "QB4" is shorter than a listed name, "QB4RXX" longer than one. The last entry has both right
    // texts in swapped places, so each must be compared with its own field.
    const Case rejected[] = {
        {"MORVANE TEKNIKA", "QB4"},
        {"MORVANE TEKNIKA", "qb4r"},
        {"MORVANE TEKNIKA", "QB4R "},
        {"MORVANE TEKNIKA", " QB4R"},
        {"MORVANE TEKNIKA", "QB4RXX"},
        {"MORVANE TEKNIKA", "QUANDEL Travel"},
        {"MORVANE TEKNIKA", "QUANDEL Travel K2210 "},
        {"MORVANE TEKNIKA", "Quandel Travel K2210"},
        {"MORVANE TEKNIKA ", "QB4R"},
        {"Morvane Teknika", "QB4R"},
        {"MORVANE", "QB4R"},
        {"MORVANE TEKNIKA GMBH", "QB4R"},
        {"QUILLON SYSTEMS", "QB4R"},
        {"QB4R", "MORVANE TEKNIKA"},
    };
    for (const Case& c : rejected) {
        EXPECT_FALSE(SupportedBoard(c.manufacturer, c.product))
            << '"' << c.manufacturer << "\" / \"" << c.product << '"';
    }
}

TEST(IsSupportedBaseboard, StringEndsAtItsZeroByte)
{
    // The string set "MORVANE TEKNIKA\0QB4R\0X\0\0": the product is "QB4R",
    // whatever follows its zero.
    BaseboardFields fields = Board("MORVANE TEKNIKA", "QB4R");
    fields.version = "X";
    EXPECT_TRUE(Supported(sim::SmbiosTableBuilder().AddBaseboard(fields).Build()));
}

TEST(IsSupportedBaseboard, DecidesEachTableShape)
{
    struct Case {
        const char* shape;
        const char* product;
        bool supported;
    };
    // The product is chosen to suit the shape. The truncated shape gets a long name, so that the
    // cut falls inside it; a board behind the end-of-table structure still counts.
    const Case cases[] = {
        {"typical", "QB4R", true},
        {"typical", "QB4RX", true},
        {"product-short", "QB4R", false},
        {"product-short", "QB4RX", true},  // QB4RX less its X is QB4R, a listed name
        {"product-lowercase", "QB4R", false},
        {"wrong-manufacturer", "QB4R", false},
        {"manufacturer-trailing-space", "QB4R", false},
        {"manufacturer-title-case", "JT8C", false},
        {"no-manufacturer", "QB4R", false},
        {"first-baseboard-unlisted", "QB4R", false},
        {"baseboard-after-end-of-table", "HL6W", true},
        {"product-beyond-strings", "QB4R", false},
        {"no-baseboard", "QB4R", false},
        {"empty", "QB4R", false},
        {"truncated", "QUANDEL Travel K2210", false},
        {"unterminated", "QB4R", false},
    };
    for (const Case& c : cases) {
        const auto bytes = sim::BuildShape(c.shape, Board("MORVANE TEKNIKA", c.product));
        // Stops the test at an unknown shape name, before the optional is dereferenced below.
        ASSERT_TRUE(bytes.has_value()) << c.shape;
        EXPECT_EQ(Supported(*bytes), c.supported) << c.shape << " / " << c.product;
    }
}

TEST(IsSupportedBaseboard, NeedsBothStringNumbers)
{
    BaseboardFields noProduct = Board("MORVANE TEKNIKA", "QB4R");
    // In SMBIOS, string number 0 means that the field has no string. The product text must not be
    // found by its position in the set instead.
    noProduct.productNumber = 0;
    EXPECT_FALSE(Supported(sim::SmbiosTableBuilder().AddBaseboard(noProduct).Build()));

    // Manufacturer number 0 while the set still holds the right text first.
    BaseboardFields noManufacturer = Board("MORVANE TEKNIKA", "QB4R");
    noManufacturer.manufacturerNumber = 0;
    EXPECT_FALSE(Supported(sim::SmbiosTableBuilder().AddBaseboard(noManufacturer).Build()));
}

TEST(IsSupportedBaseboard, EmptyRecordIsNotSupported)
{
    // A default-constructed record bypasses TableOf, which allocates a buffer even for zero bytes.
    EXPECT_FALSE(IsSupportedBaseboard(RawSmbiosTable{}));
}

TEST(IsSupportedBaseboard, OnlyTheFirstBoardCounts)
{
    // The reverse of the "first-baseboard-unlisted" shape: a listed first
    // board wins over an unlisted second one.
    const auto bytes = sim::SmbiosTableBuilder()
                           .AddBaseboard(Board("MORVANE TEKNIKA", "WV3N"))
                           .AddBaseboard(Board("QUILLON SYSTEMS", "Q1"))
                           .Build();
    EXPECT_TRUE(Supported(bytes));
}

}  // namespace
