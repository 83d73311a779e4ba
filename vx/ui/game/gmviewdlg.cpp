// The game view's floating dialogs: one table of the movable in-game
// windows, the one operation that opens and closes them, their shown state
// and placement kept in window preferences, and what their notifications
// ask of the view.  Also the two overlays the view opens itself: the world
// map over the whole view and the party window.
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constkey.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/attributes/attribframe.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/gmagentcommander.h"
#include "vx/ui/game/gmdeckbuilder.h"
#include "vx/ui/game/gmdye.h"
#include "vx/ui/game/gmhairstyle.h"
#include "vx/ui/game/gmfriends.h"
#include "vx/ui/game/gmmercenaryroster.h"
#include "vx/ui/game/gmnpcdialog.h"
#include "vx/ui/game/gmpetcommander.h"
#include "vx/ui/game/gmsocialdlg.h"
#include "vx/ui/game/feat/featboard.h"
#include "vx/ui/game/gmtrade.h"
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/game/hud/gmselectmission.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/game/observe/obgameselect.h"
#include "vx/ui/game/map/wmwindow.h"
#include "vx/ui/game/party/ptsearch.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/game/pvpitem/pvpitem.h"
#include "vx/ui/game/map/wmworld.h"
#include "vx/ui/game/quest/questlog.h"
#include "vx/ui/game/score/score.h"
#include "vx/ui/game/skilldlg/gmskdlg.h"
#include "vx/ui/game/templates/templcode.h"
#include "vx/ui/game/templates/templload.h"
#include "vx/ui/game/templates/templmanage.h"
#include "vx/ui/game/templates/templsave.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Each NO_ value lies one past the largest value in use or allowed, so a plain comparison tells
// "none" apart. Start-menu items run from 0 to 16 and 17 means none, which leaves item 0 a real
// item.
constexpr uint32_t NO_TITLE = 100298;
constexpr uint32_t NO_KEY = 298;
constexpr uint32_t NO_ITEM = 17;
constexpr unsigned NO_PREF = 102;

// Only rows with this bit have their shown state written to the window preference when they open
// or close. The second bit matters only together with it: it lets GmViewReopenDialogs bring back a
// dialog that has no start-menu item.
constexpr uint32_t REMEMBER_SHOWN = 0x1;
constexpr uint32_t REMEMBER_WITHOUT_ITEM = 0x2;
// Bits of dialogFlags that this file tests itself; the whole value also goes to UiCtlDlgProc. For
// example 0x59 has both bits, so a stored size is kept, while 0x41 and 0x63 have neither, so the
// dialog is measured again.
constexpr uint32_t DLG_KEEP_WIDTH = 0x8;
constexpr uint32_t DLG_KEEP_HEIGHT = 0x10;

// The Vendor row holds no preference of its own, so opening it restores nothing here;
// GmViewSaveDialogPlacement names this slot for it explicitly.
constexpr unsigned PREF_VENDOR = 92;
constexpr unsigned PREF_PARTY = 72;
constexpr unsigned PREF_AGGREGATE = 64;

// The dialogs' notifications to the view.
constexpr uint32_t NOTIFY_CLOSE = 1;
// Messages to the view's children.
constexpr uint32_t MSG_CHAT_CLOSE = 70;
// The same number as the next message. The meaning depends on the frame that receives it, so
// neither may be sent to the other's window.
constexpr uint32_t MSG_COMPASS_PLACE_FLAG_AT = 71;
constexpr uint32_t MSG_TRADE_IS_OPEN = 71;

// Equal to GMVIEW_CHILDREN_DIRECT, so these frames have no hide byte and this code must not be
// used to index the hidden array.
constexpr int32_t  CHILD_PARTY_SPAWNED = 134;
constexpr uint32_t STYLE_PARTY = 32;
constexpr uint32_t STYLE_WORLD_MAP = 160;
constexpr float    WORLD_MAP_FADE_SECONDS = 0.3f;
// The overlay's state, kept in its frame user data. Opening leads to open when the timer fires,
// and closing leads to closed from either one; the frame itself is kept for the next opening.
constexpr uint32_t WORLD_MAP_OPENING = 0, WORLD_MAP_CLOSED = 1, WORLD_MAP_OPEN = 2;
constexpr uint32_t MSG_WORLD_MAP_SHOW = 70;
// Show type 2 covers codes 11 to 131 while the world map is open.
constexpr int32_t WORLD_MAP_HIDES_FIRST = 11, WORLD_MAP_HIDES_LAST = 131;

