// The game view's mouse over the world (selection, interaction,
// click-to-walk, mouse look), objects dragged onto the world (items and gold
// dropped after the confirmations trading asks for), and the notifications
// of the view's own children.
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/game/party/ptwindows.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/hud/gmmissionstatus.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

namespace {

// The view's link table, through which the code below reaches items, agents, gold and the mission.
// Longer functions bind it once to a local reference.
const GmViewLinks& L() { return LinksGet<GmViewLinks>(); }

// The two masks differ in one bit, 0x2000000, which the player's has and the observer's lacks. The
// observer's also serves the game master's camera pick in GmViewMouseDown.
constexpr uint32_t PICK_OBSERVER = 0x40026DB, PICK_PLAYER = 0x60026DB;
// Compared after masking, so the three low modifier bits must be set together: mods 5 gives 5 & 7
// = 5 and does not count, 7 does.
constexpr uint32_t MODS_ALL = 7;
// On this map id a click on the ground does not start a walk; a click on an agent still works
// there.
constexpr uint32_t MAP_NO_CLICK_WALK = 467;

// Drag kinds and the answers to a drop query.
enum : uint32_t {
    // Values of FrameMsgDragTarget::kind. They are a separate set from the answers below, although
    // some numbers coincide: 5 is a bag item as a kind and "accepted" as an answer.
    DRAG_FLAG = 0,
    DRAG_GOLD = 3,
    DRAG_ITEM_BAG = 5,
    DRAG_ITEM_BAG_OTHER = 6,
    DRAG_ITEM_TRADE = 7,
    DRAG_SKILL = 8,
    DRAG_START_MENU = 9,
    DRAG_START_MENU_ICON = 10,
    DRAG_ITEM_ON_AGENT = 15,
};
// GmViewDropQuery returns these and GmViewDrop finds its answer again in drag->accept. Gold and
// bag items need 5 there and an item used on an agent needs 15, so a change on one side must be
// made on the other.
constexpr int32_t  DROP_REFUSED = 0, DROP_FLAG = 1, DROP_ACCEPTED = 5, DROP_ON_AGENT = 15;
constexpr uint32_t ITEM_FLAG_NO_DROP = 0x100;
constexpr uint32_t NO_BAG = 21;
constexpr uint32_t AV_FLAG_USABLE_GADGET = 0x4;

// Children the view makes on demand.
enum : int32_t {
    // GmViewChildNotify picks its branch by these codes, so a dialog has to be created under the
    // code whose case reads its answer.
    CHILD_LEVEL_PROGRESS = 79,
    CHILD_ITEM_REMOVE = 80,
    CHILD_ITEM_GIVE = 81,
    CHILD_BAG_MOVE = 82,
    CHILD_BAG_SPLIT = 83,
    CHILD_LEAVE_OBSERVE = 87,
    CHILD_ITEM_DESTROY = 91,
    CHILD_QUIT = 96,
    CHILD_SALVAGE = 98,
    CHILD_IDENTIFY = 99,
    CHILD_GOLD_DROP = 105,
    CHILD_ITEM_SPLIT = 106,
    CHILD_BAG_SPLIT_MOVE = 107,
    // One code for each start menu item: item 3 sits at the first code plus 3, and
    // GmViewChildNotify subtracts the first code to get the item back. The range includes its last
    // code.
    CHILD_START_ICON_FIRST = GM_START_MENU_ICON_CODE,
    CHILD_START_ICON_LAST = GM_START_MENU_ICON_CODE + (int32_t)START_MENU_ITEMS - 1,
    CHILD_PARTY_SPAWNED = 134,
};
constexpr uint32_t STYLE_CONFIRM = 0x94000, STYLE_LEAVE_OBSERVE = 0x254000, STYLE_PARTY_SPAWNED = 32;
constexpr uint32_t TEXT_DROP_IN_TRADE = 1112, TEXT_DROP_AFTER_TRADE = 1111;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26, TEXT_LEAVE_OBSERVE = 830;
constexpr uint32_t TEXT_GOLD_PROMPT = 809, TEXT_GOLD_OK = 808, TEXT_SPLIT_OK = 806, TEXT_SPLIT_PROMPT = 807;
// Compared with a strict "greater than": 59999 ms after the last trade a drop still asks, from
// 60000 ms on it does not.
constexpr int64_t  TRADE_QUIET_MS = 59999;
// The party window's (and a spawned party frame's) notifications.
constexpr uint32_t NOTIFY_PARTY_CLOSED = 6, NOTIFY_PARTY_SPAWN = 7, NOTIFY_PARTY_SELECT_MISSION = 8;

// Tested when a drop is offered and again when an item dialog is answered, since the map can
// change while the dialog is open.
bool InGameMap() { return L().missionGetMap() == MISSION_MAP_GAME; }

// GmViewConfirmBox for a text given by its id. The value ends up as the box's user data, where the
// answer finds it.
FrameId Confirm(FrameId view, int32_t code, uint32_t style, uint32_t text, uint32_t value) {
    return GmViewConfirmBox(view, code, style, TextEncode(text), value);
}

// How many of a stack; the dialog's user data is its item.
FrameId SplitDialog(FrameId view, int32_t code, uint32_t style, uint32_t prompt, uint32_t ok, uint32_t item) {
    // A second drop while the dialog is open starts over with the new item; the old dialog goes
    // unanswered.
    if (const FrameId old = FrameGetChild(view, code))
        FrameDestroy(old);
    // These buffers and param live on this stack frame, so the pointers handed to the dialog are
    // good just until this function returns. The dialog has to take what it needs while it is
    // being created.
    TArray<wchar_t> promptText, okText;
    // The OK text comes before the prompt here, the reverse of the gold dialog's record below and
    // of this function's own parameters.
    const GmItemSplitCreateParam param = {item, TextEncodeToBuffer(&okText, ok), TextEncodeToBuffer(&promptText, prompt)};
    const FrameId dialog = FrameCreate(view, style, code, GmItemSplitProc, (uintptr_t)&param, nullptr);
    if (!dialog)
        return 0;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    // GmViewChildNotify reads the item back from the notifying frame, so the answer acts on the
    // item asked about, not on a later drag.
    FrameSetUserData(dialog, item);
    return dialog;
}

// How much of the character's gold to drop (the split dialog's 6 {amount}).
FrameId GoldDialog(FrameId view) {
    if (const FrameId old = FrameGetChild(view, CHILD_GOLD_DROP))
        FrameDestroy(old);
    TArray<wchar_t> prompt, ok;
    const GmGoldSplitCreate param = {TextEncodeToBuffer(&prompt, TEXT_GOLD_PROMPT), TextEncodeToBuffer(&ok, TEXT_GOLD_OK)};
    const FrameId dialog = FrameCreate(view, 0, CHILD_GOLD_DROP, GmGoldSplitProc, (uintptr_t)&param, nullptr);
    // No user data is set, unlike in SplitDialog: the answer carries the amount and there is no
    // item to remember.
    if (dialog)
        FrameAddClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}

// The item dropped onto the world: a stack asks how many, a single item
// asks while a trade is open or was acted on within the minute.
void DropItem(FrameId view, uint32_t item) {
    const GmViewLinks& links = L();
    // The drag may outlast its item, so the id is checked before its quantity is read.
    if (!links.itemValidate(item))
        return;
    // A stack goes to the split dialog whether or not a trade is open; the trade question below
    // concerns single items. The count comes back under CHILD_ITEM_SPLIT.
    if (links.itemGetQuantity(item) > 1) {
        SplitDialog(view, CHILD_ITEM_SPLIT, 48, TEXT_SPLIT_PROMPT, TEXT_SPLIT_OK, item);
        return;
    }
    // An open trade is tested first, so the time of the last trade matters just when none is open.
    // With the clock at 100000 and the last trade at 30000, 70000 ms have passed and the item
    // drops at once; with the last trade at 50000 the box asks.
    uint32_t text = TEXT_DROP_AFTER_TRADE;
    if (GmViewTradeIsOpen(view)) {
        text = TEXT_DROP_IN_TRADE;
    } else if (GmViewGetState().clockMs - GmViewGetState().lastTradeMs > TRADE_QUIET_MS) {
        links.charDropItem(item, 1);
        return;
    }
    // Yes on this box drops one of the item, after the map and the item have been checked again.
    Confirm(view, CHILD_ITEM_DESTROY, STYLE_CONFIRM, text, item);
}

// Reads a 32-bit word of a drag's data, 0 when there is none. The index is not checked against the
// data's length, so the caller must know the layout: index 2 reads bytes 8 to 11.
uint32_t Word(const void* data, unsigned index) { return data ? ((const uint32_t*)data)[index] : 0; }

constexpr uint32_t TEXT_BAG_SPLIT_OK = 32942, TEXT_BAG_SPLIT_PROMPT = 32945;

// Where a move confirmation or the bag-split dialog sends its item; false
// when the frame does not say.
bool BagTarget(FrameId frame, uint32_t msg, GmViewBagTarget* target) {
    *target = {-1, 0};
    // The target is preset to bag -1, slot 0 before the frame is asked. A false result makes the
    // callers leave the item where it is.
    return frame && FrameSendMsg(frame, msg, nullptr, target) != 0;
}

// The item confirmations (children 80 to 83) name their item in the
// notification; it is checked again, since it may be gone by the answer.
bool ItemConfirmNotify(FrameId view, int32_t code, const FrameMsgNotify* notify) {
    const GmViewLinks& links = L();
    const uint32_t     item = (uint32_t)notify->notifyData;
    // An item that is gone still counts as handled: true stops the notification here, and nothing
    // is sent for it.
    if (!links.itemValidate(item))
        return true;
    GmViewBagTarget target;
    switch (code) {
    case CHILD_ITEM_REMOVE: links.itemDestroy(item); break;
    case CHILD_ITEM_GIVE: {
        AgentId agent = 0;
        // Both the frame's reply and a non-zero agent are needed, so a dialog that cannot name its
        // receiver gives nothing away.
        if (FrameSendMsg(notify->frameId, GMVIEW_MSG_QUERY_GIVE_AGENT, nullptr, &agent) && agent)
            links.charItemGive(agent, item);
        break;
    }
    case CHILD_BAG_MOVE:
        // The 0 stands where the split answer (CHILD_BAG_SPLIT_MOVE) passes its count.
        if (BagTarget(notify->frameId, GMVIEW_MSG_QUERY_BAG_SLOT, &target))
            links.itemMove(item, 0, target.bag, target.slot);
        break;
    case CHILD_BAG_SPLIT:
        // Nothing moves yet: this answer opens a second dialog for the count, whose own
        // notification does the move.
        if (BagTarget(notify->frameId, GMVIEW_MSG_QUERY_BAG_SLOT, &target))
            GmViewBagSplitOpen(view, item, target.bag, target.slot);
        break;
    }
    return true;
}

// The view's own party window is hidden and remembered as hidden, so it can be shown again; a
// spawned frame is merely taken off the count. Then the remaining party frames decide whether the
// preference stays set.
void ObserverPartyClosed(FrameId view, int32_t code) {
    GmViewState& state = GmViewGetState();
    if (code == CHILD_PARTY_SPAWNED) {
        // The count stops at zero, so a surplus close cannot take it below and upset the limit in
        // SpawnPartyFrame.
        if (state.spawnedParties)
            --state.spawnedParties;
    } else if (const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY)) {
        state.partyHidden = true;
        FrameShow(party, 0);
    }
    bool anyShown = false;
    // Runs after the hiding above, so the window just closed no longer counts as shown.
    for (FrameId child = FrameGetRelation(view, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(view, FRAME_RELATION_CHILD_NEXT, child)) {
        const int32_t c = FrameGetChildCode(child);
        // A spawned frame that is closing can still be listed among the children; without the
        // destroying test it would keep the preference set by itself.
        if ((c == GMVIEW_CHILD_PARTY || c == CHILD_PARTY_SPAWNED) && FrameIsShown(child) && !FrameIsDestroying(child))
            anyShown = true;
    }
    if (!anyShown)
        PrefSetFlag(GMVIEW_PREF_PARTY_SHOWN, 0);
}

// Opens another party frame beside the one that asked, as long as the limit on shown frames allows
// it. It works for players as well as observers.
void SpawnPartyFrame(FrameId view, const FrameMsgNotify* notify) {
    GmViewState&   state = GmViewGetState();
    const FrameId  party = FrameGetChild(view, GMVIEW_CHILD_PARTY);
    // The main window counts while it is visible: two spawned frames and a shown main window make
    // 3, and with a limit of 3 the request is dropped. Hidden, it leaves room for one more.
    const unsigned shown = state.spawnedParties + (party && FrameIsShown(party) ? 1 : 0);
    if (shown >= L().partyGetMaxFrames())
        return;
    const FrameRectF* rect = (const FrameRectF*)notify->notifyParam;
    const FrameId     frame =
        FrameCreate(view, STYLE_PARTY_SPAWNED, CHILD_PARTY_SPAWNED, PtFrameProc, notify->notifyData, nullptr);
    if (!frame)
        return;
    // Counted once the frame exists, so a failed creation uses up no place. ObserverPartyClosed
    // takes the count down again.
    ++state.spawnedParties;
    // The new frame starts from the placement of the frame that asked. With a rectangle from x 100
    // to 300 the shift is 100: both horizontal coordinates move by it, which keeps their distance,
    // and the last coordinate becomes the rectangle's y1.
    FramePlacement from = {};
    FrameGetPlacement(notify->frameId, &from);
    if (rect) {
        const float shift = (rect->x1 - rect->x0) / 2;
        from.coord[0] += shift;
        from.coord[2] += shift;
        from.coord[3] = rect->y1;
    }
    FrameSetPlacement(frame, &from);
}

}  // namespace

