// The character sheet's faction and title pages: scrolling lists of rows
// that redraw themselves from the character client's broadcasts, with a
// separator between shown rows.
#include "vx/ui/game/attributes/attribframe.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/consttitle.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <algorithm>

namespace {

// Fills two scrolling pages with rows, one for factions and one for titles, each row showing a
// name and a progress bar taken from the character client. A shared page base builds the view and
// tells the rows which is the first and the last shown; a shared row base turns that into a gap
// above and a separator below. Rows redraw themselves on broadcasts, while the page handles what
// concerns the list as a whole: visibility, new titles and order. A changed title row notifies its
// page, which sorts it again. Positions must be sent anew after each change of order or
// visibility.
constexpr uint32_t VIEW_STYLE = 0x20080;
constexpr uint32_t SEPARATOR_STYLE = 0x300;
constexpr float    SEPARATOR_OPACITY = 0.5f;
constexpr uint32_t FLAGS_ICON = 0x94, FLAGS_ACROSS_TOP = 0x130, FLAGS_LINE = 0x114;
constexpr uint32_t ROW_TEXT_STYLE = 0x80300, BAR_STYLE = 0x300, BAR_SKIN = 6;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr float    ICON_SIDE = 32, ICON_GAP = 4, ROW_MIN_HEIGHT = 32;
constexpr TextId   TEXT_MISSING = 3, TEXT_NUMBER = 4, TEXT_AMOUNT_OF_MAX = 31262;
constexpr uint32_t CHECK_STYLE = 0x18300;
constexpr uint32_t TITLE_TENTHS = 0x1, TITLE_SHOWN_OF_REQUIREMENT = 2, TITLE_SHOW_MASK = 3;
constexpr uint32_t TENTHS_MAX = 1000;
constexpr uint32_t NO_NEXT = 0xFFFFFFFF;
constexpr TextId   TEXT_OF_REQUIREMENT = 32924, TEXT_TITLE_NAME = 30909, TEXT_TITLE_MAXED = 27531;
constexpr TextId   TEXT_NEWLINE = 7, TEXT_DISPLAY_FROM = 32619;
constexpr unsigned APPEARANCE_SEX = 6;

// The index is the faction number: it serves as row code, as create parameter and as the case in
// AttribFactionGetMax, so the order must match there. Index 2, for example, reads statistics 11
// and 12 and takes its maximum from CharCliFactionMax11Get.
const AttribFaction s_factions[ATTRIB_FACTIONS] = {
    {1, 2, UI_MSG_FACTION_MAX_CHANGED_1, 695, 191406},
    {3, 4, UI_MSG_FACTION_MAX_CHANGED_3, 696, 191408},
    {11, 12, UI_MSG_FACTION_MAX_CHANGED_11, 27708, 191412},
    {5, 6, UI_MSG_FACTION_MAX_CHANGED_5, 95124, 369945},
};

// Shared by the title rows of successive pages and not reset between them; only the order of two
// serials matters. It is raised before use, so the first row gets 1.
uint32_t s_titleSerial = 0;

FrameId ListOf(FrameId page) {
    // Goes from the page to its view and on to the frame list that the view holds as its page; 0
    // when there is no view.
    const FrameId view = FrameGetChild(page, ATTRIB_PAGE_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// ---- What both pages share -------------------------------------------------------

class RowPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Static, as its address is handed to the view as create parameter.
        static const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        // Derived pages call this before anything else: until the view exists ListOf returns 0 and
        // no row can be added.
        if (const FrameId view =
                FrameCreate(frameId, VIEW_STYLE, ATTRIB_PAGE_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId view = l ? FrameGetChild(frameId, ATTRIB_PAGE_CHILD_VIEW) : 0)
            FrameSetRect(view, {0, 0}, {l->width, l->height});
    }

protected:
    // Every row learns whether it is the first or the last shown one.
    void RefreshPositions() {
        const FrameId list = ListOf(frameId);
        if (!list)
            return;
        int32_t first = 0, last = 0;
        // First and last are looked up among the shown rows only, while the loop below also visits
        // hidden ones. Those get 0 and so lose a mark they held before.
        const FrameId firstId = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &first);
        const FrameId lastId = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_LAST, 0, &last);
        // Holds the place in the walk: each step asks for the item after this code and writes the
        // new code back.
        int32_t code = 0;
        for (FrameId row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); row;
             row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            uint32_t flags = 0;
            // A single shown row gets both bits, 1 | 2 = 3, and so has neither a gap above nor a
            // separator below.
            if (FrameIsShown(row))
                flags = (row == firstId ? ATTRIB_ROW_FIRST : 0) | (row == lastId ? ATTRIB_ROW_LAST : 0);
            FrameSendMsg(row, ATTRIB_ROW_MSG_POSITION, (const void*)(uintptr_t)flags, nullptr);
        }
    }
};

