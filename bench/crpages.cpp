// Character creation's appearance pickers: the worst and the median frame
// while the four pickers, opened one after another, load their 64 preview
// cells one per 1/32 s (the goal: no frame above 33 ms), and the preview of
// one cell (its doll given a new look) against CpsPlayerCreate of the same
// look alone, as a ratio.  The composite data is the tests' writer's: 16
// faces and 16 hair styles of one-triangle parts, in an archive beside the
// benchmark; the device's commands are dropped.
//
// Then a profession click on the profession page to the sex page's figures
// wearing the new profession, with the server's answer given at the next
// frame (in process: no connection), in milliseconds, and the worst frame
// during it as a ratio to the two pages' idle frame.
#include "benchfigure.h"
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "base/rtl/file.h"
#include "engine/model/mdlapi.h"
#include "tests/model/cpswriter.h"
#include "tests/model/mdlstore.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/programmer/constchar.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/game/charcreate/crframe.h"
#include "vx/ui/game/charcreate/crpages.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uilinks.h"

#include <stdio.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr unsigned PROF = BENCH_FIGURE_PROFESSION;
constexpr uint32_t SKELETON_FILE = 0x3A200, PART_FILE = 0x3A201;
constexpr unsigned CHOICES = 16;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The profession the server is asked for (0: none waiting).
uint32_t s_asked = 0;

// Clicks on the profession page's cards in turn; each time the server's
// answer comes at the next frame and the click ends when the sex page has
// given its figures their new looks.
bool ProfessionClicks(CrContext* context) {
    UiLinks links = LinksProgram<UiLinks>();
    links.charCreateRequest94 = [](uint32_t, uint32_t profession) { s_asked = profession; };
    links.itemSetEquippedColor = [](uint32_t, uint32_t) {};
    const TLinksSwap<UiLinks> swap(links);
    CrContextSetState(context, CR_STATE_PROFESSION);
    const FrameId professions = FrameCreate(0, 0, 1, CrProfessionPageProc, (uintptr_t)context, nullptr);
    const FrameId sexes = FrameCreate(0, 0, 2, CrSexPageProc, (uintptr_t)context, nullptr);
    FrameSetRect(professions, Vec2{0, 64}, Vec2{1024, 624});
    FrameSetRect(sexes, Vec2{0, 64}, Vec2{1024, 624});
    std::vector<double> idle;
    for (int pass = 0; pass < 60; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        BenchFramePass();
        idle.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    UiCardSelectState cards = {};
    CrSexPageStats    stats = {};
    if (!UiCardSelectGetState(FrameGetChild(professions, 0), &cards) || cards.cards < 2 ||
        !CrSexPageGetStats(sexes, &stats)) {
        printf("crpages: the profession or sex page was not made\n");
        return false;
    }
    std::vector<double> clicks, frames;
    for (uint32_t click = 0; click < 20; ++click) {
        const uint32_t refreshes = stats.refreshes;
        const auto     start = std::chrono::steady_clock::now();
        const UiCardSelectNotify n = {0, (click + 1) % cards.cards};
        FrameNotify(FrameGetChild(professions, 0), UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&n, 0);
        for (int pass = 0; pass < 30 && stats.refreshes == refreshes; ++pass) {
            const auto frame = std::chrono::steady_clock::now();
            CrContextStep(context);
            BenchFramePass();
            if (s_asked) {
                CrContextOnProfession(context, s_asked);
                s_asked = 0;
            }
            frames.push_back(Seconds(std::chrono::steady_clock::now() - frame));
            CrSexPageGetStats(sexes, &stats);
        }
        clicks.push_back(Seconds(std::chrono::steady_clock::now() - start));
        // The context paces its requests 50 ms apart.
        Sleep(CR_PROFESSION_MS);
    }
    const double idleFrame = BenchPercentile(idle, 0.5), worst = BenchPercentile(frames, 1.0);
    printf("a profession click to the sex page's new looks (in process, the answer at the next frame): median "
           "%8.3f ms, max %8.3f ms over %zu clicks; worst frame %8.3f ms against the pages' idle frame %8.3f ms, "
           "ratio %.1f (previews %s)\n",
           BenchPercentile(clicks, 0.5) * 1e3, BenchPercentile(clicks, 1.0) * 1e3, clicks.size(), worst * 1e3,
           idleFrame * 1e3, idleFrame > 0 ? worst / idleFrame : 0.0, stats.previews ? "live" : "pictures");
    FrameDestroy(professions);
    FrameDestroy(sexes);
    BenchFramePass();
    return true;
}

}  // namespace

