// The battle guide: the party battles an outpost offers (plain, under a
// party name, of a tournament) as rows sorted by battle type, the enter
// button each allows, and the choice sent to the party client.
#include "vx/ui/game/party/ptsearch.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace ptbattleguide {

constexpr uint32_t STYLE_BUTTON = 0x20100, STYLE_EDIT = 0x2C100, STYLE_VIEW = 0x20000, STYLE_LABEL = 0x100;
constexpr uint32_t STYLE_DIALOG = 0x94000, STYLE_DESCRIPTION = 0x300, STYLE_TITLE = 0x80300;
constexpr int32_t  TEXT_STYLE_TITLE = 8;
constexpr uint32_t OUTPOST_A = 4, OUTPOST_B = 15;
// The edit box is given these limits plus one, 33 and 21, and Enter sizes its local buffer by the
// larger.
constexpr uint32_t NAME_CHARS_A = 32, NAME_CHARS_B = 20;
constexpr uint32_t TYPE_NAMED = 3, TYPE_COUNTED = 4, TYPE_TOURNAMENT = 6, TYPE_TICKETED = 7, TYPE_LAST = 10;
constexpr uint32_t TICKET_KIND_BLOCKED = 1;
// One past the last valid type. StoreType saves it when nothing is selected, and since no row has
// this type, SelectType then selects nothing.
constexpr uint32_t NO_TYPE = PT_BATTLE_TYPES;
constexpr uint32_t ICONS = 4;
constexpr float    BUTTON_MIN_WIDTH = 100, GAP = 3;
constexpr uint32_t ROW_NOTIFY_CLICK = CTL_FRAMELIST_ITEM_NOTIFY_SELECT, ROW_NOTIFY_DOUBLE_CLICK = 8;
enum : TextId {
    TEXT_NONE = 3,
    TEXT_LITERAL = 8,
    TEXT_CANCEL = 24,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_ENTER_NONE = 59780,
    TEXT_ENTER = 59871,
    TEXT_ENTER_NAMED = 63140,
    TEXT_ENTER_TOURNAMENT = 59783,
    TEXT_ENTER_TICKETED = 59784,
    TEXT_SHOW_TOURNAMENT = 63141,
    TEXT_LABEL_A = 59813,
    TEXT_LABEL_B = 59814,
    TEXT_TITLE_A = 61770,
    TEXT_TITLE_B = 61771,
    TEXT_CONFIRM_A = 63142,
    TEXT_CONFIRM_B = 63143,
};

// Per type: icon, and title/description of the two outpost kinds (0: none).
struct TypeRow {
    // Index into s_icons, so it must stay below ICONS.
    uint32_t icon;
    TextId   titleA, descA, titleB, descB;
};
const TypeRow s_types[PT_BATTLE_TYPES] = {
    {1, 59785, 59786, 59787, 59788}, {0, 0, 0, 59892, 59893},         {0, 59807, 59808, 59811, 59812},
    {0, 59805, 59806, 59809, 59810}, {0, 59791, 59792, 59874, 59875}, {0, 59789, 59790, 59872, 59873},
    {2, 59795, 59796, 59801, 59802}, {3, 59797, 59798, 59803, 59804}, {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},                 {2, 63135, 63136, 63137, 63138},
};
// Pairs of battle type and sort code. Types 8, 9 and 10 have no pair, so PtBattleSortCode reports
// them as unknown.
constexpr uint32_t s_sortCodes[8][2] = {{6, 0}, {7, 1}, {0, 2}, {1, 3}, {3, 4}, {2, 5}, {5, 6}, {4, 7}};

// Treats a child that is being destroyed as absent, so callers need only one test against 0 before
// they use the frame.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}
bool Shown(FrameId f) { return f && FrameIsShown(f); }

// The outpost kind: 0 type 4, 1 type 15, -1 neither.
int OutpostKind() {
    // The map is tested first because the type numbers are only compared for an outpost. Elsewhere
    // the result is -1, which gives the rows no texts and the name no storage.
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return -1;
    const uint32_t type = MissionCliGetMapType();
    return type == OUTPOST_A ? 0 : type == OUTPOST_B ? 1 : -1;
}

