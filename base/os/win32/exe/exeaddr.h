// IPv4 addresses and asynchronous host-name look-ups.
#pragma once

#include <stdint.h>

// 24 bytes as the system takes them: family 2, port and address in network
// byte order, 16 zero bytes.
struct NetAddress {
    uint16_t family;
    uint16_t port;
    uint32_t address;
    uint8_t  zero[16];
};
static_assert(sizeof(NetAddress) == 24, "address record");

enum : unsigned {
    ADDR_FORMAT_ADDRESS      = 0,  // "%S"
    ADDR_FORMAT_ADDRESS_PORT = 1,  // "%S:%u"
};

// A numeric IPv4 address ("10.1" is 10.1.0.0; parts may be hex "0x" or octal
// "0"), optionally with ":port"; the port must be 1..65535.  0.0.0.0 is refused.
bool     AddrFromString(NetAddress* addr, const wchar_t* str, unsigned defaultPort);
unsigned AddrToString(const NetAddress* addr, wchar_t* dst, unsigned chars, unsigned format);
int      AddrCompare(const NetAddress* a, const NetAddress* b);
bool     AddrSameHost(const NetAddress* a, const NetAddress* b);
void     AddrSetPort(unsigned port, NetAddress* addr);
unsigned AddrGetPort(const NetAddress* addr);

// Called exactly once per look-up, on the thread "ExeLookup", with the name
// as the caller gave it; on failure or cancel count is 0 and addrs null.  The
// array lives only during the call.
typedef void (*AddrLookupProc)(uintptr_t user, const wchar_t* name, unsigned count, const NetAddress* addrs);

constexpr unsigned ADDR_LOOKUP_NAME_CHARS = 128;  // including the terminator

// Starts a look-up of "name" or "name:port"; *key (odd, never 0) names it for a cancel.
void AddrLookup(unsigned* key, AddrLookupProc lookupProc, const wchar_t* name, unsigned defaultPort,
                uintptr_t user);
// Cancels the pending look-ups of lookupProc (any when null) with that key
// (any when 0); each still gets its call, with no addresses.
void AddrLookupCancel(AddrLookupProc lookupProc, unsigned key);
// Exit-time: ends the look-up thread (never waiting for itself).
void AddrLookupShutdown(unsigned timeoutMs);
