// The party viewer: one tournament's details and status, the choice of
// instance and of sort mode, and the parties of the chosen instance in
// groups (one by one, or paired with their opponents under a band), rebuilt
// from the mission client's records on every refresh.
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/autotourn/atnint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace atnparty {

using namespace atnint;

// Ids used with TextEncode stand alone, while those used with TextEncodeParams need the parameters
// their call passes. TEXT_NAME_NUMBER and TEXT_NAME_WRAP take a name that is already encoded, so
// they nest around TEXT_NAME_TAG or TEXT_LITERAL.
enum : TextId {
    TEXT_NUMBER = 4,
    TEXT_LITERAL = 8,
    TEXT_NAME_TAG = 2654,
    TEXT_BACK = 27,
    TEXT_CLOSE = 40,
    TEXT_HEADER_SEED = 59851,
    TEXT_HEADER_RESULTS = 59853,
    TEXT_HEADER_RESULTS2 = 59852,
    TEXT_HEADER_STATE = 61754,
    TEXT_HEADER_NAME_TYPE1 = 59849,
    TEXT_HEADER_NAME = 59850,
    TIP_SEED = 61752,
    TIP_RESULTS = 61751,
    TIP_RESULTS2 = 61753,
    TIP_STATE = 61755,
    TIP_NAME_TYPE1 = 61749,
    TIP_NAME = 61750,
    TEXT_RESULTS = 59857,
    TEXT_RESULTS2 = 59855,
    TEXT_NO_SEED = 63455,
    TEXT_NAME_NUMBER = 61757,
    TEXT_NAME_WRAP = 64873,
    TEXT_EMPTY_PERIOD1 = 61758,
    TEXT_EMPTY = 61759,
    TEXT_STATUS_OPEN = 59860,
    TEXT_STATUS_PERIOD1 = 59858,
    TEXT_STATUS = 73505,
    TEXT_GROUP_ACTIVE = 73507,
    TEXT_GROUP_ALL = 73508,
    TEXT_GROUP_OUT = 73509,
    TEXT_INSTANCE = 63059,
    TEXT_INSTANCE_OWN = 63060,
    TEXT_INSTANCE_PERIOD1 = 63454,
    TEXT_SORT_PAIRED = 64051,
    TEXT_SORT_FLAT = 64053,
    TIP_SORT_PAIRED = 64052,
    TIP_SORT_FLAT = 64054,
    // Stands in wherever there is no real text: party states 0 and 11, states past the end of
    // PARTY_STATE_TEXT, and a group's header between its creation and its setup message.
    TEXT_NONE = 100298,
};
// Party states 1 to 13 (11 has no text).
constexpr TextId PARTY_STATE_TEXT[14] = {TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126,
                                         61764,     61765, 63123, 63122, TEXT_NONE, 63125, 63247};
constexpr uint32_t PARTY_STATE_BYE = 5;  // two parties both in it are no pair

constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0, COLOR_GREY = 0xFFA0A0A0;
constexpr uint32_t STYLE_STATUS = 0x80100, STYLE_CHOICE = 0x100, STYLE_DETAIL = 0x100;
constexpr uint32_t STYLE_VIEW = 0x20000, STYLE_GROUP_HEADER = 0x300, STYLE_GROUP_ENTRIES = 0x4200;
constexpr uint32_t STYLE_ENTRY_NAME = 0xA0000, STYLE_ENTRY_TEXT = 0xA4000;
constexpr uint32_t STYLE_HEADER_NAME = 0x82000, STYLE_HEADER_COLUMN = 0x84000;
constexpr int32_t  TEXT_STYLE_STATUS = 8, TEXT_STYLE_HEADER = 3;
// Both lie outside the values in use. AtnTournState yields 0 to 3, so a stored 4 differs from any
// real state and the viewer's first reread counts as a change. Sort mode 2 is neither 0 (pairs)
// nor 1 (one by one), and the party list treats it as unpaired.
constexpr uint32_t STATE_AT_CREATION = 4, SORT_AT_CREATION = 2;
constexpr float    BUTTON_MIN_WIDTH = 120, ENTRY_HEIGHT = 32;
// The fixed column widths, shared by the header and the entries. The name column has none: it
// takes what the others leave.
constexpr float    SEED_WIDTH = 40, RESULTS_WIDTH = 80, STATE_WIDTH = 100, HEADER_STATE_WIDTH = 100, GAP = 2;

// Group messages.
constexpr uint32_t GROUP_MSG_ADD = 71;  // payload: const EntryData*
constexpr uint32_t GROUP_MSG_SETUP = 73;  // payload: const uint32_t[2] {group, state}
// Message numbers belong to the control that receives them: 70 fills an entry, gives the header
// its type, and adds a row when sent to a group. Sending one to the wrong kind of frame would make
// it misread the payload.
constexpr uint32_t ENTRY_MSG_FILL = 70;   // payload: const EntryData*
constexpr uint32_t HEADER_MSG_TYPE = 70;  // payload: the tournament's type (a value)

// Travels from PartyList::Add through the group to Entry::Fill by pointer, within nested sends.
// The sender keeps it on its stack, so a receiver must copy what it needs; the entry keeps rowKind
// and nothing else.
struct EntryData {
    uint32_t                 group, state, rowKind;
    const MissionTournMatch* party;
};

// The sort menu's look: background images 1 (closed) and 2 (open) of art
// 293022, the highlight 152636, and the mode's icon of art 293024 (2 for
// pairs, 0 one by one; the next image while the menu is open).
constexpr uint32_t ART_SORT_ICONS = 293024, ART_SORT_BACKGROUND = 293022, ART_SORT_HIGHLIGHT = 152636;
constexpr float    SORT_SIDE = 24;
// The images of one art lie side by side, so an image's x offset is its index times SORT_SIDE:
// background 1 starts at 24 and background 2, on the second row of the sheet, at 0.
const UiDropMenuToggleSkin s_sortSkin = {
    {ART_SORT_BACKGROUND, {64, 64}, {0, SORT_SIDE}, {SORT_SIDE, SORT_SIDE}, false},
    {ART_SORT_BACKGROUND, {64, 64}, {SORT_SIDE, 0}, {SORT_SIDE, SORT_SIDE}, false},
    {ART_SORT_HIGHLIGHT, {32, 32}, {0, 0}, {32, 32}, false},
    {ART_SORT_ICONS, {128, 32}, {SORT_SIDE, 0}, {SORT_SIDE, SORT_SIDE}, false},
    {ART_SORT_ICONS, {128, 32}, {0, 0}, {SORT_SIDE, SORT_SIDE}, false},
};
const UiDropMenuCreate s_sortMenu = {UiCtlDropMenuToggleProc, (uintptr_t)&s_sortSkin};
// Gives the unlit image; the lit one is the next index. Mode 0 uses 2 and 3, and mode 1 uses 0 and
// 1. Any other mode falls back to the one by one icon.
uint32_t SortIcon(uint32_t mode) { return mode == 0 ? 2 : 0; }

// A sort menu entry's icon: the mode's image, the next one while lit.
class SortIconCtl : public UiCtlBase {
public:
    // The mode arrives as the creation parameter itself, not as a pointer to it; Viewer::OnNotify
    // puts it in the entry's record.
    void OnCreate(const FrameMsgCreate* create) override { m_mode = create ? (uint32_t)create->createParam : 0; }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_DROPMENU_ENTRY_MSG_ICON_LIT)
            return 0;
        *answered = true;
        // The payload is a plain yes or no: non-null means lit. The content is cleared so that the
        // next paint picks the other image.
        m_lit = payload != nullptr;
        FrameClearContent(frameId);
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !(p->layerFlags & 2))
            return;
        // For mode 0 while lit this is 2 + 1 = 3, so the region starts at x = 72 and ends at 96,
        // inside the 128 wide sheet.
        const uint32_t icon = SortIcon(m_mode) + (m_lit ? 1 : 0);
        UiArtAddRegion(frameId, p->client, ART_SORT_ICONS, Coord2u{128, 32}, Vec2{SORT_SIDE * (float)icon, 0},
                       Vec2{SORT_SIDE, SORT_SIDE}, UI_ART_TEX_OP, 0, 1, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {SORT_SIDE, SORT_SIDE};
        Answer(1);
    }