// The Yes/No box shared by the view's confirmations. A box already open under the code is
// replaced, so one question per code is pending; value is kept as user data for the answer in
// GmViewChildNotify. Returns 0 when the box cannot be made.
FrameId GmViewConfirmBox(FrameId view, int32_t code, uint32_t style, const wchar_t* codedText, uint32_t value) {
    if (const FrameId old = FrameGetChild(view, code))
        FrameDestroy(old);
    const FrameId box = UiDlgMsgCreate(view, style, code);
    if (!box)
        return 0;
    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, codedText, nullptr);
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
    FrameSetUserData(box, value);
    return box;
}

// Asks how many of a stack to move and leaves the destination with the dialog itself.
// GmViewChildNotify asks for it back when the count arrives, so several moves do not share state
// in the view.
FrameId GmViewBagSplitOpen(FrameId view, uint32_t item, int32_t bagSlot, uint32_t slot) {
    const FrameId split = SplitDialog(view, CHILD_BAG_SPLIT_MOVE, 0, TEXT_BAG_SPLIT_PROMPT, TEXT_BAG_SPLIT_OK, item);
    // The bag slot is stored unsigned here and cast back to int when the answer is read.
    const GmItemSplitTarget target = {(uint32_t)bagSlot, slot};
    if (split)
        FrameSendMsg(split, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    return split;
}

// The value is 0 because the Yes answer broadcasts its message without reading the box's user
// data.
void GmViewLeaveObserveConfirm(FrameId view) {
    Confirm(view, CHILD_LEAVE_OBSERVE, STYLE_LEAVE_OBSERVE, TEXT_LEAVE_OBSERVE, 0);
}

// One press takes one of three paths: the second or third button turns the camera, the first alone
// selects or walks, and the first together with another starts the both-buttons walk. Except when
// the opening test returns, a player's held buttons are then passed on to the walking code.
void GmViewMouseDown(FrameId view, const FrameMsgMouse* mouse) {
    GmViewState&       state = GmViewGetState();
    const GmViewLinks& links = L();
    if ((state.flags & GMVIEW_FLAG_WORLD_MAP_OPEN) || links.cinematicIsRunning())
        return;
    // The button state already includes the button being pressed: the test for a plain
    // first-button press below relies on it.
    const uint32_t held = mouse->buttonState;
    const bool     one = (held & FRAME_MOUSE_BUTTON1) != 0, two = (held & FRAME_MOUSE_BUTTON2) != 0;
    // The camera mode is entered by whichever of the two buttons goes down first; pressing the
    // other while it is held does not enter it again.
    if ((mouse->button == 1 && !two) || (mouse->button == 2 && !one)) {
        GmCamSetMode(GMCAM_MODE_MOUSE_PRESSED, 1);
        FrameGetEventInputState(mouse->button);
    }
    if (mouse->button == 0 && held == FRAME_MOUSE_BUTTON0) {
        GmViewCloseTargetDialogs(view);
        FrameSetFocus(0);
        const Vec2 at = {mouse->x, mouse->y};
        // A game master's click with the three modifiers points the camera at what was picked and
        // goes no further: no selection and no walking.
        if ((mouse->mods & MODS_ALL) == MODS_ALL && LinksGet<UiLinks>().missionIsGameMaster()) {
            GmCamSetAgent(links.avPick(PICK_OBSERVER, at.x, at.y));
        } else if (const AgentId agent = links.avPick(state.observer ? PICK_OBSERVER : PICK_PLAYER, at.x, at.y)) {
            // The view announces the click and leaves the selecting to the listeners. A double
            // click adds its flag to the click flag rather than replacing it.
            const uint32_t flags = GMVIEW_SELECT_DUE_TO_CLICK | (mouse->doubleClick ? (uint32_t)GMVIEW_SELECT_DBL_CLICK : 0u);
            UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({flags, agent});
        } else if (!state.observer && !(state.flags & (GMVIEW_FLAG_SUPPRESS_ACTIONS | GMVIEW_FLAG_NO_GROUND_WALK)) &&
                   links.missionGetMapId() != MAP_NO_CLICK_WALK) {
            // Reached when nothing was picked, and not by observers, while actions are suppressed,
            // or when click-to-walk is switched off.
            GmCamNoteSelect();
            GmWalkClickTo(at);
        }
    } else if (mouse->button == 0 && !state.observer) {
        // The first button went down with another already held. No pick is made, so steering with
        // the mouse does not change the selection.
        GmViewCloseTargetDialogs(view);
        GmWalkStartBothButtons();
    }
    if (!state.observer)
        GmWalkSetButtons(held, true);
}

// Unlike the press, a release is handled even with the world map open or a cinematic running.
// Otherwise a button let go during either would leave the camera mode and the walk as if still
// pressed.
void GmViewMouseUp(FrameId view, const FrameMsgMouse* mouse) {
    (void)view;
    const GmViewState& state = GmViewGetState();
    if (mouse->button == 0 && !state.observer)
        GmWalkPrimaryUp();
    if (mouse->button == 1 || mouse->button == 2)
        GmCamSetMode(GMCAM_MODE_MOUSE_PRESSED, 0);
    // The last argument tells a release from a press; the state passed is what remains held.
    if (!state.observer)
        GmWalkSetButtons(mouse->buttonState, false);
}

// Answers whether the world takes the thing being dragged. It runs while the drag is under way, so
// it drops nothing; GmViewDrop acts later on the answer given here.
int32_t GmViewDropQuery(FrameId view, const FrameMsgDragTarget* drag) {
    (void)view;
    const GmViewLinks& links = L();
    GmViewState&       state = GmViewGetState();
    const bool         gameMap = InGameMap() && !links.cinematicIsRunning();
    // Read for every kind, though it is an item id just for the item kinds; the others ignore it,
    // and Word copes with a drag without data.
    const uint32_t     item = Word(drag->data, 0);
    switch (drag->kind) {
    case DRAG_FLAG: return DROP_FLAG;
    case DRAG_GOLD: return gameMap ? DROP_ACCEPTED : DROP_REFUSED;
    case DRAG_ITEM_BAG:
        return gameMap && links.itemValidate(item) && !(links.itemGetFlags(item) & ITEM_FLAG_NO_DROP) ? DROP_ACCEPTED
                                                                                                      : DROP_REFUSED;
    case DRAG_ITEM_BAG_OTHER: {
        if (!gameMap || !links.itemValidate(item))
            return DROP_REFUSED;
        // A bag of 21 lets the item drop; with another value, such as 4, the drop is refused.
        const uint32_t bag = links.itemGetProvidedBag(item);
        return bag == NO_BAG ? DROP_ACCEPTED : DROP_REFUSED;
    }
    // The trade, skill and start menu kinds get an answer here but have no case in GmViewDrop, so
    // the view does nothing more when they are let go over the world.
    case DRAG_ITEM_TRADE: return DROP_ACCEPTED;
    case DRAG_SKILL:
        if (links.missionGetMap() != MISSION_MAP_OUTPOST)
            return DROP_REFUSED;
        // When the third word is 8 the answer already in the drag is kept, or refused if there is
        // none.
        return Word(drag->data, 2) != 8 ? DROP_ACCEPTED : (drag->accept ? *drag->accept : DROP_REFUSED);
    case DRAG_START_MENU: return 9;
    case DRAG_START_MENU_ICON: return 10;
    case DRAG_ITEM_ON_AGENT: {
        // Compared before the position is overwritten on the next step: hovering is allowed again
        // just when the mouse has really moved.
        if (state.mouse.x != drag->x || state.mouse.y != drag->y)
            state.flags |= GMVIEW_FLAG_HOVER_ALLOWED;
        state.mouse = {drag->x, drag->y};
        state.flags |= GMVIEW_FLAG_MOUSE_OVER | GMVIEW_FLAG_DROP_ON_AGENT;
        const AgentId hovered = links.avGetHover();
        // The hovered agent must be a gadget with the usable flag; another kind of agent, or none,
        // refuses the item.
        return hovered && links.avGetType(hovered) == AV_TYPE_GADGET &&
                       (links.avGetFlags(hovered) & AV_FLAG_USABLE_GADGET)
                   ? DROP_ON_AGENT
                   : DROP_REFUSED;
    }
    }
    return DROP_REFUSED;
}

// Carries out the drop. Gold and items go ahead on the exact answer their query gives, and a drag
// without an answer counts as refused.
void GmViewDrop(FrameId view, const FrameMsgDragTarget* drag) {
    const GmViewLinks& links = L();
    const int32_t      answer = drag->accept ? *drag->accept : DROP_REFUSED;
    const uint32_t     item = Word(drag->data, 0);
    switch (drag->kind) {
    case DRAG_FLAG:
        if (const FrameId compass = FrameGetChild(view, GMVIEW_CHILD_COMPASS)) {
            const Vec2 at = {drag->x, drag->y};
            FrameSendMsg(compass, COMPASS_MSG_PLACE_FLAG_AT_SCREEN, &at, nullptr);
        }
        break;
    case DRAG_GOLD:
        if (answer != DROP_ACCEPTED)
            break;
        // A single coin leaves no amount to choose, so it is dropped at once; from 2 up the dialog
        // asks.
        if (links.charGetGold() < 2)
            links.charDropGold(1);
        else
            GoldDialog(view);
        break;
    case DRAG_ITEM_BAG:
    case DRAG_ITEM_BAG_OTHER:
        if (answer == DROP_ACCEPTED)
            DropItem(view, item);
        break;
    case DRAG_ITEM_ON_AGENT:
        // Item and hovered agent are read anew, since either may have changed between the query
        // and the release.
        if (answer == DROP_ON_AGENT && links.itemValidate(item))
            if (const AgentId hovered = links.avGetHover())
                links.charItemUseOnAgent(hovered, item);
        break;
    }
}

// Routes a child's notification by its control code, then by its id. True means it was dealt with,
// which includes answers that turn out to have nothing to act on; false leaves it to the caller.
bool GmViewChildNotify(FrameId view, const FrameMsgNotify* notify) {
    const GmViewLinks& links = L();
    GmViewState&       state = GmViewGetState();
    const int32_t      code = notify->controlId;
    const uint32_t     id = notify->notifyId;
    if (code >= CHILD_START_ICON_FIRST && code <= CHILD_START_ICON_LAST) {
        const uint32_t item = (uint32_t)(code - CHILD_START_ICON_FIRST);
        switch (id) {
        case GM_START_MENU_ICON_NOTIFY_CLICK: GmViewRunStartMenuItem(view, item); return true;
        case GM_START_MENU_ICON_NOTIFY_REMOVE: GmStartMenuRemoveButton(item, view, code); return true;
        // Moving an icon creates it again at the new point under the same code. Without a point
        // nothing is made, but the notification is still consumed.
        case GM_START_MENU_ICON_NOTIFY_MOVE:
            if (notify->notifyData)
                GmStartMenuCreateButton(item, view, code, *(const Vec2*)notify->notifyData);
            return true;
        }
        return false;
    }
    switch (code) {
    case GMVIEW_CHILD_START_MENU:
        if (id == GM_START_MENU_NOTIFY_RUN) {
            GmViewRunStartMenuItem(view, (uint32_t)notify->notifyData);
            return true;
        }
        if (id == GM_START_MENU_NOTIFY_PLACE) {
            const GmStartMenuDrop* drop = (const GmStartMenuDrop*)notify->notifyData;
            // The item becomes a child code, so the bound keeps it inside the icon range tested at
            // the top of this function.
            if (drop && drop->item < START_MENU_ITEMS)
                GmStartMenuCreateButton(drop->item, view, GM_START_MENU_ICON_CODE + (int32_t)drop->item, drop->point);
            return true;
        }
        return false;
    case GMVIEW_CHILD_PARTY_READY:
        // The notice's OK: the battle dialog, and the mission status says
        // the party starts.
        if (id == UI_BOX_NOTIFY_DONE) {
            GmViewShowFloatingDialog(view, GMVIEW_DLG_PARTY_BATTLE, true, 0);
            if (const FrameId status = FrameGetChild(view, GMVIEW_CHILD_MISSION_STATUS))
                FrameSendMsg(status, GM_STATUS_MSG_LEADER, (const void*)(uintptr_t)1, nullptr);
            return true;
        }
        return false;
    case CHILD_LEAVE_OBSERVE:
        if (id == DLG_MSG_NOTIFY_BTN_YES) {
            UiMsgBroadcast<UI_MSG_LEAVE_OBSERVATION>();
            return true;
        }
        return false;
    case GMVIEW_CHILD_PARTY:
    case CHILD_PARTY_SPAWNED:
        // A player's close of the party window is not handled here and returns false; an
        // observer's hides or uncounts the frame.
        if (id == NOTIFY_PARTY_CLOSED && state.observer) {
            ObserverPartyClosed(view, code);
            return true;
        }
        if (id == NOTIFY_PARTY_SPAWN) {
            SpawnPartyFrame(view, notify);
            return true;
        }
        if (id == NOTIFY_PARTY_SELECT_MISSION && code == GMVIEW_CHILD_PARTY) {
            GmViewShowFloatingDialog(view, GMVIEW_DLG_SELECT_MISSION, true, notify->notifyData);
            return true;
        }
        return false;
    case CHILD_ITEM_DESTROY:
        // The box is gone once it answered: its item is read from the
        // notification's frame before anything else runs.
        if (id == DLG_MSG_NOTIFY_BTN_YES) {
            const uint32_t item = FrameGetUserData(notify->frameId);
            // The box may have stayed open through a change of map or the loss of the item, so
            // both are checked again.
            if (InGameMap() && links.itemValidate(item))
                links.charDropItem(item, 1);
            return true;
        }
        return false;
    case CHILD_QUIT:
        if (id == DLG_MSG_NOTIFY_BTN_YES) {
            LinksGet<UiLinks>().eventStop();
            return true;
        }
        return false;
    case CHILD_GOLD_DROP:
        if (id == 6) {
            // An amount of 0 drops nothing, yet the notification counts as handled.
            if (notify->notifyData)
                links.charDropGold((uint32_t)notify->notifyData);
            return true;
        }
        return false;
    case CHILD_ITEM_SPLIT:
        if (id == 6) {
            const uint32_t item = FrameGetUserData(notify->frameId);
            if (InGameMap() && notify->notifyData && links.itemValidate(item))
                links.charDropItem(item, (uint32_t)notify->notifyData);
            return true;
        }
        return false;
    case CHILD_LEVEL_PROGRESS:
        if (id == 6) {
            GmViewShowFloatingDialog(view, GMVIEW_DLG_DECK_BUILDER, true, 0);
            return true;
        }
        return false;
    case CHILD_ITEM_REMOVE:
    case CHILD_ITEM_GIVE:
    case CHILD_BAG_MOVE:
    case CHILD_BAG_SPLIT: return id == 6 && ItemConfirmNotify(view, code, notify);
    case CHILD_SALVAGE:
    case CHILD_IDENTIFY:
        // The server holds the salvage open until one of these answers.
        if (id == DLG_MSG_NOTIFY_BTN_YES) {
            // Yes differs between the two boxes, while No cancels in the same way for both.
            if (code == CHILD_SALVAGE)
                links.itemSalvageProceed();
            else
                links.itemSalvageConfirm();
            return true;
        }
        if (id == DLG_MSG_NOTIFY_BTN_NO) {
            links.itemSalvageCancel();
            return true;
        }
        return false;
    case CHILD_BAG_SPLIT_MOVE:
        if (id == GM_ITEM_SPLIT_NOTIFY_COUNT) {
            const uint32_t    item = FrameGetUserData(notify->frameId);
            GmItemSplitTarget target = {0, 0};
            // Three things must hold before the move: a count above zero, an item that still
            // exists, and a destination the dialog gives back.
            if (notify->notifyData && links.itemValidate(item) &&
                FrameSendMsg(notify->frameId, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target))
                links.itemMove(item, (uint32_t)notify->notifyData, (int)target.bagSlot, target.slot);
            return true;
        }
        return false;
    case GMVIEW_CHILD_TRADE:
        if (id == 6) {
            UiMsgBroadcast<UI_MSG_TRADE_REQUEST>({links.avSelectGetTarget()});
            return true;
        }
        return false;
    case GMVIEW_CHILD_WORLD_MAP:
        if (id == 6) {
            GmViewWorldMapClose(view);
            return true;
        }
        return false;
    }
    return false;
}