class Row : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != ATTRIB_ROW_MSG_POSITION)
            return 0;
        *answered = true;
        const uint32_t flags = (uint32_t)(uintptr_t)payload;
        // Keeps just the bits that differ. When a row that was last (2) gets a successor, its
        // flags become 0 and changed is 2: the separator is created and the size measured again.
        // Equal flags cost nothing.
        const uint32_t changed = flags ^ m_position;
        // Stored before Separator runs, because that reads m_position.
        m_position = flags;
        if (changed & ATTRIB_ROW_LAST)
            Separator();
        if (changed & (ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST))
            FrameInvalidateSize(frameId);
        return 0;
    }

protected:
    // The two kinds of row keep their separator under different child codes.
    explicit Row(int32_t separatorCode) : m_separator(separatorCode) {}
    // The separator stands between this row and the next shown one.
    void Separator() {
        // Creates only what is missing and destroys only what exists, so it can be called at
        // creation and after each change. A new row has position 0 and therefore gets a separator
        // until the page says that it is the last.
        const FrameId separator = FrameGetChild(frameId, m_separator);
        if (m_position & ATTRIB_ROW_LAST) {
            if (separator)
                FrameDestroy(separator);
        } else if (!separator) {
            if (const FrameId s = FrameCreate(frameId, SEPARATOR_STYLE, m_separator, UiCtlHintProc, 0, nullptr)) {
                FrameSetOpacity(s, SEPARATOR_OPACITY);
                // The line takes no mouse input, which leaves hovering and presses to the row.
                FrameSetMouseFlags(s, 0, ~0u);
            }
        }
    }
    void TopGap(FrameRectF* m, Vec2* occupied) const {
        // In this and the helpers below a null occupied means layout, where frames are placed;
        // otherwise the pass is measuring and adds up the size there. One Arrange can thus serve
        // both passes, which keeps the measured and the laid out height equal.
        if (m_position & ATTRIB_ROW_FIRST)
            return;
        if (occupied)
            FrameMarginsInsetAccum(ATTRIB_ROW_GAP, FRAME_MARGINS_TOP, m, occupied);
        else
            FrameMarginsInset(ATTRIB_ROW_GAP, FRAME_MARGINS_TOP, m);
    }
    void BottomSeparator(FrameRectF* m, Vec2* occupied) const {
        if (m_position & ATTRIB_ROW_LAST)
            return;
        // By now m has lost the height of the content, so the inset from its top falls between the
        // content and the line. The space below the line comes from the next row's TopGap.
        const FrameId separator = FrameGetChild(frameId, m_separator);
        if (occupied) {
            FrameMarginsInsetAccum(ATTRIB_ROW_GAP, FRAME_MARGINS_TOP, m, occupied);
            if (separator)
                FrameMarginsMeasure(separator, FLAGS_ACROSS_TOP, m, occupied, nullptr);
        } else {
            FrameMarginsInset(ATTRIB_ROW_GAP, FRAME_MARGINS_TOP, m);
            if (separator)
                FrameMarginsPlace(separator, FLAGS_ACROSS_TOP, m, nullptr);
        }
    }
    void Place(int32_t code, uint32_t flags, FrameRectF* m, Vec2* occupied, FrameMarginsParams* p = nullptr) {
        // A child that does not exist takes no room: m and occupied stay as they are.
        const FrameId child = FrameGetChild(frameId, code);
        if (!child)
            return;
        if (occupied)
            FrameMarginsMeasure(child, flags, m, occupied, p);
        else
            FrameMarginsPlace(child, flags, m, p);
    }

    // The flags last sent by the page; 0 before the first message, which stands for a row in the
    // middle.
    uint32_t m_position = 0;
    int32_t  m_separator;
};

// ---- The faction page ------------------------------------------------------------