int main() {
    const BenchFigureArchive store(L"crpages");
    const HArchive archive = store.archive;
    if (!archive) {
        printf("crpages: no archive\n");
        return 1;
    }
    int result = 0;
    {
        BenchFrameSession session;
        PrefInitialize();
        if (!session.device || !BenchFigureData(archive, SKELETON_FILE, PART_FILE, CHOICES)) {
            printf("crpages: no device or no composite data\n");
            result = 1;
        } else {
            CrContext* context = CrContextCreate(0, 5, nullptr);
            CrContextSetSex(context, 0);
            CrContextOnProfession(context, PROF);
            CrContextSetState(context, CR_STATE_APPEARANCE);
            const FrameId group = FrameCreate(0, 0, 0, CrAppearanceProc, (uintptr_t)context, nullptr);
            FrameSetRect(group, Vec2{0, 0}, Vec2{1024, 768});

            // Each picker opened in turn until its cells are loaded (16 ticks
            // of 1/32 s at 60 passes a second, and a few more).
            std::vector<double> frames;
            const int order[CR_APPEARANCE_PICKERS] = {CR_APPEARANCE_HAIR_STYLE, CR_APPEARANCE_HAIR_COLOR,
                                                      CR_APPEARANCE_FACE, CR_APPEARANCE_SKIN_COLOR};
            unsigned cells = 0;
            for (int code : order) {
                const FrameId picker = FrameGetChild(group, code);
                const FrameId ids[2] = {FrameGetChild(picker, CR_PICKER_CHILD_CELL), 0};
                FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
                for (int pass = 0; pass < 40; ++pass) {
                    const auto start = std::chrono::steady_clock::now();
                    BenchFramePass();
                    frames.push_back(Seconds(std::chrono::steady_clock::now() - start));
                }
                cells += CrContextGetChoiceCount(context, code == CR_APPEARANCE_HAIR_STYLE   ? CHAR_APPEARANCE_HAIR_STYLE
                                                          : code == CR_APPEARANCE_HAIR_COLOR ? CHAR_APPEARANCE_HAIR_COLOR
                                                          : code == CR_APPEARANCE_FACE       ? CHAR_APPEARANCE_FACE_TYPE
                                                                                             : CHAR_APPEARANCE_SKIN_COLOR);
            }
            const double worst = BenchPercentile(frames, 1.0), median = BenchPercentile(frames, 0.5);
            printf("pickers loading %u cells over %zu passes: worst frame %8.2f ms, median %8.2f ms (goal: under "
                   "33 ms) %s\n",
                   cells, frames.size(), worst * 1e3, median * 1e3, worst < 0.033 ? "met" : "MISSED");

            // A cell built with its first look (its figure made), and a built
            // cell given another look, against the composite made alone.
            uint32_t words[2];
            for (uint32_t k = 0; k < 2; ++k)
                words[k] = CharDataAppearanceReplace(CrContextGetWord(context), CHAR_APPEARANCE_FACE_TYPE, k + 1);
            const FrameId picker = FrameGetChild(group, CR_APPEARANCE_FACE);
            const double first = BenchSecondsPerCall([&](unsigned call) {
                const CrCellParam param = {context, CHAR_APPEARANCE_FACE_TYPE, 3};
                const FrameId     cell = FrameCreate(picker, 0x18200, 40, CrCellProc, (uintptr_t)&param, nullptr);
                FrameSendMsg(cell, DOLL_MSG_SET_APPEARANCE, &words[call & 1], nullptr);
                CpsPollPending();
                FrameDestroy(cell);
            });
            const FrameId cell = FrameGetChild(picker, CR_PICKER_CHILD_CELL + 3);
            const double  again = BenchSecondsPerCall([&](unsigned call) {
                FrameSendMsg(cell, DOLL_MSG_SET_APPEARANCE, &words[call & 1], nullptr);
                CpsPollPending();
            });
            static const float s_origin[3] = {0, 0, 0};
            unsigned     made = 0, tried = 0;
            const double alone = BenchSecondsPerCall([&](unsigned call) {
                HModel     model = nullptr;
                HComposite composite = CpsPlayerCreate(CPS_CREATE_FULL_DETAIL | CPS_CREATE_LINK_READY | CPS_CREATE_SKELETON_2, 0,
                                                       words[call & 1], s_origin, &model, nullptr);
                CpsPollPending();
                ++tried;
                made += composite && model ? 1 : 0;
                if (model)
                    HandleClose(model);
                if (composite)
                    HandleClose(composite);
            });
            printf("a cell made with its first look: %8.2f us; CpsPlayerCreate of that look alone: %8.2f us; "
                   "ratio %.2f; a made cell's next look: %8.2f us\n",
                   first * 1e6, alone * 1e6, alone > 0 ? first / alone : 0.0, again * 1e6);
            if (made != tried) {
                printf("crpages: %u of %u composites made\n", made, tried);
                result = 1;
            }
            FrameDestroy(group);
            BenchFramePass();
            if (!ProfessionClicks(context))
                result = 1;
            CrContextDestroy(context);
            CpsShutdown();
            CpsDataClear();
            ModelDestroy();
        }
        PrefResetForTest();
    }
    return result;
}
