// The game view's side of the notices: the queues they wait in, and the
// messages that put blurbs, notify texts, hints and unlocks into them, show
// the label and the screen overlay and start the celebration.  Ids and
// records from servers are bounded here before any constant lookup.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uiframequeue.h"

namespace gmhudmsg {

// Turns the messages the game view hears into frames beneath it. GmHudMsgHandle decodes one
// message and passes it to Overlay, Hint, Quest or Unlock, or deals with the label and the notify
// text itself. Hints, notify texts and unlocks go into queue children, while the overlay, the
// label and the quest window are direct children of the view. GmHudMsgSubscribe has to run after
// the blurb queue exists, because it puts the blurb there. The code counters for unlocks and
// notify texts are shared by the whole program, not kept per view.
constexpr uint32_t STYLE_QUEST = 128, STYLE_OVERLAY = 128, STYLE_UNLOCK_QUEUE = UI_FRAME_QUEUE_STYLE_TRANSIENT;
constexpr int32_t  DEPTH_QUEST = 6, DEPTH_OVERLAY = 1;
constexpr float    OVERLAY_FROM = 0.5f, OVERLAY_SECONDS = 0.25f;
constexpr int32_t  BLURB_CODE = 0;

// A queue frame of a fixed priority as a child of the view's table.
template <uint32_t Priority> int32_t QueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The creation gets this record in place of the caller's payload, so the view's table need
        // not carry the priority. Each Priority has its own static record, which outlives the
        // call.
        static const UiFrameQueueCreate s_record = {Priority};
        const FrameMsgCreate create = {(uintptr_t)&s_record};
        return UiFrameQueueProc(hdr, &create, reply);
    }
    return UiFrameQueueProc(hdr, payload, reply);
}

// A code outside the direct children reads as not hidden and never becomes an index into hidden[].
bool HiddenByPlayer(int32_t code) {
    return code >= 0 && code < GMVIEW_CHILDREN_DIRECT && (GmViewGetState().hidden[code] & GMVIEW_SHOW_CUSTOMIZE);
}

// Unlock and notify entries take codes of their own in their queues.
int32_t s_unlockCode = 0, s_notifyCode = 0;

// The queue is made on the first unlock and again whenever it is gone, so no other code has to
// create it beforehand.
void Unlock(FrameId view, const GmUnlock& unlock) {
    FrameId queue = FrameGetChild(view, GM_HUD_CHILD_UNLOCK);
    if (!queue) {
        static const UiFrameQueueCreate s_record = {1};
        queue = FrameCreate(view, STYLE_UNLOCK_QUEUE, GM_HUD_CHILD_UNLOCK, UiFrameQueueProc, (uintptr_t)&s_record,
                            L"UnlockBlurb");
        if (!queue)
            return;
        // A new queue holds no items, so the codes can start over without meeting one in use.
        s_unlockCode = 0;
        FrameApplyForm(view, L"GmView-Popup");
    }
    UiFrameQueueEnqueue(queue, 0, s_unlockCode++, GmUnlockBlurbProc, (uintptr_t)&unlock);
}

void Overlay(FrameId view, const UiMsgDamageHidden* m) {
    // Colour 0 means no wash. GmOverlayProc needs a non-zero colour, so it is turned away here
    // before a running wash is destroyed.
    if (!m || !m->color)
        return;
    // A new wash replaces the one fading, in its own colour.
    if (const FrameId old = FrameGetChild(view, GM_HUD_CHILD_OVERLAY))
        FrameDestroy(old);
    const FrameId overlay = FrameCreate(view, STYLE_OVERLAY, GM_HUD_CHILD_OVERLAY, GmOverlayProc, m->color, nullptr);
    if (!overlay)
        return;
    FrameSetDepthLayer(overlay, DEPTH_OVERLAY);
    // The wash starts at half opacity and falls to 0 over a quarter of a second.
    // FRAME_FADE_DESTROY ends the frame with the fade, so its id is not kept.
    FrameFadeOpacity(overlay, OVERLAY_FROM, 0, OVERLAY_SECONDS, FRAME_FADE_DESTROY);
}

