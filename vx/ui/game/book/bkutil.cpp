// The bound book's page turner: the x of the turning sheet's edge follows
// the pointer while dragging and a critically damped spring otherwise; a
// turn that reaches its edge moves the front page, and several pages turn
// one after another.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"

#include <math.h>

namespace bkutil {

constexpr float    CORNER = 64;
constexpr float    SMOOTHING_DRAG = 0.15f, SMOOTHING_GO = 0.1f;
// A spring only nears its target, so Step calls the edge landed once it is within this distance
// and sets it exactly there.
constexpr float    SNAP = 1;
constexpr float    COMPLETE_LEFT = 0.35f * BK_BOOK_WIDTH;   // 179.2: a left drag past here turns
constexpr float    COMPLETE_RIGHT = 0.65f * BK_BOOK_WIDTH;  // 332.8: a right drag before here turns
constexpr uint32_t QUICK_MS = 1000;
constexpr int32_t  JUMP = 3;  // pages further than this are jumped to, less three

float Clamp(float x) { return x < 0 ? 0 : x > BK_BOOK_WIDTH ? BK_BOOK_WIDTH : x; }

}  // namespace bkutil

using namespace bkutil;

uint32_t BkPageTurner::Zone(float x, float y) {
    struct Rect {
        float x0, y0, x1, y1;
    };
    // Order matters because the first match wins: the corners, 0 to 3, also lie inside the halves,
    // 4 and 5, and must be tested before them. The upper bounds are exclusive, so x = 512 is in no
    // zone.
    static const Rect ZONES[6] = {
        {0, 0, CORNER, CORNER},
        {BK_BOOK_WIDTH - CORNER, 0, BK_BOOK_WIDTH, CORNER},
        {0, BK_BOOK_HEIGHT - CORNER, CORNER, BK_BOOK_HEIGHT},
        {BK_BOOK_WIDTH - CORNER, BK_BOOK_HEIGHT - CORNER, BK_BOOK_WIDTH, BK_BOOK_HEIGHT},
        {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT},
        {BK_HALF_WIDTH, 0, BK_BOOK_WIDTH, BK_BOOK_HEIGHT},
    };
    for (uint32_t z = 0; z < 6; ++z)
        if (x >= ZONES[z].x0 && x < ZONES[z].x1 && y >= ZONES[z].y0 && y < ZONES[z].y1)
            return z;
    return BK_ZONE_NONE;
}

void BkPageTurner::SetPageCount(uint32_t count) {
    // A count of zero becomes one, so page 0 remains a valid front page.
    pageCount = count ? (int32_t)count : 1;
    if (front >= pageCount || pageTarget >= pageCount)
        GoToNow(0);
}

void BkPageTurner::GoToNow(int32_t page) {
    if (!ALWAYS_TEXT(page >= 0 && page < pageCount, "m_pageTarget < m_pageCount"))
        page = 0;
    // With edge equal to target and front equal to pageTarget, Step finds nothing left to move or
    // turn.
    edge = target = 0;
    velocity = 0;
    front = pageTarget = page;
    turning = -1;
    direction = BK_DIR_NONE;
    smoothing = SMOOTHING_GO;
    flags = 0;
}

void BkPageTurner::GoTo(int32_t page) {
    if (!ALWAYS_TEXT(page >= 0 && page < pageCount, "m_pageTarget < m_pageCount") || Dragging())
        return;
    if (page == front && pageTarget == front)
        return;
    // A far page is reached by landing three short of it and turning the rest. From page 2 to page
    // 10, front becomes 7 and then 8, 9 and 10 turn one by one.
    if (page - front > JUMP)
        GoToNow(page - JUMP);
    else if (front - page > JUMP)
        GoToNow(page + JUMP);
    pageTarget = page;
    smoothing = SMOOTHING_GO;
    // Read after the jump above, which clears turning. A turn still under way keeps its edge and
    // velocity, so the sheet goes on from where it is; otherwise the edge starts at the side the
    // sheet lifts from.
    const bool running = turning >= 0;
    if (page > front) {
        target = 0;
        if (!running)
            edge = BK_BOOK_WIDTH;
        direction = BK_DIR_FORWARD;
        turning = front + 1;
    } else if (page < front) {
        target = BK_BOOK_WIDTH;
        if (!running)
            edge = 0;
        direction = BK_DIR_BACKWARD;
        turning = front - 1;
    } else {
        return;
    }
    // Measured from the front page after any jump, so a jump gives exactly 3 and plays one riffle
    // for the whole run. For one or two pages, the flag makes Step play a turn sound for each
    // further sheet.
    const int32_t distance = page > front ? page - front : front - page;
    if (distance < JUMP) {
        flags |= BK_TURN_FLAG_SOUND_EACH;
        Play(BK_SOUND_TURN);
    } else {
        flags &= ~BK_TURN_FLAG_SOUND_EACH;
        Play(BK_SOUND_RIFFLE);
    }
}

