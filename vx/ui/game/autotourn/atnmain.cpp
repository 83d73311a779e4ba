// The "AutoTourn" dialog: the tournament list or one tournament's parties,
// the instance remembered per tournament in the context, and the viewed
// instance's parties asked for every 5 seconds.
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/autotourn/atnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/mission/msclicomp.h"
#include "vx/pref/pref.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <unordered_map>

// Keyed by tournament id: a server's id never sizes anything.
struct AtnContext {
    // Maps a tournament id to the instance last chosen for it. A missing entry reads as 0, which
    // the code treats as "nothing chosen yet".
    std::unordered_map<uint32_t, uint32_t> instances;
};

namespace atnmain {

using namespace atnint;

constexpr uint32_t TIMER_PARTIES = 0;
constexpr uint32_t STYLE_PANE = 0;
// VIEW_CREATED is the state before the first ShowTournament call. It matches neither pane, so
// refreshes and party requests do nothing while it holds.
constexpr uint32_t VIEW_PARTIES = 0, VIEW_LIST = 1, VIEW_CREATED = 2;
// The list pane's notifications.
constexpr uint32_t PANE_NOTIFY_CLOSE = 6, PANE_NOTIFY_VIEW = 7;

// The record has static storage, and s_context points at it only between AtnContextCreate and
// AtnContextDestroy. The remembered instances therefore outlive any single dialog.
AtnContext  s_record;
AtnContext* s_context;

// The entry count is repeated by hand in AtnPartySortPrefMapping, so change both together.
const PrefValueMapping s_sortMapping[2] = {{1, 0}, {0, 1}};


// Holds two panes laid over each other, the list and the party viewer. m_viewState decides which
// one is visible and which one gets refresh messages, and ShowTournament is the one place that
// switches it.
class Main : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameCreate(id, STYLE_PANE, ATN_MAIN_CHILD_LIST, AtnListPaneProc, 0, nullptr);
        FrameCreate(id, STYLE_PANE, ATN_MAIN_CHILD_VIEWER, AtnPartyViewerProc, 0, nullptr);
        // Creating the children runs their own procs, so the frame is checked again before it is
        // used further.
        if (!FrameIsValid(id))
            return;
        // createParam points at an agent id rather than holding it. A null pointer, an invalid
        // agent or a missing name all end in the placeholder title.
        const uint32_t* agent = create ? (const uint32_t*)create->createParam : nullptr;
        const wchar_t* name = agent && AgentIsValid(*agent) ? CharCliAgentGetName(*agent) : nullptr;
        FrameSetTitle(id, name ? name : TextEncode(ATN_TEXT_NO_AGENT_TITLE));
        UiMsgSubscribe<UI_MSG_TOURNAMENT_LIST_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_TOURNAMENTS_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_TOURNAMENT_ROUND_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AUTO_TOURN_QUERY_SHOWN>(id);
        UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOWN>({1});
        // The broadcast runs other handlers, hence the second check. Passing 0 leaves VIEW_CREATED
        // and opens the list.
        if (FrameIsValid(id))
            ShowTournament(0, 0);
    }
    void OnDestroy() override { UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOWN>({0}); }
    // The payload carries the tournament id itself in the pointer value. An id of 0 or an unknown
    // one ends in the list view, which is why the viewer's back message is sent only if the state
    // became VIEW_PARTIES.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != ATN_MAIN_MSG_SHOW_TOURNAMENT)
            return 0;
        *answered = true;
        const uint32_t tournId = (uint32_t)(uintptr_t)payload;
        ShowTournament(tournId, 0);
        if (m_viewState == VIEW_PARTIES)
            SendTo(Child(frameId, ATN_MAIN_CHILD_VIEWER), ATN_VIEWER_MSG_SHOW_BACK, nullptr, nullptr);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        switch (msgId) {
        case UI_MSG_TOURNAMENT_LIST_CHANGED:
            if (m_viewState == VIEW_LIST)
                SendTo(Child(frameId, ATN_MAIN_CHILD_LIST), ATN_LIST_MSG_MARKS, nullptr, nullptr);
            break;
        case UI_MSG_TOURNAMENTS_UPDATED:
            // RefreshPane has the viewer reread its data first; the refresh message follows it.
            RefreshPane();
            if (m_viewState == VIEW_PARTIES)
                SendTo(Child(frameId, ATN_MAIN_CHILD_VIEWER), ATN_VIEWER_MSG_REFRESH, nullptr, nullptr);
            Rearm();
            break;
        case UI_MSG_TOURNAMENT_ROUND_CHANGED:
            if (const UiMsgTournamentRound* r = UiMsgPayload<UI_MSG_TOURNAMENT_ROUND_CHANGED>(msgId, payload))
                if (r->tournamentId == m_tournId && r->round == m_instanceId)
                    PartiesChanged();
            break;
        case UI_MSG_AUTO_TOURN_QUERY_SHOWN:
            if (ALWAYS_TEXT(reply, "isShown"))
                *(uint32_t*)reply = 1;
            break;
        default: break;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == ATN_MAIN_CHILD_VIEWER) {
            switch (n->notifyId) {
            case ATN_VIEWER_NOTIFY_BACK: ShowTournament(0, 0); break;
            case ATN_VIEWER_NOTIFY_CLOSE: FrameClose(frameId); break;
            // Passes the picked instance as a nonzero choice, which ChooseInstance stores without
            // consulting the remembered one. Every other caller passes 0.
            case ATN_VIEWER_NOTIFY_INSTANCE: ShowTournament(m_tournId, (uint32_t)n->notifyData); break;
            case ATN_VIEWER_NOTIFY_SORT: {
                const FrameId viewer = Child(frameId, ATN_MAIN_CHILD_VIEWER);
                // The new order travels in the pointer value. It is applied before the refresh so
                // that the refresh uses it.
                SendTo(viewer, ATN_VIEWER_MSG_SORT, (const void*)n->notifyData, nullptr);
                if (m_viewState == VIEW_PARTIES)
                    SendTo(viewer, ATN_VIEWER_MSG_REFRESH, nullptr, nullptr);
                Rearm();
                break;
            }
            default: break;
            }
        } else if (n->controlId == ATN_MAIN_CHILD_LIST) {
            if (n->notifyId == PANE_NOTIFY_CLOSE)
                FrameClose(frameId);
            else if (n->notifyId == PANE_NOTIFY_VIEW)
                ShowTournament((uint32_t)n->notifyData, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Both panes get the full size, the hidden one too, so switching views needs no new
        // layout.
        for (int32_t code : {ATN_MAIN_CHILD_LIST, ATN_MAIN_CHILD_VIEWER})
            if (const FrameId pane = Child(frameId, code))
                FrameSetRect(pane, Vec2{0, 0}, Vec2{layout->width, layout->height});
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == TIMER_PARTIES)
            RequestParties();
    }

