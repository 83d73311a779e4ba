#include "base/crypt/cptrc4.h"
#include "base/rtl/err.h"

#include <string.h>

void CryptRc4Key(CryptRc4State* state, unsigned bytes, const void* data) {
    ASSERT(bytes);
    ASSERT(data);
    const uint8_t* key = (const uint8_t*)data;
    uint8_t* s = state->s;
    for (unsigned n = 0; n < 256; ++n)
        s[n] = (uint8_t)n;
    unsigned j = 0;
    unsigned index1 = 0;
    for (unsigned n = 0; n < 256; ++n) {
        ASSERT(index1 < bytes);
        uint8_t sn = s[n];
        j = (j + sn + key[index1]) & 0xFF;
        s[n] = s[j];
        s[j] = sn;
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = 0;
    state->j = 0;
}

namespace {

// The stream, with s[i] for the next step read before this step's swap
// stores: a load queued behind them would put a store-to-load wait on the
// chain of j every byte.  The swap changes it only when j is that index.
struct Rc4Stream {
    uint8_t*  s;
    uint32_t  i, j, si;

    Rc4Stream(CryptRc4State* state) : s(state->s), i((state->i + 1) & 0xFF), j(state->j), si(state->s[i]) {}

    uint32_t Next() {
        j = (j + si) & 0xFF;
        const uint32_t sj = s[j];
        const uint32_t next = (i + 1) & 0xFF;
        uint32_t nextSi = s[next];
        s[i] = (uint8_t)sj;
        s[j] = (uint8_t)si;
        nextSi = next == j ? si : nextSi;
        const uint32_t k = s[(si + sj) & 0xFF];
        i = next;
        si = nextSi;
        return k;
    }

    void Store(CryptRc4State* state) const {
        state->i = (uint8_t)(i - 1);
        state->j = (uint8_t)j;
    }
};

}  // namespace

void CryptRc4Apply(CryptRc4State* state, unsigned bytes, const void* data, void* out) {
    const uint8_t* in = (const uint8_t*)data;
    uint8_t* o = (uint8_t*)out;
    Rc4Stream stream(state);
    unsigned n = 0;
    // Eight keystream bytes gathered into one word, then one XOR: the input
    // word is read before the output word is written, so out may lie below
    // data as well as on it.
    for (; bytes - n >= 8; n += 8) {
        uint64_t key = 0;
#pragma GCC unroll 8
        for (unsigned b = 0; b < 8; ++b)
            key |= (uint64_t)stream.Next() << (8 * b);
        uint64_t word;
        memcpy(&word, in + n, 8);
        word ^= key;
        memcpy(o + n, &word, 8);
    }
    for (; n < bytes; ++n)
        o[n] = (uint8_t)(in[n] ^ stream.Next());
    stream.Store(state);
}

CICryptKeyRc4::~CICryptKeyRc4() {}

void CICryptKeyRc4::Apply(unsigned /*mode*/, TArray<uint8_t>* out, unsigned bytes, const void* data) {
    ASSERT(out);
    ASSERT(data || !bytes);
    // Bytes of the array itself are enciphered in place: the array must not
    // grow (and move) under them.
    const uint8_t* in = (const uint8_t*)data;
    const uint8_t* own = out->Ptr();
    if (in && own && in >= own && in < own + out->Capacity())
        ASSERT(in + bytes <= own + out->Count());
    out->SetCount(bytes);
    CryptRc4Apply(&m_state, bytes, in, out->Ptr());
}
