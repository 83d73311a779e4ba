// The server's side of a message connection's start, for benchmarks that
// run a server thread on 127.0.0.1 in their own process.
#pragma once

#include "base/crypt/bignum.h"
#include "net/msg/msgconn.h"
#include "net/msg/msghex.h"

#include <winsock2.h>

#define MSGKEY_NUMBER(name, hex) constexpr auto BENCH_##name = MsgHexNumber<MSG_KEY_NUMBER_BYTES>(hex);
#include "tests/netpeer/keys/server.def"
#undef MSGKEY_NUMBER

inline bool BenchRecvAll(SOCKET s, void* data, int bytes) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        int n = recv(s, p, bytes, 0);
        if (n <= 0)
            return false;
        p += n;
        bytes -= n;
    }
    return true;
}

// Reads the greeting and the client's public value, sends the seed and keys
// the cipher (both directions are keyed alike); false when the client did
// not start as a client does.
inline bool BenchServerHandshake(SOCKET s, unsigned greetingBytes, MsgCipher* cipher) {
    uint8_t greeting[64], head[2], pub[64];
    if (greetingBytes > sizeof(greeting) || !BenchRecvAll(s, greeting, (int)greetingBytes) ||
        !BenchRecvAll(s, head, 2) || head[1] < 2 || head[1] - 2 > 64 || !BenchRecvAll(s, pub, head[1] - 2))
        return false;
    unsigned recordBytes = 0;
    const MsgKeyRecord* record = MsgGetKeyRecord(&recordBytes);
    Bignum a, secret, p, k;
    BignumSetBytes(&a, head[1] - 2, pub);
    BignumSetBytes(&secret, MSG_KEY_NUMBER_BYTES, BENCH_SERVER_SECRET.data());
    BignumSetBytes(&p, MSG_KEY_NUMBER_BYTES, record->prime);
    BignumPowMod(&k, a, secret, p);
    unsigned kBytes = 0;
    const uint8_t* kData = static_cast<const uint8_t*>(BignumGetBytes(k, &kBytes));
    uint8_t seedPacket[22] = { 1, 22 }, key[20];
    for (unsigned i = 0; i < 20; ++i) {
        seedPacket[2 + i] = (uint8_t)(i * 29 + 5);
        key[i] = (uint8_t)((i < kBytes ? kData[i] : 0) ^ seedPacket[2 + i]);
    }
    MsgCipherInit(cipher, 20, key);
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    send(s, reinterpret_cast<const char*>(seedPacket), sizeof(seedPacket), 0);
    return true;
}
