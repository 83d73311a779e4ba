// The book reader's shared parts: the book context and page information,
// the bound book's page turner, the art, the buttons and the contents.
#pragma once

#include "vx/ui/game/book/book.h"

#include "base/rtl/math.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/const/constitem.h"

#include <stdint.h>

// ---- The book context (one, while the window exists) -------------------------

constexpr uint32_t BK_TEXT_NONE = 100298;
constexpr uint32_t BK_TEXT_CONTENTS = 71972;

struct BkContext {
    uint32_t            item = 0;
    uint32_t            book = ITEM_BOOKS;       // ITEM_BOOKS: none
    uint32_t            type = ITEM_BOOK_TYPES;  // ITEM_BOOK_TYPES: none
    uint32_t            artKind = 0;
    uint32_t            cipherFile = 0;
    uint32_t            titleText = BK_TEXT_NONE;
    uint32_t            pageCount = 0;  // page definitions + 1 (page 0 is the contents)
    uint32_t            pageMask = 0;   // bit i - 1: page i is in the book
    const ItemBookPage* pages = nullptr;
};

void       BkContextCreate();
void       BkContextDestroy();
BkContext* BkContextGet();  // null without a window
// Fills the context from the item; false (a log line, the context empty)
// when the item is no book, or of no type the reader knows.
bool       BkContextFill(uint32_t item);

struct BkPageInfo {
    uint32_t            index;
    uint32_t            holder;  // the carried item of this page's kind; 0 none
    bool                inBook;
    const wchar_t*      texts[4];  // title, title while missing, text, the scroll's text; "" none
    const ItemBookPage* def;       // null for the contents
};
BkPageInfo     BkPageGetInfo(uint32_t index);
// Text 71972 for the contents, the missing title for a missing page that has
// one, else the title.
const wchar_t* BkPageTitle(const BkPageInfo& info);
// The page (1-based) whose page item is this item's kind; 0 when none.
uint32_t       BkPageOfItem(uint32_t item);

// ---- The bound book's page turner ---------------------------------------------

constexpr float    BK_BOOK_WIDTH = 512, BK_BOOK_HEIGHT = 450, BK_HALF_WIDTH = 256;
constexpr uint32_t BK_DIR_BACKWARD = 0, BK_DIR_FORWARD = 1, BK_DIR_NONE = 2;
constexpr uint32_t BK_ZONE_NONE = 6;  // also: not dragging
constexpr uint32_t BK_TURN_FLAG_SOUND_EACH = 0x1;

struct BkSheetSlot {
    bool    front;
    int32_t page;  // -1 none
};

class BkPageTurner {
public:
    // The zone under a point in book units (y up): 0 to 3 the corners
    // (bottom-left, bottom-right, top-left, top-right), 4 and 5 the halves,
    // 6 outside.
    static uint32_t Zone(float x, float y);
    static bool     RightSide(uint32_t zone) { return zone == 1 || zone == 3 || zone == 5; }

    void SetPageCount(uint32_t count);
    void GoToNow(int32_t page);
    void GoTo(int32_t page);
    // A press: false when it starts no turn.
    bool Press(float x, float y, uint32_t nowMs);
    void Drag(float x);
    void Release(float x, float y, uint32_t nowMs);
    void Step(float dt);
    // The sheets' pages after a step; bit i of the result: sheet i changed page.
    uint32_t AssignSheets();
    bool     Dragging() const { return m_zone != BK_ZONE_NONE; }

    float              smoothing = 0.15f;
    float              edge = 0, target = 0, velocity = 0;
    uint32_t           flags = 0;
    uint32_t           direction = BK_DIR_NONE;
    int32_t            turning = -1;
    int32_t            pageCount = 1;
    int32_t            front = 0;
    int32_t            pageTarget = 0;
    BkSheetSlot        sheets[2] = {{true, -1}, {false, -1}};
    void (*sound)(uint32_t fileId) = nullptr;

private:
    void Play(uint32_t fileId) const {
        if (sound)
            sound(fileId);
    }
    uint32_t m_zone = BK_ZONE_NONE;
    float    m_pressX = 0, m_pressY = 0;
    uint32_t m_pressMs = 0;
};

