// The match window and its team panels.  Teams are ordered by their first
// party's rank (0, unranked, after every rank); the panels are placed
// clockwise from straight above the centre.
#include "vx/ui/game/hud/gmmatch.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// Shows the teams of a match as panels that fade in and out by themselves. GmMatchCreate checks
// the map, reduces the party tokens to distinct teams and hands that array to Match, which sorts
// it and creates one Team panel for each entry. The team token travels as the panel's child code
// and the start delay as its create parameter, so a panel needs nothing else from the window. From
// then on each Team runs on its own two timers and destroys itself after its fade-out, while Match
// places the panels and closes once the last one reports its end.
constexpr uint32_t WINDOW_STYLE = 0xA0;
constexpr uint32_t PANEL_STYLE = 0x100;
constexpr uint32_t NAME_STYLE = 0x100, TERRITORY_STYLE = 0x80100, LINE_STYLE = 0x100;
constexpr uint32_t DOLL_STYLE = 0xF100;
constexpr int32_t  NAME_FONT = 8, TERRITORY_FONT = 7, LINE_FONT = 0;
constexpr float    DOLL_SIDE = 96, TEXT_X = 100, TEXT_GAP = 4, PANEL_WIDTH = 300;
constexpr uint32_t TIMER_FADE_IN = 0, TIMER_FADE_OUT = 1;
// -129 is ~128, so every bit is set except the one worth 128.
constexpr uint32_t HIDE_MASK = (uint32_t)-129;
constexpr TextId   TEXT_LINE = 531, TEXT_LINE_TYPE16 = 61746, TEXT_RANK = 4, TEXT_UNRANKED = 537;
constexpr uint32_t MAP_TYPE_LINE16 = 16;
constexpr double   TURN = 6.283185307179586;

// Shared gate for the window: GmMatchCreate makes nothing for other map types.
bool IsMatchType(uint32_t type) { return type == 3 || type == 12 || type == 16; }

// The rank is the first of the two values the server gives a party (its
// account's or guild's), the rating the second.
uint32_t Rank(uint32_t party) { return MissionCliPartyGetInfoA(party); }
uint32_t Rating(uint32_t party) { return MissionCliPartyGetInfoB(party); }

// ---- A team's panel --------------------------------------------------------------

class Team : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    // The doll takes its alpha through its own message, so the panel's current opacity is handed
    // on with each timing message. Without this the doll would stay at the alpha of 0 that
    // OnCreate gave it.
    void OnTiming(const void*) override {
        if (const FrameId doll = FrameGetChild(frameId, GM_MATCH_PANEL_CHILD_DOLL)) {
            const float alpha = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_SET_ALPHA, &alpha, nullptr);
        }
    }
    // Two one-way steps. The fade-out timer is set when the fade-in starts, so the 10 seconds
    // include the 1 second of fading in. A panel started after 2 seconds begins to fade out at 12
    // and is gone at about 12.5, because the last fade also destroys the frame.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        if (timer->code == TIMER_FADE_IN) {
            FrameFadeOpacity(frameId, 0, 1, GM_MATCH_FADE_IN_SECONDS, 0);
            FrameSetTimer(frameId, TIMER_FADE_OUT, GM_MATCH_STAY_SECONDS);
        } else if (timer->code == TIMER_FADE_OUT) {
            FrameFadeOpacity(frameId, 1, 0, GM_MATCH_FADE_OUT_SECONDS, FRAME_FADE_DESTROY);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    // The size is fixed whatever the texts need, and Match::OnLayout centres the panel by it: a
    // 300 by 96 panel starts 150 left of and 48 below its point on the circle.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {PANEL_WIDTH, DOLL_SIDE};
    }
};

// Creates one text child and returns 0 if that fails, in which case the style and text calls are
// skipped. OnLayout likewise skips a text that does not exist.
FrameId Text(FrameId panel, uint32_t style, int32_t code, int32_t font, const wchar_t* coded) {
    const FrameId text = FrameCreate(panel, style, code, CtlTextProc, 0, nullptr);
    if (text) {
        FrameSetTextStyle(text, font);
        FrameSetMouseFlags(text, 0, ~0u);
        CtlTextSetCodedText(text, coded);
    }
    return text;
}

