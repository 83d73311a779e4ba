// The bound book: a frame while a page turns (the turner's step, the sheets'
// assignment and the halves' placement on every timing message) against a
// frame of the same book at rest (the ratio).  The book is the 18-page one
// of the constant table with every page in it; an empty archive stands in
// for the art.  Goal: a turning frame under 0.2 ms.
#include "benchui.h"
#include "benchtime.h"

#include "vx/ui/game/book/bkint.h"

#include <stdio.h>

namespace {

constexpr uint32_t FULL_BOOK = 5;

bool Resting(FrameId book) {
    const BkPageTurner* t = nullptr;
    FrameSendMsg(book, BK_BOOK_MSG_GET_TURNER, nullptr, &t);
    return !t || (t->edge == t->target && t->front == t->pageTarget && t->turning < 0);
}

}  // namespace

int main() {
    BenchUiSession ui(L"book", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    const ItemBook* row = ConstItemGetBook(FULL_BOOK);
    BkContextCreate();
    BkContext* c = BkContextGet();
    c->book = FULL_BOOK;
    c->type = 0;
    c->pages = row->first;
    c->pageCount = (uint32_t)(row->end - row->first) + 1;
    c->pageMask = (1u << (c->pageCount - 1)) - 1;
    c->titleText = row->titleText;
    const FrameId book = FrameCreate(0, 0, 77, BkBookProc, 0, nullptr);
    FrameSetRect(book, Vec2{200, 150}, Vec2{BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
    FrameSendMsg(book, BK_MSG_OPEN, nullptr, nullptr);
    for (int i = 0; i < 10; ++i)
        BenchFramePass();

    // Pages 2 and 3 in turn: one sheet always turning.
    unsigned turns = 0, frames = 0;
    const double turning = BenchSecondsPerCall([&](unsigned) {
        if (Resting(book)) {
            const FrameId sheet = FrameGetChild(book, BK_BOOK_CHILD_SHEET0);
            FrameNotify(sheet, BK_SHEET_NOTIFY_GO_TO, 2 + (turns++ & 1), 0);
        }
        ++frames;
        BenchFramePass();
    });
    for (int i = 0; i < 600 && !Resting(book); ++i)
        BenchFramePass();
    const double idle = BenchSecondsPerCall([&](unsigned) { BenchFramePass(); });
    printf("bound book, 18 pages: a frame while a page turns %8.4f ms (%u turns in %u frames), a frame at rest "
           "%8.4f ms; ratio %.2f (goal: a turning frame under 0.2 ms)\n",
           turning * 1e3, turns, frames, idle * 1e3, idle > 0 ? turning / idle : 0);
    FrameDestroy(book);
    BenchFramePass();
    BkContextDestroy();
    BkArtRelease();
    // A book that never turned timed only its resting frames.
    return turns > 0 ? 0 : 1;
}