// One half's place on a sheet for message 70 {edge, front, direction}.
struct BkHalfPlace {
    float x;       // left edge
    float width;   // visible width c
    float offset;  // content offset
    bool  shown;
};
void BkSheetPlaceHalves(float edge, bool front, uint32_t direction, BkHalfPlace* left, BkHalfPlace* right);

// ---- The frames -----------------------------------------------------------------

// A word passed as a message's payload.
inline const void* BkWord(uint32_t value) { return (const void*)(uintptr_t)value; }
// A static text (or markup text) in a text style, transparent to the mouse,
// that lays its parent out again when it changes (frameStyle adds styles).
FrameId BkTextCreate(FrameId parent, int32_t code, int32_t style, bool markup = false, uint32_t frameStyle = 0);
// A markup text in a text style inside a scrolling view whose bar wears the
// book's skin (it appears when the text is longer than the view); the view
// takes the markup's control messages.  Only the bar takes the mouse.
FrameId BkTextViewCreate(FrameId parent, int32_t code, int32_t style);
// The separator under a half's title (the interface's divider), and its
// place across the top of the margins m, which it takes from.
FrameId BkSeparatorCreate(FrameId parent, int32_t code);
void    BkSeparatorPlace(FrameId separator, FrameRectF* m);
// A frame across the top of the room `m` leaves, at its measured height;
// the room's top comes down below it.
void    BkPlaceTop(FrameId f, FrameRectF* m);
// The contents' list: a view of the book's skin over a frame list of
// contents entries whose item codes are their pages.
FrameId  BkListViewCreate(FrameId parent, int32_t code);
// Lists pages first .. last - 1 (entries kept where they exist, the others
// removed); each listed entry is told its page.
void     BkListViewSet(FrameId view, uint32_t first, uint32_t last);
FrameId  BkListViewEntry(FrameId view, uint32_t page);  // 0 when not listed
// An entry's insert or go-to coming out of the view: the page (notifyId set
// to the entry's notification), or 0 for any other notification.
uint32_t BkListViewPage(const FrameMsgNotify* n, uint32_t* notifyId);

int32_t BkBookProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkScrollProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkAlbumProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkTabletProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkSheetProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkPageHolderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkPageLeftProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkPageRightProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkTocProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkTocEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkSmallButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkPagePictureProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkScrollSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t BkViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t BK_VIEW_STYLE = 0x20100;  // vertical scrolling, the bar at the right

// Bound book children and messages.
constexpr int32_t  BK_BOOK_CHILD_SHEET0 = 0, BK_BOOK_CHILD_SHEET1 = 1;
constexpr int32_t  BK_BOOK_CHILD_CLOSE = 2, BK_BOOK_CHILD_CONTENTS = 3;
constexpr uint32_t BK_BOOK_MSG_GET_TURNER = 73;  // reply: const BkPageTurner** (diagnostics and tests)
constexpr uint32_t BK_BOOK_CURSOR = 134684;

// A sheet: children 0 and 1 the page halves (4 and 5 for the contents), 2
// and 3 the turn shadows.
constexpr int32_t  BK_SHEET_CHILD_LEFT = 0, BK_SHEET_CHILD_RIGHT = 1;
constexpr int32_t  BK_SHEET_CHILD_SHADOW0 = 2, BK_SHEET_CHILD_SHADOW1 = 3;
constexpr int32_t  BK_SHEET_CHILD_TOC_LEFT = 4, BK_SHEET_CHILD_TOC_RIGHT = 5;
constexpr uint32_t BK_SHEET_MSG_PLACE = 70;  // const BkSheetPlace*
constexpr uint32_t BK_SHEET_MSG_PAGE = 71;   // payload: the page (int32_t, -1 none)
struct BkSheetPlace {
    float    edge;
    uint32_t front;
    uint32_t direction;
};

// Sheet notifications up to the book.
constexpr uint32_t BK_SHEET_NOTIFY_ACTION = 6;
constexpr uint32_t BK_SHEET_NOTIFY_INSERT = 9;   // data: the page
constexpr uint32_t BK_SHEET_NOTIFY_TAKE_OUT = 10;
constexpr uint32_t BK_SHEET_NOTIFY_TOC_INSERT = 12;  // data: the page
constexpr uint32_t BK_SHEET_NOTIFY_GO_TO = 13;       // data: the page

