// The vendor window: one tab page per service a non-player character offers
// (buying, selling, trading, crafting...), each page a window of its own
// that talks to the character client; the vendor item entry every page
// lists items with, and the quantity edit.
//
// A service record arrives as the character client's UiMsgAccum* struct of
// its kind; it lives only during the broadcast, so pages copy what they
// keep.  Kinds past the table or without a page are dropped with a log line.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- the window and its pages -------------------------------------------------

constexpr uint32_t VN_SERVICE_KINDS = 17;

constexpr uint32_t VN_MSG_ADD_SERVICE = 70;   // to the window; payload: const UiMsgAccumHeader*
constexpr uint32_t VN_MSG_PAGE_CHANGED = 70;  // to every page after a tab change; no payload
constexpr uint32_t VN_NOTIFY_CLOSE = 6;       // from a page: close the whole window

constexpr int32_t  VN_CHILD_PAGES = 0;  // the tab control
constexpr uint32_t VN_PAGES_STYLE = 0x2280;

// Completion sounds (archive file ids).
constexpr uint32_t VN_SOUND_TRANSACTION_DONE = 144759;
constexpr uint32_t VN_SOUND_COLLECT_DONE = 144760;
constexpr uint32_t VN_SOUND_SELL_DONE = 144761;
constexpr uint32_t VN_SOUND_CUSTOMIZE_DONE = 144762;

constexpr uint32_t VN_TEXT_EXIT = 967;

int32_t VnFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Whether a kind is a service at all: below 17 and not 7.
bool VnServiceOffered(uint32_t kind);
// The page procedure of a service kind; null past the table or for a kind
// without a page (7, and the services whose pages are not built).
FrameProc VnServicePage(uint32_t kind);
uint32_t  VnServiceTabText(uint32_t kind);
// The text a page shows for a transaction result code.
uint32_t VnTransactionResultText(uint32_t service, uint32_t code);
// The completion sound of a service's page; 0 for none.
uint32_t VnTransactionDoneSound(uint32_t service);

// ---- the quantity edit -------------------------------------------------------------

constexpr int32_t  VN_QUANTITY_CHILD_EDIT = 0;
constexpr int32_t  VN_QUANTITY_CHILD_SPINNER = 1;
constexpr int32_t  VN_QUANTITY_CHILD_LABEL = 2;
constexpr uint32_t VN_QUANTITY_MSG_GET = 70;       // reply: uint32_t*
constexpr uint32_t VN_QUANTITY_MSG_SET_STEP = 71;  // payload: the step (value)
constexpr uint32_t VN_QUANTITY_MSG_SET_MAX = 72;   // payload: the maximum (value)
constexpr uint32_t VN_QUANTITY_MSG_SET = 73;       // payload: the wanted value (value)
constexpr uint32_t VN_QUANTITY_NOTIFY_CHANGED = 6;  // data: the new value

// Optional create parameter.
struct VnQuantityCreate {
    uint32_t step;
    uint32_t max;
    uint32_t value;
};

// A wanted value kept to the edit's rule: the maximum at or above it (the
// maximum itself is not rounded), the step below it, else rounded down to a
// multiple of the step; a step of 0 counts as 1.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t max);
// Typed digits as an unsigned decimal number, saturating at 0xFFFFFFFF;
// no digits read as 0.
uint32_t VnQuantityParse(const wchar_t* text);

int32_t VnQuantityProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the item entry -----------------------------------------------------------------

constexpr uint32_t VN_ITEM_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_ITEM_STYLE_FORM = 0x2000;

constexpr int32_t VN_ITEM_CHILD_IMAGE = 0;
constexpr int32_t VN_ITEM_CHILD_SELECTION = 1;
constexpr int32_t VN_ITEM_CHILD_DESC = 2;
constexpr int32_t VN_ITEM_CHILD_NAME = 3;
constexpr int32_t VN_ITEM_CHILD_GOLD = 4;  // the priced entries'

constexpr uint32_t VN_ITEM_MSG_HIGHLIGHT_OFF = 70;
constexpr uint32_t VN_ITEM_MSG_HIGHLIGHT_ON = 71;
constexpr uint32_t VN_ITEM_MSG_FORGET = 72;
constexpr uint32_t VN_ITEM_MSG_GET_INFO = 73;  // reply: uint32_t* the item id
constexpr uint32_t VN_ITEM_MSG_GET_ID = 74;    // reply: uint32_t*
constexpr uint32_t VN_ITEM_MSG_SET = 75;       // payload: the item id (value)
constexpr uint32_t VN_ITEM_MSG_SET_COUNT = 76; // payload: the count shown in the name (value)
constexpr uint32_t VN_ITEM_MSG_QUANTITY = 77;  // priced entries; reply: uint32_t*

constexpr uint32_t VN_ITEM_NOTIFY_CLICKED = 7;
constexpr uint32_t VN_ITEM_NOTIFY_DOUBLE_CLICKED = 8;
constexpr uint32_t VN_ITEM_NOTIFY_AFFORDABLE = 9;   // data: 0 or 1
constexpr uint32_t VN_ITEM_NOTIFY_PRICE_FACTOR = 10; // data: float* preset to 1.0, the page answers

int32_t VnItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the merchant's pages -------------------------------------------------------------

