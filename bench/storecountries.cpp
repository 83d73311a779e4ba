// The billing address panel's country list on a font change after a
// language change: its 196 names asked for again, decoded by the program's
// text decoder from the benchmark's own string files (two languages, read
// once and cached, as after a change back and forth) and sorted, the chosen
// country kept; against std::sort of a copy of the same decoded names (the
// ratio, goal 2 or less).  Also the list filled from nothing (emptied, 196
// added, decoded, sorted) and the whole font change (the panel and both
// lists, the 61 states too).  Each language gives every name other letters,
// so the names arrive in another order than they stand.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctldroplist.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "tests/text/stringwriter.h"
#include "vx/const/programmer/constcountry.h"
#include "vx/ui/store/storecheckout.h"

#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t STRINGS_PER_FILE = 2048;
constexpr uint32_t FILES = 20;          // ids below 40960: the country and state names
constexpr uint32_t FIRST_FILE = 0x3B000;  // language l's file f: FIRST_FILE + l * FILES + f
constexpr uint32_t NO_COUNTRY_TEXT = 79;

void NoDownload(uint32_t) {}

// Six to eleven letters from a hash of the id and the language, the first a
// capital.
std::wstring NameOf(uint32_t id, uint32_t language) {
    uint32_t h = (2166136261u ^ id) * 16777619u ^ language;
    h *= 16777619u;
    std::wstring name;
    const unsigned length = 6 + h % 6;
    for (unsigned i = 0; i < length; ++i) {
        h = h * 1103515245u + 12345u;
        name += (wchar_t)((i ? L'a' : L'A') + (h >> 16) % 26);
    }
    return name;
}

// The string files of two languages: every country and state name, and the
// "no country" entry; all other ids empty.
bool StoreStrings(HArchive archive) {
    std::vector<uint32_t> ids = {NO_COUNTRY_TEXT};
    for (unsigned i = 0; i < COUNTRY_COUNT; ++i)
        ids.push_back(ConstCountryGetNameText(i));
    for (unsigned i = 0; i < STATE_COUNT; ++i)
        ids.push_back(ConstStateGetNameText(i));
    TextSetDownloadFunc(NoDownload, STRINGS_PER_FILE);
    for (uint32_t language = 0; language < 2; ++language) {
        std::vector<std::string> records(FILES * STRINGS_PER_FILE, StringRecordPlain(L""));
        for (uint32_t id : ids) {
            if (id >= records.size())
                return false;
            records[id] = StringRecordPlain(NameOf(id, language));
        }
        uint32_t fileIds[FILES];
        for (uint32_t f = 0; f < FILES; ++f) {
            fileIds[f] = FIRST_FILE + language * FILES + f;
            const std::vector<std::string> part(records.begin() + f * STRINGS_PER_FILE,
                                                records.begin() + (f + 1) * STRINGS_PER_FILE);
            const std::string bytes = StringFileOf(part);
            if (!BenchStoreFile(archive, fileIds[f], bytes.data(), bytes.size()))
                return false;
        }
        TextSetLanguageFiles(language, FILES, fileIds);
    }
    return true;
}

// The list's decoded names; false while one is still pending.
bool NamesOf(FrameId list, std::vector<std::wstring>* names) {
    names->clear();
    wchar_t text[64];
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        CtlDropListGetItemText(list, i, 64, text);
        if (!text[0])
            return false;
        names->push_back(text);
    }
    return true;
}