class FactionPage : public RowPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        RowPage::OnCreate(create);
        if (const FrameId list = ListOf(frameId))
            for (unsigned f = 0; f < ATTRIB_FACTIONS; ++f)
                CtlFrameListAddItem(list, 0, (int32_t)f, AttribFactionItemProc, f);
        // Also gives the rows their first positions, as it ends in RefreshPositions.
        Visibility();
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(frameId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload))
            for (unsigned f = 0; f < ATTRIB_FACTIONS; ++f)
                if (f != ATTRIB_FACTION_ALWAYS && stat->stat == s_factions[f].totalStat) {
                    Visibility();
                    break;
                }
        return 0;
    }

private:
    // The other factions show on their world's maps or once earned.
    void Visibility() {
        const FrameId list = ListOf(frameId);
        if (!list)
            return;
        // One flag governs the other three factions together: the world alone, or a total above 0
        // in just one of them, shows all three.
        bool others = MissionCliGetMapWorld() == ATTRIB_FACTION_WORLD;
        for (unsigned f = 0; f < ATTRIB_FACTIONS; ++f)
            if (f != ATTRIB_FACTION_ALWAYS && CharCliStatGet(s_factions[f].totalStat))
                others = true;
        for (unsigned f = 0; f < ATTRIB_FACTIONS; ++f)
            if (f != ATTRIB_FACTION_ALWAYS)
                CtlFrameListShowItem(list, (int32_t)f, others);
        // This faction has index 2 but is to stand at the top, so it is moved ahead of the others.
        CtlFrameListMoveItem(list, (int32_t)ATTRIB_FACTION_ALWAYS, CTL_FRAMELIST_RELATION_FIRST, 0);
        // Comes after showing and moving, since both can change which row is the first or the last
        // shown.
        RefreshPositions();
    }
};

class FactionTip : public UiTipContent {
public:
    explicit FactionTip(unsigned faction) : m_faction(faction) {}
    const wchar_t* Text() override {
        const AttribFaction* f = AttribFactionGet(m_faction);
        if (!f)
            return TextEncode(TEXT_MISSING);
        // The text gives the total, not the current amount, which is why OnMessage compares with
        // totalStat.
        return TextEncodeParams(f->tipText, TEXT_PARAM_NUM1, CharCliStatGet(f->totalStat), 0);
    }
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload);
        const AttribFaction* f = AttribFactionGet(m_faction);
        return stat && f && stat->stat == f->totalStat;
    }
    void Subscriptions(TArray<uint32_t>* ids) override { ids->Add(UI_MSG_CHAR_STAT_CHANGED); }
    static UiTipContent* Create(const UiTipFactory* record) { return new FactionTip((unsigned)record->param); }

private:
    unsigned m_faction;
};