private:
    uint32_t m_mode = 0;
    bool     m_lit = false;
};
int32_t SortIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SortIconCtl>(hdr, payload, reply);
}

void SetText(FrameId parent, int32_t code, const wchar_t* coded) {
    if (const FrameId text = Child(parent, code))
        CtlTextSetCodedText(text, coded);
}

// ---- the header row ------------------------------------------------------------------

class Header : public UiCtlBase {
public:
    // Builds the titles of the entry columns, each with its tip. Child codes are the entry's
    // except for the name: the divider takes code 0 here, so the name moves to 2.
    void OnCreate(const FrameMsgCreate*) override {
        static const struct {
            int32_t  code;
            uint32_t style;
            TextId   text, tip;
        } s_columns[] = {{ATN_PENTRY_CHILD_SEED, STYLE_HEADER_COLUMN, TEXT_HEADER_SEED, TIP_SEED},
                         {ATN_PENTRY_CHILD_NAME + 2, STYLE_HEADER_NAME, TEXT_HEADER_NAME, TIP_NAME},
                         {3, STYLE_HEADER_COLUMN, TEXT_HEADER_RESULTS, TIP_RESULTS},
                         {4, STYLE_HEADER_COLUMN, TEXT_HEADER_RESULTS2, TIP_RESULTS2},
                         {5, STYLE_HEADER_COLUMN, TEXT_HEADER_STATE, TIP_STATE}};
        FrameSetTextStyle(frameId, TEXT_STYLE_HEADER);
        for (const auto& c : s_columns)
            if (const FrameId text = FrameCreate(frameId, c.style, c.code, CtlTextProc, 0, nullptr)) {
                CtlTextSetCodedText(text, TextEncode(c.text));
                UiTipSetText(text, 0, TextEncode(c.tip));
            }
        FrameCreate(frameId, 0, 0, UiCtlDividerProc, 0, nullptr);
    }
    // Switches the name column's title and tip by the tournament's kind. The kind is the payload
    // value itself, and anything but 1 gets the general wording that OnCreate also starts with.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != HEADER_MSG_TYPE)
            return 0;
        *answered = true;
        const bool type1 = (uintptr_t)payload == 1;
        if (const FrameId name = Child(frameId, 2)) {
            CtlTextSetCodedText(name, TextEncode(type1 ? TEXT_HEADER_NAME_TYPE1 : TEXT_HEADER_NAME));
            UiTipSetText(name, 0, TextEncode(type1 ? TIP_NAME_TYPE1 : TIP_NAME));
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // The origin is the bottom left corner with y growing upwards: the divider sits at 0 and
        // the titles fill the height above it. The clamp below keeps the row height from going
        // negative when the header is lower than its divider.
        const float w = layout->width, h = layout->height;
        float bottom = 0;
        if (const FrameId divider = Child(frameId, 0)) {
            bottom = FrameMeasureUnbounded(divider).y;
            FrameSetRect(divider, Vec2{0, 0}, Vec2{w, bottom});
        }
        const float rowH = fmaxf(h - bottom, 0);
        float left = 4, right = w - 4;
        if (const FrameId seed = Child(frameId, 1))
            FrameSetRect(seed, Vec2{left, bottom}, Vec2{SEED_WIDTH, rowH});
        left += SEED_WIDTH + GAP;
        const struct {
            int32_t code;
            float   width;
        } s_right[] = {{5, HEADER_STATE_WIDTH}, {4, RESULTS_WIDTH}, {3, RESULTS_WIDTH}};
        // Places the fixed columns from the right edge inwards, so the name gets the rest. At
        // width 400 the three columns start at 296, 214 and 132, right ends at 130, and the name
        // runs from 46 to 130, which is 84 wide.
        for (const auto& c : s_right) {
            right -= c.width;
            if (const FrameId col = Child(frameId, c.code))
                FrameSetRect(col, Vec2{right, bottom}, Vec2{c.width, rowH});
            right -= GAP;
        }
        if (const FrameId name = Child(frameId, 2))
            FrameSetRect(name, Vec2{left, bottom}, Vec2{fmaxf(right - left, 0), rowH});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, FrameGetLineHeight(frameId) + 6};
        }
    }
};

