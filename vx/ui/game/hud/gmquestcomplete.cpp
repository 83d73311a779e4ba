// The celebration of a finished quest or mission: an animated trophy or
// medal in the middle of the screen, the completion text above it and the
// rewards below, both repeated in the chat log; the window goes once the
// animation has ended and both texts have faded.  Server-driven values
// that name no model (a medal out of range, an unlisted map category,
// missing completion bits) show the texts alone.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/controls/uictltip.h"

namespace gmquest {

// Each subscribed message goes through OnUiMsg, which replaces three independent parts: a model
// with its light, a completion text and a reward text. ForMedal and ForCompletion turn server
// values and the current map's category into a model file and a sequence; ShowModel creates that
// model and OnCacheDraw animates and renders it. Each part has its own timer, on which OnTimer
// closes the model or starts a text's fade-out. A fourth timer polls m_model and the two child
// frames, and destroys the window when all three are gone.
constexpr uint32_t STYLE_TEXT = 0x80100, STYLE_REWARDS = 0x100;
constexpr float    FADE_SECONDS = 1;
constexpr float    TEXT_ABOVE_BAR = 70, REWARDS_ABOVE_BAR = 60;
// FOV is 75 degrees in radians: 75 * pi / 180 = 1.3089970.
constexpr float    FOV = 1.3089970f, FAR_PLANE = 1000;
constexpr uint32_t CLEAR_DEPTH = 2;
// Kinds 1 to 3 are medals and also index the sequence tables below. KIND_SIMPLE equals MEDALS, the
// first value outside that range, so a simple record can't pass the medal test in ShowRewards.
constexpr uint32_t KIND_SIMPLE = 4, MEDALS = 4;
constexpr uint32_t FLAG_PRIMARY = 1, FLAG_SECONDARY = 2;

// Model files and sequences.
constexpr uint32_t MODEL_A = 301094, MODEL_B = 301107, MODEL_FLAG = 293044;
constexpr uint32_t MODEL_MEDAL_MAP = 175190, MODEL_MEDAL_AREA = 229493, MODEL_MODE = 293044, MODEL_PLAIN = 9179;
constexpr uint32_t SEQ_NOTICE = 0x35E6AE29, SEQ_FLAG = 0xD08981E2;
// Both tables are indexed by medal, and entry 0 is filler because ForMedal rejects medal 0. OFF
// serves when the mission mode is off and ON when it is on; the two differ at medal 1 alone.
constexpr uint32_t SEQ_MEDAL_OFF[MEDALS] = {0, 0x31E4DA33, 0x36375250, 0x3000A470};
constexpr uint32_t SEQ_MEDAL_ON[MEDALS] = {0, 0xEED59343, 0x36375250, 0x3000A470};
constexpr uint32_t SEQ_BOTH = 0x36375250, SEQ_PRIMARY = 0xEED59343, SEQ_SECONDARY = 0xEFFC3528;
constexpr uint32_t SEQ_PRIMARY_AFTER_SECONDARY = 0xCB8A2E7F, SEQ_SECONDARY_AFTER_PRIMARY = 0xB23844D1;

// Texts.
constexpr uint32_t TEXT_ALL = 61803, TEXT_AB = 61802, TEXT_AC = 64899, TEXT_A = 1237, TEXT_NONE = 3;
constexpr uint32_t TEXT_MEDALS = 33631, TEXT_SEPARATOR = 2, TEXT_MEDAL = 33630, TEXT_MEDAL_CHAT = 33632;
constexpr uint32_t TEXT_GAINED_PRIMARY = 1235, TEXT_GAINED_SECONDARY = 1236;

// File 0 means no model: ShowModel then closes the old one and shows nothing, so a default Choice
// is the answer for values that have no model.
struct Choice {
    uint32_t file = 0, sequence = 0;
};

// The current map's category (word 1 of its row), CONST's none past the maps.
uint32_t MapCategory(uint32_t* nameText) {
    // The range test must come before the row lookup. The ~0u returned past the maps matches no
    // category in ForMedal and is above 1 in ForCompletion, so both end in a warning and an empty
    // Choice. The name text is written on both paths, so callers may use it without a test.
    const uint32_t map = GmNoticeL().missionGetMapId();
    if (map >= CONST_MAPS) {
        *nameText = TEXT_NONE;
        return ~0u;
    }
    const MissionClientData* row = ConstMissionGetClientData(map);
    *nameText = row->nameText;
    return row->regionKind;
}

// Picks the model by mission mode and map category, and the sequence by medal. Medal 1 on a
// category 2 map gives model 175190 with 0x31E4DA33 when the mode is off, and model 293044 with
// 0xEED59343 when it is on.
Choice ForMedal(uint32_t medal) {
    uint32_t       name = 0;
    const uint32_t category = MapCategory(&name);
    const bool     mode = GmNoticeL().partyGetMissionMode();
    // This test guards the table lookups below, since the medal number is used as an index without
    // further checks.
    if (medal == 0 || medal >= MEDALS) {
        LogMsg(LOG_WARNING, "Quest complete: medal %u has no model", medal);
        return {};
    }
    if (mode && (category == 2 || category == 4 || category == 5))
        return {MODEL_MODE, SEQ_MEDAL_ON[medal]};
    if (!mode && category == 2)
        return {MODEL_MEDAL_MAP, SEQ_MEDAL_OFF[medal]};
    if (!mode && (category == 4 || category == 5))
        return {MODEL_MEDAL_AREA, SEQ_MEDAL_OFF[medal]};
    LogMsg(LOG_WARNING, "Quest complete: map category %u has no medal model", category);
    return {};
}

// Takes the flags held before and those gained now. With the mission mode on, their union decides;
// otherwise the gained flags choose and the held ones merely select an "after" sequence. Held 2
// and gained 1 give SEQ_BOTH with the mode on, and SEQ_PRIMARY_AFTER_SECONDARY with it off.
Choice ForCompletion(uint32_t held, uint32_t gained) {
    uint32_t       name = 0;
    const uint32_t category = MapCategory(&name);
    if (category > 1) {
        LogMsg(LOG_WARNING, "Quest complete: map category %u has no completion model", category);
        return {};
    }
    if (GmNoticeL().partyGetMissionMode()) {
        const uint32_t done = held | gained;
        if (done & FLAG_PRIMARY)
            return {MODEL_MODE, (done & FLAG_SECONDARY) ? SEQ_BOTH : SEQ_PRIMARY};
        if (done & FLAG_SECONDARY)
            return {MODEL_MODE, SEQ_SECONDARY};
        return {};
    }
    // Primary is tested first, so gaining both flags at once with none held plays SEQ_PRIMARY
    // here.
    if (gained & FLAG_PRIMARY)
        return {MODEL_PLAIN, (held & FLAG_SECONDARY) ? SEQ_PRIMARY_AFTER_SECONDARY : SEQ_PRIMARY};
    if (gained & FLAG_SECONDARY)
        return {MODEL_PLAIN, (held & FLAG_PRIMARY) ? SEQ_SECONDARY_AFTER_PRIMARY : SEQ_SECONDARY};
    LogMsg(LOG_WARNING, "Quest complete: no completion bit gained (%#x)", gained);
    return {};
}

// The notices' entries are the same four words as a reward record.
TArray<UiMsgReward> Records(const UiMsgNoticeEntry* list, uint32_t count) {
    // A null list gives an empty array whatever the count, which ShowRewards treats as no rewards.
    TArray<UiMsgReward> out;
    for (uint32_t i = 0; list && i < count; ++i)
        out.Add({list[i].kind, {list[i].value[0], list[i].value[1], list[i].value[2]}});
    return out;
}

// Owns the model and the light. The texts are child frames found again by their codes, so no
// handles to them are stored that could go stale when a fade destroys them.
class GmQuestComplete : public UiCtlBase {
public:
    // The style pointer may be null, and the bit is OR-ed in so that the styles already set
    // survive.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    ~GmQuestComplete() override { CloseModel(); }
    void OnCreate(const FrameMsgCreate*) override {
        // Sets no mouse flag and clears all of them, as MakeText does for the texts, so the
        // celebration doesn't take mouse input from the game.
        FrameSetMouseFlags(frameId, 0, ~0u);
        UiMsgSubscribe<UI_MSG_MISSION_NOTICE_A>(frameId);
        UiMsgSubscribe<UI_MSG_MISSION_NOTICE_B>(frameId);
        UiMsgSubscribe<UI_MSG_MEDAL_NOTICE>(frameId);
        UiMsgSubscribe<UI_MSG_MISSION_NOTICE_C>(frameId);
        UiMsgSubscribe<UI_MSG_CHAR_FLAG_SET>(frameId);
        // The check runs from creation, not from the first message: a window that has received
        // nothing to show by the time it fires destroys itself.
        FrameSetTimer(frameId, GM_QUEST_TIMER_CHECK, GM_QUEST_CHECK_SECONDS);
    }
    void OnDestroy() override {
        FrameKillTimer(frameId, GM_QUEST_TIMER_MODEL);
        CloseModel();
    }
    void OnCacheDraw(const FrameMsgCacheDraw* draw) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    // Nulls each handle after closing it, so repeated calls are harmless. That matters because
    // OnDestroy and the destructor both call it, and ShowModel calls it before every new model.
    void CloseModel() {
        if (m_model)
            HandleClose(m_model), m_model = nullptr;
        if (m_light)
            HandleClose(m_light), m_light = nullptr;
    }
    void    ShowModel(const Choice& choice);
    void    ShowText(const wchar_t* coded);
    void    ShowRewards(const UiMsgReward* rewards, uint32_t count, bool chat);
    void    ShowRewards(const TArray<UiMsgReward>& rewards, bool chat) { ShowRewards(rewards.Ptr(), rewards.Count(), chat); }
    FrameId MakeText(int32_t code, uint32_t style, const wchar_t* coded, uint32_t timer);

