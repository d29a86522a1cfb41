// Feeds arbitrary command lines to the command-tail rule and the quit
// request. The first input byte picks the code page: bit 0 set reads the
// line with Shift-JIS lead bytes, clear with none (so a seed file starting
// with "1" is a double-byte line, "0" a single-byte one). The rest is the
// line, up to its first zero, in an exactly-sized heap buffer with its
// terminator, so any read past the line is an AddressSanitizer error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/CommandTail.h"
#include "tests/FuzzCheck.h"

namespace {

bool NoLeadBytes(unsigned char)
{
    return false;
}

bool ShiftJisLeadBytes(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsSeparator(unsigned char b)
{
    return b >= 0x01 && b <= 0x20;
}

// As start-up lowers the tail in a single-byte code page.
std::vector<char> Lowered(const char* tail)
{
    std::vector<char> lowered(tail, tail + std::strlen(tail) + 1);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) return 0;
    const bool doubleByte = (bytes[0] & 1) != 0;
    std::vector<char> storage(bytes + 1, bytes + size);
    storage.push_back('\0');
    // The system's line ends at its first zero; so does the rule's view.
    const char* line = storage.data();
    const std::size_t length = std::strlen(line);
    char* exact = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(exact, line, length + 1);

    const char* tail = FindCommandTail(exact, doubleByte ? &ShiftJisLeadBytes : &NoLeadBytes);
    const auto* t = reinterpret_cast<const unsigned char*>(tail);

    // The tail lies inside the line, its terminator included.
    FUZZ_CHECK(tail >= exact && tail <= exact + length);
    // It never starts with a separator, and a non-empty tail always follows one.
    FUZZ_CHECK(!IsSeparator(*t));
    if (*t != 0) {
        FUZZ_CHECK(tail > exact && IsSeparator(t[-1]));
    }
    // The tail starts on a character: never on the trail byte of a pair.
    if (doubleByte) {
        std::size_t i = 0;
        const std::size_t at = static_cast<std::size_t>(tail - exact);
        while (i < at) {
            const auto b = static_cast<unsigned char>(exact[i]);
            i += (ShiftJisLeadBytes(b) && exact[i + 1] != 0) ? 2 : 1;
        }
        FUZZ_CHECK(i == at);
    }

    // Read as single bytes, the name is everything before the separators
    // that precede the tail: within it every separator is inside quotes,
    // and it ends outside them (an open quote would run to the line's end).
    if (!doubleByte && *t != 0) {
        const char* nameEnd = tail;
        while (nameEnd > exact && IsSeparator(static_cast<unsigned char>(nameEnd[-1]))) --nameEnd;
        bool quoted = false;
        for (const char* p = exact; p < nameEnd; ++p) {
            if (*p == '"') quoted = !quoted;
            FUZZ_CHECK(quoted || !IsSeparator(static_cast<unsigned char>(*p)));
        }
        FUZZ_CHECK(!quoted);
    }

    // Only a tail that lowers to exactly "-q" is a quit request, and the
    // predicate takes only the exact lowered text.
    const std::vector<char> lowered = Lowered(tail);
    const bool quit = IsQuitRequest(lowered.data());
    FUZZ_CHECK(quit == (std::strcmp(lowered.data(), "-q") == 0));
    FUZZ_CHECK(!quit || (std::strlen(tail) == 2 && tail[0] == '-' && (tail[1] == 'q' || tail[1] == 'Q')));
    FUZZ_CHECK(!IsQuitRequest(tail) || std::strcmp(tail, "-q") == 0);

    std::free(exact);
    return 0;
}