// Lets the string files be read until every name of both lists has come.
bool Settle(FrameId countries, FrameId states) {
    std::vector<std::wstring> names;
    for (int i = 0; i < 2000; ++i) {
        if (NamesOf(countries, &names) && NamesOf(states, &names))
            return true;
        TextUpdate(32);
        Sleep(1);
    }
    return false;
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
    if (!StoreStrings(ui.archive.archive)) {
        printf("storecountries: no string files\n");
        return 1;
    }
    const FrameId panel = FrameCreate(0, 0x300, 2, StoreCheckoutAddressProc, 0, nullptr);
    const FrameId list = panel ? FrameGetChild(panel, STORE_ADDRESS_CHILD_COUNTRY) : 0;
    const FrameId states = panel ? FrameGetChild(panel, STORE_ADDRESS_CHILD_STATE) : 0;
    const FrameMsgFontSet fontSet = {0, 0};
    // Both languages read and cached.
    bool settled = list && states && Settle(list, states);
    for (uint32_t language : {1u, 0u}) {
        TextSetLanguage(language);
        FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
        settled = settled && Settle(list, states);
    }
    if (!settled) {
        printf("storecountries: the names were not decoded\n");
        return 1;
    }
    const uint32_t chosen = StoreCodePack(L"DE");
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == chosen)
            CtlDropListSetSelection(list, i);

    uint32_t language = 0;
    const auto otherLanguage = [&] {
        language ^= 1;
        TextSetLanguage(language);
    };
    const double refill = BenchSecondsPerCall([&](unsigned) {
        otherLanguage();
        FrameSendObj(FrameGetObject(list), FRAME_MSG_FONT_SET, &fontSet, nullptr);
    });
    const double filled = BenchSecondsPerCall([&](unsigned) {
        otherLanguage();
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        StoreFillCountryList(list, false);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == chosen)
                CtlDropListSetSelection(list, i);
    });
    const double fontChange = BenchSecondsPerCall([&](unsigned) {
        otherLanguage();
        FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
    });
    // Where the time goes: the text decoder alone for the 196 names, and the
    // list's font change with every text answered at once by one constant.
    std::vector<std::wstring> coded;
    for (unsigned i = 0; i < COUNTRY_COUNT; ++i)
        coded.push_back(TextEncode(ConstCountryGetNameText(i)));
    const double decoder = BenchSecondsPerCall([&](unsigned) {
        otherLanguage();
        for (const std::wstring& c : coded)
            TextDecode(c.c_str(), [](void*, const wchar_t*) {}, nullptr);
    });
    FrameTextSetDecodeHook([](FrameId f, const wchar_t*, uint32_t key) { FrameTextDeliverDecoded(f, key, L"Same"); });
    const double listOnly = BenchSecondsPerCall([&](unsigned) {
        FrameSendObj(FrameGetObject(list), FRAME_MSG_FONT_SET, &fontSet, nullptr);
        CtlDropListGetSelection(list);  // the sort
    });
    FrameTextSetDecodeHook(nullptr);
    // The figures' last font change, for the baseline and the check below.
    otherLanguage();
    const uint32_t requestsBefore = MemGetRequestCount();
    FrameSendObj(FrameGetObject(list), FRAME_MSG_FONT_SET, &fontSet, nullptr);
    CtlDropListGetSelection(list);
    const uint32_t requests = MemGetRequestCount() - requestsBefore;
    std::vector<std::wstring> names;
    const bool decoded = NamesOf(list, &names);
    const double sort = BenchSecondsPerCall([&](unsigned) {
        std::vector<std::wstring> copy = names;
        std::sort(copy.begin(), copy.end());
    });

    // The list must hold every country in this language, in order, with the
    // choice kept.
    bool ordered = decoded && CtlDropListGetCount(list) == COUNTRY_COUNT && SelectedData(list) == chosen;
    std::vector<std::wstring> expected;
    for (unsigned i = 0; i < COUNTRY_COUNT; ++i)
        expected.push_back(NameOf(ConstCountryGetNameText(i), language));
    std::vector<std::wstring> sortedNames = names, sortedExpected = expected;
    std::sort(sortedNames.begin(), sortedNames.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    ordered = ordered && sortedNames == sortedExpected;
    for (uint32_t i = 8; ordered && i < names.size(); ++i)
        ordered = StoreCodeSortAfter(names[i - 1].c_str(), CtlDropListGetItemData(list, i - 1), names[i].c_str(),
                                     CtlDropListGetItemData(list, i)) == 0;
    FrameDestroy(panel);
    printf("country list on a font change (196 asked again, decoded and sorted): %.1f us\n", refill * 1e6);
    printf("the list filled from nothing (emptied, 196 added, decoded, sorted): %.1f us\n", filled * 1e6);
    printf("whole font change (countries and 61 states): %.1f us\n", fontChange * 1e6);
    printf("where the country list's time goes: the text decoder alone %.1f us; the list's part (texts answered at once by "
           "a constant) %.1f us\n",
           decoder * 1e6, listOnly * 1e6);
    printf("memory requests in one font change of the list: %u\n", requests);
    printf("std::sort of a copy of the 196 names: %.1f us\n", sort * 1e6);
    printf("ratio font change / sort: %.1f (goal 2 or less)\n", refill / sort);
    if (!ordered) {
        printf("the refilled list is not the 196 countries of the language in order with the choice kept\n");
        return 1;
    }
    return 0;
}
