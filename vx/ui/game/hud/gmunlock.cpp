// The unlock announcement: something the player has just unlocked (a hero,
// a custom item with its own picture, a map, a skill) with its icon beside a
// header, its title and its description, in the game view's unlock queue.
// Everything shown comes from local data: a hero's figure is built from its
// constant row, never from words a server sent.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/uiframequeue.h"
#include "vx/ui/uimappreview.h"

#include <math.h>

namespace gmunlock {

// Builds one announcement frame and runs it through a queue: children are made at creation while
// the frame is fully transparent, and it fades in only when the queue has made it active and its
// showing time is known. That time is fixed at once when there is no description, otherwise when
// the description control reports its text decoded, so either event may come last and start the
// showing. A timer then tells the queue the showing is done and starts a fade that destroys the
// frame.
constexpr uint32_t TIMER_SHOWN = 0;
constexpr float    FADE_SECONDS = 1;
constexpr uint32_t STYLE_HEADER = 0x80300, STYLE_TITLE = 0x80300, STYLE_DESCRIPTION = 0x300;
constexpr int32_t  TEXT_STYLE_HEADER = 9, TEXT_STYLE_TITLE = 8, TEXT_STYLE_DESCRIPTION = 0;
constexpr uint32_t TITLE_COLOR = 0xFFFFEAB8;
constexpr uint32_t STYLE_DOLL = 0xD000, STYLE_PICTURE = 0x2000, STYLE_MAP = 0x2000;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 0x20000000;
constexpr Vec2     ICON_CUSTOM = {52, 64}, ICON_OTHER = {64, 64};
constexpr float    ICON_GAP = 8, TITLE_GAP = 2, MIN_DESCRIPTION_WIDTH = 200;
constexpr uint32_t FLAGS_ICON = 148, FLAGS_TOP = 304, FLAGS_FILL = 96;
constexpr uint32_t DOLL_ZOOM = 3;

// The header string is the line above the title in the frame; the chat string takes the title as
// its first parameter when Show prints it.
struct Texts {
    uint32_t header, chat;
};
// This table and ICON_CHILD are indexed by the unlock kind without a lookup, so their entries must
// stay in the order of the kind values.
constexpr Texts TEXTS[GM_UNLOCK_KINDS] = {{55785, 55786}, {1154, 1157}, {1155, 1158}, {1156, 1159}};
constexpr int32_t ICON_CHILD[GM_UNLOCK_KINDS] = {GM_UNLOCK_CHILD_DOLL, GM_UNLOCK_CHILD_PICTURE, GM_UNLOCK_CHILD_MAP,
                                                 GM_UNLOCK_CHILD_SKILL};

class GmUnlockBlurb : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_POPUP;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && mouse->doubleClick)
            FrameDestroy(frameId);
    }
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override;
    // The fade-out starts before the queue is told, so the frame is already on its way to
    // destruction when the notification goes out.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_SHOWN)
            return;
        FadeOut();
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, 0);
    }
    // The doll has an alpha of its own, so the frame's current opacity is copied to it at each
    // timing message; otherwise the figure would keep its starting alpha of 0.
    void OnTiming(const void*) override {
        if (const FrameId doll = FrameGetChild(frameId, GM_UNLOCK_CHILD_DOLL)) {
            const float alpha = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_SET_ALPHA, &alpha, nullptr);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId == UI_FRAME_QUEUE_CHILD_MSG_ACTIVE) {
            // A time of 0 means the description is not decoded yet. Nothing is shown then, and
            // OnNotify asks the queue again once the time is known.
            if (m_seconds != 0)
                Show();
            *answered = true;
        } else if (msgId == UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE) {
            if (reply)
                *(uint32_t*)reply = 0;
            *answered = true;
            // The blurb answers 0 and leaves by its own fade, which destroys the frame at its end.
            FadeOut();
        }
        return 0;
    }

