#pragma once
#include <string>

// 8-bit text, owned by value.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    operator const char*() const { return m_text.c_str(); }
    const char* GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    // Trims the text to a size that fits a fixed field with its terminator.
    void Truncate(int length) { if (length >= 0 && static_cast<size_t>(length) < m_text.size()) m_text.resize(length); }
    bool operator==(const char* other) const { return m_text == (other ? other : ""); }

private:
    std::string m_text;
};
