// The guild tabard page of the vendor window: three pickers (colours, the
// pattern with its shape, the emblem) share one tabard record, which the
// player's own figure wears while the guild's leader designs it.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/programmer/constguild.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/uiart.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

#include <algorithm>

// Dress copies the page's words into a CpsTabard with memcpy, and the guild client hands out a
// plain word array, so count and size must agree on all sides. A new word would also need an index
// below, a picker that writes it and a place in Accept.
static_assert(VN_TABARD_WORDS == GUILD_TABARD_VALUES && sizeof(CpsTabard) == VN_TABARD_WORDS * 4,
              "one seven-word tabard record for the guild client, the figure and the page");

namespace vendor {

// Positions in the shared record. The colour picker writes words 0 to 2, the pattern picker 3, 4
// and 6, and the emblem picker 5, so together their write handlers fill the whole record. Accept
// sends words 0 to 4 in this order, so the numbers cannot be shuffled freely.
constexpr uint32_t W_BACKGROUND = 0, W_PATTERN_COLOR = 1, W_EMBLEM_COLOR = 2, W_PATTERN = 3, W_SHAPE = 4,
                   W_EMBLEM = 5, W_FLAGS = 6;
// Colour ids and brightness both run from 0 to 15. The randomiser masks with a literal 15, so a
// change to these limits has to be made there too.
constexpr uint32_t COLOR_SLOTS = 3, COLORS = 16, COLOR_ROWS = 4, BRIGHTNESS_MAX = 15, BRIGHTNESS_DEFAULT = 8;

// The guild's current tabard, normalised; false when it has none.
bool CurrentTabard(uint32_t* out) {
    // Guild id 0 means the player has no guild. On false the output is left untouched, so callers
    // test the result before they use the words.
    const uint32_t  guild = GuildCliGetPlayerGuildId();
    const uint32_t* tabard = guild ? GuildCliGetTabard(guild) : nullptr;
    if (!tabard)
        return false;
    VnTabardNormalize(tabard, out);
    return true;
}

// ---- the arrow skin ----

constexpr uint32_t ARROW_IMAGES = 10;

// ArrowButton adds this as a class on top of a normal button, and it draws the button's background
// as an arrow. The flags given with the class choose the arrow, and the pushed state chooses
// between its two images. The instances share one image list, counted by s_users.
class VnGuildTabardArrowSkin : public UiCtlBase {
public:
    VnGuildTabardArrowSkin() {
        // The first instance loads the shared list. If loading fails, the pointer stays null and
        // OnDrawSkin draws no arrow.
        if (!s_users++)
            s_arrows = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{21, 21},
                                                   Coord2u{128, 64}, UiArtName(VN_TABARD_ARROW_ART).c_str(),
                                                   ARROW_IMAGES);
    }
    ~VnGuildTabardArrowSkin() override {
        // The last instance closes the list and clears the pointer, so that a page opened later
        // loads it afresh.
        if (!--s_users && s_arrows) {
            HandleClose(s_arrows);
            s_arrows = nullptr;
        }
    }
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        // Other elements are left unanswered; just the background is replaced.
        if (!e || e->kind != FRAME_ELEMENT_BACKGROUND)
            return;
        const FrameId id = frameId;
        if (s_arrows && FrameIsValid(id))
            FrameAddImage(id, e->rect, s_arrows, VnTabardArrowImage(ClassFlags(), CtlBtnIsPushed(id) != 0), e->layer,
                          e->model);
        Answer(0);
    }
    // Zero insets leave the whole button area to the arrow.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }

private:
    static HFrameImageList s_arrows;
    static uint32_t        s_users;
};

HFrameImageList VnGuildTabardArrowSkin::s_arrows;
uint32_t        VnGuildTabardArrowSkin::s_users;

// ---- the colour picker ----

constexpr uint32_t TEXT_EMBLEM = 1029, TEXT_BACKGROUND = 1030, TEXT_PATTERN = 1031;
constexpr uint32_t RADIO_FIRST_STYLE = 0xC0000, RADIO_STYLE = 0x40000;

