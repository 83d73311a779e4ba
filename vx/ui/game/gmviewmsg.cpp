// The game view's in-game UI messages: camera requests and answers, screen
// effects, chat lines, reminders and the error line.  Every value that comes
// from a server and would index a table or pick a branch is checked here: a
// bad one is logged and the message ignored.
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/agenttext/agenttext.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/codedstr.h"
#include "engine/text/text.h"
#include "vx/account/accttemplate.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constaccount.h"
#include "vx/const/programmer/constkey.h"
#include "vx/friend/friendapi.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlcredits.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/gmperson.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/hud/gmanim.h"
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmmatch.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/game/score/score.h"
#include "vx/ui/game/skilldlg/gmskdlg.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitables.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace gmviewmsg {

// Chat channels the view prints to.
constexpr uint32_t CHANNEL_TRACE = 5;
// A chat line heard on this channel also becomes the error line over the view, see the
// UI_MSG_CHAT_LINE case.
constexpr uint32_t CHANNEL_ERROR = 7;
constexpr uint32_t CHANNEL_NOTICE = 10;
// The same number as CHANNEL_GROUP further down.
constexpr uint32_t CHANNEL_HERO = 11;

constexpr uint32_t DYE_ITEM_TYPE = 10;

// Texts.
constexpr uint32_t TEXT_UNKNOWN = 3;
// The outer line for a speaker's name and a text that is itself coded; the hero messages build the
// inner text first and nest it here.
constexpr uint32_t TEXT_NAMED_LINE = 1643;       // {name, text}
constexpr uint32_t TEXT_UNLOCKS_LEFT = 1728;     // {count, feature}
constexpr uint32_t TEXT_QUEST_ADDED = 1735;      // {quest name}
constexpr uint32_t TEXT_GUILD_INVITE_KIND1 = 1844;   // {guild, name}
constexpr uint32_t TEXT_GUILD_INVITE_KIND0 = 32919;  // {name}
constexpr uint32_t TEXT_GUILD_INVITE_KIND2 = 32920;  // {guild, name, 1}
// The mode is added to this id, so modes 0 to 2 take 56359 to 56361. The next id is the
// free-points text, which is why HeroModeChanged refuses a mode of 3.
constexpr uint32_t TEXT_HERO_MODE_FIRST = 56359;     // modes 0..2
constexpr uint32_t TEXT_FREE_POINTS = 56362;         // {points, key}
constexpr uint32_t TEXT_HERO16_NOTE = 82876, TEXT_HERO16_NOTE_ARG = 82779;

constexpr uint32_t TEXT_SEARCH_REQUEST = 57793;      // {the search entry's name}

constexpr uint32_t FRIEND_MET_PARTY = 3;
constexpr unsigned PREF_WINDOW_PARTY_SEARCH = 73;
constexpr int32_t  CHILD_PARTY_SEARCH = 47;  // floating dialog 29

constexpr uint32_t HERO_AI_MODES = 3;
constexpr uint32_t GMCHAT_TEMPLATE_KINDS_REQUESTED = 2;  // skill (kind 0) and equipment (kind 1)
constexpr uint32_t HERO_NOTED = 16;
constexpr uint32_t ACTION_ATTRIBUTES = 143;
// Fewer free points than this bring no reminder, however small the total.
constexpr int32_t  FREE_POINTS_MIN = 10;
// Tested both for suppressing chat bubbles in game maps and for the extra note about hero 16.
constexpr uint32_t MAP_FLAG_NO_BUBBLES = 0x40000;
constexpr uint32_t WORLD_TUTORIAL = 1;
constexpr uint32_t ITEM_TYPE_KEPT1 = 6, ITEM_TYPE_KEPT2 = 20;  // no reminder for these in world 1

// View flags the messages change (the view's own, gmview.cpp).
constexpr uint32_t VIEW_SELECT_ONLY = 0x80;
constexpr uint32_t VIEW_NO_GROUND_WALK = 0x400;
constexpr uint32_t VIEW_CINEMATIC_PENDING = 0x40000;
constexpr uint32_t VIEW_LABEL_AFTER_CINEMATIC = 0x20;
constexpr uint32_t VIEW_PREF89 = 0x4000, VIEW_PREF90 = 0x8000;
constexpr uint32_t VIEW_SUPPRESS_ACTIONS = 0x10000;
// The bit CinematicStart sets on the view's children and CinematicEnd takes off again; both must
// use the same one or the children stay hidden.
constexpr uint8_t  SHOW_CINEMATIC = 1 << 1;

// Preference flags.
constexpr unsigned PREF_AV_SETTING = 17;
constexpr unsigned PREF_CLICK_INTERACTS = 21;
constexpr unsigned PREF_INVERT_Y = 22;
constexpr unsigned PREF_CLICK_WALKS = 23;
constexpr unsigned PREF_FIRST_PICKUP = 48;
constexpr unsigned PREF_AV_DISPLAY1 = 57, PREF_AV_DISPLAY2 = 58, PREF_DISPLAY_MASK2 = 59;
constexpr unsigned PREF_DOUBLE_TAP = 66;
constexpr unsigned PREF_VIEW89 = 89, PREF_VIEW90 = 90;

// The error line.
constexpr uint32_t ERROR_STYLE = 0x24020;
constexpr int32_t  ERROR_DEPTH = 1;
constexpr int32_t  REDIRECT_DEPTH = 2;
constexpr uint32_t ERROR_TEXT_STYLE = 8;
constexpr uint32_t ERROR_COLOR = 0xFFFC423B;
constexpr uint32_t ERROR_FORMAT = 8;
constexpr float    ERROR_FADE_SECONDS = 0.5f;

// The skill trace: the five messages and their words.
constexpr uint32_t TRACE_FIRST = 0x10000023, TRACE_LAST = 0x10000027;
// The spaces belong to the words, because name and skill are joined to them without separators.
const wchar_t* const TRACE_WORDS[] = {L" canceled ", L" executed ", L" used ", L" was interrupted while using ",
                                      L" is warming up "};

// Shakes from a source agent lose this much amplitude a world unit away.
constexpr float SHAKE_FALLOFF = 0.0032f;

// Screen effect presets: range (a, b), glow (c, d, e), tint f, colour.
struct Preset {
    // GmViewScreenEffect scales a, c and f by the strength, moves b from 1 towards its value, and
    // passes d and e as they are.
    float   a, b, c, d, e, f;
    uint8_t color[3];
};
// Indexed by the kind of effect in the message, so the order of the rows is part of the meaning,
// and the kind is checked against the same constant that sizes the table.
const Preset PRESETS[GMVIEW_SCREEN_EFFECTS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, {0, 92, 255}},
    {0.8f, 1.02f, 0.04f, 0.7576f, 1.0f, 0.0f, {255, 255, 255}},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, {67, 149, 0}},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, {120, 120, 252}},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, {28, 240, 248}},
    {0.9f, 1.04f, 0.04f, 0.7576f, 1.0f, 0.0f, {255, 255, 255}},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, {18, 95, 237}},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, {67, 149, 0}},
};

// What the messages remember between calls. It is one object for the process, reset by
// GmViewMsgSubscribe, so a new view starts with examine mode off.
struct State {
    bool examine;
};
State s_state;

const GmViewMsgLinks& L() { return LinksGet<GmViewMsgLinks>(); }

// A null text prints nothing, which lets callers pass on a message's text without testing it
// first.
void Print(uint32_t channel, const wchar_t* coded) {
    if (coded)
        L().chatPrint(channel, coded);
}

// An agent's coded name, text 3 for one that is not valid.
void AgentName(AgentId agent, TArray<wchar_t>* out) {
    // The agent is validated before its name is asked for; a zero or stale id and an agent without
    // a name end up with the same fallback text.
    const wchar_t* name = agent && L().avValidate(agent) ? L().agentGetName(agent) : nullptr;
    // The buffer is replaced, not appended to, and the result includes its closing zero. Code that
    // adds to it must remove that zero first, as SkillTrace does.
    out->Clear();
    if (!name)
        name = TextEncode(TEXT_UNKNOWN);
    for (const wchar_t* c = name; *c; ++c)
        out->Add(*c);
    out->Add(0);
}

// A coded literal segment of plain characters.
void Literal(const wchar_t* text, TArray<wchar_t>* out) {
    // Wraps plain characters as opening mark, text, closing mark and zero, the shape in which the
    // text code accepts a literal. Without the marks the characters would be read as codes.
    out->Clear();
    out->Add(CONCAT_LITERAL);
    for (const wchar_t* c = text; *c; ++c)
        out->Add(*c);
    out->Add(TERM_INTERMEDIATE);
    out->Add(0);
}

// Name, word, skill: the word is a literal segment between two coded ones.
void SkillTrace(uint32_t msgId, const UiMsgAgentSkill* m) {
    if (!m)
        return;
    // The coded line grows in this buffer: the name as it comes, then the word between its literal
    // marks, then the skill's name introduced by CONCAT_CODED.
    TArray<wchar_t> line;
    AgentName(m->agent, &line);
    // Takes off the zero AgentName wrote; otherwise the line would end after the name.
    line.SetCount(line.Count() - 1);
    line.Add(CONCAT_LITERAL);
    // The index is in range because GmViewMsgHandle sends just the five trace ids here. Another
    // caller would have to check that itself.
    for (const wchar_t* c = TRACE_WORDS[msgId - TRACE_FIRST]; *c; ++c)
        line.Add(*c);
    line.Add(TERM_INTERMEDIATE);
    line.Add(CONCAT_CODED);
    for (const wchar_t* c = TextEncode(ConstSkillGet(m->skill)->nameText); *c; ++c)
        line.Add(*c);
    line.Add(0);
    // Broadcast as a chat line instead of printed through the links. The text belongs to the local
    // buffer, so it is valid just for the duration of the broadcast.
    const UiMsgChatLine chat = {CHANNEL_TRACE, line.Ptr()};
    UiMsgBroadcast<UI_MSG_CHAT_LINE>(&chat);
}