void Hint(FrameId view, const UiMsgHintShow* m) {
    const FrameId queue = FrameGetChild(view, GM_HUD_CHILD_HINT);
    if (!m || !queue || HiddenByPlayer(GM_HUD_CHILD_HINT))
        return;
    // The hint's id is its code in the queue: a hint already there is not added twice, and the
    // hide message can close it by the same number.
    if (!FrameGetChild(queue, (int32_t)m->hintId))
        UiFrameQueueEnqueue(queue, 0, (int32_t)m->hintId, GmHintProc, (uintptr_t)m);
}

void Quest(FrameId view, uint32_t msgId, const void* payload) {
    if (FrameGetChild(view, GM_HUD_CHILD_QUEST))
        return;  // the window hears the message itself
    const FrameId quest = FrameCreate(view, STYLE_QUEST, GM_HUD_CHILD_QUEST, GmQuestCompleteProc, 0, nullptr);
    if (!quest)
        return;
    FrameSetDepthLayer(quest, DEPTH_QUEST);
    // The window did not exist when this message went out, so it is handed over here. Without this
    // the notice that opened the window would be lost.
    FrameSendMsg(quest, msgId, payload, nullptr);
}

}  // namespace gmhudmsg

int32_t GmHudBlurbQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return gmhudmsg::QueueProc<0>(hdr, payload, reply);
}
int32_t GmHudHintQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return gmhudmsg::QueueProc<2>(hdr, payload, reply);
}
int32_t GmHudNotifyQueueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return gmhudmsg::QueueProc<0>(hdr, payload, reply);
}

void GmHudMsgSubscribe(FrameId view, bool observer) {
    // Starts the notify codes over for this view. GmHudMsgHandle counts up from here, so texts
    // waiting together have different codes.
    gmhudmsg::s_notifyCode = 0;
    // Each message subscribed in this function has a branch in GmHudMsgHandle; a new one needs
    // both places.
    UiMsgSubscribe<UI_MSG_AGENT_DAMAGE_HIDDEN>(view);
    UiMsgSubscribe<UI_MSG_SCREEN_LABEL>(view);
    UiMsgSubscribe<UI_MSG_MISSION_TEXT>(view);
    UiMsgSubscribe<UI_MSG_ACCOUNT_HERO_UNLOCKED>(view);
    UiMsgSubscribe<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(view);
    UiMsgSubscribe<UI_MSG_COMPLETION_MARKED>(view);
    UiMsgSubscribe<UI_MSG_SKILL_UNLOCKED>(view);
    UiMsgSubscribe<UI_MSG_MISSION_NOTICE_A>(view);
    UiMsgSubscribe<UI_MSG_MISSION_NOTICE_B>(view);
    UiMsgSubscribe<UI_MSG_MEDAL_NOTICE>(view);
    UiMsgSubscribe<UI_MSG_MISSION_NOTICE_C>(view);
    UiMsgSubscribe<UI_MSG_CHAR_FLAG_SET>(view);
    // Observers have no hint queue.
    if (!observer) {
        UiMsgSubscribe<UI_MSG_HINT_SHOW>(view);
        UiMsgSubscribe<UI_MSG_HINT_HIDE>(view);
    }
    // The blurb stays in its queue for the view's life; new lines enqueue it again.
    if (const FrameId blurbs = FrameGetChild(view, GM_HUD_CHILD_BLURB))
        UiFrameQueueEnqueue(blurbs, 0, gmhudmsg::BLURB_CODE, GmBlurbProc, 0);
}

