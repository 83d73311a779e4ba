// The start menu: the game view's launcher for the player's windows and
// commands.  The start button (game-view child 110) opens a popup list of
// the items, grouped by dividers; any entry can be dragged onto the game
// view, where it stays as a 24 x 24 icon (child GM_START_MENU_ICON_CODE +
// item) until dragged back onto the button.  Icon places persist in the
// items' window preferences.  The menu never opens a window itself: its
// frames notify their parent, and the game view runs the item.
//
// The item functions also gate the game view's key actions: a key bound to
// items of which none is available does nothing.
#pragma once

#include "base/rtl/links.h"
#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Items 0 to 16; the count also means "no item".
constexpr uint32_t START_MENU_ITEMS = 17;
// A key action's OS key when none is bound.
constexpr uint32_t GM_START_MENU_NO_KEY = 117;
// Child code of item n's icon on the game view: this + n.
constexpr int32_t GM_START_MENU_ICON_CODE = 114;
// Child code of the popup list on the start button.
constexpr int32_t GM_START_MENU_CHILD_LIST = 0;
// Children of an entry.
enum : int32_t {
    GM_START_MENU_ENTRY_ICON = 0,
    GM_START_MENU_ENTRY_SELECTION = 1,
    GM_START_MENU_ENTRY_NAME = 2,
    GM_START_MENU_ENTRY_KEY = 3,
};

// Control messages.
constexpr uint32_t GM_START_MENU_LIST_MSG_CHOOSE = 70;  // payload: const Vec2* in list coordinates
constexpr uint32_t GM_START_MENU_LIST_MSG_HOVER = 71;   // payload: const Vec2*; reply: uint32_t* item (17 none)
constexpr uint32_t GM_START_MENU_ENTRY_MSG_HIGHLIGHT = 70;  // payload: 0 or 1
constexpr uint32_t GM_START_MENU_MSG_TOGGLE = 81;           // to the start button: open or close the list
constexpr uint32_t GM_START_MENU_ICON_MSG_DRAG_MODEL = 81;  // payload: const GmStartMenuDragModel*; reply: HGrModel*
constexpr uint32_t GM_START_MENU_ICON_MSG_HIGHLIGHT = 82;   // payload: 0 or 1

struct GmStartMenuDragModel {
    float width, height;
    float offsetX, offsetY;
};

// Notifications (FrameNotify).  The start button to the game view: PLACE
// with data a const GmStartMenuDrop* in game-view coordinates, RUN with the
// item.  An icon to its parent: REMOVE (dropped onto the start button),
// HOVER (data 1 entered, 0 left), MOVE (data a const Vec2*, the icon's new
// corner in the parent's coordinates); its click is the button's 6.
enum : uint32_t {
    GM_START_MENU_NOTIFY_PLACE = 9,
    GM_START_MENU_NOTIFY_RUN = 10,
    GM_START_MENU_ICON_NOTIFY_CLICK = 6,
    GM_START_MENU_ICON_NOTIFY_REMOVE = 9,
    GM_START_MENU_ICON_NOTIFY_HOVER = 10,
    GM_START_MENU_ICON_NOTIFY_MOVE = 11,
};
struct GmStartMenuDrop {
    uint32_t item;
    Vec2     point;
};

// Drag kinds: an entry dragged out of the list, a placed icon.  The drag
// data is the item (uint32_t).  Targets answer: the start button
// GM_START_MENU_DROP_REMOVE to an icon, an icon GM_START_MENU_DROP_MOVE.
constexpr uint32_t GM_START_MENU_DRAG_ENTRY = 9;
constexpr uint32_t GM_START_MENU_DRAG_ICON = 10;
constexpr int32_t  GM_START_MENU_DROP_REMOVE = 9;
constexpr int32_t  GM_START_MENU_DROP_MOVE = 10;

