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

void CryptRc4Apply(CryptRc4State* state, unsigned bytes, const void* data, void* out) {
    const uint8_t* in = (const uint8_t*)data;
    uint8_t* o = (uint8_t*)out;
    uint8_t* s = state->s;
    // Byte-wide indices wrap by themselves.
    uint8_t i = state->i;
    uint8_t j = state->j;
    for (unsigned n = 0; n < bytes; ++n) {
        ++i;
        uint8_t si = s[i];
        j += si;
        uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        o[n] = in[n] ^ s[(uint8_t)(si + sj)];
    }
    state->i = i;
    state->j = j;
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