// Keeps three colours and edits one at a time: the radio buttons choose the slot, the swatches set
// its colour id and the slider its brightness. A change is announced without data, and the page
// then fetches the result with VN_TABARD_MSG_WRITE.
class VnGuildTabardColor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        const struct {
            int32_t        code;
            uint32_t       style, text;
            const wchar_t* name;
        } radios[] = {{VN_TABARD_COLOR_CHILD_EMBLEM, RADIO_FIRST_STYLE, TEXT_EMBLEM, L"BtnEmblem"},
                      {VN_TABARD_COLOR_CHILD_BACKGROUND, RADIO_STYLE, TEXT_BACKGROUND, L"BtnBackground"},
                      {VN_TABARD_COLOR_CHILD_PATTERN, RADIO_STYLE, TEXT_PATTERN, L"BtnPattern"}};
        for (const auto& r : radios)
            if (const FrameId b = FrameCreate(id, r.style, r.code, UiCtlBtnProc, 0, r.name)) {
                CtlBtnSetCodedText(b, TextEncode(r.text));
                // The checked button has to match the initial m_current, which is also the emblem.
                if (r.code == VN_TABARD_COLOR_CHILD_EMBLEM)
                    FrameSendMsg(b, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)1, nullptr);
            }
        // These zeros just fill the control at creation; the Read call below ends in Swatches,
        // which sends the real colours.
        uint32_t colors[COLORS] = {};
        const GmCtlColorPickCreate pick = {colors, GM_CTL_COLOR_PICK_PALETTE_GUILD, 0, COLORS, COLOR_ROWS,
                                           GM_CTL_COLOR_PICK_NONE};
        FrameCreate(id, 0, VN_TABARD_COLOR_CHILD_SWATCHES, GmCtlColorPickProc, (uintptr_t)&pick, L"ColorPick");
        if (const FrameId slider = FrameCreate(id, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderSkinProc, 0,
                                               L"Brightness"))
            CtlSliderSetRange(slider, 0, (int32_t)BRIGHTNESS_MAX);
        if (!FrameIsValid(id))
            return;
        // Must come after the slider and swatches exist, because Read also refreshes them.
        Read(create ? (const uint32_t*)create->createParam : nullptr);
        FrameApplyForm(id, L"VnGuildTabardColor");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // The range test and the indexing of m_colors both use the control codes directly, so the
        // three radio codes must be consecutive and equal to the slots: background 0, emblem 1,
        // pattern 2.
        if (n->controlId >= VN_TABARD_COLOR_CHILD_BACKGROUND && n->controlId <= VN_TABARD_COLOR_CHILD_PATTERN) {
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                m_current = (uint32_t)n->controlId;
                Show();
            }
        } else if (n->controlId == VN_TABARD_COLOR_CHILD_SWATCHES) {
            // The bound keeps a notification with no valid colour out of the slot, since the id is
            // packed into the record later.
            if (n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED && n->notifyData < COLORS) {
                m_colors[m_current].colorId = (uint32_t)n->notifyData;
                FrameNotify(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
            }
        } else if (n->controlId == VN_TABARD_COLOR_CHILD_BRIGHTNESS) {
            if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED || n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                // A value above the range is cut to the maximum, so 20 becomes 15 before it is
                // stored.
                m_colors[m_current].brightness = std::min((uint32_t)n->notifyData, BRIGHTNESS_MAX);
                // Brightness affects the whole palette, so the sixteen swatches are rebuilt at the
                // new level.
                Swatches();
                FrameNotify(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
            }
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case VN_TABARD_MSG_RANDOMIZE:
            // Masking with 15 gives ids and brightness from 0 to 15. This handler sends no change
            // notification itself; the page collects the result with a write message afterwards.
            for (ColorGuild& c : m_colors)
                c = {RandomGet() & 15, RandomGet() & 15};
            Show();
            break;
        case VN_TABARD_MSG_WRITE:
            if (uint32_t* tabard = (uint32_t*)payload; ALWAYS_TEXT(tabard, "tabard")) {
                // Slot order differs from record order: slot 1, the emblem, goes to word 2, and
                // slot 2, the pattern, goes to word 1. Read has to mirror this exactly, or the two
                // colours swap on each round trip.
                tabard[W_BACKGROUND] = ConstColorPackGuild(m_colors[0]);
                tabard[W_PATTERN_COLOR] = ConstColorPackGuild(m_colors[2]);
                tabard[W_EMBLEM_COLOR] = ConstColorPackGuild(m_colors[1]);
            }
            break;
        case VN_TABARD_MSG_READ: Read((const uint32_t*)payload); break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }

private:
    // Loads the three slots from a record, or gives each colour id 0 at brightness 8 when there is
    // none. The mask keeps the low byte, the same part VnTabardNormalize keeps.
    void Read(const uint32_t* tabard) {
        if (tabard) {
            m_colors[0] = ConstColorUnpackGuild(tabard[W_BACKGROUND] & 0xFF);
            m_colors[1] = ConstColorUnpackGuild(tabard[W_EMBLEM_COLOR] & 0xFF);
            m_colors[2] = ConstColorUnpackGuild(tabard[W_PATTERN_COLOR] & 0xFF);
        } else {
            for (ColorGuild& c : m_colors)
                c = {0, BRIGHTNESS_DEFAULT};
        }
        Show();
    }
    // The slider and the swatches for the current slot.
    void Show() {
        if (const FrameId slider = FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_BRIGHTNESS))
            CtlSliderSetValue(slider, (int32_t)m_colors[m_current].brightness);
        Swatches();
    }
    // Offers the sixteen colour ids at the current slot's brightness, with that slot's id marked.
    // The colours are in a local array, so the control can use the pointer only during the call.
    void Swatches() {
        const FrameId pick = FrameGetChild(frameId, VN_TABARD_COLOR_CHILD_SWATCHES);
        if (!pick)
            return;
        uint32_t colors[COLORS];
        for (uint32_t i = 0; i < COLORS; ++i)
            colors[i] = ConstColorPackGuild({i, m_colors[m_current].brightness});
        const GmCtlColorPickColors set = {colors, m_colors[m_current].colorId};
        FrameSendMsg(pick, GM_CTL_COLOR_PICK_MSG_SET_COLORS, &set, nullptr);
    }

    ColorGuild m_colors[COLOR_SLOTS] = {};  // background, emblem, pattern
    // Used directly as an index into m_colors, so it must stay within 0 to 2.
    uint32_t   m_current = VN_TABARD_COLOR_CHILD_EMBLEM;
};

// ---- the pattern picker ----

constexpr uint32_t TEXT_PATTERN_LABEL = 1028, PATTERN_TEXT_STYLE = 0x4000, ARROW_BUTTON_STYLE = 0x20000;