// The typed name lives in the game-UI context, one array per outpost kind, so it outlasts the
// guide and is there again when the guide is next opened. Null without a context or away from both
// outpost kinds.
TArray<uint16_t>* NameStorage() {
    GmContext* context = GmContextFind();
    const int kind = OutpostKind();
    if (!context || kind < 0)
        return nullptr;
    return kind == 0 ? &context->battleGuideA : &context->battleGuideB;
}

// The bound is one more than chars so that a name filling its whole array still has room for the
// terminator: 32 chars gives 33. From 64 chars on it is held to the size of the local buffer.
const wchar_t* Literal(const wchar_t* text, unsigned chars) {
    wchar_t copy[64] = {};
    StrCopy(copy, text, chars < 64 ? chars + 1 : 64);
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, copy, 0);
}

// A fill compares each row many times; a type without a sort code is
// logged once per fill, not once per comparison.
bool s_unsortedLogged = false;

// An unknown type gets code 0, the same as type 6, and so ranks with it. Type 10 takes this path,
// because Fill lists it although it has no code.
uint32_t SortCode(uint32_t type) {
    bool known = true;
    const uint32_t code = PtBattleSortCode(type, &known);
    if (!known && !s_unsortedLogged) {
        s_unsortedLogged = true;
        LOG_AT(LOG_WARNING, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    }
    return code;
}

// A row's child code is its battle index, as given by Fill, so the battles are looked up afresh
// and no pointer is kept in the row. If either battle is gone the result is 0.
int CompareRows(FrameId a, FrameId b) {
    const PartyBattleEntry* ea = PartyCliBattleGet((uint32_t)FrameGetChildCode(a));
    const PartyBattleEntry* eb = PartyCliBattleGet((uint32_t)FrameGetChildCode(b));
    if (!ALWAYS_TEXT(ea, "leftPartyBattle") || !ALWAYS_TEXT(eb, "rightPartyBattle"))
        return 0;
    // Gives 1 or 0, never a negative number. Type 7 against type 6 compares 1 >= 0 and gives 1,
    // the reverse gives 0, and two rows of one type give 1.
    return SortCode(ea->kind) >= SortCode(eb->kind);
}

// ---- a row ------------------------------------------------------------------------------

HFrameImageList s_icons;

// One battle in the list. The row keeps only the battle index and reads the entry from the party
// client when it needs it. Selection and hover messages are passed on to the selection child,
// while presses go up to the list as notifies. The texts are set once at creation, so a changed
// battle shows only after the guide fills its list again.
class Row : public UiCtlBase {
public:
    // All rows share one image list. The 128 x 128 art holds 2 x 2 cells of 64 x 64, which is the
    // 4 of ICONS. A list that already exists is kept, not replaced.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_icons, "!sm_iconImageList"))
            s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 0, Coord2u{64, 64}, Coord2u{128, 128},
                                                  UiArtName(PT_BATTLE_ICON_ART).c_str(), ICONS);
    }
    static void OnClassTerm() {
        if (s_icons)
            HandleClose(s_icons);
        s_icons = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter is the battle index Fill passed. Index 0 is not a valid battle.
        m_battle = create ? (uint32_t)create->createParam : 0;
        ASSERT_TEXT(m_battle, "m_battleId");
        const FrameId id = frameId;
        const PartyBattleEntry* b = PartyCliBattleGet(m_battle);
        // A missing battle or a type outside the table falls back to type 0, so the icon lookup
        // stays in bounds. Contents makes its own check and leaves the texts of such a row empty.
        const uint32_t type = b && b->kind < PT_BATTLE_TYPES ? b->kind : 0;
        const CtlImageListRecord icon = {s_icons, (int32_t)s_types[type].icon};
        FrameCreate(id, 0, PT_GUIDE_ROW_CHILD_ICON, CtlImageListProc, (uintptr_t)&icon, nullptr);
        if (const FrameId select = FrameCreate(id, 0, PT_GUIDE_ROW_CHILD_SELECT, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(select, -1);
        FrameCreate(id, STYLE_DESCRIPTION, PT_GUIDE_ROW_CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
        if (const FrameId title = FrameCreate(id, STYLE_TITLE, PT_GUIDE_ROW_CHILD_TITLE, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        // Takes all mouse flags from the children, so that the mouse belongs to the row, whose
        // handlers do the work. The loop relies on the icon and title codes being the first and
        // last of the row's children; Child skips any gap.
        for (int32_t code = PT_GUIDE_ROW_CHILD_ICON; code <= PT_GUIDE_ROW_CHILD_TITLE; ++code)
            if (const FrameId c = Child(id, code))
                FrameSetMouseFlags(c, 0, ~0u);
        Contents();
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != CTL_FRAMELIST_ITEM_MSG_DESELECTED && msgId != CTL_FRAMELIST_ITEM_MSG_SELECTED)
            return 0;
        // The state travels in the payload pointer itself, 1 for selected and 0 for deselected, so
        // the receiver must not dereference it.
        FrameSendMsg(Child(frameId, PT_GUIDE_ROW_CHILD_SELECT), GM_SELECTION_MSG_SET_SELECTED,
                     (const void*)(uintptr_t)(msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED), nullptr);
        *answered = true;
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The click goes out before the double click so that the row can become the selection
        // first: the guide answers a double click by entering the selected battle, not the row
        // that sent it.
        FrameNotify(frameId, ROW_NOTIFY_CLICK, 0, 0);
        // A handler of the first notify may have destroyed this row, so the frame is checked again
        // before the second one.
        if (mouse->doubleClick && FrameIsValid(frameId))
            FrameNotify(frameId, ROW_NOTIFY_DOUBLE_CLICK, 0, 0);
    }
    void OnHover(const void* payload) override {
        FrameSendMsg(Child(frameId, PT_GUIDE_ROW_CHILD_SELECT), GM_SELECTION_MSG_SET_HOVERED, payload, nullptr);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The height comes from the same arithmetic as the layout, so the two cannot drift apart.
        // The height argument of 0 is not used when nothing is placed.
        if (m && m->result) {
            Answer(1);
            *m->result = Vec2{m->width, Arrange(m->width, 0, false)};
        }
    }

private:
    void Contents() {
        const PartyBattleEntry* b = PartyCliBattleGet(m_battle);
        if (!ALWAYS_TEXT(b, "partyBattle"))
            return;
        const int kind = OutpostKind();
        if (b->kind >= PT_BATTLE_TYPES) {
            LOG_AT(LOG_WARNING, "Battle guide: battle %u of type %u shown without texts", m_battle, b->kind);
            return;
        }
        const TypeRow& row = s_types[b->kind];
        // Type 0 gives texts 59787 and 59788 at kind 1, and 59785 and 59786 at kind 0. Away from
        // an outpost both are 0. If either text is missing, as for type 1 at kind 0, the row keeps
        // both its texts empty.
        const TextId titleId = kind == 0 ? row.titleA : kind == 1 ? row.titleB : 0;
        const TextId descId = kind == 0 ? row.descA : kind == 1 ? row.descB : 0;
        if (!titleId || !descId)
            return;
        // A battle without a tournament, or one whose record is not found, leaves t null. Every
        // later use of t allows for that and falls back to 0 or the empty-text constant.
        const MissionTourn* t = b->tournament ? MissionCliTournGet(b->tournament) : nullptr;
        const wchar_t* name = Literal(b->name, sizeof(b->name) / sizeof(b->name[0]));
        const wchar_t* tournament = TextEncode(t ? t->nameTextId : CONST_TEXT_NONE);
        const wchar_t* title = nullptr;
        const wchar_t* desc = nullptr;
        // Each case must supply the parameters its texts expect. Types 0, 1, 3, 5 and 10 have
        // fixed texts and go through the default.
        switch (b->kind) {
        case 2:
            title = TextEncodeParams(titleId, TEXT_PARAM_CODED1, name, 0);
            desc = TextEncodeParams(descId, TEXT_PARAM_CODED1, name, 0);
            break;
        case TYPE_COUNTED:
            title = TextEncodeParams(titleId, TEXT_PARAM_CODED1, name, 0);
            // The parameter list is variadic and ends with a 0 in the place of the next parameter
            // kind, so that final 0 must stay.
            desc = TextEncodeParams(descId, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1, b->value1, 0);
            break;
        case TYPE_TOURNAMENT: {
            // The ticket kind is checked before the ticket table is read.
            const uint32_t ticket = t && t->value21 < 32 ? ConstTournamentGetTicketName(t->value21) : CONST_TEXT_NONE;
            title = TextEncodeParams(titleId, TEXT_PARAM_CODED1, tournament, 0);
            // The description takes two numbers: value14[4] as the first and value14[3] as the
            // second, which is the parameter after TEXT_PARAM_NUM1.
            desc = TextEncodeParams(descId, TEXT_PARAM_NUM1, t ? t->value14[4] : 0, TEXT_PARAM_CODED1, TextEncode(ticket),
                                    TEXT_PARAM_NUM1 + 1, t ? t->value14[3] : 0, 0);
            break;
        }
        case TYPE_TICKETED:
            title = TextEncodeParams(titleId, TEXT_PARAM_CODED1, tournament, 0);
            desc = TextEncode(descId);
            break;
        default:
            title = TextEncode(titleId);
            desc = TextEncode(descId);
            break;
        }
        if (const FrameId c = Child(frameId, PT_GUIDE_ROW_CHILD_TITLE))
            CtlTextSetCodedText(c, title);
        if (const FrameId c = Child(frameId, PT_GUIDE_ROW_CHILD_DESCRIPTION))
            CtlTextSetCodedText(c, desc);
    }
    // Measures the texts and returns the row height; with place set it also positions the
    // children. Heights count upwards from the bottom edge. With line height 15, a is 8; at width
    // 300 the texts start at 80 and are 212 wide. A title of 20 and a description of 30 need 58,
    // less than the icon's 64, so the row is 80 high. The icon then sits at 8, the title at 52 and
    // the description at 14.
    float Arrange(float width, float height, bool place) {
        const float a = ceilf(FrameGetLineHeight(frameId) / 2);
        const float icon = 64;
        // The lower bound keeps a very narrow row from asking for a negative text width.
        const float textX = a + icon + a, textW = fmaxf(width - textX - a, 0);
        const FrameId title = Child(frameId, PT_GUIDE_ROW_CHILD_TITLE);
        const FrameId desc = Child(frameId, PT_GUIDE_ROW_CHILD_DESCRIPTION);
        const float th = title ? FrameMeasure(title, Vec2{textW, 0}).y : 0;
        const float dh = desc ? FrameMeasure(desc, Vec2{textW, 0}).y : 0;
        const float content = fmaxf(icon, th + a + dh);
        if (place) {
            const float top = height - a;
            if (const FrameId s = Child(frameId, PT_GUIDE_ROW_CHILD_SELECT))
                FrameSetRect(s, Vec2{0, 0}, Vec2{width, height});
            if (const FrameId i = Child(frameId, PT_GUIDE_ROW_CHILD_ICON))
                FrameSetRect(i, Vec2{a, top - icon}, Vec2{icon, icon});
            if (title)
                FrameSetRect(title, Vec2{textX, top - th}, Vec2{textW, th});
            if (desc)
                FrameSetRect(desc, Vec2{textX, top - th - a - dh}, Vec2{textW, dh});
        }
        return content + 2 * a;
    }

    uint32_t m_battle = 0;
};

// ---- the guide --------------------------------------------------------------------------

class Guide : public UiCtlBase {
public:
    // The order matters. The list needs its sort handler before Fill adds rows, SelectType needs
    // those rows to find the remembered type, and Update comes after the name and selection are
    // restored because it derives the buttons and the name line from them.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const int kind = OutpostKind();
        struct Button {
            int32_t code;
            TextId  text;
        };
        // The enter text is only a start value; Update replaces it according to the selected
        // battle.
        for (const Button& b : {Button{PT_GUIDE_CHILD_ENTER, TEXT_ENTER_NONE}, Button{PT_GUIDE_CHILD_CANCEL, TEXT_CANCEL},
                                Button{PT_GUIDE_CHILD_TOURNAMENT, TEXT_SHOW_TOURNAMENT}})
            if (const FrameId f = FrameCreate(id, STYLE_BUTTON, b.code, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(f, TextEncode(b.text));
        // Away from both outpost kinds the smaller limit applies.
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, PT_GUIDE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
            CtlEditSetMaxChars(edit, (kind == 0 ? NAME_CHARS_A : NAME_CHARS_B) + 1);
        // The view creates the list as its page, so the list is not a direct child of the guide.
        // List() reaches it through the view.
        const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, PT_GUIDE_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            if (const FrameId list = CtlViewGetPage(view))
                CtlFrameListSetSortHandler(list, CompareRows);
        }
        FrameCreate(id, STYLE_LABEL, PT_GUIDE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        Fill();
        // Once StoreName has run, the array holds at least the terminator, so a count of 0 means
        // that no name was stored.
        if (const TArray<uint16_t>* name = NameStorage())
            if (name->Count() && ALWAYS_TEXT(name->Ptr(), "nameStorage->Ptr()"))
                CtlEditSetText(Child(id, PT_GUIDE_CHILD_NAME), (const wchar_t*)name->Ptr());
        // The context field holds the type of the battle last selected, not its index. A value of
        // 0 therefore means type 0, not "none"; NO_TYPE stands for that.
        if (const GmContext* context = GmContextFind())
            SelectType(context->reserved);
        if (kind >= 0)
            FrameSetTitle(id, TextEncode(kind == 0 ? TEXT_TITLE_A : TEXT_TITLE_B));
        Update();
        UiMsgSubscribe<UI_MSG_TOURNAMENT_LIST_CHANGED>(id);
    }
    void OnQueryClose(uint32_t* refusal) override {
        // Closing is never refused, but it ends a launch in progress just as Cancel does.
        if (refusal)
            *refusal = 0;
        PartyCliAbortLaunch();
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId != UI_MSG_TOURNAMENT_LIST_CHANGED)
            return 0;
        // The rows are built anew because their texts contain tournament data that may have
        // changed.
        Fill();
        // An open confirmation whose tournament no longer has a listed battle is taken down, since
        // a Yes would find nothing to enter.
        if (m_confirmTournament && !FindTournamentBattle(m_confirmTournament)) {
            if (const FrameId box = Child(frameId, PT_GUIDE_CHILD_CONFIRM))
                FrameDestroy(box);
            m_confirmTournament = 0;
        }
        Update();
        return 0;
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        // Answers with the selected battle index, or 0 for none. Without a reply pointer the
        // message stays unanswered.
        if (msgId == PT_GUIDE_MSG_SELECTED && reply) {
            *(uint32_t*)reply = Selected();
            *answered = true;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case PT_GUIDE_CHILD_ENTER:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Enter();
            break;
        case PT_GUIDE_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                PartyCliAbortLaunch();
                // Destroying the guide's own frame comes last, as nothing may use the object
                // afterwards. The same holds wherever this class destroys frameId.
                FrameDestroy(frameId);
            }
            break;
        case PT_GUIDE_CHILD_TOURNAMENT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                if (const PartyBattleEntry* b = PartyCliBattleGet(Selected()))
                    UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOW>({b->tournament});
            break;
        case PT_GUIDE_CHILD_CONFIRM:
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES) {
                // The battle is found again by its tournament, because the list may have been
                // refilled while the box was open and an index noted earlier might be out of date.
                // If none is left, the guide stays open.
                const uint32_t battle = FindTournamentBattle(m_confirmTournament);
                m_confirmTournament = 0;
                if (ALWAYS_TEXT(battle, "battleId")) {
                    PartyCliBattleEnter(battle, L"");
                    FrameDestroy(frameId);
                }
            } else if (n->notifyId == DLG_MSG_NOTIFY_BTN_NO || n->notifyId == DLG_MSG_NOTIFY_BTN_CANCEL) {
                m_confirmTournament = 0;
            }
            break;
        case PT_GUIDE_CHILD_NAME:
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // The name is saved on each change, and Update follows because a type 3 battle can
                // be entered only with a name that is not empty.
                StoreName();
                Update();
            } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                Press();
            }
            break;
        case PT_GUIDE_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // Deselection is handled too, so the remembered type becomes NO_TYPE and the enter
                // button is disabled when nothing is selected.
                StoreType();
                Update();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                       ((const FrameMsgNotify*)n->notifyData)->notifyId == ROW_NOTIFY_DOUBLE_CLICK) {
                // The list wraps a row's notify in its own: notifyData points to the row's
                // FrameMsgNotify, where the double click is found.
                Press();
            }
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Buttons are placed from the right edge leftwards, and hidden ones take no room. At width
        // 400 with three buttons of minimum width, Cancel is at 300, Enter at 197 and the
        // tournament button at 94.
        float right = l->width, buttons = 0;
        for (int32_t code : {PT_GUIDE_CHILD_CANCEL, PT_GUIDE_CHILD_ENTER, PT_GUIDE_CHILD_TOURNAMENT}) {
            const FrameId b = Child(frameId, code);
            if (!Shown(b))
                continue;
            const Vec2 m = FrameMeasure(b, Vec2{0, 0});
            const float w = fmaxf(m.x, BUTTON_MIN_WIDTH);
            right -= w;
            FrameSetRect(b, Vec2{right, 0}, Vec2{w, m.y});
            right -= GAP;
            buttons = fmaxf(buttons, m.y);
        }
        // From here on, bottom is the lower edge of the free space, above the tallest button. The
        // name line moves it up, and the list takes what is left.
        float bottom = buttons + GAP;
        const FrameId label = Child(frameId, PT_GUIDE_CHILD_LABEL), edit = Child(frameId, PT_GUIDE_CHILD_NAME);
        // The label stands for the whole name line, because Update shows and hides it together
        // with the edit box.
        if (Shown(label) && edit) {
            const Vec2 lm = FrameMeasure(label, Vec2{0, 0});
            const float h = fmaxf(lm.y, FrameMeasure(edit, Vec2{0, 0}).y);
            FrameSetRect(label, Vec2{0, bottom}, Vec2{lm.x, h});
            FrameSetRect(edit, Vec2{lm.x + GAP, bottom}, Vec2{fmaxf(l->width - lm.x - GAP, 0), h});
            bottom += h + GAP;
        }
        if (const FrameId view = Child(frameId, PT_GUIDE_CHILD_LIST))
            FrameSetRect(view, Vec2{0, bottom}, Vec2{l->width, fmaxf(l->height - bottom, 0)});
    }

