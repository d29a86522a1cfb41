/*
 * Holds a fixed list of named recipes for whole SMBIOS tables and builds the bytes of the one
 * asked for. A recipe gets its own copy of the caller's baseboard, may change a field or the order
 * of structures, and puts the table together with a SmbiosTableBuilder, in many cases through
 * Typical. The public functions for names, descriptions and tables all read that one list, so a
 * new entry shows up in all three. The list is built on first use and not changed afterwards.
 */
#include "sim/smbios/SmbiosShapes.h"

#include <cctype>
#include <functional>

namespace sim {

namespace {

using Table = std::vector<std::uint8_t>;

// build takes the fields by value, so a recipe can alter them without touching the caller's
// baseboard.
struct Shape {
    std::string name;
    std::string description;
    std::function<Table(BaseboardFields)> build;
};

// BIOS and system information first, the baseboard, then the end marker,
// in the order real firmware tends to list them.
Table Typical(const BaseboardFields& board)
{
    // The system information repeats the board's manufacturer and product, so a recipe that
    // changes either text and ends in Typical changes it in both structures.
    return SmbiosTableBuilder()
        .Add(MakeBiosInformation("Morvane BIOS", "1.07"))
        .Add(MakeSystemInformation(board.manufacturer, board.product))
        .AddBaseboard(board)
        .Add(MakeEndOfTable())
        .Build();
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char matters: tolower is undefined for a negative char other than
        // EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string TitleCase(std::string text)
{
    bool wordStart = true;
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        // Only a blank starts a new word, so "MORVANE TEKNIKA" becomes "Morvane Teknika".
        wordStart = c == ' ';
    }
    return text;
}

const std::vector<Shape>& Shapes()
{
    // Being static, the list keeps its address, which is why FindShape can hand out pointers into
    // it.
    static const std::vector<Shape> shapes = {
        {"typical", "types 0, 1, 2 and 127 with the given baseboard", Typical},
        {"wrong-manufacturer", "baseboard of another maker",
         [](BaseboardFields b) {
             b.manufacturer = "QUILLON SYSTEMS";
             return Typical(b);
         }},
        {"manufacturer-trailing-space", "manufacturer with one trailing space",
         [](BaseboardFields b) {
             b.manufacturer += ' ';
             return Typical(b);
         }},
        {"manufacturer-title-case", "manufacturer with only each word's first letter in capitals",
         [](BaseboardFields b) {
             b.manufacturer = TitleCase(b.manufacturer);
             return Typical(b);
         }},
        {"product-lowercase", "product name in lower case",
         [](BaseboardFields b) {
             b.product = Lower(b.product);
             return Typical(b);
         }},
        {"product-short", "product name less its last character",
         [](BaseboardFields b) {
             // pop_back on an empty string is undefined. "QB4R" becomes "QB4".
             if (!b.product.empty()) {
                 b.product.pop_back();
             }
             return Typical(b);
         }},
        {"no-manufacturer", "manufacturer string number 0",
         [](BaseboardFields b) {
             // Number 0 means "no string" in SMBIOS. The manufacturer's text still goes into the
             // string set as string 1, so the product keeps number 2.
             b.manufacturerNumber = 0;
             return Typical(b);
         }},
        {"first-baseboard-unlisted", "two baseboards, the first with an unlisted product",
         [](BaseboardFields b) {
             BaseboardFields first = b;
             first.product = "QX7Z";
             // As a copy of b, the first board would carry b's handle too, and handles tell
             // structures apart.
             first.handle = 0x0010;
             return SmbiosTableBuilder()
                 .Add(MakeBiosInformation("Morvane BIOS", "1.07"))
                 .AddBaseboard(first)
                 .AddBaseboard(b)
                 .Add(MakeEndOfTable())
                 .Build();
         }},
        {"baseboard-after-end-of-table", "the baseboard follows the type-127 structure",
         [](BaseboardFields b) {
             return SmbiosTableBuilder()
                 .Add(MakeBiosInformation("Morvane BIOS", "1.07"))
                 .Add(MakeEndOfTable())
                 .AddBaseboard(b)
                 .Build();
         }},
        {"product-beyond-strings", "product string number 3 in a set of two strings",
         [](BaseboardFields b) {
             // With the other texts empty, only manufacturer and product enter the set, as strings
             // 1 and 2, so number 3 points past its end.
             b.version.clear();
             b.serialNumber.clear();
             b.assetTag.clear();
             b.locationInChassis.clear();
             b.productNumber = 3;
             return Typical(b);
         }},
        {"no-baseboard", "types 0, 1 and 127 only",
         [](BaseboardFields b) {
             return SmbiosTableBuilder()
                 .Add(MakeBiosInformation("Morvane BIOS", "1.07"))
                 .Add(MakeSystemInformation(b.manufacturer, b.product))
                 .Add(MakeEndOfTable())
                 .Build();
         }},
        {"empty", "no bytes at all", [](BaseboardFields) { return Table(); }},
        {"truncated", "cut in the middle of the baseboard's product string",
         [](BaseboardFields b) {
             SmbiosTableBuilder builder;
             builder.Add(MakeBiosInformation("Morvane BIOS", "1.07"))
                 .Add(MakeSystemInformation(b.manufacturer, b.product));
             const SmbiosStructure board = MakeBaseboard(b);
             // Where the baseboard's strings will start: the bytes so far, its 4-byte header and
             // its formatted area. It is worked out before the board is added, while Size() still
             // ends where the board begins.
             const std::size_t setStart = builder.Size() + 4 + board.formatted.size();
             std::size_t cut = setStart + b.product.size() / 2;
             if (!b.manufacturer.empty()) {
                 // The manufacturer comes first in the set with its closing zero; an empty one is
                 // not stored at all. For the default board the cut lies 15 + 1 + 2 = 18 bytes
                 // into the set, right after "QB".
                 cut += b.manufacturer.size() + 1;
             }
             return builder.Add(board).Add(MakeEndOfTable()).TruncateTo(cut).Build();
         }},
        {"unterminated", "the last structure is the baseboard, its string set missing both closing zeros",
         [](BaseboardFields b) {
             SmbiosStructure board = MakeBaseboard(b);
             // The board goes last with no end marker, so the table stops on the last character of
             // its last string; bytes after it would read as more of that string.
             board.ending = SetEnding::MissingBothZeros;
             return SmbiosTableBuilder().Add(MakeBiosInformation("Morvane BIOS", "1.07")).Add(board).Build();
         }},
    };
    return shapes;
}

const Shape* FindShape(const std::string& name)
{
    // Names must match exactly, case included.
    for (const Shape& shape : Shapes()) {
        if (shape.name == name) {
            return &shape;
        }
    }
    return nullptr;
}

}  // namespace

BaseboardFields DefaultBaseboard()
{
    BaseboardFields b;
    b.manufacturer = "MORVANE TEKNIKA";
    b.product = "QB4R";
    b.version = "Rev 1.0";
    b.serialNumber = "MT81A0042";
    return b;
}

const std::vector<std::string>& ShapeNames()
{
    // Copied from the list once, in its order; the reference returned stays valid for later calls.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Shape& shape : Shapes()) {
            out.push_back(shape.name);
        }
        return out;
    }();
    return names;
}

std::string DescribeShape(const std::string& name)
{
    const Shape* shape = FindShape(name);
    return shape != nullptr ? shape->description : std::string();
}

std::optional<std::vector<std::uint8_t>> BuildShape(const std::string& name, const BaseboardFields& board)
{
    const Shape* shape = FindShape(name);
    // An unknown name gives nullopt, which callers can tell apart from the "empty" shape, a table
    // that exists but has no bytes.
    if (shape == nullptr) {
        return std::nullopt;
    }
    return shape->build(board);
}

}  // namespace sim