// The arrow value becomes the skin's class flags: 0 left, 1 large left, 2 right, 4 large right, 8
// zoom. VnTabardArrowImage turns it into an image number.
FrameId ArrowButton(FrameId parent, int32_t code, uint32_t arrow, const wchar_t* name) {
    const FrameId b = FrameCreate(parent, ARROW_BUTTON_STYLE, code, UiCtlBtnProc, 0, name);
    if (b)
        FrameAddClass(b, VnGuildTabardArrowSkinProc, arrow);
    return b;
}

// The four arrows move through one sequence of pattern and shape pairs, with the stepping done by
// VnTabardArrowStep. It also supplies the flags word of the record, which no control edits.
class VnGuildTabardPattern : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameCreate(id, PATTERN_TEXT_STYLE, VN_TABARD_PATTERN_CHILD_TEXT, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_PATTERN_LABEL), L"TxtPattern");
        ArrowButton(id, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 1, L"BtnLeftLarge");
        ArrowButton(id, VN_TABARD_PATTERN_CHILD_LEFT, 0, L"BtnLeft");
        ArrowButton(id, VN_TABARD_PATTERN_CHILD_RIGHT, 2, L"BtnRight");
        ArrowButton(id, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 4, L"BtnRightLarge");
        if (!FrameIsValid(id))
            return;
        Read(create ? (const uint32_t*)create->createParam : nullptr);
        FrameApplyForm(id, L"VnGuldTabardPattern");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // The range test relies on the four arrow codes being consecutive, with the large left
        // arrow first and the large right arrow last.
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED || n->controlId < VN_TABARD_PATTERN_CHILD_LEFT_LARGE ||
            n->controlId > VN_TABARD_PATTERN_CHILD_RIGHT_LARGE)
            return;
        VnTabardArrowStep(n->controlId, &m_pattern, &m_shape);
        FrameNotify(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case VN_TABARD_MSG_RANDOMIZE:
            // The remainders keep both values below their counts, as Read and VnTabardArrowStep
            // do.
            m_pattern = RandomGet() % GUILD_TABARD_PATTERNS;
            m_shape = RandomGet() % GUILD_TABARD_SHAPES;
            break;
        case VN_TABARD_MSG_WRITE:
            if (uint32_t* tabard = (uint32_t*)payload; ALWAYS_TEXT(tabard, "tabard")) {
                uint32_t current[VN_TABARD_WORDS] = {};
                tabard[W_PATTERN] = m_pattern;
                tabard[W_SHAPE] = m_shape;
                // The flags are carried over from the guild's current tabard, so a new design
                // keeps them; a guild without a tabard gets 0.
                tabard[W_FLAGS] = CurrentTabard(current) ? current[W_FLAGS] : 0;
            }
            break;
        case VN_TABARD_MSG_READ: Read((const uint32_t*)payload); break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }

private:
    // A null record leaves the pattern and shape as they are, which at creation means 0 and 0. The
    // colour picker instead resets to its defaults.
    void Read(const uint32_t* tabard) {
        if (!tabard)
            return;
        m_pattern = tabard[W_PATTERN] % GUILD_TABARD_PATTERNS;
        m_shape = tabard[W_SHAPE] % GUILD_TABARD_SHAPES;
    }

    uint32_t m_pattern = 0, m_shape = 0;
};

// ---- the emblem entry ----

constexpr uint32_t LAYOUT_IMAGES = 3, LAYOUT_FRAME = 0, LAYOUT_SELECTED = 1, LAYOUT_BACK = 2;
constexpr uint32_t EMBLEM_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE;
// How Compose writes into a slot: 0 and 1 address the picture, 2 and 3 the overlay. The blend
// variants lay an image over what is there; the plain ones start the layer afresh.
constexpr uint32_t WRITE_PICTURE = 0, WRITE_PICTURE_BLEND = 1, WRITE_OVERLAY = 2, WRITE_OVERLAY_BLEND = 3;
constexpr float    EMBLEM_SIDE = 64;
constexpr uint32_t EMBLEM_BRIGHTEST = 15;

// Raised when an entry loads its texture and lowered when that entry is destroyed, so it equals
// the number of emblem textures held.
uint32_t s_emblemTextures;

