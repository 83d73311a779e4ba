// What the login layer's message builders need that the loginmsg target never
// reaches: the salted digests of the password and e-mail changes, the card
// order's encryption and the machine's own description (the target's host
// describes a machine of its own).  A mail's date is kept as it came: nothing
// on the host reads it back as a time.
#include "base/os/win32/ossysdesc.h"
#include "base/os/win32/ostime.h"
#include "net/gamelib/gamelib.h"
#include "net/services/kslencrypt/kslencrypt.h"

#include <stdio.h>
#include <stdlib.h>

[[noreturn]] static void HostUnreachable(const char* what) {
    fprintf(stderr, "host: %s is not available in the fuzz build\n", what);
    abort();
}

void GmSaltedDigest(uint32_t, uint32_t, const uint8_t*, uint8_t*) { HostUnreachable("GmSaltedDigest"); }
bool KslTextsFit(const wchar_t*, const wchar_t*) { HostUnreachable("KslTextsFit"); }
unsigned KslEncrypt(unsigned, void*, const wchar_t*, const wchar_t*) { HostUnreachable("KslEncrypt"); }
void OsGetSystemDescription(OsSystemDescription*) { HostUnreachable("OsGetSystemDescription"); }
uint64_t OsTimeFromPackedDate(uint32_t packed) { return packed; }
