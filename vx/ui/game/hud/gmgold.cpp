// The gold display and its icons, and the transfer limits.
#include "vx/ui/game/hud/gmgold.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <algorithm>

namespace {

// Draws an amount of money as numbers with icons, lets the player drag gold from an icon, and
// works out how much gold may move between character and storage. GoldDisplay creates the texts
// and the GoldIcon children; its Show stores a value, fills the texts, recolours them and asks for
// a new layout. Gold messages enter through OnUiMsg and lead to Show or Colour, while a finished
// drag travels from the icon to the display and on to its parent. Both classes read the current
// gold through GmGoldCharacter and GmGoldStorage when they need it.
constexpr uint32_t TEXT_NUMBER = 4, TEXT_LABEL = 31685, TEXT_TIP_GOLD = 765, TEXT_TIP_PLATINUM = 766;
constexpr uint32_t TEXT_STYLE = 0xA8300, TEXT_FORMAT = 16;
constexpr uint32_t ICON_TEX_OP = 7, ICON_FLAGS = 17;
constexpr unsigned ICON_LAYER = 5;
constexpr float    ICON_SIZE = 32, GAP = 4, TEXT_DROP = 1;
constexpr int32_t  GRAB_HOT_X = 7, GRAB_HOT_Y = 14;
constexpr uint32_t SYSTEM_CURSOR = 0, REFUSED_CURSOR = 1;

uint32_t Word(const void* payload) { return payload ? *(const uint32_t*)payload : 0; }

// ---- the icon -----------------------------------------------------------------

class GoldIcon : public UiCtlBase {
public:
    ~GoldIcon() override {
        if (m_list)
            HandleClose(m_list);
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const GmGoldIconCreate* param = create ? (const GmGoldIconCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(param, "msg.createParam"))
            return;
        m_image = param->imageIndex;
        // The destructor closes this handle, so the icon needs a duplicate of its own; the display
        // closes the original.
        m_list = param->imageList ? (HFrameImageList)HandleDuplicate(param->imageList) : nullptr;
        // With neither source style the icon is a mere picture: it is disabled, subscribes to
        // nothing and sets no cursor.
        if (!Kind()) {
            FrameEnable(frameId, 0);
            return;
        }
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_STORAGE_GOLD_CHANGED>(frameId);
        UpdateCursor();
    }
    void OnDestroy() override {
        // An icon destroyed in the middle of a drag still has to remove the image that
        // OnButtonDown created.
        if (m_dragging)
            FrameDestroyDragFrame();
    }
    void OnPaint(const void*) override {
        Vec2 size;
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        // The image gets the frame's current size, because GoldDisplay::OnLayout makes the icons
        // smaller than 32 in a low frame.
        if (m_list)
            FrameAddImage(frameId, {0, 0, size.x, size.y}, m_list, m_image, ICON_LAYER, nullptr);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        const uint32_t kind = Kind();
        // A drag needs button 0 and a source that holds some gold; with 0 gold the press is
        // ignored.
        if (!mouse || mouse->button != 0 || !kind || !Gold())
            return;
        ASSERT_TEXT(!m_dragging, "!m_dragModel");
        if (m_dragging)
            return;
        // The image follows the mouse held where it was pressed.
        if (const FrameId image = FrameCreateDragFrame(0, CtlImageListProc, 0, {ICON_SIZE, ICON_SIZE}, {mouse->x, mouse->y}))
            CtlImageListSet(image, m_list, (int32_t)m_image);
        // Set before FrameDragStart, and also when no drag frame could be made: the drag runs
        // without its image, and OnDragSourceEnd expects the flag.
        m_dragging = true;
        FrameDragStart(frameId, mouse->button, 0, kind, nullptr, 0);
    }
    void OnDragSourceEnd(const FrameMsgDragSource* drag) override {
        ASSERT_TEXT(m_dragging, "m_dragModel");
        if (m_dragging)
            FrameDestroyDragFrame();
        // Flag and cursor are reset before the notification, so nothing here touches the icon
        // after the parent's handler has run, and OnDestroy does not remove the drag frame a
        // second time.
        m_dragging = false;
        UpdateCursor();
        FrameNotify(frameId, GM_GOLD_NOTIFY_DRAG_END, (uintptr_t)drag, 0);
    }
    // While dragging: the grab cursor over a target that takes the gold,
    // the system's refusal cursor elsewhere.
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (!drag)
            return;
        if (drag->accept)
            FrameSetCursorArtHotspot(frameId, UiArtName(GM_GOLD_ART_GRAB).c_str(), GRAB_HOT_X, GRAB_HOT_Y);
        else
            FrameSetCursor(frameId, REFUSED_CURSOR);
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_GOLD_CHANGED || msgId == UI_MSG_STORAGE_GOLD_CHANGED)
            UpdateCursor();
        return 0;
    }