// The party's redirect offer: a new bar replaces the one shown.
void RedirectBar(FrameId view) {
    // A second offer builds a fresh bar rather than updating the old one, so two offers do not
    // stack up.
    if (const FrameId old = FrameGetChild(view, GMVIEW_CHILD_REDIRECT))
        FrameDestroy(old);
    const FrameId bar = FrameCreate(view, 0, GMVIEW_CHILD_REDIRECT, PtRedirectProc, 0, L"DlgRedirect");
    if (!bar)
        return;
    FrameAddClass(bar, UiCtlTipProc, 0);
    FrameSetDepthLayer(bar, REDIRECT_DEPTH);
    // The form is applied to the view, not to the bar, and after the bar exists as its child.
    FrameApplyForm(view, L"GmView-Popup");
}

// The error line: a new error replaces the one shown and stays 1.5 s.
void ErrorLine(FrameId view, const wchar_t* coded) {
    // The old line goes even if it was already fading, so the new one starts at full strength.
    if (const FrameId old = FrameGetChild(view, GMVIEW_CHILD_ERROR))
        FrameDestroy(old);
    const FrameId line = FrameCreate(view, ERROR_STYLE, GMVIEW_CHILD_ERROR, CtlTextProc, (uintptr_t)coded, L"TxtError");
    if (!line)
        return;
    FrameSetDepthLayer(line, ERROR_DEPTH);
    FrameSetTextStyle(line, ERROR_TEXT_STYLE);
    CtlTextSetColor(line, ERROR_COLOR);
    CtlTextSetFormat(line, ERROR_FORMAT);
    FrameSetMouseFlags(line, 0, ~0u);
    // The timer belongs to the view, not to the line, so replacing the line does not lose it. When
    // it runs out GmViewMsgTimer fades whatever error line is there at that moment.
    FrameSetTimer(view, GMVIEW_TIMER_ERROR, GMVIEW_ERROR_SECONDS);
    FrameApplyForm(view, L"GmView-Popup");
}

// The key bound to an action, as a coded name; the action's own name when
// no key is bound.
void ActionKeyName(uint32_t action, TArray<wchar_t>* out) {
    // Enumeration starts at index 0 and is asked once, so with several keys bound to the action
    // the first one is named.
    unsigned index = 0;
    uint32_t osKey = 0;
    const wchar_t* name = FrameEnumOsKeys(action, &index, &osKey) ? ConstKeyGetKeyName(osKey)
                                                                  : ConstKeyGetActionName(action);
    out->Clear();
    // A missing name becomes an empty string, so the result is terminated in either case.
    for (const wchar_t* c = name ? name : L""; *c; ++c)
        out->Add(*c);
    out->Add(0);
}

// Reminds the player of unspent attribute points when a hero joins, and adds the note for hero 16.
// The two checks are independent: one, both or neither line may be printed.
void FreePointsReminder(const CharHeroActive* hero) {
    if (!hero)
        return;
    const int32_t freePoints = L().attribGetFree(hero->agent);
    const int32_t total = L().attribGetTotal(hero->agent);
    // At least 10 points must be free, and they must be more than half of the total. With 10 free,
    // a total of 19 prints because 20 > 19, and a total of 20 does not.
    if (freePoints >= FREE_POINTS_MIN && freePoints * 2 > total) {
        TArray<wchar_t> name, key, inner;
        AgentName(hero->agent, &name);
        ActionKeyName(ACTION_ATTRIBUTES, &key);
        // A parameter's place is added to its type: the number is first and the key, CODED1 + 1,
        // is second. The closing 0 ends the list. The key buffer has to outlive this call, since
        // it is passed by pointer.
        TextEncodeParamsToBuffer(&inner, TEXT_FREE_POINTS, TEXT_PARAM_NUM1, (uint32_t)freePoints,
                                 TEXT_PARAM_CODED1 + 1, key.Ptr(), 0);
        Print(CHANNEL_HERO,
              TextEncodeParams(TEXT_NAMED_LINE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED1 + 1, inner.Ptr(), 0));
    }
    if (hero->hero == HERO_NOTED && (L().missionGetMapFlags() & MAP_FLAG_NO_BUBBLES))
        Print(CHANNEL_NOTICE,
              TextEncodeParams(TEXT_HERO16_NOTE, TEXT_PARAM_CODED1, TextEncode(TEXT_HERO16_NOTE_ARG), 0));
}

void HeroModeChanged(const CharHeroActive* hero) {
    if (!hero)
        return;
    // The mode is added to a text id below, so an unchecked 3 would print the free-points text as
    // if it were a behaviour.
    if (hero->aiMode >= HERO_AI_MODES) {
        LogMsg(LOG_WARNING, "Game view: hero %u has behaviour %u, ignored", hero->hero, hero->aiMode);
        return;
    }
    TArray<wchar_t> name;
    AgentName(hero->agent, &name);
    Print(CHANNEL_HERO, TextEncodeParams(TEXT_NAMED_LINE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED1 + 1,
                                         TextEncode(TEXT_HERO_MODE_FIRST + hero->aiMode), 0));
}

// Tells the player how many unlocks of a kind are available. Features that unlock nothing
// countable, and kinds with a count of 0, stay silent.
void AccountFeature(const UiMsgAccountFeature* m) {
    if (!m)
        return;
    // Checked before the feature is looked up, since the id comes from the message.
    if (m->featureId >= ACCOUNT_FEATURES) {
        LogMsg(LOG_WARNING, "Game view: account feature %u unlocked, past the table", m->featureId);
        return;
    }
    const uint32_t kind = UiAccountFeatureUnlockType(m->featureId);
    if (kind == UI_ACCOUNT_UNLOCK_NONE)
        return;
    if (const uint32_t count = UiAccountUnlockCount(kind))
        Print(CHANNEL_NOTICE, TextEncodeParams(TEXT_UNLOCKS_LEFT, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1 + 1,
                                               TextEncode(UiAccountUnlockFeatureText(kind)), 0));
}

// Prints the notice for an invitation, with the names as string parameters so that nothing in them
// is read as text codes.
void GuildInviteAdded(const GuildInvite* invite) {
    if (!invite) {
        LogMsg(LOG_WARNING, "Game view: a guild invitation without its record, ignored");
        return;
    }
    // Names from the server are plain text parameters, never markup.
    wchar_t guild[32 + 1] = {}, name[32 + 1] = {};
    // The full field is copied each time; characters after an earlier zero do no harm, as the
    // string ends there.
    for (unsigned i = 0; i < 32; ++i) {
        guild[i] = invite->guildName[i];
        name[i] = invite->inviterName[i];
    }
    // The kind selects the text and which names it takes. A kind other than 0, 1 or 2 prints
    // nothing.
    switch (invite->kind) {
    case 0: Print(CHANNEL_NOTICE, TextEncodeParams(TEXT_GUILD_INVITE_KIND0, TEXT_PARAM_STR1, name, 0)); break;
    case 1:
        Print(CHANNEL_NOTICE,
              TextEncodeParams(TEXT_GUILD_INVITE_KIND1, TEXT_PARAM_STR1, guild, TEXT_PARAM_STR1 + 1, name, 0));
        break;
    case 2:
        // The number is the third parameter, hence NUM1 + 2: the position counts across types, not
        // within each.
        Print(CHANNEL_NOTICE, TextEncodeParams(TEXT_GUILD_INVITE_KIND2, TEXT_PARAM_STR1, guild, TEXT_PARAM_STR1 + 1,
                                               name, TEXT_PARAM_NUM1 + 2, 1u, 0));
        break;
    }
}

// Shakes from a source: the amplitude falls with the distance from the
// controlled agent; none when either is gone or nothing is left.
void ShakeFrom(float amplitude, float seconds, float dx, float dy, float dz) {
    const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
    // An amplitude of 1 at a distance of 100 leaves 1 - 0.32 = 0.68, and at 312.5 units nothing is
    // left. The duration is not reduced.
    const float left = amplitude - SHAKE_FALLOFF * distance;
    // A NaN fails the comparison and an infinity fails isfinite, so bad values in the message do
    // not reach the camera.
    if (left > 0 && isfinite(left))
        L().camShake(left, seconds);
}

// Shakes the camera for a pulse at an agent. Both agents are validated before their positions are
// read, because the source may have left by the time the message arrives.
void ShakeFromAgent(const UiMsgAgentPulse* m) {
    const AgentId focus = L().avGetControlled();
    if (!m || !focus || !L().avValidate(focus) || !L().avValidate(m->agent))
        return;
    Vec3 a = {}, b = {};
    L().avGetPosition(&a, focus);
    L().avGetPosition(&b, m->agent);
    ShakeFrom(m->size, m->seconds, a.x - b.x, a.y - b.y, a.z - b.z);
}