// Art (archive file ids): the button's four states (128 x 27 each from
// 128 x 128), the list's border, the icon sheet (24 x 24 cells, four per
// item's group), and the cursors of dragging.
constexpr uint32_t GM_START_MENU_ART_BUTTON = 402201;
constexpr uint32_t GM_START_MENU_ART_BORDER = 402202;
constexpr uint32_t GM_START_MENU_ART_ICONS = 402203;
constexpr uint32_t GM_START_MENU_ART_CURSOR_GRAB = 402204;
constexpr uint32_t GM_START_MENU_ART_CURSOR_DROP = 402205;
constexpr uint32_t GM_START_MENU_ART_CURSOR_NO_DROP = 402206;

// What the item functions read: the map, the player's privileges, the
// party and the score history.  The program row binds the mission, party
// and character clients.
struct GmStartMenuLinks {
    uint32_t (*missionGetMap)();
    bool (*missionIsObserver)();
    bool (*missionIsDeveloper)();
    bool (*missionIsGameMaster)();
    uint32_t (*missionGetMapFlags)();
    uint32_t (*missionGetMapType)();
    bool (*missionIsChapter5Map)();
    uint32_t (*partyGetId)();
    uint32_t (*scoreEnumTeams)(unsigned* cursor);  // 0: no more
};
template <> const GmStartMenuLinks TLinks<GmStartMenuLinks>::program;

// ---- Items (each asserts "item < START_MENU_ITEMS") -------------------------

// The window preference (35 to 50) that holds the item's icon place.
unsigned       GmStartMenuItemGetPref(uint32_t item);
// The item's name, a coded text (temporary, as TextEncode gives it).
const wchar_t* GmStartMenuItemGetText(uint32_t item);
// Listed (every visibility rule passes), choosable (every enabling rule
// passes), and both with the party search also needing a party.
bool GmStartMenuItemIsShown(uint32_t item);
bool GmStartMenuItemIsEnabled(uint32_t item);
bool GmStartMenuItemIsAvailable(uint32_t item);
// The item's key action and the first OS key bound to it
// (GM_START_MENU_NO_KEY when none); either output may be null.
void GmStartMenuItemGetKey(uint32_t item, uint32_t* keyAction, uint32_t* osKey);
// The items of a key action in turn: the *index-th one (counting from 0 in
// item order), advancing *index; START_MENU_ITEMS when there is none left.
uint32_t GmStartMenuItemFromKey(uint32_t keyAction, unsigned* index);

// ---- Icons ---------------------------------------------------------------------

// The item's preference says an icon is placed.
bool GmStartMenuIconIsPlaced(uint32_t item);
// The icon as child `code` of parent, placed from the item's preference
// (an old child of that code goes first).
void GmStartMenuCreateIcon(uint32_t item, FrameId parent, int32_t code);
// The icon at point (its lower-left corner in the parent's coordinates),
// anchored to the parent's nearest edges, its place stored in the item's
// preference as placed.
void GmStartMenuCreateButton(uint32_t item, FrameId parent, int32_t code, Vec2 point);
// The icon destroyed and the item's preference stored as not placed.
void GmStartMenuRemoveButton(uint32_t item, FrameId parent, int32_t code);
// The anchors (FRAME_ANCHOR_*) of a size x at pos inside a parent of
// parentSize: per axis the nearer edge, or none when the centre is nearer
// still.
uint32_t GmStartMenuNearestAnchors(Vec2 pos, Vec2 size, Vec2 parentSize);

// ---- Frames ----------------------------------------------------------------------

int32_t GmStartMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply);       // the start button
int32_t GmStartMenuListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);   // the popup
int32_t GmStartMenuEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);  // create param: the item
int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply);   // create param: the item

// The popup's rows in order, START_MENU_ITEMS marking a divider.
constexpr unsigned GM_START_MENU_ROWS = 20;
extern const uint8_t g_gmStartMenuOrder[GM_START_MENU_ROWS];
