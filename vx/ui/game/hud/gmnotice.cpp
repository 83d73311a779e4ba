// The notices of the game view's frame queues: the notify text, the hint
// and the server's bulleted blurb.  Each is shown when its queue makes it
// the active item, stays for its time, fades out by itself and tells the
// queue; an item that can never learn its time finishes at once, so the
// queues never stall behind it.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grtex.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiframequeue.h"

#include <math.h>

#include <string>

namespace gmnotice {

// Times and fades three kinds of queued notice and reports their end to the queue. A notice learns
// from UI_FRAME_QUEUE_CHILD_MSG_ACTIVE that its turn has come, shows itself, arms a timer, then
// fades and sends DONE_VISIBLE. GmNotifyText and GmHint are used once: they may have to wait for
// decoded text before their time is known, and the closing fade destroys them. GmBlurb lives on:
// it collects lines in a list, hides without being destroyed and asks to be queued again when a
// new line comes. The shown timer is killed at a fade-out so that it cannot interrupt it.
constexpr uint32_t TIMER_SHOWN = 0;
constexpr float    FADE_SECONDS = 1;

// The answer is written through the pointer carried in the notification, so it has to come before
// the call returns. Without an answer the item counts as not active.
bool IsActive(FrameId item) {
    bool active = false;
    FrameNotify(item, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
    return active;
}

// The queue's close request: the item fades out itself.
void AnswerMayHide(void* reply) {
    if (reply)
        *(uint32_t*)reply = 0;
}

// The two text controls have separate calls for this, and markup must say which kind text is. An
// empty array gives an empty string without its pointer being read.
std::wstring Decoded(FrameId text, bool markup) {
    TArray<wchar_t> decoded;
    if (markup)
        CtlTextMlGetDecodedText(text, &decoded);
    else
        CtlTextGetDecodedText(text, &decoded);
    return decoded.Count() ? std::wstring(decoded.Ptr()) : std::wstring();
}

// ---- the notify text ----

constexpr int32_t  NOTIFY_CHILD_TEXT = 0;
constexpr uint32_t NOTIFY_TEXT_STYLE = 0x24300;
constexpr int32_t  NOTIFY_FRAME_TEXT_STYLE = 8;
constexpr uint32_t NOTIFY_FORMAT = 8;
constexpr uint32_t NOTIFY_COLOR = 0xFFF0F0F0;
constexpr float    NOTIFY_MIN_SECONDS = 4;

// A text that is shown once. Two things must have happened first: the queue has made it active and
// the text is decoded. They may come in either order, and the later one calls Show. Until the text
// is decoded, m_seconds is 0.
class GmNotifyText : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* coded = create ? (const wchar_t*)create->createParam : nullptr;
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameSetOpacity(frameId, 0);
        // A notice without text is done the moment it is shown.
        if (!coded || !coded[0]) {
            m_empty = true;
            return;
        }
        if (const FrameId text = FrameCreate(frameId, NOTIFY_TEXT_STYLE, NOTIFY_CHILD_TEXT, CtlTextProc,
                                             (uintptr_t)coded, nullptr)) {
            FrameSetTextStyle(text, NOTIFY_FRAME_TEXT_STYLE);
            CtlTextSetFormat(text, NOTIFY_FORMAT);
            CtlTextSetColor(text, NOTIFY_COLOR);
            FrameSetMouseFlags(text, 0, ~0u);
        }
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // A nonzero m_seconds means the time is already known, so a second decoded notification
        // does not restart the display.
        if (!notify || notify->controlId != NOTIFY_CHILD_TEXT || notify->notifyId != CTL_TEXT_NOTIFY_DECODED ||
            m_seconds != 0)
            return;
        m_seconds = GmTextGetDisplaySeconds(Decoded(notify->frameId, false).c_str());
        if (IsActive(frameId))
            Show();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId text = FrameGetChild(frameId, NOTIFY_CHILD_TEXT); text && layout)
            FrameSetRect(text, {0, 0}, {layout->width, layout->height});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId text = FrameGetChild(frameId, NOTIFY_CHILD_TEXT);
        if (measure && measure->result)
            *measure->result = text ? FrameMeasure(text, {measure->width, measure->height}) : Vec2{0, 0};
        Answer(0);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_SHOWN)
            return;
        // The timer is stopped first so that it cannot start a second fade. The queue is told at
        // once, while the text is still fading, and the frame is destroyed when the fade ends.
        FrameKillTimer(frameId, TIMER_SHOWN);
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId == UI_FRAME_QUEUE_CHILD_MSG_ACTIVE) {
            // With text but m_seconds still 0, nothing is shown yet; OnNotify does it once the
            // text is decoded and the queue confirms that the item is active.
            if (m_empty)
                FrameDestroy(frameId);
            else if (m_seconds != 0)
                Show();
        } else if (msgId == UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE) {
            AnswerMayHide(reply);
            *answered = true;
            // Without this the timer could go off during the fade, start it over from full opacity
            // and notify the queue of an end it asked for itself.
            FrameKillTimer(frameId, TIMER_SHOWN);
            FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        }
        return 0;
    }

