// The observed-parties HUD: the rosters of the parties in a watched match
// side by side in the screen corner nearest to it; and the redirect bar,
// whose button accepts the party client's redirect.
#include "vx/ui/game/party/ptwindows.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/msclicomp.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

// Shows the rosters of a match's ranked parties as equal columns, and a small bar that tells of a
// party redirect and can accept it. The HUD frame creates its party list on the first
// UI_MSG_PARTY_FLAG8_SET and keeps it in the corner that matches the HUD's own place in its
// parent. The list turns each ranking message into a row of party ids, and its layout pass then
// creates, reuses, hides and places the rosters to match. Measuring and placing share one column
// width rule, so both must see the same set of shown children. The redirect bar stands apart and
// follows one party client flag.
constexpr uint32_t LIST_STYLE = 0x300, LIST_PANEL_FLAGS = 0x24;
constexpr uint32_t HUD_ROSTER_STYLE = ROSTER_STYLE_PARTY_NAME | ROSTER_STYLE_DIMMED | ROSTER_STYLE_HUD_BARS |
                                      ROSTER_STYLE_FLAGGED_AGENTS_ONLY | 0x300;
// Bit 0 of a roster's user data, used as a mark during OnLayout. The other bits are left as they
// are.
constexpr uint32_t SPARE = 1;

// ---- the party row ----

