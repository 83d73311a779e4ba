// What the message connection needs of the OS layer and of the random pool
// on the host: the fuzz targets give every connection a seed and route its
// sends through the connection's socket seam, so none of these may be reached.
#include "base/os/win32/exe/exesock.h"
#include "net/gamelib/gamelib.h"

#include <stdio.h>
#include <stdlib.h>

[[noreturn]] static void HostUnreachable(const char* what) {
    fprintf(stderr, "host: %s is not available in the fuzz build\n", what);
    abort();
}

unsigned SocketSend(AsyncSocket*, const void*, unsigned) { HostUnreachable("SocketSend"); }
void SocketDelete(AsyncSocket*) { HostUnreachable("SocketDelete"); }
void SocketSetDelay(AsyncSocket*, unsigned) { HostUnreachable("SocketSetDelay"); }
void GmRandomFill(unsigned, void*) { HostUnreachable("GmRandomFill"); }