class FactionItem : public Row {
public:
    FactionItem() : Row(ATTRIB_FACTION_CHILD_SEPARATOR) {}
    void OnCreate(const FrameMsgCreate* create) override {
        // Without a parameter the faction becomes ATTRIB_FACTIONS, for which AttribFactionGet
        // returns null. The row then exists without name text and icon, and Update leaves its bar
        // alone.
        m_faction = create ? (unsigned)create->createParam : ATTRIB_FACTIONS;
        const AttribFaction* f = AttribFactionGet(m_faction);
        ALWAYS_TEXT(f, "faction < ATTRIB_FACTIONS");
        const FrameId id = frameId;
        if (const FrameId name = FrameCreate(id, ROW_TEXT_STYLE, ATTRIB_FACTION_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            if (f)
                CtlTextSetCodedText(name, TextEncode(ConstCharGetFactionText(m_faction)));
            CtlTextSetColor(name, NAME_COLOR);
        }
        if (const FrameId bar = FrameCreate(id, BAR_STYLE, ATTRIB_FACTION_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
            FrameSetMouseFlags(bar, 0, ~0u);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)BAR_SKIN, nullptr);
        }
        if (const FrameId icon = FrameCreate(id, 0, ATTRIB_FACTION_CHILD_ICON, CtlImgProc, 0, nullptr))
            if (f)
                if (HGrMaterial material = UiArtFileMaterial(f->iconArt)) {
                    CtlImgSetTexture(icon, material, {0, 0}, {1, 1}, {0, 0});
                    // The material was obtained here, so its handle is closed here once the image
                    // control has been given it.
                    HandleClose(material);
                }
        FrameSetTipPlacement(id, 10, 3, Vec2{0, 0});
        UiTipSetFactory(id, 0, UiTipFactory{FactionTip::Create, m_faction});
        Separator();
        Update();
        // UiMsgSubscribe takes the message as a template argument, so the id in the table cannot
        // be used. Each row subscribes to all four maximum messages, and OnUiMsg picks its own by
        // maxChangedMsg. A faction added to the table needs its message added here too.
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_FACTION_MAX_CHANGED_1>(id);
        UiMsgSubscribe<UI_MSG_FACTION_MAX_CHANGED_3>(id);
        UiMsgSubscribe<UI_MSG_FACTION_MAX_CHANGED_11>(id);
        UiMsgSubscribe<UI_MSG_FACTION_MAX_CHANGED_5>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        Arrange(&m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        // Collects the size while the same Arrange runs that OnLayout uses, only with nothing
        // placed.
        Vec2 occupied = {0, 0};
        Arrange(&m, &occupied);
        *measure->result = occupied;
        Answer(0);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const AttribFaction* f = AttribFactionGet(m_faction);
        if (!f)
            return 0;
        if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            if (stat->stat == f->amountStat)
                Update();
        } else if (msgId == f->maxChangedMsg) {
            Update();
        }
        return 0;
    }

private:
    // A maximum of 0 draws an empty bar (the bar divides by nothing).
    void Update() {
        const FrameId bar = FrameGetChild(frameId, ATTRIB_FACTION_CHILD_BAR);
        const AttribFaction* f = AttribFactionGet(m_faction);
        if (!bar || !f)
            return;
        // Both numbers are read afresh, so it does not matter which of the two messages led here.
        const uint32_t amount = CharCliStatGet(f->amountStat), maximum = AttribFactionGetMax(m_faction);
        CtlProgressSetMaximum(bar, maximum);
        CtlProgressSetCurrent(bar, amount);
        CtlProgressSetText(bar, TextEncodeParams(TEXT_AMOUNT_OF_MAX, TEXT_PARAM_NUM1, amount, TEXT_PARAM_NUM1 + 1,
                                                 maximum, 0));
    }
    // The icon at the left, name and bar beside it, at least an icon high.
    void Arrange(FrameRectF* m, Vec2* occupied) {
        TopGap(m, occupied);
        // Placing children eats into m: its top sinks and its left edge moves past the icon. The
        // sides are kept so that the separator can span the whole row again.
        const float top = m->y1, left = m->x0, right = m->x1;
        const float before = occupied ? occupied->y : 0;
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        p.width = p.height = ICON_SIDE;
        Vec2 iconSize = {0, 0};
        Place(ATTRIB_FACTION_CHILD_ICON, FLAGS_ICON, m, occupied ? &iconSize : nullptr, &p);
        // Only the icon's width is added; its height of 32 is covered by ROW_MIN_HEIGHT.
        if (occupied)
            occupied->x += iconSize.x;
        FrameMarginsInset(ICON_GAP, FRAME_MARGINS_LEFT, m);
        Vec2 content = {0, 0};
        Place(ATTRIB_FACTION_CHILD_NAME, FLAGS_ACROSS_TOP, m, occupied ? &content : nullptr);
        Place(ATTRIB_FACTION_CHILD_BAR, FLAGS_ACROSS_TOP, m, occupied ? &content : nullptr);
        // Measuring takes the used height from content, layout from how far the top of m has sunk.
        // A name and bar of 28 together are 4 short of 32, so the top drops by 4 more and the
        // separator clears the icon.
        const float used = occupied ? content.y : top - m->y1;
        if (used < ROW_MIN_HEIGHT)
            m->y1 -= ROW_MIN_HEIGHT - used;
        m->x0 = left;
        m->x1 = right;
        if (occupied) {
            // ICON_GAP was inset without being added up, so it is counted here by hand.
            occupied->x += ICON_GAP + content.x;
            // before carries what TopGap added: with 6 from the gap and a content of 28 the height
            // so far is 6 + 32 = 38.
            occupied->y = before + std::max(content.y, ROW_MIN_HEIGHT);
        }
        BottomSeparator(m, occupied);
    }

    unsigned m_faction = ATTRIB_FACTIONS;
};

