/*
 * Keeps a process-wide list of channels, one for each pair of protocol and owner, guarded by a
 * spin lock. Registration finds or creates a channel and fills its send and receive tables, which
 * are indexed by message id; an entry with count zero means the id is undefined. Users acquire a
 * channel, which adds a reference, and then read its tables without the lock, so tables may change
 * only while the registry holds the sole reference. Unregistering unlinks a channel at once, but
 * it lives until its last reference is released.
 */
#include "net/msg/msgchannel.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"

#include <atomic>
#include <new>
#include <string.h>

struct MsgChannel {
    MsgChannel(uint32_t protocol, const void* owner) : m_protocol(protocol), m_owner(owner) {}
    virtual ~MsgChannel() { ASSERT(!m_refCount); }

    unsigned GetRefCount() const { return m_refCount; }

    // A plain integer, so it is changed only under the registry lock.
    unsigned             m_refCount = 1;  // the registry's
    MsgChannel*          m_next = nullptr;
    uint32_t             m_protocol;
    const void*          m_owner;
    // Largest struct size among the receive definitions, kept up to date as they are added.
    uint32_t             m_maxRecvBytes = 0;
    TArray<MsgSendDef>   m_sendMsgs;
    TArray<MsgRecvDef>   m_recvMsgs;
};

namespace {

// Constant-initialised, so registrations from any static initialiser find it
// ready; registration is rare and short, so a spin is enough.
class MsgRegistryLock {
public:
    constexpr MsgRegistryLock() {}
    ~MsgRegistryLock();