constexpr int32_t VN_BUY_CHILD_BUY = 0;
constexpr int32_t VN_BUY_CHILD_EXIT = 1;
constexpr int32_t VN_BUY_CHILD_LIST = 2;
constexpr int32_t VN_BUY_CHILD_GOLD_INV = 3;
constexpr int32_t VN_BUY_CHILD_DETAIL = 4;
constexpr int32_t VN_BUY_CHILD_HELP = 5;
constexpr int32_t VN_BUY_CHILD_GOLD_LABEL = 6;
constexpr int32_t VN_BUY_CHILD_MESSAGE = 7;
constexpr int32_t VN_BUY_ITEM_CHILD_QUANTITY = 5;

// The most one buy may take: quantities travel as bytes.
constexpr uint32_t VN_BUY_MAX_QUANTITY = 255;

// One unit's price: round(2 x factor x value) in float; 0xFFFFFFFF (never
// affordable) for a factor that is not finite, negative, or a price past
// 32 bits.
uint32_t VnBuyUnitPrice(float factor, uint32_t value);
// The buy quantity edit's maximum for the gold carried: gold / unit, at
// least 1; capped at 250 for stackable items, 10 for others.
uint32_t VnBuyMaxQuantity(uint32_t gold, uint32_t unit, bool stackable);
// unit x quantity, saturating at 0xFFFFFFFF.
uint32_t VnPriceTotal(uint32_t unit, uint32_t quantity);

int32_t VnBuyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnBuyItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the player's inventory pane --------------------------------------------------------
//
// The equipped items and the five carried bags, each a section a row of
// toggles shows or hides; the page chooses the entries' procedure and which
// items to hide.

// True hides the item.
typedef bool (*VnItemFilter)(uint32_t item, uint32_t param);

struct VnPlayerInventoryCreate {
    uint32_t     selectStyle;  // the bag selector's style
    VnItemFilter filter;       // null: every item shows
    uint32_t     filterParam;
    FrameProc    itemProc;     // the entries' procedure; create param: const uint32_t* item id
};

constexpr uint32_t VN_PANE_EQUIPPED = 21;  // the equipped items' section, as a bag slot
constexpr uint32_t VN_PANE_BAGS = 5;       // carried bags 0 to 4

constexpr int32_t VN_PANE_CHILD_BAG_SELECT = 0;
constexpr int32_t VN_PANE_CHILD_GOLD_INV = 1;
constexpr int32_t VN_PANE_CHILD_LIST = 2;
constexpr int32_t VN_PANE_CHILD_GOLD_LABEL = 3;

constexpr uint32_t VN_PANE_MSG_GET_ENTRY = 70;  // payload: item id; reply: FrameId* (0 for none or equipped)
constexpr uint32_t VN_PANE_MSG_IS_SHOWN = 71;   // payload: item id; reply: uint32_t* 1 when it passes the filter

constexpr uint32_t VN_PANE_NOTIFY_DOUBLE_CLICKED = 6;  // data: the item id
constexpr uint32_t VN_PANE_NOTIFY_ADDED = 7;           // data: the item id
constexpr uint32_t VN_PANE_NOTIFY_SELECTED = 8;        // data: const uint32_t* item id, or 0 for none

// The list's page holds a heading and a section list per section, in the
// order equipped, bag 0 .. bag 4.
uint32_t VnPaneSectionCode(uint32_t bagSlot);
uint32_t VnPaneHeadingCode(uint32_t bagSlot);

constexpr uint32_t VN_TEXT_EQUIPPED = 1042;
constexpr uint32_t VN_TEXT_SECTION_EMPTY = 1041;

// The bag selector: one toggle per section (child code = the bag slot).
constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;  // the equipped toggle starts on
constexpr uint32_t VN_BAG_SELECT_MSG_IS_ON = 70;           // payload: bag slot; reply: uint32_t*
constexpr uint32_t VN_BAG_SELECT_NOTIFY_ON = 6;            // data: the bag slot
constexpr uint32_t VN_BAG_SELECT_NOTIFY_OFF = 7;           // data: the bag slot
constexpr uint32_t VN_BAG_TOGGLE_ART = 402340;             // 20 cells of 32 x 32 in 256 x 128

// The preference flag that keeps a carried bag's toggle; PREF_FLAGS for
// any other slot.
uint32_t VnBagPrefFlag(uint32_t bagSlot);
// The toggle's image: the slot's base plus its state.
uint32_t VnBagToggleImage(uint32_t bagSlot, bool enabled, bool pushed, bool on);

int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnBagSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnBagToggleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the merchant's sell page ------------------------------------------------------------

constexpr int32_t VN_SELL_CHILD_EXIT = 0;
constexpr int32_t VN_SELL_CHILD_SELL = 1;
constexpr int32_t VN_SELL_CHILD_DETAIL = 2;
constexpr int32_t VN_SELL_CHILD_PANE = 3;
constexpr int32_t VN_SELL_CHILD_HELP = 4;
constexpr int32_t VN_SELL_CHILD_MESSAGE = 5;
constexpr int32_t VN_SELL_CHILD_CONFIRM = 6;  // while asking
constexpr int32_t VN_SELL_ITEM_CHILD_QUANTITY_TEXT = 5;
constexpr int32_t VN_SELL_ITEM_CHILD_QUANTITY = 6;

