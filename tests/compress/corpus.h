// Generated sample data for the codec tests and its benchmark: text, binary
// records, repetitive and random bytes, the same for the same seed.
#pragma once

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& c : b)
        c = (uint8_t)rng();
    return b;
}

inline Bytes TextLike(std::mt19937& rng, size_t n) {
    static const char* words[] = {"the ", "guild ", "of ", "Vexholm ", "sends ", "a ", "party ", "north ",
                                  "to ", "the ", "old ", "keep; ", "gold: ", "42, ", "sword ", "shield\r\n"};
    std::string s;
    while (s.size() < n)
        s += rng() % 9 ? words[rng() % 16] : std::to_string(rng() % 100000) + " ";
    return Bytes(s.begin(), s.begin() + n);
}

inline Bytes BinaryLike(std::mt19937& rng, size_t n) {
    // Records of little-endian fields: ids counting up, small values, floats.
    Bytes b;
    uint32_t id = 1000;
    while (b.size() < n) {
        uint32_t rec[6] = {id++, (uint32_t)(rng() % 16), 0, (uint32_t)(rng() % 3) * 0x3F800000u, rng() % 7 ? 0u : rng(),
                           0xFFFFFFFF};
        b.insert(b.end(), (uint8_t*)rec, (uint8_t*)(rec + 6));
    }
    b.resize(n);
    return b;
}

inline Bytes Repetitive(std::mt19937& rng, size_t n) {
    Bytes b(n);
    size_t period = 1 + rng() % 300;
    for (size_t i = 0; i < n; ++i)
        b[i] = i < period ? (uint8_t)rng() : b[i - period];
    for (size_t i = 0; i < n / 1000; ++i)
        b[rng() % n] ^= 0x20;
    return b;
}

typedef Bytes (*CorpusGenerator)(std::mt19937&, size_t);