    // Null when no model is playing; the check timer reads it to decide whether the window may go.
    HModel             m_model = nullptr;
    HGrLight           m_light = nullptr;
    // Scratch list that OnCacheDraw refills on each draw.
    TArray<HGrModel>   m_draw;
};

void GmQuestComplete::ShowModel(const Choice& choice) {
    // The old model's timer has to go first, or it would cut the new model short. This also covers
    // the early returns below, which leave no model and no timer.
    FrameKillTimer(frameId, GM_QUEST_TIMER_MODEL);
    CloseModel();
    if (!choice.file)
        return;
    const GmNoticeLinks& links = GmNoticeL();
    m_model = links.modelCreate(choice.file);
    if (!m_model) {
        LogMsg(LOG_WARNING, "Quest complete: model %u could not be made", choice.file);
        return;
    }
    links.modelPlay(m_model, choice.sequence);
    m_light = GrLightCreate(0, 0xFF, 0xFF, 0xFF, 1.0f);
    if (m_light) {
        GrLightSetDirection(m_light, {1, -1, 1}, false);
        GrLightSetColor2(m_light, 0xFF, 0xFF, 0xFF, 0.5f);
        // The light stays disabled except while OnCacheDraw renders this model, so it doesn't
        // light other scenes.
        GrLightDisable(m_light);
    }
    // A model without the sequence plays for a fixed time.
    float seconds = 0;
    // The form !(seconds > 0) rejects a NaN as well as zero and negative lengths. A length above
    // 3600 seconds is refused too, since the window stays open as long as the model does.
    if (!links.modelSequenceSeconds(m_model, choice.sequence, &seconds) || !(seconds > 0) || seconds > 3600)
        seconds = GM_QUEST_DEFAULT_SECONDS;
    FrameSetTimer(frameId, GM_QUEST_TIMER_MODEL, seconds);
}

// Creates a text that fades in and starts the timer that will fade it out. The timer runs from
// creation, so the one second of fade-in is part of GM_QUEST_TEXT_SECONDS. If the frame can't be
// made, no timer is set.
FrameId GmQuestComplete::MakeText(int32_t code, uint32_t style, const wchar_t* coded, uint32_t timer) {
    const FrameId text = FrameCreate(frameId, style, code, CtlTextMlProc, (uintptr_t)coded, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, ~0u);
    FrameAddClass(text, UiCtlTipProc, 0);
    FrameFadeOpacity(text, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    FrameSetTimer(frameId, timer, GM_QUEST_TEXT_SECONDS);
    return text;
}

// Replaces the completion text and prints it to the chat. A null or empty text just clears the old
// one, which is how the notices without a text use it.
void GmQuestComplete::ShowText(const wchar_t* coded) {
    // Without this, the timer of the old text would fade the new one early, because OnTimer finds
    // the text by child code and can't tell the two apart.
    FrameKillTimer(frameId, GM_QUEST_TIMER_TEXT);
    if (const FrameId old = FrameGetChild(frameId, GM_QUEST_CHILD_TEXT))
        FrameDestroy(old);
    if (!coded || !coded[0])
        return;
    MakeText(GM_QUEST_CHILD_TEXT, STYLE_TEXT, coded, GM_QUEST_TIMER_TEXT);
    GmHudPrint(coded);
}

// The first record's kind decides the form of the whole text: one simple reward, or a heading
// followed by one entry for each medal record. Passing chat as false keeps the rewards out of the
// chat log.
void GmQuestComplete::ShowRewards(const UiMsgReward* rewards, uint32_t count, bool chat) {
    FrameKillTimer(frameId, GM_QUEST_TIMER_REWARDS);
    if (const FrameId old = FrameGetChild(frameId, GM_QUEST_CHILD_REWARDS))
        FrameDestroy(old);
    if (!count || !rewards)
        return;
    TArray<wchar_t> blurb;
    if (rewards[0].kind == KIND_SIMPLE) {
        if (count > 1)
            LogMsg(LOG_WARNING, "Quest complete: a simple reward with %u records; the first is shown", count);
        // The text depends on which values are non-zero, and a zero first value gives TEXT_NONE
        // whatever the others hold. For example, 500, 0, 20 selects TEXT_AC with 500 and 20. The
        // closing 0 ends each parameter list.
        const uint32_t a = rewards[0].value[0], b = rewards[0].value[1], c = rewards[0].value[2];
        if (!a)
            TextEncodeToBuffer(&blurb, TEXT_NONE);
        else if (b && c)
            TextEncodeParamsToBuffer(&blurb, TEXT_ALL, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b,
                                     TEXT_PARAM_NUM1 + 2, c, 0);
        else if (b)
            TextEncodeParamsToBuffer(&blurb, TEXT_AB, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, 0);
        else if (c)
            TextEncodeParamsToBuffer(&blurb, TEXT_AC, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, c, 0);
        else
            TextEncodeParamsToBuffer(&blurb, TEXT_A, TEXT_PARAM_NUM1, a, 0);
        if (chat)
            GmHudPrint(blurb.Ptr());
    } else {
        uint32_t mapName = 0;
        MapCategory(&mapName);
        TextEncodeToBuffer(&blurb, TEXT_MEDALS);
        unsigned shown = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const UiMsgReward& r = rewards[i];
            if (r.kind == 0 || r.kind >= MEDALS)
                continue;  // not a medal record
            // The medal name goes in as an already coded parameter, both in the window text and in
            // the chat line. The chat gets a line of its own for each medal, with the map's name
            // added, while the window gathers them all in one text.
            TArray<wchar_t> name;
            TextEncodeToBuffer(&name, ConstCharGetMissionMedal(r.kind));
            TextAppendToBuffer(&blurb, TEXT_SEPARATOR);
            TextAppendParamsToBuffer(&blurb, TEXT_MEDAL, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1, r.value[1],
                                     TEXT_PARAM_NUM1 + 2, r.value[2], TEXT_PARAM_CODED1, name.Ptr(), 0);
            if (chat) {
                TArray<wchar_t> map, line;
                TextEncodeToBuffer(&map, mapName);
                TextEncodeParamsToBuffer(&line, TEXT_MEDAL_CHAT, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1,
                                         r.value[1], TEXT_PARAM_NUM1 + 2, r.value[2], TEXT_PARAM_CODED1, name.Ptr(),
                                         TEXT_PARAM_CODED1 + 1, map.Ptr(), 0);
                GmHudPrint(line.Ptr());
            }
            ++shown;
        }
        // The heading is already in the blurb at this point, so without this test a list with no
        // medal records would show a heading alone.
        if (!shown)
            return;
    }
    MakeText(GM_QUEST_CHILD_REWARDS, STYLE_REWARDS, blurb.Ptr(), GM_QUEST_TIMER_REWARDS);
}

int32_t GmQuestComplete::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgNotice* m = UiMsgPayload<UI_MSG_MISSION_NOTICE_A>(msgId, payload)) {
        ShowModel({MODEL_A, SEQ_NOTICE});
        ShowText(nullptr);
        ShowRewards(Records(m->list, m->count), false);
    } else if (const UiMsgNotice* m = UiMsgPayload<UI_MSG_MISSION_NOTICE_B>(msgId, payload)) {
        ShowModel({MODEL_B, SEQ_NOTICE});
        ShowText(nullptr);
        ShowRewards(Records(m->list, m->count), true);
    } else if (const UiMsgNotice* m = UiMsgPayload<UI_MSG_CHAR_FLAG_SET>(msgId, payload)) {
        ShowModel({MODEL_FLAG, SEQ_FLAG});
        ShowText(nullptr);
        ShowRewards(Records(m->list, m->count), true);
    } else if (const UiMsgMedalNotice* m = UiMsgPayload<UI_MSG_MEDAL_NOTICE>(msgId, payload)) {
        ShowModel(ForMedal(m->medal));
        ShowText(m->codedText);
        ShowRewards(m->rewards, m->rewardCount, true);
    } else if (const UiMsgNoticeC* m = UiMsgPayload<UI_MSG_MISSION_NOTICE_C>(msgId, payload)) {
        // The message holds the gained flags in first and the held ones in second, the reverse of
        // ForCompletion's parameter order.
        ShowModel(ForCompletion(m->second, m->first));
        ShowText(nullptr);
        // Both lines are printed when both flags were gained, and they come before ShowRewards so
        // that the chat names the achievement ahead of its rewards.
        if (m->first & FLAG_PRIMARY)
            GmHudPrint(TextEncode(TEXT_GAINED_PRIMARY));
        if (m->first & FLAG_SECONDARY)
            GmHudPrint(TextEncode(TEXT_GAINED_SECONDARY));
        ShowRewards(Records(m->list, m->count), true);
    }
    return 0;
}

