// The platform's operation table: one slot per back-end operation, filled
// once by a static initialiser before main and never changed afterwards.
#pragma once

#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exesock.h"

// Public entries such as FileQueueRead and SocketSend add no logic of their own: each passes its
// arguments on through one slot here, and the slot's function does the work. ExeApiInit fills the
// slots during static initialisation, ExeIoInit then calls initialize, and the exit-time clean-up
// calls destroy. The slots are read without a lock, which is sound only because nothing writes to
// them once main has begun. A new operation therefore needs its slot, its entry in ExeApiInit and,
// where callers outside the layer use it, a forwarding function.
struct ExeApi {
    void (*mainLoopExit)();                                                      // 0
    void (*mainLoopRun)();                                                       // 1
    // ExeIoInit calls this every time it runs, not just the first, so an implementation has to
    // accept repeated calls; they arrive one at a time, under the init lock. The static
    // initialiser also takes a null here as proof that the table has not been filled yet.
    void (*initialize)();                                                        // 2
    void (*destroy)(unsigned timeoutMs);                                         // 3
    void (*sleep)(unsigned ms);                                                  // 4
    void (*notImplemented)();                                                    // 5
    void* (*allocBuffer)(unsigned bytes);                                        // 6
    void (*freeBuffer)(void* block);                                             // 7
    OsFile* (*fileOpen)(const wchar_t* fullPath, FileNotifyProc notifyProc, unsigned* error, unsigned flags,
                        void* notifyParam, uint64_t* size, uint64_t* lastWriteTime);  // 8
    OsFile* (*fileOpenEx)(const wchar_t* fullPath, uint32_t access, uint32_t share, uint32_t creation,
                          uint32_t attributes, FileNotifyProc notifyProc, void* notifyParam, unsigned* error,
                          uint64_t* size, uint64_t* lastWriteTime);             // 9
    void (*fileClose)(OsFile* file, uint64_t finalSize);                         // 10
    // The offset comes before the buffer here and in fileWrite, while FileQueueRead and
    // FileQueueWrite take the buffer first; the forwarding functions swap the two.
    unsigned (*fileRead)(OsFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                         uintptr_t user, FileOpInfo* result);                   // 11
    unsigned (*fileWrite)(OsFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                          uintptr_t user, FileOpInfo* result);                  // 12
    unsigned (*fileFlush)(OsFile* file, uint64_t finalSize, unsigned notify, uintptr_t user);  // 13
    // Reserved slots hold their place so that the slots after them keep their numbers.
    unsigned (*reserved14)();                                                    // 14
    bool (*waitOp)(OsFile* file, unsigned key, unsigned timeoutMs);              // 15
    unsigned (*fileNotify)(OsFile* file, unsigned notify, uintptr_t user);       // 16
    bool (*setLastWriteTime)(OsFile* file, uint64_t fileTime);                   // 17
    unsigned (*socketConnect)(unsigned* key, const NetAddress* address, SocketNotifyProc notifyProc,
                              unsigned reserved1, uintptr_t user, const void* data, unsigned bytes,
                              unsigned reserved2, unsigned reserved3, unsigned sendBufferBytes,
                              unsigned receiveBufferBytes);                     // 18
    void (*socketConnectCancel)(SocketNotifyProc notifyProc, unsigned key);      // 19
    unsigned (*socketSend)(AsyncSocket* socket, const void* data, unsigned bytes);  // 20
    unsigned (*socketSendWithRecord)(AsyncSocket* socket, void* record);        // 21
    void (*socketDisconnect)(AsyncSocket* socket, unsigned notify);             // 22
    void (*socketDelete)(AsyncSocket* socket);                                  // 23
    void (*socketSetNotifyProc)(AsyncSocket* socket, SocketNotifyProc notifyProc);  // 24
    void (*reserved25)();                                                        // 25
    void (*socketSetDelay)(AsyncSocket* socket, unsigned delay);                 // 26
    unsigned (*reserved27)();                                                    // 27
    void (*reserved28)();                                                        // 28
    void (*reserved29)();                                                        // 29
};
// Catches a slot added or dropped by accident: 30 pointers make 120 bytes in a 32-bit program. Two
// slots that change places keep the size the same, so their order has to be checked by hand.
static_assert(sizeof(ExeApi) == 30 * sizeof(void*), "thirty slots");

// Fills the table (the back end's half of the static initialisation).
void ExeApiInit(ExeApi* table);

// Wakes one worker of a running back end: workers with nothing to do sleep
// until an operation is queued, and an idle procedure just added must not
// wait for one.
void ExeApiWakeWorker();

// The table itself, for the OS layer's public entries.
const ExeApi& ExeApiGet();