private:
    void    Build(const GmUnlock& unlock);
    FrameId Text(int32_t code, uint32_t style, int32_t textStyle, const wchar_t* coded);
    FrameId Icon(Vec2* size) const;
    void    Arrange(float width, float height);
    void    Show();
    void    FadeOut() {
        // The timer goes first, since firing during the fade would start it over from full opacity
        // and notify the queue.
        FrameKillTimer(frameId, TIMER_SHOWN);
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // Showing time in seconds, without the fade-in; 0 until it is known.
    float    m_seconds = 0;
    // GM_UNLOCK_KINDS marks a blurb whose creation data was refused: it has no children, and Icon
    // returns none for it.
    uint32_t m_kind = GM_UNLOCK_KINDS;
};

void GmUnlockBlurb::OnCreate(const FrameMsgCreate* create) {
    const GmUnlock* unlock = create ? (const GmUnlock*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(unlock, "data") || !ALWAYS_TEXT(unlock->kind < GM_UNLOCK_KINDS, "unlock.type < UNLOCK_TYPES"))
        return;
    // Set before Build, which picks the header string by m_kind.
    m_kind = unlock->kind;
    FrameSetOpacity(frameId, 0);
    Build(*unlock);
}

// Makes one text child under the given control code, by which layout, measuring and notifications
// find it again. A null string becomes an empty one.
FrameId GmUnlockBlurb::Text(int32_t code, uint32_t style, int32_t textStyle, const wchar_t* coded) {
    const FrameId text = FrameCreate(frameId, style, code, CtlTextMlProc, (uintptr_t)(coded ? coded : L""), nullptr);
    if (text) {
        FrameSetTextStyle(text, textStyle);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    return text;
}

void GmUnlockBlurb::Build(const GmUnlock& unlock) {
    TArray<wchar_t> title, description;
    FrameId         icon = 0;
    switch (unlock.kind) {
    case GM_UNLOCK_HERO: {
        const HeroClientData* hero = ConstHeroGetClientData(unlock.id);
        if (hero) {
            TextEncodeToBuffer(&title, hero->nameText);
            TextEncodeToBuffer(&description, hero->text1);
        }
        // The doll is made even when the id has no hero row; it then gets no model, and the title
        // falls back below.
        icon = FrameCreate(frameId, STYLE_DOLL, GM_UNLOCK_CHILD_DOLL, GmDollProc, 0, nullptr);
        if (icon && hero) {
            if (HModel model = GmNoticeL().heroModelCreate(hero->fileId)) {
                const GmDollModel handed = {model};
                FrameSendMsg(icon, DOLL_MSG_SET_MODEL, &handed, nullptr);
                // This closes only the handle held here, after the doll has been handed the model.
                HandleClose(model);
            }
            // Starts at 0 like the frame's own opacity, so the figure does not stand out before
            // the fade-in.
            const float alpha = 0;
            FrameSendMsg(icon, DOLL_MSG_SET_ALPHA, &alpha, nullptr);
            const GmDollBackgroundColor background = {0xFF, 0xFF, 0xFF, 0xFF, 1};
            FrameSendMsg(icon, DOLL_MSG_SET_BACKGROUND, &background, nullptr);
            // Not turned by the mouse: no zoom target, no rotate cursor.
            const GmDollInteraction interaction = {0, GM_DOLL_ZOOM_ENTRIES, 0};
            FrameSendMsg(icon, DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
            GmDollSetZoomTarget(icon, DOLL_ZOOM, true);
        }
        // Only heroes need the timing message, because OnTiming does nothing but pass the opacity
        // to the doll.
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        break;
    }
    case GM_UNLOCK_CUSTOM: {
        // A null or empty title is replaced by string 3, the same one used below when another kind
        // yields no title.
        TextAppendCodedToBuffer(&title, unlock.title && unlock.title[0] ? unlock.title : TextEncode(3));
        // Without a description no decoded notification will come, so the showing time is set here
        // instead.
        if (unlock.description && unlock.description[0])
            TextAppendCodedToBuffer(&description, unlock.description);
        else
            m_seconds = GM_UNLOCK_MIN_SECONDS;
        if (unlock.pictureFile) {
            HGrTexture  texture = LoadUiTexture(unlock.pictureFile, PICTURE_TEXTURE_FLAGS, 0, 0);
            HGrMaterial material = texture ? GmHudTextureMaterial(texture) : nullptr;
            if (texture)
                HandleClose(texture);
            const CtlImgTexture image = {material, {1, 1}, {0, 0}, ICON_CUSTOM};
            icon = FrameCreate(frameId, STYLE_PICTURE, GM_UNLOCK_CHILD_PICTURE, CtlImgProc, (uintptr_t)&image, nullptr);
            if (material)
                HandleClose(material);
        }
        break;
    }
    case GM_UNLOCK_MAP:
        // CONST_MAPS is one past the last valid id. An id out of range reads no row, and the
        // preview below is created with CONST_MAPS itself.
        if (unlock.id < CONST_MAPS) {
            const MissionClientData* row = ConstMissionGetClientData(unlock.id);
            TextEncodeToBuffer(&title, row->nameText);
            TextEncodeToBuffer(&description, row->descriptionText);
        }
        icon = FrameCreate(frameId, STYLE_MAP, GM_UNLOCK_CHILD_MAP, UiMapPreviewProc,
                           unlock.id < CONST_MAPS ? unlock.id : CONST_MAPS, nullptr);
        break;
    case GM_UNLOCK_SKILL:
        if (unlock.id < CONST_SKILLS) {
            TextEncodeToBuffer(&title, ConstSkillGet(unlock.id)->nameText);
            if (const wchar_t* text = GmSkillGetDescriptionText(unlock.id))
                TextAppendCodedToBuffer(&description, text);
        }
        // The image is created without a skill and receives it by message, which is left out for
        // an id out of range.
        icon = FrameCreate(frameId, 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr);
        if (icon && unlock.id < CONST_SKILLS)
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)unlock.id, nullptr);
        break;
    }
    if (icon)
        FrameSetMouseFlags(icon, 0, ~0u);
    Text(GM_UNLOCK_CHILD_HEADER, STYLE_HEADER, TEXT_STYLE_HEADER, TextEncode(TEXTS[m_kind].header));
    // Reached with an empty title when the hero row is missing or the map or skill id is out of
    // range.
    if (!title.Count())
        TextEncodeToBuffer(&title, 3);
    if (const FrameId t = Text(GM_UNLOCK_CHILD_TITLE, STYLE_TITLE, TEXT_STYLE_TITLE, title.Ptr())) {
        FrameSendMsg(t, CTL_TEXTML_MSG_SET_TEXT_COLOR, &TITLE_COLOR, nullptr);
        FrameSetUserData(t, m_kind);
    }
    // Creating this child is what later leads to the decoded notification that sets m_seconds.
    // With no text the time must be set here, or the blurb would never show.
    if (description.Count()) {
        Text(GM_UNLOCK_CHILD_DESCRIPTION, STYLE_DESCRIPTION, TEXT_STYLE_DESCRIPTION, description.Ptr());
    } else if (m_seconds == 0) {
        // Nothing to time it by: the shortest showing.
        m_seconds = GM_UNLOCK_MIN_SECONDS;
    }
}

