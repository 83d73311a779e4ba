// RC4 state and the key objects behind HCryptKey.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <stdint.h>

struct CryptRc4State {
    uint8_t i;
    uint8_t j;
    uint8_t s[256];
};

// The RC4 key schedule over bytes key bytes.
void CryptRc4Key(CryptRc4State* state, unsigned bytes, const void* data);
// out = data XOR the next bytes of the keystream; out may be data, or lie
// below it.
void CryptRc4Apply(CryptRc4State* state, unsigned bytes, const void* data, void* out);

// A key object: apply enciphers or deciphers into a byte array.
class CICryptKey : public CHandleObject {
public:
    virtual void Apply(unsigned mode, TArray<uint8_t>* out, unsigned bytes, const void* data) = 0;
    virtual int IsStreamCipher() = 0;
};

class CICryptKeyRc4 : public CICryptKey {
public:
    CICryptKeyRc4(unsigned bytes, const void* data) { CryptRc4Key(&m_state, bytes, data); }
    ~CICryptKeyRc4() override;
    void Apply(unsigned mode, TArray<uint8_t>* out, unsigned bytes, const void* data) override;
    int IsStreamCipher() override { return 1; }

private:
    CryptRc4State m_state;
};