// ---- The title page --------------------------------------------------------------

int TitleSort(FrameId a, FrameId b) {
    // The keys are worked out from the client at each comparison, not stored in the row, so they
    // reflect its current numbers. The row's code is the title and its user data the serial.
    const AttribTitleKey ka = AttribTitleKeyOf((uint32_t)FrameGetChildCode(a), FrameGetUserData(a));
    const AttribTitleKey kb = AttribTitleKeyOf((uint32_t)FrameGetChildCode(b), FrameGetUserData(b));
    // Answers 1 for after and 0 for everything else; there is no negative result for before.
    return AttribTitleSortsAfter(ka, kb) ? 1 : 0;
}

class TitlesPage : public RowPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        RowPage::OnCreate(create);
        if (const FrameId list = ListOf(frameId)) {
            // Set before the first row is added, so that it is in force for all of them.
            CtlFrameListSetSortHandler(list, TitleSort);
            unsigned cursor = 0;
            // The end is marked by 0xFFFFFFFF, not by 0, so a title numbered 0 gets its row like
            // the rest.
            for (uint32_t title = CharCliTitleEnum(&cursor); title != NO_NEXT; title = CharCliTitleEnum(&cursor))
                Add(list, title);
        }
        RefreshPositions();
        UiMsgSubscribe<UI_MSG_TITLE_CHANGED>(frameId);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATTRIB_PAGE_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The notification is nested: the outer one comes from the view, and its data is the row's
        // own, whose controlId is the row's code and thus the title.
        const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
        const FrameId list = ListOf(frameId);
        if (item && item->notifyId == ATTRIB_ROW_NOTIFY_RESORT && list) {
            CtlFrameListResortItem(list, item->controlId);
            // The moved row, or one it passed, may now be the first or the last.
            RefreshPositions();
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgTitle* t = UiMsgPayload<UI_MSG_TITLE_CHANGED>(msgId, payload);
        const FrameId list = ListOf(frameId);
        if (!t || !list)
            return 0;
        // A title gets its row with the first change that finds it with points. Rows that exist
        // handle the same message themselves and ask for sorting through OnNotify.
        if (!CtlFrameListGetItemFrameId(list, (int32_t)t->title) && CharCliTitleGetPoints(t->title))
            Add(list, t->title);
        RefreshPositions();
        return 0;
    }

private:
    static void Add(FrameId list, uint32_t title) {
        // Item codes are signed, and a larger number would turn negative in the cast.
        if (title > (uint32_t)INT32_MAX)
            return;
        CtlFrameListAddItem(list, 0, (int32_t)title, AttribTitleItemProc, title);
    }
};

class TitleTip : public UiTipContent {
public:
    explicit TitleTip(uint32_t title) : m_title(title) {}
    const wchar_t* Text() override { return AttribTitleTipText(m_title); }
    bool OnMessage(FrameId, uint32_t msgId, const void* payload) override {
        const UiMsgTitle* t = UiMsgPayload<UI_MSG_TITLE_CHANGED>(msgId, payload);
        // Other titles' changes leave this tip as it is.
        return t && t->title == m_title;
    }
    void Subscriptions(TArray<uint32_t>* ids) override { ids->Add(UI_MSG_TITLE_CHANGED); }
    static UiTipContent* Create(const UiTipFactory* record) { return new TitleTip((uint32_t)record->param); }

private:
    uint32_t m_title;
};