// Whether selling the item asks first: customised, worn, or flagged
// 0x10 or 0x20000.
bool VnSellAsks(uint32_t item);
// What the merchant pays for one unit: the item's value.
uint32_t VnSellUnitValue(uint32_t item);

int32_t VnSellProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnSellItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the collector page ----------------------------------------------------------------

constexpr int32_t VN_COLLECT_CHILD_COUNT = 0;
constexpr int32_t VN_COLLECT_CHILD_REMAINING = 1;
constexpr int32_t VN_COLLECT_CHILD_DESC = 2;
constexpr int32_t VN_COLLECT_CHILD_IMAGE = 3;
constexpr int32_t VN_COLLECT_CHILD_LIST = 4;
constexpr int32_t VN_COLLECT_CHILD_DETAIL = 5;
constexpr int32_t VN_COLLECT_CHILD_EXCHANGE = 6;
constexpr int32_t VN_COLLECT_CHILD_EXIT = 7;
constexpr int32_t VN_COLLECT_CHILD_MESSAGE = 8;

// An exchange or a craft that would give more stacks than one request
// carries.
constexpr uint32_t VN_TEXT_TOO_MANY_STACKS = 976;

int32_t VnCollectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the crafting page and its element cache ------------------------------------------------
//
// While a crafting page exists the element cache holds, per element, the
// player's material stacks (items of type 11) sorted by quantity, smallest
// first, and their total.

constexpr uint32_t VN_ITEM_TYPE_MATERIAL = 11;

// Made from the carried items, or shared when a page made it already;
// each Create is matched by a Destroy.
void     VnElementCacheCreate();
void     VnElementCacheDestroy();
bool     VnElementCacheExists();
// The element's total; 0 past the elements or without a cache.
uint32_t VnElementCacheGetCount(uint32_t element);
// Cursor 0 starts at the smallest stack; after the last stack the cursor
// is -1, which then yields item 0.
uint32_t VnElementCacheNextItem(uint32_t element, int32_t* cursor);
// Each true when the cache changed: a material added (one already held is
// logged and left), a listed stack whose quantity or element changed
// (re-sorted; one that is no material any more leaves), a listed stack
// removed (its node freed for the next).
bool     VnElementCacheAddItem(uint32_t item);
bool     VnElementCacheUpdateItem(uint32_t item);
bool     VnElementCacheRemoveItem(uint32_t item);
// The element a listed item is counted under; ITEM_ELEMENTS (41) for none.
uint32_t VnElementCacheElementOf(uint32_t item);
// The node pool's size, its end mark included: freed nodes are reused.
uint32_t VnElementCachePoolSize();

constexpr int32_t VN_CRAFT_CHILD_CRAFT = 0;
constexpr int32_t VN_CRAFT_CHILD_EXIT = 1;
constexpr int32_t VN_CRAFT_CHILD_LIST = 2;
constexpr int32_t VN_CRAFT_CHILD_GOLD_INV = 3;
constexpr int32_t VN_CRAFT_CHILD_DETAIL = 4;
constexpr int32_t VN_CRAFT_CHILD_HELP = 5;
constexpr int32_t VN_CRAFT_CHILD_GOLD_LABEL = 6;
constexpr int32_t VN_CRAFT_CHILD_MESSAGE = 7;

constexpr int32_t VN_CRAFT_ITEM_CHILD_FORMULA = 4;
constexpr int32_t VN_CRAFT_ITEM_CHILD_GOLD = 5;
constexpr int32_t VN_CRAFT_ITEM_CHILD_QUANTITY = 6;  // the detail's
constexpr int32_t VN_CRAFT_ITEM_CHILD_SKILL_POINTS = 7;

constexpr uint32_t VN_CRAFT_ITEM_MSG_ELEMENT = 78;  // payload: the element (value); 41 every element
constexpr uint32_t VN_CRAFT_ITEM_MSG_COUNT = 79;    // reply: uint32_t* the largest craftable count

constexpr uint32_t VN_CRAFT_FORMULA_SLOTS = 4;
constexpr uint32_t VN_CRAFT_FORMULA_STYLE_DETAIL = 0x1000;  // the slots show their counts
constexpr uint32_t VN_CRAFT_FORMULA_STYLE_TIPS = 0x2000;    // the slots carry tips
constexpr uint32_t VN_CRAFT_SHOW_MSG = 70;  // the formula's, a slot's and the skill point cost's
struct VnCraftFormulaShow {
    uint32_t formula;
    uint32_t multiplier;
    uint32_t quantity;
};
struct VnCraftElementShow {
    uint32_t element;
    uint32_t needed;
    uint32_t available;
};
constexpr int32_t VN_CRAFT_ELEMENT_CHILD_COUNT = 0;
constexpr int32_t VN_CRAFT_ELEMENT_CHILD_IMAGE = 1;
constexpr int32_t VN_CRAFT_POINTS_CHILD_TEXT = 0;
constexpr int32_t VN_CRAFT_POINTS_CHILD_ICON = 1;

constexpr uint32_t VN_ELEMENT_ART = 199313;       // 16 x 16 element pictures on 128 x 128
constexpr uint32_t VN_ELEMENT_IMAGES = 41;
constexpr uint32_t VN_SKILL_POINT_ART = 402342;   // the skill point icon, 16 x 16
constexpr uint32_t VN_CRAFT_STAT_SKILL_POINTS = 13;

