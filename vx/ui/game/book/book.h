// The book reader ("Book", child 10 of the game view): a readable item opens
// as a bound book, a scroll, an album or a tablet, by its book's type.  The
// window keeps which item and book are open and turns what the reader does
// into the item client's requests: a book action, inserting a carried page
// item, taking a page out.  Message 70 toggles: the open item again closes
// the window.  Book indexes and page masks come with items from the server:
// an index past the books or a type past the four opens nothing (a log
// line), and mask bits past the book's pages are ignored.
#pragma once

#include "base/rtl/links.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  BK_CHILD_CODE = 10;  // of the game view
constexpr uint32_t BK_STYLE = 0x20;

// The window's and every book-type frame's control messages.
constexpr uint32_t BK_MSG_OPEN = 70;    // window: const BkOpen*; book types: opened or toggled
constexpr uint32_t BK_MSG_RELOAD = 71;  // the same item, its data changed
constexpr uint32_t BK_MSG_PAGES = 72;   // the carried page items changed
struct BkOpen {
    uint32_t item;
    uint32_t sound;  // archive file id played at the controlled character; 0 none
};

// A book-type frame's notifications to the window.
constexpr uint32_t BK_NOTIFY_CLOSE = 6;
constexpr uint32_t BK_NOTIFY_ACTION = 7;
constexpr uint32_t BK_NOTIFY_TAKE_OUT = 8;  // data: the page (1-based)
constexpr uint32_t BK_NOTIFY_INSERT = 9;    // data: the page (1-based)

// Sounds of the book, by archive file id.
constexpr uint32_t BK_SOUND_RELEASE = 332785;  // a slow or failed turn
constexpr uint32_t BK_SOUND_TURN = 332789;     // one page turned
constexpr uint32_t BK_SOUND_RIFFLE = 332791;   // several pages at once

int32_t BkMainProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// What the reader asks outside the interface.
struct BkLinks {
    // A 3-D sound at the controlled character.
    void (*agentSound)(uint32_t fileId);
};
template <> const BkLinks TLinks<BkLinks>::program;
