// The friends list opened over 120 contacts (friends online and offline,
// ignored players and both local categories, reported in no name order):
// the dialog built, each entry sorted into its group and laid out in one
// frame, against the same 120 entries created unsorted in one frame list
// (the ratio).  The contacts reach the real friend module as the login
// service's event records; an empty archive stands in for the art and the
// device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "../tests/game/friendrecords.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "vx/friend/friendapi.h"
#include "vx/ui/game/gmfriends.h"
#include "vx/ui/uilinks.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned CONTACTS = 120;

// Contact i: a name that scatters the arrival order over the alphabet,
// in one of the five groups by i.
void Fill() {
    for (unsigned i = 0; i < CONTACTS; ++i) {
        const unsigned key = (i * 73) % CONTACTS;
        wchar_t name[FRIEND_NAME_CHARS];
        swprintf(name, FRIEND_NAME_CHARS, L"%lc%lcrin %u", (wchar_t)(L'A' + key % 26), (wchar_t)(L'a' + key / 26), i);
        switch (i % 5) {
        case 0: friendrec::PostContact(name, FRIEND_CATEGORY_FRIEND, (uint8_t)(i + 1), 1, name); break;
        case 1: friendrec::PostContact(name, FRIEND_CATEGORY_FRIEND, (uint8_t)(i + 1), 0, name); break;
        case 2: friendrec::PostContact(name, FRIEND_CATEGORY_IGNORED, (uint8_t)(i + 1), 0, name); break;
        default: FriendAdd(name, name, i % 5 == 3 ? FRIEND_CATEGORY_LOCAL1 : FRIEND_CATEGORY_LOCAL2); break;
        }
    }
}

}  // namespace

int main() {
    BenchUiSession ui(L"friendslist", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    FriendLinks friendLinks = {};
    friendLinks.requestAdd = [](const wchar_t*, const wchar_t*, uint32_t) {};
    friendLinks.requestById = [](const uint8_t*, const wchar_t*, uint32_t) {};
    friendLinks.requestRename = [](const uint8_t*, const wchar_t*) {};
    friendLinks.sendStatus = [](uint32_t) {};
    friendLinks.commPrintCoded = [](uint32_t, const wchar_t*) {};
    friendLinks.commErrorTextId = [](uint32_t) -> uint32_t { return 0; };
    friendLinks.eventListen = [](bool) {};
    const FriendLinks* previousFriend = LinksSet<FriendLinks>(&friendLinks);
    UiLinks uiLinks = LinksProgram<UiLinks>();
    uiLinks.gcFriendsAvailable = [] { return true; };
    const UiLinks* previousUi = LinksSet<UiLinks>(&uiLinks);
    FriendClear();
    Fill();
    FriendsSetExpansion((1u << FRIENDS_GROUPS) - 1);

    // Every record the dialog would show, for the unsorted list.
    std::vector<const FriendRecord*> records;
    uint32_t cursor = 0;
    while (const FriendRecord* r = FriendGetNext(&cursor))
        records.push_back(r);

    unsigned shown = 0;
    const auto dialog = [&](unsigned) {
        const FrameId f = FrameCreate(0, 0, 7, FriendsFrameProc, 0, nullptr);
        FrameSetRect(f, Vec2{100, 100}, Vec2{320, 2400});
        BenchFramePass();
        shown = 0;
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(FrameGetChild(f, FRIENDS_CHILD_PANEL), FRIENDS_PANEL_CHILD_VIEW),
                     CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        for (unsigned g = 0; g < FRIENDS_GROUPS; ++g) {
            const FrameId group = CtlFrameListGetItemFrameId(page, FRIENDS_ITEM_GROUP_FIRST + (int32_t)g);
            for (const FriendRecord* r : records)
                shown += CtlFrameListGetItemFrameId(FrameGetChild(group, FRIENDS_GROUP_CHILD_LIST),
                                                    (int32_t)r->friendId) != 0;
        }
        FrameDestroy(f);
        BenchFramePass();
    };
    const auto plain = [&](unsigned) {
        const FrameId list = FrameCreate(0, 0, 7, CtlFrameListProc, 0, nullptr);
        FrameSetRect(list, Vec2{100, 100}, Vec2{320, 2400});
        for (const FriendRecord* r : records)
            CtlFrameListAddItem(list, 0, (int32_t)r->friendId, FriendsEntryProc, (uintptr_t)r);
        BenchFramePass();
        FrameDestroy(list);
        BenchFramePass();
    };
    // Timed in turns, so that a change of the shared machine's load falls on
    // both sides; the ratio is the dialog's time over the list's.
    const BenchTurns t = BenchInTurns(5, dialog, plain);
    std::vector<double> ratios;
    for (double r : t.ratios)
        ratios.push_back(r > 0 ? 1 / r : 0);
    std::sort(ratios.begin(), ratios.end());
    printf("%zu contacts (%u entries shown) in five groups, min / median / max of %zu runs\n"
           "  dialog filled, sorted and laid out in one frame: %s ms\n"
           "  the same entries unsorted in one frame list:     %s ms\n"
           "  ratio: %s (goal <= 1.5)\n",
           records.size(), shown, t.ours.size(), t.Spread(t.ours, 1e3, 3).c_str(), t.Spread(t.peer, 1e3, 3).c_str(),
           BenchSpread(ratios, 1, 2).c_str());
    FriendClear();
    LinksSet<UiLinks>(previousUi);
    LinksSet<FriendLinks>(previousFriend);
    // Every contact has one entry in the dialog, or it timed less than the list.
    return shown == records.size() ? 0 : 1;
}