// The element's picture in the element images; -1 for none.
int32_t VnElementImage(uint32_t element);
// The largest count of a formula's item the player can pay for: by the
// gold, the skill points and each element held, then at most 1 for an
// item flagged 0x2, 250 for a stackable one and 10 for others.  0 (not
// craftable) for a multiplier or an element count of 0.
uint32_t VnCraftLargestCount(uint32_t formula, uint32_t multiplier, uint32_t itemFlags, uint32_t gold,
                             uint32_t skillPoints);

int32_t VnCraftProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnCraftItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnCraftElementProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnSkillPointCostProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the trader's pages ----------------------------------------------------------------

constexpr int32_t VN_TRADE_CHILD_QUOTE_BACKGROUND = 0;
constexpr int32_t VN_TRADE_BUY_CHILD_BUY = 1;
constexpr int32_t VN_TRADE_BUY_CHILD_EXIT = 2;
constexpr int32_t VN_TRADE_BUY_CHILD_PROFESSION_FIRST = 3;  // "profBtn0"
constexpr int32_t VN_TRADE_BUY_CHILD_PROFESSION_LAST = 13;  // "profBtn10"
constexpr int32_t VN_TRADE_BUY_CHILD_REQUEST = 14;
constexpr int32_t VN_TRADE_BUY_CHILD_MESSAGE = 15;
constexpr int32_t VN_TRADE_BUY_CHILD_GOLD_INV = 16;
constexpr int32_t VN_TRADE_BUY_CHILD_DETAIL = 17;
constexpr int32_t VN_TRADE_BUY_CHILD_LIST = 18;
constexpr int32_t VN_TRADE_BUY_CHILD_GOLD_LABEL = 19;
constexpr int32_t VN_TRADE_BUY_CHILD_HELP = 20;
constexpr int32_t VN_TRADE_BUY_CHILD_HELP_QUOTE = 21;

constexpr int32_t VN_TRADE_SELL_CHILD_EXIT = 1;
constexpr int32_t VN_TRADE_SELL_CHILD_REQUEST = 2;
constexpr int32_t VN_TRADE_SELL_CHILD_SELL = 3;
constexpr int32_t VN_TRADE_SELL_CHILD_MESSAGE = 4;
constexpr int32_t VN_TRADE_SELL_CHILD_DETAIL = 5;
constexpr int32_t VN_TRADE_SELL_CHILD_PANE = 6;
constexpr int32_t VN_TRADE_SELL_CHILD_HELP = 7;
constexpr int32_t VN_TRADE_SELL_CHILD_HELP_QUOTE = 8;

constexpr int32_t  VN_TRADE_ITEM_CHILD_GOLD_LABEL = 5;
constexpr int32_t  VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN = 6;
constexpr int32_t  VN_TRADE_SELL_ITEM_CHILD_QUANTITY = 7;
constexpr uint32_t VN_TRADE_ITEM_MSG_SET_PRICE = 77;  // payload: the price (value); 0 unknown
constexpr uint32_t VN_TRADE_ITEM_MSG_SET_UNIT = 78;   // sell entries; payload: the trade quantity (value)

constexpr uint32_t VN_TRADER_KIND_PROFESSIONS = 257;  // the buy page filters by profession
constexpr uint32_t VN_RESULT_NOT_OFFERED = 10;        // a quoted item the trader no longer has

// The profession button shared with the unlock pages: 81 its profession,
// 82 sets it (0 to 11).
constexpr uint32_t VN_PROFESSION_MSG_GET = 81;  // reply: uint32_t*
constexpr uint32_t VN_PROFESSION_MSG_SET = 82;  // payload: the profession (value)
constexpr uint32_t VN_PROFESSION_BUTTON_ART = 402341;  // 22 cells of 32 x 32 in 256 x 128

// The server's trade quantity, 0 read as 1 (it divides and bounds).
uint32_t VnTradeQuantity(uint32_t fromServer);
// Whether an item of a profession shows under the chosen one (0 also
// shows the unrestricted 11).
bool VnTradeProfessionShown(uint32_t itemProfession, uint32_t chosen);
uint32_t VnProfessionButtonImage(uint32_t profession);
// The trader-sell pane's filter: true hides an item the trader kind does
// not deal in.
bool VnTradeSellFilter(uint32_t item, uint32_t traderKind);

int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnTradeSellProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the customize page ------------------------------------------------------------

constexpr int32_t VN_CUSTOMIZE_CHILD_EXIT = 0;
constexpr int32_t VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1;
constexpr int32_t VN_CUSTOMIZE_CHILD_DETAIL = 2;
constexpr int32_t VN_CUSTOMIZE_CHILD_PANE = 3;
constexpr int32_t VN_CUSTOMIZE_CHILD_HELP = 4;
constexpr int32_t VN_CUSTOMIZE_CHILD_MESSAGE = 5;
constexpr int32_t VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED = 5;  // the list entries' tag
constexpr uint32_t VN_CUSTOMIZE_ITEM_MSG_SET_PRICE = 77;   // payload: the price (value)

constexpr uint32_t VN_TEXT_CUSTOMIZED = 979;
constexpr uint32_t VN_COLOR_NAME = 0xFFF0F0F0, VN_COLOR_UNAVAILABLE = 0xFFA0A0A0;