void Team::OnCreate(const FrameMsgCreate* create) {
    // The create parameter is the delay itself in milliseconds, not a pointer; a missing create
    // message means no delay.
    const uint32_t delayMs = create ? (uint32_t)create->createParam : 0;
    const uint32_t party = MissionCliTeamGetPartyId((uint32_t)FrameGetChildCode(frameId), 0);
    ALWAYS_TEXT(party, "partyId");
    FrameSetMouseFlags(frameId, 0, ~0u);

    Text(frameId, NAME_STYLE, GM_MATCH_PANEL_CHILD_NAME, NAME_FONT, MissionCliPartyGetName(party));
    Text(frameId, TERRITORY_STYLE, GM_MATCH_PANEL_CHILD_TERRITORY, TERRITORY_FONT,
         TextEncode(UiTerritoryGetNameTextId((int32_t)MissionCliPartyGetValue(party))));
    const uint32_t rank = Rank(party), rating = Rating(party);
    // The rank is encoded first because the result goes into the line below as a coded parameter.
    // A rank of 0 takes the unranked text instead of showing a zero.
    const wchar_t* rankText = rank ? TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUM1, rank, 0) : TextEncode(TEXT_UNRANKED);
    const TextId line = MissionCliGetMapType() == MAP_TYPE_LINE16 ? TEXT_LINE_TYPE16 : TEXT_LINE;
    Text(frameId, LINE_STYLE, GM_MATCH_PANEL_CHILD_LINE, LINE_FONT,
         TextEncodeParams(line, TEXT_PARAM_CODED1, rankText, TEXT_PARAM_NUM1, rating ? rating : GM_MATCH_RATING_DEFAULT,
                          0));

    if (const FrameId doll = FrameCreate(frameId, DOLL_STYLE, GM_MATCH_PANEL_CHILD_DOLL, GmDollProc, 0, nullptr)) {
        FrameSetMouseFlags(doll, 0, ~0u);
        FrameSetRect(doll, {0, 0}, {DOLL_SIDE, DOLL_SIDE});
        FrameSendMsg(doll, DOLL_MSG_SET_HIDE_MASK, &HIDE_MASK, nullptr);
        // A team without a colour (0, which the colour table refuses) keeps
        // the doll's own background.
        const uint32_t colorId = MissionCliPartyGetColor(party);
        if (colorId) {
            // The colour is packed as ARGB and the doll wants separate bytes: 0xFF204060 becomes
            // 0x20, 0x40, 0x60, then 0xFF. The casts drop the higher bits left by the shifts.
            const uint32_t argb = ConstColorGetArgb(colorId);
            const GmDollBackgroundColor background = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb,
                                                      (uint8_t)(argb >> 24), 1};
            FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND, &background, nullptr);
        }
        CpsTabard tabard = {};
        // A party without tabard words sends no override. The assert ties the struct's size to the
        // word count, so the copy can't read past the words if either one changes.
        if (const uint32_t* words = MissionCliPartyGetTabard(party)) {
            static_assert(sizeof(CpsTabard) == MISSION_TABARD_WORDS * sizeof(uint32_t), "tabard words");
            MemCopy(&tabard, words, sizeof(tabard));
            const GmDollOverride over = {&tabard, sizeof(tabard)};
            FrameSendMsg(doll, DOLL_MSG_SET_OVERRIDE, &over, nullptr);
        }
        FrameSendMsg(doll, DOLL_MSG_SET_OVERRIDE_VALUE, &colorId, nullptr);
        const GmDollZoomTarget zoom = {1, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_ZOOM_TARGET, &zoom, nullptr);
        // Panel and doll both start at zero, the doll here and the panel below, so neither shows
        // during the start delay.
        const float alpha = 0;
        FrameSendMsg(doll, DOLL_MSG_SET_ALPHA, &alpha, nullptr);
    }
    FrameSetOpacity(frameId, 0);
    FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
    FrameSetTimer(frameId, TIMER_FADE_IN, delayMs / 1000.0f);
}

// Texts right of the doll from the top, 4 apart; the name two lines at most.
void Team::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    // With the panel's 300 this leaves 200 for the texts, which start at 100, the doll's side plus
    // one gap.
    const float width = layout->width - DOLL_SIDE - TEXT_GAP;
    // y grows upward, so top is the upper edge of the next text and each rectangle starts at top
    // minus its height. A name 20 high sits at 76, and the next text hangs from 72. A missing text
    // takes no space.
    float top = DOLL_SIDE;
    for (int32_t code : {GM_MATCH_PANEL_CHILD_NAME, GM_MATCH_PANEL_CHILD_TERRITORY, GM_MATCH_PANEL_CHILD_LINE}) {
        const FrameId text = FrameGetChild(frameId, code);
        if (!text)
            continue;
        Vec2 size = FrameMeasure(text, {width, 0});
        if (code == GM_MATCH_PANEL_CHILD_NAME)
            size.y = fminf(size.y, 2 * FrameGetLineHeight(text));
        FrameSetRect(text, {TEXT_X, top - size.y}, size);
        top -= size.y + TEXT_GAP;
    }
    if (const FrameId doll = FrameGetChild(frameId, GM_MATCH_PANEL_CHILD_DOLL))
        FrameSetRect(doll, {0, 0}, {DOLL_SIDE, DOLL_SIDE});
}