class PartyList : public UiCtlBase {
public:
    // The list starts hidden and is shown by the first ranking that names a party. It subscribes
    // before it calls CharCliObserverRank, so a ranking raised by that call is not missed.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameShow(id, 0);
        FrameMsgSubscribe(id, FRAME_MSG_HOVER_CHANGED);
        UiMsgSubscribe<UI_MSG_OBSERVED_TEAMS_RANKED>(id);
        CharCliObserverRank();
    }

    // True while the frame in ids[0] lies under this list. A null array or a zero first id counts
    // as not hovered.
    void OnHoverChanged(const FrameId* ids) override { m_hovered = ids && ids[0] && FrameIsAncestor(frameId, ids[0]); }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Rankings that arrive during a hover are dropped, not queued, so the rosters do not
        // change places under the mouse. The next ranking after the hover brings the row up to
        // date.
        if (msgId != UI_MSG_OBSERVED_TEAMS_RANKED || m_hovered)
            return 0;
        const UiMsgTeamsRanked* m = UiMsgPayload<UI_MSG_OBSERVED_TEAMS_RANKED>(msgId, payload);
        if (!m)
            return 0;
        TArray<uint32_t> parties;
        // The tokens are looked at only when the count is nonzero, so a message with no teams
        // simply yields an empty row. Teams without a party id are left out.
        if (m->count && ALWAYS_TEXT(m->tokens, "msg.teamToken"))
            for (uint32_t i = 0; i < m->count; ++i)
                if (const uint32_t party = MissionCliTeamGetPartyId(m->tokens[i], 0))
                    parties.Add(party);
        const FrameId id = frameId;
        FrameShow(id, parties.Count() != 0);
        // Order counts as well as content: {5, 9} after {9, 5} is a change. An unchanged ranking
        // stops here and costs no layout.
        bool same = parties.Count() == m_parties.Count();
        for (unsigned i = 0; same && i < parties.Count(); ++i)
            same = parties[i] == m_parties[i];
        if (same)
            return 0;
        m_parties.Clear();
        m_parties.AddRange(parties.Ptr(), parties.Count());
        FrameInvalidateLayout(id);
        // An empty row has just been hidden, so it needs no new size. The layout was still
        // invalidated, and with no parties that pass hides the old rosters.
        if (parties.Count())
            FrameInvalidateSize(id);
        return 0;
    }

    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            float height = 0;
            ForShown([&](FrameId roster, float rosterWidth) {
                // The row is as high as its tallest roster, each measured at the column width it
                // will get in OnLayout.
                height = fmaxf(height, FrameMeasure(roster, {rosterWidth, 0}).y);
            }, m->width);
            *m->result = {fminf((float)m_parties.Count() * PT_HUD_ROSTER_WIDE, m->width), height};
        }
        Answer(0);
    }

    // The first ⌈w / 220⌉ parties get their rosters (kept, not made again,
    // while their parties stay); the others are hidden.  At width 0 none.
    void OnLayout(const FrameMsgLayout* l) override {
        // Answered up front, so that the early returns below leave the message answered too.
        Answer(0);
        if (!l)
            return;
        const FrameId  id = frameId;
        // A negative width is raised to 0 because converting a negative float to unsigned is
        // undefined in C++.
        const float    width = fmaxf(l->width, 0);
        // Rounding up lets the last column in before it has its full minimum. With a minimum of
        // 220, a width of 500 gives ceil(2.27) = 3 rosters, each then narrower than 220.
        const unsigned n = (unsigned)fminf((float)m_parties.Count(), ceilf(width / PT_HUD_ROSTER_MIN));
        // Mark and sweep: every child is marked spare, the wanted ones are unmarked in the next
        // loop, and those still marked are hidden at the end.
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(id, FRAME_RELATION_CHILD_NEXT, c))
            FrameSetUserData(c, FrameGetUserData(c) | SPARE);
        bool changed = false;
        for (unsigned i = 0; i < n; ++i) {
            // The child code is derived from the party id, so a party's roster is found again
            // whatever its rank is now.
            const int32_t code = PT_HUD_ROSTER_CODE + (int32_t)m_parties[i];
            FrameId       roster = FrameGetChild(id, code);
            const bool    made = !roster;
            if (made) {
                roster = FrameCreate(id, HUD_ROSTER_STYLE, code, PtRosterProc, m_parties[i], nullptr);
                // Creating a child can run code that destroys this frame. The members must not be
                // touched after that.
                if (!FrameIsValid(id))
                    return;
                if (!roster)
                    continue;
                changed = true;
            }
            FrameSetUserData(roster, FrameGetUserData(roster) & ~SPARE);
            // A new or returning roster is moved to the first child still marked spare, which
            // separates wanted from unwanted ones. Rosters already on show are not moved.
            if (made || !FrameIsShown(roster))
                FrameMoveSibling(roster, 1, FirstSpare());
        }
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(id, FRAME_RELATION_CHILD_NEXT, c)) {
            const bool show = !(FrameGetUserData(c) & SPARE);
            if ((FrameIsShown(c) != 0) != show) {
                FrameShow(c, show);
                changed = true;
            }
        }
        // The row's height depends on which rosters are shown. A pass that changes nothing asks
        // for no new size, so layout does not keep triggering itself.
        if (changed)
            FrameInvalidateSize(id);
        float x = 0;
        ForShown([&](FrameId roster, float rosterWidth) {
            FrameSetRect(roster, {x, 0}, {rosterWidth, fmaxf(l->height, 0)});
            x += rosterWidth + PT_HUD_GAP;
        }, width);
    }

private:
    FrameId FirstSpare() const {
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c))
            if (FrameGetUserData(c) & SPARE)
                return c;
        // With no spare child left, 0 goes to FrameMoveSibling as the reference frame.
        return 0;
    }

    template <class F> void ForShown(F f, float width) const {
        // Two passes are needed, since the share of one roster depends on how many are shown. The
        // early return for none also prevents a division by zero.
        unsigned shown = 0;
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c))
            shown += FrameIsShown(c) ? 1 : 0;
        if (!shown)
            return;
        // The gaps lie between columns, so n columns have n - 1 of them. With a gap of 4, three
        // columns in a width of 500 get (500 - 8) / 3 = 164 each.
        const float each = fmaxf((width - PT_HUD_GAP * (float)(shown - 1)) / (float)shown, 0);
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c))
            if (FrameIsShown(c))
                f(c, each);
    }

    // Party ids in ranking order, without zeros, as last accepted by OnUiMsg. OnLayout reads them
    // from the front, so the best placed in the message are kept when space is short.
    TArray<uint32_t> m_parties{64};
    bool             m_hovered = false;
};

// ---- the HUD ----