// The customize pane's filter: true hides an item that cannot be bound and
// is not bound already.
bool VnCustomizeFilter(uint32_t item, uint32_t param);

int32_t VnCustomizeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the skill trainer page -----------------------------------------------------------

constexpr int32_t VN_LEARN_CHILD_ACCEPT = 0;
constexpr int32_t VN_LEARN_CHILD_CANCEL = 1;
constexpr int32_t VN_LEARN_CHILD_MESSAGE = 2;
constexpr int32_t VN_LEARN_CHILD_LIST = 3;
constexpr int32_t VN_LEARN_CHILD_COST = 4;

constexpr uint32_t VN_DIALOG_LEARN_SKILL = 0x0A000000;  // | the skill id

// The trainer's price of the next skill: the index (stat 14 - stat 13 as
// the server keeps them) is 0 when 13 is the larger.
uint32_t VnLearnSkillPrice();

int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the reward points display -----------------------------------------------------------
//
// The points available (stat 11), or the cost of the unlock page's current
// choice and whether the points cover it.

constexpr uint32_t VN_POINTS_STYLE_COLOR = 0x1000;
constexpr uint32_t VN_POINTS_STYLE_AVAILABLE = 0x2000;
constexpr uint32_t VN_POINTS_MSG_AFFORDABLE = 70;  // cost mode; reply: uint32_t* 1 when the points cover it
constexpr uint32_t VN_POINTS_MSG_SET_COST = 71;    // payload: the cost (value)
constexpr uint32_t VN_POINTS_MSG_SET_KIND = 72;    // payload: the unlock kind (value)
constexpr uint32_t VN_UNLOCK_KIND_NONE = 4;        // kinds 0 and 1 items, 2 skill, 3 elite skill
constexpr int32_t  VN_POINTS_CHILD_TEXT = 0;
constexpr uint32_t VN_COLOR_SHORT = 0xFFFC423B, VN_COLOR_HIGHLIGHT = 0xFFFFEAB8;

int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the skill unlock page -----------------------------------------------------------------

constexpr int32_t VN_UNLOCK_SKILL_CHILD_UNLOCK = 1;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_CANCEL = 2;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_MESSAGE = 3;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_LIST = 4;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_POINTS = 5;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_COST = 6;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_HELP = 7;
constexpr int32_t VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST = 8;  // ten, professions 1 to 8, 10, 9
constexpr int32_t VN_UNLOCK_SKILL_CHILD_PROFESSION_LAST = 17;

constexpr uint32_t VN_DIALOG_UNLOCK_SKILL = 0x10000000;  // + the skill's low 16 bits, or + profession << 16
constexpr uint32_t VN_UNLOCK_SKILL_ELITE_COST = 3000, VN_UNLOCK_SKILL_COST = 1000;

int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the hero unlock page ----------------------------------------------------------------

constexpr int32_t VN_HERO_CHILD_INTRO = 0;
constexpr int32_t VN_HERO_CHILD_POINTS = 1;
constexpr int32_t VN_HERO_CHILD_COST = 2;
constexpr int32_t VN_HERO_CHILD_LIST = 3;
constexpr int32_t VN_HERO_CHILD_UNLOCK = 4;
constexpr int32_t VN_HERO_CHILD_CANCEL = 5;
constexpr int32_t VN_HERO_CHILD_MESSAGE = 6;

constexpr int32_t VN_HERO_LIST_CHILD_DETAIL = 0;
constexpr int32_t VN_HERO_LIST_CHILD_VIEW = 1;  // its page holds the entries, by hero id
constexpr int32_t VN_HERO_DETAIL_CHILD_DOLL = 0;
constexpr int32_t VN_HERO_DETAIL_CHILD_NAME = 1;
constexpr int32_t VN_HERO_DETAIL_CHILD_PROFESSION = 2;
constexpr int32_t VN_HERO_DETAIL_CHILD_DESC = 3;
constexpr int32_t VN_HERO_ENTRY_CHILD_TITLE = 0;
constexpr int32_t VN_HERO_ENTRY_CHILD_STATUS = 2;
constexpr int32_t VN_HERO_ENTRY_CHILD_SELECTION = 3;

constexpr uint32_t VN_HERO_LIST_MSG_ADD = 70;      // payload: const UiMsgHeroOfferEntry*
constexpr uint32_t VN_HERO_LIST_MSG_GET = 71;      // payload: hero id; reply: VnHeroDef*
constexpr uint32_t VN_HERO_LIST_MSG_UNLOCKED = 72; // payload: hero id
constexpr uint32_t VN_HERO_ENTRY_MSG_GET = 72;     // reply: VnHeroDef*
constexpr uint32_t VN_HERO_ENTRY_MSG_UNLOCKED = 73;
constexpr uint32_t VN_HERO_LIST_NOTIFY_ACTIVATE = 6;
constexpr uint32_t VN_HERO_LIST_NOTIFY_SELECTED = 7;  // data: the hero id, 0 for none

constexpr uint32_t VN_DIALOG_UNLOCK_HERO = 0x0E000000;  // + the hero id
constexpr uint32_t VN_TEXT_UNLOCKED = 1076;