// A page holder's content (child 0) is replaced by this message.
constexpr uint32_t BK_HOLDER_MSG_SET_CONTENT = 0x7FFFFFFF;
struct BkHolderContent {
    uint32_t  style;
    FrameProc proc;
    uintptr_t createParam;
};
// Page halves and the contents: 72 {page} or {first, last, side}.
constexpr uint32_t BK_PAGE_MSG_SHOW = 72;
struct BkTocDef {
    uint32_t first;
    uint32_t last;  // exclusive
    uint32_t side;  // or the scroll contents' mark
};
constexpr uint32_t BK_HALF_NOTIFY_INSERT = 6;    // right half: data the page
constexpr uint32_t BK_HALF_NOTIFY_ACTION = 7;    // left half's second button
constexpr uint32_t BK_HALF_NOTIFY_TAKE_OUT = 8;  // left half

// Contents entry and half.
constexpr uint32_t BK_TOC_ENTRY_MSG_PAGE = 70;
constexpr uint32_t BK_TOC_NOTIFY_INSERT = 6;  // data: the page
constexpr uint32_t BK_TOC_NOTIFY_GO_TO = 7;   // data: the page
constexpr int32_t  BK_TOC_ENTRY_CHILD_STATE = 0, BK_TOC_ENTRY_CHILD_TITLE = 1;
constexpr int32_t  BK_TOC_ENTRY_CHILD_LEADER = 2, BK_TOC_ENTRY_CHILD_NUMBER = 3;
constexpr int32_t  BK_TOC_CHILD_SEPARATOR = 0, BK_TOC_CHILD_PICTURE = 1, BK_TOC_CHILD_LIST = 2;
constexpr int32_t  BK_TOC_CHILD_TITLE = 3, BK_TOC_CHILD_NAME = 4;

// Small buttons: 81 {state}, 82 {image set}; state 3 follows the button.
constexpr uint32_t BK_SMALL_MSG_STATE = 81, BK_SMALL_MSG_SET = 82;
constexpr uint32_t BK_SMALL_STATE_FOLLOW = 3;
constexpr uint32_t BK_SMALL_SET_NONE = 5;
// The image drawn for a state and set; -1 for none (past the list's 15).
int32_t BkSmallButtonImage(uint32_t state, uint32_t set, bool disabledOrPushed, bool hovered);
constexpr uint32_t BK_BUTTON_STYLE_CLOSE = 0x800000, BK_BUTTON_STYLE_CONTENTS = 0x1000000;

// Page picture: 70 {texture file, file id, size (0 small, 1 large), dimmed}.
constexpr uint32_t BK_PICTURE_MSG_SET = 70;
struct BkPictureDef {
    uint32_t textureFile;
    uint32_t fileId;
    uint32_t large;
    uint32_t dimmed;
};
// The large picture's texture rectangle.
constexpr float BK_PICTURE_LARGE_U = 0.9375f, BK_PICTURE_LARGE_V = 0.64453125f;

// ---- Art --------------------------------------------------------------------

constexpr unsigned BK_ART_FILES = 11;
constexpr unsigned BK_ART_PAGE_SCROLL = 0, BK_ART_ROLLER = 1, BK_ART_SLOT = 2, BK_ART_LEFT = 3,
                   BK_ART_LEFT_SECOND = 4, BK_ART_MISSING = 5, BK_ART_RIGHT = 6, BK_ART_TABLET = 7,
                   BK_ART_SHADOW0 = 8, BK_ART_SHADOW1 = 9, BK_ART_CORNER = 10;
// Loads the arts of a book type (releasing the others).
void BkArtLoad(uint32_t type);
void BkArtRelease();
// Adds the art over rect (its width x height part from srcX, 0), mirrored
// when asked; nothing (an assertion) when it is not loaded.
void BkArtDraw(FrameId frameId, unsigned art, const FrameRectF& rect, Vec2 srcSize, bool mirror, unsigned layer,
               float srcX = 0);
// The page corner, 64 x 64, 2 above the bottom of a half: at the right edge of
// a right half, mirrored at the left of a left one, where it reaches past the
// half by the outset.
constexpr float BK_CORNER_OUTSET = 4;
void BkArtDrawCorner(FrameId frameId, bool left, const FrameRectF& rect);