// ---- an entry --------------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    // An entry starts with empty texts and gets its content later through ENTRY_MSG_FILL. The loop
    // relies on the child codes being consecutive from the name to the state.
    void OnCreate(const FrameMsgCreate*) override {
        for (int32_t code = ATN_PENTRY_CHILD_NAME; code <= ATN_PENTRY_CHILD_STATE; ++code)
            FrameCreate(frameId, code == ATN_PENTRY_CHILD_NAME ? STYLE_ENTRY_NAME : STYLE_ENTRY_TEXT, code, CtlTextProc,
                        0, nullptr);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // A row query without a place for the reply is left unanswered, as is a fill without a
        // record, because Fill dereferences both the record and its party.
        if (msgId == ATN_PENTRY_MSG_GET_ROW && reply)
            *(uint32_t*)reply = m_rowKind;
        else if (msgId == ENTRY_MSG_FILL && payload)
            Fill(*(const EntryData*)payload);
        else
            return 0;
        *answered = true;
        return 0;
    }
    // Kinds 0 and 2 shade their row and the one below it: a band of colour
    // and the pair's art at the left edge.
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || (m_rowKind != ATN_ROW_PAIR_A && m_rowKind != ATN_ROW_PAIR_B))
            return;
        // The band reaches one row below this frame, since y grows upwards: at height 32 it runs
        // from 32 down to -32. The first row of a pair thus paints for both, which works only
        // while its partner is the very next row, as AtnPartyRowsBuild orders them.
        const float top = p->height, bottom = top - 2 * p->height;
        // The quad and the art are added separately, each under its own layer bit, so a repaint of
        // one layer does not add the other's content again.
        if (p->layerFlags & 1) {
            const uint32_t color = m_rowKind == ATN_ROW_PAIR_A ? ATN_BAND_COLOR_A : ATN_BAND_COLOR_B;
            FrameAddColorQuad(frameId, FrameRectF{ATN_BAND_INSET, bottom, p->width - ATN_BAND_INSET, top}, color, 0,
                              nullptr);
        }
        if (p->layerFlags & 4)
            UiArtAdd(frameId, FrameRectF{0, bottom, ATN_BAND_ART_WIDTH, top - ATN_BAND_ART_SHORT}, ATN_BAND_ART,
                     Coord2u{64, 64}, UI_ART_TEX_OP, 0, 2, nullptr);
    }
    void OnGetInsets(void* reply) override {
        // The two rows of a pair get their extra 4 units in different slots, the first row in the
        // last and the second row in the second; a party on its own gets neither.
        const bool first = m_rowKind == ATN_ROW_PAIR_A || m_rowKind == ATN_ROW_PAIR_B;
        const bool second = m_rowKind == ATN_ROW_PAIR_A2 || m_rowKind == ATN_ROW_PAIR_B2;
        AnswerInsets(reply, FrameInsets{11, second ? 4.0f : 0.0f, 0, first ? 4.0f : 0.0f});
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Columns keep 4 units free below and above, so a layout height of 32 leaves them 24. The
        // clamp covers rows lower than 8.
        const float h = fmaxf(layout->height - 8, 0);
        float left = 4, right = layout->width - 4;
        if (const FrameId seed = Child(frameId, ATN_PENTRY_CHILD_SEED); seed && FrameIsShown(seed)) {
            FrameSetRect(seed, Vec2{left, 4}, Vec2{SEED_WIDTH, h});
            left += SEED_WIDTH + GAP;
        }
        const struct {
            int32_t code;
            float   width;
        } s_right[] = {{ATN_PENTRY_CHILD_STATE, STATE_WIDTH}, {ATN_PENTRY_CHILD_RESULTS, RESULTS_WIDTH},
                       {ATN_PENTRY_CHILD_RESULTS2, RESULTS_WIDTH}};
        // Hidden columns give up both their width and their gap. With the seed, results and state
        // hidden, as Fill does in tournament state 0, a row 300 wide gives the name everything
        // from 4 to 296.
        for (const auto& c : s_right) {
            const FrameId col = Child(frameId, c.code);
            if (!col || !FrameIsShown(col))
                continue;
            right -= c.width;
            FrameSetRect(col, Vec2{right, 4}, Vec2{c.width, h});
            right -= GAP;
        }
        if (const FrameId name = Child(frameId, ATN_PENTRY_CHILD_NAME))
            FrameSetRect(name, Vec2{left, 4}, Vec2{fmaxf(right - left, 0), h});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, ENTRY_HEIGHT};
        }
    }

