#pragma once

#include <utility>

// Owns one reference to a COM interface and releases it on destruction.
// Locals of this type release in the reverse order of their declaration,
// which callers use to fix the order in which interfaces are let go.
template <typename T> class CComInterface {
public:
    CComInterface() = default;
    ~CComInterface() { Reset(); }

    CComInterface(const CComInterface&) = delete;
    CComInterface& operator=(const CComInterface&) = delete;

    CComInterface(CComInterface&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComInterface& operator=(CComInterface&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // For out parameters: drops any held reference and hands out the slot.
    T** Receive()
    {
        Reset();
        return &m_p;
    }

    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) {
            p->Release();
        }
    }

private:
    T* m_p = nullptr;
};
