// Seeds of the item client's fuzz target: inventory sessions and the bag
// lifetimes the tests script (the record format is in
// fuzz/targets/itemops.cpp).
#include "fuzz/seed/seed.h"

#include <initializer_list>
#include <stdint.h>
#include <vector>

namespace {

enum Op : uint8_t {
    GENERAL = 0, DETAIL, DESTROY, INV_CREATE, INV_DESTROY, BAG_ADD, BAG_INSTALL, BAG_UNINSTALL, BAG_REMOVE,
    BAG_COMPACT, BAG_RESIZE, BAG_SWAP, PLACE, MOVE, REMOVE, SWAP, GOLD, SET_SET, SET_CURRENT, HELD, LOADOUT, RESET, ASK,
    NOTIFY,
};

struct Script {
    std::vector<uint8_t> bytes;
    Script& Add(Op op, std::initializer_list<uint8_t> args) {
        bytes.push_back(op);
        unsigned n = 0;
        for (uint8_t a : args) {
            bytes.push_back(a);
            ++n;
        }
        for (; n < 5; ++n)
            bytes.push_back(0);
        return *this;
    }
    // An item with its detail: type, and flag bits (1 composite, 2 two-handed).
    Script& Item(uint8_t id, uint8_t type, uint8_t flags = 0) {
        return Add(GENERAL, { id, 0, id, type, flags }).Add(DETAIL, { id, 1, 0, 1, 2 });
    }
    // Inventory 1, the player's: carried bag 1 (4 slots) in bag slot 0,
    // carried bag 3 (2 slots) in bag slot 1 and the equipment bag 2.
    Script& Inventory() {
        return Add(INV_CREATE, { 1, 0 })
            .Add(BAG_ADD, { 1, 1, 0, 1, 4 })
            .Add(BAG_ADD, { 1, 1, 1, 3, 2 })
            .Add(BAG_ADD, { 1, 2, 0, 2, 9 });
    }
    void Write(const char* dir, const char* name) const { SeedWrite(dir, name, bytes.data(), bytes.size()); }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);

    Script()
        .Inventory()
        .Item(3, 2)
        .Item(4, 12)
        .Item(5, 30)
        .Add(PLACE, { 1, 3, 1, 0 })
        .Add(PLACE, { 1, 4, 1, 1 })
        .Add(PLACE, { 1, 5, 3, 0 })
        .Add(MOVE, { 1, 4, 3, 1 })
        .Add(MOVE, { 1, 3, 2, 0 })
        .Add(MOVE, { 1, 4, 2, 1 })
        .Add(SET_SET, { 1, 1, 3, 4 })
        .Add(SET_CURRENT, { 1, 1 })
        .Add(HELD, { 1, 5 })
        .Add(SWAP, { 1, 3, 5 })
        .Add(GOLD, { 1, 0, 0, 100, 1 })
        .Add(ASK, { 7 })
        .Add(REMOVE, { 1, 3 })
        .Add(DESTROY, { 3 })
        .Add(LOADOUT, { 1, 1, 2, 3, 2 })
        .Add(ASK, { 3 })
        .Write(dir, "session");

    // The equipment bag and the carried bags go with their inventory, then
    // the ids come back.
    Script()
        .Inventory()
        .Item(3, 2)
        .Item(4, 7)
        .Add(PLACE, { 1, 3, 2, 0 })
        .Add(PLACE, { 1, 4, 1, 2 })
        .Add(SET_SET, { 1, 0, 3, 0 })
        .Add(HELD, { 1, 4 })
        .Add(INV_DESTROY, { 1 })
        .Add(ASK, { 1 })
        .Inventory()
        .Add(PLACE, { 1, 3, 2, 0 })
        .Add(DESTROY, { 3 })
        .Add(ASK, { 2 })
        .Write(dir, "inventory-gone");

    // A bag id described again while it holds items, and a bag item's bag.
    Script()
        .Inventory()
        .Item(3, 30)
        .Item(6, 3)
        .Add(PLACE, { 1, 3, 1, 1 })
        .Add(BAG_ADD, { 1, 1, 0, 1, 6 })
        .Add(BAG_INSTALL, { 1, 2, 4, 3, 6 })
        .Add(PLACE, { 1, 3, 4, 0 })
        .Add(BAG_INSTALL, { 1, 2, 4, 2, 6 })
        .Add(BAG_UNINSTALL, { 1, 6, 1, 3 })
        .Add(DESTROY, { 6 })
        .Add(ASK, { 4 })
        .Write(dir, "bag-again");

    // A bag shrunk under its items, grown, compacted; a general message
    // with release for a worn item.
    Script()
        .Inventory()
        .Item(3, 2)
        .Item(4, 30)
        .Add(PLACE, { 1, 3, 1, 3 })
        .Add(PLACE, { 1, 4, 1, 0 })
        .Add(SET_SET, { 1, 0, 3, 3 })
        .Add(BAG_RESIZE, { 1, 1, 2 })
        .Add(BAG_RESIZE, { 1, 1, 5 })
        .Add(MOVE, { 1, 3, 1, 4 })
        .Add(BAG_COMPACT, { 1, 1 })
        .Add(MOVE, { 1, 3, 2, 0 })
        .Add((Op)(GENERAL + 24), { 3, 0, 3, 2, 2 })  // the released form
        .Add(BAG_RESIZE, { 1, 2, 1 })
        .Add(ASK, { 5 })
        .Add(RESET, {})
        .Inventory()
        .Add(ASK, { 6 })
        .Write(dir, "shrink-reset");
    return 0;
}
