// The log's sinks: where each line goes besides the queue the readers share.
#pragma once

typedef void (*LogSinkProc)(unsigned severity, const wchar_t* text);

// Sinks are added and removed under the log's lock; sends read them without,
// so a sink may still be called once just after its removal.  False when
// every slot is taken.
bool LogSinkAdd(LogSinkProc sink);
void LogSinkRemove(LogSinkProc sink);