private:
    void Show() {
        FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
        // The added second covers the fade-in, which lasts FADE_SECONDS. A reading time of 2 gives
        // 3 and is raised to 4; one of 6 gives 7.
        m_seconds = fmaxf(NOTIFY_MIN_SECONDS, m_seconds + 1);
        FrameSetTimer(frameId, TIMER_SHOWN, m_seconds);
    }

    float m_seconds = 0;
    bool  m_empty = false;
};

// ---- the hint ----

constexpr uint32_t HINT_TEXT_STYLE = 0x300;
constexpr int32_t  HINT_FRAME_TEXT_STYLE = 7;
constexpr uint32_t HINT_PICTURE_STYLE = CTL_IMG_STYLE_FIT;
constexpr float    HINT_PICTURE_SIDE = 96, HINT_SKILL_SIDE = 64, HINT_GAP = 4;
constexpr uint32_t HINT_TEXTURE_FLAGS = 16;
constexpr uint32_t HINT_FLAGS_PICTURE_LEFT = 148, HINT_FLAGS_PICTURE_RIGHT = 152;
constexpr uint32_t HINT_FLAGS_TEXT = 48;
constexpr uint32_t HINT_TEXT_MEASURE = 276;

// A hint with an optional picture or skill image beside its text. It waits for activation and
// decoded text as GmNotifyText does, but a duration in the record settles the time at creation,
// and the decoded text is then not used for timing.
class GmHint : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_POPUP;
        if (q->baseFlags)
            *q->baseFlags = UI_HINT_STYLE_CLOSE;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnMoved(const FrameMsgResized* resized) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void    Show();
    FrameId Picture(float* side) const;
    Vec2    Arrange(float width, float height, bool place);

    float    m_seconds = 0;
    uint32_t m_kind = GM_HINT_KIND_DEFAULT;
    bool     m_left = true;
    bool     m_empty = false;
};

void GmHint::OnCreate(const FrameMsgCreate* create) {
    const UiMsgHintShow* record = create ? (const UiMsgHintShow*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(record, "msg.createParam"))
        return;
    m_kind = record->value2;
    // 2500 ms become 2.5 seconds. A 0 means that the time has to be worked out from the decoded
    // text.
    m_seconds = (float)record->displayMs / 1000;
    FrameSetTextStyle(frameId, HINT_FRAME_TEXT_STYLE);
    // A slot kind shows the skill in that slot: GM_HINT_KIND_SLOT0 + 3 asks for slot 3. It does
    // not fall back to the record's picture, so a slot that answers 0 leaves the hint without an
    // image.
    if (m_kind >= GM_HINT_KIND_SLOT0 && m_kind <= GM_HINT_KIND_SLOT7) {
        if (const uint32_t skill = GmNoticeL().skillBarGetSkill(m_kind - GM_HINT_KIND_SLOT0))
            if (const FrameId image = FrameCreate(frameId, 0, GM_HINT_CHILD_SKILL, GmCtlSkillImageProc, 0, nullptr)) {
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
                FrameSetMouseFlags(image, 0, ~0u);
            }
    } else if (record->value1) {
        // A picture that cannot be loaded is left out.
        HGrTexture  texture = GrTextureCreateFromFile(UiArtName(record->value1).c_str(), HINT_TEXTURE_FLAGS);
        // The texture handle serves only to make the material and is closed whether or not that
        // worked. The material's own handle is closed after the control has been created.
        HGrMaterial material = texture ? GmHudTextureMaterial(texture) : nullptr;
        if (texture)
            HandleClose(texture);
        if (material) {
            const CtlImgTexture image = {material, {1, 1}, {0, 0}, {HINT_PICTURE_SIDE, HINT_PICTURE_SIDE}};
            if (const FrameId picture =
                    FrameCreate(frameId, HINT_PICTURE_STYLE, GM_HINT_CHILD_PICTURE, CtlImgProc, (uintptr_t)&image, nullptr))
                FrameSetMouseFlags(picture, 0, ~0u);
            HandleClose(material);
        }
    }
    if (record->codedText && record->codedText[0]) {
        if (const FrameId text = FrameCreate(frameId, HINT_TEXT_STYLE, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                             (uintptr_t)record->codedText, nullptr))
            FrameSetMouseFlags(text, 0, ~0u);
    } else if (m_seconds == 0) {
        // Neither a text to time it by nor a duration: done when shown.
        m_empty = true;
    }
    FrameSetOpacity(frameId, 0);
}

