// Protocol channels: the send and receive definitions of one protocol, kept in
// one process-wide registry keyed by (protocol, owner).
//
// The client's channels have no owner: protocol 0 (game), to which every
// client module adds its messages before main, and protocol 3
// (authentication).  A channel with an owner is the other side of a protocol
// (a test peer): its receive fields are limited to 512 bytes, its send fields
// to 4096 (msgdef.h).
//
// Registration works before main in any order of static initialisation: the
// registry is made on first use under a lock that needs no constructor.
// Definitions may be added only while no connection holds the channel; every
// rule broken is an assertion.  Look-ups take no lock.
#pragma once

#include "net/msg/msgdef.h"

struct MsgChannel;

void MsgChannelRegister(uint32_t protocol, const void* owner, const MsgSendDef* sendDefs, unsigned sendCount,
                        const MsgRecvDef* recvDefs, unsigned recvCount);
// Drops the registry's reference; connections that hold the channel keep it.
void MsgChannelUnregister(uint32_t protocol, const void* owner);

// One more reference and the largest receive struct, or null and 0.
MsgChannel* MsgChannelAcquire(uint32_t protocol, const void* owner, uint32_t* maxRecvBytes);
void        MsgChannelRelease(MsgChannel* channel);

uint32_t MsgChannelGetProtocol(const MsgChannel* channel);
uint32_t MsgChannelGetMaxRecvBytes(const MsgChannel* channel);

// The send definition of an id; an id without one is an assertion.
const MsgSendDef* MsgChannelGetSendDef(const MsgChannel* channel, unsigned messageId);
// The receive definition of an id, or null (the decoder refuses the message).
const MsgRecvDef* MsgChannelGetRecvDef(const MsgChannel* channel, unsigned messageId);

// The id spaces: one more than the largest id registered in each direction,
// and the send definition of an id or null.
unsigned          MsgChannelGetSendIds(const MsgChannel* channel);
unsigned          MsgChannelGetRecvIds(const MsgChannel* channel);
const MsgSendDef* MsgChannelFindSendDef(const MsgChannel* channel, unsigned messageId);