void GmQuestComplete::OnTimer(const FrameMsgTimer* timer) {
    if (!timer)
        return;
    switch (timer->code) {
    case GM_QUEST_TIMER_MODEL:
        ALWAYS_TEXT(m_light || !m_model, "m_light");
        FrameKillTimer(frameId, GM_QUEST_TIMER_MODEL);
        CloseModel();
        break;
    case GM_QUEST_TIMER_TEXT:
    case GM_QUEST_TIMER_REWARDS: {
        const int32_t code = timer->code == GM_QUEST_TIMER_TEXT ? GM_QUEST_CHILD_TEXT : GM_QUEST_CHILD_REWARDS;
        FrameKillTimer(frameId, timer->code);
        // The child still exists while it fades, so the check timer keeps the window open until
        // the fade has destroyed it.
        if (const FrameId text = FrameGetChild(frameId, code))
            FrameFadeOpacity(text, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        break;
    }
    case GM_QUEST_TIMER_CHECK:
        if (!m_model && !FrameGetChild(frameId, GM_QUEST_CHILD_TEXT) && !FrameGetChild(frameId, GM_QUEST_CHILD_REWARDS))
            FrameDestroy(frameId);
        else
            FrameSetTimer(frameId, GM_QUEST_TIMER_CHECK, GM_QUEST_CHECK_SECONDS);
        break;
    }
}

void GmQuestComplete::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    // Measured from the bottom edge and kept clear of the letterbox bars. With a height of 800,
    // bars of 50 and texts 40 high, the completion text sits at 800 - 50 - 70 - 40 = 640 and the
    // rewards at 50 + 60 = 110.
    const float w = layout->width, h = layout->height;
    const float b = GmCinematicLetterboxHeight(w, h);
    if (const FrameId text = FrameGetChild(frameId, GM_QUEST_CHILD_TEXT)) {
        const Vec2 s = FrameMeasure(text, {w, h});
        FrameSetRect(text, {(w - s.x) / 2, h - b - TEXT_ABOVE_BAR - s.y}, s);
    }
    if (const FrameId rewards = FrameGetChild(frameId, GM_QUEST_CHILD_REWARDS)) {
        const Vec2 s = FrameMeasure(rewards, {w, h});
        FrameSetRect(rewards, {(w - s.x) / 2, b + REWARDS_ABOVE_BAR}, s);
    }
}