void GmHint::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->controlId != GM_HINT_CHILD_TEXT || notify->notifyId != CTL_TEXTML_NOTIFY_DECODED ||
        m_seconds != 0)
        return;
    m_seconds = GmTextGetDisplaySeconds(Decoded(notify->frameId, true).c_str());
    if (IsActive(frameId))
        Show();
}

void GmHint::OnMoved(const FrameMsgResized* resized) {
    if (!resized)
        return;
    // The centre decides which half of the screen the hint is in, so that Arrange can put the
    // picture on the outer side. On a screen 1000 wide a centre at 499 is left and one at 500 is
    // right. Layout is redone only when the side changes.
    const Vec2 centre = FrameMapPoint(frameId, {resized->width / 2, resized->height / 2}, 0);
    const bool left = centre.x < FrameGetScreenSize().x / 2;
    if (left != m_left) {
        m_left = left;
        FrameInvalidateLayout(frameId);
    }
}

// OnCreate makes at most one of the two images, so the order of the tests does not matter. The
// side is set even when there is no image; the caller has to test the returned frame.
FrameId GmHint::Picture(float* side) const {
    if (const FrameId picture = FrameGetChild(frameId, GM_HINT_CHILD_PICTURE)) {
        *side = HINT_PICTURE_SIDE;
        return picture;
    }
    *side = HINT_SKILL_SIDE;
    return FrameGetChild(frameId, GM_HINT_CHILD_SKILL);
}

// The picture against the outer side, a gap, the text in the rest; the
// size used.
Vec2 GmHint::Arrange(float width, float height, bool place) {
    // m is the room still free, used the size taken so far. Both passes take the same steps in the
    // same order, image, gap, text, so that the measured size fits the later placing. When
    // placing, used stays 0 by 0.
    FrameRectF m = {0, 0, width, height};
    Vec2       used = {0, 0};
    float      side = 0;
    if (const FrameId picture = Picture(&side)) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        p.width = p.height = side;
        const uint32_t flags = m_left ? HINT_FLAGS_PICTURE_LEFT : HINT_FLAGS_PICTURE_RIGHT;
        const uint32_t edge = m_left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
        if (place) {
            FrameMarginsPlace(picture, flags, &m, &p);
            FrameMarginsInset(HINT_GAP, edge, &m);
        } else {
            FrameMarginsMeasure(picture, flags, &m, &used, &p);
            FrameMarginsInsetAccum(HINT_GAP, edge, &m, &used);
        }
    }
    if (const FrameId text = FrameGetChild(frameId, GM_HINT_CHILD_TEXT)) {
        if (place) {
            FrameMarginsPlace(text, HINT_FLAGS_TEXT, &m, nullptr);
        } else {
            FrameMarginsMeasure(text, HINT_TEXT_MEASURE, &m, &used, nullptr);
        }
    }
    return used;
}

void GmHint::OnLayout(const FrameMsgLayout* layout) {
    if (layout)
        Arrange(layout->width, layout->height, true);
    Answer(0);
}

void GmHint::OnMeasure(const FrameMsgMeasure* measure) {
    if (measure && measure->result)
        *measure->result = Arrange(measure->width, measure->height, false);
    Answer(0);
}

void GmHint::OnTimer(const FrameMsgTimer* timer) {
    if (!timer || timer->code != TIMER_SHOWN)
        return;
    FrameKillTimer(frameId, TIMER_SHOWN);
    FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, 0);
}

int32_t GmHint::OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) {
    if (msgId == UI_FRAME_QUEUE_CHILD_MSG_ACTIVE) {
        if (m_empty)
            FrameDestroy(frameId);
        else if (m_seconds != 0)
            Show();
        *answered = true;
    } else if (msgId == UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE) {
        AnswerMayHide(reply);
        *answered = true;
        FrameKillTimer(frameId, TIMER_SHOWN);
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    } else if (msgId == UI_FRAME_QUEUE_CHILD_MSG_WAITING) {
        // A newer hint never shortens the shown one.
        *answered = true;
    }
    return 0;
}

