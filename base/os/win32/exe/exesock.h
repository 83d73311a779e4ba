// Asynchronous TCP sockets (outgoing IPv4 connections).
//
// Every notification of every socket runs on one thread, "W9xSock", one call
// at a time; a notify procedure must return quickly and hand its work on by
// posting.  Sending never blocks: what the system does not take at once waits
// in the socket's send buffer and leaves, in order, when the system can take
// it.  Bytes sent before the connection completes leave after the initial
// data, once it has succeeded.
//
// Received bytes are outside data: a notify procedure is offered at most
// SOCKET_RECEIVE_BYTES at a time, and whatever it reports as consumed beyond
// what it was offered counts as everything.  A procedure that lets the
// receive buffer fill without consuming anything ends its connection, and so
// does a send buffer that would grow past SOCKET_SEND_BUFFER_MAX; each with a
// log line.
//
// Life of a socket: the owner first sees it with code 1 (connected); code 2
// (disconnected) comes exactly once after that, and from then on the object
// stays valid, refusing sends, until the owner deletes it.  A connect that
// fails or is cancelled reports code 0 with no socket; the layer destroys it.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <stddef.h>
#include <stdint.h>

struct AsyncSocket;

constexpr unsigned SOCKET_RECEIVE_BYTES   = 2920;
constexpr unsigned SOCKET_SEND_BUFFER_MAX = 1u << 20;

// Notify codes.
enum : unsigned {
    SOCKET_NOTIFY_CONNECT_FAILED = 0,  // (null, code, SocketConnectInfo*)
    SOCKET_NOTIFY_CONNECTED      = 1,  // (socket, code, SocketConnectInfo*); result 0 shuts it down again
    SOCKET_NOTIFY_DISCONNECTED   = 2,  // (socket, code, null)
    SOCKET_NOTIFY_DATA           = 4,  // (socket, code, SocketDataInfo*); result 0 shuts it down
};

// Codes 0 and 1.  60 bytes in the 32-bit program.
struct SocketConnectInfo {
    uintptr_t  user;       // as given to SocketConnect
    uint32_t   reserved;   // 0
    uint8_t    zero[24];
    NetAddress peer;       // as the system reports it; zero when it gives none
    uint32_t   firstByte;  // the first byte of the initial data, 0 without
};

// Code 4.  The procedure sets consumed; the bytes it leaves are offered again
// first at the next call, followed by new ones.
struct SocketDataInfo {
    uint32_t reserved0;  // 0
    uint32_t reserved1;  // 0
    uint8_t* data;
    uint32_t bytes;      // 1..SOCKET_RECEIVE_BYTES
    uint32_t consumed;   // 0 at the call
};

#if defined(__i386__)
static_assert(sizeof(SocketConnectInfo) == 60, "connect record");
static_assert(sizeof(SocketDataInfo) == 20, "data record");
#endif

// Called on "W9xSock" as (socket or null, code, record, address of the
// socket's own word, 0 at start).  0 asks for the connection to end.
typedef unsigned (*SocketNotifyProc)(AsyncSocket* socket, unsigned code, void* info, uintptr_t* userWord);

// Starts a connection to address and stores its key (never 0) in *key before
// anything can be notified.  Returns 0 or the connect call's system error (an
// asynchronous connect normally gives WSAEWOULDBLOCK); the outcome follows as
// code 1 or 0, except when the system refused to create the socket, which is
// reported by the result alone.  Buffer sizes of 0 keep the system's.
unsigned SocketConnect(unsigned* key, const NetAddress* address, SocketNotifyProc notifyProc, unsigned reserved1,
                       uintptr_t user, const void* data, unsigned bytes, unsigned reserved2, unsigned reserved3,
                       unsigned sendBufferBytes, unsigned receiveBufferBytes);
// Completes pending connects now, as failed: the one with that key, or with
// key 0 every one of notifyProc.  Connected sockets are not affected.
void SocketConnectCancel(SocketNotifyProc notifyProc, unsigned key);
// 1, or 0 when the socket is disconnected or closing (nothing is kept).
unsigned SocketSend(AsyncSocket* socket, const void* data, unsigned bytes);
// Shuts both directions down; with notify, code 2 follows on "W9xSock".
void SocketDisconnect(AsyncSocket* socket, unsigned notify);
// Null is allowed.  Deleting a connected socket before its code 2 asserts.
void SocketDelete(AsyncSocket* socket);
// Delay 0 turns the system's coalescing of small sends off.
void SocketSetDelay(AsyncSocket* socket, unsigned delay);