// One emblem in the picker's list. Each entry owns a texture and one slot in a shared image list,
// and Compose builds the finished picture in that slot. Changes only set m_dirty; the work is done
// at the next paint, so several changes in between cost one rebuild.
class VnGuildTabardEmblemEntry : public UiCtlBase {
public:
    VnGuildTabardEmblemEntry() {
        // The first entry creates both shared lists: the layout art, which is read from, and the
        // emblem list, which the entries compose into.
        if (!s_users++) {
            s_layout = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{64, 64},
                                                   Coord2u{256, 64}, UiArtName(VN_TABARD_LAYOUT_ART).c_str(),
                                                   LAYOUT_IMAGES);
            s_emblems = FrameImageListCreate(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{64, 64});
            if (s_emblems)
                FrameImageListPushLayer(s_emblems, GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0);
        }
    }
    ~VnGuildTabardEmblemEntry() override {
        if (m_texture) {
            HandleClose(m_texture);
            --s_emblemTextures;
        }
        // The slot must be given back before the shared lists can be closed below, since closing
        // ends the list it belongs to.
        if (s_emblems && m_slot != NO_SLOT)
            FrameImageListFreeIndex(s_emblems, m_slot);
        // The last entry out closes both lists and clears the pointers, so that the next first
        // entry creates them anew.
        if (!--s_users) {
            for (HFrameImageList* list : {&s_layout, &s_emblems})
                if (*list) {
                    HandleClose(*list);
                    *list = nullptr;
                }
        }
    }
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter is the emblem number itself, not a pointer to it.
        m_index = create ? (uint32_t)create->createParam : 0;
        if (s_emblems)
            m_slot = FrameImageListAllocIndex(s_emblems);
        // The flags allow the texture to be changed after loading and to be the source of a copy;
        // the recolouring below and Compose depend on these.
        m_texture = GrTextureCreateFromFile(UiArtName(ConstGuildGetEmblemFile(m_index)).c_str(), EMBLEM_TEXTURE_FLAGS);
        if (!m_texture)
            return;
        ++s_emblemTextures;
        // Level 0 is dropped before the recolouring, so the adjustment applies to the levels that
        // remain.
        GrTextureRemoveLevel(m_texture, 0);
        ItemColorShift shift = {0, 1, 0, 1, 1};
        // The picker shows its emblems in one fixed tone, colour id 15 at brightness 15, whatever
        // emblem colour the player has chosen. The chosen colour appears on the figure.
        ConstColorGetGuildColor({EMBLEM_BRIGHTEST, EMBLEM_BRIGHTEST}, &shift);
        GrTextureAdjust(m_texture, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
        m_dirty = true;
    }
    void OnPaint(const void* payload) override {
        const uint32_t layers = payload ? *(const uint32_t*)payload : 0;
        // The payload is a mask of layers, and the entry draws in layer 0 only. A null payload
        // counts as no layers. Without a slot there is nothing to draw from.
        if (!(layers & 1) || !s_emblems || m_slot == NO_SLOT)
            return;
        if (m_dirty) {
            Compose();
            m_dirty = false;
        }
        FrameAddImage(frameId, FrameRectF{0, 0, EMBLEM_SIDE, EMBLEM_SIDE}, s_emblems, m_slot, 0, nullptr);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // Reports its own number, so the picker can tell which entry was clicked.
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, VN_TABARD_ENTRY_NOTIFY_CLICKED, m_index, 0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The fixed 64 by 64 size is also what ScrollToSelection counts in; the two must stay
        // equal.
        if (m && m->result)
            *m->result = {EMBLEM_SIDE, EMBLEM_SIDE};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == VN_TABARD_ENTRY_MSG_SELECT) {
            const bool selected = payload != nullptr;
            // Repeating the present state costs nothing. A real change marks the slot for
            // rebuilding and clears the drawn content, so that the entry is painted again.
            if (selected != m_selected) {
                m_selected = selected;
                m_dirty = true;
                FrameClearContent(frameId);
            }
        } else if (msgId == VN_TABARD_ENTRY_MSG_GET_SELECTED) {
            if (reply)
                *(uint32_t*)reply = m_selected;
        } else if (msgId == VN_TABARD_ENTRY_MSG_GET_TEXTURE) {
            // Lends out the handle while the entry keeps ownership; the destructor closes it.
            if (reply)
                *(HGrTexture*)reply = m_texture;
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }

private:
    static constexpr uint32_t NO_SLOT = 0xFFFFFFFF;
    // The back, the emblem over it, and the frame (the selected one over
    // the selection mark) as the overlay.
    void Compose() {
        // The back is written without blending, which replaces the picture left from the last
        // time; the emblem must then follow as a blend, or the back would be lost.
        if (s_layout)
            FrameImageListCopyImage(s_emblems, m_slot, s_layout, LAYOUT_BACK, WRITE_PICTURE);
        if (m_texture)
            FrameImageListSetImage(s_emblems, m_slot, m_texture, Coord2u{0, 0}, 0, WRITE_PICTURE_BLEND);
        if (!s_layout)
            return;
        // The first overlay write does not blend, so it wipes an old selection mark. When
        // selected, the mark goes in first and the frame is blended over it; when not, the frame
        // alone takes the overlay.
        if (m_selected) {
            FrameImageListCopyImage(s_emblems, m_slot, s_layout, LAYOUT_SELECTED, WRITE_OVERLAY);
            FrameImageListCopyImage(s_emblems, m_slot, s_layout, LAYOUT_FRAME, WRITE_OVERLAY_BLEND);
        } else {
            FrameImageListCopyImage(s_emblems, m_slot, s_layout, LAYOUT_FRAME, WRITE_OVERLAY);
        }
    }

    uint32_t   m_index = 0;
    // NO_SLOT until OnCreate gets one from the shared list; painting and freeing both test for it.
    uint32_t   m_slot = NO_SLOT;
    HGrTexture m_texture = nullptr;
    bool       m_selected = false;
    bool       m_dirty = false;

    static HFrameImageList s_layout;
    static HFrameImageList s_emblems;
    static uint32_t        s_users;
};

HFrameImageList VnGuildTabardEmblemEntry::s_layout;
HFrameImageList VnGuildTabardEmblemEntry::s_emblems;
uint32_t        VnGuildTabardEmblemEntry::s_users;

// ---- the emblem picker ----

constexpr uint32_t EMBLEM_VIEW_STYLE = 0xA000;

// Two rows: the first half of the entries along the top, the rest below.
void RowsLayout(const TArray<FrameId>* items, const FrameMsgLayout* layout) {
    if (!items || !layout)
        return;
    // Half the count, rounded down, goes on top: five entries split into two above and three
    // below. ScrollToSelection repeats this split.
    const uint32_t n = items->Count(), top = n / 2;
    float          x = 0, height = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec2 size = FrameMeasureUnbounded((*items)[i]);
        height = std::max(height, size.y);
        // Starts the second row at the left edge again.
        if (i == top)
            x = 0;
        // Larger y is higher up here. With five entries of 64 by 64 in a height of 128, the top
        // row sits at y 64 with x 0 and 64, and the lower row at y 0 with x 0, 64 and 128.
        const float y = i < top ? layout->height - size.y : layout->height - size.y - height;
        FrameSetRect((*items)[i], {x, y}, size);
        x += size.x;
    }
}

