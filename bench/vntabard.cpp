// The guild tabard page opened: its 172 emblem textures (128 x 128 DXT5
// with their mip chains, as the demo's emblem art) loaded, each with one
// level dropped and adjusted to the guild colour, the page laid out and its
// first frame drawn; ms to ready and the memory it holds, against loading
// the same 172 files through the graphics core's plain loader (the best of
// alternating rounds, the ratio; goal 1.2 or less).  Ready is every emblem
// texture loaded with its changes made and a frame drawn: both sides finish
// their files at once, as a caller needing the contents does, so the figure
// is the work and not the loader's pacing over frames (which waits on the
// archive's reads); the emblem pictures composed beyond the first frame's
// budget come in the frames after.  The emblems, art and forms are written
// by the content tool's library into the benchmark's archive; the player
// joins a guild through the codec; the device's commands are dropped.
#include "benchforms.h"
#include "benchguild.h"
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/mem.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtexint.h"
#include "tests/common/msgwire.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OWN_GUILD = 3, LEADER = 5, PRICE = 100;

// The page's arrow and layout art, and one emblem file of its own colour for
// each of the 174 emblem slots: flat as the demo's placeholder emblem, or
// detailed (a speckled picture with a shaped alpha, as drawn art is: every
// block of its own).
std::string OwnArt(bool detailed) {
    std::string own = "texture 111776 tga 128 64 panel\ntexture 61201 tga 256 64 panel color=0xC0F0D050\n";
    for (unsigned e = 0; e < ConstGuildGetEmblemCount(); ++e) {
        char           line[160];
        const unsigned r = 40 + e % 200, g = 200 - e % 150, b = 60 + (e * 7) % 190;
        if (detailed)
            snprintf(line, sizeof(line), "texture %u atex 128 128 ground format=dxt5 color=0xFF%02X%02X%02X spot=0xFF%02X%02X%02X\n",
                     ConstGuildGetEmblemFile(e), r, g, b, b, r, g);
        else
            snprintf(line, sizeof(line), "texture %u atex 128 128 field format=dxt5 color=0xFF%02X%02X%02X\n",
                     ConstGuildGetEmblemFile(e), r, g, b);
        own += line;
    }
    return own;
}

// The guild's record (no tabard yet), then the player joins it as its
// leader, as the server says them.
void JoinGuild(const void* peer) {
    TestWire              wire(peer);
    std::vector<uint32_t> record = {287, OWN_GUILD, OWN_GUILD, 0, 0, 0};
    TestWireText(&record, "Ashen Lantern", 32);
    TestWireText(&record, "AL", 6);
    record.push_back(0);  // status: below a tabard's
    record.insert(record.end(), 7, 0);
    record.insert(record.end(), {0, 100, 0});
    wire.Add(record);
    wire.Add({279, OWN_GUILD, OWN_GUILD, 0, 0, 0, LEADER});
    TestWireDeliver(wire.bytes);
}

// The emblem entries' textures of an open page.
std::vector<HGrTexture> EmblemTextures(FrameId page) {
    std::vector<HGrTexture> out;
    const FrameId picker = FrameGetChild(page, VN_TABARD_CHILD_EMBLEM);
    const FrameId view = picker ? FrameGetChild(picker, VN_TABARD_EMBLEM_CHILD_VIEW) : 0;
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    int32_t       code = 0;
    for (FrameId e = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; e;
         e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
        HGrTexture texture = nullptr;
        FrameSendMsg(e, VN_TABARD_ENTRY_MSG_GET_TEXTURE, nullptr, &texture);
        if (texture)
            out.push_back(texture);
    }
    return out;
}

unsigned Loaded(const std::vector<HGrTexture>& textures) {
    unsigned loaded = 0;
    for (HGrTexture t : textures)
        loaded += IGrTextureIsLoaded(IGrTextureFromHandle(t)) ? 1 : 0;
    return loaded;
}

void FinishAll(const std::vector<HGrTexture>& textures) {
    for (HGrTexture t : textures)
        IGrTextureFinishLoad(IGrTextureFromHandle(t));
}

FrameId OpenPage() {
    const UiMsgAccumHeader service = {CHAR_TRANSACTION_GUILD_TABARD, 0, PRICE, 1};
    const FrameId          page = FrameCreate(0, 0, 40, VnGuildTabardProc, (uintptr_t)&service, nullptr);
    FrameSetRect(page, Vec2{300, 150}, Vec2{400, 480});
    return page;
}

std::vector<HGrTexture> OpenPlain() {
    std::vector<HGrTexture> textures;
    for (unsigned e = 0; e < ConstGuildGetValidEmblemCount(); ++e) {
        wchar_t name[4];
        FileIdToPath(ConstGuildGetEmblemFile(e), name);
        textures.push_back(GrTextureCreateFromFile(name, 0));
    }
    return textures;
}

