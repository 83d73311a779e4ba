// What the chat log asks of the chat modules beside it (the comm client's
// printed notice, the handler of the login server's chat events, the edit
// line), through one table: the program row (ctchatlinks.cpp) binds them;
// tests put a recording table in its place (base/rtl/links.h).
#pragma once

#include "base/rtl/links.h"

#include "engine/event/event.h"

#include <stdint.h>

struct ChatLinks {
    // A notice line on a comm type (the comm client's CommCliPrintCoded).
    void (*commPrintCoded)(uint32_t commType, const wchar_t* codedText);
    // Registered for the application event while the log exists; null: none.
    EventHandler loginEvent;
    // The edit line's start-up and shutdown, run after the log's.
    void (*editStartup)();
    void (*editShutdown)();
};

template <> const ChatLinks TLinks<ChatLinks>::program;
