// The interface's territory names and the OS layer's address formatter on the
// host (the error texts need both; the interface's entry layer and Winsock
// are not built here).
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/str.h"
#include "vx/ui/uiapi.h"

uint32_t UiTerritoryGetNameTextId(int32_t territory) {
    return territory >= -2 && territory <= 6 ? 2577 + (uint32_t)territory : 100298;
}

unsigned AddrToString(const NetAddress* addr, wchar_t* dst, unsigned chars, unsigned format) {
    const uint8_t* b = (const uint8_t*)&addr->address;
    unsigned port = (unsigned)(addr->port >> 8 | (addr->port & 0xFF) << 8);
    int written = format == ADDR_FORMAT_ADDRESS_PORT
                      ? StrPrintf(dst, chars, L"%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], port)
                      : StrPrintf(dst, chars, L"%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return written < 0 ? StrLen(dst) : (unsigned)written;
}