// The same for a point on the map. The message's height is not used: the vertical difference is
// given as 0, so a focus high above the point shakes as much as one beside it.
void ShakeFromPoint(const UiMsgViewPosition* m) {
    const AgentId focus = L().avGetControlled();
    if (!m || !focus || !L().avValidate(focus))
        return;
    Vec3 a = {};
    L().avGetPosition(&a, focus);
    ShakeFrom(m->f1, m->f2, a.x - m->x, a.y - m->y, 0);
}

// The answer is written through the pointers in the message itself, not through the handler's
// reply. If one of the three is missing nothing is written, and the asker keeps its own values.
void CameraQuery(const UiMsgCameraQuery* q) {
    if (!q || !q->position || !q->lookAt || !q->fov)
        return;
    L().camGetView(q->position, q->lookAt, q->fov);
}

// Clears the screen for a cinematic: children hidden, agents' displays off, the label removed,
// automatic running stopped. CinematicEnd must reverse each of the lasting changes made here.
void CinematicStart(FrameId view) {
    // GmViewFlagsChange returns the flags as they were before the change. So this clears the
    // pending bit and asks for a new layout just when it had been set.
    if (GmViewFlagsChange(0, VIEW_CINEMATIC_PENDING) & VIEW_CINEMATIC_PENDING)
        FrameInvalidateLayout(view);
    L().camSetMode(GMCAM_MODE_CINEMATIC, 1);
    // Agents' speech gets no bubbles during the cinematic; CinematicEnd subscribes again.
    FrameMsgUnsubscribe(view, UI_MSG_AGENT_TEXT);
    // The codes from 0 up to the limit are gone through whether or not a child exists under them
    // now.
    for (int32_t code = 0; code < GMVIEW_CHILDREN_DIRECT; ++code)
        GmViewSetHidden(view, code, SHOW_CINEMATIC, true);
    GmWalkCancelAutoRun();
    L().avShowAll(false);
    GmLabelClear();
}

void CinematicEnd(FrameId view) {
    L().camSetMode(GMCAM_MODE_CINEMATIC, 0);
    // Dropped before it is added, so an end without a matching start does not leave the view
    // subscribed twice.
    FrameMsgUnsubscribe(view, UI_MSG_AGENT_TEXT);
    UiMsgSubscribe<UI_MSG_AGENT_TEXT>(view);
    for (int32_t code = 0; code < GMVIEW_CHILDREN_DIRECT; ++code)
        GmViewSetHidden(view, code, SHOW_CINEMATIC, false);
    L().avShowAll(true);
    // Sets the flag and looks at its former value in one step: the match window is made after the
    // first cinematic that ends and not after later ones.
    if (!(GmViewFlagsChange(GMVIEW_FLAG_MATCH_OFFERED, 0) & GMVIEW_FLAG_MATCH_OFFERED))
        GmMatchCreate(view, GMVIEW_CHILD_MATCH);
    // The request for a label is used up here even if the guild flag then holds the label back.
    if ((GmViewFlagsChange(0, VIEW_LABEL_AFTER_CINEMATIC) & VIEW_LABEL_AFTER_CINEMATIC) &&
        !(GmViewGetState().flags & GMVIEW_FLAG_LABEL_AFTER_GUILD))
        GmLabelMissionText(view);
}

// The first animation report makes the developers' monitor, which then
// follows the reports itself.
void AnimReport(FrameId view, const UiMsgAnimReport* report) {
    if (!report || FrameGetChild(view, GMVIEW_CHILD_ANIM_MONITOR))
        return;
    if (const FrameId monitor =
            FrameCreate(view, 0, GMVIEW_CHILD_ANIM_MONITOR, GmAnimMonitorProc, 0, L"AnimMonitor")) {
        FrameApplyForm(view, L"GmView");
        // The monitor did not exist when this report was broadcast, so it is handed over directly;
        // without this the first report would be lost.
        FrameSendMsg(monitor, UI_MSG_ANIM_MONITOR_UPDATE, report, nullptr);
    }
}

// Applies a changed preference at once. Prefs without a case here are ignored, as other parts of
// the interface hear the same message.
void PrefFlagChanged(const PrefMsg* m) {
    if (!m)
        return;
    const uint32_t value = m->value;
    const UiLinks& ui = LinksGet<UiLinks>();
    switch (m->pref) {
    case PREF_AV_SETTING:
    case PREF_AV_DISPLAY1:
    case PREF_AV_DISPLAY2:
    // These four need no translation: the preference's own number tells the receiver which setting
    // it is.
    case PREF_DISPLAY_MASK2: ui.avPrefSet(m->pref, (int32_t)value); break;
    // The flag has the opposite sense of the preference. Switched on, it clears the select-only
    // bit; switched off, it sets it.
    case PREF_CLICK_INTERACTS: GmViewFlagsChange(value ? 0 : VIEW_SELECT_ONLY, value ? VIEW_SELECT_ONLY : 0); break;
    case PREF_INVERT_Y: GmCamSetInvertY(value != 0); break;
    // Reversed in the same way: the preference allows walking, the bit forbids it, and
    // GmViewMouseDown tests the bit.
    case PREF_CLICK_WALKS: GmViewFlagsChange(value ? 0 : VIEW_NO_GROUND_WALK, value ? VIEW_NO_GROUND_WALK : 0); break;
    case PREF_DOUBLE_TAP: GmWalkSetToggleMode(value != 0); break;
    // This one and the next are not reversed: the bit is set while the preference is on.
    case PREF_VIEW89: GmViewFlagsChange(value ? VIEW_PREF89 : 0, value ? 0 : VIEW_PREF89); break;
    case PREF_VIEW90: GmViewFlagsChange(value ? VIEW_PREF90 : 0, value ? 0 : VIEW_PREF90); break;
    }
}

// The first pickup: outside world 1 the reminder flag simply goes; in world
// 1 two kinds of item leave it, any other takes it (and opens the inventory
// once the item windows are there).
void FirstPickup(const UiMsgItem* m) {
    // Once the flag is gone later pickups return here, so the item is looked up just while the
    // reminder is still due.
    if (!m || !PrefGetFlag(PREF_FIRST_PICKUP))
        return;
    if (L().missionGetMapWorld() == WORLD_TUTORIAL) {
        const ItemData* item = ItemCliGetData(m->itemId);
        // An item whose data cannot be found is treated like the two exempt types: the reminder
        // stays for the next pickup.
        if (!item || item->type == ITEM_TYPE_KEPT1 || item->type == ITEM_TYPE_KEPT2)
            return;
    }
    PrefSetFlag(PREF_FIRST_PICKUP, 0);
}

// An item window's move: with the split flag a stack asks how many first.
void MoveToBag(FrameId view, const UiMsgItemMoveToBag* m) {
    if (!m)
        return;
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    // Checked while still unsigned, before the cast to int, so a huge value cannot turn into a
    // negative slot.
    if (m->bagSlot >= ITEM_BAG_SLOTS) {
        LogMsg(LOG_WARNING, "Item %u not moved: bag slot %u", m->itemId, m->bagSlot);
        return;
    }
    // The split request matters just for a stack. A single item with the flag set moves directly,
    // as there is no count to choose.
    if (m->split && links.itemGetQuantity(m->itemId) > 1)
        GmViewBagSplitOpen(view, m->itemId, (int32_t)m->bagSlot, m->slot);
    else
        links.itemMove(m->itemId, 0, (int32_t)m->bagSlot, m->slot);
}

void QuestAdded(const UiMsgQuest* m) {
    if (!m)
        return;
    // Zeroed first, so if the lookup fills in nothing the name is null and no text is shown.
    CharQuestInfo info = {};
    CharCliQuestGetInfo(m->questId, &info);
    if (!info.name || !*info.name)
        return;
    // Goes out as a mission text for whichever window displays those, instead of being printed to
    // the chat.
    UiMsgBroadcast<UI_MSG_MISSION_TEXT>(TextEncodeParams(TEXT_QUEST_ADDED, TEXT_PARAM_CODED1, info.name, 0));
}

// A player of the party other than the controlled character's is met.
void MetPlayer(uint32_t playerId) {
    // An id of 0 stands for no player, and a player does not meet himself.
    if (!playerId || playerId == L().missionGetPlayerId())
        return;
    const wchar_t* name = L().playerGetCharName(playerId);
    if (name && *name)
        L().friendMet(name, FRIEND_MET_PARTY);
}

// Runs for whichever party changed. Its players are reported as met on each change, so friendMet
// hears the same name more than once; the commanders are refreshed just for the player's own
// party.
void PartyChanged(FrameId view, const UiMsgPartyClient* m) {
    if (!m)
        return;
    const unsigned count = PartyCliGetPlayerCount(m->party);
    for (unsigned i = 0; i < count; ++i)
        if (const PartyPlayer* player = PartyCliGetPlayer(m->party, i))
            MetPlayer(player->playerId);
    if (m->party == PartyCliGetPartyId())
        GmViewMsgCommandersRefresh(view, m->party);
}

void SearchRequest(const UiMsgSearch* m) {
    // A null message and an unknown search take the same way out; the log line shows 0 for the
    // first.
    const PartySearchEntry* entry = m ? PartyCliSearchGet(m->searchId) : nullptr;
    if (!entry) {
        LogMsg(LOG_WARNING, "Game view: a party-search request for unknown search %u, ignored", m ? m->searchId : 0);
        return;
    }
    // Sized from the entry's field plus one. The loop stops at the field's end or at a zero,
    // whichever comes first, and the zeroed extra character ends a name that fills the field.
    wchar_t name[sizeof(entry->name) / sizeof(entry->name[0]) + 1] = {};
    for (unsigned i = 0; i + 1 < sizeof(name) / sizeof(name[0]) && entry->name[i]; ++i)
        name[i] = entry->name[i];
    Print(CHANNEL_NOTICE, TextEncodeParams(TEXT_SEARCH_REQUEST, TEXT_PARAM_STR1, name, 0));
}