// A listed hero: what its offer and the hero table say.
struct VnHeroDef {
    uint32_t hero;
    uint32_t profession;
    uint32_t appearance;   // the offer's second appearance word
    uint32_t appearance2;  // its first
    uint32_t cost;         // reward points
    uint32_t flags;        // VN_HERO_FLAG_UNLOCKED
};
constexpr uint32_t VN_HERO_FLAG_UNLOCKED = 0x2;

int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockHeroDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the account name page -----------------------------------------------------------------
//
// Which of the account's character names the account shows: the name is
// typed a second time before the choice is sent.

constexpr int32_t VN_NAME_CHILD_INTRO = 0;
constexpr int32_t VN_NAME_CHILD_LIST = 1;  // a view; its page holds the names
constexpr int32_t VN_NAME_CHILD_CANCEL = 2;
constexpr int32_t VN_NAME_CHILD_OK = 3;
constexpr int32_t VN_NAME_CHILD_CONFIRM = 4;
constexpr int32_t VN_NAME_CHILD_MESSAGE = 5;

constexpr int32_t VN_NAME_ENTRY_CHILD_SELECTION = 0;
constexpr int32_t VN_NAME_ENTRY_CHILD_NAME = 1;
constexpr int32_t VN_NAME_ENTRY_CHILD_TAG = 2;
constexpr uint32_t VN_NAME_ENTRY_MSG_GET = 72;  // payload: wchar_t[VN_NAME_CHARS + 1] filled

constexpr int32_t VN_NAME_CONFIRM_CHILD_PROMPT = 0;
constexpr int32_t VN_NAME_CONFIRM_CHILD_EDIT = 1;
constexpr int32_t VN_NAME_CONFIRM_CHILD_YES = 2;
constexpr int32_t VN_NAME_CONFIRM_CHILD_NO = 3;

constexpr uint32_t VN_NAME_CHARS = 20;
constexpr uint32_t VN_TEXT_NAME_SET = 58769;

struct VnNameEntryCreate {
    uint32_t       current;  // 1: the account shows this name now
    const wchar_t* name;
};

// The list's order: by the full name, a shorter name before a longer one
// it begins.
int VnNameCompare(const wchar_t* a, const wchar_t* b);

int32_t VnAccountNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnNameEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnNameConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the item unlock page ------------------------------------------------------------------

constexpr int32_t VN_UNLOCK_ITEM_CHILD_UNLOCK = 1;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_CANCEL = 2;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_MESSAGE = 3;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_DETAIL = 4;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_LIST = 5;  // a view; its page holds the groups, by group code
constexpr int32_t VN_UNLOCK_ITEM_CHILD_POINTS = 6;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_COST = 7;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_HELP = 8;
constexpr int32_t VN_UNLOCK_ITEM_CHILD_TYPE_FIRST = 9;  // twelve item-type buttons
constexpr int32_t VN_UNLOCK_ITEM_CHILD_TYPE_LAST = 20;

constexpr int32_t  VN_UNLOCK_GROUP_CHILD_HEADER = 0;
constexpr int32_t  VN_UNLOCK_GROUP_CHILD_LIST = 1;  // the entries, by item id
constexpr int32_t  VN_UNLOCK_ENTRY_CHILD_TAG = 4;
constexpr uint32_t VN_UNLOCK_GROUP_MSG_ADD = 72;       // payload: the item id (value)
constexpr uint32_t VN_UNLOCK_GROUP_MSG_SELECTED = 74;  // reply: uint32_t* the selected item, 0 for none
constexpr uint32_t VN_UNLOCK_GROUP_NOTIFY_ACTIVATE = 8;
constexpr uint32_t VN_UNLOCK_GROUP_NOTIFY_CLEARED = 9;
constexpr uint32_t VN_UNLOCK_GROUP_NOTIFY_ITEM = 10;  // data: the item id
constexpr uint32_t VN_UNLOCK_TYPE_MSG_GET = 81;       // reply: uint32_t*
constexpr uint32_t VN_UNLOCK_TYPE_MSG_SET = 82;       // payload: the item type (value)

constexpr uint32_t VN_DIALOG_UNLOCK_ITEM_TYPE = 0x0F000000;  // + the item type
constexpr uint32_t VN_UNLOCK_TYPE_NO_IMAGE = 24;             // an unknown type: no background
constexpr uint32_t VN_UNLOCK_TYPE_ART = 152635, VN_UNLOCK_TYPE_CHECK_ART = 152641, VN_UNLOCK_TYPE_HIGHLIGHT_ART = 152636;
// The item-type button's content layers: the background above the button's
// own (which is its engine layer for images), the check, the highlight.
constexpr unsigned VN_UNLOCK_TYPE_LAYER_IMAGE = 4, VN_UNLOCK_TYPE_LAYER_CHECK = 5, VN_UNLOCK_TYPE_LAYER_HIGHLIGHT = 8;

// The type button's background picture; VN_UNLOCK_TYPE_NO_IMAGE for a
// type without one.
uint32_t VnUnlockTypeImage(uint32_t itemType);
// The cost display's kind for an offered item: 0 for an upgrade for any
// item, 1 for one of the listed target types, else VN_UNLOCK_KIND_NONE.
uint32_t VnUnlockItemKind(uint32_t item);

int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockItemGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnUnlockItemTypeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the guild's pages ------------------------------------------------------------------
//
// A guild buys services, pledges faction points for its alliance, registers
// a name and a tag, and designs its tabard.  Every name from outside
// (players, guilds) enters their texts as a plain literal, never as markup.