void ClosePlain(std::vector<HGrTexture>* textures) {
    for (HGrTexture t : *textures)
        HandleClose(t);
    textures->clear();
}

// The page against the plain loader over the emblem files as they are now;
// false when an emblem was not made or not loaded.
bool Measure(const char* art) {
    // Ready: the page made, its emblems finished and one frame drawn (the
    // page closed untimed).  The plain files opened and finished (closed
    // untimed).  The two alternate, a first round of each untimed; the best
    // round of each and of each step (the machine's other work only ever
    // adds to a round).
    unsigned textures = 0, shown = 0, plainShown = 0;
    size_t   pageBytes = 0, plainBytes = 0;
    std::vector<double> pageSteps[4], plainSteps[3];
    using Clock = std::chrono::steady_clock;
    auto openPage = [&] {
        const size_t      before = MemGetBusyBytes();
        Clock::time_point t[4] = {Clock::now()};
        const FrameId     page = OpenPage();
        const std::vector<HGrTexture> own = EmblemTextures(page);
        t[1] = Clock::now();
        FinishAll(own);
        t[2] = Clock::now();
        shown = Loaded(own);
        BenchFramePass();
        t[3] = Clock::now();
        pageSteps[0].push_back(std::chrono::duration<double>(t[3] - t[0]).count());
        for (int i = 1; i < 4; ++i)
            pageSteps[i].push_back(std::chrono::duration<double>(t[i] - t[i - 1]).count());
        pageBytes = MemGetBusyBytes() - before;
        textures = VnTabardEmblemTextureCount();
        FrameDestroy(page);
        BenchFramePass();
    };
    auto openPlain = [&] {
        const size_t            before = MemGetBusyBytes();
        Clock::time_point       t[3] = {Clock::now()};
        std::vector<HGrTexture> own = OpenPlain();
        t[1] = Clock::now();
        FinishAll(own);
        t[2] = Clock::now();
        plainSteps[0].push_back(std::chrono::duration<double>(t[2] - t[0]).count());
        for (int i = 1; i < 3; ++i)
            plainSteps[i].push_back(std::chrono::duration<double>(t[i] - t[i - 1]).count());
        plainBytes = MemGetBusyBytes() - before;
        plainShown = Loaded(own);
        ClosePlain(&own);
    };
    openPage();
    openPlain();
    for (auto& steps : pageSteps)
        steps.clear();
    for (auto& steps : plainSteps)
        steps.clear();
    for (unsigned round = 0; round < (BenchQuick() ? 2u : 60u); ++round) {
        openPage();
        openPlain();
    }
    auto best = [](const std::vector<double>& v) { return BenchPercentile(v, 0) * 1e3; };
    const double opened = best(pageSteps[0]), plain = best(plainSteps[0]);
    const double ratio = plain > 0 ? opened / plain : 0;
    const unsigned emblems = ConstGuildGetValidEmblemCount();
    printf("%s emblems: tabard page ready with %u of %u emblem textures loaded, a level dropped and colour-adjusted, its first "
           "frame drawn: %7.3f ms (made %.3f, files finished %.3f, frame %.3f), %.2f MB; the %u files through the "
           "plain loader: %7.3f ms (opened %.3f, finished %.3f), %.2f MB; ratio %.2f (goal 1.2 or less) %s\n",
           art, shown, emblems, opened, best(pageSteps[1]), best(pageSteps[2]), best(pageSteps[3]),
           (double)pageBytes / (1 << 20), plainShown, plain, best(plainSteps[1]), best(plainSteps[2]),
           (double)plainBytes / (1 << 20), ratio, ratio <= 1.2 ? "met" : "MISSED");

    return textures == ConstGuildGetValidEmblemCount() && shown == textures && plainShown == textures;
}

}  // namespace

int main() {
    BenchUiSession ui(L"vntabard", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready || !BenchStoreDemoForms(ui.archive.archive, OwnArt(false)))
        return 1;
    const BenchGuildSession guild;
    JoinGuild(&guild.peer);
    if (GuildCliGetPlayerGuildId() != OWN_GUILD) {
        printf("vntabard: the player is in no guild\n");
        return 1;
    }
    BenchFramePass();

    // The demo's flat placeholders first, then drawn art's detail.
    const bool ok = Measure("flat placeholder") && BenchStoreDemoForms(ui.archive.archive, OwnArt(true)) &&
                    Measure("detailed");

    // Every emblem made and loaded, or the figures time less than the page.
    return ok ? 0 : 1;
}
