// The character figures' fixture: a skeleton of the model writer with an
// idle in two lengths and list 3's sequence, a prop model, and composite
// data of the tests' writer for race 0 of one profession (both skeleton
// kinds, a face, hair and body parts whose geometry is absent) with items of
// the kinds the screens treat apart.  Stored in the default archive.
#pragma once

#include "../model/mdlstore.h"
#include "tests/model/cpswriter.h"
#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/ui/char/uichmodel.h"

#include <gtest/gtest.h>

namespace uichfixture {

constexpr unsigned PROF = 2;
constexpr uint32_t SKELETON = 0x3000, PROP = 0x3001;
constexpr uint32_t LIST3 = 0x7F6FAA22, OTHER = 1;
// Items: a chest (type 15), two props (kind 17), a hidden kind 19 and a
// chest whose file never arrives, each with one geometry file of its own
// that tests may hold back (downloads arrive as the files' first stream).
constexpr uint32_t CHEST = 20, PROP_A = 21, PROP_B = 22, HIDDEN = 23, LOST = 24;
constexpr uint32_t ITEM_FILE = 0x5000;  // + item id

inline void StoreModel(uint32_t fileId, const mdlwriter::Model& model) {
    ASSERT_TRUE(MdlWriterStore(nullptr, fileId, model)) << fileId;
}

inline void StoreItemFile(uint32_t item) {
    const mdlwriter::Bytes bytes = mdlwriter::Build(mdlwriter::Model());
    HFile file = FileOpenStream(nullptr, ITEM_FILE + item, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
}

inline uint32_t Word(unsigned profession = PROF, unsigned face = 0) {
    return CharDataAppearanceReplace(CharDataAppearanceReplace(0, 3, profession), 0, face);
}

inline void Store() {
    // The skeleton: one other sequence, two idles (2 s and 1 s), list 3's.
    mdlwriter::Model skeleton;
    skeleton.hasGeometry = false;
    skeleton.texturePaths.clear();
    skeleton.skeleton.headerFlags = 1;
    skeleton.skeleton.sequences.clear();
    const struct {
        uint32_t id;
        int32_t  end;
    } sequences[] = {{OTHER, 100000}, {LIST3, 50000}, {UI_CH_MODEL_IDLE, 200000}, {UI_CH_MODEL_IDLE, 100000}};
    for (const auto& s : sequences) {
        mdlwriter::Sequence q;
        q.id = s.id;
        q.end = s.end;
        skeleton.skeleton.sequences.push_back(q);
    }
    StoreModel(SKELETON, skeleton);
    mdlwriter::Model prop;
    StoreModel(PROP, prop);

    // Race 0 of PROF: both skeleton kinds, a face, hair and the body parts
    // (whose geometry files are absent: the figure shows its skeleton).
    cpswriter::File file;
    file.races = 1;
    file.records.resize(25);
    for (unsigned type : {1u, 2u}) {
        file.records[type] = cpswriter::MakeRecord(type, PROF, {{0, SKELETON}, {5, SKELETON}});
        file.List(0, PROF, type) = {(uint16_t)type};
    }
    for (unsigned type : {3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u}) {
        file.records[type] = cpswriter::MakeRecord(type, PROF, {{0, 0x4000 + type}, {5, 0x4800 + type}});
        file.List(0, PROF, type) = {(uint16_t)type};
    }
    const struct {
        uint32_t id;
        unsigned type;
    } items[] = {{CHEST, 15}, {PROP_A, 17}, {PROP_B, 17}, {HIDDEN, 19}, {LOST, 15}};
    for (const auto& item : items) {
        file.records[item.id] = cpswriter::MakeRecord(item.type, PROF, {{10, ITEM_FILE + item.id}});
        ArchiveDeleteFile(nullptr, ITEM_FILE + item.id);  // held back until a test stores it
    }
    const std::vector<uint8_t> bytes = file.Build();
    ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
}

}  // namespace uichfixture
