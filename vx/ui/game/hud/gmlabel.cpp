// The large centred label (a map's title as the player enters it, a
// cinematic's titles) and the full-frame colour overlay.  Every label
// created fades out the ones already shown.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"

#include <math.h>

namespace {

// Fades a centred title and subtitle in and out again, and paints a plain colour over a frame.
// GmLabelCreate and GmLabelMissionText each fill a GmLabelRecord and pass it to
// GmLabelCreateRecord, which clears the shown labels before it creates the new one. GmLabel then
// runs on timers: the first shows the title and starts the two for the subtitle and the fade-out.
// The labels share s_labels, which has to stay sorted because it is searched with SortedFind.
// GmOverlay is separate and uses none of this.
constexpr uint32_t STYLE_TEXT = 0x24100;
constexpr int32_t  TITLE_TEXT_STYLE = 10;
constexpr int32_t  SUBTITLE_STYLE_PLAIN = 9, SUBTITLE_STYLE_FLAGGED = 8;
constexpr float    GAP = 12;
constexpr float    CLEAR_SECONDS = 1;
constexpr uint32_t TIMER_TITLE = 0, TIMER_SUBTITLE = 1, TIMER_FADE_OUT = 2;
constexpr float    SUBTITLE_DELAY = 1;
constexpr float    DEFAULT_SECONDS = 4, DEFAULT_FADE = 2;
constexpr float    MISSION_DELAY = 3, MISSION_FADE_OUT = 6, MISSION_FADE = 2;
constexpr uint32_t MAP_NO_LABEL = 646;

// The frame ids of the labels alive, ascending.
TArray<FrameId> s_labels;

class GmLabel : public UiCtlBase {
public:
    // GmLabelCreateRecord passes style 0, so the fill bit is added here, and OnLayout centres the
    // texts in the area that results.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_FILL;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnTimer(const FrameMsgTimer* timer) override;
    void OnLayout(const FrameMsgLayout* layout) override;

private:
    // Whole seconds copied from the record, which is a local of the function that creates the
    // label and is gone when the timers fire. m_fadeTime serves the title, the subtitle and the
    // final fade alike.
    float m_fadeOutStart = 0, m_fadeTime = 0;
};

void GmLabel::OnCreate(const FrameMsgCreate* create) {
    const GmLabelRecord* record = create ? (const GmLabelRecord*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "data.createParam"))
        return;
    FrameSetMouseFlags(frameId, 0, ~0u);
    unsigned at = 0;
    // When the id is not in the list, at is the place where it belongs, so inserting there keeps
    // the ascending order.
    if (!s_labels.SortedFind(frameId, &at) || s_labels[at] != frameId)
        s_labels.Insert(at, frameId);
    const struct {
        int32_t        code;
        const wchar_t* text;
        int32_t        style;
    } texts[] = {{GM_LABEL_CHILD_TITLE, record->title, TITLE_TEXT_STYLE},
                 {GM_LABEL_CHILD_SUBTITLE, record->subtitle, record->subtitleStyle}};
    for (const auto& t : texts) {
        // The subtitle frame is created even when its text is null, because OnLayout needs both
        // children.
        const FrameId text = FrameCreate(frameId, STYLE_TEXT, t.code, CtlTextProc, (uintptr_t)t.text, nullptr);
        if (!text)
            continue;
        FrameSetTextStyle(text, t.style);
        // Each text starts invisible and is faded in by its own timer.
        FrameSetOpacity(text, 0);
        CtlTextSetColor(text, record->color);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    // Kept as whole seconds, as the frame's parameter word holds them.
    m_fadeOutStart = roundf(fmaxf(record->fadeOutStart, 0));
    // A negative time becomes 0 before the rounding. A time of 2.5 seconds is kept as 3, and 0.4
    // as 0.
    m_fadeTime = roundf(fmaxf(record->fadeTime, 0));
    // The fade-out start takes the low 16 bits and the fade time the high 16: 6 and 2 seconds give
    // 0x00020006. The limit of 65535 makes a longer time saturate instead of wrapping; the members
    // keep the full value.
    FrameSetUserData(frameId, ((uint32_t)fminf(m_fadeOutStart, 65535) & 0xFFFF) |
                                  (((uint32_t)fminf(m_fadeTime, 65535) & 0xFFFF) << 16));
    FrameSetTimer(frameId, TIMER_TITLE, fmaxf(record->startDelay, 0));
}

// A label dropped by GmLabelClear is destroyed later, when its fade ends, so an id that is not
// found here is normal.
void GmLabel::OnDestroy() {
    unsigned at = 0;
    if (s_labels.SortedFind(frameId, &at) && s_labels[at] == frameId)
        s_labels.RemoveAt(at);
}

void GmLabel::OnTimer(const FrameMsgTimer* timer) {
    if (!timer)
        return;
    switch (timer->code) {
    case TIMER_TITLE:
        if (const FrameId title = FrameGetChild(frameId, GM_LABEL_CHILD_TITLE))
            FrameFadeOpacity(title, 0, 1, m_fadeTime, 0);
        // Both timers count from this moment, not from the creation. A mission label waits 3
        // seconds, shows its title, adds the subtitle at 4, starts to fade at 9 and is gone at 11.
        FrameSetTimer(frameId, TIMER_SUBTITLE, SUBTITLE_DELAY);
        FrameSetTimer(frameId, TIMER_FADE_OUT, m_fadeOutStart);
        break;
    case TIMER_SUBTITLE:
        if (const FrameId subtitle = FrameGetChild(frameId, GM_LABEL_CHILD_SUBTITLE))
            FrameFadeOpacity(subtitle, 0, 1, m_fadeTime, 0);
        break;
    // Fades the label's own frame, not each text, so title and subtitle leave together.
    case TIMER_FADE_OUT: FrameFadeOpacity(frameId, 1, 0, m_fadeTime, FRAME_FADE_DESTROY); break;
    }
}

void GmLabel::OnLayout(const FrameMsgLayout* layout) {
    const FrameId title = FrameGetChild(frameId, GM_LABEL_CHILD_TITLE);
    const FrameId subtitle = FrameGetChild(frameId, GM_LABEL_CHILD_SUBTITLE);
    if (!layout || !ALWAYS_TEXT(title, "textId") || !ALWAYS_TEXT(subtitle, "subTextId"))
        return;
    const Vec2  t = FrameMeasure(title, {layout->width, layout->height});
    const Vec2  s = FrameMeasure(subtitle, {layout->width, layout->height});
    // The two texts and the gap are centred as one block, with the subtitle at the smaller y. In a
    // height of 600, a title 40 high and a subtitle 20 high make 72: the subtitle starts at 264
    // and the title at 296, ending at 336.
    const float subtitleY = layout->height / 2 - (t.y + s.y + GAP) / 2;
    FrameSetRect(subtitle, {(layout->width - s.x) / 2, subtitleY}, s);
    FrameSetRect(title, {(layout->width - t.x) / 2, subtitleY + s.y + GAP}, t);
}

bool HasText(const wchar_t* coded) { return coded && coded[0]; }

// The subtitle of a map kind, 0 for none.
uint32_t MissionSubtitle(uint32_t type) {
    switch (type) {
    case 0: return 819;
    case 1:
    case 12:
    case 15: return 23682;
    case 2:
    case 14: return 23681;
    case 5:
    case 6: return 31435;
    case 7: return 818;
    case 8: return 1213;
    case 9: return 820;
    case 10: return 32240;
    case 11: return 31434;
    case 13: return 32241;
    case 18: return 71287;
    case 19: return 77605;
    }
    // Types 3, 4, 16 and 17 end up here. Type 4 is the guild hall, whose subtitle
    // GmLabelMissionText builds from the guild's name.
    return 0;
}
constexpr uint32_t TYPE_GUILD_HALL = 4, TEXT_GUILD = 510, TEXT_GUILD_HELD = 33061, TEXT_EMPTY = 1;

}  // namespace

