// The preference tests' fixture: a real archive as the default archive, the
// client context scheduled by hand (so its clock moves only through Tick),
// and every UI broadcast recorded.
#pragma once

#include "vxtest.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/eventctx.h"
#include "base/os/win32/osinputrec.h"
#include "vx/param/param.h"
#include "vx/pref/preflocal.h"

#include <windows.h>

#include <string>
#include <vector>

struct Broadcast {
    uint32_t msgId;
    uint32_t pref;
    uint32_t value;  // the window's flags for PREF_MSG_WINDOW
    bool operator==(const Broadcast& o) const { return msgId == o.msgId && pref == o.pref && value == o.value; }
};

// Everything the module holds, for comparing two modules.
struct PrefState {
    uint32_t     enums[PREF_ENUMS];
    uint32_t     flags[PREF_FLAGS];
    std::wstring strings[PREF_STRINGS];
    uint32_t     values[PREF_VALUES];
    uint32_t     stored[PREF_VALUES];
    PrefWindow   windows[PREF_WINDOWS];
    uint32_t     keyMap[KEYS];

    static PrefState Take();
    // The first difference, "" when none.
    std::string Diff(const PrefState& other) const;
};

class PrefTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the client context's code on the test thread.
    void Enter();
    void Leave();
    // Advances the client context's clock and runs one pass.
    void Tick(uint32_t ms);
    // Forgets the module and initialises it again, as a new run would.
    void Restart();

    bool ProfileExists();        // archive file id 3
    std::wstring ProfileText();  // its text, "" when missing
    void DeleteProfile();
    void SetArchive(bool present);  // without a default archive every write fails

    std::vector<Broadcast> m_broadcasts;
    std::wstring           m_path;
    HArchive               m_archive = nullptr;
    uint32_t               m_time = 0;
    EventContext*          m_context = nullptr;
    bool                   m_entered = false;
};

// Lines logged while it lives.
struct LogLines {
    LogQueueReader* reader = LogQueueOpen(0);
    ~LogLines() { LogQueueClose(reader); }
    bool Has(const wchar_t* part);
};
