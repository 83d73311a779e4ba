// Handlers of the messages the login server sends, by message id.  The
// connection layer registers its own when it starts; the request modules add
// theirs (GcAuthSetHandler) after that.  A handler gets the login connection
// and the decoded struct; 0 ends the connection.  Messages without a handler
// are decoded and have no effect.
#pragma once

#include <stdint.h>

struct GcAuthConn;
struct GcAuthLink;
struct MsgQueue;

typedef int (*GcAuthRecvProc)(GcAuthConn* conn, const void* msg);
void GcAuthSetHandler(uint32_t id, GcAuthRecvProc proc);

// The session's link (null without a session), for the salted digests and
// the account data upload.
GcAuthLink* GcAuthSessionLink();
// Forgets the session (the login chose another server); its socket stays.
void        GcAuthForgetSession();
// Logout: the session is no longer logged in.
void        GcAuthClearLoggedIn();
// Message 17 reached the connection: the system description once, then
// logged in.
void        GcAuthSetLoggedIn(GcAuthConn* conn);
// The language code sent at every session start (none: 0xFFFFFFFF).
void        GcAuthSetLanguage(uint32_t code);
uint32_t    GcAuthGetLanguage();

// The client's message queue (GcStart makes it).
MsgQueue* GcGetMsgQueue();

// The login's own handlers (messages 7, 14, 17, 20, 22, 27, 34).
void GcLoginRegisterHandlers();