int32_t GmHudMsgHandle(FrameId view, uint32_t msgId, const void* payload, void*, bool* answered) {
    using namespace gmhudmsg;
    // Stays true for a message that is recognised but dropped, such as a hero id out of range, so
    // that one still counts as answered.
    bool took = true;
    if (const UiMsgDamageHidden* m = UiMsgPayload<UI_MSG_AGENT_DAMAGE_HIDDEN>(msgId, payload)) {
        Overlay(view, m);
    } else if (const UiMsgScreenLabel* m = UiMsgPayload<UI_MSG_SCREEN_LABEL>(msgId, payload)) {
        // Without a main text nothing is created, and labels already shown stay, since it is the
        // creation that clears them.
        if (m->codedText1) {
            // minusOne is passed as the seconds, so -1 or 0 there gives the label its default of
            // 4.
            const GmLabelParams params = {m->codedText1, m->text2, m->value1 != 0, m->minusOne, m->value2};
            GmLabelCreate(view, 0, params);
        }
    } else if (msgId == UI_MSG_MISSION_TEXT) {
        // The payload is the coded text itself, not a record that points to it.
        const wchar_t* coded = (const wchar_t*)payload;
        if (const FrameId queue = FrameGetChild(view, GM_HUD_CHILD_NOTIFY))
            UiFrameQueueEnqueue(queue, 0, s_notifyCode++, GmNotifyTextProc, (uintptr_t)coded);
    } else if (const UiMsgAccountHero* m = UiMsgPayload<UI_MSG_ACCOUNT_HERO_UNLOCKED>(msgId, payload)) {
        // Only the hero's id is read: its figure comes from its constant row.
        if (m->heroId && m->heroId < CHAR_HEROES)
            Unlock(view, {GM_UNLOCK_HERO, m->heroId, nullptr, nullptr, 0});
        else
            LogMsg(LOG_WARNING, "Unlock: hero %u is not a hero", m->heroId);
    } else if (const UiMsgAccountPvpUnlock* m = UiMsgPayload<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(msgId, payload)) {
        // The custom kind brings its own title, description and picture file; the other three send
        // just an id.
        Unlock(view, {GM_UNLOCK_CUSTOM, m->unlockIndex, m->name, m->description, m->rowWord});
    } else if (const UiMsgCompletionMarked* m = UiMsgPayload<UI_MSG_COMPLETION_MARKED>(msgId, payload)) {
        // A zero value drops the message without a log line. Map 0 is accepted, unlike hero 0.
        if (m->value && m->mapId < CONST_MAPS)
            Unlock(view, {GM_UNLOCK_MAP, m->mapId, nullptr, nullptr, 0});
        else if (m->value)
            LogMsg(LOG_WARNING, "Unlock: map %u is past the maps", m->mapId);
    } else if (const UiMsgSkill* m = UiMsgPayload<UI_MSG_SKILL_UNLOCKED>(msgId, payload)) {
        if (m->skillId < CONST_SKILLS)
            Unlock(view, {GM_UNLOCK_SKILL, m->skillId, nullptr, nullptr, 0});
        else
            LogMsg(LOG_WARNING, "Unlock: skill %u is past the skills", m->skillId);
    } else if (const UiMsgHintShow* m = UiMsgPayload<UI_MSG_HINT_SHOW>(msgId, payload)) {
        Hint(view, m);
    } else if (const UiMsgHintId* m = UiMsgPayload<UI_MSG_HINT_HIDE>(msgId, payload)) {
        const FrameId queue = FrameGetChild(view, GM_HUD_CHILD_HINT);
        // The id travels in the payload pointer itself, cast through int32_t to match the code
        // that Hint enqueued.
        if (queue && !HiddenByPlayer(GM_HUD_CHILD_HINT))
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_CLOSE, (const void*)(intptr_t)(int32_t)m->hintId, nullptr);
    } else if (msgId == UI_MSG_MISSION_NOTICE_A || msgId == UI_MSG_MISSION_NOTICE_B || msgId == UI_MSG_MEDAL_NOTICE ||
               msgId == UI_MSG_MISSION_NOTICE_C || msgId == UI_MSG_CHAR_FLAG_SET) {
        // Five notices share one window, so the message id goes along to tell them apart.
        Quest(view, msgId, payload);
    } else {
        took = false;
    }
    // The flag is set here but never cleared, so the caller has to start it at false.
    if (took && answered)
        *answered = true;
    return 0;
}