class TitleItem : public Row {
public:
    TitleItem() : Row(ATTRIB_TITLE_CHILD_SEPARATOR) {}
    void OnCreate(const FrameMsgCreate* create) override {
        m_title = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        // The creation order breaks ties in the sort: a row placed later
        // goes after the equal rows already there.
        FrameSetUserData(id, ++s_titleSerial);
        // A press anywhere on the row but the box reaches the row.
        FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
        FrameCreate(id, CHECK_STYLE, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, 0, nullptr);
        if (const FrameId bar = FrameCreate(id, BAR_STYLE, ATTRIB_TITLE_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
            FrameSetMouseFlags(bar, 0, ~0u);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)BAR_SKIN, nullptr);
        }
        if (const FrameId name = FrameCreate(id, ROW_TEXT_STYLE, ATTRIB_TITLE_CHILD_NAME, CtlTextProc, 0, nullptr))
            FrameSetMouseFlags(name, 0, ~0u);
        FrameSetTipPlacement(id, 10, 3, Vec2{32, 0});
        UiTipSetFactory(id, 0, UiTipFactory{TitleTip::Create, m_title});
        Separator();
        Update();
        // The first message concerns which title the player displays and so the check box; the
        // second concerns this title's progress, which can also move the row.
        UiMsgSubscribe<UI_MSG_PLAYER_TITLE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_TITLE_CHANGED>(id);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !(mouse->underMouse & 1))
            return;
        const FrameId check = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK);
        // The press is passed on as a click of the box, so both ways end in OnNotify. While the
        // box is hidden or disabled, pressing the row does nothing.
        if (check && FrameIsShown(check) && FrameIsEnabled(check))
            CtlBtnClick(check);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != ATTRIB_TITLE_CHILD_CHECK || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The box's state is taken as the wish: checked displays this title, unchecked displays
        // none. The rows are not touched here; the broadcast brings them up to date.
        if (CtlBtnIsChecked(n->frameId))
            CharCliTitleDisplaySet(m_title);
        else
            CharCliTitleDisplayClear();
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        Arrange(&m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        Arrange(&m, &occupied);
        *measure->result = occupied;
        Answer(0);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgPlayerTitle* p = UiMsgPayload<UI_MSG_PLAYER_TITLE_CHANGED>(msgId, payload)) {
            // There is no test for the title, because choosing one has to clear the box of another
            // row as well.
            if (p->playerId == MissionCliGetPlayerId())
                Update();
        } else if (const UiMsgTitle* t = UiMsgPayload<UI_MSG_TITLE_CHANGED>(msgId, payload)) {
            if (t->title == m_title) {
                Update();
                // Sent on every change of this title, even one that leaves its place as it was;
                // the page does the sorting.
                FrameNotify(frameId, ATTRIB_ROW_NOTIFY_RESORT, 0, 0);
            }
        }
        return 0;
    }