int32_t GmLabelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GmLabel>(hdr, payload, reply);
}

void GmLabelClear() {
    for (FrameId label : s_labels) {
        // The timers are stopped before the fade. Otherwise a label still in its start delay would
        // show its title during the fade and then start a fade-out of its own.
        for (uint32_t timer : {TIMER_TITLE, TIMER_SUBTITLE, TIMER_FADE_OUT})
            FrameKillTimer(label, timer);
        FrameFadeOpacity(label, 1, 0, CLEAR_SECONDS, FRAME_FADE_DESTROY);
    }
    // The labels leave the list now, not when their frames go, so a second clear does not restart
    // their fade and GmLabelCount no longer counts them.
    s_labels.Clear();
}

unsigned GmLabelCount() { return s_labels.Count(); }

FrameId GmLabelCreateRecord(FrameId parent, int32_t code, const GmLabelRecord& record) {
    GmLabelClear();
    return FrameCreate(parent, 0, code, GmLabelProc, (uintptr_t)&record, nullptr);
}

FrameId GmLabelCreate(FrameId parent, int32_t code, const GmLabelParams& params) {
    // The flag alone does not change the style: without a subtitle text the plain style stays.
    const bool    flagged = HasText(params.subtitle) && params.subtitleFlag;
    GmLabelRecord record = {params.title,
                            params.subtitle,
                            flagged ? SUBTITLE_STYLE_FLAGGED : SUBTITLE_STYLE_PLAIN,
                            params.color,
                            0,
                            params.seconds > 0 ? params.seconds : DEFAULT_SECONDS,
                            DEFAULT_FADE};
    return GmLabelCreateRecord(parent, code, record);
}