void GmQuestComplete::OnCacheDraw(const FrameMsgCacheDraw* draw) {
    // Returning before the first push keeps the transform and haze stacks balanced.
    if (!draw || !m_model)
        return;
    const float elapsed = draw->elapsed > 0 ? draw->elapsed : 0;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(frameId, FOV, FAR_PLANE, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 250, -35}, {0, 0, 0}, {0, 0, -1});
    static const uint32_t s_none = 0;
    // Clears depth and leaves the colours, so the model draws over the picture already there
    // without being hidden by its depth values.
    GrDeviceClear(nullptr, CLEAR_DEPTH, &s_none);
    if (m_light)
        GrLightEnable(m_light);
    // Emptied first so that models collected for the previous draw aren't rendered again.
    m_draw.Clear();
    ModelAnimate(m_model, elapsed, &m_draw, 0);
    if (m_draw.Count())
        GrModelCaptureTransforms(m_draw.Count(), m_draw.Ptr());
    // The haze is replaced by none for this model and restored by the pop, so the scene's haze
    // neither tints it nor gets lost.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &s_none, 0, 0);
    if (m_draw.Count())
        GrDeviceRenderModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
    GrDevicePopHaze(nullptr);
    if (m_light)
        GrLightDisable(m_light);
    // Popped in the reverse order of the pushes, which gives the caller back its own view and
    // projection.
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

}  // namespace gmquest

int32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmquest::GmQuestComplete>(hdr, payload, reply);
}