// Reports the size RowsLayout fills: the wider row by two row heights. Five entries of 64 by 64
// give rows 128 and 192 wide, so the result is 192 by 128.
void RowsMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    if (!items || !measure || !measure->result)
        return;
    const uint32_t n = items->Count(), top = n / 2;
    float          rows[2] = {0, 0}, height = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec2 size = FrameMeasureUnbounded((*items)[i]);
        rows[i < top ? 0 : 1] += size.x;
        height = std::max(height, size.y);
    }
    *measure->result = {std::max(rows[0], rows[1]), n ? (n > 1 ? 2 * height : height) : 0};
}

// Shows the valid emblems in two scrolling rows and keeps one selected. The selected number lives
// here, while each entry holds its own highlighted state, so changes go through Select to keep the
// two in step.
class VnGuildTabardEmblem : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_count = ConstGuildGetValidEmblemCount();
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        FrameCreate(id, EMBLEM_VIEW_STYLE, VN_TABARD_EMBLEM_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, L"Emblems");
        if (const FrameId list = List()) {
            // Both functions must be set together, because the scroll range comes from the
            // measured size and the positions from the layout.
            FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_LAYOUT, (const void*)(CtlFrameListLayoutProc)RowsLayout, nullptr);
            FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_MEASURE, (const void*)(CtlFrameListMeasureProc)RowsMeasure, nullptr);
            // The entry's item code and its create parameter are the same number, so Entry can
            // find it by emblem index. The loop stops if the page's frame goes away while entries
            // are being created.
            for (uint32_t i = 0; i < m_count && FrameIsValid(id); ++i)
                CtlFrameListAddItem(list, 0, (int32_t)i, VnGuildTabardEmblemEntryProc, i);
        }
        if (!FrameIsValid(id))
            return;
        const uint32_t* tabard = create ? (const uint32_t*)create->createParam : nullptr;
        // No scrolling yet, because the view has not been laid out; the timer takes care of that.
        Select(tabard ? tabard[W_EMBLEM] : 0, false);
        // Remembered so that OnTimer can tell whether a layout has taken place since creation.
        m_serial = FrameGetLayoutSerial();
        FrameSetTimer(id, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_TIMER_SECONDS);
        FrameApplyForm(id, L"VnGuildTabardEmblem");
    }
    void OnTimer(const FrameMsgTimer* t) override {
        if (!t || t->code != VN_TABARD_EMBLEM_TIMER)
            return;
        CtlViewScrollData scroll = {};
        if (const FrameId view = FrameGetChild(frameId, VN_TABARD_EMBLEM_CHILD_VIEW))
            CtlViewGetHorzScroll(view, &scroll);
        // A nonzero range means the view knows its contents and can be scrolled to the selection.
        // The timer is not set again in that case.
        if (scroll.rangeMax != 0) {
            ScrollToSelection();
        } else if (FrameGetLayoutSerial() == m_serial) {
            // Not laid out yet: look again.
            FrameSetTimer(frameId, VN_TABARD_EMBLEM_TIMER, VN_TABARD_EMBLEM_TIMER_SECONDS);
        }
        // Laid out with nothing to scroll: the selection is in view.
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != VN_TABARD_EMBLEM_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !n->notifyData)
            return;
        // The list wraps an entry's notification in its own, so the entry's message is reached
        // through a pointer in the data field.
        const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
        if (item->notifyId != VN_TABARD_ENTRY_NOTIFY_CLICKED || item->notifyData >= m_count)
            return;
        // A clicked entry is already in view, so the rows stay where they are.
        Select((uint32_t)item->notifyData, false);
        FrameNotify(frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case VN_TABARD_MSG_RANDOMIZE:
            // With a single emblem there is no other to change to.
            if (m_count > 1) {
                uint32_t index = RandomGet() % m_count;
                // A roll that hits the present emblem moves on by one, so the result is different
                // from before. With five emblems and number 4 selected, a roll of 4 becomes 0.
                if (index == m_selected)
                    index = (index + 1) % m_count;
                Select(index, true);
            }
            break;
        case VN_TABARD_MSG_WRITE:
            if (uint32_t* tabard = (uint32_t*)payload; ALWAYS_TEXT(tabard, "tabard"))
                tabard[W_EMBLEM] = m_selected;
            break;
        case VN_TABARD_MSG_READ:
            // A null record leaves the selection alone.
            if (const uint32_t* tabard = (const uint32_t*)payload)
                Select(tabard[W_EMBLEM], true);
            break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }

private:
    FrameId List() const { return VnViewPage(frameId, VN_TABARD_EMBLEM_CHILD_VIEW); }
    FrameId Entry(uint32_t index) const {
        const FrameId list = List();
        return list ? CtlFrameListGetItemFrameId(list, (int32_t)index) : 0;
    }
    void Select(uint32_t index, bool scroll) {
        // Guards the remainder below against a division by zero when there are no emblems.
        if (!m_count)
            return;
        index %= m_count;
        // The old entry is cleared before the new one is marked. When both are the same entry, the
        // other order would leave it without its mark.
        if (const FrameId old = Entry(m_selected))
            FrameSendMsg(old, VN_TABARD_ENTRY_MSG_SELECT, nullptr, nullptr);
        m_selected = index;
        if (const FrameId entry = Entry(index))
            FrameSendMsg(entry, VN_TABARD_ENTRY_MSG_SELECT, (const void*)(uintptr_t)1, nullptr);
        if (scroll)
            ScrollToSelection();
    }
    void ScrollToSelection() {
        const FrameId view = FrameGetChild(frameId, VN_TABARD_EMBLEM_CHILD_VIEW);
        if (!view)
            return;
        const uint32_t top = m_count / 2;
        // Turns the index into a place within its row. With five emblems, number 4 is column 2 of
        // the lower row and scrolls to 128, matching its x in RowsLayout.
        const uint32_t column = m_selected < top ? m_selected : m_selected - top;
        CtlViewSetHorzScrollPos(view, (int32_t)(column * EMBLEM_SIDE));
    }

    uint32_t m_count = 0;
    uint32_t m_selected = 0;
    uint32_t m_serial = 0;
};

// ---- the page ----

constexpr uint32_t TEXT_HELP_EMPTY = 1037, TEXT_HELP_FULL = 1027, TEXT_ACCEPT = 35, TEXT_RANDOM = 34;
constexpr uint32_t HELP_STYLE = 0x40000, EMPTY_CANCEL_STYLE = 0x220000, BUTTON_STYLE = 0x20000;
constexpr int32_t  HELP_TEXT_STYLE = 8, DOLL_LAYER = -1;
constexpr uint32_t MODE_NONE = 0, MODE_EMPTY = 1, MODE_FULL = 2;
constexpr uint32_t PRESET_NEAR = 6, PRESET_FAR = 1, ZOOM_ARROW = 8;
constexpr int32_t  PICKERS[] = {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN};