// Acts on locking alone; unlocking does not bring the search window back.
void MembershipLocked(FrameId view, const UiMsgPartyLock* m) {
    if (!m || !m->locked)
        return;
    // The remembered visibility is cleared even if the window is not open now, so it is not
    // restored later while the membership is locked.
    PrefSetWindowVisible(PREF_WINDOW_PARTY_SEARCH, false);
    if (const FrameId search = FrameGetChild(view, CHILD_PARTY_SEARCH))
        FrameClose(search);
}

// Template dialogs by kind: 0 and 1 the skill and equipment templates a chat
// link names, 2 and 3 loading, 4 the manager, 5 and 6 saving.
constexpr uint32_t TEMPLATE_KIND_CODE_EQUIP = 0, TEMPLATE_KIND_CODE_SKILL = 1, TEMPLATE_KIND_MANAGE = 4;
// Indices of floating dialogs, not child codes. DialogFrame adds GMVIEW_DLG_CODE to find the
// frame.
constexpr uint32_t DLG_ACCOUNT_STORAGE = 18, DLG_FEAT_BOARD = 12, DLG_HAIR_STYLE = 15,
                   DLG_SKILL_CAPTURE = 43, DLG_VOTE = 56, DLG_SKILL_PLACE = 44, DLG_UPGRADE = 22, DLG_SALVAGE = 40,
                   DLG_SKILL_TOME = 45, DLG_DYE = 11;

// Returns 0 for a dialog that is not open, which is how the functions below test for one.
FrameId DialogFrame(FrameId view, uint32_t index) { return FrameGetChild(view, (int32_t)(index + GMVIEW_DLG_CODE)); }

// The capture and place dialogs tell the server how they ended: one open is
// closed politely before another replaces it, never destroyed unheard.
void CloseTelling(FrameId view, uint32_t index) {
    if (const FrameId dialog = DialogFrame(view, index))
        FrameClose(dialog);
}

bool TemplateOpen(FrameId view, uint32_t kind) { return DialogFrame(view, GmViewTemplateDialog(kind)) != 0; }

// A kind the view does not have, or a dialog already open or already gone,
// is a server's or window's mistake: logged, nothing else.
bool TemplateKindValid(uint32_t kind) {
    if (kind < GMVIEW_TEMPLATE_KINDS)
        return true;
    LogMsg(LOG_WARNING, "Game view: template dialog kind %u, ignored", kind);
    return false;
}

// Opens a load, manage or save dialog and passes the message on as its record. A second request
// leaves the open dialog and what was entered in it alone, unlike TemplateRequest, which starts
// afresh.
void TemplateOpenUnlessOpen(FrameId view, uint32_t kind, const void* record) {
    if (!TemplateKindValid(kind))
        return;
    if (TemplateOpen(view, kind)) {
        LogMsg(LOG_WARNING, "Game view: template dialog %u is already open", kind);
        return;
    }
    GmViewShowFloatingDialog(view, GmViewTemplateDialog(kind), true, (uintptr_t)record);
}

// The counterpart for closing. A kind that is not open is logged instead of being passed on.
void TemplateClose(FrameId view, const UiMsgValue* m) {
    if (!m || !TemplateKindValid(m->value))
        return;
    if (!TemplateOpen(view, m->value)) {
        LogMsg(LOG_WARNING, "Game view: template dialog %u to close is not open", m->value);
        return;
    }
    GmViewShowFloatingDialog(view, GmViewTemplateDialog(m->value), false, 0);
}

// A clicked template link: its window again, with the link's code.
void TemplateRequest(FrameId view, const UiMsgTemplateRequest* m) {
    // The type comes from a chat link, so types past the two known ones are ignored without a log
    // line.
    if (!m || m->templateType >= GMCHAT_TEMPLATE_KINDS_REQUESTED)
        return;
    // Dialog 1 shows skill codes, dialog 0 equipment codes.
    const uint32_t kind = m->templateType == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATE_KIND_CODE_SKILL : TEMPLATE_KIND_CODE_EQUIP;
    // An open dialog would keep showing the previous link's code; it is closed first so that the
    // new record is the one it opens with.
    if (TemplateOpen(view, kind))
        GmViewShowFloatingDialog(view, GmViewTemplateDialog(kind), false, 0);
    GmViewShowFloatingDialog(view, GmViewTemplateDialog(kind), true, (uintptr_t)m);
}

// Presence notices: a friend or guild member coming online or going
// offline, gathered per character by the presence context.
bool FriendOnline(uint32_t status) { return status != 0 && status != FRIEND_STATUS_UNKNOWN; }

// Turns a friend record's change into a coming or going. Without the presence context, which
// gathers the notices, there is nothing to tell.
void FriendPresence(const UiMsgFriendChanged* m) {
    if (!m || !m->record || !PersonContextExists())
        return;
    const FriendRecord& r = *m->record;
    // The record must have been a friend before and after: adding or removing someone changes the
    // category and is not a coming or going. A record without a character name has nobody to
    // announce.
    if (r.category != FRIEND_CATEGORY_FRIEND || m->oldCategory != FRIEND_CATEGORY_FRIEND || !r.characterName[0])
        return;
    const bool online = FriendOnline(r.status);
    // Just a crossing between offline and online counts; a change from one online status to
    // another is silent.
    if (online == FriendOnline(m->oldStatus))
        return;
    (online ? PersonFriendOnline : PersonFriendOffline)(r.friendName, r.characterName);
}

// The same for guild members, who report their presence as an online value with its previous one.
void GuildMemberPresence(const UiMsgGuildMemberStatus* m) {
    if (!m || !m->member || !PersonContextExists())
        return;
    // The member's names fill their arrays without a terminator when full.
    constexpr unsigned NAME = sizeof(m->member->accountName) / sizeof(wchar_t);
    static_assert(NAME == sizeof(m->member->characterName) / sizeof(wchar_t), "one name length");
    // The extra zeroed element ends a name that uses its whole field.
    wchar_t account[NAME + 1] = {}, character[NAME + 1] = {};
    for (unsigned i = 0; i < NAME; ++i) {
        account[i] = m->member->accountName[i];
        character[i] = m->member->characterName[i];
    }
    const bool online = m->member->online != 0;
    if (!character[0] || online == (m->previousOnline != 0))
        return;
    (online ? PersonGuildMemberOnline : PersonGuildMemberOffline)(account, character);
}

// The dialogs of one agent: the conversation and the skill place follow it.
void OpenForTarget(FrameId view, uint32_t index, AgentId agent, const void* record) {
    GmViewCloseTargetDialogs(view);
    GmViewShowFloatingDialog(view, index, true, (uintptr_t)record);
    // Written last, after the old dialogs have closed, so that it names the agent of the dialog
    // opened just now.
    GmViewGetState().dialogTarget = agent;
}

// Speech bubbles: one agent's bubble replaces the one it had (every child of
// the code goes); an agent id past the code range is refused with a log line.
constexpr uint32_t BUBBLE_MS = 3000;
constexpr uint32_t CHANNEL_ALL = 1, CHANNEL_TEAM = 3, CHANNEL_GROUP = 11;

// A duration of 0 is what agent texts pass and chat lines pass BUBBLE_MS; shorten is 1 for
// players' chat. Both go to the bubble unchanged.
void Bubble(FrameId view, AgentId agent, const wchar_t* text, uint32_t durationMs, uint32_t shorten) {
    if (!text)
        return;
    // The child code is the start of the speech range plus the agent id, so a larger id would land
    // on codes belonging to other children.
    if (agent >= AT_AGENT_LIMIT) {
        LogMsg(LOG_WARNING, "Game view: speech of agent %u, past the agent texts' range", agent);
        return;
    }
    const int32_t code = (int32_t)(AT_RANGE_SPEECH + agent);
    GmViewMsgDestroyAll(view, code);
    // Lives until this function returns, so the bubble must take its values while it is created.
    const AtMonologCreate record = {agent, text, durationMs, shorten};
    if (const FrameId bubble = FrameCreate(view, 0, code, AtMonologProc, (uintptr_t)&record, nullptr))
        FrameSetDepthLayer(bubble, AT_DEPTH);
}

// Chat lines over their speakers, except in game maps that show none.
bool BubblesShown() {
    // Both conditions are needed to hide them: outside game maps chat bubbles appear even where
    // the map carries the flag.
    return !(L().missionGetMap() == MISSION_MAP_GAME && (L().missionGetMapFlags() & MAP_FLAG_NO_BUBBLES));
}

// A trade opened by either side: the partner is met (friend category 4); a
// second trade while the dialog is open is logged and ignored.
constexpr uint32_t FRIEND_MET_TRADE = 4;