private:
    // The character's gold wins when both styles are set; 0 means that the icon has no source.
    uint32_t Kind() const {
        if (Styles() & GM_GOLD_ICON_STYLE_CHARACTER)
            return GM_GOLD_DRAG_CHARACTER;
        return Styles() & GM_GOLD_ICON_STYLE_STORAGE ? GM_GOLD_DRAG_STORAGE : 0;
    }
    // Kind 0 would read the storage gold here, which is why OnCreate returns early and
    // OnButtonDown tests the kind first.
    uint32_t Gold() const { return Kind() == GM_GOLD_DRAG_CHARACTER ? GmGoldCharacter() : GmGoldStorage(); }
    // The grab cursor tells the player that there is something to drag, so it has to follow the
    // gold: it goes when the last gold is spent and returns with the first gold gained.
    void UpdateCursor() {
        if (Gold())
            FrameSetCursorArtHotspot(frameId, UiArtName(GM_GOLD_ART_GRAB).c_str(), GRAB_HOT_X, GRAB_HOT_Y);
        else
            FrameSetCursor(frameId, SYSTEM_CURSOR);
    }

    HFrameImageList m_list = nullptr;
    uint32_t        m_image = 0;
    bool            m_dragging = false;
};

// ---- the display --------------------------------------------------------------

class GoldDisplay : public UiCtlBase {
public:
    ~GoldDisplay() override {
        if (m_list)
            HandleClose(m_list);
    }
    void OnCreate(const FrameMsgCreate*) override {
        const uint32_t styles = Styles();
        // The two styles compare the value with different sums, so a display takes one of them at
        // most.
        ASSERT_TEXT(!((styles & GM_GOLD_STYLE_AFFORD) && (styles & GM_GOLD_STYLE_AFFORD_ACCOUNT)),
                    "!(showAffordability && showAffordabilityWithAccount)");
        // The platinum text is created in the plain style too; Show hides it there.
        for (int32_t code : {GM_GOLD_CHILD_PLATINUM_TEXT, GM_GOLD_CHILD_GOLD_TEXT}) {
            if (const FrameId text = FrameCreate(frameId, TEXT_STYLE, code, CtlTextProc, 0, nullptr)) {
                CtlTextSetFormat(text, TEXT_FORMAT);
                CtlTextSetColor(text, GM_GOLD_COLOR);
            }
        }
        if (styles & GM_GOLD_STYLE_PLAIN)
            if (const FrameId label = FrameCreate(frameId, TEXT_STYLE, GM_GOLD_CHILD_LABEL, CtlTextProc, 0, nullptr)) {
                CtlTextSetFormat(label, TEXT_FORMAT);
                CtlTextSetColor(label, GM_GOLD_COLOR);
                CtlTextSetCodedText(label, TextEncode(TEXT_LABEL));
            }
        m_list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ICON_TEX_OP, ICON_FLAGS, {32, 32}, {64, 32},
                                             UiArtName(GM_GOLD_ART_ICONS).c_str(), 2);
        // A price, which follows no gold, and a display with NO_DRAG leave the style at 0, and
        // GoldIcon::OnCreate then disables the icon.
        uint32_t iconStyle = 0;
        if (!(styles & GM_GOLD_STYLE_NO_DRAG))
            iconStyle = Follows() == GM_GOLD_STYLE_CHARACTER ? GM_GOLD_ICON_STYLE_CHARACTER
                        : Follows() == GM_GOLD_STYLE_STORAGE ? GM_GOLD_ICON_STYLE_STORAGE
                                                              : 0;
        // These parameters live on the stack, so the icon must not keep the pointer; it copies the
        // index and duplicates the list in its OnCreate.
        const GmGoldIconCreate platinum = {GM_GOLD_IMAGE_PLATINUM, m_list};
        const GmGoldIconCreate gold = {GM_GOLD_IMAGE_GOLD, m_list};
        if (const FrameId icon = FrameCreate(frameId, iconStyle, GM_GOLD_CHILD_PLATINUM_ICON, GmGoldIconProc,
                                             (uintptr_t)&platinum, nullptr))
            UiTipSetText(icon, 0, TextEncode(TEXT_TIP_PLATINUM));
        if (const FrameId icon = FrameCreate(frameId, iconStyle, GM_GOLD_CHILD_GOLD_ICON, GmGoldIconProc,
                                             (uintptr_t)&gold, nullptr))
            UiTipSetText(icon, 0, TextEncode(TEXT_TIP_GOLD));
        // The frame may have gone while its children were created; subscribing and showing need it
        // alive.
        if (!FrameIsValid(frameId))
            return;
        // A price with an affordability style subscribes as well: its value stays, but its colour
        // depends on the gold. The account style needs both messages because it compares with the
        // sum of both.
        if (Follows() == GM_GOLD_STYLE_CHARACTER || (styles & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT)))
            UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frameId);
        if (Follows() == GM_GOLD_STYLE_STORAGE || (styles & GM_GOLD_STYLE_AFFORD_ACCOUNT))
            UiMsgSubscribe<UI_MSG_STORAGE_GOLD_CHANGED>(frameId);
        // A price starts at 0 and waits for GM_GOLD_MSG_SET_VALUE.
        Show(Follows() == GM_GOLD_STYLE_CHARACTER ? GmGoldCharacter()
             : Follows() == GM_GOLD_STYLE_STORAGE ? GmGoldStorage()
                                                   : 0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->notifyId == GM_GOLD_NOTIFY_DRAG_END &&
            (n->controlId == GM_GOLD_CHILD_GOLD_ICON || n->controlId == GM_GOLD_CHILD_PLATINUM_ICON))
            FrameNotify(frameId, GM_GOLD_NOTIFY_DRAG_END, n->notifyData, n->notifyParam);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // A null payload keeps the old value instead of showing 0. On a display that follows gold,
        // the value set here lasts until the next message of that gold.
        if (msgId == GM_GOLD_MSG_SET_VALUE && payload)
            Show(Word(payload));
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgGold* gold = (const UiMsgGold*)payload;
        if (!gold)
            return 0;
        // A message about the followed gold brings the new value. Another gold message can still
        // change what is affordable, so it recolours the old value.
        if ((msgId == UI_MSG_GOLD_CHANGED && Follows() == GM_GOLD_STYLE_CHARACTER) ||
            (msgId == UI_MSG_STORAGE_GOLD_CHANGED && Follows() == GM_GOLD_STYLE_STORAGE))
            Show(gold->gold);
        else
            Colour();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