void GmHint::Show() {
    // Drops a timer from an earlier Show so that the full time starts again. m_seconds itself is
    // not changed, so a repeated call gives the same time: 2.5 runs for 3.5 seconds with the
    // fade-in. There is no minimum as in GmNotifyText.
    FrameKillTimer(frameId, TIMER_SHOWN);
    FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
    FrameSetTimer(frameId, TIMER_SHOWN, m_seconds + 1);
    const UiMsgHintShown shown = {m_kind};
    UiMsgBroadcast<UI_MSG_HINT_SHOWN>(&shown);
    FrameActivate(frameId);
}

// ---- the blurb ----

constexpr int32_t  BLURB_CHILD_LIST = 0;
constexpr uint32_t BLURB_LIST_STYLE = 0x4280;
// The BLURB bits live in m_flags, the ENTRY bits come with a line. Both sets use the values 1 and
// 2 with different meanings, so they must not be mixed.
constexpr uint32_t BLURB_FLAG_EMPTY_NEXT = 0x1, BLURB_FLAG_SOUND = 0x2;
constexpr uint32_t ENTRY_FLAG_HIGHLIGHT = 0x1, ENTRY_FLAG_EMPTY_FIRST = 0x2;
constexpr int32_t  ENTRY_CHILD_TEXT = 0, ENTRY_CHILD_BULLET = 1;
constexpr uint32_t ENTRY_TEXT_STYLE = 0x200, ENTRY_BULLET_STYLE = 0x300;
constexpr int32_t  ENTRY_STYLE_PLAIN = 7, ENTRY_STYLE_HIGHLIGHT = 8;
constexpr uint32_t ENTRY_HIGHLIGHT_COLOR = 0xFFFFEAB8;
constexpr uint32_t ENTRY_MSG_SHOW_BULLET = 70;
constexpr uint32_t ENTRY_FLAGS_BULLET = 148, ENTRY_FLAGS_TEXT = 96;

// Add passes this by address from its own stack, so an entry has to read it while it is being
// created and must not keep the pointer.
struct EntryCreate {
    const wchar_t* coded;
    uint32_t       flags;
    bool           bullet;
};

class GmBlurbEntry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const EntryCreate* record = create ? (const EntryCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        const bool highlight = (record->flags & ENTRY_FLAG_HIGHLIGHT) != 0;
        if (const FrameId text = FrameCreate(frameId, ENTRY_TEXT_STYLE, ENTRY_CHILD_TEXT, CtlTextMlProc,
                                             (uintptr_t)record->coded, nullptr)) {
            FrameSetTextStyle(text, highlight ? ENTRY_STYLE_HIGHLIGHT : ENTRY_STYLE_PLAIN);
            if (highlight)
                FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &ENTRY_HIGHLIGHT_COLOR, nullptr);
            FrameSetMouseFlags(text, 0, ~0u);
        }
        // A plain line gets its bullet even when it is to stay hidden, because
        // ENTRY_MSG_SHOW_BULLET can only show one that exists. A highlighted line has none, and
        // the message leaves it that way.
        if (!highlight)
            if (const FrameId bullet = FrameCreate(frameId, ENTRY_BULLET_STYLE, ENTRY_CHILD_BULLET, UiCtlBulletProc, 0,
                                                   nullptr)) {
                FrameSetMouseFlags(bullet, 0, ~0u);
                FrameShow(bullet, record->bullet ? 1 : 0);
            }
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {0, 2, 0, 2}); }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Arrange(measure->width, measure->height, false);
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != ENTRY_MSG_SHOW_BULLET)
            return 0;
        // The payload is a yes or no carried in the pointer. Layout follows because Arrange gives
        // room to a shown bullet only.
        if (const FrameId bullet = FrameGetChild(frameId, ENTRY_CHILD_BULLET))
            FrameShow(bullet, payload ? 1 : 0);
        FrameInvalidateLayout(frameId);
        *answered = true;
        return 0;
    }