constexpr uint32_t VN_GUILD_SERVICE_MASK = 0x7FFF;  // the 15 guild services
constexpr uint32_t VN_GUILD_SERVICE_NONE = 15;

// The offered or owned mask of a delivery, cut to the services there are.
inline uint32_t VnGuildServiceMask(uint32_t fromServer) { return fromServer & VN_GUILD_SERVICE_MASK; }
// A service's name text, description text and icon (0xFFFFFFFF none);
// 100298 (no text) for service 0 and past the table.
uint32_t VnGuildServiceNameText(uint32_t service);
uint32_t VnGuildServiceDescText(uint32_t service);
uint32_t VnGuildServiceIcon(uint32_t service);
uint32_t VnGuildServicePrice(uint32_t service);
// The Buy button's tip for a selected service: the owned text, the
// shortfall text, or null when it may be bought.
const wchar_t* VnGuildServiceBuyTip(uint32_t service, bool owned, uint32_t gold);

constexpr int32_t VN_GUILD_SERVICE_CHILD_INTRO = 0;
constexpr int32_t VN_GUILD_SERVICE_CHILD_BUY = 1;
constexpr int32_t VN_GUILD_SERVICE_CHILD_CANCEL = 2;
constexpr int32_t VN_GUILD_SERVICE_CHILD_LIST = 3;  // entries by service
constexpr int32_t VN_GUILD_SERVICE_CHILD_DETAIL = 4;
constexpr int32_t VN_GUILD_SERVICE_CHILD_MESSAGE = 5;

// The service entry (in the list, or the detail with VN_GUILD_ENTRY_STYLE_DETAIL).
constexpr uint32_t VN_GUILD_ENTRY_STYLE_DETAIL = 0x1000;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_ICON = 0;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_OWNED = 1;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_NAME = 2;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_DESC = 3;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_GOLD = 4;
constexpr int32_t  VN_GUILD_ENTRY_CHILD_SELECTION = 5;
constexpr uint32_t VN_GUILD_ENTRY_MSG_OWNED = 72;    // payload: 0 or 1
constexpr uint32_t VN_GUILD_ENTRY_MSG_SERVICE = 73;  // payload: the service
constexpr uint32_t VN_GUILD_ENTRY_MSG_GET_SERVICE = 74;  // reply: uint32_t*
struct VnGuildEntryCreate {
    uint32_t service;
    uint32_t owned;
};
constexpr uint32_t VN_GUILD_ICON_ART = 175137;  // 14 images of 64 x 64 on 256 x 256

int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildServiceEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The faction page.
constexpr uint32_t VN_GUILD_FACTION_POINTS = 5000;  // what one pledge gives
constexpr uint32_t VN_GUILD_FACTION_NONE = 4;       // no allegiance
// The status text: not in a guild, another allegiance, another alliance
// faction, else by the player's points of the page's faction.
uint32_t VnGuildFactionStatusText(uint32_t faction, bool inGuild, uint32_t allegiance, uint32_t allianceFaction,
                                  uint32_t points);

constexpr int32_t VN_GUILD_FACTION_CHILD_STATUS = 0;
constexpr int32_t VN_GUILD_FACTION_CHILD_POINTS = 1;
constexpr int32_t VN_GUILD_FACTION_CHILD_ADJUST = 2;
constexpr int32_t VN_GUILD_FACTION_CHILD_CANCEL = 3;
constexpr int32_t VN_GUILD_FACTION_CHILD_CONFIRM = 4;
constexpr int32_t VN_GUILD_FACTION_CHILD_MESSAGE = 5;

// The confirmation box: the player types the own name to pledge.
constexpr int32_t  VN_GUILD_CONFIRM_CHILD_TITLE = 0;
constexpr int32_t  VN_GUILD_CONFIRM_CHILD_PROMPT = 1;
constexpr int32_t  VN_GUILD_CONFIRM_CHILD_EDIT = 2;
constexpr uint32_t VN_GUILD_CONFIRM_MSG_CAN_EXECUTE = 70;  // reply: uint32_t*
constexpr uint32_t VN_GUILD_CONFIRM_MSG_SET_NAME = 71;     // payload: const wchar_t* the player's name
constexpr uint32_t VN_GUILD_CONFIRM_NOTIFY_MATCH = 6;      // data: 0 or 1
constexpr uint32_t VN_GUILD_CONFIRM_NOTIFY_EXECUTE = 7;
constexpr uint32_t VN_GUILD_CONFIRM_NOTIFY_NAME = 8;       // data: wchar_t[VN_GUILD_NAME_CHARS + 1] to fill
constexpr uint32_t VN_GUILD_NAME_CHARS = 20;

int32_t VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The register page.
constexpr uint32_t VN_GUILD_REGISTER_NAME_CHARS = 32;
constexpr uint32_t VN_GUILD_REGISTER_TAG_CHARS = 5;
constexpr int32_t  VN_GUILD_REGISTER_CHILD_REGISTER = 0;
constexpr int32_t  VN_GUILD_REGISTER_CHILD_CANCEL = 1;
constexpr int32_t  VN_GUILD_REGISTER_CHILD_NAMES = 2;  // a view holding the names panel
constexpr int32_t  VN_GUILD_REGISTER_CHILD_INFO = 3;
constexpr int32_t  VN_GUILD_REGISTER_CHILD_GOLD = 4;
constexpr int32_t  VN_GUILD_REGISTER_CHILD_MESSAGE = 5;

