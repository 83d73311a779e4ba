// The billing address panel's country list on a font change: its 196
// names asked for again, decoded (answered at once) and sorted, the chosen
// country kept; against std::sort of a copy of the same decoded names (the
// ratio, goal 2 or less).  Also the list filled from nothing (emptied, 196
// added, decoded, sorted) and the whole font change (the panel and both
// lists, the 61 states too).  Names are made from the coded texts and the
// round, so they differ, change with each font change and arrive unsorted.
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctldroplist.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frameint.h"
#include "vx/ui/store/storecheckout.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Ask {
    FrameId      frame;
    uint32_t     key;
    std::wstring coded;
};
std::vector<Ask> s_asks;
uint32_t         s_round;  // a font change: every name changes

void NoteDecode(FrameId frameId, const wchar_t* coded, uint32_t key) { s_asks.push_back({frameId, key, coded}); }

// Six to eleven letters from a hash of the coded text, the first a capital.
std::wstring NameOf(const std::wstring& coded) {
    uint32_t h = 2166136261u ^ s_round;
    for (wchar_t c : coded)
        h = (h ^ (uint32_t)c) * 16777619u;
    std::wstring name;
    const unsigned length = 6 + h % 6;
    for (unsigned i = 0; i < length; ++i) {
        h = h * 1103515245u + 12345u;
        name += (wchar_t)((i ? L'a' : L'A') + (h >> 16) % 26);
    }
    return name;
}

// Answers every pending decode; the names given to `list` go to *names.
void AnswerDecodes(FrameId list, std::vector<std::wstring>* names) {
    std::vector<Ask> asks;
    asks.swap(s_asks);
    for (const Ask& a : asks) {
        const std::wstring name = NameOf(a.coded);
        FrameTextDeliverDecoded(a.frame, a.key, name.c_str());
        if (names && a.frame == list)
            names->push_back(name);
    }
}

uint32_t SelectedData(FrameId list) {
    const int32_t selection = CtlDropListGetSelection(list);
    return selection < 0 ? 0 : CtlDropListGetItemData(list, (uint32_t)selection);
}

}  // namespace

int main() {
    BenchUiSession ui(L"storecountries", 0);
    if (!ui.ready)
        return 1;
    FrameTextSetDecodeHook(NoteDecode);
    const FrameId panel = FrameCreate(0, 0x300, 2, StoreCheckoutAddressProc, 0, nullptr);
    const FrameId list = panel ? FrameGetChild(panel, STORE_ADDRESS_CHILD_COUNTRY) : 0;
    if (!list) {
        printf("no address panel\n");
        return 1;
    }
    AnswerDecodes(list, nullptr);
    const uint32_t chosen = StoreCodePack(L"DE");
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == chosen)
            CtlDropListSetSelection(list, i);

    std::vector<std::wstring> names;
    const FrameMsgFontSet     fontSet = {0, 0};
    const double refill = BenchSecondsPerCall([&](unsigned) {
        names.clear();
        ++s_round;
        FrameSendObj(FrameGetObject(list), FRAME_MSG_FONT_SET, &fontSet, nullptr);
        AnswerDecodes(list, &names);
    });
    const double filled = BenchSecondsPerCall([&](unsigned) {
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        StoreFillCountryList(list, false);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == chosen)
                CtlDropListSetSelection(list, i);
        AnswerDecodes(list, nullptr);
    });
    // Where the time goes: the same refill with the list's sort taken away
    // before the names come (the list then re-sorts once at the end).
    const double unsorted = BenchSecondsPerCall([&](unsigned) {
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        StoreFillCountryList(list, false);
        CtlDropListSetSort(list, nullptr);
        AnswerDecodes(list, nullptr);
        CtlDropListSetSort(list, StoreCodeSortAfter);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == chosen)
                CtlDropListSetSelection(list, i);
    });
    const double fontChange = BenchSecondsPerCall([&](unsigned) {
        ++s_round;
        FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
        AnswerDecodes(list, nullptr);
    });
    // The figures' last font change, for the check below.
    names.clear();
    ++s_round;
    FrameSendObj(FrameGetObject(list), FRAME_MSG_FONT_SET, &fontSet, nullptr);
    AnswerDecodes(list, &names);
    const double sort = BenchSecondsPerCall([&](unsigned) {
        std::vector<std::wstring> copy = names;
        std::sort(copy.begin(), copy.end());
    });

    // The list must hold every country, in order, with the choice kept.
    bool ordered = CtlDropListGetCount(list) == 196 && names.size() == 196 && SelectedData(list) == chosen;
    wchar_t before[64] = {}, text[64];
    for (uint32_t i = 0; ordered && i < CtlDropListGetCount(list); ++i) {
        CtlDropListGetItemText(list, i, 64, text);
        const uint32_t data = CtlDropListGetItemData(list, i);
        ordered = text[0] && (i < 7 || !before[0] || StoreCodeSortAfter(before, 0, text, data) == 0);
        if (i >= 7)
            wcscpy(before, text);
    }
    FrameDestroy(panel);
    FrameTextSetDecodeHook(nullptr);
    printf("country list on a font change (196 asked again, decoded and sorted): %.1f us\n", refill * 1e6);
    printf("the list filled from nothing (emptied, 196 added, decoded, sorted): %.1f us\n", filled * 1e6);
    printf("the same with the sort set after the names came: %.1f us\n", unsorted * 1e6);
    printf("whole font change (countries and 61 states): %.1f us\n", fontChange * 1e6);
    printf("std::sort of a copy of the 196 names: %.1f us\n", sort * 1e6);
    printf("ratio font change / sort: %.1f (goal 2 or less)\n", refill / sort);
    if (!ordered) {
        printf("the refilled list is not the 196 countries in order with the choice kept\n");
        return 1;
    }
    return 0;
}
