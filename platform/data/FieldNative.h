// How the field classes move native values in and out of record buffers (internal to
// the field classes).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// A native value; written values are zero-padded to at least 8 bytes (see FieldClasses.h).
struct TNativeValue {
    alignas(8) std::array<std::uint8_t, 16> Bytes{};

    std::uint8_t* Data() { return Bytes.data(); }
    template <class T> T Get() const {
        T value;
        std::memcpy(&value, Bytes.data(), sizeof(T));
        return value;
    }
    template <class T> void Put(T value) { std::memcpy(Bytes.data(), &value, sizeof(T)); }
};
