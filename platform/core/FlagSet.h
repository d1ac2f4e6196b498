#pragma once
// TFlagSet: the platform's small sets over an enumeration whose values are
// bit positions 0..31 (field flags, grid draw states, grid options ...).

#include <initializer_list>

// A small set over an enumeration whose values are bit positions 0..31.
template <class E>
class TFlagSet {
public:
    constexpr TFlagSet() = default;
    constexpr TFlagSet(E e) : m_bits(1u << unsigned(e)) {}
    constexpr TFlagSet(std::initializer_list<E> items)
    {
        for (E e : items)
            m_bits |= 1u << unsigned(e);
    }
    constexpr bool Contains(E e) const { return (m_bits & (1u << unsigned(e))) != 0; }
    constexpr void Include(E e) { m_bits |= 1u << unsigned(e); }
    constexpr void Exclude(E e) { m_bits &= ~(1u << unsigned(e)); }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr unsigned Bits() const { return m_bits; }
    static constexpr TFlagSet FromBits(unsigned bits)
    {
        TFlagSet s;
        s.m_bits = bits;
        return s;
    }
    constexpr TFlagSet operator|(TFlagSet other) const { return FromBits(m_bits | other.m_bits); }
    constexpr bool operator==(const TFlagSet&) const = default;

private:
    unsigned m_bits = 0;
};