private:
    FrameId List() const {
        const FrameId view = Child(frameId, PT_GUIDE_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The code of a row is its battle index, so the selection is directly usable with
    // PartyCliBattleGet. 0 means no selection, which is why Fill never lists a battle with index
    // 0.
    uint32_t Selected() const {
        int32_t code = 0;
        const FrameId list = List();
        return list && CtlFrameListGetSelection(list, &code) ? (uint32_t)code : 0;
    }
    // Returns the index of the first battle of the tournament that is not of type 8 or 9, else 0.
    // The test of tournament itself keeps a 0 from matching battles that belong to none.
    static uint32_t FindTournamentBattle(uint32_t tournament) {
        uint32_t cursor = 0;
        while (const PartyBattleEntry* b = PartyCliBattleGetNext(&cursor))
            if (tournament && b->tournament == tournament && b->kind != 8 && b->kind != 9)
                return b->index;
        return 0;
    }
    void Fill() {
        const FrameId list = List();
        if (!list)
            return;
        // Clearing the list loses the selection, so its index is noted first and selected again at
        // the end if the battle is still listed.
        const uint32_t selected = Selected();
        CtlFrameListClear(list);
        s_unsortedLogged = false;
        uint32_t cursor = 0;
        while (const PartyBattleEntry* b = PartyCliBattleGetNext(&cursor)) {
            // Types 8 and 9 are left out silently, while types above 10 are logged below.
            if (b->kind == 8 || b->kind == 9 || !b->index)
                continue;
            if (b->kind > TYPE_LAST) {
                LOG_AT(LOG_WARNING, "Battle guide: battle %u of type %u not listed", b->index, b->kind);
                continue;
            }
            // The index is passed twice: as the child code, used for selecting and sorting, and as
            // the create parameter, from which the row learns its battle.
            CtlFrameListAddItem(list, 0, (int32_t)b->index, PtBattleGuideEntryProc, b->index);
        }
        if (selected && CtlFrameListGetItemFrameId(list, (int32_t)selected))
            CtlFrameListSelectItem(list, (int32_t)selected);
    }
    void SelectType(uint32_t type) {
        const FrameId list = List();
        int32_t code = 0;
        // The code is both input and output: each step asks for the row after it and receives that
        // row's code. The first row of the type in list order wins.
        for (FrameId item = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            const PartyBattleEntry* b = PartyCliBattleGet((uint32_t)code);
            if (b && b->kind == type) {
                CtlFrameListSelectItem(list, code);
                return;
            }
        }
    }
    void StoreType() {
        if (GmContext* context = GmContextFind()) {
            const PartyBattleEntry* b = PartyCliBattleGet(Selected());
            context->reserved = b ? b->kind : NO_TYPE;
        }
    }
    void StoreName() {
        TArray<uint16_t>* name = NameStorage();
        const FrameId edit = Child(frameId, PT_GUIDE_CHILD_NAME);
        if (!name || !edit)
            return;
        const uint32_t length = CtlEditGetLength(edit);
        // One element more than the length leaves room for the terminator, so "abc" takes 4. The
        // cast relies on a 16-bit wchar_t.
        name->SetCount(length + 1);
        CtlEditGetText(edit, length + 1, (wchar_t*)name->Ptr());
    }
    // Brings everything that depends on the selection and the name into line: the enter text and
    // state, the tournament button and the name line. It must run after each change of either, as
    // Press and Enter trust the button's enabled state.
    void Update() {
        const PartyBattleEntry* b = PartyCliBattleGet(Selected());
        const FrameId edit = Child(frameId, PT_GUIDE_CHILD_NAME);
        bool enabled = false;
        // A missing edit box counts as an empty name.
        const uint32_t text = PtBattleEnterText(b, !edit || CtlEditGetLength(edit) == 0, &enabled);
        if (const FrameId enter = Child(frameId, PT_GUIDE_CHILD_ENTER)) {
            CtlBtnSetCodedText(enter, TextEncode(text));
            FrameEnable(enter, enabled ? 1 : 0);
        }
        // Shown for types 6 to 10, the types that belong to a tournament.
        if (const FrameId t = Child(frameId, PT_GUIDE_CHILD_TOURNAMENT))
            FrameShow(t, b && b->kind >= TYPE_TOURNAMENT && b->kind <= TYPE_LAST ? 1 : 0);
        const bool named = b && b->kind == TYPE_NAMED;
        const int kind = OutpostKind();
        if (const FrameId label = Child(frameId, PT_GUIDE_CHILD_LABEL)) {
            CtlTextSetCodedText(label, TextEncode(named ? (kind == 0 ? TEXT_LABEL_A : TEXT_LABEL_B) : TEXT_NONE));
            FrameShow(label, named ? 1 : 0);
        }
        if (edit)
            FrameShow(edit, named ? 1 : 0);
        // OnLayout leaves out hidden buttons and the hidden name line, so a change of visibility
        // needs a new layout.
        FrameInvalidateLayout(frameId);
    }
    // The Enter key and a double click do not pass through the button, so its state is tested
    // here. With nothing selected the button is disabled, and Enter's check for a battle is not
    // reached.
    void Press() {
        const FrameId enter = Child(frameId, PT_GUIDE_CHILD_ENTER);
        if (enter && FrameIsEnabled(enter))
            Enter();
    }
    void Enter() {
        const PartyBattleEntry* b = PartyCliBattleGet(Selected());
        const FrameId enter = Child(frameId, PT_GUIDE_CHILD_ENTER);
        if (!ALWAYS_TEXT(b, "partyBattle") || !enter || !FrameIsEnabled(enter))
            return;
        // A ticketed battle is not entered at once. The box asks first, the guide stays open, and
        // OnNotify completes the entry on Yes.
        if (b->kind == TYPE_TICKETED) {
            // The box has a fixed child code, so an earlier one is removed before the next is
            // made.
            if (const FrameId old = Child(frameId, PT_GUIDE_CHILD_CONFIRM))
                FrameDestroy(old);
            const MissionTourn* t = MissionCliTournGet(b->tournament);
            if (!ALWAYS_TEXT(t, "missionTournament"))
                return;
            const FrameId box = UiDlgMsgCreate(frameId, STYLE_DIALOG, PT_GUIDE_CHILD_CONFIRM);
            if (!box)
                return;
            // Set only once the box exists, so a failed creation leaves no pending confirmation.
            m_confirmTournament = b->tournament;
            FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                         TextEncodeParams(OutpostKind() == 0 ? TEXT_CONFIRM_A : TEXT_CONFIRM_B, TEXT_PARAM_CODED1,
                                          TextEncode(t->nameTextId), 0),
                         nullptr);
            DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
            DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
            return;
        }
        // Stays empty except for type 3, even if a name is still in the hidden edit box.
        wchar_t name[NAME_CHARS_A + 1] = {};
        if (b->kind == TYPE_NAMED)
            if (const FrameId edit = Child(frameId, PT_GUIDE_CHILD_NAME))
                CtlEditGetText(edit, NAME_CHARS_A + 1, name);
        PartyCliBattleEnter(b->index, name);
        FrameDestroy(frameId);
    }

    // Tournament the open confirmation asks about, 0 when none is pending.
    uint32_t m_confirmTournament = 0;
};

}  // namespace ptbattleguide

