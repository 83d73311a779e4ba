// The crafting page's element cache: per element, the player's material
// stacks in a singly linked list sorted by quantity (smallest first) and
// the element's total, so a formula's costs and the cheapest stacks to give
// are at hand without walking the bags.  Nodes live in one pool whose
// index 0 is the end mark; freed nodes are reused before the pool grows.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"

#include <new>

namespace vendor {
namespace {

constexpr unsigned NODE_GROWTH = 21, FREE_GROWTH = 64, NODES_RESERVED = 18;
constexpr uint32_t NODE_END = 0;

struct ElementHead {
    uint32_t total;
    uint32_t first;  // NODE_END: no stack
};

struct StackNode {
    uint32_t item;
    uint32_t quantity;
    uint32_t next;
};

struct ElementTable {
    ElementHead         heads[ITEM_ELEMENTS] = {};
    TArray<StackNode>   nodes{NODE_GROWTH};
    TArray<uint32_t>    freeNodes{FREE_GROWTH};
    uint32_t            users = 0;
};

ElementTable* s_elementTable;

// The material's element; ITEM_ELEMENTS for an item that is none.  An
// element the tables do not have is the server's mistake: skipped.
uint32_t MaterialElement(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    if (!data || data->type != VN_ITEM_TYPE_MATERIAL)
        return ITEM_ELEMENTS;
    const uint32_t element = ItemCliGetElement(item);
    if (element >= ITEM_ELEMENTS) {
        LogMsg(LOG_WARNING, "Vendor: material %u has element %u; not counted", item, element);
        return ITEM_ELEMENTS;
    }
    return element;
}

// Links the node into its element's list after the stacks of a smaller or
// equal quantity.
void Link(ElementTable* t, uint32_t element, uint32_t node) {
    StackNode&  n = t->nodes[node];
    uint32_t*   at = &t->heads[element].first;
    while (*at != NODE_END && t->nodes[*at].quantity <= n.quantity)
        at = &t->nodes[*at].next;
    n.next = *at;
    *at = node;
    t->heads[element].total += n.quantity;
}

// Finds the item's node: *element and the link that points at it.  The
// item's own element is looked at first; the others only when asked (an
// item whose element changed, or one the item client no longer has).
uint32_t* Find(ElementTable* t, uint32_t item, uint32_t* element, bool everywhere = true) {
    const uint32_t likely = ItemCliGetElement(item);
    for (uint32_t pass = 0; pass < (everywhere ? 2u : 1u); ++pass)
        for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
            // The item's own element first; every element when it moved.
            if ((pass == 0) != (e == likely))
                continue;
            for (uint32_t* at = &t->heads[e].first; *at != NODE_END; at = &t->nodes[*at].next)
                if (t->nodes[*at].item == item) {
                    *element = e;
                    return at;
                }
        }
    return nullptr;
}

void Unlink(ElementTable* t, uint32_t element, uint32_t* at) {
    const uint32_t node = *at;
    *at = t->nodes[node].next;
    t->heads[element].total -= t->nodes[node].quantity;
}

// False for an item that is no material, or one already counted (a bag
// message sent again).
bool AddMaterial(ElementTable* t, uint32_t item) {
    const uint32_t element = MaterialElement(item);
    if (element >= ITEM_ELEMENTS)
        return false;
    uint32_t ignored = 0;
    if (Find(t, item, &ignored, false)) {
        LogMsg(LOG_WARNING, "Vendor: material %u already counted", item);
        return false;
    }
    uint32_t node;
    if (!t->freeNodes.IsEmpty()) {
        node = t->freeNodes.Last();
        t->freeNodes.SetCount(t->freeNodes.Count() - 1);
    } else {
        node = t->nodes.Add(StackNode{});
    }
    t->nodes[node] = StackNode{item, ItemCliGetQuantity(item), NODE_END};
    Link(t, element, node);
    return true;
}

}  // namespace
}  // namespace vendor

using namespace vendor;

void VnElementCacheCreate() {
    if (s_elementTable) {
        // A second crafting page (the crafter offered twice) shares it.
        ++s_elementTable->users;
        return;
    }
    ElementTable* t = new (std::nothrow) ElementTable;
    if (!t) {
        LogMsg(LOG_FAILURE, "Vendor: no memory for the element cache");
        return;
    }
    t->users = 1;
    t->nodes.SetCount(1 + NODES_RESERVED, 1);  // node 0, the end mark
    s_elementTable = t;
    for (uint32_t item : VnCarriedItems())
        AddMaterial(t, item);
}

void VnElementCacheDestroy() {
    if (!s_elementTable || --s_elementTable->users)
        return;
    delete s_elementTable;
    s_elementTable = nullptr;
}

bool VnElementCacheExists() { return s_elementTable != nullptr; }

uint32_t VnElementCacheGetCount(uint32_t element) {
    return s_elementTable && element < ITEM_ELEMENTS ? s_elementTable->heads[element].total : 0;
}

uint32_t VnElementCacheNextItem(uint32_t element, int32_t* cursor) {
    ElementTable* t = s_elementTable;
    if (!cursor)
        return 0;
    uint32_t node = NODE_END;
    if (t && element < ITEM_ELEMENTS && *cursor >= 0)
        node = *cursor == 0 ? t->heads[element].first : (uint32_t)*cursor;
    if (!t || node == NODE_END || node >= t->nodes.Count()) {
        *cursor = -1;
        return 0;
    }
    const StackNode& n = t->nodes[node];
    *cursor = n.next == NODE_END ? -1 : (int32_t)n.next;
    return n.item;
}

bool VnElementCacheAddItem(uint32_t item) {
    return s_elementTable && AddMaterial(s_elementTable, item);
}

bool VnElementCacheUpdateItem(uint32_t item) {
    ElementTable* t = s_elementTable;
    uint32_t      element = 0;
    uint32_t*     at = t ? Find(t, item, &element) : nullptr;
    if (!at)
        return false;
    const uint32_t node = *at;
    const uint32_t quantity = ItemCliGetQuantity(item);
    const uint32_t now = MaterialElement(item);
    if (quantity == t->nodes[node].quantity && now == element)
        return false;
    Unlink(t, element, at);
    if (now >= ITEM_ELEMENTS) {
        // No longer a material: it leaves the cache.
        t->freeNodes.Add(node);
        return true;
    }
    t->nodes[node].quantity = quantity;
    Link(t, now, node);
    return true;
}

bool VnElementCacheRemoveItem(uint32_t item) {
    ElementTable* t = s_elementTable;
    uint32_t      element = 0;
    uint32_t*     at = t ? Find(t, item, &element) : nullptr;
    if (!at)
        return false;
    const uint32_t node = *at;
    Unlink(t, element, at);
    t->nodes[node] = StackNode{};
    t->freeNodes.Add(node);
    return true;
}

uint32_t VnElementCacheElementOf(uint32_t item) {
    ElementTable* t = s_elementTable;
    uint32_t      element = ITEM_ELEMENTS;
    if (t && !Find(t, item, &element))
        element = ITEM_ELEMENTS;
    return element;
}

uint32_t VnElementCachePoolSize() { return s_elementTable ? s_elementTable->nodes.Count() : 0; }