void GmLabelMissionText(FrameId parent) {
    const GmNoticeLinks& links = GmNoticeL();
    const uint32_t    mapId = links.missionGetMapId();
    if (mapId == MAP_NO_LABEL || mapId >= CONST_MAPS)
        return;
    const uint32_t type = links.missionGetDisplayType(mapId);
    // Types 2, 14 and 18 are labelled whatever missionGetMap returns; the others need an outpost.
    if (!(type == 2 || type == 14 || type == 18) && links.missionGetMap() != MISSION_MAP_OUTPOST)
        return;
    const MissionClientData* row = ConstMissionGetClientData(mapId);
    if (!row)
        return;
    TArray<wchar_t> title, subtitle;
    TextEncodeToBuffer(&title, row->nameText);
    int32_t style = SUBTITLE_STYLE_PLAIN;
    if (type == TYPE_GUILD_HALL) {
        // A hall shown without a guild of the player's has no subtitle.
        const wchar_t* name = links.guildGetOwnName();
        const wchar_t* tag = links.guildGetOwnTag();
        if (name) {
            // The arguments are pairs of parameter and value, closed by a 0. A missing tag is
            // replaced by an empty text so that no null goes in as a value.
            TextEncodeParamsToBuffer(&subtitle, TEXT_GUILD, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1,
                                     tag ? tag : L"", 0);
            style = SUBTITLE_STYLE_FLAGGED;
        }
    } else if (const uint32_t text = MissionSubtitle(type)) {
        TextEncodeToBuffer(&subtitle, text);
    }
    // A map a guild holds names the guild under its own subtitle (the
    // guild client keeps the names terminated).
    TArray<wchar_t> guild, held;
    const GuildLocation* hall = row->carried0 ? links.guildLocationGet(mapId) : nullptr;
    if (hall) {
        TextEncodeParamsToBuffer(&guild, TEXT_GUILD, TEXT_PARAM_STR1, hall->guildName, TEXT_PARAM_STR1 + 1, hall->tag, 0);
        // The kind's subtitle becomes the first coded parameter and the guild's text the second. A
        // kind without a subtitle passes TEXT_EMPTY, so the first parameter is filled either way.
        TextEncodeParamsToBuffer(&held, TEXT_GUILD_HELD, TEXT_PARAM_CODED1,
                                 subtitle.Count() ? subtitle.Ptr() : TextEncode(TEXT_EMPTY), TEXT_PARAM_CODED1 + 1,
                                 guild.Ptr(), 0);
        style = SUBTITLE_STYLE_FLAGGED;
    }
    // The held text wins over the plain subtitle, and null leaves just the title. The pointer
    // leads into a local buffer that lives until the label has been created.
    const wchar_t* shown = hall ? held.Ptr() : subtitle.Count() ? subtitle.Ptr() : nullptr;
    GmLabelRecord record = {title.Ptr(),    shown,
                            style,          0,
                            MISSION_DELAY,  MISSION_FADE_OUT,
                            MISSION_FADE};
    GmLabelCreateRecord(parent, 0, record);
}

// ---- the overlay ----

namespace {

class GmOverlay : public UiCtlBase {
public:
    ~GmOverlay() override {
        if (m_material)
            HandleClose(m_material);
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t color = create ? (uint32_t)create->createParam : 0;
        if (!ALWAYS_TEXT(color, "msg.createParam"))
            return;
        FrameSetMouseFlags(frameId, 0, ~0u);
        // The texture is needed only to build the material, so its handle is closed at once. The
        // material is kept for painting and closed by the destructor.
        if (HGrTexture texture = GrBuildColorTexture(color)) {
            m_material = GmHudTextureMaterial(texture);
            HandleClose(texture);
        }
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Paints only in a pass with bit 0 of layerFlags set. If the texture or material could not
        // be made, m_material is null and nothing is drawn.
        if (paint && m_material && (paint->layerFlags & 0x1))
            FrameAddTexture(frameId, paint->frame, m_material, {1, 1}, {0, 0}, 0, nullptr);
    }

private:
    HGrMaterial m_material = nullptr;
};

}  // namespace

int32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GmOverlay>(hdr, payload, reply);
}