private:
    Vec2 Arrange(float width, float height, bool place) {
        FrameRectF m = {0, 0, width, height};
        Vec2       used = {0, 0};
        const FrameId bullet = FrameGetChild(frameId, ENTRY_CHILD_BULLET);
        // The bullet must come before the text, which gets what is left of m. A hidden bullet is
        // passed over and takes no room.
        if (bullet && FrameIsShown(bullet)) {
            if (place)
                FrameMarginsPlace(bullet, ENTRY_FLAGS_BULLET, &m, nullptr);
            else
                FrameMarginsMeasure(bullet, ENTRY_FLAGS_BULLET, &m, &used, nullptr);
        }
        if (const FrameId text = FrameGetChild(frameId, ENTRY_CHILD_TEXT)) {
            if (place)
                FrameMarginsPlace(text, ENTRY_FLAGS_TEXT, &m, nullptr);
            else
                FrameMarginsMeasure(text, ENTRY_FLAGS_TEXT, &m, &used, nullptr);
        }
        return used;
    }
};

int32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GmBlurbEntry>(hdr, payload, reply);
}

// Collects option lines and outlives its fades, so the same frame comes up again and again. Lines
// stay in the list after a timed fade-out, and a later option is added after them; after a cleared
// option list or a request to hide, the next line starts an empty list.
class GmBlurb : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= FRAME_STYLE_POPUP;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    // The close is refused so that the frame and its subscriptions survive; Close only makes it
    // invisible and reports it done.
    void OnQueryClose(uint32_t* refusal) override {
        if (refusal)
            *refusal = 1;
        Close();
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0 && mouse->doubleClick)
            Close();
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId list = FrameGetChild(frameId, BLURB_CHILD_LIST);
        if (measure && measure->result)
            *measure->result = list ? FrameMeasure(list, {fminf(measure->width, GM_BLURB_MAX_WIDTH), measure->height})
                                    : Vec2{0, 0};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId list = FrameGetChild(frameId, BLURB_CHILD_LIST); list && layout)
            FrameSetRect(list, {0, 0}, {layout->width, layout->height});
    }
    void OnTimer(const FrameMsgTimer* timer) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void     Add(const wchar_t* coded, uint32_t flags);
    void     Show();
    void     FadeOut();
    void     Close();
    unsigned Count() const { return m_count; }

    uint32_t m_flags = 0;
    unsigned m_count = 0;  // entries in the list
    // Not set back when the list is emptied, so a new entry does not reuse the code of an old one.
    int32_t  m_nextCode = 0;
    // Code of the first line, or -1 while there is none; Add needs it to give that line its bullet
    // later.
    int32_t  m_firstCode = -1;
};

void GmBlurb::OnCreate(const FrameMsgCreate*) {
    if (const FrameId list = FrameCreate(frameId, BLURB_LIST_STYLE, BLURB_CHILD_LIST, CtlFrameListProc, 0, nullptr))
        FrameSetMouseFlags(list, 0, ~0u);
    UiMsgSubscribe<UI_MSG_OPTION_ADDED>(frameId);
    UiMsgSubscribe<UI_MSG_OPTION_LIST_CLEARED>(frameId);
    unsigned   cursor = 0;
    CharOption held = {};
    // Picks up the options held before this frame existed; later ones come through OnUiMsg. The
    // next turn overwrites held, so Add has to finish with it during the call.
    while (GmNoticeL().charOptionEnum(&cursor, &held))
        Add(held.text, held.value);
    FrameSetOpacity(frameId, 0);
    if (!m_count)
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
}

void GmBlurb::Add(const wchar_t* coded, uint32_t flags) {
    const FrameId list = FrameGetChild(frameId, BLURB_CHILD_LIST);
    if (!list)
        return;
    // An emptying put off by a fade-out happens here, so the old lines could stay in view while
    // fading. A line can also ask for it: flags of 3 mean a highlighted line that starts a new
    // list.
    if ((m_flags & BLURB_FLAG_EMPTY_NEXT) || (flags & ENTRY_FLAG_EMPTY_FIRST)) {
        m_flags &= ~BLURB_FLAG_EMPTY_NEXT;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        m_count = 0;
        m_firstCode = -1;
    }
    if (!m_count)
        m_flags |= BLURB_FLAG_SOUND;
    // The bullet is asked for from the second line on. In a new blurb the first line gets code 0
    // and no bullet; the second finds m_count at 1, is made with a bullet and has the first line's
    // shown; the third finds 2 and leaves the first alone.
    const EntryCreate      record = {coded ? coded : L"", flags, m_count > 0};
    const CtlFrameListItem item = {0, m_nextCode, GmBlurbEntryProc, (uintptr_t)&record};
    FrameId                made = 0;
    FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD_ITEM, &item, &made);
    // A failed add leaves the count and the codes alone, so the next line is treated as if this
    // one had not come.
    if (!made)
        return;
    if (m_count == 1 && m_firstCode >= 0) {
        // The first line gets its bullet once it has company.
        FrameId first = 0;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME, (const void*)(intptr_t)m_firstCode, &first);
        if (first)
            FrameSendMsg(first, ENTRY_MSG_SHOW_BULLET, (const void*)1, nullptr);
    }
    if (!m_count)
        m_firstCode = m_nextCode;
    ++m_nextCode;
    ++m_count;
    FrameInvalidateSize(frameId);
}

