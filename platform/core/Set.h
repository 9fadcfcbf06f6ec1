// TSet: a set of the values of an enumeration, stored as the platform stores sets
// (bit n stands for the enumeration value n), so stored numbers read back the same.
#pragma once

#include <initializer_list>
#include <type_traits>

// E is an enumeration whose values are 0 .. number of bits of Bits - 1.
template <class E, class Bits> class TSet {
    static_assert(std::is_enum_v<E> && std::is_unsigned_v<Bits>);

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E value : values) {
            m_bits = static_cast<Bits>(m_bits | Bit(value));
        }
    }

    // The set of a stored number (bits above the enumeration's range are kept).
    static constexpr TSet FromBits(Bits bits) {
        TSet set;
        set.m_bits = bits;
        return set;
    }
    constexpr Bits ToBits() const { return m_bits; }

    constexpr bool Contains(E value) const { return (m_bits & Bit(value)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr TSet& Include(E value) {
        m_bits = static_cast<Bits>(m_bits | Bit(value));
        return *this;
    }
    constexpr TSet& Exclude(E value) {
        m_bits = static_cast<Bits>(m_bits & ~Bit(value));
        return *this;
    }

    // Union, difference and intersection.
    friend constexpr TSet operator+(TSet a, TSet b) {
        return FromBits(static_cast<Bits>(a.m_bits | b.m_bits));
    }
    friend constexpr TSet operator-(TSet a, TSet b) {
        return FromBits(static_cast<Bits>(a.m_bits & ~b.m_bits));
    }
    friend constexpr TSet operator*(TSet a, TSet b) {
        return FromBits(static_cast<Bits>(a.m_bits & b.m_bits));
    }
    friend constexpr bool operator==(const TSet&, const TSet&) = default;

private:
    static constexpr Bits Bit(E value) {
        return static_cast<Bits>(Bits{1} << static_cast<unsigned>(value));
    }

    Bits m_bits = 0;
};