private:
    // Killing the timer before setting it restarts the full wait. With a 5 second interval, a
    // round change 4 seconds after a request moves the next request to 9 seconds after it.
    void Rearm() {
        if (!FrameIsValid(frameId))
            return;
        FrameKillTimer(frameId, TIMER_PARTIES);
        FrameSetTimer(frameId, TIMER_PARTIES, ATN_REFRESH_SECONDS);
    }
    // An id the mission client does not know shows the list.
    void ShowTournament(uint32_t tournId, uint32_t choice) {
        const FrameId id = frameId, viewer = Child(id, ATN_MAIN_CHILD_VIEWER);
        if (tournId && !MissionCliTournGet(tournId)) {
            LogMsg(LOG_WARNING, "Tournament window: tournament %u is not known, showing the list", tournId);
            tournId = 0;
        }
        if (tournId) {
            // Must be set before ChooseInstance, which reads the tournament from this member.
            m_tournId = tournId;
            SendTo(viewer, ATN_VIEWER_MSG_TOURNAMENT, (const void*)(uintptr_t)tournId, nullptr);
            ChooseInstance(choice);
            m_viewState = VIEW_PARTIES;
        } else {
            m_viewState = VIEW_LIST;
        }
        // The messages sent above run pane code, so the frame is checked before its children are
        // shown or hidden.
        if (!FrameIsValid(id))
            return;
        if (viewer)
            FrameShow(viewer, m_viewState == VIEW_PARTIES ? 1 : 0);
        if (const FrameId list = Child(id, ATN_MAIN_CHILD_LIST))
            FrameShow(list, m_viewState == VIEW_LIST ? 1 : 0);
        RequestParties();
        RefreshPane();
        if (m_viewState == VIEW_PARTIES)
            SendTo(Child(id, ATN_MAIN_CHILD_VIEWER), ATN_VIEWER_MSG_REFRESH, nullptr, nullptr);
        Rearm();
    }
    // A choice of 0 means "pick one": the remembered instance if it is still in range, else the
    // player's own, else 1. For example, with 5 remembered and only 3 instances left, 5 is
    // dropped; if the own instance is 0, the result is 1.
    void ChooseInstance(uint32_t choice) {
        AtnContext* context = AtnContextGet();
        const MissionTourn* t = MissionCliTournGet(m_tournId);
        if (!ALWAYS_TEXT(t, "tourn") || !context)
            return;
        if (choice == 0) {
            const auto at = context->instances.find(m_tournId);
            choice = at != context->instances.end() ? at->second : 0;
            const uint32_t count = MissionTournGetInstanceCount(*t);
            if (choice == 0 || choice > count || choice > ATN_INSTANCES_MAX) {
                choice = MissionCliTournGetOwnInstance(m_tournId);
                if (choice == 0 || choice > ATN_INSTANCES_MAX)
                    choice = 1;
            }
        }
        // Defaults are stored as well as explicit picks, so the next visit with choice 0 starts
        // from the same instance.
        context->instances[m_tournId] = choice;
        m_instanceId = choice;
        const FrameId viewer = Child(frameId, ATN_MAIN_CHILD_VIEWER);
        SendTo(viewer, ATN_VIEWER_MSG_INSTANCE, (const void*)(uintptr_t)choice, nullptr);
        // The sort order is read from the preference each time, so the viewer starts with the
        // stored order whenever an instance is chosen.
        SendTo(viewer, ATN_VIEWER_MSG_SORT, (const void*)(uintptr_t)PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT),
                     nullptr);
    }
    // Sends a request only in the party view and with both ids nonzero, but restarts the timer in
    // either case. The timer thus keeps running over the list, where its ticks ask for nothing.
    void RequestParties() {
        if (m_viewState == VIEW_PARTIES && ALWAYS_TEXT(m_tournId, "m_tournId") && ALWAYS_TEXT(m_instanceId, "m_instanceId"))
            MissionCliTournRequestRound(m_tournId, m_instanceId);
        Rearm();
    }
    void RefreshPane() {
        if (m_viewState == VIEW_PARTIES) {
            SendTo(Child(frameId, ATN_MAIN_CHILD_VIEWER), ATN_VIEWER_MSG_REREAD, nullptr, nullptr);
        } else if (m_viewState == VIEW_LIST) {
            const FrameId list = Child(frameId, ATN_MAIN_CHILD_LIST);
            // Rebuild goes before marks, so the marks are applied to the new rows.
            SendTo(list, ATN_LIST_MSG_REBUILD, nullptr, nullptr);
            SendTo(list, ATN_LIST_MSG_MARKS, nullptr, nullptr);
        }
    }
    // Redraws from data that has already arrived and sends no request; restarting the timer
    // postpones the next one.
    void PartiesChanged() {
        if (m_viewState == VIEW_PARTIES)
            SendTo(Child(frameId, ATN_MAIN_CHILD_VIEWER), ATN_VIEWER_MSG_REFRESH, nullptr, nullptr);
        Rearm();
    }

    // 0 until ChooseInstance has run; RequestParties requires it to be nonzero.
    uint32_t m_instanceId = 0;
    uint32_t m_tournId = 0;
    uint32_t m_viewState = VIEW_CREATED;
};

}  // namespace atnmain