private:
    void Update() {
        const uint32_t* v = CharCliTitleGet(m_title);
        const uint32_t tier = v[CHAR_TITLE_TIER], lowest = v[CHAR_TITLE_MAX_TIER];
        const bool maxed = v[CHAR_TITLE_NEXT_POINTS] == NO_NEXT;
        const uint32_t amount = v[CHAR_TITLE_POINTS], start = v[CHAR_TITLE_TIER_START];
        const FrameId id = frameId;
        if (const FrameId check = FrameGetChild(id, ATTRIB_TITLE_CHILD_CHECK)) {
            // Tiers are compared by number: with a lowest of 5, tier 7 shows the box and tier 4
            // hides it.
            const bool displayable = tier >= lowest;
            // The player's displayed title is held as a tier, so it is compared with the tier and
            // not with m_title.
            CtlBtnSetChecked(check, CharCliPlayerGetDisplayTitle(MissionCliGetPlayerId()) == tier);
            FrameEnable(check, displayable);
            FrameShow(check, displayable);
        }
        if (const FrameId bar = FrameGetChild(id, ATTRIB_TITLE_CHILD_BAR)) {
            // 1 of 1 draws a full bar and stays in force for a maxed title that is not counted in
            // tenths.
            uint32_t maximum = 1, value = 1;
            if (v[CHAR_TITLE_FLAGS] & TITLE_TENTHS) {
                maximum = TENTHS_MAX;
                // An amount of 455 fills 455 of 1000; 1200 is cut to 1000.
                value = std::min(amount, TENTHS_MAX);
            } else if (!maxed) {
                const uint32_t next = v[CHAR_TITLE_NEXT_POINTS];
                // The comparisons keep the unsigned differences from wrapping. A tier from 500 to
                // 2000 with an amount of 1250 gives 750 of 1500; an amount at or below 500 gives
                // 0, and a next that is not above start makes both numbers 0.
                maximum = next > start ? next - start : 0;
                value = amount > start ? std::min(amount - start, maximum) : 0;
            }
            CtlProgressSetMaximum(bar, maximum);
            CtlProgressSetCurrent(bar, value);
            // With this display code the text sets the amount against a requirement. A maxed title
            // has no next one, only the marker 0xFFFFFFFF, so the start of its tier is given
            // instead.
            const wchar_t* shown =
                (v[CHAR_TITLE_FLAGS] & TITLE_SHOW_MASK) == TITLE_SHOWN_OF_REQUIREMENT
                    ? TextEncodeParams(TEXT_OF_REQUIREMENT, TEXT_PARAM_NUM1, amount, TEXT_PARAM_NUM1 + 1,
                                       maxed ? start : v[CHAR_TITLE_NEXT_POINTS], 0)
                    : CharCliTitleFormatValue(v[CHAR_TITLE_FLAGS], amount);
            const wchar_t* label = CharCliTitleGetName(m_title);
            // A label that is empty or not valid coded text is passed over and the value stands
            // alone; otherwise the value becomes the label's parameter.
            CtlProgressSetText(bar, *label && TextValidateCoded(label)
                                        ? TextAddParams(label, TEXT_PARAM_CODED1, shown, 0)
                                        : shown);
        }
        if (const FrameId name = FrameGetChild(id, ATTRIB_TITLE_CHILD_NAME)) {
            const uint32_t sex = CharCliAppearanceDecode(APPEARANCE_SEX,
                                                         CharCliPlayerGetAppearance(CharCliAgentGetControlled()));
            // A rank of 0 means there is no tier name to show, and the title's own constant name
            // is used. AttribTitleKeyOf puts the same titles into group 2.
            if (CharCliTitleTierGet(tier).rank)
                CtlTextSetCodedText(name, CharCliTitleTierGetName(tier, sex, true));
            else
                CtlTextSetCodedText(name, TextEncodeParams(TEXT_TITLE_NAME, TEXT_PARAM_CODED1,
                                                           TextEncode(ConstTitleGetClientData(m_title)->nameText), 0));
        }
    }
    void Arrange(FrameRectF* m, Vec2* occupied) {
        TopGap(m, occupied);
        const float left = m->x0, right = m->x1, before = occupied ? occupied->y : 0;
        Vec2 check = {0, 0}, text = {0, 0};
        const FrameId box = FrameGetChild(frameId, ATTRIB_TITLE_CHILD_CHECK);
        // A hidden box is not placed, so name and bar start at the left edge.
        if (box && FrameIsShown(box))
            Place(ATTRIB_TITLE_CHILD_CHECK, FLAGS_ICON, m, occupied ? &check : nullptr);
        Place(ATTRIB_TITLE_CHILD_NAME, FLAGS_LINE, m, occupied ? &text : nullptr);
        Vec2 bar = {0, 0};
        Place(ATTRIB_TITLE_CHILD_BAR, FLAGS_ACROSS_TOP, m, occupied ? &bar : nullptr);
        // Undoes the shift made by the box, so that the separator runs across the full width.
        m->x0 = left;
        m->x1 = right;
        if (occupied) {
            // The box stands beside the name and bar, which stand one above the other. A box of 20
            // x 20, a name of 100 x 14 and a bar of 80 x 16 need 20 + 100 = 120 by 14 + 16 = 30.
            occupied->x = check.x + std::max(text.x, bar.x);
            occupied->y = before + std::max(check.y, text.y + bar.y);
        }
        BottomSeparator(m, occupied);
    }

    uint32_t m_title = 0;
};

}  // namespace

const AttribFaction* AttribFactionGet(unsigned faction) {
    return faction < ATTRIB_FACTIONS ? &s_factions[faction] : nullptr;
}

uint32_t AttribFactionGetMax(unsigned faction) {
    // Each maximum has its own getter. The numbers in their names are the amount statistics of the
    // table: 1, 3, 11 and 5.
    switch (faction) {
    case 0: return CharCliFactionMax1Get();
    case 1: return CharCliFactionMax3Get();
    case 2: return CharCliFactionMax11Get();
    case 3: return CharCliFactionMax5Get();
    default: return 0;
    }
}

float AttribTitleProgress(const uint32_t* v) {
    const uint32_t amount = v[CHAR_TITLE_POINTS], start = v[CHAR_TITLE_TIER_START], next = v[CHAR_TITLE_NEXT_POINTS];
    // Tested before the maxed case, so a tenths title keeps its true fraction even when it has no
    // next tier.
    if (v[CHAR_TITLE_FLAGS] & TITLE_TENTHS)
        return (float)std::min(amount, TENTHS_MAX) / (float)TENTHS_MAX;
    if (next == NO_NEXT)
        return 1;
    // Also keeps the unsigned subtractions below from wrapping and the divisor above 0.
    if (next <= start || amount <= start)
        return 0;
    // From 100 to 300 an amount of 150 gives 50 / 200 = 0.25; an amount beyond next is held at 1.
    return std::min(1.0f, (float)((double)(amount - start) / (double)(next - start)));
}