// The result 0 is also the true code of type 6, so only known tells an unknown type apart. known
// may be null.
uint32_t PtBattleSortCode(uint32_t type, bool* known) {
    for (const auto& row : ptbattleguide::s_sortCodes)
        if (row[0] == type) {
            if (known)
                *known = true;
            return row[1];
        }
    if (known)
        *known = false;
    return 0;
}

// Chooses the enter button's text and whether it can be pressed. Without a battle it gives the
// neutral text, disabled. enabled may be null.
uint32_t PtBattleEnterText(const PartyBattleEntry* b, bool nameEmpty, bool* enabled) {
    bool on = false;
    uint32_t text = ptbattleguide::TEXT_ENTER_NONE;
    if (b) {
        switch (b->kind) {
        case 0:
        case 1:
        case 2:
        case 4: on = true, text = ptbattleguide::TEXT_ENTER; break;
        // The only type whose state depends on the name.
        case 3: on = !nameEmpty, text = ptbattleguide::TEXT_ENTER_NAMED; break;
        case 5: on = true, text = ptbattleguide::TEXT_ENTER_NAMED; break;
        case 6: on = true, text = ptbattleguide::TEXT_ENTER_TOURNAMENT; break;
        case 7: {
            const MissionTourn* t = MissionCliTournGet(b->tournament);
            // A missing tournament record disables entry, as does the blocked ticket kind; the
            // text is the same in each case.
            on = ALWAYS_TEXT(t, "tournament") && t->value21 != ptbattleguide::TICKET_KIND_BLOCKED;
            text = ptbattleguide::TEXT_ENTER_TICKETED;
            break;
        }
        // Listed, but it can never be entered from here.
        case 10: on = false, text = ptbattleguide::TEXT_ENTER_TOURNAMENT; break;
        default: break;  // never listed
        }
    }
    if (enabled)
        *enabled = on;
    return text;
}

int32_t PtBattleGuideProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptbattleguide::Guide>(hdr, payload, reply);
}
int32_t PtBattleGuideEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ptbattleguide::Row>(hdr, payload, reply);
}