void GmUnlockBlurb::OnNotify(const FrameMsgNotify* notify) {
    // Only the first decoding of the description counts; once m_seconds is set, later
    // notifications neither change the time nor restart the showing.
    if (!notify || notify->controlId != GM_UNLOCK_CHILD_DESCRIPTION || notify->notifyId != CTL_TEXTML_NOTIFY_DECODED ||
        m_seconds != 0)
        return;
    TArray<wchar_t> decoded;
    CtlTextMlGetDecodedText(notify->frameId, &decoded);
    m_seconds = fmaxf(GM_UNLOCK_MIN_SECONDS, GmTextGetDisplaySeconds(decoded.Count() ? decoded.Ptr() : L""));
    // The active message may have arrived while m_seconds was still 0 and been passed over, so the
    // queue is asked now. The flag stays false if nobody writes to it.
    bool active = false;
    FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
    if (active)
        Show();
}

// Gives the icon's size even when the child does not exist: a custom item without a picture
// returns no frame but still 52 by 64, and OnMeasure keeps that room. For an invalid kind the
// caller's size is left alone.
FrameId GmUnlockBlurb::Icon(Vec2* size) const {
    if (m_kind >= GM_UNLOCK_KINDS)
        return 0;
    *size = m_kind == GM_UNLOCK_CUSTOM ? ICON_CUSTOM : ICON_OTHER;
    return FrameGetChild(frameId, ICON_CHILD[m_kind]);
}

