// Numbers written as hex text in the key files the client build shares with
// the test peers, turned into little-endian bytes at compile time.
#pragma once

#include <array>
#include <stddef.h>
#include <stdint.h>

// Not constexpr: reaching it makes the constant evaluation fail to compile.
inline uint8_t MsgHexDigitRefused() {
    return 0;
}

constexpr uint8_t MsgHexDigitValue(char c) {
    return c >= '0' && c <= '9' ? (uint8_t)(c - '0')
         : c >= 'A' && c <= 'F' ? (uint8_t)(c - 'A' + 10)
         : c >= 'a' && c <= 'f' ? (uint8_t)(c - 'a' + 10)
                                : MsgHexDigitRefused();
}

// Most significant digit first in the text, least significant byte first out.
template <size_t Bytes, size_t N> constexpr std::array<uint8_t, Bytes> MsgHexNumber(const char (&hex)[N]) {
    static_assert(N == 2 * Bytes + 1, "the number has the wrong count of hex digits");
    std::array<uint8_t, Bytes> out{};
    for (size_t i = 0; i < Bytes; ++i) {
        size_t at = 2 * (Bytes - 1 - i);
        out[i] = (uint8_t)(MsgHexDigitValue(hex[at]) << 4 | MsgHexDigitValue(hex[at + 1]));
    }
    return out;
}
