// The UI context and language tests' fixture: the interactive client context
// scheduled by hand (its millisecond clock moves only through Pass and
// SetClock), a frame that records every UI_MSG_DISTRICT_COUNTS_UPDATED, the
// preferences in memory, the harness's links recorder (whose readings the
// tests set) and its responder for the UI state.
#pragma once

#include "harness/uiharness.h"

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/eventctx.h"
#include "engine/frame/frameint.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uimsg.h"

#include <string>
#include <vector>

class UiCtxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EventContextCountForTest(), 0u);
        s_self = this;
        EventSetManualSchedule(true);
        EventSetFrameRate(0);
        PrefResetForTest();
        UiLanguageReset();
        FrameRootCreate();
        FrameCreate(0, 0, 0, OnUpdate, 0, nullptr);
        responder = new uih::Responder();
        links = new uih::LinksRecorder(&record);
        links->loggedIn = true;
        links->homeTerritory = 0;
        links->installTerritory = 0;
        TimeUseContextClock();
        s_started = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        for (int i = 0; i < 100 && !s_started; ++i) {
            m_time = TimeGetRealMs() + i;
            EventSchedule(m_time, WORKER);
        }
        m_context = s_started;
        ASSERT_TRUE(m_context);
        PropContextSet(m_context->property);
        PrefInitialize();  // defaults only: no archive
    }
    void TearDown() override {
        UiContextDestroy();
        UiContextSetGameUi(nullptr);
        UiLanguageReset();
        PrefResetForTest();
        PropContextSet(nullptr);
        EventStop();
        for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
            EventSchedule(TimeGetRealMs() + 0x10000000, WORKER);
        EventSchedulerReset();
        TimeUseRealClock();
        delete links;
        delete responder;
        FrameRootDestroy();
        FrameReleaseIds();
        s_self = nullptr;
    }

    // Advances the client context's clock by ms and runs one pass (posted
    // events are delivered in it).
    void Pass(uint32_t ms = 0) {
        PropContextSet(nullptr);
        m_time += ms;
        EventSchedule(m_time, WORKER);
        PropContextSet(m_context->property);
    }
    // Sets the context's millisecond clock (TimeGetMs) to a reading of the test's.
    static void SetClock(uint32_t ms) { ((TimeContext*)PropContextGetSlot(PROP_SLOT_TIME))->msCounter = ms; }

    // The outside calls since the last take, ", " between them.
    std::string TakeCalls() {
        std::string out;
        for (const std::string& c : record.Take())
            out += (out.empty() ? "" : ", ") + c;
        return out;
    }
    // The population request of (mission, territory) as recorded.
    static std::string Asked(uint32_t mission, int32_t territory) {
        return "districts " + std::to_string(MissionCliGetMapGameType(mission, 0)) + " " + std::to_string(mission) +
               " " + std::to_string(territory);
    }

    game::Record                     record;
    uih::LinksRecorder*              links = nullptr;
    uih::Responder*                  responder = nullptr;
    std::vector<UiMsgDistrictCounts> updates;
    EventContext*                    m_context = nullptr;
    uint32_t                         m_time = 0;

    static inline UiCtxTest* s_self = nullptr;

private:
    static constexpr unsigned WORKER = 1;
    static inline EventContext* s_started = nullptr;

    static void OnStart(const EVENT_INFO*, const void*) { s_started = EventContextGetActive(); }
    static int32_t OnUpdate(const FrameMsgHdr* hdr, const void* payload, void*) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            FrameMsgSubscribe(hdr->frameId, UI_MSG_DISTRICT_COUNTS_UPDATED);
        else if (hdr->msgId == UI_MSG_DISTRICT_COUNTS_UPDATED && s_self)
            s_self->updates.push_back(*(const UiMsgDistrictCounts*)payload);
        return 0;
    }
};