class Hud : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        UiMsgSubscribe<UI_MSG_PARTY_FLAG8_SET>(frameId);
    }

    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // The message may come more than once; the child lookup keeps the list single. The panel
        // class is added only if the list frame was created.
        if (msgId == UI_MSG_PARTY_FLAG8_SET && !FrameGetChild(frameId, PT_HUD_CHILD_LIST))
            if (const FrameId list = FrameCreate(frameId, LIST_STYLE, PT_HUD_CHILD_LIST, PtObservedPartiesListProc, 0,
                                                 nullptr))
                FrameAddClass(list, UiCtlPanelProc, LIST_PANEL_FLAGS);
        return 0;
    }

    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        // Compares the centres of the HUD and its parent, with y counted upwards. In a parent 1000
        // high, a HUD at y 100 with height 200 has its centre at 200, below 500, and so is in the
        // lower half. A centre exactly in the middle counts as upper and right.
        const bool lower = r->parentHeight / 2 > r->y + r->height / 2;
        const bool left = r->x + r->width / 2 < r->parentWidth / 2;
        // Moves within the same quarter leave the list's corner unchanged and need no layout.
        if (lower == m_lowerHalf && left == m_leftHalf)
            return;
        m_lowerHalf = lower;
        m_leftHalf = left;
        FrameInvalidateLayout(frameId);
    }

    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        const FrameId list = FrameGetChild(frameId, PT_HUD_CHILD_LIST);
        if (!l || !list)
            return;
        const Vec2 size = FrameMeasure(list, {fmaxf(l->width, 0), fmaxf(l->height, 0)});
        // The list hugs the chosen corner at its measured size. In a HUD 600 wide, a list of 440
        // starts at 0 on the left side or at 160 on the right.
        FrameSetRect(list, {m_leftHalf ? 0 : l->width - size.x, m_lowerHalf ? 0 : l->height - size.y}, size);
    }

private:
    bool m_lowerHalf = false;
    bool m_leftHalf = false;
};

// ---- the redirect bar ----

constexpr uint32_t REDIRECT_BUTTON_STYLE = 0x220000, REDIRECT_TEXT_STYLE = 0x24000;

// A line of text and a button, both driven by PartyCliGetFlag7. No state is kept here; Update
// reads the flag afresh each time.
class Redirect : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId button =
                FrameCreate(id, REDIRECT_BUTTON_STYLE, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc, 0, L"BtnRedirect"))
            CtlBtnSetCodedText(button, TextEncode(PT_TEXT_REDIRECT_BUTTON));
        FrameCreate(id, REDIRECT_TEXT_STYLE, PT_REDIRECT_CHILD_TEXT, CtlTextProc, (uintptr_t)TextEncode(PT_TEXT_REDIRECT),
                    L"TxtRedirect");
        // Must follow the creation of both children, because Update looks them up by code and
        // gives up when the button is missing.
        Update();
        UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
        FrameApplyForm(id, L"PtRedirect");
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_PARTY_FLAGS_CHANGED)
            Update();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // The click only sends the request. The bar itself changes when UI_MSG_PARTY_FLAGS_CHANGED
        // arrives and Update runs again.
        if (n && n->controlId == PT_REDIRECT_CHILD_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            PartyCliRequest165();
    }

private:
    void Update() {
        const FrameId id = frameId;
        const FrameId button = FrameGetChild(id, PT_REDIRECT_CHILD_BUTTON);
        if (!ALWAYS_TEXT(button, "redirBtn"))
            return;
        // With the flag set, the bar shows the redirect text and the button. Without it the
        // waiting text stands alone, so the request cannot be clicked.
        const bool active = PartyCliGetFlag7();
        if (const FrameId text = FrameGetChild(id, PT_REDIRECT_CHILD_TEXT))
            CtlTextSetCodedText(text, TextEncode(active ? PT_TEXT_REDIRECT : PT_TEXT_REDIRECT_WAIT));
        FrameShow(button, active);
        FrameShow(id, 1);
    }
};

}  // namespace

int32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Hud>(hdr, payload, reply);
}
int32_t PtObservedPartiesListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PartyList>(hdr, payload, reply);
}
int32_t PtRedirectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Redirect>(hdr, payload, reply);
}
