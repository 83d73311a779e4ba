// The item windows' benchmarks: the item client's links with everything
// that would reach the network, the file servers or the agent view made
// quiet, and plain items for their bags.
#pragma once

#include "base/rtl/links.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"

inline ItemCliLinks BenchItemLinks() {
    ItemCliLinks l = LinksProgram<ItemCliLinks>();
    l.fileRequest = [](uint32_t, uint32_t) {};
    l.compositeManifestRequest = [](uint32_t, uint32_t) {};
    l.timerCancel = [](uint32_t) {};
    l.avItemRefresh = [](AgentId) {};
    l.compositeRefreshItem = [](uint32_t) {};
    l.gameSend = [](uint32_t, const void*) {};
    return l;
}

// Those links in force for the benchmark's scope.
struct BenchItemLinksInForce {
    const ItemCliLinks             links = BenchItemLinks();
    const TLinksSwap<ItemCliLinks> swap{links};
};

// An item of that type with its detail (a name), in no bag yet.
inline void BenchItemMake(uint32_t item, uint32_t type) {
    bool existed = false;
    ItemCliSrvSetGeneral(item, 0x1000 + item, type, 0, 0, 0, 0, 0, 10, false, &existed);
    ItemCliSrvSetDetail(item, 500 + item, 1, L"Lantern", 0, nullptr);
}