bool BkPageTurner::Press(float x, float y, uint32_t nowMs) {
    const uint32_t zone = Zone(x, y);
    // A new drag has to wait until front has caught up with pageTarget. A sheet that is falling
    // back leaves the two equal, so it can be grabbed again.
    if (zone == BK_ZONE_NONE || Dragging() || front != pageTarget)
        return false;
    if (RightSide(zone)) {
        if (front + 1 >= pageCount)
            return false;
        turning = front + 1;
        edge = BK_BOOK_WIDTH;
        direction = BK_DIR_FORWARD;
    } else {
        if (front == 0)
            return false;
        turning = front - 1;
        edge = 0;
        direction = BK_DIR_BACKWARD;
    }
    velocity = 0;
    flags = 0;
    smoothing = SMOOTHING_DRAG;
    // Only the target goes to the pointer; the edge starts at the book's side and Step brings it
    // over, which keeps the sheet from jumping.
    target = Clamp(x);
    m_zone = zone;
    m_pressX = x;
    m_pressY = y;
    m_pressMs = nowMs;
    return true;
}

void BkPageTurner::Drag(float x) {
    if (Dragging())
        target = Clamp(x);
}

void BkPageTurner::Release(float x, float y, uint32_t nowMs) {
    if (!Dragging())
        return;
    uint32_t released = Zone(x, y);
    if (released == BK_ZONE_NONE)
        released = x < BK_HALF_WIDTH ? 4 : 5;
    const bool right = RightSide(m_zone);
    const bool corner = m_zone < 4 && released == m_zone;
    // Releasing in the corner that was pressed turns the page without any drag. Otherwise distance
    // decides: a right press let go at x = 300 turns, at 400 it falls back.
    const bool complete = corner || (!right && x > COMPLETE_LEFT) || (right && x < COMPLETE_RIGHT);
    if (complete) {
        // Within range because Press refused a side with no page beyond it. front itself changes
        // only when Step sees the edge land.
        pageTarget = right ? front + 1 : front - 1;
        target = right ? 0 : BK_BOOK_WIDTH;
    } else {
        pageTarget = front;
        target = right ? BK_BOOK_WIDTH : 0;
    }
    // The unsigned difference stays correct when the millisecond counter wraps between press and
    // release.
    Play(complete && nowMs - m_pressMs < QUICK_MS ? BK_SOUND_TURN : BK_SOUND_RELEASE);
    m_zone = BK_ZONE_NONE;
}

