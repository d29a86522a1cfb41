// The resources compiled into Tavrin.exe, read back the way Windows reads
// them: the main window's dialog template, the icons, the skins, the version
// and the manifest.
#include "app/Resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ProgramResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_program = LoadLibraryExA(TAVRIN_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE); }
    static void TearDownTestSuite()
    {
        if (s_program) FreeLibrary(s_program);
    }
    void SetUp() override { ASSERT_NE(s_program, nullptr) << "cannot open " << TAVRIN_PROGRAM; }

    static std::vector<BYTE> Resource(LPCSTR type, LPCSTR name)
    {
        HRSRC found = FindResourceA(s_program, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(s_program, found);
        const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
        return std::vector<BYTE>(data, data + SizeofResource(s_program, found));
    }

    static HMODULE s_program;
};
HMODULE ProgramResourcesTest::s_program = nullptr;

// Reads the little-endian fields of an extended dialog template in order.
class TemplateReader {
public:
    explicit TemplateReader(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return static_cast<short>(Take<WORD>()); }
    std::string Text()
    {
        std::string text;
        for (WORD c = Word(); c; c = Word()) text += static_cast<char>(c);
        return text;
    }
    // A name or ordinal field: 0, 0xFFFF then an ordinal, or a string.
    std::string NameOrOrdinal()
    {
        WORD first = Peek();
        if (first == 0) {
            Word();
            return "";
        }
        if (first == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    void AlignDword() { m_at = (m_at + 3) & ~size_t(3); }
    bool Ok() const { return m_at <= m_bytes.size(); }

private:
    template <class T> T Take()
    {
        T value{};
        if (m_at + sizeof(T) <= m_bytes.size()) std::memcpy(&value, &m_bytes[m_at], sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    WORD Peek() const
    {
        WORD value = 0;
        if (m_at + 2 <= m_bytes.size()) std::memcpy(&value, &m_bytes[m_at], 2);
        return value;
    }
    const std::vector<BYTE>& m_bytes;
    size_t m_at = 0;
};

TEST_F(ProgramResourcesTest, MainDialogTemplateIsExactlyTheHiddenWindowsTemplate)
{
    std::vector<BYTE> bytes = Resource(MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(IDD_MAIN));
    ASSERT_FALSE(bytes.empty());
    TemplateReader r(bytes);
    EXPECT_EQ(r.Word(), 1);  // extended template
    EXPECT_EQ(r.Word(), 0xFFFF);
    EXPECT_EQ(r.Dword(), 0u);           // help id
    EXPECT_EQ(r.Dword(), 0x00040000u);  // WS_EX_APPWINDOW
    // WS_POPUP, WS_CAPTION, DS_MODALFRAME, DS_SHELLFONT: neither WS_VISIBLE nor
    // DS_SETFOREGROUND, which would take the keyboard at start.
    EXPECT_EQ(r.Dword(), 0x80C000C8u);
    EXPECT_EQ(r.Word(), 2);  // controls
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 212);
    EXPECT_EQ(r.Short(), 57);
    EXPECT_EQ(r.NameOrOrdinal(), "");  // no menu
    // The resource compiler writes names in capitals; window class names
    // are matched without regard to case, and the class that start-up
    // registers, which the window reports, is "Tavrin".
    EXPECT_EQ(lstrcmpiA(r.NameOrOrdinal().c_str(), "Tavrin"), 0);
    EXPECT_EQ(r.Text(), "Tavrin");  // caption
    EXPECT_EQ(r.Word(), 8);         // points
    EXPECT_EQ(r.Word(), 0);         // weight
    const WORD italicCharset = r.Word();
    EXPECT_EQ(italicCharset & 0xFF, 0) << "not italic";
    EXPECT_EQ(italicCharset >> 8, 1) << "DEFAULT_CHARSET";
    EXPECT_EQ(r.Text(), "MS Shell Dlg");

    struct Control {
        DWORD style;
        short x, y, cx, cy;
        DWORD id;
        const char* caption;
    };
    const Control expected[] = {
        {0x50010001, 155, 7, 50, 16, IDOK, "OK"},
        {0x50010000, 155, 25, 50, 16, IDCANCEL, "Cancel"},
    };
    for (const Control& c : expected) {
        SCOPED_TRACE(c.caption);
        r.AlignDword();
        EXPECT_EQ(r.Dword(), 0u);  // help id
        EXPECT_EQ(r.Dword(), 0u);  // extended style
        EXPECT_EQ(r.Dword(), c.style);
        EXPECT_EQ(r.Short(), c.x);
        EXPECT_EQ(r.Short(), c.y);
        EXPECT_EQ(r.Short(), c.cx);
        EXPECT_EQ(r.Short(), c.cy);
        EXPECT_EQ(r.Dword(), c.id);
        EXPECT_EQ(r.NameOrOrdinal(), "#128");  // the system button class
        EXPECT_EQ(r.NameOrOrdinal(), c.caption);
        EXPECT_EQ(r.Word(), 0);  // no creation data
    }
    EXPECT_TRUE(r.Ok());
}

// The image bytes behind an icon group with one image.
std::vector<BYTE> IconImage(HMODULE program, int group, int* bitCount)
{
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(group), MAKEINTRESOURCEA(14));
    if (!found) return {};
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
    WORD count;
    std::memcpy(&count, dir + 4, 2);
    if (count != 1) return {};
    // GRPICONDIRENTRY: width, height, colours, reserved, planes, bits, size, id.
    const BYTE* entry = dir + 6;
    EXPECT_EQ(entry[0], 32);
    EXPECT_EQ(entry[1], 32);
    WORD bits, id;
    std::memcpy(&bits, entry + 6, 2);
    std::memcpy(&id, entry + 12, 2);
    *bitCount = bits;
    HRSRC image = FindResourceA(program, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(program, image)));
    return std::vector<BYTE>(data, data + SizeofResource(program, image));
}

TEST_F(ProgramResourcesTest, IconsAreOneImageEachAndTheOnPictureIsTheApplicationIcon)
{
    int appBits = 0, onBits = 0, offBits = 0;
    std::vector<BYTE> app = IconImage(s_program, IDI_APP, &appBits);
    std::vector<BYTE> on = IconImage(s_program, IDI_WEBCAM_ON, &onBits);
    std::vector<BYTE> off = IconImage(s_program, IDI_WEBCAM_OFF, &offBits);
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(appBits, 8);   // 256 colours
    EXPECT_EQ(offBits, 32);  // with alpha
    EXPECT_EQ(on, app) << "IDI_WEBCAM_ON must be the application icon byte for byte";
    EXPECT_NE(off, app);
}

TEST_F(ProgramResourcesTest, SkinsAre213By119TrueColourBitmaps)
{
    for (int id : {IDB_SKIN_OFF, IDB_SKIN_ON}) {
        SCOPED_TRACE(id);
        std::vector<BYTE> dib = Resource(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(id));
        ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.data(), sizeof header);
        EXPECT_EQ(header.biWidth, 213);
        EXPECT_EQ(header.biHeight, 119);  // bottom-up
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(header.biClrUsed, 0u);
    }
}

