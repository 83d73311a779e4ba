// The store's skill list page rebuilt for row 29 (chapter 3, all eleven
// professions, the core chapter first): the list emptied and made again,
// every name asked for and answered (held by the frame system's decode hook
// and answered at once, in an order the ids do not have), each section
// sorted as its last name arrives and the rows refilled, then one frame.
// Compared with creating the same header and row items in the same frame
// list with their skills in table order, without names or sorting.
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/framedrawint.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/store/storeskills.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Ask {
    FrameId  frame;
    uint32_t key;
};
std::vector<Ask> s_asks;

void HoldDecode(FrameId frameId, const wchar_t*, uint32_t key) { s_asks.push_back({frameId, key}); }

// The product's sections as the table gives them: skills in id order.
std::vector<std::vector<uint32_t>> Sections() {
    std::vector<std::vector<uint32_t>> out(STORE_SKILL_PROFESSIONS);
    for (uint32_t p = 0; p < STORE_SKILL_PROFESSIONS; ++p)
        for (uint32_t chapter : {0u, 3u})
            for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
                const SkillData* s = ConstSkillGet(id);
                if (s->availability == 1 && s->chapter == chapter && s->profession == p &&
                    !(s->flags & SKILLFLAG_MAP_REFUSED))
                    out[p].push_back(id);
            }
    return out;
}

}  // namespace

int main() {
    BenchUiSession ui(L"storeskills", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    FrameTextSetDecodeHook(HoldDecode);
    const FrameId parent = FrameCreate(0, 0, 7, FrameDefProc, 0, nullptr);
    FrameSetRect(parent, Vec2{0, 0}, Vec2{600, 500});
    const FrameId page = FrameCreate(parent, 0x300, 9, StoreSkillListProc, 0, nullptr);
    FrameSetRect(page, Vec2{0, 0}, Vec2{600, 500});
    BenchFramePass();

    StoreSkillCounts counts = {0, 0};
    unsigned         answered = 0;
    const double     rebuild = BenchSecondsPerCall([&](unsigned) {
        s_asks.clear();
        FrameSendMsg(page, STORE_SKILLS_MSG_SHOW, (const void*)(uintptr_t)29, &counts);
        answered = 0;
        for (const Ask& a : s_asks) {
            if (a.frame != page)
                continue;  // the headers' captions
            const std::wstring name = L"Skill " + std::to_wstring(10000 - (a.key & 0xFFFF));
            answered += FrameTextDeliverDecoded(a.frame, a.key, name.c_str());
        }
        BenchFramePass();
    });

    // The same items in a plain frame list, filled in table order.
    const std::vector<std::vector<uint32_t>> sections = Sections();
    const CtlViewPageRecord                  record = {0, CtlFrameListProc, 0};
    const FrameId view = FrameCreate(parent, 0x20300, 10, CtlViewProc, (uintptr_t)&record, nullptr);
    FrameSetRect(view, Vec2{0, 0}, Vec2{600, 500});
    const FrameId list = CtlViewGetPage(view);
    unsigned      skills = 0;
    const double  plain = BenchSecondsPerCall([&](unsigned) {
        CtlFrameListClear(list);
        int32_t code = 0;
        skills = 0;
        for (uint32_t p = 0; p < STORE_SKILL_PROFESSIONS; ++p) {
            CtlFrameListAddItem(list, 0x300, code++, StoreSkillListHeaderProc, p);
            const std::vector<uint32_t>& s = sections[p];
            for (size_t i = 0; i < s.size(); i += 2) {
                StoreSkillEntry pair[2];
                memset(pair, 0, sizeof(pair));
                for (size_t k = 0; k < 2 && i + k < s.size(); ++k) {
                    pair[k].chapter = 3;
                    pair[k].profession = p;
                    pair[k].skillId = s[i + k];
                }
                const FrameId row = CtlFrameListAddItem(list, 0x300, code++, StoreSkillListRowProc, 0);
                FrameSendMsg(row, STORE_SKILL_ROW_MSG_SET, pair, nullptr);
            }
            skills += (unsigned)s.size();
        }
        BenchFramePass();
    });
    FrameDestroy(parent);
    BenchFramePass();
    FrameTextSetDecodeHook(nullptr);

    printf("skill list row 29: %u core + %u own skills, %u names answered; rebuild (names, sorting, refill, one "
           "frame) %8.3f ms; its rows created unsorted %8.3f ms; ratio %.2f\n",
           counts.core, counts.own, answered, rebuild * 1e3, plain * 1e3, plain > 0 ? rebuild / plain : 0);
    // Every skill listed and named, or the figure times less than the page.
    return counts.core + counts.own == skills && answered == skills && skills > 100 ? 0 : 1;
}