private:
    // Which gold the display follows: CHARACTER, STORAGE or 0.
    uint32_t Follows() const {
        if (Styles() & GM_GOLD_STYLE_CHARACTER)
            return GM_GOLD_STYLE_CHARACTER;
        return Styles() & GM_GOLD_STYLE_STORAGE;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Show sets this state for the platinum text and icon together, so OnLayout and OnMeasure can
    // ask the text alone and reach the same answer.
    bool PlatinumShown() const {
        const FrameId text = Child(GM_GOLD_CHILD_PLATINUM_TEXT);
        return text && FrameIsShown(text);
    }
    void SetNumber(int32_t code, uint32_t number) {
        if (const FrameId text = Child(code))
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0));
    }
    void Show(uint32_t value);
    void Colour();
    // A missing or hidden child takes no width, which lets OnMeasure add the label without testing
    // for it.
    float Measured(int32_t code, float height) const {
        const FrameId child = Child(code);
        if (!child || !FrameIsShown(child))
            return 0;
        return std::max(0.0f, FrameMeasure(child, {0, height}).x);
    }

    HFrameImageList m_list = nullptr;
    // The last value passed to Show; Colour compares it again when the gold changes.
    uint32_t        m_value = 0;
};

// Splits the value over the two texts: 12345 shows as 12 platinum and 345 gold, or as 12345 in the
// gold text in the plain style. Below 1000 the platinum part is filled with 0 but hidden, unless
// ALWAYS_PLATINUM is set. The value is stored first because Colour reads it, and the layout is
// renewed because the widths depend on the digits.
void GoldDisplay::Show(uint32_t value) {
    m_value = value;
    const bool plain = Styles() & GM_GOLD_STYLE_PLAIN;
    const bool platinum = !plain && (value >= GM_GOLD_PER_PLATINUM || (Styles() & GM_GOLD_STYLE_ALWAYS_PLATINUM));
    FrameShow(Child(GM_GOLD_CHILD_PLATINUM_TEXT), platinum);
    FrameShow(Child(GM_GOLD_CHILD_PLATINUM_ICON), platinum);
    if (plain)
        SetNumber(GM_GOLD_CHILD_GOLD_TEXT, value);
    else {
        SetNumber(GM_GOLD_CHILD_GOLD_TEXT, value % GM_GOLD_PER_PLATINUM);
        SetNumber(GM_GOLD_CHILD_PLATINUM_TEXT, value / GM_GOLD_PER_PLATINUM);
    }
    Colour();
    FrameInvalidateLayout(frameId);
}

