/*
 * Forwards each public socket call to its slot in the platform table, with the arguments in the
 * same order and the result handed back unchanged. It keeps no state, takes no lock and checks
 * nothing, so the rules for keys, null sockets and deletion have to be enforced by the functions
 * in the slots.
 */
#include "base/os/win32/exe/exesock.h"
#include "base/os/win32/exe/exeapi.h"

// Public entries of the socket operations.
unsigned SocketConnect(unsigned* key, const NetAddress* address, SocketNotifyProc notifyProc, unsigned reserved1,
                       uintptr_t user, const void* data, unsigned bytes, unsigned reserved2, unsigned reserved3,
                       unsigned sendBufferBytes, unsigned receiveBufferBytes) {
    return ExeApiGet().socketConnect(key, address, notifyProc, reserved1, user, data, bytes, reserved2, reserved3,
                                     sendBufferBytes, receiveBufferBytes);
}

void SocketConnectCancel(SocketNotifyProc notifyProc, unsigned key) {
    ExeApiGet().socketConnectCancel(notifyProc, key);
}

unsigned SocketSend(AsyncSocket* socket, const void* data, unsigned bytes) {
    return ExeApiGet().socketSend(socket, data, bytes);
}

void SocketDisconnect(AsyncSocket* socket, unsigned notify) { ExeApiGet().socketDisconnect(socket, notify); }

void SocketDelete(AsyncSocket* socket) { ExeApiGet().socketDelete(socket); }

void SocketSetDelay(AsyncSocket* socket, unsigned delay) { ExeApiGet().socketSetDelay(socket, delay); }