// The credits: the roll over the view at the mission's prompt (its value the
// chapter) and the browsing dialog on request, each made only when absent.
constexpr int32_t  CHILD_CREDITS_ROLL = 2, CHILD_CREDITS_DIALOG = 3;
constexpr uint32_t STYLE_CREDITS_ROLL = 128, STYLE_CREDITS_DIALOG = 0x1020, CREDITS_DIALOG_FLAGS = 89;
constexpr int32_t  DEPTH_CREDITS_ROLL = -4;
constexpr uint32_t CREDITS_DIALOG_CHAPTER = 5;
// While a roll is showing, a further prompt is ignored and does not switch its chapter.
void CreditsRoll(FrameId view, const UiMsgValue* m) {
    if (!m || FrameGetChild(view, CHILD_CREDITS_ROLL))
        return;
    const FrameId roll = FrameCreate(view, STYLE_CREDITS_ROLL, CHILD_CREDITS_ROLL, UiCreditsProc, 0, nullptr);
    if (!roll)
        return;
    // Starts at zero and is filled in by the view; the roll then covers the view from corner to
    // corner.
    uint32_t width = 0, height = 0;
    GmViewGetSize(&width, &height);
    FrameSetRect(roll, {0, 0}, {(float)width, (float)height});
    FrameSetDepthLayer(roll, DEPTH_CREDITS_ROLL);
    // The chapter travels as a number in the pointer argument; nothing is read through it.
    FrameSendMsg(roll, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)(uintptr_t)m->value, nullptr);
}

// Shows a fixed chapter, unlike the roll, which takes its chapter from the message.
void CreditsDialog(FrameId view) {
    if (FrameGetChild(view, CHILD_CREDITS_DIALOG))
        return;
    const FrameId dialog = FrameCreate(view, STYLE_CREDITS_DIALOG, CHILD_CREDITS_DIALOG, UiCreditsProc, 0, nullptr);
    if (!dialog)
        return;
    FrameAddClass(dialog, UiCtlDlgProc, CREDITS_DIALOG_FLAGS);
    FrameSetRect(dialog, {362, 234}, {300, 300});
    FrameSendMsg(dialog, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)(uintptr_t)CREDITS_DIALOG_CHAPTER, nullptr);
}

// The party may start: the ready notice, a box whose OK opens the party
// battle dialog (GmViewChildNotify).  The allowed code shows it without its
// icon.
constexpr uint32_t PARTY_TEXT_KIND_READY = 8;
void PartyReady(FrameId view, const UiMsgPartyText* m) {
    // Other kinds of party text, and a party without the flag, are ordinary cases and pass
    // silently; a ready notice without a text is logged below.
    if (!m || m->kind != PARTY_TEXT_KIND_READY || !LinksGet<GmViewMsgLinks>().partyGetFlag7())
        return;
    if (!m->text) {
        LogMsg(LOG_WARNING, "Game view: party ready notice %u without a text", m->code);
        return;
    }
    // A newer notice replaces the older box, so its OK answers the latest one.
    if (const FrameId old = FrameGetChild(view, GMVIEW_CHILD_PARTY_READY))
        FrameDestroy(old);
    UiMessageBoxCreate(view, GMVIEW_CHILD_PARTY_READY, m->text, m->code == PARTY_CODE_ALLOWED, false);
}

// Opens the trade dialog, together with the inventory when the partner did not start the trade.
// The form chosen depends on the same question.
void TradeOpened(FrameId view, const UiMsgTradeOpened* m) {
    if (!m)
        return;
    // Checked first, so an ignored trade neither counts as a meeting nor disturbs the open
    // dialog's layout.
    if (DialogFrame(view, GMVIEW_DLG_TRADE)) {
        LogMsg(LOG_WARNING, "Game view: a trade with player %u while the trade dialog is open, ignored", m->partner);
        return;
    }
    // A partner without an agent here is dropped silently, before the meeting is recorded.
    if (!L().playerGetAgent(m->partner))
        return;
    // A missing or empty name skips the friend list but does not stop the trade.
    if (const wchar_t* name = L().playerGetCharName(m->partner); name && *name)
        L().friendMet(name, FRIEND_MET_TRADE);
    const wchar_t* form = L"GmView-Trade-Prompt";
    // The prompt form is the default. For a trade the player began, the inventory opens too, the
    // trade button is withdrawn and the full trade form takes its place.
    if (!m->byPartner) {
        GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
        GmViewShowTradeButton(view, false);
        form = L"GmView-Trade";
    }
    // Applied here and again at the end, because the dialog does not exist yet at this point: the
    // second pass is the one that finds it among the children.
    FrameApplyForm(view, form);
    // The dialog keeps its partner: a request to another player replaces it.
    if (const FrameId trade = GmViewShowFloatingDialog(view, GMVIEW_DLG_TRADE, true, (uintptr_t)m))
        FrameSetUserData(trade, m->partner);
    FrameApplyForm(view, form);
}

// The score summary across the top of the view: made by the first summary
// of a match, fed by the later ones.
constexpr uint32_t STYLE_SCORE_SUMMARY = 0x100;
constexpr int32_t  DEPTH_SCORE_SUMMARY = 3;
void ScoreSummary(FrameId view, const UiMsgScoreSummary* m) {
    if (!m)
        return;
    // A window that is already there gets the new summary by message and keeps its place; just the
    // first summary goes in as the creation parameter.
    if (const FrameId summary = FrameGetChild(view, GMVIEW_CHILD_SCORE_SUMMARY)) {
        FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, m, nullptr);
        return;
    }
    if (const FrameId summary = FrameCreate(view, STYLE_SCORE_SUMMARY, GMVIEW_CHILD_SCORE_SUMMARY, ScoreSummaryProc,
                                            (uintptr_t)m, L"ScoreSummary")) {
        FrameSetDepthLayer(summary, DEPTH_SCORE_SUMMARY);
        FrameApplyForm(view, L"GmView-Score");
    }
}

}  // namespace gmviewmsg

using namespace gmviewmsg;

// Lends the name lookup, with its fallback for invalid agents, to code outside this unit.
void GmViewMsgAgentName(AgentId agent, TArray<wchar_t>* out) { AgentName(agent, out); }

// Sets up a full-screen effect from a preset scaled by strength. It does nothing while
// post-processing is off.
void GmViewScreenEffect(uint32_t kind, float strength) {
    const GmViewMsgLinks& links = L();
    if (!links.ppIsEnabled())
        return;
    // Zero ends the effect and is tested before the kind, so a request to switch off works even
    // with a kind outside the table.
    if (strength == 0) {
        links.ppSetStrength(1);
        return;
    }
    // A NaN is not equal to 0 and so gets as far as this test, which keeps it out of the sums
    // below.
    if (kind >= GMVIEW_SCREEN_EFFECTS || !isfinite(strength)) {
        LogMsg(LOG_WARNING, "Game view: screen effect %u at %f, ignored", kind, (double)strength);
        return;
    }
    const Preset& p = PRESETS[kind];
    // Kind 0 follows the strength directly; the others use its square and so build up more slowly:
    // 0.5 becomes 0.25.
    const float   s = kind ? strength * strength : strength;
    // The near value scales from 0 and the far one from 1, so a weak effect changes little. For
    // kind 1 at strength 0.5 that gives 0.8 * 0.25 = 0.2 and 0.02 * 0.25 + 1 = 1.005.
    links.ppSetRange(p.a * s, (p.b - 1) * s + 1);
    links.ppSetTint(p.f * s, p.color, 1);
    links.ppSetGlow(p.c * s, p.d, p.e);
    links.ppRampStrength(1);
}