void BkPageTurner::Step(float dt) {
    if (edge != target) {
        if (dt > 0 && isfinite(dt))
            edge = MathSmoothDamp(edge, target, &velocity, smoothing, dt);
        // Written as a negated >= so that a NaN edge also counts as landed and is replaced by the
        // target. This check runs even when dt was unusable and the spring was skipped.
        if (!(fabsf(edge - target) >= SNAP)) {
            edge = target;
            velocity = 0;
        }
    }
    // During a drag the edge may reach the pointer, but that must not turn a page; only a released
    // or requested turn goes on from here.
    if (Dragging() || edge != target)
        return;
    if (front == pageTarget) {
        // A settled turn, or one that fell back: no sheet turns any more.
        turning = -1;
        direction = BK_DIR_NONE;
        return;
    }
    // One landing moves front by one page. If more remain, the edge goes back to the starting side
    // for the next sheet, so a run from 7 to 10 passes through here three times.
    if (pageTarget > front) {
        ++front;
        if (front == pageTarget) {
            turning = -1;
            direction = BK_DIR_NONE;
        } else {
            edge = BK_BOOK_WIDTH;
            target = 0;
            turning = front + 1;
            direction = BK_DIR_FORWARD;
            if (flags & BK_TURN_FLAG_SOUND_EACH)
                Play(BK_SOUND_TURN);
        }
    } else {
        --front;
        if (front == pageTarget) {
            turning = -1;
            direction = BK_DIR_NONE;
        } else {
            edge = 0;
            target = BK_BOOK_WIDTH;
            turning = front - 1;
            direction = BK_DIR_BACKWARD;
            if (flags & BK_TURN_FLAG_SOUND_EACH)
                Play(BK_SOUND_TURN);
        }
    }
    // The next sheet starts from rest instead of inheriting speed from the last one.
    velocity = 0;
    ASSERT(front < pageCount);
}

// Gives the two sheets their pages, leaving a page on the sheet that already holds it, and returns
// a bit for each sheet whose page changed. With sheet 0 on page 3 and sheet 1 on page 4, landing
// on 4 while 5 starts to turn makes sheet 1 the front, puts 5 on sheet 0 and returns 1.
uint32_t BkPageTurner::AssignSheets() {
    const int32_t before[2] = {sheets[0].page, sheets[1].page};
    int32_t       frontSheet = -1, turnSheet = -1;
    for (int32_t s = 0; s < 2; ++s) {
        if (turning >= 0 && sheets[s].page == turning && turnSheet < 0)
            turnSheet = s;
        else if (sheets[s].page == front && frontSheet < 0)
            frontSheet = s;
    }
    // When no sheet holds the front page, it takes the one not claimed by the turning page, or
    // failing that the sheet that was already in front.
    if (frontSheet < 0)
        frontSheet = turnSheet == 0 ? 1 : turnSheet == 1 ? 0 : (sheets[1].front ? 1 : 0);
    if (turning >= 0 && turnSheet < 0)
        turnSheet = 1 - frontSheet;
    ASSERT(frontSheet != turnSheet);
    sheets[frontSheet] = {true, front};
    const int32_t other = 1 - frontSheet;
    // Page -1 marks the second sheet as empty while nothing turns.
    sheets[other] = {false, turning >= 0 ? turning : -1};
    uint32_t changed = 0;
    for (int32_t s = 0; s < 2; ++s)
        if (sheets[s].page != before[s])
            changed |= 1u << s;
    return changed;
}

// Splits a sheet into two halves of equal width c. The front sheet fills the book and ignores x; a
// turning one is squeezed between the edge and the side it comes from, and halves 8 or narrower
// are hidden.
void BkSheetPlaceHalves(float x, bool front, uint32_t direction, BkHalfPlace* left, BkHalfPlace* right) {
    float c = 0, lx = 0, rx = 0;
    bool  any = true;
    if (front) {
        c = BK_HALF_WIDTH, lx = 0, rx = BK_HALF_WIDTH;
    } else if (direction == BK_DIR_FORWARD) {
        // The sheet spans x to the right side: at x = 312, c is 100, with the halves at 312 and
        // 412. It grows to full width as x falls to 0.
        c = (BK_BOOK_WIDTH - x) / 2, lx = x, rx = x + c;
    } else if (direction == BK_DIR_BACKWARD) {
        // Mirrored, the sheet spans 0 to x: at x = 200 the halves start at 0 and 100.
        c = x / 2, lx = 0, rx = c;
    } else {
        any = false;
    }
    // A turning sheet shows each half's outer part: the left half from its
    // left edge, the right half up to its right edge.
    const float offset = front ? 0 : c - BK_HALF_WIDTH;
    *left = {lx, c, 0, any && c > 8};
    *right = {rx, c, offset, any && c > 8};
}
