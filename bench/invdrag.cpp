// Dragging an item over a bag: with an item of the backpack on the cursor,
// each mouse move over a bag of 20 slots (half of them holding items) finds
// the slot under the cursor and asks it whether the item may drop there
// (the drag query: the slot's acceptance rules through the item client),
// in microseconds a move, against the same moves over 20 plain frames of
// the same places with nothing dragged (the frame system's hit test alone).
// Every move lands on another slot.  Goal: under 20 us a move.  The bench
// has no data archive; the device's commands are dropped.
#include "benchitem.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/event/event.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/ui/game/item/inv.h"

#include <vector>

#include <stdio.h>

namespace {

constexpr uint32_t INVENTORY = 9, BACKPACK = 100, TYPE_PLAIN = 5, DRAGGED = 1;
constexpr unsigned SLOTS = 20;

unsigned s_queries, s_moves;

int32_t CountQueries(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_DRAG_TARGET_OVER)
        ++s_queries;
    return FrameDefProc(hdr, payload, reply);
}

void Mouse(uint32_t event, uint32_t button, Vec2 at, uint32_t held) {
    const Vec2 screen = FrameGetScreenSize();
    EventMouse e = {button, 0, at.x / screen.x, at.y / screen.y, held, 0};
    FrameMouseEvent(event, &e, sizeof(e));
}

Vec2 Middle(FrameId slot) { return FrameMapPoint(slot, {INV_SLOT_WIDTH / 2, INV_SLOT_HEIGHT / 2}, 0); }

// Seconds a move over these points, each in turn.
double PerMove(const std::vector<Vec2>& points, uint32_t held) {
    return BenchSecondsPerCall([&](unsigned call) {
               for (unsigned i = 0; i < 100; ++i, ++s_moves)
                   Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, points[(call * 100 + i) * 7 % points.size()], held);
           }) /
           100;
}

}  // namespace

int main() {
    BenchUiSession ui(L"invdrag", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const BenchItemLinksInForce itemLinks;
    ItemCliSrvInventoryCreate(INVENTORY, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BACKPACK, SLOTS, 0);
    for (uint32_t slot = 0; slot < SLOTS; slot += 2) {
        BenchItemMake(DRAGGED + slot, TYPE_PLAIN);
        ItemCliSrvItemPlace(INVENTORY, DRAGGED + slot, BACKPACK, slot);
    }

    const FrameId bag = FrameCreate(0, 0, 1, InvBagProc, 0, nullptr);
    FrameSetRect(bag, {300, 200}, {211, 300});
    BenchFramePass();
    std::vector<Vec2> points;
    for (uint32_t slot = 0; slot < SLOTS; ++slot) {
        const FrameId frame = FrameGetChild(bag, INV_BAG_CHILD_SLOT_FIRST + (int32_t)slot);
        FrameAddClass(frame, CountQueries, 0);
        points.push_back(Middle(frame));
    }

    // The first slot's item picked up: pressed, then moved past the threshold.
    Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, points[0], 0);
    Mouse(EVENT_MOUSE_DOWN, 0, points[0], 1);
    Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, {points[0].x + 5, points[0].y}, 1);
    BenchFramePass();
    if (!FrameGetDragSource()) {
        printf("invdrag: the drag did not start\n");
        return 1;
    }
    s_queries = s_moves = 0;
    const double dragged = PerMove(points, 1);
    const double queries = s_moves ? (double)s_queries / s_moves : 0;
    Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, {10, 10}, 1);
    Mouse(EVENT_MOUSE_UP, 0, {10, 10}, 0);
    BenchFramePass();
    FrameDestroy(bag);
    BenchFramePass();

    // The same places as plain frames, nothing on the cursor.
    const FrameId panel = FrameCreate(0, 0, 2, nullptr, 0, nullptr);
    FrameSetRect(panel, {0, 0}, FrameGetScreenSize());
    for (unsigned i = 0; i < SLOTS; ++i) {
        const FrameId plain = FrameCreate(panel, 0, (int32_t)i, nullptr, 0, nullptr);
        FrameSetRect(plain, {points[i].x - INV_SLOT_WIDTH / 2, points[i].y - INV_SLOT_HEIGHT / 2},
                     {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
    }
    BenchFramePass();
    const double plain = PerMove(points, 0);
    FrameDestroy(panel);
    BenchFramePass();
    ItemCliReset();

    printf("Drag query a mouse move over a %u-slot bag: %7.2f us (%.2f queries a move; goal under 20 us: %s); "
           "the hit test alone over %u plain frames: %7.2f us; ratio %.1f\n",
           SLOTS, dragged * 1e6, queries, dragged * 1e6 < 20 ? "met" : "NOT MET", SLOTS, plain * 1e6,
           plain > 0 ? dragged / plain : 0);
    // Moves that asked no slot timed the hit test alone.
    return queries > 0 ? 0 : 1;
}