// Every dialog's window is its own; until it is built the dialog is an
// empty dialog frame with its title, place and close box.
int32_t DialogStubProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

struct FloatingDialogInfo {
    FrameProc      proc;
    const wchar_t* name;
    uint32_t       dialogFlags;
    uint32_t       style;
    // REMEMBER_ bits. A row with 0 can still keep its placement through pref; only its shown state
    // is not stored.
    uint32_t       remember;
    uint32_t       title;
    // Used here only to find the key name shown on the dialog.
    uint32_t       keyAction;
    // Decides whether the dialog may be reopened on its own: the item must be available at that
    // moment.
    uint32_t       startMenuItem;
    // The preference slot for placement and, with REMEMBER_SHOWN, for the shown state. NO_PREF
    // leaves the dialog where the form puts it.
    unsigned       pref;
};

constexpr FrameProc S = DialogStubProc;
constexpr uint32_t  T = NO_TITLE, K = NO_KEY, I = NO_ITEM;
constexpr unsigned  P = NO_PREF;
// The row order is the dialog index and so also the child code: Inventory is row 17 and gets code
// 17 + 18 = 35. The last row, 56, gets 74, just below GMVIEW_CHILD_EFFECTS at 75, so one more row
// would collide with it. A row put in the middle shifts the GMVIEW_DLG_ values and the template
// map below.
const FloatingDialogInfo s_floatingDialogs[GMVIEW_DLGS] = {
    {GmAgentCommanderProc, L"AgentCommander0", 0x63, 0x20, 1, T, 220, I, 51},
    {GmAgentCommanderProc, L"AgentCommander1", 0x63, 0x20, 1, T, 221, I, 52},
    {GmAgentCommanderProc, L"AgentCommander2", 0x63, 0x20, 1, T, 222, I, 53},
    {GmAgentCommanderProc, L"AgentCommander3", 0x63, 0x20, 1, T, 294, I, 94},
    {GmAgentCommanderProc, L"AgentCommander4", 0x63, 0x20, 1, T, 295, I, 95},
    {GmAgentCommanderProc, L"AgentCommander5", 0x63, 0x20, 1, T, 296, I, 96},
    {GmAgentCommanderProc, L"AgentCommander6", 0x63, 0x20, 1, T, 297, I, 97},
    {AnnouncementFrameProc, L"Announcement", 0x59, 0x20, 0, 823, K, I, P},
    {AttributesProc, L"Attributes", 0x59, 0x20, 1, 706, 138, 1, 54},
    {AtnMainProc, L"AutoTourn", 0x59, 0x20, 0, T, K, I, 55},
    {GmDeckBuilderProc, L"DeckBuilder", 0x59, 0x20, 1, T, 143, 2, 56},
    {GmDyeProc, L"Dye", 0x59, 0x20, 0, 56399, K, I, 57},
    {FeatBoardProc, L"FeatBoard", 0x59, 0x20, 0, T, K, I, P},
    {FriendsFrameProc, L"Friends", 0x59, 0x20, 1, 1343, 185, 4, 58},
    {GuildFrameProc, L"Guild", 0x59, 0x20, 1, 1344, 186, 5, 59},
    {GmHairStyleProc, L"HairStyle", 0x41, 0x20, 0, 84433, K, I, 60},
    {HelpGuideProc, L"HelpGuide", 0x59, 0x20, 1, 69097, 228, 6, 61},
    {InventoryProc, L"Inventory", 0x41, 0x20, 1, T, 139, 7, 62},
    {InvAccountProc, L"InvAccount", 0x41, 0x20, 0, 795, K, I, 63},
    {InvAggregateProc, L"InvAggregate", 0x59, 0x20, 1, 843, 184, 0, 64},
    {InvAuxiliaryProc, L"InvAuxiliary", 0x41, 0x0, 32, 802, K, I, 65},
    {InvEquipSetProc, L"InvEquipSet", 0x41, 0x20, 0, 1161, K, I, P},
    {InvUpgradeProc, L"InvUpgrade", 0x41, 0x30, 0, 39909, K, I, 91},
    {MapWindowProc, L"MapWindow", 0x59, 0x20, 1, T, 182, 9, 66},
    {MercenaryRosterProc, L"MercenaryRoster", 0x41, 0x20, 0, 93655, K, I, P},
    {NPCInteractFrameProc, L"NPCInteract", 0x1, 0x20, 0, T, K, I, P},
    {ObGameSelectProc, L"ObserveSelect", 0x59, 0x20, 1, 827, 194, 10, 68},
    {PtBattleGuideProc, L"PartyBattle", 0x59, 0x20, 0, T, K, I, 71},
    {PtMinionsProc, L"PartyMinions", 0x59, 0x20, 3, 88052, 253, I, 93},
    {PtSearchProc, L"PartySearch", 0x59, 0x20, 1, 52266, 191, 14, 73},
    {GmPetCommanderProc, L"PetCommanderPlayer", 0x63, 0x20, 0, T, 223, I, 74},
    {GmPetCommanderProc, L"PetCommanderHero0", 0x63, 0x20, 0, T, 224, I, 75},
    {GmPetCommanderProc, L"PetCommanderHero1", 0x63, 0x20, 0, T, 225, I, 76},
    {GmPetCommanderProc, L"PetCommanderHero2", 0x63, 0x20, 0, T, 226, I, 77},
    {GmPetCommanderProc, L"PetCommanderHero3", 0x63, 0x20, 0, T, 254, I, 98},
    {GmPetCommanderProc, L"PetCommanderHero4", 0x63, 0x20, 0, T, 255, I, 99},
    {GmPetCommanderProc, L"PetCommanderHero5", 0x63, 0x20, 0, T, 256, I, 100},
    {GmPetCommanderProc, L"PetCommanderHero6", 0x63, 0x20, 0, T, 257, I, 101},
    {PvpItemCreateProc, L"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, I, 78},
    {QuestLogProc, L"Quest", 0x59, 0x20, 1, 1116, 142, 15, 79},
    {InvSalvageProc, L"Salvage", 0x41, 0x30, 0, 38526, K, I, 80},
    {ScoreChartProc, L"ScoreChart", 0x59, 0x20, 1, 1151, 189, 16, 81},
    {SelectMissionProc, L"SelectMission", 0x59, 0x20, 0, 836, K, I, 83},
    {GmSkillCaptureProc, L"DlgSkillCapture", 0x59, 0x20, 0, 860, K, I, P},
    {GmSkillPlaceProc, L"DlgSkillPlace", 0x1, 0x20, 0, T, K, I, P},
    {GmSkillTomeProc, L"SkillTome", 0x59, 0x20, 0, T, K, I, 84},
    {TemplatesCodeProc, L"TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, I, P},
    {TemplatesCodeProc, L"TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, I, P},
    {TemplatesLoadProc, L"TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, I, 85},
    {TemplatesLoadProc, L"TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, I, 85},
    {TemplatesManageProc, L"TempltManage", 0x59, 0x20, 0, 54203, 211, I, 87},
    {TemplatesSaveProc, L"TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, I, 88},
    {TemplatesSaveProc, L"TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, I, 89},
    {DlgTradeFrameProc, L"DlgTrade", 0x41, 0x20, 0, T, K, I, 90},
    {VnFrameProc, L"Vendor", 0x59, 0x20, 0, T, K, I, P},
    {VnFrameProc, L"NPCInteract", 0x41, 0x20, 0, T, K, I, P},
    {GmVoteProc, L"Vote", 0x0, 0x30, 0, T, K, I, P},
};

// Template kind to dialog index, as plain numbers that must follow the table: kinds 0 and 1 are
// the code dialogs, 2 and 3 load, 4 manage, 5 and 6 save.
const uint32_t s_templateToDialog[GMVIEW_TEMPLATE_KINDS] = {46, 47, 48, 49, 50, 51, 52};
// The dialogs of the dialog target: both named "NPCInteract", told apart by index only.
const uint32_t s_targetDialogs[] = {GMVIEW_DLG_NPC_INTERACT, GMVIEW_DLG_VENDOR_INTERACT};

int32_t Code(uint32_t index) { return (int32_t)(index + GMVIEW_DLG_CODE); }

// True for codes 18 to 74. Callers check this before they subtract GMVIEW_DLG_CODE, since a lower
// code would wrap to a huge unsigned index.
bool IsDialogCode(int32_t code) { return code >= (int32_t)GMVIEW_DLG_CODE && code < (int32_t)(GMVIEW_DLG_CODE + GMVIEW_DLGS); }

// The first OS key bound to an action, named; null when none is bound.
const wchar_t* KeyLabel(uint32_t action) {
    // Starting the enumeration at 0 and calling it once yields the first binding only.
    unsigned index = 0;
    uint32_t osKey = 0;
    return FrameEnumOsKeys(action, &index, &osKey) ? ConstKeyGetKeyName(osKey) : nullptr;
}

// Used both when a dialog is made and when labels are refreshed. Rows without a title id or key
// action leave that text of the frame untouched.
void SetLabels(FrameId dialog, const FloatingDialogInfo& info) {
    if (info.title < NO_TITLE)
        FrameSetTitle(dialog, TextEncode(info.title));
    if (info.keyAction != NO_KEY)
        if (const wchar_t* label = KeyLabel(info.keyAction))
            FrameSetHotkeyText(dialog, label);
}

// The code must be below GMVIEW_CHILDREN_DIRECT, the length of the range that has hide bytes;
// dialog codes end at 74.
bool AnyShowTypeHides(int32_t code) { return GmViewGetState().hidden[code] != 0; }

}  // namespace

uint32_t GmViewTemplateDialog(uint32_t kind) {
    // A kind out of range falls back to the first template dialog, so the result can always be
    // used as an index.
    if (!ALWAYS_TEXT(kind < GMVIEW_TEMPLATE_KINDS, "templatesDialog < arrsize(templateToDialogMap)"))
        return s_templateToDialog[0];
    return s_templateToDialog[kind];
}

const wchar_t* GmViewDialogName(uint32_t index) {
    return index < GMVIEW_DLGS ? s_floatingDialogs[index].name : nullptr;
}

// The common path for opening, closing and remaking a dialog; the toggle, the close notification
// and the reopening at map entry all end here. It stores the wish, deals with a dialog already
// present, then creates, decorates and places a new one.
FrameId GmViewShowFloatingDialog(FrameId view, uint32_t index, bool show, uintptr_t createParam) {
    if (!ALWAYS_TEXT(index < GMVIEW_DLGS, "dialog < arrsize(s_floatingDialogs)") || !view)
        return 0;
    const FloatingDialogInfo& info = s_floatingDialogs[index];
    const int32_t             code = Code(index);
    // Written before anything is opened or closed, so the preference records what was asked for:
    // it changes even when the dialog was already closed or creation is refused below.
    if ((info.remember & REMEMBER_SHOWN) && info.pref < NO_PREF)
        PrefSetWindowVisible(info.pref, show);
    if (const FrameId present = FrameGetChild(view, code)) {
        if (!show) {
            FrameDestroy(present);
            return 0;
        }
        // Only FrameCreate receives createParam, so a present dialog can be reused only when there
        // is none; otherwise it is destroyed and falls through to creation.
        if (!createParam) {
            FrameActivate(present);
            return present;
        }
        FrameDestroy(present);
    }
    if (!show)
        return 0;
    ALWAYS_TEXT(code < GMVIEW_CHILDREN_DIRECT, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    // A dialog may refuse or close itself while it is made: look it up again.
    FrameCreate(view, info.style, code, info.proc, createParam, info.name);
    FrameId dialog = FrameGetChild(view, code);
    if (!dialog)
        return 0;
    // A dialog can be made while its code is hidden. With the world map fully open, codes 11 to
    // 131 are hidden, which takes in all dialog codes, so the new one must start hidden too.
    if (AnyShowTypeHides(code))
        FrameShow(dialog, 0);
    FrameAddClass(dialog, UiCtlDlgProc, info.dialogFlags);
    SetLabels(dialog, info);
    // The form is applied to the view and gives the default place. It has to come before the
    // stored placement, which would otherwise be overwritten by it.
    FrameApplyForm(view, L"GmView-Dialog");
    if (info.pref < NO_PREF) {
        PrefWindow stored = {};
        PrefGetWindow(info.pref, &stored);
        // A window never moved keeps the form's place.
        if (!PrefGetWindowDefault(info.pref)) {
            // The full stored placement is set first and the size reset after it, so a dialog
            // without the keep bits takes its stored position but not its stored width or height.
            FramePlacement placement = {};
            PrefWindowToPlacement(&stored, &placement);
            FrameSetPlacement(dialog, &placement);
            // Only a resizable dialog keeps its stored size; 0 measures it.
            if (!(info.dialogFlags & DLG_KEEP_WIDTH))
                FrameSetWidth(dialog, 0);
            if (!(info.dialogFlags & DLG_KEEP_HEIGHT))
                FrameSetHeight(dialog, 0);
        }
    }
    // The calls above work on the dialog after its creation, so the final lookup returns 0 rather
    // than a stale id if it has gone meanwhile.
    return FrameGetChild(view, code);
}

FrameId GmViewToggleFloatingDialog(FrameId view, uint32_t index, uintptr_t createParam) {
    if (!ALWAYS_TEXT(index < GMVIEW_DLGS, "dialog < arrsize(s_floatingDialogs)") || !view)
        return 0;
    // Presence decides, not visibility: a dialog that exists but is hidden counts as open and is
    // closed. createParam matters only when it opens.
    return GmViewShowFloatingDialog(view, index, !FrameGetChild(view, Code(index)), createParam);
}

// Destroys the frames directly instead of asking them to close. At most one of each exists, and
// absent ones are skipped.
void GmViewCloseTargetDialogs(FrameId view) {
    if (!view)
        return;
    for (uint32_t index : s_targetDialogs) {
        const FloatingDialogInfo& info = s_floatingDialogs[index];
        if ((info.remember & REMEMBER_SHOWN) && info.pref < NO_PREF)
            PrefSetWindowVisible(info.pref, false);
        if (const FrameId dialog = FrameGetChild(view, Code(index)))
            FrameDestroy(dialog);
    }
}

void GmViewCloseAllDialogs(FrameId view) {
    if (!view)
        return;
    // FrameClose asks the dialog, unlike the FrameDestroy used elsewhere here, and this loop
    // writes no shown state itself. The chat window is told as well, by message, although it is
    // not a dialog.
    for (uint32_t index = 0; index < GMVIEW_DLGS; ++index)
        if (index != GMVIEW_DLG_TRADE)
            if (const FrameId dialog = FrameGetChild(view, Code(index)))
                FrameClose(dialog);
    if (const FrameId chat = FrameGetChild(view, GMVIEW_CHILD_CHAT))
        FrameSendMsg(chat, MSG_CHAT_CLOSE, nullptr, nullptr);
}

void GmViewSaveDialogPlacement(FrameId view, FrameId frame) {
    // Frames nested deeper are ignored, because a child code has its meaning only directly under
    // the view.
    if (!view || !frame || FrameGetParent(frame) != view)
        return;
    const int32_t code = FrameGetChildCode(frame);
    unsigned      pref = NO_PREF;
    if (IsDialogCode(code)) {
        const uint32_t index = (uint32_t)(code - GMVIEW_DLG_CODE);
        pref = index == GMVIEW_DLG_VENDOR ? PREF_VENDOR : s_floatingDialogs[index].pref;
    } else if (code == GMVIEW_CHILD_PARTY) {
        pref = PREF_PARTY;
    }
    // Covers both children that are neither a dialog nor the party window and dialogs without a
    // slot, such as Announcement.
    if (pref >= NO_PREF)
        return;
    FramePlacement placement = {};
    FrameGetPlacement(frame, &placement);
    PrefWindow record = {};
    PrefWindowFromPlacement(pref, &placement, &record);
    PrefSetWindow(pref, record);
}

// Opens again what was shown before. Rows must store their shown state, and must have a start-menu
// item or REMEMBER_WITHOUT_ITEM. PartyMinions (remember 3, no item) qualifies; the agent
// commanders (remember 1, no item) are stored but not reopened here.
void GmViewReopenDialogs(FrameId view) {
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    for (uint32_t index = 0; index < GMVIEW_DLGS; ++index) {
        const FloatingDialogInfo& info = s_floatingDialogs[index];
        if (!(info.remember & REMEMBER_SHOWN) || info.pref >= NO_PREF)
            continue;
        const bool hasItem = info.startMenuItem != NO_ITEM;
        if (!hasItem && !(info.remember & REMEMBER_WITHOUT_ITEM))
            continue;
        if (!PrefGetWindowVisible(info.pref))
            continue;
        // An unavailable item skips the row before GmViewShowFloatingDialog is reached, so the
        // stored shown state stays set and the dialog can return at a later call.
        if (hasItem && !links.startMenuIsAvailable(info.startMenuItem))
            continue;
        GmViewShowFloatingDialog(view, index, true, 0);
    }
}

// Encodes titles and looks up key names again for the dialogs that exist; closed ones get current
// labels when they are next made.
void GmViewRefreshDialogLabels(FrameId view) {
    for (uint32_t index = 0; index < GMVIEW_DLGS; ++index)
        if (const FrameId dialog = FrameGetChild(view, Code(index)))
            SetLabels(dialog, s_floatingDialogs[index]);
}

// The trade button shows for another player's character that is not an enemy.
void GmViewShowTradeButton(FrameId view, bool show) {
    GmViewState& state = GmViewGetState();
    // Kept in the state even when the button does not exist. The button appears only if show is
    // set and no hide byte is: its code, 112, is in the range the open world map hides, so it then
    // stays hidden even for a valid target.
    state.tradeHidden = !show;
    if (const FrameId button = FrameGetChild(view, GMVIEW_CHILD_TRADE))
        FrameShow(button, show && !state.hidden[GMVIEW_CHILD_TRADE]);
}

// Returns true when the notification was handled, false for other children and for ids not known
// here. Apart from close, ids are private to each dialog: 3 means one thing from InvAggregate and
// another from SelectMission or DlgTrade, hence the switch on the index first.
bool GmViewDialogNotify(FrameId view, const FrameMsgNotify* notify) {
    if (!IsDialogCode(notify->controlId))
        return false;
    const uint32_t     index = (uint32_t)(notify->controlId - GMVIEW_DLG_CODE);
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    if (notify->notifyId == NOTIFY_CLOSE) {
        // Going through the common operation also clears the stored shown state, so a dialog the
        // player closed is not reopened by GmViewReopenDialogs.
        GmViewShowFloatingDialog(view, index, false, 0);
        return true;
    }
    switch (index) {
    case GMVIEW_DLG_INVENTORY:
        switch (notify->notifyId) {
        // Closes the aggregate window with the inventory's request, clearing its stored state as a
        // normal close would.
        case 7:
            PrefSetWindowVisible(PREF_AGGREGATE, false);
            if (const FrameId aggregate = FrameGetChild(view, Code(GMVIEW_DLG_INV_AGGREGATE)))
                FrameDestroy(aggregate);
            return true;
        case 8:
            // Here notifyData is an address to write the answer to: 1 when the aggregate window is
            // present, else 0. A zero address is accepted and gets no answer.
            if (notify->notifyData)
                *(uint32_t*)notify->notifyData = FrameGetChild(view, Code(GMVIEW_DLG_INV_AGGREGATE)) ? 1 : 0;
            return true;
        case 9: GmViewToggleFloatingDialog(view, GMVIEW_DLG_INV_EQUIP_SET, 0); return true;
        case 10:
            // The request counts as handled even when the character or the map type rules it out,
            // so it is not passed on as unknown.
            if (links.charIsPvp() && links.missionGetMap() == MISSION_MAP_OUTPOST)
                GmViewToggleFloatingDialog(view, GMVIEW_DLG_PVP_ITEM_CREATE, 0);
            return true;
        }
        break;
    case GMVIEW_DLG_INV_AGGREGATE:
        if (notify->notifyId == 2 || notify->notifyId == 3) {
            // Relayed to the inventory window if it is open: 2 becomes message 70 and 3 becomes
            // 71.
            if (const FrameId inventory = FrameGetChild(view, Code(GMVIEW_DLG_INVENTORY)))
                FrameSendMsg(inventory, notify->notifyId == 2 ? 70 : 71, nullptr, nullptr);
            return true;
        }
        break;
    case GMVIEW_DLG_MAP_WINDOW:
        if (notify->notifyId == 6) {
            if (const FrameId compass = FrameGetChild(view, GMVIEW_CHILD_COMPASS))
                FrameSendMsg(compass, MSG_COMPASS_PLACE_FLAG_AT, (const void*)notify->notifyData, nullptr);
            return true;
        }
        break;
    case GMVIEW_DLG_SELECT_MISSION:
        if (notify->notifyId == 3 || notify->notifyId == 6) {
            if (const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY)) {
                // Message 71 takes both notification values as an array of two words. Message 73
                // is sent with no payload here, while GmViewPartyOpen sends it with a 1 when the
                // mission dialog is present.
                const uintptr_t words[2] = {notify->notifyData, notify->notifyParam};
                if (notify->notifyId == 3)
                    FrameSendMsg(party, 73, nullptr, nullptr);
                else
                    FrameSendMsg(party, 71, words, nullptr);
            }
            return true;
        }
        break;
    case GMVIEW_DLG_TRADE:
        switch (notify->notifyId) {
        case 3: {
            const AgentId target = links.avSelectGetTarget();
            // The order matters: the target must be non-zero and pass avValidate before its type,
            // player and allegiance are read.
            const bool    other = target && target != links.avGetControlled() && links.avValidate(target) &&
                               GmViewIsCharacter(links.avGetType(target)) && links.avGetPlayer(target) &&
                               links.avGetAllegiance(target) != 3;
            GmViewShowTradeButton(view, other);
            return true;
        }
        case 6: GmViewGetState().lastTradeMs = GmViewGetState().clockMs; return true;
        case 7:
            // The inventory is opened first, because opening it applies the general dialog form
            // and its stored placement; the trade form has to come last to have its effect.
            GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
            FrameApplyForm(view, L"GmView-Trade");
            GmViewShowTradeButton(view, false);
            return true;
        }
        break;
    }
    return false;
}

bool GmViewTradeIsOpen(FrameId view) {
    const FrameId trade = FrameGetChild(view, Code(GMVIEW_DLG_TRADE));
    // An existing trade frame does not yet mean an open trade; the dialog itself answers, and only
    // a non-zero reply counts.
    return trade && FrameSendMsg(trade, MSG_TRADE_IS_OPEN, nullptr, nullptr) != 0;
}

// ---- The world-map overlay ----

void GmViewWorldMapOpen(FrameId view) {
    if (!view)
        return;
    // Closing only fades the overlay out, so a second opening normally finds the old frame; the
    // map world parameter and the full-view rectangle are set only when it is created.
    FrameId overlay = FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP);
    if (!overlay) {
        FrameCreate(view, STYLE_WORLD_MAP, GMVIEW_CHILD_WORLD_MAP, MapWorldProc,
                    LinksGet<GmViewLinks>().missionGetMapWorld(), nullptr);
        overlay = FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP);
        if (!overlay)
            return;
        // The screen covers the whole view.
        FrameSetRect(overlay, Vec2{0, 0}, FrameGetScreenSize());
    }
    FrameSetUserData(overlay, WORLD_MAP_OPENING);
    FrameFadeOpacity(overlay, 0.0f, 1.0f, WORLD_MAP_FADE_SECONDS, 4);
    // The timer lasts as long as the fade. The windows underneath are hidden by
    // GmViewWorldMapTimer only then, so they remain visible while the map is still partly
    // transparent.
    FrameSetTimer(view, GMVIEW_TIMER_WORLD_MAP, WORLD_MAP_FADE_SECONDS);
    const uint32_t show = 1;
    FrameSendMsg(overlay, MSG_WORLD_MAP_SHOW, &show, nullptr);
}

void GmViewWorldMapTimer(FrameId view) {
    const FrameId overlay = FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP);
    // Acts only on an overlay that is still opening, so a timer that finds it closed or gone hides
    // nothing.
    if (!overlay || FrameGetUserData(overlay) != WORLD_MAP_OPENING)
        return;
    FrameSetUserData(overlay, WORLD_MAP_OPEN);
    GmViewGetState().flags |= GMVIEW_FLAG_WORLD_MAP_OPEN;
    // Codes 11 to 131 cover the heads-up windows and all dialogs; the overlay itself, 133, lies
    // outside, or it would hide itself.
    for (int32_t code = WORLD_MAP_HIDES_FIRST; code <= WORLD_MAP_HIDES_LAST; ++code)
        GmViewSetHidden(view, code, GMVIEW_SHOW_WORLD_MAP, true);
}

void GmViewWorldMapClose(FrameId view) {
    const FrameId overlay = view ? FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP) : 0;
    if (!overlay)
        return;
    const uint32_t state = FrameGetUserData(overlay);
    // While the map is opening nothing has been hidden yet, so stopping the timer is enough. Once
    // open, the same codes and show type as in GmViewWorldMapTimer must be released, or the
    // windows would stay hidden.
    if (state == WORLD_MAP_OPENING) {
        FrameKillTimer(view, GMVIEW_TIMER_WORLD_MAP);
    } else if (state == WORLD_MAP_OPEN) {
        GmViewGetState().flags &= ~GMVIEW_FLAG_WORLD_MAP_OPEN;
        for (int32_t code = WORLD_MAP_HIDES_FIRST; code <= WORLD_MAP_HIDES_LAST; ++code)
            GmViewSetHidden(view, code, GMVIEW_SHOW_WORLD_MAP, false);
    }
    const uint32_t show = 0;
    FrameSendMsg(overlay, MSG_WORLD_MAP_SHOW, &show, nullptr);
    FrameSetUserData(overlay, WORLD_MAP_CLOSED);
    FrameFadeOpacity(overlay, 1.0f, 0.0f, WORLD_MAP_FADE_SECONDS, 0);
}

void GmViewWorldMapToggle(FrameId view) {
    const FrameId overlay = view ? FrameGetChild(view, GMVIEW_CHILD_WORLD_MAP) : 0;
    // An overlay still fading in counts as open, so a quick second toggle closes it again. A null
    // view goes to the open call, which returns at once.
    if (!overlay || FrameGetUserData(overlay) == WORLD_MAP_CLOSED)
        GmViewWorldMapOpen(view);
    else
        GmViewWorldMapClose(view);
}

// The flag is set when the fade ends, so this is false during the 0.3 seconds of opening.
bool GmViewWorldMapIsOpen() { return (GmViewGetState().flags & GMVIEW_FLAG_WORLD_MAP_OPEN) != 0; }

// ---- The party window ----

void GmViewPartyOpen(FrameId view) {
    if (!view || !LinksGet<GmViewLinks>().partyGetId())
        return;
    if (const FrameId present = FrameGetChild(view, GMVIEW_CHILD_PARTY)) {
        FrameActivate(present);
        return;
    }
    FrameCreate(view, STYLE_PARTY, GMVIEW_CHILD_PARTY, PtFrameProc, 0, L"Party");
    const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY);
    if (!party)
        return;
    // Set by an observer's toggle; a window made while the party is hidden must not appear.
    if (GmViewGetState().partyHidden)
        FrameShow(party, 0);
    // The mission dialog may have been opened before this window existed, so the new window is
    // told about it now.
    if (FrameGetChild(view, Code(GMVIEW_DLG_SELECT_MISSION))) {
        const uint32_t one = 1;
        FrameSendMsg(party, 73, &one, nullptr);
    }
    FrameApplyForm(view, L"GmView-Party");
    // As with the dialogs, the stored placement follows the form. The stored size is kept too,
    // with no measuring step.
    if (!PrefGetWindowDefault(PREF_PARTY)) {
        PrefWindow stored = {};
        PrefGetWindow(PREF_PARTY, &stored);
        FramePlacement placement = {};
        PrefWindowToPlacement(&stored, &placement);
        FrameSetPlacement(party, &placement);
    }
}

void GmViewPartyToggle(FrameId view) {
    if (!view)
        return;
    GmViewState& state = GmViewGetState();
    const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY);
    // A player in an outpost can only bring the window to the front, never close it here.
    // Elsewhere the toggle destroys the window or makes it again.
    if (!state.observer) {
        if (LinksGet<GmViewLinks>().missionGetMap() == MISSION_MAP_OUTPOST) {
            if (party)
                FrameActivate(party);
        } else if (party) {
            FrameDestroy(party);
        } else {
            GmViewPartyOpen(view);
        }
        return;
    }
    // Observers: the window and every spawned party frame show and hide together.
    state.partyHidden = !state.partyHidden;
    bool anyShown = false;
    // Walks all children instead of using FrameGetChild, since the spawned party frames share one
    // code.
    for (FrameId child = FrameGetRelation(view, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(view, FRAME_RELATION_CHILD_NEXT, child)) {
        const int32_t code = FrameGetChildCode(child);
        if (code == GMVIEW_CHILD_PARTY || code == CHILD_PARTY_SPAWNED) {
            FrameShow(child, !state.partyHidden);
            anyShown = anyShown || !state.partyHidden;
        }
    }
    PrefSetFlag(GMVIEW_PREF_PARTY_SHOWN, state.partyHidden ? 0 : 1);
    // Showing found no party frame at all, so one is made. partyHidden is already false by now, so
    // GmViewPartyOpen leaves the new window visible.
    if (!state.partyHidden && !anyShown)
        GmViewPartyOpen(view);
}