private:
    // Writes one party into the texts and remembers the row kind for painting and insets. The
    // party pointer is read here and not kept, so a later change of the record shows up only after
    // another fill. The caller must supply a non-null party.
    void Fill(const EntryData& d) {
        m_rowKind = d.rowKind;
        const FrameId id = frameId;
        const MissionTournMatch& party = *d.party;
        // Grey is for group 2 while the tournament is in state 2, when group 1 is listed beside
        // it. In state 3 group 2 stands alone and keeps the normal colour.
        const uint32_t color = d.state == 2 && d.group == 2 ? COLOR_GREY : COLOR_TEXT;
        for (int32_t code = ATN_PENTRY_CHILD_NAME; code <= ATN_PENTRY_CHILD_STATE; ++code)
            if (const FrameId text = Child(id, code))
                CtlTextSetColor(text, color);
        // Names and tags are the players' own: literal parameters.
        const wchar_t* name = party.tag[0] ? TextEncodeParams(TEXT_NAME_TAG, TEXT_PARAM_STR1, party.name,
                                                               TEXT_PARAM_STR1 + 1, party.tag, 0)
                                           : TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, party.name, 0);
        // A non-zero number takes precedence over the plain wrapping and is shown in every state.
        // Without a number the name is wrapped except in state 0, where it stays as encoded above.
        if (const uint32_t number = MissionTournMatchGetNameNumber(party))
            name = TextEncodeParams(TEXT_NAME_NUMBER, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, number, 0);
        else if (d.state != 0)
            name = TextEncodeParams(TEXT_NAME_WRAP, TEXT_PARAM_CODED1, name, 0);
        SetText(id, ATN_PENTRY_CHILD_NAME, name);
        // In state 0 the name is the only column left. This must come before the layout is
        // invalidated below, because OnLayout shares out the width by what is shown.
        for (int32_t code = ATN_PENTRY_CHILD_SEED; code <= ATN_PENTRY_CHILD_STATE; ++code)
            if (const FrameId text = Child(id, code))
                FrameShow(text, d.state != 0 ? 1 : 0);
        uint32_t w[MISSION_TOURN_RESULTS];
        // The second argument tells whether the row belongs to group 1, so the same party can be
        // asked for its results differently in each group.
        MissionTournMatchGetResults(party, d.group == 1, w);
        const uint32_t seed = MissionTournMatchGetSeed(party);
        SetText(id, ATN_PENTRY_CHILD_SEED,
                seed ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, seed, 0) : TextEncode(TEXT_NO_SEED));
        // The first number combines two counters: with w[0] = 1 and w[3] = 2 it shows 3. The other
        // two are passed on unchanged.
        SetText(id, ATN_PENTRY_CHILD_RESULTS,
                TextEncodeParams(TEXT_RESULTS, TEXT_PARAM_NUM1, w[3] + w[0], TEXT_PARAM_NUM1 + 1, w[1],
                                 TEXT_PARAM_NUM1 + 2, w[2], 0));
        wchar_t padded[16];
        // Pads to at least three digits, so 7 becomes 007 while 1234 stays whole. Sixteen
        // characters hold the longest 32 bit number, ten digits, with its terminator.
        StrPrintf(padded, 16, L"%03u", w[4]);
        SetText(id, ATN_PENTRY_CHILD_RESULTS2,
                TextEncodeParams(TEXT_RESULTS2, TEXT_PARAM_NUM1, w[5], TEXT_PARAM_STR1, padded, 0));
        const uint32_t state = MissionTournMatchGetState(party);
        // The bound matches the table's 14 slots, so a state of 14 or more falls back to the
        // placeholder instead of reading past the end.
        SetText(id, ATN_PENTRY_CHILD_STATE, TextEncode(state < 14 ? PARTY_STATE_TEXT[state] : TEXT_NONE));
        // Both are needed: shown columns and the row kind's insets may have changed, which affects
        // the layout, and the band is drawn from the row kind, which affects the content.
        if (FrameIsValid(id)) {
            FrameInvalidateLayout(id);
            FrameClearContent(id);
        }
    }

    // Until the first fill the row matches none of the banded kinds, so it paints nothing and asks
    // for no extra insets.
    uint32_t m_rowKind = 5;
};

// ---- a group ---------------------------------------------------------------------------

class Group : public UiCtlBase {
public:
    // A group is a collapsible header over a list of entries. It is created bare; GROUP_MSG_SETUP
    // then gives it its number, title and open state, and GROUP_MSG_ADD brings the rows.
    void OnCreate(const FrameMsgCreate*) override {
        const UiGroupHeaderCreate header = {TextEncode(TEXT_NONE)};
        FrameCreate(frameId, STYLE_GROUP_HEADER, ATN_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr);
        if (const FrameId list = FrameCreate(frameId, STYLE_GROUP_ENTRIES, ATN_GROUP_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr))
            FrameSetMouseFlags(list, 0, ~0u);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId list = Child(frameId, ATN_GROUP_CHILD_ENTRIES);
        switch (msgId) {
        case 70:
        case GROUP_MSG_ADD:
            if (payload && list) {
                // The running count serves as the item's code, so rows are numbered from 0 in
                // order of arrival. Message 72 empties the list and must reset the count with it,
                // or the numbering would go on from the old rows.
                const FrameId entry = CtlFrameListAddItem(list, 0, (int32_t)m_count++, AtnPartyEntryProc, 0);
                if (entry)
                    FrameSendMsg(entry, ENTRY_MSG_FILL, payload, nullptr);
            }
            break;
        case 72:
            if (list)
                CtlFrameListClear(list);
            m_count = 0;
            break;
        case GROUP_MSG_SETUP:
            if (payload)
                Setup(((const uint32_t*)payload)[0], ((const uint32_t*)payload)[1]);
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATN_GROUP_CHILD_HEADER || n->notifyId != UI_GROUP_HEADER_NOTIFY_OPEN)
            return;
        const bool open = n->notifyData != 0;
        // The preference records collapsed, not open, hence the inversion. It is written when the
        // user toggles the header, and Setup reads it back, so the choice outlives the rebuild
        // that destroys this frame.
        if (const unsigned pref = Pref())
            PrefSetFlag(pref - 1, open ? 0 : 1);
        ShowEntries(open);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{measure->width, Arrange(measure->width, 0, false)};
        }
    }

private:
    // The group's collapse flag + 1, 0 for the headerless group 0.
    unsigned Pref() const {
        // The + 1 keeps a flag whose number is 0 apart from having no flag at all; users subtract
        // it again. The creation value 3 of m_group also yields 0, so a notification before the
        // setup stores nothing.
        return m_group == 1 ? PREF_FLAG_AUTO_TOURN_ACTIVE_COLLAPSED + 1
             : m_group == 2 ? PREF_FLAG_AUTO_TOURN_ALL_COLLAPSED + 1
                            : 0;
    }
    // Accepts group 0, 1 or 2. Group 0 has no header to open it with, so its entries are shown
    // regardless of preferences and it returns before Pref() - 1, which would wrap round for a
    // group without a flag.
    void Setup(uint32_t group, uint32_t state) {
        m_group = group;
        const FrameId header = Child(frameId, ATN_GROUP_CHILD_HEADER);
        if (group == 0) {
            if (header)
                FrameShow(header, 0);
            ShowEntries(true);
            return;
        }
        // Group 1 has one title in every state. Group 2 takes its title from the state: one for
        // state 2, where it follows group 1, and another otherwise.
        const TextId title = group == 1 ? TEXT_GROUP_ACTIVE : state == 2 ? TEXT_GROUP_OUT : TEXT_GROUP_ALL;
        const bool open = !PrefGetFlag(Pref() - 1);
        if (header) {
            FrameShow(header, 1);
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, TextEncode(title), nullptr);
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)open, nullptr);
        }
        ShowEntries(open);
    }
    void ShowEntries(bool open) {
        if (const FrameId list = Child(frameId, ATN_GROUP_CHILD_ENTRIES))
            FrameShow(list, open ? 1 : 0);
        // Showing or hiding the entries changes the group's own height, so the size is invalidated
        // as well as the layout; otherwise the surrounding list would keep the old space.
        if (FrameIsValid(frameId)) {
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
    }
    // Serves both measuring and layout, so the two cannot disagree. Without place it just adds up
    // the heights of the shown children; a collapsed group therefore measures as its header alone.
    float Arrange(float width, float height, bool place) {
        float top = 0;
        for (int32_t code : {ATN_GROUP_CHILD_HEADER, ATN_GROUP_CHILD_ENTRIES}) {
            const FrameId child = Child(frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, Vec2{width, 0}).y;
            // The top counts down from the group's height because y grows upwards. With a header
            // of 24 and entries of 96 the total is 120: the header lands at 96 and the entries at
            // 0.
            if (place)
                FrameSetRect(child, Vec2{0, height - top - h}, Vec2{width, h});
            top += h;
        }
        return top;
    }

    uint32_t m_group = 3;
    uint32_t m_count = 0;
};