// The rectangle m is handed from step to step, so the order of the calls is the layout: icon, gap,
// header, gap, title, one line's height, then the description in what is left.
void GmUnlockBlurb::Arrange(float width, float height) {
    FrameRectF m = {0, 0, width, height};
    Vec2       size = {0, 0};
    if (const FrameId icon = Icon(&size)) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        p.width = size.x;
        p.height = size.y;
        FrameMarginsPlace(icon, FLAGS_ICON, &m, &p);
    }
    FrameMarginsInset(ICON_GAP, FRAME_MARGINS_LEFT, &m);
    if (const FrameId header = FrameGetChild(frameId, GM_UNLOCK_CHILD_HEADER))
        FrameMarginsPlace(header, FLAGS_TOP, &m, nullptr);
    FrameMarginsInset(TITLE_GAP, FRAME_MARGINS_TOP, &m);
    if (const FrameId title = FrameGetChild(frameId, GM_UNLOCK_CHILD_TITLE))
        FrameMarginsPlace(title, FLAGS_TOP, &m, nullptr);
    FrameMarginsInset(FrameGetLineHeight(frameId), FRAME_MARGINS_TOP, &m);
    if (const FrameId description = FrameGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION))
        FrameMarginsPlace(description, FLAGS_FILL, &m, nullptr);
}

// Example for a skill: header 100 by 20, title 140 by 18, description 180 by 30, line height 14.
// The texts need 180 by 18 + 2 + 2 + 20 + 14 + 30 = 86; the icon and its gap add 72 to the width,
// giving 252 by 86. An icon taller than the texts sets the height instead.
void GmUnlockBlurb::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float available = measure->width;
    Vec2        header = {0, 0}, title = {0, 0}, description = {0, 0};
    if (const FrameId f = FrameGetChild(frameId, GM_UNLOCK_CHILD_HEADER))
        header = FrameMeasure(f, {available, 0});
    if (const FrameId f = FrameGetChild(frameId, GM_UNLOCK_CHILD_TITLE))
        title = FrameMeasure(f, {available, 0});
    float width = fmaxf(header.x, title.x);
    float height = title.y + TITLE_GAP + TITLE_GAP + header.y;
    // The description is measured at no less than MIN_DESCRIPTION_WIDTH, so a short header and
    // title do not squeeze it into a narrow column.
    if (const FrameId f = FrameGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION))
        description = FrameMeasure(f, {fmaxf(width, MIN_DESCRIPTION_WIDTH), 0});
    width = fmaxf(width, description.x);
    height += FrameGetLineHeight(frameId) + description.y;
    Vec2 icon = {0, 0};
    Icon(&icon);
    width += icon.x + ICON_GAP;
    height = fmaxf(height, icon.y);
    *measure->result = {width, height};
    Answer(0);
}

void GmUnlockBlurb::Show() {
    FrameKillTimer(frameId, TIMER_SHOWN);
    FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
    // The added second covers the fade-in, so a text timed at 5 seconds has its timer set to 6 and
    // stays fully visible for 5.
    FrameSetTimer(frameId, TIMER_SHOWN, m_seconds + 1);
    if (const FrameId title = FrameGetChild(frameId, GM_UNLOCK_CHILD_TITLE)) {
        // The chat line reuses the coded text held by the title child, so it names the same thing
        // as the frame, fallback title included.
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(title, &coded);
        if (coded.Count())
            GmHudPrint(TextEncodeParams(TEXTS[m_kind].chat, TEXT_PARAM_CODED1, coded.Ptr(), 0));
    }
    FrameActivate(frameId);
}

}  // namespace gmunlock

int32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmunlock::GmUnlockBlurb, UiCtlTipProc>(hdr, payload, reply);
}