// ---- The window ---------------------------------------------------------------------

class Match : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    // The leaving panel is still linked when this arrives, so it is the last one exactly when it
    // is both first and last child. The fade takes zero seconds and serves only to destroy the
    // window.
    void OnNotify(const FrameMsgNotify* n) override {
        // The last panel going takes the window along.
        if (n && n->notifyId == FRAME_NOTIFY_CHILD_DESTROYED &&
            FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0) == n->frameId &&
            FrameGetRelation(frameId, FRAME_RELATION_CHILD_LAST, 0) == n->frameId)
            FrameFadeOpacity(frameId, FrameGetOpacity(frameId), 0, 0, FRAME_FADE_DESTROY);
    }

private:
    // Angle between neighbours in radians and distance from the centre, both set once in OnCreate
    // from the number of teams. They stay 0 when creation stops early, and then there are no
    // panels to place.
    float m_step = 0;
    float m_radius = 0;
};

// Sorts the teams, then creates the panels in that order. An empty list must stop here, since the
// step below divides by the count.
void Match::OnCreate(const FrameMsgCreate* create) {
    const TArray<uint32_t>* teams = create ? (const TArray<uint32_t>*)create->createParam : nullptr;
    FrameSetMouseFlags(frameId, 0, ~0u);
    if (!ALWAYS_TEXT(teams, "data.createParam") || !ALWAYS_TEXT(teams->Count(), "teamCount"))
        return;
    struct Entry {
        uint32_t team, rank;
    };
    TArray<Entry> order;
    for (uint32_t team : *teams) {
        const uint32_t rank = Rank(MissionCliTeamGetPartyId(team, 0));
        // Stable: equal ranks keep the server's order; unranked last.
        unsigned at = order.Count();
        // Insertion from the back: a ranked team moves ahead of unranked ones and of larger ranks,
        // while an unranked one stays at the end. Ranks 5, 0, 2 arrive as 5, then 5 0, then 2 5 0.
        while (at > 0 && (rank ? (!order[at - 1].rank || order[at - 1].rank > rank) : false))
            --at;
        order.Insert(at, {team, rank});
    }
    const unsigned count = order.Count();
    float delay = GM_MATCH_FIRST_SECONDS;
    for (const Entry& e : order) {
        FrameCreate(frameId, PANEL_STYLE, (int32_t)e.team, GmMatchTeamProc, (uintptr_t)lroundf(delay * 1000), nullptr);
        // Two teams appear together at 2000 ms; three start at 2000, 2200 and 2400. The delay is
        // rounded to whole milliseconds because it travels as an integer.
        if (count >= 3)
            delay += GM_MATCH_NEXT_SECONDS;
    }
    m_step = (float)(TURN / count);
    m_radius = count <= 2 ? 100.0f : count <= 4 ? 200.0f : 240.0f;
}

// Angle 0 puts the first panel straight up, as sine feeds x and cosine feeds y. Four teams give
// quarter turns at radius 200: top, right, bottom, left. The rank order shows on screen only as
// far as the child walk follows the order of creation.
void Match::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    float angle = 0;
    for (FrameId panel = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); panel;
         panel = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, panel)) {
        const Vec2 size = FrameMeasureUnbounded(panel);
        const float x = layout->width / 2 + sinf(angle) * m_radius, y = layout->height / 2 + cosf(angle) * m_radius;
        FrameSetRect(panel, {x - size.x / 2, y - size.y / 2}, size);
        angle += m_step;
    }
}

}  // namespace

FrameId GmMatchCreate(FrameId parent, int32_t code) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || !IsMatchType(MissionCliGetMapType()))
        return 0;
    // One token per party: a team of several parties is one team.
    TArray<uint32_t> tokens, teams;
    MissionCliTeamGetTokens(&tokens);
    // Keeps the first appearance of each token, so 7, 7, 9 becomes 7, 9. The order matters, as
    // Match keeps it among equal ranks.
    for (uint32_t token : tokens) {
        bool seen = false;
        for (uint32_t team : teams)
            seen = seen || team == token;
        if (!seen)
            teams.Add(token);
    }
    if (teams.Count() < 2)
        return 0;
    // The array is a local that dies on return. Match::OnCreate must therefore take the tokens out
    // during creation and keep no pointer to it.
    return FrameCreate(parent, WINDOW_STYLE, code, GmMatchProc, (uintptr_t)&teams, nullptr);
}

int32_t GmMatchProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Match>(hdr, payload, reply);
}
int32_t GmMatchTeamProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Team>(hdr, payload, reply);
}