// The page has two forms: an empty one with a help text for players without a guild, and the full
// designer. Pickers announce a change, the page has them write into m_record, and Dress and
// RefreshAccept then bring the figure and the accept button up to date. Guild messages switch
// between the forms while the page is open.
class VnGuildTabard : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_GUILD_TABARD,
                         "tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD"))
            return;
        // The price comes with the opening message and is used for the display, the gold check and
        // the request.
        m_price = header->value;
        PageInit(CHAR_TRANSACTION_GUILD_TABARD, VN_TABARD_CHILD_MESSAGE);
        // This subscription holds for both forms; those made in BuildEmpty and BuildFull are
        // dropped when the form changes.
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(frameId);
        if (GuildCliGetPlayerGuildId())
            BuildFull();
        else
            BuildEmpty();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if (code == VN_TABARD_CHILD_COLOR || code == VN_TABARD_CHILD_EMBLEM || code == VN_TABARD_CHILD_PATTERN) {
            if (n->notifyId != VN_TABARD_NOTIFY_CHANGED)
                return;
            // Only the picker that changed writes, and only into its own words; the rest of
            // m_record stays as it was.
            if (const FrameId picker = FrameGetChild(frameId, code))
                FrameSendMsg(picker, VN_TABARD_MSG_WRITE, m_record, nullptr);
            Dress();
            RefreshAccept();
            return;
        }
        if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (code) {
        case VN_TABARD_CHILD_ZOOM: {
            // m_zoom tells what the next click does. BuildFull starts it true with the figure at
            // the far preset, so the first click goes near and the second goes back.
            const GmAgentDollZoom zoom = {m_zoom ? PRESET_NEAR : PRESET_FAR, 0};
            m_zoom = !m_zoom;
            if (const FrameId doll = FrameGetChild(frameId, VN_TABARD_CHILD_DOLL))
                FrameSendMsg(doll, AGENT_DOLL_MSG_SET_ZOOM, &zoom, nullptr);
            break;
        }
        case VN_TABARD_CHILD_ACCEPT: Accept(); break;
        case VN_TABARD_CHILD_RANDOM: Randomize(); break;
        case VN_TABARD_CHILD_CANCEL: Close(); break;
        default: break;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // Results for another kind of transaction, or arriving when this page waits for none,
            // are ignored.
            if (r->kind != m_kind || !Waiting())
                return 0;
            // The base class handles the result first, because RefreshAccept reads Waiting()
            // afterwards.
            VnPage::OnUiMsg(msgId, payload, reply, answered);
            RefreshAccept();
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind == m_kind && Waiting()) {
                // The request is finished, so the pending state is cleared before the page closes.
                m_issued = false;
                Close();
            }
        } else if (msgId == UI_MSG_GUILD_INFO && m_mode == MODE_EMPTY) {
            // The player has joined a guild while the empty form was open. The old children go
            // first, since both forms use the same codes for the help text and the cancel button.
            Clear();
            FrameMsgUnsubscribe(frameId, UI_MSG_GUILD_INFO);
            BuildFull();
        } else if (msgId == UI_MSG_GUILD_RESET && m_mode == MODE_FULL) {
            Clear();
            // Mirrors the subscriptions made in BuildFull; a message added there has to be added
            // here too, or it would be subscribed again each time the full form returns.
            for (uint32_t id : {UI_MSG_GOLD_CHANGED, UI_MSG_GUILD_STATUS_CHANGED, UI_MSG_GUILD_RESET})
                FrameMsgUnsubscribe(frameId, id);
            BuildEmpty();
        } else if (msgId == UI_MSG_GUILD_STATUS_CHANGED || msgId == UI_MSG_GOLD_CHANGED) {
            RefreshAccept();
        }
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void Clear() {
        // Walks the whole code range from help to message, so a new child is removed on a change
        // of form only if its code lies in between.
        for (int32_t code = VN_TABARD_CHILD_HELP; code <= VN_TABARD_CHILD_MESSAGE; ++code)
            if (const FrameId c = Child(code))
                FrameDestroy(c);
        m_mode = MODE_NONE;
        m_issued = false;
    }
    void BuildEmpty() {
        const FrameId id = frameId;
        m_mode = MODE_EMPTY;
        FrameCreate(id, HELP_STYLE, VN_TABARD_CHILD_HELP, CtlTextProc, (uintptr_t)TextEncode(TEXT_HELP_EMPTY),
                    L"TxtHelp");
        if (const FrameId cancel = FrameCreate(id, EMPTY_CANCEL_STYLE, VN_TABARD_CHILD_CANCEL, UiCtlBtnProc, 0,
                                               L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        if (FrameIsValid(id))
            FrameApplyForm(id, L"VnGuildTabard-Empty");
    }
    void BuildFull() {
        const FrameId id = frameId;
        m_mode = MODE_FULL;
        m_zoom = true;
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        // Taken once as the reference for the comparison in RefreshAccept. The pickers get null
        // when the guild has no tabard.
        m_hasCurrent = CurrentTabard(m_current);
        const uint32_t* current = m_hasCurrent ? m_current : nullptr;
        if (const FrameId help = FrameCreate(id, HELP_STYLE, VN_TABARD_CHILD_HELP, CtlTextProc,
                                             (uintptr_t)TextEncode(TEXT_HELP_FULL), L"TxtHelp"))
            FrameSetTextStyle(help, HELP_TEXT_STYLE);
        if (const FrameId doll = FrameCreate(id, 0, VN_TABARD_CHILD_DOLL, GmAgentDollProc, 0, L"Doll")) {
            FrameSetDepthLayer(doll, DOLL_LAYER);
            // The figure shows the agent the player controls and starts at the far preset, in step
            // with m_zoom above.
            const AgentId agent = CharCliAgentGetControlled();
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &agent, nullptr);
            const GmAgentDollZoom zoom = {PRESET_FAR, 0};
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_ZOOM, &zoom, nullptr);
        }
        ArrowButton(id, VN_TABARD_CHILD_ZOOM, ZOOM_ARROW, L"BtnZoom");
        FrameCreate(id, 0, VN_TABARD_CHILD_COLOR, VnGuildTabardColorProc, (uintptr_t)current, L"ColorPicker");
        FrameCreate(id, 0, VN_TABARD_CHILD_PATTERN, VnGuildTabardPatternProc, (uintptr_t)current, L"PatternPicker");
        FrameCreate(id, 0, VN_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, (uintptr_t)current, L"EmblemPicker");
        if (const FrameId gold = FrameCreate(id, 0, VN_TABARD_CHILD_GOLD, GmGoldProc, 0, L"Gold"))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &m_price, nullptr);
        const struct {
            int32_t        code;
            uint32_t       text;
            const wchar_t* name;
        } buttons[] = {{VN_TABARD_CHILD_ACCEPT, TEXT_ACCEPT, L"BtnAccept"},
                       {VN_TABARD_CHILD_RANDOM, TEXT_RANDOM, L"BtnRandom"},
                       {VN_TABARD_CHILD_CANCEL, VN_TEXT_EXIT, L"BtnCancel"}};
        for (const auto& b : buttons)
            if (const FrameId button = FrameCreate(id, BUTTON_STYLE, b.code, UiCtlBtnProc, 0, b.name))
                CtlBtnSetCodedText(button, TextEncode(b.text));
        if (!FrameIsValid(id))
            return;
        // The pickers were already created from the current tabard, so the record can simply be
        // copied. Without one, Randomize fills both the pickers and the record, leaving no word
        // unset.
        if (m_hasCurrent) {
            memcpy(m_record, m_current, sizeof(m_record));
            Dress();
        } else {
            Randomize();
        }
        // Checked again because the messages sent to the children above could have ended the page.
        if (!FrameIsValid(id))
            return;
        RefreshAccept();
        FrameApplyForm(id, L"VnGuildTabard-Full");
    }
    // Also runs as the page's first design when the guild has no tabard. The pickers first roll
    // new values and then write them out, so the figure is dressed once with the complete design
    // and not after each part.
    void Randomize() {
        for (int32_t code : PICKERS)
            if (const FrameId picker = Child(code))
                FrameSendMsg(picker, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
        for (int32_t code : PICKERS)
            if (const FrameId picker = Child(code))
                FrameSendMsg(picker, VN_TABARD_MSG_WRITE, m_record, nullptr);
        Dress();
        RefreshAccept();
    }
    void Dress() {
        const FrameId doll = Child(VN_TABARD_CHILD_DOLL);
        if (!doll)
            return;
        CpsTabard tabard;
        // The static_assert at the top guarantees that the sizes match. The figure gets pointers
        // to locals, valid only during the call.
        memcpy(&tabard, m_record, sizeof(tabard));
        const GmDollOverride over = {&tabard, sizeof(tabard)};
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_TABARD, &over, nullptr);
    }
    void RefreshAccept() {
        const FrameId accept = Child(VN_TABARD_CHILD_ACCEPT);
        if (!accept)
            return;
        // Both sides are in range: m_current is normalised and the pickers keep their values
        // within the same limits. A guild without a tabard counts as changed, whatever the design.
        const bool changed = !m_hasCurrent || memcmp(m_record, m_current, sizeof(m_record)) != 0;
        // Accepting needs no pending request, a guild, enough gold, the leader's rank and a real
        // change. It is called again whenever the design, gold, guild status or pending state
        // changes.
        FrameEnable(accept, !Waiting() && GuildCliGetPlayerGuildId() && GmGoldCharacter() >= m_price &&
                                GuildCliGetPlayerRank() >= GUILD_RANK_LEADER && changed);
    }
    void Accept() {
        // Blocks a second request while one is pending; the other conditions act through the
        // button's enabled state.
        if (Waiting())
            return;
        CharTabard tabard = {};
        // The first five words shrink to a byte each, and the flags do too. The emblem gets
        // sixteen bits, because a number such as 300 would become 44 in a byte.
        for (uint32_t i = 0; i < 5; ++i)
            tabard.bytes[i] = (uint8_t)m_record[i];
        tabard.word = (uint16_t)m_record[W_EMBLEM];
        tabard.last = (uint8_t)m_record[W_FLAGS];
        Issued(CharCliGuildTabardSet(m_price, tabard));
        // Disables the button at once while the request is pending.
        RefreshAccept();
    }

    uint32_t m_price = 0;
    uint32_t m_mode = MODE_NONE;
    uint32_t m_record[VN_TABARD_WORDS] = {};
    uint32_t m_current[VN_TABARD_WORDS] = {};
    bool     m_hasCurrent = false;
    bool     m_zoom = true;
};

}  // namespace vendor