using namespace atnmain;

// A second call without a destroy in between trips the check and returns the existing context with
// its entries untouched.
AtnContext* AtnContextCreate() {
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return s_context;
    s_context = &s_record;
    s_context->instances.clear();
    return s_context;
}

// Does nothing without a context, so repeated calls are harmless.
void AtnContextDestroy() {
    if (!s_context)
        return;
    s_context->instances.clear();
    s_context = nullptr;
}

// Forgets all choices but keeps the context alive, so pointers from AtnContextGet stay valid.
void AtnContextReset() {
    if (ALWAYS_TEXT(s_context, "s_context"))
        s_context->instances.clear();
}

// Still returns null when no context exists, so callers must test the result as ChooseInstance
// does.
AtnContext* AtnContextGet() {
    ALWAYS_TEXT(s_context, "s_context");
    return s_context;
}

// Returns 0 both for an unknown tournament and for a missing context, without tripping a check. It
// uses find because operator[] would insert an entry on a mere lookup.
uint32_t AtnContextGetInstance(uint32_t tournId) {
    if (!s_context)
        return 0;
    const auto at = s_context->instances.find(tournId);
    return at != s_context->instances.end() ? at->second : 0;
}

// Any other preference gets a null list and a count of 0. The returned list is static, so the
// caller must not free it.
void AtnPartySortPrefMapping(unsigned pref, const PrefValueMapping** list, unsigned* count) {
    if (!ALWAYS(list && count))
        return;
    *list = pref == PREF_VALUE_AUTO_TOURN_PARTY_SORT ? s_sortMapping : nullptr;
    *count = pref == PREF_VALUE_AUTO_TOURN_PARTY_SORT ? 2 : 0;
}

int32_t AtnMainProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Main>(hdr, payload, reply);
}
