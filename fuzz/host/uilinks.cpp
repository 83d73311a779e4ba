// The interface's program links on the host: no alerts, browser,
// connections, mission client, text engine or font sets (the uidistrictevent
// target puts a table of its own in force).
#include "vx/ui/uilinks.h"

namespace {

const UiLinks s_host = {
    [](const char*, int) {},
    [](const char*, const char*, int) { return 0; },
    [](int) { return false; },
    [](uint32_t, uint32_t, int32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](TextLanguage) { return false; },
    [](uint32_t, uint32_t) {},
    [](int) {},
    [](unsigned, const uint32_t*, unsigned) -> uint32_t { return 0; },
    [] { return false; },
    [] { return -1; },
    [] { return false; },
    [](uint32_t, uint32_t) -> uint32_t { return 0; },
    [] { return -1; },
    [] { return 0; },
    [](NetAddress* address) { *address = NetAddress{}; },
};

}  // namespace

const UiLinks* UiLinksGetDefault() { return &s_host; }