using namespace vendor;

// Brings a record into the ranges the pickers use: colours to one byte, pattern, shape and emblem
// below their counts, flags unchanged. Without this, a value outside the range would differ from
// what a picker writes back and look like a change.
void VnTabardNormalize(const uint32_t* in, uint32_t* out) {
    if (!ALWAYS_TEXT(in && out, "tabard"))
        return;
    for (uint32_t w : {W_BACKGROUND, W_PATTERN_COLOR, W_EMBLEM_COLOR})
        out[w] = in[w] & 0xFF;
    out[W_PATTERN] = in[W_PATTERN] % GUILD_TABARD_PATTERNS;
    out[W_SHAPE] = in[W_SHAPE] % GUILD_TABARD_SHAPES;
    const uint32_t emblems = ConstGuildGetValidEmblemCount();
    // With no valid emblems the remainder would divide by zero, so emblem 0 is used.
    out[W_EMBLEM] = emblems ? in[W_EMBLEM] % emblems : 0;
    out[W_FLAGS] = in[W_FLAGS];
}

// The large arrows step the pattern and keep the shape. The small ones step the shape and carry
// into the pattern at either end, like the last two digits of a counter, so repeated clicks reach
// every pair.
void VnTabardArrowStep(int32_t arrow, uint32_t* pattern, uint32_t* shape) {
    if (!ALWAYS_TEXT(pattern && shape, "pattern && shape"))
        return;
    const uint32_t patterns = GUILD_TABARD_PATTERNS, shapes = GUILD_TABARD_SHAPES;
    // Values out of range are brought in first, so the steps below can rely on p and s being below
    // their counts.
    uint32_t       p = *pattern % patterns, s = *shape % shapes;
    switch (arrow) {
    // Adding the count before subtracting 1 avoids going below zero in unsigned arithmetic:
    // pattern 0 becomes the last pattern.
    case VN_TABARD_PATTERN_CHILD_LEFT_LARGE: p = (p + patterns - 1) % patterns; break;
    case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE: p = (p + 1) % patterns; break;
    case VN_TABARD_PATTERN_CHILD_LEFT:
        // From pattern 0 and shape 0 this leads to the last shape of the last pattern.
        if (s == 0) {
            s = shapes - 1;
            p = (p + patterns - 1) % patterns;
        } else {
            --s;
        }
        break;
    case VN_TABARD_PATTERN_CHILD_RIGHT:
        // The reverse of the left arrow: the last shape of the last pattern leads back to pattern
        // 0, shape 0.
        if (s == shapes - 1) {
            s = 0;
            p = (p + 1) % patterns;
        } else {
            ++s;
        }
        break;
    default: break;
    }
    *pattern = p;
    *shape = s;
}

uint32_t VnTabardArrowImage(uint32_t classFlags, bool pushed) {
    // Images come in pairs, with the pushed one directly before the normal one. Flag 8 gives 9, or
    // 8 when pushed; no flag gives 3 or 2. The results stay within 0 to 9, matching ARROW_IMAGES.
    // If several flags are set, the lowest one wins.
    const uint32_t image = (classFlags & 1) ? 1 : (classFlags & 2) ? 5 : (classFlags & 4) ? 7 : (classFlags & 8) ? 9 : 3;
    return pushed ? image - 1 : image;
}

// Returns to its earlier value once the entries are destroyed, so it can show whether textures are
// being released.
uint32_t VnTabardEmblemTextureCount() { return s_emblemTextures; }

int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabard>(hdr, payload, reply);
}
int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabardColor>(hdr, payload, reply);
}
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabardPattern>(hdr, payload, reply);
}
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabardEmblem>(hdr, payload, reply);
}
int32_t VnGuildTabardEmblemEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabardEmblemEntry>(hdr, payload, reply);
}
int32_t VnGuildTabardArrowSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildTabardArrowSkin>(hdr, payload, reply);
}