void GoldDisplay::Colour() {
    const uint32_t styles = Styles();
    if (!(styles & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT)))
        return;
    // The sum is kept in 64 bits so that two 32-bit amounts cannot wrap. A price of 5000 with 3000
    // on the character and 2500 in storage is unaffordable for AFFORD, but not for AFFORD_ACCOUNT,
    // which compares with 5500. A price equal to the gold counts as affordable.
    uint64_t available = GmGoldCharacter();
    if (styles & GM_GOLD_STYLE_AFFORD_ACCOUNT)
        available += GmGoldStorage();
    const uint32_t colour = m_value > available ? GM_GOLD_COLOR_UNAFFORDABLE : GM_GOLD_COLOR;
    for (int32_t code : {GM_GOLD_CHILD_PLATINUM_TEXT, GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_LABEL})
        if (const FrameId text = Child(code))
            CtlTextSetColor(text, colour);
}

// Places the parts in one row: platinum text and icon, a gap, gold text and icon, then the label
// if there is one. The row is centred in height: a height of 40 gives icons of 32 at y 4 and texts
// at y 3.
void GoldDisplay::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float icon = std::min(layout->height, ICON_SIZE);
    const float iconY = (layout->height - icon) / 2, textY = iconY - TEXT_DROP;
    struct Part {
        int32_t code;
        bool    isIcon;
        float   gapAfter;
    };
    const bool platinum = PlatinumShown();
    // At most five parts are entered, so the arrays of six have room; a further part needs a check
    // of both sizes.
    Part parts[6];
    unsigned count = 0;
    if (platinum) {
        parts[count++] = {GM_GOLD_CHILD_PLATINUM_TEXT, false, 0};
        parts[count++] = {GM_GOLD_CHILD_PLATINUM_ICON, true, GAP};
    }
    parts[count++] = {GM_GOLD_CHILD_GOLD_TEXT, false, 0};
    parts[count++] = {GM_GOLD_CHILD_GOLD_ICON, true, 0};
    if (Child(GM_GOLD_CHILD_LABEL))
        parts[count++] = {GM_GOLD_CHILD_LABEL, false, 0};
    // The widths are measured before anything is placed, because a row aligned to the right needs
    // its total first. With a width of 200 and a total of 118 it starts at x 82; a row wider than
    // the frame starts at a negative x.
    float widths[6], total = 0;
    for (unsigned i = 0; i < count; ++i) {
        widths[i] = parts[i].isIcon ? icon : Measured(parts[i].code, icon);
        total += widths[i] + parts[i].gapAfter;
    }
    float x = (Styles() & GM_GOLD_STYLE_LEFT) ? 0 : layout->width - total;
    for (unsigned i = 0; i < count; ++i) {
        if (const FrameId child = Child(parts[i].code))
            FrameSetRect(child, {x, parts[i].isIcon ? iconY : textY}, {widths[i], icon});
        x += widths[i] + parts[i].gapAfter;
    }
}

// Adds up the same widths and gap as OnLayout, so a change to the row must be made in both. A
// height of 0 or less counts as no limit and gives icons of 32.
void GoldDisplay::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float icon = measure->height > 0 ? std::min(measure->height, ICON_SIZE) : ICON_SIZE;
    float width = icon + Measured(GM_GOLD_CHILD_GOLD_TEXT, icon) + Measured(GM_GOLD_CHILD_LABEL, icon);
    if (PlatinumShown())
        width += icon + GAP + Measured(GM_GOLD_CHILD_PLATINUM_TEXT, icon);
    // The texts are measured again without the icon's height, so a tall font can make the display
    // higher than its icons.
    float height = icon;
    for (int32_t code : {GM_GOLD_CHILD_PLATINUM_TEXT, GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_LABEL})
        if (const FrameId child = Child(code); child && FrameIsShown(child))
            height = std::max(height, FrameMeasure(child, {0, 0}).y);
    *measure->result = {width, height};
}

}  // namespace

uint32_t GmGoldCharacter() { return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0; }

uint32_t GmGoldStorage() { return ItemCliHasPlayerInventory() ? ItemCliGetGoldStorage() : 0; }

// The smaller of what the character has and what storage can still take: with 25000 on the
// character and 990000 in storage, 10000 may move. The early return keeps the unsigned subtraction
// from wrapping when storage is at or above its limit.
uint32_t GmGoldMaxDeposit() {
    const uint32_t storage = GmGoldStorage();
    if (storage >= GM_GOLD_STORAGE_MAX)
        return 0;
    return std::min(GmGoldCharacter(), GM_GOLD_STORAGE_MAX - storage);
}

// The same rule in the other direction: with 95000 on the character and 20000 in storage, 5000 may
// be withdrawn.
uint32_t GmGoldMaxWithdraw() {
    const uint32_t character = GmGoldCharacter();
    if (character >= GM_GOLD_CHARACTER_MAX)
        return 0;
    return std::min(GmGoldStorage(), GM_GOLD_CHARACTER_MAX - character);
}

int32_t GmGoldProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GoldDisplay>(hdr, payload, reply);
}

int32_t GmGoldIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GoldIcon>(hdr, payload, reply);
}