// Subscribes the view to what GmViewMsgHandle answers and resets the state kept between messages.
// The skill trace is switched separately by GmViewMsgTraceEnable.
void GmViewMsgSubscribe(FrameId view, bool observer) {
    // A case in GmViewMsgHandle also needs its id here or in one of the calls below the loop;
    // without it the broadcast does not reach the view.
    const uint32_t ids[] = {
        UI_MSG_ACCOUNT_UNLOCK_CHANGED, UI_MSG_AGENT_REMOVED,  UI_MSG_CONTROLLED_AGENT_CHANGED,
        UI_MSG_SCREEN_EFFECT,          UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_AI_MODE_CHANGED,
        UI_MSG_EFFECT_ADDED,           UI_MSG_EFFECT_REMOVED, UI_MSG_CAMERA_QUERY,
        UI_MSG_MARKER_FOLLOWED,        UI_MSG_CINEMATIC_VALUES, UI_MSG_CAMERA_EFFECT_START,
        UI_MSG_AGENT_PULSE,            UI_MSG_VIEW_POSITION,  UI_MSG_CINEMATIC_START,
        UI_MSG_CINEMATIC_END,          UI_MSG_CHAT_LINE,      UI_MSG_OWN_AGENT_DIED,
        UI_MSG_OWN_AGENT_RISEN,
        UI_MSG_GUILD_INVITE_ADDED,     UI_MSG_BAG_ITEM_REMOVED, UI_MSG_ITEM_DESTROYED,
        UI_MSG_ITEM_PICKED_UP,         UI_MSG_ITEM_CHANGED,   UI_MSG_ITEM_FILES_READY,
        UI_MSG_PARTY_NOTICE,           PREF_MSG_FLAG, UI_MSG_QUEST_ADDED,
        UI_MSG_CUSTOMIZE_WINDOWS,      UI_MSG_EXAMINE_TOGGLE, UI_MSG_QUERY_ACTIONS_SUPPRESSED,
        UI_MSG_PARTY_PLAYER_ADD,       UI_MSG_PARTY_MEMBERSHIP_LOCKED, UI_MSG_PARTY_SEARCH_REQUEST_IN,
        UI_MSG_ITEM_NOTICE_357,        UI_MSG_ITEM_NOTICE_358,
        UI_MSG_TEMPLATE_CLOSE,         UI_MSG_TEMPLATE_QUERY_OPEN, UI_MSG_TEMPLATE_LOAD_OPEN,
        UI_MSG_TEMPLATE_MANAGE_OPEN,   UI_MSG_TEMPLATE_SAVE_OPEN, UI_MSG_TEMPLATE_REQUEST,
        UI_MSG_OPEN_INV_ACCOUNT,       UI_MSG_OPEN_AUTO_TOURN, UI_MSG_OPEN_FEAT_BOARD,
        UI_MSG_OPEN_HAIR_STYLE,        UI_MSG_OPEN_MERCENARY_ROSTER, UI_MSG_OPEN_CHAR_SELECT_PROMPT,
        UI_MSG_HELP_GUIDE_OPEN,        UI_MSG_PARTY_SEARCH_TOGGLE, UI_MSG_PARTY_FLAG5_SET,
        UI_MSG_PARTY_BATTLE_GUIDE_SHOW, UI_MSG_DECK_BUILDER_TOGGLE,
        UI_MSG_SKILL_CAPTURE,          UI_MSG_VOTE,           UI_MSG_SKILL_PLACE,
        UI_MSG_NPC_DIALOG_TEXT,        UI_MSG_UPGRADE_OPEN,   UI_MSG_UPGRADE_CLOSE,
        UI_MSG_SALVAGE_CLOSE,          UI_MSG_SKILL_TOME_OPEN, UI_MSG_DIALOG_DRAGGED,
        UI_MSG_AGENT_TEXT,             UI_MSG_CHAT_LINE_AGENT, UI_MSG_CHAT_LINE_PLAYER,
        UI_MSG_TRADE_OPENED,           UI_MSG_ANIM_MONITOR_UPDATE, UI_MSG_GIVE_ITEM_TO_AGENT,
        UI_MSG_ITEM_MOVE_TO_BAG,       UI_MSG_MISSION_PRIVILEGES, UI_MSG_AGENT_HOVER,
        UI_MSG_FRIEND_CHANGED,         UI_MSG_GUILD_MEMBER_STATUS, UI_MSG_DISTRICT_CHANGED,
        UI_MSG_ITEM_TOOL_USE,          UI_MSG_ITEM_NOTICE_361, UI_MSG_PARTY_TEXT,
        UI_MSG_ATTRIBUTE_CHANGED,      UI_MSG_ATTRIBUTE_REMOVED, UI_MSG_DYE_OPEN,
        UI_MSG_MISSION_PROMPT,         UI_MSG_CREDITS_OPEN,
        UI_MSG_SCORE_SUMMARY,
        // Heard and ignored: the windows that show them subscribe themselves.
        UI_MSG_MISSION_CLOCK_REMOVED,  UI_MSG_MISSION_CLOCK_CHANGED, UI_MSG_ITEM_NOTICE_356,
        UI_MSG_ITEM_NOTICE_364,        UI_MSG_PARTY_TEXT_VALUE,
    };
    for (uint32_t id : ids)
        FrameMsgSubscribe(view, id);
    // A player meets the party; an observer's party window follows 0x10000129.
    FrameMsgSubscribe(view, observer ? UI_MSG_PARTY_FLAG8_SET : UI_MSG_PARTY_CLIENT_CHANGED);
    // These two add the ids that the default branch of GmViewMsgHandle passes to
    // GmViewMsgAgentHandle and GmViewMsgDialogHandle.
    GmViewMsgAgentSubscribe(view);
    GmViewMsgDialogSubscribe(view);
    s_state = {};
}

// Both ends of the id range are included. Switching on adds a subscription each time, so each
// switch on should be matched by one switch off.
void GmViewMsgTraceEnable(FrameId view, bool on) {
    for (uint32_t id = TRACE_FIRST; id <= TRACE_LAST; ++id) {
        if (on)
            FrameMsgSubscribe(view, id);
        else
            FrameMsgUnsubscribe(view, id);
    }
}

// Can be true for a game master alone: the toggle refuses others, and losing the privilege clears
// it.
bool GmViewMsgExamineMode() { return s_state.examine; }