// ---- the party list --------------------------------------------------------------------

class PartyList : public UiCtlBase {
public:
    // Two views share the same area, one holding the list of groups under the column header and
    // one a single text for an empty instance. Rebuild shows one and hides the other.
    void OnCreate(const FrameMsgCreate*) override {
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        if (const FrameId view = FrameCreate(frameId, STYLE_VIEW, ATN_PLIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            CtlViewSetHeader(view, 0, AtnPartyHeaderProc, 0);
        }
        const CtlViewPageRecord empty = {0, CtlTextProc, 0};
        if (const FrameId view = FrameCreate(frameId, STYLE_VIEW, ATN_PLIST_CHILD_EMPTY, UiCtlViewProc, (uintptr_t)&empty, nullptr))
            FrameAddClass(view, UiCtlPanelProc, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case ATN_PLIST_MSG_REBUILD: Rebuild(); break;
        // Selecting a tournament and instance empties the list and updates the column title but
        // adds no parties. The rows appear with the next ATN_PLIST_MSG_REBUILD; the same holds for
        // a new sort mode.
        case ATN_PLIST_MSG_SET:
            if (payload) {
                m_tournId = ((const uint32_t*)payload)[0];
                m_instanceId = ((const uint32_t*)payload)[1];
                if (const FrameId groups = Groups())
                    CtlFrameListClear(groups);
                // The kind goes to the header as a value in the pointer. If the client has no such
                // tournament, the ids are still stored and the title stays as it was.
                if (const MissionTourn* t = MissionCliTournGet(m_tournId))
                    SendTo(Header(), HEADER_MSG_TYPE, (const void*)(uintptr_t)t->kind, nullptr);
            }
            break;
        case ATN_PLIST_MSG_MODE: m_sortMode = (uint32_t)(uintptr_t)payload; break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        for (int32_t code : {ATN_PLIST_CHILD_VIEW, ATN_PLIST_CHILD_EMPTY})
            if (const FrameId view = Child(frameId, code))
                FrameSetRect(view, Vec2{0, 0}, Vec2{layout->width, layout->height});
    }

private:
    FrameId Groups() const {
        const FrameId view = Child(frameId, ATN_PLIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The header belongs to the view, not to the list of groups, so it has to be asked for by
    // message and is not removed when the list is cleared. Returns 0 without a view.
    FrameId Header() const {
        const FrameId view = Child(frameId, ATN_PLIST_CHILD_VIEW);
        FrameId header = 0;
        if (view)
            FrameSendMsg(view, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        return header;
    }
    void Add(uint32_t group, uint32_t state, uint32_t rowKind, const MissionTournMatch* party) {
        const FrameId groups = Groups();
        if (!groups || !party)
            return;
        // The group number is also the item's code in the list, which is how later rows find their
        // group. A group is created with its first party, so one without rows never shows an empty
        // title.
        FrameId g = CtlFrameListGetItemFrameId(groups, (int32_t)group);
        if (!g) {
            g = CtlFrameListAddItem(groups, 0, (int32_t)group, AtnPartyGroupProc, 0);
            const uint32_t setup[2] = {group, state};
            // The setup must precede the first row: until then the group has no title and no open
            // state. Both records live on this stack and are read during the send.
            if (g)
                FrameSendMsg(g, GROUP_MSG_SETUP, setup, nullptr);
        }
        const EntryData data = {group, state, rowKind, party};
        if (g)
            FrameSendMsg(g, GROUP_MSG_ADD, &data, nullptr);
    }
    void AddGroup(uint32_t group, uint32_t state, bool paired) {
        TArray<AtnPartyRow> rows;
        // The rows hold indexes, not records; each party is fetched again here by its index, and
        // Add skips one that the client no longer returns.
        AtnPartyRowsBuild(m_tournId, m_instanceId, group, paired, &rows);
        for (const AtnPartyRow& r : rows)
            Add(group, state, r.rowKind, MissionCliTournGetMatch(m_tournId, m_instanceId, r.index));
    }
    void Rebuild() {
        const FrameId groups = Groups();
        if (!groups)
            return;
        // Clearing comes before the lookup, so a tournament that is gone leaves an empty list
        // instead of stale rows.
        CtlFrameListClear(groups);
        const MissionTourn* t = MissionCliTournGet(m_tournId);
        if (!t)
            return;
        const uint32_t n = MissionCliTournGetMatchCount(m_tournId, m_instanceId);
        const uint32_t state = AtnTournState(*t);
        // In state 0 the entries show names alone, so column titles would have nothing to stand
        // over.
        if (const FrameId header = Header())
            FrameShow(header, n && state ? 1 : 0);
        const bool paired = m_sortMode == 0;
        if (n) {
            // The state decides the groups: 0 gives one plain list without a header, 1 gives group
            // 1, 2 gives both, and 3 gives group 2. Pairing follows the sort mode except in state
            // 0 and for group 2 in state 2, which are listed one by one.
            switch (state) {
            case 0: AddGroup(0, state, false); break;
            case 1: AddGroup(1, state, paired); break;
            case 2:
                AddGroup(1, state, paired);
                AddGroup(2, state, false);
                break;
            default: AddGroup(2, state, paired); break;
            }
        }
        if (!FrameIsValid(frameId))
            return;
        // The choice of view rests on the instance's match count, not on the rows produced by the
        // filters.
        if (const FrameId view = Child(frameId, ATN_PLIST_CHILD_VIEW))
            FrameShow(view, n ? 1 : 0);
        if (const FrameId empty = Child(frameId, ATN_PLIST_CHILD_EMPTY)) {
            FrameShow(empty, n ? 0 : 1);
            if (const FrameId text = CtlViewGetPage(empty))
                CtlTextSetCodedText(text, TextEncode(state ? TEXT_EMPTY : TEXT_EMPTY_PERIOD1));
        }
    }

    uint32_t m_instanceId = 0;
    uint32_t m_state = STATE_AT_CREATION;
    uint32_t m_sortMode = SORT_AT_CREATION;
    uint32_t m_tournId = 0;
};

// ---- the viewer ------------------------------------------------------------------------

class Viewer : public UiCtlBase {
public:
    // The viewer owns the selection and passes it down to the party list and the detail panel.
    // User choices go up as notifications and change nothing here until the owner answers with a
    // message. The expected order is tournament, then instance, then refresh.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId status = FrameCreate(id, STYLE_STATUS, ATN_VIEWER_CHILD_STATUS, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(status, TEXT_STYLE_STATUS);
        FrameCreate(id, STYLE_CHOICE, ATN_VIEWER_CHILD_INSTANCES, UiCtlDropListProc, 0, nullptr);
        FrameCreate(id, STYLE_CHOICE, ATN_VIEWER_CHILD_SORT, UiCtlDropMenuProc, (uintptr_t)&s_sortMenu, nullptr);
        Button(id, ATN_VIEWER_CHILD_BACK, TEXT_BACK);
        Button(id, ATN_VIEWER_CHILD_CLOSE, TEXT_CLOSE);
        FrameCreate(id, 0, ATN_VIEWER_CHILD_PARTIES, AtnPartyListProc, 0, nullptr);
        FrameCreate(id, STYLE_DETAIL, ATN_VIEWER_CHILD_DETAIL, AtnTournDetailProc, 0, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const FrameId id = frameId;
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        switch (msgId) {
        case ATN_VIEWER_MSG_SHOW_BACK:
            if (const FrameId back = Child(id, ATN_VIEWER_CHILD_BACK))
                FrameShow(back, value ? 1 : 0);
            FrameInvalidateLayout(id);
            break;
        case ATN_VIEWER_MSG_REFRESH: Refresh(); break;
        case ATN_VIEWER_MSG_INSTANCE: {
            // Instances are numbered from 1, so 0 is rejected; past this point value - 1 cannot
            // wrap. The message still counts as answered.
            if (!ALWAYS_TEXT(value, "instanceId"))
                break;
            m_instanceId = value;
            if (const FrameId drop = Child(id, ATN_VIEWER_CHILD_INSTANCES))
                if (value - 1 < CtlDropListGetCount(drop))
                    CtlDropListSetSelection(drop, value - 1);
            // The pair uses the stored tournament id, so ATN_VIEWER_MSG_TOURNAMENT must have come
            // first. That message does not reach the party list itself; the new id arrives there
            // with this one.
            const uint32_t record[2] = {m_tournId, m_instanceId};
            SendTo(Child(id, ATN_VIEWER_CHILD_PARTIES), ATN_PLIST_MSG_SET, record, nullptr);
            break;
        }
        case ATN_VIEWER_MSG_SORT: Sort(value); break;
        case ATN_VIEWER_MSG_REREAD: Reread(); break;
        case ATN_VIEWER_MSG_TOURNAMENT: {
            m_tournId = value;
            SendTo(Child(id, ATN_VIEWER_CHILD_DETAIL), ATN_DETAIL_MSG_SET, payload, nullptr);
            const MissionTourn* t = MissionCliTournGet(value);
            // Set before the two calls below, since both read the count. An unknown tournament
            // counts as having no instances, which hides the drop list and the sort menu.
            m_instanceCount = t ? InstanceCount(*t) : 0;
            FillInstances();
            UpdateMenu();
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case ATN_VIEWER_CHILD_BACK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(id, ATN_VIEWER_NOTIFY_BACK, 0, 0);
            break;
        case ATN_VIEWER_CHILD_CLOSE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(id, ATN_VIEWER_NOTIFY_CLOSE, 0, 0);
            break;
        case ATN_VIEWER_CHILD_INSTANCES:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                FrameNotify(id, ATN_VIEWER_NOTIFY_INSTANCE, n->notifyData + 1, 0);
            break;
        case ATN_VIEWER_CHILD_SORT:
            // Entries are supplied when the menu opens, one by one first and pairs second. The
            // menu is looked up again for each entry, so the loop stops if the frame is gone after
            // a send.
            if (n->notifyId == UI_DROPMENU_NOTIFY_OPENING) {
                const struct {
                    uint32_t mode;
                    TextId   text;
                } s_entries[] = {{1, TEXT_SORT_FLAT}, {0, TEXT_SORT_PAIRED}};
                for (const auto& e : s_entries) {
                    const FrameId menu = Child(id, ATN_VIEWER_CHILD_SORT);
                    if (!menu)
                        return;
                    const UiDropMenuEntryCreate record = {SortIconProc, e.mode, TextEncode(e.text)};
                    const UiDropMenuEntry entry = {e.mode, nullptr, (uintptr_t)&record};
                    FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
                }
            } else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN) {
                FrameNotify(id, ATN_VIEWER_NOTIFY_SORT, n->notifyData, 0);
            }
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId id = frameId;
        const float width = layout->width, line = FrameGetLineHeight(id);
        float top = layout->height;
        if (const FrameId detail = Child(id, ATN_VIEWER_CHILD_DETAIL)) {
            const float h = FrameMeasure(detail, Vec2{width, 0}).y;
            top -= h;
            FrameSetRect(detail, Vec2{0, top}, Vec2{width, h});
        }
        top -= line;
        // The row of status, instance choice and sort menu.
        const FrameId status = Child(id, ATN_VIEWER_CHILD_STATUS), drop = Child(id, ATN_VIEWER_CHILD_INSTANCES),
                      sort = Child(id, ATN_VIEWER_CHILD_SORT);
        const Vec2 dropSize = drop && FrameIsShown(drop) ? FrameMeasureUnbounded(drop) : Vec2{0, 0};
        const Vec2 sortSize = sort && FrameIsShown(sort) ? Vec2{SORT_SIDE, SORT_SIDE} : Vec2{0, 0};
        const float statusH = status ? FrameMeasure(status, Vec2{width, 0}).y : 0;
        const float rowH = fmaxf(statusH, fmaxf(dropSize.y, sortSize.y));
        top -= rowH;
        float right = width;
        // A hidden or missing control has size 0 and takes no width, so the status text extends
        // into its place. Shown ones are centred vertically in the row.
        if (sortSize.x > 0) {
            right -= sortSize.x;
            FrameSetRect(sort, Vec2{right, top + (rowH - sortSize.y) / 2}, sortSize);
        }
        if (dropSize.x > 0) {
            right -= dropSize.x;
            FrameSetRect(drop, Vec2{right, top + (rowH - dropSize.y) / 2}, dropSize);
        }
        if (status)
            FrameSetRect(status, Vec2{0, top}, Vec2{fmaxf(right, 0), rowH});
        top -= line / 2;
        float bottom = 0, buttonsRight = width;
        // Close comes first and so keeps the right corner; Back goes to its left. At width 500
        // with two buttons of minimum width they start at 380 and 260. A hidden Back leaves no
        // hole.
        for (int32_t code : {ATN_VIEWER_CHILD_CLOSE, ATN_VIEWER_CHILD_BACK}) {
            const FrameId button = Child(id, code);
            if (!button || !FrameIsShown(button))
                continue;
            const Vec2  size = FrameMeasureUnbounded(button);
            const float w = fmaxf(size.x, BUTTON_MIN_WIDTH);
            buttonsRight -= w;
            FrameSetRect(button, Vec2{buttonsRight, 0}, Vec2{w, size.y});
            bottom = fmaxf(bottom, size.y);
        }
        bottom += line;
        if (const FrameId parties = Child(id, ATN_VIEWER_CHILD_PARTIES))
            FrameSetRect(parties, Vec2{0, bottom}, Vec2{width, fmaxf(top - bottom, 0)});
    }

private:
    // The cap bounds both the drop list's length and the count that Reread compares, so growth
    // beyond ATN_INSTANCES_MAX is not seen as a change.
    static uint32_t InstanceCount(const MissionTourn& t) {
        const uint32_t count = MissionTournGetInstanceCount(t);
        return count < ATN_INSTANCES_MAX ? count : ATN_INSTANCES_MAX;
    }
    // A missing button counts as hidden, in which case Vanished asks to close instead of going
    // back.
    bool BackShown() const {
        const FrameId back = Child(frameId, ATN_VIEWER_CHILD_BACK);
        return back && FrameIsShown(back);
    }
    // The tournament left the table: back to the list, or close.
    void Vanished() {
        FrameNotify(frameId, BackShown() ? ATN_VIEWER_NOTIFY_BACK : ATN_VIEWER_NOTIFY_CLOSE, 0, 0);
    }
    void Refresh() {
        // Does nothing until both a tournament and an instance are chosen, so an early refresh
        // cannot be mistaken for a tournament that has vanished.
        if (!m_tournId || !m_instanceId)
            return;
        const MissionTourn* t = MissionCliTournGet(m_tournId);
        if (!t) {
            Vanished();
            return;
        }
        const uint32_t period = MissionTournGetPeriod(*t);
        const FrameId id = frameId;
        SendTo(Child(id, ATN_VIEWER_CHILD_PARTIES), ATN_PLIST_MSG_REBUILD, nullptr, nullptr);
        SendTo(Child(id, ATN_VIEWER_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        // The rebuild read the table; read it again for the status.
        if (!(t = MissionCliTournGet(m_tournId)))
            return;
        // Periods 0 and 5 share one text and period 1 has its own. Any other period shows the
        // state text, built from the state kind, the progress and its total, and nested as a coded
        // parameter.
        const wchar_t* status =
            period == 0 || period == 5 ? TextEncode(TEXT_STATUS_OPEN)
            : period == 1              ? TextEncode(TEXT_STATUS_PERIOD1)
                                       : TextEncodeParams(TEXT_STATUS, TEXT_PARAM_CODED1,
                                                          ConstTournamentGetStateText(MissionTournGetStateKind(*t),
                                                                                      MissionTournGetProgress(*t),
                                                                                      MissionTournGetProgressTotal(*t)),
                                                          0);
        SetText(id, ATN_VIEWER_CHILD_STATUS, status);
        FrameInvalidateLayout(id);
    }
    // Keeps the choices in step with the client's records, while Refresh renews the parties and
    // the status text. It needs a tournament but no instance, so it can run before one is chosen.
    void Reread() {
        if (!m_tournId)
            return;
        const MissionTourn* t = MissionCliTournGet(m_tournId);
        if (!t) {
            Vanished();
            return;
        }
        SendTo(Child(frameId, ATN_VIEWER_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        if (!(t = MissionCliTournGet(m_tournId)))
            return;
        const uint32_t count = InstanceCount(*t), state = AtnTournState(*t);
        bool changed = false;
        if (count != m_instanceCount) {
            m_instanceCount = count;
            changed = true;
        }
        // The new state is stored before UpdateMenu and FillInstances run, because both read
        // m_state: the one for visibility, the other for the wording of the items.
        if (state != m_state) {
            m_state = state;
            changed = true;
            UpdateMenu();
        }
        // The drop list is rebuilt only on a change, so an ordinary reread leaves its items and
        // selection untouched.
        if (changed)
            FillInstances();
    }
    void FillInstances() {
        const FrameId drop = Child(frameId, ATN_VIEWER_CHILD_INSTANCES);
        if (!drop)
            return;
        const uint32_t own = MissionCliTournGetOwnInstance(m_tournId);
        FrameSendMsg(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        FrameShow(drop, m_instanceCount ? 1 : 0);
        for (uint32_t i = 1; i <= m_instanceCount; ++i) {
            // State 0 is tested first, so the player's own instance is not marked in that state.
            // In the others the instance equal to own gets the special text.
            const TextId text = m_state == 0 ? TEXT_INSTANCE_PERIOD1 : i == own ? TEXT_INSTANCE_OWN : TEXT_INSTANCE;
            CtlDropListAddItem(drop, TextEncodeParams(text, TEXT_PARAM_NUM1, i, 0), i);
        }
        // Clearing dropped the selection, so it is restored from the stored number: instance 2 of
        // 3 selects position 1. Nothing is selected if no instance is chosen or the number is now
        // beyond the count.
        if (m_instanceId && m_instanceId - 1 < m_instanceCount)
            CtlDropListSetSelection(drop, m_instanceId - 1);
        FrameInvalidateLayout(frameId);
    }
    void UpdateMenu() {
        // The menu is hidden in state 0 because Rebuild lists that state one by one whatever the
        // mode, and without instances because there is nothing to sort.
        if (const FrameId sort = Child(frameId, ATN_VIEWER_CHILD_SORT))
            FrameShow(sort, m_state != 0 && m_instanceCount ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }
    // Stores the mode as a preference, matches the button's image and tip to it, and hands it to
    // the party list. The rows keep their order until the next rebuild. Modes other than 0 and 1
    // get no tip.
    void Sort(uint32_t mode) {
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, mode);
        const FrameId menu = Child(frameId, ATN_VIEWER_CHILD_SORT);
        if (menu) {
            FrameSendMsg(menu, UI_DROPMENU_MSG_SET_BUTTON_IMAGE, (const void*)(uintptr_t)SortIcon(mode), nullptr);
            FrameId button = 0;
            FrameSendMsg(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
            if (button)
                UiTipSetText(button, 0, mode == 0 ? TextEncode(TIP_SORT_PAIRED)
                                        : mode == 1 ? TextEncode(TIP_SORT_FLAT)
                                                    : nullptr);
        }
        SendTo(Child(frameId, ATN_VIEWER_CHILD_PARTIES), ATN_PLIST_MSG_MODE, (const void*)(uintptr_t)mode, nullptr);
    }

    uint32_t m_instanceCount = 0;
    uint32_t m_instanceId = 0;
    // Changed by Reread alone; choosing another tournament keeps the previous value until then.
    uint32_t m_state = STATE_AT_CREATION;
    uint32_t m_tournId = 0;
};

}  // namespace atnparty

using namespace atnparty;

// Reduces period and progress to four cases: 0 for period 1, 1 before any progress, 2 under way, 3
// complete. With a total of 5, progress 0 gives 1, 1 to 4 give 2, and 5 gives 3. Testing for zero
// first makes progress 0 of 0 count as 1, not 3.
uint32_t AtnTournState(const MissionTourn& t) {
    if (MissionTournGetPeriod(t) == 1)
        return 0;
    const uint32_t progress = MissionTournGetProgress(t);
    if (progress == 0)
        return 1;
    return progress >= MissionTournGetProgressTotal(t) ? 3 : 2;
}

// Fills rows with match indexes and row kinds, replacing what was there. Unpaired, it keeps the
// client's order. Paired, the pairs come first in order of their lower index, and everyone left
// over follows.
void AtnPartyRowsBuild(uint32_t tournId, uint32_t instance, uint32_t group, bool paired, TArray<AtnPartyRow>* rows) {
    if (!ALWAYS_TEXT(rows, "rows"))
        return;
    rows->SetCount(0);
    const uint32_t count = MissionCliTournGetMatchCount(tournId, instance);
    // The bound check makes an index out of range yield null, which listed then rejects, so the
    // loops need no checks of their own.
    auto party = [&](uint32_t i) { return i < count ? MissionCliTournGetMatch(tournId, instance, i) : nullptr; };
    // Group 1 takes active parties alone; the other groups take every party the client returns.
    auto listed = [&](const MissionTournMatch* p) { return p && (group != 1 || MissionTournMatchGetActive(*p)); };
    if (!paired) {
        for (uint32_t i = 0; i < count; ++i)
            if (listed(party(i)))
                rows->Add({i, ATN_ROW_ALONE});
        return;
    }
    // Marks parties already placed as someone's opponent, so the outer loop does not list them a
    // second time. The flags are cleared explicitly before use.
    TArray<uint8_t> done;
    done.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        done[i] = 0;
    TArray<uint32_t> single;
    uint32_t band = ATN_ROW_PAIR_A;
    for (uint32_t i = 0; i < count; ++i) {
        const MissionTournMatch* p = party(i);
        if (!listed(p) || done[i])
            continue;
        const int32_t o = MissionTournMatchGetOpponent(*p);
        // A negative opponent means none. It must be ruled out before the cast to unsigned, and
        // the range checked before done is indexed. A party naming itself is no pair.
        const MissionTournMatch* q = o >= 0 && (uint32_t)o < count && (uint32_t)o != i && !done[o] ? party((uint32_t)o) : nullptr;
        // Both must name each other and both must belong to the group. If 2 names 3 but 3 names 0,
        // then 2 goes to the singles; so does an active party in group 1 whose opponent is not
        // active.
        const bool pair = listed(q) && MissionTournMatchGetOpponent(*q) == (int32_t)i &&
                          !(MissionTournMatchGetState(*p) == PARTY_STATE_BYE && MissionTournMatchGetState(*q) == PARTY_STATE_BYE);
        if (!pair) {
            single.Add(i);
            continue;
        }
        // The second row's kind is the first one's plus 1, and the two must stay adjacent because
        // the first paints the band for both. With 0 against 3, 2 against 4 and 1 alone, the order
        // is 0, 3, 2, 4, 1.
        rows->Add({i, band});
        rows->Add({(uint32_t)o, band + 1});
        done[i] = done[o] = 1;
        // Alternates between successive pairs, so neighbouring bands differ in colour. Singles do
        // not advance it.
        band = band == ATN_ROW_PAIR_A ? ATN_ROW_PAIR_B : ATN_ROW_PAIR_A;
    }
    for (uint32_t i : single)
        rows->Add({i, ATN_ROW_ALONE});
}

// These procedures are the entry points that frame creation takes; each hands its messages to an
// instance of its class. The viewer is the outermost and creates the party list as a child.
int32_t AtnPartyViewerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Viewer>(hdr, payload, reply);
}
int32_t AtnPartyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PartyList>(hdr, payload, reply);
}
// Installed by the party list as its view's header, so it is reached through
// CTL_VIEW_MSG_GET_HEADER and not as a direct child.
int32_t AtnPartyHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Header>(hdr, payload, reply);
}
// Used by PartyList::Add for a list item; the frame needs GROUP_MSG_SETUP before its first row.
int32_t AtnPartyGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Group>(hdr, payload, reply);
}
// Used by a group for each row it adds, followed at once by ENTRY_MSG_FILL.
int32_t AtnPartyEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