void GmBlurb::Show() {
    // A hidden timer left over from a fade-out would otherwise report the blurb as hidden while it
    // is on the screen.
    for (uint32_t timer : {GM_BLURB_TIMER_SHOWN, GM_BLURB_TIMER_HIDDEN})
        FrameKillTimer(frameId, timer);
    FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
    FrameSetTimer(frameId, GM_BLURB_TIMER_SHOWN, GM_BLURB_SECONDS);
    if (m_flags & BLURB_FLAG_SOUND) {
        m_flags &= ~BLURB_FLAG_SOUND;
        UiPlaySound(UiArtName(GM_BLURB_SOUND).c_str(), 0);
    }
    FrameActivate(frameId);
}

void GmBlurb::FadeOut() {
    for (uint32_t timer : {GM_BLURB_TIMER_SHOWN, GM_BLURB_TIMER_HIDDEN})
        FrameKillTimer(frameId, timer);
    // No FRAME_FADE_DESTROY here, because the frame is kept. The timer below runs as long as the
    // fade and reports the blurb hidden at its end.
    FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, 0);
    FrameSetTimer(frameId, GM_BLURB_TIMER_HIDDEN, FADE_SECONDS);
}

// Ends at once without a fade, so it sends DONE and not the DONE_VISIBLE that goes with a blurb
// still fading.
void GmBlurb::Close() {
    for (uint32_t timer : {GM_BLURB_TIMER_SHOWN, GM_BLURB_TIMER_HIDDEN})
        FrameKillTimer(frameId, timer);
    FrameSetOpacity(frameId, 0);
    FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
}

void GmBlurb::OnTimer(const FrameMsgTimer* timer) {
    if (!timer)
        return;
    if (timer->code == GM_BLURB_TIMER_SHOWN) {
        // FadeOut stops this timer and arms the hidden one, so the other branch follows a second
        // later. DONE_VISIBLE goes out as the fade starts, HIDDEN when it is over.
        FadeOut();
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, 0);
    } else if (timer->code == GM_BLURB_TIMER_HIDDEN) {
        FrameKillTimer(frameId, GM_BLURB_TIMER_HIDDEN);
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_HIDDEN, 0, 0);
    }
}

int32_t GmBlurb::OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) {
    if (msgId == UI_FRAME_QUEUE_CHILD_MSG_ACTIVE) {
        // Waiting in the queue with no line: done until one comes.
        if (m_count)
            Show();
        else
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
        *answered = true;
    } else if (msgId == UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE) {
        AnswerMayHide(reply);
        *answered = true;
        // The lines are only marked for removal, so they stay readable through the fade; the next
        // Add empties the list.
        m_flags |= BLURB_FLAG_EMPTY_NEXT;
        FadeOut();
    }
    return 0;
}

int32_t GmBlurb::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgOption* m = UiMsgPayload<UI_MSG_OPTION_ADDED>(msgId, payload)) {
        Add(m->text, m->value);
        // An active blurb starts its time over with the new line in view. Otherwise it asks for a
        // new place in the queue and sounds when shown, even if the line joined an old list.
        if (IsActive(frameId)) {
            Show();
        } else {
            m_flags |= BLURB_FLAG_SOUND;
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN, 0, 0);
        }
    } else if (msgId == UI_MSG_OPTION_LIST_CLEARED) {
        // The same marking as for a request to hide, but here the queue did not ask and has to be
        // told.
        m_flags |= BLURB_FLAG_EMPTY_NEXT;
        FadeOut();
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, 0);
    }
    return 0;
}

}  // namespace gmnotice

int32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmnotice::GmNotifyText>(hdr, payload, reply);
}

// The hint is built on UiCtlHintProc and the blurb on UiCtlTipProc, while the notify text names no
// base of its own.
int32_t GmHintProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmnotice::GmHint, UiCtlHintProc>(hdr, payload, reply);
}

int32_t GmBlurbProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmnotice::GmBlurb, UiCtlTipProc>(hdr, payload, reply);
}