    // The flag's earlier value is returned, so false means this caller has taken the lock. It is
    // not recursive: a thread that enters twice spins forever.
    void Enter() {
        while (m_flag.test_and_set(std::memory_order_acquire))
            Pause();
    }
    void Leave() { m_flag.clear(std::memory_order_release); }

private:
    static void Pause();
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

constinit MsgRegistryLock s_lock;
constinit MsgChannel* s_channels = nullptr;

class MsgRegistryScope {
public:
    MsgRegistryScope() { s_lock.Enter(); }
    ~MsgRegistryScope() { s_lock.Leave(); }
};

void MsgRegistryLock::Pause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Drops one reference; the caller holds the lock.
void MsgChannelDropRef(MsgChannel* channel) {
    ASSERT(channel->m_refCount);
    if (!--channel->m_refCount)
        delete channel;
}

// At exit: the registry's references go; channels a connection still holds live on.
MsgRegistryLock::~MsgRegistryLock() {
    Enter();
    while (MsgChannel* channel = s_channels) {
        // The channel is unlinked before its reference is dropped, since the drop may delete it
        // and m_next with it.
        s_channels = channel->m_next;
        MsgChannelDropRef(channel);
    }
    Leave();
}

// The link receives the address of the pointer that leads to the match, either s_channels or the
// previous channel's m_next, so unlinking needs no special case for the head. Without a match it
// is the list's final null pointer. The caller must hold the lock for as long as it uses the link.
MsgChannel* MsgChannelFind(uint32_t protocol, const void* owner, MsgChannel*** link) {
    MsgChannel** at = &s_channels;
    for (; *at; at = &(*at)->m_next) {
        if ((*at)->m_protocol == protocol && (*at)->m_owner == owner)
            break;
    }
    if (link)
        *link = at;
    return *at;
}

MsgChannel* MsgChannelFindOrCreate(uint32_t protocol, const void* owner) {
    MsgChannel* channel = MsgChannelFind(protocol, owner, nullptr);
    if (!channel) {
        channel = new MsgChannel(protocol, owner);
        channel->m_next = s_channels;
        s_channels = channel;
    }
    // Definitions change only while no connection reads them.
    ASSERT(channel->GetRefCount() == 1);
    return channel;
}

// Grows `table` to hold the largest id of `msgs`, new entries empty.
template <class Def> void MsgChannelGrow(TArray<Def>* table, const Def* msgs, unsigned count) {
    uint32_t maxId = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Word 0 of the commands is read as the id, so a definition needs at least one word.
        ASSERT(msgs[i].count);
        if (msgs[i].cmds[0] > maxId)
            maxId = msgs[i].cmds[0];
    }
    // An id must fit the u16 on the wire.
    ASSERT(maxId <= 0xFFFF);
    unsigned old = table->Count();
    // Tables are indexed by id, so the size is the largest id plus one. With 5 entries present and
    // new ids 3 and 9, the table grows to 10 and entries 5 to 9 are cleared; the zero count marks
    // them vacant. A table is never shrunk here.
    if (maxId + 1 > old) {
        table->SetCount(maxId + 1);
        memset(table->Ptr() + old, 0, (maxId + 1 - old) * sizeof(Def));
    }
}

// Call only after MsgChannelGrow has made room. The entry must be vacant, so defining an id twice
// in one channel asserts. The pointer is good only until the table next grows.
template <class Def> Def* MsgChannelEntry(TArray<Def>* msgs, uint32_t index) {
    unsigned m_count = msgs->Count();
    ASSERT(index < m_count);
    Def* dst = msgs->Ptr() + index;
    ASSERT(!dst->count);
    return dst;
}

void MsgChannelAddSendDefs(MsgChannel* channel, const MsgSendDef* msgs, unsigned count) {
    MsgChannelGrow(&channel->m_sendMsgs, msgs, count);
    unsigned maxFieldBytes = MsgDefGetMaxFieldBytes(false, channel->m_protocol, channel->m_owner);
    for (unsigned i = 0; i < count; ++i) {
        MsgSendDef* dst = MsgChannelEntry(&channel->m_sendMsgs, msgs[i].cmds[0]);
        *dst = msgs[i];
        // For sends the size is only checked against the limit; receive definitions also store it.
        uint32_t bytes = MsgDefGetStructBytes(dst->cmds, dst->count, maxFieldBytes);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

void MsgChannelAddRecvDefs(MsgChannel* channel, const MsgRecvDef* msgs, unsigned count) {
    MsgChannelGrow(&channel->m_recvMsgs, msgs, count);
    unsigned maxFieldBytes = MsgDefGetMaxFieldBytes(true, channel->m_protocol, channel->m_owner);
    for (unsigned i = 0; i < count; ++i) {
        const MsgRecvDef* src = &msgs[i];
        ASSERT(src->dispatch);
        MsgRecvDef* dst = MsgChannelEntry(&channel->m_recvMsgs, src->cmds[0]);
        *dst = *src;
        uint32_t bytes = MsgDefGetStructBytes(dst->cmds, dst->count, maxFieldBytes);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        // Replaces whatever the caller had put in bytes, so the stored size always follows from
        // the commands.
        dst->bytes = bytes;
        if (bytes > channel->m_maxRecvBytes)
            channel->m_maxRecvBytes = bytes;
    }
}

}  // namespace

void MsgChannelRegister(uint32_t protocol, const void* owner, const MsgSendDef* sendDefs, unsigned sendCount,
                        const MsgRecvDef* recvDefs, unsigned recvCount) {
    ASSERT(sendDefs || !sendCount);
    ASSERT(recvDefs || !recvCount);
    // Held through the whole registration, so MsgChannelAcquire cannot hand out a channel whose
    // tables are half filled.
    MsgRegistryScope scope;
    MsgChannel* channel = MsgChannelFindOrCreate(protocol, owner);
    if (sendCount)
        MsgChannelAddSendDefs(channel, sendDefs, sendCount);
    if (recvCount)
        MsgChannelAddRecvDefs(channel, recvDefs, recvCount);
}

// An unknown pair is ignored. Holders of an acquired channel can go on using it, while a later
// registration of the same pair creates a new one.
void MsgChannelUnregister(uint32_t protocol, const void* owner) {
    MsgRegistryScope scope;
    MsgChannel** link;
    MsgChannel* channel = MsgChannelFind(protocol, owner, &link);
    if (!channel)
        return;
    *link = channel->m_next;
    // The channel may outlive its place in the list, so it must not keep a pointer to a neighbour
    // that can be deleted.
    channel->m_next = nullptr;
    MsgChannelDropRef(channel);
}

// The search and the added reference share one lock; otherwise an unregister between them could
// delete the channel. When none is found the result is null and the size 0. Each channel returned
// needs one MsgChannelRelease.
MsgChannel* MsgChannelAcquire(uint32_t protocol, const void* owner, uint32_t* maxRecvBytes) {
    MsgRegistryScope scope;
    MsgChannel* channel = MsgChannelFind(protocol, owner, nullptr);
    if (channel)
        ++channel->m_refCount;
    if (maxRecvBytes)
        *maxRecvBytes = channel ? channel->m_maxRecvBytes : 0;
    return channel;
}

// May delete the channel, so the caller must not use the pointer afterwards.
void MsgChannelRelease(MsgChannel* channel) {
    ASSERT(channel);
    MsgRegistryScope scope;
    MsgChannelDropRef(channel);
}

uint32_t MsgChannelGetProtocol(const MsgChannel* channel) {
    return channel->m_protocol;
}

uint32_t MsgChannelGetMaxRecvBytes(const MsgChannel* channel) {
    return channel->m_maxRecvBytes;
}

// The id must be defined: one out of range or in a gap asserts. MsgChannelFindSendDef returns null
// for both instead.
const MsgSendDef* MsgChannelGetSendDef(const MsgChannel* channel, unsigned messageId) {
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendDef* sendMsg = channel->m_sendMsgs.Ptr() + messageId;
    ASSERT(sendMsg->count);
    return sendMsg;
}

// Null covers both an id beyond the table and a gap within it, so the caller must test the result.
const MsgRecvDef* MsgChannelGetRecvDef(const MsgChannel* channel, unsigned messageId) {
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvDef* recvMsg = channel->m_recvMsgs.Ptr() + messageId;
    return recvMsg->count ? recvMsg : nullptr;
}

// This is the highest defined id plus one, not the number of definitions: ids 3 and 9 alone give
// 10. A loop up to it must skip the gaps, for which MsgChannelFindSendDef returns null.
unsigned MsgChannelGetSendIds(const MsgChannel* channel) {
    return channel->m_sendMsgs.Count();
}

unsigned MsgChannelGetRecvIds(const MsgChannel* channel) {
    return channel->m_recvMsgs.Count();
}

const MsgSendDef* MsgChannelFindSendDef(const MsgChannel* channel, unsigned messageId) {
    if (messageId >= channel->m_sendMsgs.Count())
        return nullptr;
    const MsgSendDef* sendMsg = channel->m_sendMsgs.Ptr() + messageId;
    return sendMsg->count ? sendMsg : nullptr;
}