constexpr int32_t  VN_GUILD_NAMES_CHILD_NAME = 0;
constexpr int32_t  VN_GUILD_NAMES_CHILD_TAG = 1;
constexpr int32_t  VN_GUILD_NAMES_CHILD_NAME_LABEL = 2;
constexpr int32_t  VN_GUILD_NAMES_CHILD_TAG_LABEL = 3;
constexpr uint32_t VN_GUILD_NAMES_MSG_GET_NAME = 70;  // payload: characters (value); reply: wchar_t[chars + 1]
constexpr uint32_t VN_GUILD_NAMES_MSG_GET_TAG = 71;   // payload: characters (value); reply: wchar_t[chars + 1]
constexpr uint32_t VN_GUILD_NAMES_MSG_IS_VALID = 72;  // reply: uint32_t*
constexpr uint32_t VN_GUILD_NAMES_NOTIFY_CHANGED = 6;

int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildRegisterNamesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the guild tabard page -------------------------------------------------------------
//
// Seven words: background, pattern and emblem colours (colour id << 4 |
// brightness), pattern, shape, emblem, flags.

constexpr uint32_t VN_TABARD_WORDS = 7;

// A tabard from the server brought within its tables: colours to their
// packed byte, pattern modulo 9, shape modulo 32, the emblem within the
// emblems a player may choose; the flags as they came.
void VnTabardNormalize(const uint32_t* in, uint32_t* out);
// The pattern picker's arrows (child codes 2 to 5) from pattern and shape.
void VnTabardArrowStep(int32_t arrow, uint32_t* pattern, uint32_t* shape);
// The image of the arrow skin for its class flags, one lower while pushed.
uint32_t VnTabardArrowImage(uint32_t classFlags, bool pushed);

constexpr int32_t VN_TABARD_CHILD_HELP = 0;
constexpr int32_t VN_TABARD_CHILD_DOLL = 1;
constexpr int32_t VN_TABARD_CHILD_COLOR = 2;
constexpr int32_t VN_TABARD_CHILD_EMBLEM = 3;
constexpr int32_t VN_TABARD_CHILD_PATTERN = 4;
constexpr int32_t VN_TABARD_CHILD_ZOOM = 5;
constexpr int32_t VN_TABARD_CHILD_ACCEPT = 6;
constexpr int32_t VN_TABARD_CHILD_RANDOM = 7;
constexpr int32_t VN_TABARD_CHILD_CANCEL = 8;
constexpr int32_t VN_TABARD_CHILD_GOLD = 9;
constexpr int32_t VN_TABARD_CHILD_MESSAGE = 10;

// What the page asks of each picker, and its one notification.
constexpr uint32_t VN_TABARD_MSG_RANDOMIZE = 70;
constexpr uint32_t VN_TABARD_MSG_WRITE = 71;  // payload: uint32_t[7] the record to write into
constexpr uint32_t VN_TABARD_MSG_READ = 72;   // payload: const uint32_t[7] the record to take from
constexpr uint32_t VN_TABARD_NOTIFY_CHANGED = 6;
// The pickers' create parameter: the guild's current tabard (7 words), or null.

constexpr int32_t VN_TABARD_COLOR_CHILD_BACKGROUND = 0;
constexpr int32_t VN_TABARD_COLOR_CHILD_EMBLEM = 1;
constexpr int32_t VN_TABARD_COLOR_CHILD_PATTERN = 2;
constexpr int32_t VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3;
constexpr int32_t VN_TABARD_COLOR_CHILD_SWATCHES = 4;

constexpr int32_t VN_TABARD_PATTERN_CHILD_TEXT = 1;
constexpr int32_t VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2;
constexpr int32_t VN_TABARD_PATTERN_CHILD_LEFT = 3;
constexpr int32_t VN_TABARD_PATTERN_CHILD_RIGHT = 4;
constexpr int32_t VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5;

constexpr int32_t  VN_TABARD_EMBLEM_CHILD_VIEW = 0;  // a view whose page lists the emblems by index
constexpr uint32_t VN_TABARD_EMBLEM_TIMER = 1;
constexpr float    VN_TABARD_EMBLEM_TIMER_SECONDS = 0.1f;
constexpr uint32_t VN_TABARD_ENTRY_MSG_SELECT = 70;  // payload: 0 or 1
constexpr uint32_t VN_TABARD_ENTRY_MSG_GET_SELECTED = 71;  // reply: uint32_t*
constexpr uint32_t VN_TABARD_ENTRY_MSG_GET_TEXTURE = 72;   // reply: HGrTexture*, the emblem's own (null: none)
constexpr uint32_t VN_TABARD_ENTRY_NOTIFY_CLICKED = 6;

constexpr uint32_t VN_TABARD_ARROW_ART = 111776;   // 10 images of 21 x 21 on 128 x 64
constexpr uint32_t VN_TABARD_LAYOUT_ART = 61201;   // 3 images of 64 x 64

int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildTabardEmblemEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t VnGuildTabardArrowSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// For the tests and the benchmark: emblem entries holding a texture.
uint32_t VnTabardEmblemTextureCount();
