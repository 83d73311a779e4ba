// The character figures of the screens' benchmarks: a skeleton of the
// tests' model writer that serves both skeleton kinds (the pre-game
// screens' figures ask for the second) and a part of one triangle, stored in
// the archive, and the composite data of one body of that profession parsed
// into the session.
#pragma once

#include "benchoutdir.h"

#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "tests/model/cpswriter.h"
#include "tests/model/mdlstore.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"

#include <stdint.h>

#include <string>
#include <vector>

constexpr unsigned BENCH_FIGURE_PROFESSION = 2;

// With `choices`, each of the appearance pickers' part types (10 to 13)
// lists that many one-triangle parts.
inline bool BenchFigureData(HArchive archive, uint32_t skeletonFile = 0x3A100, uint32_t partFile = 0x3A101,
                            unsigned choices = 0) {
    mdlwriter::Model skeleton, part;
    skeleton.hasGeometry = false;
    skeleton.texturePaths.clear();
    skeleton.skeleton.headerFlags = 1;
    part.texturePaths.clear();
    if (!MdlWriterStore(archive, skeletonFile, skeleton) || !MdlWriterStore(archive, partFile, part))
        return false;
    cpswriter::File file = cpswriter::OneBody(BENCH_FIGURE_PROFESSION, skeletonFile, partFile);
    file.List(0, BENCH_FIGURE_PROFESSION, 2) = {(uint16_t)file.records.size()};
    file.records.push_back(cpswriter::MakeRecord(2, BENCH_FIGURE_PROFESSION, {{0, skeletonFile}}));
    for (unsigned type = 10; choices && type <= 13; ++type) {
        std::vector<uint16_t>& list = file.List(0, BENCH_FIGURE_PROFESSION, type);
        list.clear();
        for (unsigned i = 0; i < choices; ++i) {
            list.push_back((uint16_t)file.records.size());
            file.records.push_back(cpswriter::MakeRecord(type, BENCH_FIGURE_PROFESSION, {{0, partFile}}));
        }
    }
    const std::vector<uint8_t> bytes = file.Build();
    return CpsDataParse(bytes.data(), (uint32_t)bytes.size());
}

// The appearance word of that body.
inline uint32_t BenchFigureAppearance() {
    return CharDataAppearanceReplace(0, CHAR_APPEARANCE_PROFESSION, BENCH_FIGURE_PROFESSION);
}

// A fresh archive in <program folder>\<name>\, the default archive while it
// lives; deleted with it.  `archive` is null when it could not be made.
struct BenchFigureArchive {
    HArchive     archive = nullptr;
    std::wstring path;
    explicit BenchFigureArchive(const wchar_t* name) : path(BenchOutDir(name) + name + L".dat") {
        DeleteFileW(path.c_str());
        archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (archive)
            ArchiveSetDefault(archive);
    }
    ~BenchFigureArchive() {
        if (!archive)
            return;
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        DeleteFileW(path.c_str());
    }
    BenchFigureArchive(const BenchFigureArchive&) = delete;
    BenchFigureArchive& operator=(const BenchFigureArchive&) = delete;
};

// A file of the archive written whole; false when it could not be.
inline bool BenchStoreFile(HArchive archive, uint32_t fileId, const void* data, size_t bytes) {
    HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool ok = FileWrite(file, data, (uint32_t)bytes);
    HandleClose(file);
    return ok;
}

// The device claims render targets in every mode (capability bit 0x80000),
// as Direct3D 9 does: character select's cards then carry portraits.
inline void BenchClaimRenderTargets(HGrDevice device) {
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, 0x80000);
}
