// Which command tails close the running copy, on the real program: the quit
// request in its spellings, tails that only look like it, and hostile ones
// (very long, control characters, an unterminated quote, lead bytes without
// trail bytes). Each such start ends with status 0, and only a tail that the
// rule reads as exactly "-q" closes the running copy.
//
// The rig's Wine runs with the ANSI code page 1252, which has no lead
// bytes: here a byte such as 0x81 is a character of its own. How a real
// lead byte without its trail byte is read is covered natively with a
// double-byte predicate (CommandTailTest and the command tail's fuzzer).
#include "sim/rig/RigProbe.h"
#include "sim/rig/TavrinRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using rig::TavrinProcess;

constexpr DWORD kStartMs = 15000;

// What follows the quoted program name, and whether the running copy must
// close on it.
struct Tail {
    const char* name;
    std::string text;
    bool quits;
};

std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text.substr(0, 40)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return text.size() > 40 ? out + "... (" + std::to_string(text.size()) + " characters)" : out;
}

TEST(QuitTailTest, OnlyATailReadAsExactlyMinusQClosesTheRunningCopy)
{
    // The longest command line the system takes is 32,767 characters, the
    // quoted program name included.
    const Tail tails[] = {
        {"quit request", " -q", true},
        {"upper case", " -Q", true},
        {"blanks before", "    -q", true},
        {"tab and blank before", "\t -q", true},
        {"control characters before", " \x01\x1F\t-Q", true},
        {"31,998 blanks and -q", std::string(31998, ' ') + "-q", true},
        {"blank after", " -q ", false},
        {"letter after", " -qx", false},
        {"slash", " /q", false},
        {"two dashes", " --q", false},
        {"quoted", " \"-q\"", false},
        {"twice", " -q -q", false},
        {"no separator after the name", "-q", false},
        {"32,000 letters", " " + std::string(32000, 'Q'), false},
        {"-q and 31,997 blanks", " -q" + std::string(31997, ' '), false},
        {"control character after", " -q\x01", false},
        {"control character inside", " -\x1Fq", false},
        {"delete after", " -q\x7F", false},
        {"escape sequence", " \x1B[31m-q", false},
        {"line break after", " -q\r\n", false},
        {"quote opened after the name", "\" -q", false},
        {"unterminated quote", " \"-q", false},
        {"lead byte after", " -q\x81", false},
        {"lead byte before", " \x81-q", false},
        {"lead byte between", " -\x81q", false},
        {"lead byte alone", " \x81", false},
    };
    rig::StopAllCopies();
    rig::WriteSmbiosTable(rig::SupportedTable());
    SCOPED_TRACE("ANSI code page " + std::to_string(GetACP()));

    TavrinProcess running;
    HWND main = nullptr;
    std::unique_ptr<rig::MessageSpy> spy;
    for (const Tail& t : tails) {
        SCOPED_TRACE(std::string(t.name) + ": [" + Printable(t.text) + "]");
        if (!running.Running()) {
            spy.reset();
            running = TavrinProcess::Start();
            main = running.WaitMainWindow(kStartMs);
            ASSERT_NE(main, nullptr);
            spy = std::make_unique<rig::MessageSpy>(GetWindowThreadProcessId(main, nullptr));
            ASSERT_TRUE(spy->Active());
        }

        TavrinProcess other = TavrinProcess::Start(t.text);
        ASSERT_TRUE(other.Started());
        DWORD code = 1234;
        ASSERT_TRUE(other.WaitExit(kStartMs, &code)) << "the start with this tail still runs";
        EXPECT_EQ(code, 0u);

        if (t.quits) {
            code = 1234;
            EXPECT_TRUE(running.WaitExit(kStartMs, &code)) << "the running copy was not closed";
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), nullptr);
        } else {
            // Whatever the other start posted is ahead of the marker.
            EXPECT_TRUE(spy->PassMarker(main, kStartMs)) << "the running copy did not take a marker";
            EXPECT_EQ(spy->Count(WM_CLOSE, main), 0) << "the running copy was told to close";
            EXPECT_TRUE(running.Running()) << "the running copy was closed";
            EXPECT_EQ(FindWindowA(rig::kMainClass, nullptr), main);
        }
    }
    rig::StopAllCopies();
}

}  // namespace
