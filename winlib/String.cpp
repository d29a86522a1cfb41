/*
 * Keeps a text as one heap block plus its length, with null and 0 standing for empty. Copies go
 * through Assign, which sets both fields only once the new block exists, while moves take the
 * source's block and leave it empty. Assignments call Empty first, because Assign overwrites the
 * pointer without freeing it.
 */
#include "winlib/String.h"

#include <cstring>
#include <new>
#include <utility>

CString::CString(const char* text) noexcept
{
    Assign(text);
}

CString::CString(const CString& other) noexcept
{
    Assign(other.m_text);
}

CString::CString(CString&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)), m_length(std::exchange(other.m_length, 0))
{}

CString& CString::operator=(const CString& other) noexcept
{
    // Without this test, self-assignment would free the text before copying it.
    if (this != &other) {
        Empty();
        Assign(other.m_text);
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        Empty();
        m_text = std::exchange(other.m_text, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

CString::~CString()
{
    Empty();
}

void CString::Empty() noexcept
{
    delete[] m_text;
    m_text = nullptr;
    m_length = 0;
}

bool CString::operator==(const char* other) const noexcept
{
    return std::strcmp(GetString(), other ? other : "") == 0;
}

// Expects an empty object.
void CString::Assign(const char* text) noexcept
{
    if (!text || !*text) return;
    const std::size_t length = std::strlen(text);
    // The length is kept as an int, like the callers' field sizes.
    if (length > static_cast<std::size_t>(0x7FFFFFFF) - 1) return;
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) return;
    // The extra byte carries the terminator: "abc" takes 4 bytes and has length 3.
    std::memcpy(copy, text, length + 1);
    m_text = copy;
    m_length = static_cast<int>(length);
}