AttribTitleKey AttribTitleKeyOf(uint32_t title, uint32_t serial) {
    const uint32_t* v = CharCliTitleGet(title);
    const uint32_t rank = CharCliTitleTierGet(v[CHAR_TITLE_TIER]).rank;
    // The missing rank is tested first, so a title without one falls into group 2 even when it
    // counts tenths.
    const uint32_t group = !rank ? 2 : (v[CHAR_TITLE_FLAGS] & TITLE_TENTHS) ? 1 : 0;
    return AttribTitleKey{v[CHAR_TITLE_NEXT_POINTS] == NO_NEXT, group, rank, AttribTitleProgress(v), serial};
}

bool AttribTitleSortsAfter(const AttribTitleKey& a, const AttribTitleKey& b) {
    // The first difference decides. If only a is maxed, b.maxed is false and a goes first; with
    // ranks 3 and 5 the answer is true and rank 3 goes after.
    if (a.maxed != b.maxed)
        return b.maxed;
    if (a.group != b.group)
        return a.group > b.group;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    // AttribTitleProgress divides only by spans above 0 and so yields no NaN, which would break
    // the ordering.
    if (a.progress != b.progress)
        return a.progress < b.progress;
    // Rows have distinct serials, so two different rows do not end up equal.
    return a.serial > b.serial;
}

// A coded name the server never sent shows text 3.
const wchar_t* AttribTitleTipText(uint32_t title) {
    const uint32_t* v = CharCliTitleGet(title);
    const wchar_t* titleName = TextEncode(ConstTitleGetClientData(title)->nameText);
    auto tierName = [](uint32_t tier) {
        const wchar_t* name = CharCliTitleTierGet(tier).name;
        if (name && *name && TextValidateCoded(name))
            return name;
        LogMsg(LOG_WARNING, "Titles: tier %u has no name", tier);
        return TextEncode(TEXT_MISSING);
    };
    // Returns early because a maxed title has no next tier or amount to describe.
    if (v[CHAR_TITLE_NEXT_POINTS] == NO_NEXT)
        return TextEncodeParams(TEXT_TITLE_MAXED, TEXT_PARAM_CODED1, tierName(v[CHAR_TITLE_TIER]), TEXT_PARAM_CODED1 + 1,
                                titleName, 0);
    // The description is a template: the next tier's name and the formatted points it needs are
    // filled in below as its coded parameters.
    const wchar_t* description = CharCliTitleGetDescription(title);
    if (!*description || !TextValidateCoded(description))
        description = TextEncode(TEXT_MISSING);
    const wchar_t* next = tierName(v[CHAR_TITLE_NEXT_TIER]);
    const wchar_t* amount = CharCliTitleFormatValue(v[CHAR_TITLE_FLAGS], v[CHAR_TITLE_NEXT_POINTS]);
    const wchar_t* text = TextAddParams(description, TEXT_PARAM_CODED1, next, TEXT_PARAM_CODED1 + 1, amount, 0);
    // The extra line names the tier from which the title can be displayed. It appears once the
    // current tier starts above 0 and while that tier is still ahead: tier 3 with a start of 100
    // and a limit of 5 gets it, tier 5 does not.
    if (v[CHAR_TITLE_TIER_START] && v[CHAR_TITLE_TIER] < v[CHAR_TITLE_MAX_TIER]) {
        text = TextConcat(text, TEXT_NEWLINE);
        text = TextConcatParams(text, TEXT_DISPLAY_FROM, TEXT_PARAM_CODED1, tierName(v[CHAR_TITLE_MAX_TIER]), 0);
    }
    return text;
}

int32_t AttribFactionPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FactionPage>(hdr, payload, reply);
}
int32_t AttribFactionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<FactionItem>(hdr, payload, reply);
}
int32_t AttribTitlesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TitlesPage>(hdr, payload, reply);
}
int32_t AttribTitleItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TitleItem>(hdr, payload, reply);
}