// Called for the view's timers; codes other than the error line's are left to other handlers.
void GmViewMsgTimer(FrameId view, uint32_t code) {
    if (code != GMVIEW_TIMER_ERROR)
        return;
    // The line may already be gone. The fade takes it from full to no opacity and destroys it at
    // the end, so there is no second timer to wait for.
    if (const FrameId line = FrameGetChild(view, GMVIEW_CHILD_ERROR))
        FrameFadeOpacity(line, 1, 0, ERROR_FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Handles one message and reports through answered whether it was taken; the return value is 0
// either way. Messages with a case count as taken even if their payload is missing or refused, and
// the rest depends on the two helpers in the default branch.
int32_t GmViewMsgHandle(FrameId view, uint32_t msgId, const void* payload, void* reply, bool* answered) {
    const GmViewMsgLinks& links = L();
    bool took = true;
    // A range test ahead of the switch, so the trace ids do not need a case each.
    if (msgId >= TRACE_FIRST && msgId <= TRACE_LAST) {
        // The five ids carry other payloads for other windows; the trace
        // reads the agent and skill they all begin with.
        SkillTrace(msgId, (const UiMsgAgentSkill*)payload);
        if (answered)
            *answered = true;
        return 0;
    }
    switch (msgId) {
    case UI_MSG_ACCOUNT_UNLOCK_CHANGED: AccountFeature(UiMsgPayload<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(msgId, payload)); break;
    case UI_MSG_AGENT_REMOVED:
        // The pattern of most cases: the payload is read through the type tied to the message id,
        // and a null one is skipped.
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_AGENT_REMOVED>(msgId, payload))
            links.camOnAgentRemoved(m->agent);
        break;
    case UI_MSG_CONTROLLED_AGENT_CHANGED:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_CONTROLLED_AGENT_CHANGED>(msgId, payload))
            links.camSetAgent(m->agent);
        break;
    case UI_MSG_DISTRICT_CHANGED:
        if (const UiMsgDistrict* m = UiMsgPayload<UI_MSG_DISTRICT_CHANGED>(msgId, payload))
            GmViewDistrictSet(view, (int32_t)m->district);
        break;
    case UI_MSG_SCREEN_EFFECT:
        if (const UiMsgScreenEffect* m = UiMsgPayload<UI_MSG_SCREEN_EFFECT>(msgId, payload))
            GmViewScreenEffect(m->value, m->strength);
        break;
    case UI_MSG_HERO_ACTIVATED: FreePointsReminder(UiMsgPayload<UI_MSG_HERO_ACTIVATED>(msgId, payload)); break;
    case UI_MSG_HERO_AI_MODE_CHANGED: HeroModeChanged(UiMsgPayload<UI_MSG_HERO_AI_MODE_CHANGED>(msgId, payload)); break;
    case UI_MSG_EFFECT_ADDED:
        // Camera effects are taken just for the agent the player controls; a zero agent is
        // excluded, or it would match when nothing is controlled.
        if (const UiMsgEffectAdded* m = UiMsgPayload<UI_MSG_EFFECT_ADDED>(msgId, payload))
            if (m->buff && m->agent && m->agent == links.avGetControlled())
                links.camAddEffect({m->buff->skill, m->buff->value, m->buff->buffId});
        break;
    case UI_MSG_EFFECT_REMOVED:
        // Removal goes by the buff's id and does not test the agent.
        if (const UiMsgBuff* m = UiMsgPayload<UI_MSG_EFFECT_REMOVED>(msgId, payload))
            links.camRemoveEffect(m->buffId);
        break;
    case UI_MSG_CAMERA_QUERY: CameraQuery(UiMsgPayload<UI_MSG_CAMERA_QUERY>(msgId, payload)); break;
    case UI_MSG_MARKER_FOLLOWED:
        if (const UiMsgMarkerFollowed* m = UiMsgPayload<UI_MSG_MARKER_FOLLOWED>(msgId, payload))
            links.camSetMarker(m->markerId);
        break;
    case UI_MSG_CINEMATIC_VALUES:
        if (const UiMsgCinematicValues* m = UiMsgPayload<UI_MSG_CINEMATIC_VALUES>(msgId, payload))
            links.camShake(m->f1, m->f2);
        break;
    case UI_MSG_CAMERA_EFFECT_START:
        if (const UiMsgCameraEffect* m = UiMsgPayload<UI_MSG_CAMERA_EFFECT_START>(msgId, payload))
            links.camShakeSpline(m->amount, m->scale, m->seconds);
        break;
    case UI_MSG_AGENT_PULSE: ShakeFromAgent(UiMsgPayload<UI_MSG_AGENT_PULSE>(msgId, payload)); break;
    case UI_MSG_VIEW_POSITION: ShakeFromPoint(UiMsgPayload<UI_MSG_VIEW_POSITION>(msgId, payload)); break;
    case UI_MSG_CINEMATIC_START: CinematicStart(view); break;
    case UI_MSG_CINEMATIC_END: CinematicEnd(view); break;
    case UI_MSG_ANIM_MONITOR_UPDATE: AnimReport(view, (const UiMsgAnimReport*)payload); break;
    case UI_MSG_CHAT_LINE:
        // The chat window shows the line itself; here just the error channel matters, and a line
        // without text would make an empty error.
        if (const UiMsgChatLine* m = UiMsgPayload<UI_MSG_CHAT_LINE>(msgId, payload))
            if (m->channel == CHANNEL_ERROR && m->codedText)
                ErrorLine(view, m->codedText);
        break;
    case UI_MSG_OWN_AGENT_DIED: {
        // The camera orbits the body even when post-processing is off; just the darkening below
        // depends on it.
        links.camSetMode(GMCAM_MODE_ORBIT, 1);
        if (!links.ppIsEnabled())
            break;
        const uint8_t black[3] = {0, 0, 0};
        // Turns the picture towards black and lets it build up slowly, where an ordinary effect
        // ramps with 1. UI_MSG_OWN_AGENT_RISEN puts the strength back.
        links.ppSetTint(0, black, 0.4f);
        links.ppRampStrength(4);
        break;
    }
    case UI_MSG_OWN_AGENT_RISEN:
        // Undoes the death view. Automatic running is cancelled too, so the character does not set
        // off by itself on rising.
        links.camSetMode(GMCAM_MODE_ORBIT, 0);
        GmWalkCancelAutoRun();
        if (links.ppIsEnabled())
            links.ppSetStrength(1);
        break;
    case UI_MSG_GUILD_INVITE_ADDED: GuildInviteAdded(UiMsgPayload<UI_MSG_GUILD_INVITE_ADDED>(msgId, payload)); break;
    case UI_MSG_BAG_ITEM_REMOVED:
        // An icon is released when its item leaves the bag or is destroyed, and merely
        // invalidated, to be drawn again, when the item changes or its files arrive.
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            links.iconRelease(m->itemId);
        break;
    case UI_MSG_ITEM_DESTROYED:
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_DESTROYED>(msgId, payload))
            links.iconRelease(m->itemId);
        break;
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_ITEM_FILES_READY:
        if (payload)
            links.iconInvalidate(((const UiMsgItem*)payload)->itemId);
        break;
    case UI_MSG_ITEM_PICKED_UP: FirstPickup(UiMsgPayload<UI_MSG_ITEM_PICKED_UP>(msgId, payload)); break;
    case UI_MSG_SCORE_SUMMARY: ScoreSummary(view, UiMsgPayload<UI_MSG_SCORE_SUMMARY>(msgId, payload)); break;
    case UI_MSG_PARTY_NOTICE:
        if (const UiMsgPartyCode* m = UiMsgPayload<UI_MSG_PARTY_NOTICE>(msgId, payload))
            Print(CHANNEL_ERROR, m->codedText);
        break;
    case PREF_MSG_FLAG: PrefFlagChanged((const PrefMsg*)payload); break;
    case UI_MSG_QUEST_ADDED: QuestAdded(UiMsgPayload<UI_MSG_QUEST_ADDED>(msgId, payload)); break;
    case UI_MSG_PARTY_CLIENT_CHANGED: PartyChanged(view, UiMsgPayload<UI_MSG_PARTY_CLIENT_CHANGED>(msgId, payload)); break;
    case UI_MSG_PARTY_PLAYER_ADD:
        if (const UiMsgPartyPlayer* m = UiMsgPayload<UI_MSG_PARTY_PLAYER_ADD>(msgId, payload))
            if (m->player)
                MetPlayer(m->player->playerId);
        break;
    case UI_MSG_PARTY_MEMBERSHIP_LOCKED:
        MembershipLocked(view, UiMsgPayload<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(msgId, payload));
        break;
    case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        SearchRequest(UiMsgPayload<UI_MSG_PARTY_SEARCH_REQUEST_IN>(msgId, payload));
        break;
    case UI_MSG_ITEM_NOTICE_357:
    // These notices need no decision from the player, so the confirmation goes back at once
    // without a box.
    case UI_MSG_ITEM_NOTICE_358: links.itemSalvageConfirm(); break;
    case UI_MSG_TEMPLATE_CLOSE: TemplateClose(view, UiMsgPayload<UI_MSG_TEMPLATE_CLOSE>(msgId, payload)); break;
    case UI_MSG_TEMPLATE_QUERY_OPEN:
        if (const UiMsgValue* m = UiMsgPayload<UI_MSG_TEMPLATE_QUERY_OPEN>(msgId, payload))
            if (reply && TemplateKindValid(m->value))
                *(uint32_t*)reply = TemplateOpen(view, m->value) ? 1 : 0;
        break;
    case UI_MSG_TEMPLATE_LOAD_OPEN:
        // Templates are not loaded in a game map. Elsewhere a non-zero value opens dialog kind 2
        // and zero opens kind 3.
        if (const UiMsgTemplateOpen* m = UiMsgPayload<UI_MSG_TEMPLATE_LOAD_OPEN>(msgId, payload))
            if (links.missionGetMap() != MISSION_MAP_GAME)
                TemplateOpenUnlessOpen(view, m->value ? 2 : 3, m);
        break;
    case UI_MSG_TEMPLATE_MANAGE_OPEN:
        TemplateOpenUnlessOpen(view, TEMPLATE_KIND_MANAGE, payload);
        break;
    case UI_MSG_TEMPLATE_SAVE_OPEN:
        // Saving has no such limit on the map: a non-zero value gives kind 5 and zero gives kind
        // 6.
        if (const UiMsgTemplateOpen* m = UiMsgPayload<UI_MSG_TEMPLATE_SAVE_OPEN>(msgId, payload))
            TemplateOpenUnlessOpen(view, m->value ? 5 : 6, m);
        break;
    case UI_MSG_TEMPLATE_REQUEST: TemplateRequest(view, UiMsgPayload<UI_MSG_TEMPLATE_REQUEST>(msgId, payload)); break;
    case UI_MSG_GIVE_ITEM_TO_AGENT:
        if (const UiMsgItemToAgent* m = UiMsgPayload<UI_MSG_GIVE_ITEM_TO_AGENT>(msgId, payload))
            LinksGet<GmViewLinks>().charItemGive(m->agent, m->itemId);
        break;
    case UI_MSG_ITEM_MOVE_TO_BAG: MoveToBag(view, UiMsgPayload<UI_MSG_ITEM_MOVE_TO_BAG>(msgId, payload)); break;
    case UI_MSG_OPEN_INV_ACCOUNT: GmViewShowFloatingDialog(view, DLG_ACCOUNT_STORAGE, true, (uintptr_t)payload); break;
    case UI_MSG_OPEN_AUTO_TOURN: GmViewShowFloatingDialog(view, GMVIEW_DLG_AUTO_TOURN, true, (uintptr_t)payload); break;
    case UI_MSG_OPEN_FEAT_BOARD:
        // An open board is left as it is, so a repeated message does not reload it under the
        // player.
        if (!DialogFrame(view, DLG_FEAT_BOARD))
            GmViewShowFloatingDialog(view, DLG_FEAT_BOARD, true, (uintptr_t)payload);
        break;
    case UI_MSG_OPEN_HAIR_STYLE: GmViewShowFloatingDialog(view, DLG_HAIR_STYLE, true, 0); break;
    case UI_MSG_HELP_GUIDE_OPEN: GmViewShowFloatingDialog(view, GMVIEW_DLG_HELP_GUIDE, true, 0); break;
    case UI_MSG_PARTY_SEARCH_TOGGLE: GmViewToggleFloatingDialog(view, GMVIEW_DLG_PARTY_SEARCH, 0); break;
    case UI_MSG_DECK_BUILDER_TOGGLE:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_DECK_BUILDER_TOGGLE>(msgId, payload))
            GmViewToggleFloatingDialog(view, GMVIEW_DLG_DECK_BUILDER, (uintptr_t)m);
        break;
    case UI_MSG_PARTY_FLAG5_SET: RedirectBar(view); break;
    case UI_MSG_PARTY_BATTLE_GUIDE_SHOW:
        if (const UiMsgValue* m = UiMsgPayload<UI_MSG_PARTY_BATTLE_GUIDE_SHOW>(msgId, payload))
            if (L().partyGetFlag7())
                GmViewShowFloatingDialog(view, GMVIEW_DLG_PARTY_BATTLE, m->value != 0, 0);
        break;
    case UI_MSG_OPEN_MERCENARY_ROSTER: GmViewShowFloatingDialog(view, GMVIEW_DLG_MERCENARY_ROSTER, true, 0); break;
    case UI_MSG_OPEN_CHAR_SELECT_PROMPT: UiMsgBroadcast<UI_MSG_CHAR_SELECT_PROMPT>({1}); break;
    case UI_MSG_SKILL_CAPTURE:
        if (const UiMsgSkillCapture* m = UiMsgPayload<UI_MSG_SKILL_CAPTURE>(msgId, payload))
            if (GmSkillCaptureOfferValid(*m)) {
                CloseTelling(view, DLG_SKILL_CAPTURE);
                GmViewShowFloatingDialog(view, DLG_SKILL_CAPTURE, true, (uintptr_t)m);
            }
        break;
    case UI_MSG_VOTE: GmViewShowFloatingDialog(view, DLG_VOTE, true, (uintptr_t)payload); break;
    case UI_MSG_SKILL_PLACE:
        if (const UiMsgSkillPlace* m = UiMsgPayload<UI_MSG_SKILL_PLACE>(msgId, payload)) {
            // Must precede OpenForTarget, which begins by closing the target's dialogs: this way
            // the open one gets to report how it ended.
            CloseTelling(view, DLG_SKILL_PLACE);
            OpenForTarget(view, DLG_SKILL_PLACE, m->agent, m);
        }
        break;
    case UI_MSG_NPC_DIALOG_TEXT:
        if (const UiMsgNpcDialogText* m = UiMsgPayload<UI_MSG_NPC_DIALOG_TEXT>(msgId, payload)) {
            // A message without text is the sign that the conversation is over and closes the
            // dialog.
            if (m->codedText && *m->codedText)
                OpenForTarget(view, GMVIEW_DLG_NPC_INTERACT, m->agent, m);
            else
                GmViewShowFloatingDialog(view, GMVIEW_DLG_NPC_INTERACT, false, 0);
        }
        break;
    // An upgrade: the component dropped on its target is remembered and
    // offered to the server, the server's answer names the target, and its
    // proposal opens the confirmation with what was remembered.
    case UI_MSG_ITEM_TOOL_USE:
        if (const UiMsgItemToolUse* m = UiMsgPayload<UI_MSG_ITEM_TOOL_USE>(msgId, payload)) {
            // Kept in the view's state because the two later steps do not bring these values
            // along: the next notice reads the target from here, and UI_MSG_UPGRADE_OPEN passes
            // the whole record to the dialog. It is stored before the request is sent, so the
            // answer finds it filled in.
            GmViewGetState().upgrade = {m->componentId, m->mode, m->componentId, m->targetId};
            ItemCliUpgradeSelect(m->mode, m->componentId);
        }
        break;
    case UI_MSG_ITEM_NOTICE_361: {
        const uint32_t target = GmViewGetState().upgrade.targetItem;
        // The target may have been lost while the server was answering; then nothing is selected.
        if (target && ItemCliValidate(target))
            ItemCliUpgradeSelectTarget(ItemCliGetInventoryId(target), target);
        break;
    }
    // A dye dropped on an item with an equip slot: the dye window mixes for it.
    case UI_MSG_DYE_OPEN:
        if (const UiMsgDyeOpen* m = UiMsgPayload<UI_MSG_DYE_OPEN>(msgId, payload)) {
            const ItemData* dye = ItemCliGetData(m->dyeId);
            // The first item must really be a dye and the second must accept one, whatever the
            // drop claimed.
            if (dye && dye->type == DYE_ITEM_TYPE && GmItemIsDyeable(m->targetId))
                GmViewShowFloatingDialog(view, DLG_DYE, true, (uintptr_t)m);
            else
                LogMsg(LOG_WARNING, "Dye %u for item %u refused", m->dyeId, m->targetId);
        }
        break;
    case UI_MSG_UPGRADE_OPEN:
        // Points into the view's state and not at a local, so the record stays in place after this
        // call.
        if (GmViewGetState().upgrade.upgradeItem)
            GmViewShowFloatingDialog(view, DLG_UPGRADE, true, (uintptr_t)&GmViewGetState().upgrade);
        else
            LogMsg(LOG_WARNING, "Upgrade offered without an upgrade under way");
        break;
    case UI_MSG_UPGRADE_CLOSE:
        // Closing is asked for just when the dialog is open, so a close that crosses with the
        // player's own does nothing.
        if (DialogFrame(view, DLG_UPGRADE))
            GmViewShowFloatingDialog(view, DLG_UPGRADE, false, 0);
        break;
    case UI_MSG_SALVAGE_CLOSE:
        if (DialogFrame(view, DLG_SALVAGE))
            GmViewShowFloatingDialog(view, DLG_SALVAGE, false, 0);
        break;
    case UI_MSG_SKILL_TOME_OPEN:
        if (const UiMsgSkillTome* m = UiMsgPayload<UI_MSG_SKILL_TOME_OPEN>(msgId, payload))
            if (ItemCliGetData(m->itemId) && GmSkillTomeOfferValid(*m))
                GmViewShowFloatingDialog(view, DLG_SKILL_TOME, true, (uintptr_t)m);
        break;
    case UI_MSG_DIALOG_DRAGGED:
        if (const UiMsgFrame* m = UiMsgPayload<UI_MSG_DIALOG_DRAGGED>(msgId, payload))
            GmViewSaveDialogPlacement(view, m->frameId);
        break;
    case UI_MSG_AGENT_TEXT:
        // These texts are not filtered by map or channel, unlike the chat lines below; a cinematic
        // silences them by dropping the subscription.
        if (const UiMsgAgentText* m = UiMsgPayload<UI_MSG_AGENT_TEXT>(msgId, payload))
            Bubble(view, m->agent, m->codedText, 0, 0);
        break;
    case UI_MSG_CHAT_LINE_AGENT:
        if (const UiMsgChatLineAgent* m = UiMsgPayload<UI_MSG_CHAT_LINE_AGENT>(msgId, payload))
            if (!m->reserved && (m->channel == CHANNEL_ALL || m->channel == CHANNEL_GROUP) && BubblesShown())
                Bubble(view, m->agent, m->codedText, BUBBLE_MS, 0);
        break;
    case UI_MSG_CHAT_LINE_PLAYER:
        if (const UiMsgChatLinePlayer* m = UiMsgPayload<UI_MSG_CHAT_LINE_PLAYER>(msgId, payload))
            if ((m->channel == CHANNEL_ALL || m->channel == CHANNEL_TEAM || m->channel == CHANNEL_GROUP) &&
                BubblesShown())
                if (const AgentId agent = links.playerGetAgent(m->playerId))
                    Bubble(view, agent, m->codedText, BUBBLE_MS, 1);
        break;
    case UI_MSG_TRADE_OPENED: TradeOpened(view, UiMsgPayload<UI_MSG_TRADE_OPENED>(msgId, payload)); break;
    case UI_MSG_PARTY_TEXT: PartyReady(view, UiMsgPayload<UI_MSG_PARTY_TEXT>(msgId, payload)); break;
    case UI_MSG_MISSION_PROMPT: CreditsRoll(view, UiMsgPayload<UI_MSG_MISSION_PROMPT>(msgId, payload)); break;
    case UI_MSG_CREDITS_OPEN: CreditsDialog(view); break;
    // The skill lists open an attribute's group while the agent has points in it.
    case UI_MSG_ATTRIBUTE_CHANGED:
        if (const UiMsgAttribute* m = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload))
            if (m->attrib)
                SkillListContextOnAttribute(m->agent, m->attrib->id);
        break;
    case UI_MSG_ATTRIBUTE_REMOVED:
        if (const UiMsgAttributeRemoved* m = UiMsgPayload<UI_MSG_ATTRIBUTE_REMOVED>(msgId, payload))
            SkillListContextOnAttribute(m->agent, m->attribute);
        break;
    case UI_MSG_FRIEND_CHANGED: FriendPresence(UiMsgPayload<UI_MSG_FRIEND_CHANGED>(msgId, payload)); break;
    case UI_MSG_GUILD_MEMBER_STATUS:
        GuildMemberPresence(UiMsgPayload<UI_MSG_GUILD_MEMBER_STATUS>(msgId, payload));
        break;
    case UI_MSG_PARTY_FLAG8_SET:
    case UI_MSG_MISSION_CLOCK_REMOVED:
    case UI_MSG_MISSION_CLOCK_CHANGED:
    case UI_MSG_ITEM_NOTICE_356:
    case UI_MSG_ITEM_NOTICE_364:
    case UI_MSG_PARTY_TEXT_VALUE: break;
    case UI_MSG_CUSTOMIZE_WINDOWS:
        if (reply)
            GmViewCustomizeAnswer(view, (UiMsgCustomizeWindows*)reply);
        break;
    case UI_MSG_MISSION_PRIVILEGES:
        // Game-master keys and start-menu items come and go with the
        // privileges; examine mode is a game master's only.
        FrameUnregisterKeys(view);
        GmViewRegisterKeys(view);
        GmViewCreateStartMenuIcons(view);
        // Cleared here since the toggle below refuses anyone who is not a game master, who could
        // then not switch it off.
        if (!links.missionIsGameMaster())
            s_state.examine = false;
        break;
    case UI_MSG_AGENT_HOVER:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_AGENT_HOVER>(msgId, payload)) {
            // An agent hovered through a window sets the flag and becomes the hovered one. Zero
            // clears the flag and leaves the hovered agent to be updated elsewhere.
            if (m->agent) {
                GmViewFlagsChange(GMVIEW_FLAG_HIGHLIGHT_OUTSIDE, 0);
                LinksGet<GmViewLinks>().avSelectSetHover(m->agent);
            } else {
                GmViewFlagsChange(0, GMVIEW_FLAG_HIGHLIGHT_OUTSIDE);
            }
        }
        break;
    case UI_MSG_EXAMINE_TOGGLE:
        if (!links.missionIsGameMaster())
            break;
        s_state.examine = !s_state.examine;
    {
        TArray<wchar_t> line;
        // The notice is plain English rather than a text id, so it has to be wrapped as a literal;
        // the buffer must last until it has been printed.
        Literal(s_state.examine ? L"Examine mode enabled." : L"Examine mode disabled.", &line);
        Print(CHANNEL_NOTICE, line.Ptr());
        break;
    }
    case UI_MSG_QUERY_ACTIONS_SUPPRESSED:
        if (reply)
            *(uint32_t*)reply = (GmViewFlagsChange(0, 0) & VIEW_SUPPRESS_ACTIONS) ? 1 : 0;
        break;
    // The agent messages are tried first; the dialog handler is asked just when they do not take
    // the message.
    default: took = GmViewMsgAgentHandle(view, msgId, payload) || GmViewMsgDialogHandle(view, msgId, payload);
    }
    // A message nobody took leaves answered as it was, so an earlier handler's true is not
    // overwritten.
    if (answered && took)
        *answered = true;
    return 0;
}
