// Inputs laid out as a fixed header and then arrays, each in a block whose
// size the header gives (the geometry targets).  Blocks are copied into heap
// blocks of exactly their size, so that a read past one is caught.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

class FuzzBlocks {
public:
    FuzzBlocks(const uint8_t* data, size_t size) : m_at(data), m_left(size) {}

    // The header, or false when the input is shorter than it.
    template <class T> bool Header(T* header) {
        const uint8_t* p = Take(sizeof(T));
        if (p)
            memcpy(header, p, sizeof(T));
        return p != nullptr;
    }
    // The next `bytes` of the input, or null when fewer are left.
    const uint8_t* Take(size_t bytes) {
        if (bytes > m_left)
            return nullptr;
        const uint8_t* p = m_at;
        m_at += bytes;
        m_left -= bytes;
        return p;
    }

private:
    const uint8_t* m_at;
    size_t         m_left;
};

// A heap block of exactly `bytes` holding them (freed with free).
template <class T> T* FuzzExact(const uint8_t* data, size_t bytes) {
    void* block = malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(block, data, bytes);
    return (T*)block;
}
