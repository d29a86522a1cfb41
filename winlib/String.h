#pragma once

// 8-bit text, owned by value. The characters live in a heap block of their
// own (none while the text is empty), so a copy never shares storage with
// its source. Nothing here throws: a copy that cannot get memory is empty.
class CString {
public:
    CString() noexcept = default;
    // A null pointer gives the empty text.
    CString(const char* text) noexcept;
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    ~CString();

    // The text with its terminating zero; "" when empty, never null.
    operator const char*() const noexcept { return GetString(); }
    const char* GetString() const noexcept { return m_text ? m_text : ""; }
    int GetLength() const noexcept { return m_length; }
    bool IsEmpty() const noexcept { return m_length == 0; }
    void Empty() noexcept;
    // The characters in place, for a transformation that keeps the length
    // (GetLength() bytes and the terminator). Null while the text is empty.
    char* GetBuffer() noexcept { return m_text; }
    // Same bytes, same length; a null pointer counts as "".
    bool operator==(const char* other) const noexcept;
    bool operator!=(const char* other) const noexcept { return !(*this == other); }

private:
    void Assign(const char* text) noexcept;

    char* m_text = nullptr;  // owned, zero-terminated; null when empty
    int m_length = 0;
};