// The version, fixed and in words, is the one in VERSION, so that a rule or
// script that reads either sees each update; the names say what the
// program is and whose (Task Manager shows the description).
TEST_F(ProgramResourcesTest, VersionAndManifest)
{
    unsigned part[4] = {};
    ASSERT_EQ(std::sscanf(TAVRIN_VERSION, "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]), 4) << TAVRIN_VERSION;
    std::vector<BYTE> version = Resource(MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(version.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, part[2] << 16 | part[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    char fixedText[32];
    std::snprintf(fixedText, sizeof fixedText, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16,
                  fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    struct Entry {
        const char* name;
        std::string value;
    };
    const Entry expected[] = {
        {"FileVersion", fixedText},         {"ProductVersion", fixedText},
        {"ProductName", "Tavrin"},          {"FileDescription", "Tavrin camera indicator"},
        {"CompanyName", TAVRIN_PUBLISHER},  {"InternalName", "Tavrin.exe"},
        {"OriginalFilename", "Tavrin.exe"},
    };
    for (const Entry& e : expected) {
        char* value = nullptr;
        std::string path = std::string("\\StringFileInfo\\040904B0\\") + e.name;
        const bool there = VerQueryValueA(version.data(), path.c_str(), reinterpret_cast<void**>(&value), &size);
        EXPECT_TRUE(there) << e.name << " is missing";
        if (there) {
            EXPECT_EQ(std::string(value), e.value) << e.name;
        }
    }

    std::vector<BYTE> manifest = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"></assembly>"),
              std::string::npos)
        << text;
}

}  // namespace
