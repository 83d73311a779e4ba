// 200 skill images with the active ring and the recharge sweep animating:
// the CPU time of a 60 Hz frame (goal: under 1 ms), where only the effects'
// layers are rebuilt as their cells turn, against 200 of the engine's
// image-list controls showing the same icon, each rebuilt every frame
// (the ratio).  The art is written into an archive beside the benchmark;
// the device's commands are dropped.
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiapi.h"

#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

constexpr unsigned IMAGES = 200;
constexpr uint32_t SKILL = 1;

struct Art {
    uint32_t fileId;
    uint32_t side;
};
// The frames atlas, the icon of no skill, the sweep and ring animations,
// the downloading mark and the combo marks the skills offer.
constexpr Art ART[] = {{265540, 256}, {265559, 64}, {265547, 256}, {265548, 256},
                       {265550, 64},  {265551, 128}, {265552, 128}};

void WriteArt(HArchive archive, uint32_t fileId, uint32_t side) {
    const Coord2u dims = {side, side};
    uint8_t**     bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    const uint32_t size = ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, 0);
    for (uint32_t i = 0; i < size; ++i)
        bits[0][i] = (uint8_t)(i * 29 + fileId);
    ImgFileBytes out;
    ImgFileFindWriter("tga")(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out);
    MemFree(bits);
    HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, out.Ptr(), out.Count());
    HandleClose(file);
}

FrameId Grid(bool skills, float x, HFrameImageList list) {
    const FrameId holder = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(holder, Vec2{x, 0}, Vec2{500, 768});
    const GmCtlSkillImageRecharge recharge = {1, 4};
    for (unsigned i = 0; i < IMAGES; ++i) {
        FrameId f;
        if (skills) {
            f = FrameCreate(holder, 0, (int32_t)i, GmCtlSkillImageProc, 0, nullptr);
            FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)SKILL, nullptr);
            FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, (const void*)1, nullptr);
            FrameSendMsg(f, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge, nullptr);
        } else {
            const CtlImageListRecord r = {list, 0};
            f = FrameCreate(holder, 0, (int32_t)i, CtlImageListProc, (uintptr_t)&r, nullptr);
        }
        FrameSetRect(f, Vec2{(float)(i % 14) * 34 + 4, (float)(i / 14) * 34 + 4}, Vec2{32, 32});
    }
    return holder;
}

// CPU per frame; rebuild: every control's content too.
double PerFrame(FrameId holder, bool rebuild) {
    unsigned frames = 0;
    const double cpu0 = BenchThreadCpuSeconds();
    BenchSecondsPerCall([&](unsigned) {
        if (rebuild)
            for (unsigned i = 0; i < IMAGES; ++i)
                FrameClearContent(FrameGetChild(holder, (int32_t)i));
        BenchFramePass();
        ++frames;
    });
    return (BenchThreadCpuSeconds() - cpu0) * 1e3 / frames;
}

}  // namespace

int main() {
    const std::wstring path = BenchOutDir(L"gmctlskimage") + L"art.dat";
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("gmctlskimage: no archive\n");
        return 1;
    }
    ArchiveSetDefault(archive);
    ArchiveSetFlushMode(archive, false);
    for (const Art& a : ART)
        WriteArt(archive, a.fileId, a.side);
    const uint32_t icon = UiSkillGetIconFileId(SKILL);
    WriteArt(archive, icon, 64);
    ArchiveSetFlushMode(archive, true);
    {
        BenchFrameSession session;
        if (!session.device)
            return 1;
        HFrameImageList list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 18, Coord2u{64, 64},
                                                           Coord2u{64, 64}, UiArtName(icon).c_str(), 1);
        const FrameId skills = Grid(true, 0, nullptr);
        const FrameId engine = Grid(false, 520, list);
        for (int i = 0; i < 40; ++i)
            BenchFramePass();

        FrameShow(engine, false);
        const double skillMs = PerFrame(skills, false);
        FrameShow(skills, false);
        FrameShow(engine, true);
        const double engineMs = PerFrame(engine, true);
        const double ratio = engineMs > 0 ? skillMs / engineMs : 0;
        printf("%u skill images, ring and recharge animating: %7.3f ms a frame (goal under 1 ms: %s); %u image-list "
               "controls rebuilt every frame: %7.3f ms; ratio %.2f\n",
               IMAGES, skillMs, skillMs < 1 ? "met" : "NOT MET", IMAGES, engineMs, ratio);
        FrameDestroy(skills);
        FrameDestroy(engine);
        BenchFramePass();
        HandleCloseSafe(list);
    }
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    DeleteFileW(path.c_str());
    return 0;
}
