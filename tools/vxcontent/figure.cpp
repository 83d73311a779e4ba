// The figures of the manifest: the composite data file the client loads at
// start (a body for every campaign, sex and profession, so the screens and
// the world draw every character the servers can name), written by the
// tests' composite writer, with the skeleton, the parts and their textures
// made as the tests' composed character makes them.
#include "tools/vxcontent/content.h"

#include "tests/map/mapwriter.h"
#include "tests/model/cpsparts.h"
#include "tests/model/cpswriter.h"
#include "vx/composite/cpsdata.h"
#include "vx/composite/cpsplayer.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/ui/char/uichmodel.h"

#include <map>
#include <tuple>

namespace {

// The body's parts in the order their records and files are made.
const unsigned kPartTypes[] = {cpsparts::TYPE_FACE_0, cpsparts::TYPE_FACE_1, cpsparts::TYPE_HAIR_0,
                               cpsparts::TYPE_HAIR_1, cpsparts::TYPE_TORSO,  cpsparts::TYPE_LEGS,
                               cpsparts::TYPE_ARMS,   cpsparts::TYPE_FEET};

// A tunic and breeches colour a profession (0, no profession, in plain grey);
// the skin and hair take the campaign's colour tables on top.
const uint32_t kProfessionRgb[CPS_PROFESSIONS] = {0x8A8A8A, 0x9C3A30, 0x3A6A9C, 0x4E8A3A, 0x7A4A9A, 0x2E7E7A,
                                                  0xB08A30, 0x5A5A6A, 0x9A5A2A, 0x3A3A8A, 0x8A7A5A};

uint32_t PartRgb(unsigned type, unsigned profession) {
    switch (type) {
    case cpsparts::TYPE_FACE_0:
    case cpsparts::TYPE_FACE_1:
        return 0xD8A888;
    case cpsparts::TYPE_HAIR_0:
    case cpsparts::TYPE_HAIR_1:
        return 0xE0E0E0;
    case cpsparts::TYPE_ARMS:
        return 0xC89878;
    case cpsparts::TYPE_FEET:
        return 0x503C2C;
    }
    return kProfessionRgb[profession];
}

// The starter outfits the screens dress (the item tables' first kinds:
// tunic, breeches, gloves and shoes): an item type each, worn over the body
// part of the same component, in undyed cloth and leather.
struct StarterKind {
    unsigned itemType, bodyType;
    uint32_t rgb;
};
const StarterKind kStarterKinds[UI_CH_STARTER_TYPES] = {{15, cpsparts::TYPE_TORSO, 0xB8A27A},
                                                        {14, cpsparts::TYPE_LEGS, 0x6B5A44},
                                                        {16, cpsparts::TYPE_ARMS, 0x8C6E4E},
                                                        {18, cpsparts::TYPE_FEET, 0x4A3A2A}};

const StarterKind* StarterKindOf(unsigned itemType) {
    for (const StarterKind& k : kStarterKinds)
        if (k.itemType == itemType)
            return &k;
    return nullptr;
}

bool TypeHasSex(unsigned type, unsigned sex) {
    switch (type) {
    case cpsparts::TYPE_FACE_0:
    case cpsparts::TYPE_HAIR_0:
        return sex == 0;
    case cpsparts::TYPE_FACE_1:
    case cpsparts::TYPE_HAIR_1:
        return sex == 1;
    }
    return true;
}

// Sex 1's build: narrower across, and hair down to the shoulders.
std::vector<mdlwriter::Box> SexBoxes(unsigned type, unsigned sex) {
    std::vector<mdlwriter::Box> boxes = cpsparts::BodyBoxes(type);
    if (sex == 0)
        return boxes;
    const bool hair = type == cpsparts::TYPE_HAIR_1;
    for (mdlwriter::Box& b : boxes) {
        if (type != cpsparts::TYPE_FACE_1 && !hair)
            b.lo[0] *= 0.88f, b.hi[0] *= 0.88f;
    }
    if (hair)
        boxes.back().hi[2] = -56;
    return boxes;
}

// A part's boxes: a body part's, or a starter item's as its body part's a
// little wider and deeper all round, so the garment covers what it replaces.
std::vector<mdlwriter::Box> PartBoxes(unsigned type, unsigned sex) {
    const StarterKind* kind = StarterKindOf(type);
    if (!kind)
        return SexBoxes(type, sex);
    std::vector<mdlwriter::Box> boxes = SexBoxes(kind->bodyType, sex);
    for (mdlwriter::Box& b : boxes)
        for (int axis = 0; axis < 2; ++axis) {
            const float mid = (b.lo[axis] + b.hi[axis]) / 2;
            b.lo[axis] = mid + (b.lo[axis] - mid) * 1.1f;
            b.hi[axis] = mid + (b.hi[axis] - mid) * 1.1f;
        }
    return boxes;
}

// The whole plan: the files in id order and the data naming them.
struct Plan {
    std::vector<std::pair<uint32_t, ContentFigure>> files;
    cpswriter::File                                 data;
};

Plan MakePlan(uint32_t first, uint32_t cube) {
    Plan plan;
    uint32_t next = first;
    auto add = [&](const ContentFigure& f) {
        plan.files.emplace_back(next, f);
        return next++;
    };
    ContentFigure skeleton;
    skeleton.role = CONTENT_FIGURE_SKELETON;
    const uint32_t skeletonId = add(skeleton);

    // Parts and textures alike are shared wherever they come out the same.
    std::map<std::tuple<unsigned, unsigned, unsigned, int, int, int, int>, uint32_t> parts;  // type, sex, blit, uv
    std::map<std::tuple<unsigned, uint32_t, uint32_t, uint32_t>, uint32_t> textures;  // type, colour, size

    // A part's record for a profession: its geometry and colour texture
    // for each sex it has.
    auto partRecord = [&](unsigned type, unsigned profession, uint32_t rgb) {
        cpswriter::Record record;
        record.header = cpswriter::Header(type, profession);
        const unsigned component = ConstCompositeGetComponent(type);
        for (unsigned sex = 0; sex < CPS_SEXES; ++sex) {
            if (!TypeHasSex(type, sex))
                continue;
            // A body part takes the skin texture where the recipe gives its
            // component a place in it, else the armour's; a garment the
            // other way round.
            ContentFigure part;
            part.role = CONTENT_FIGURE_PART;
            part.type = type, part.sex = sex;
            uint32_t width = 0, height = 0;
            const bool garment = StarterKindOf(type) != nullptr;
            part.blit = garment ? CPS_BLIT_ARMOUR : CPS_BLIT_SKIN;
            if (!cpsparts::RecipePlace(profession, sex, part.blit, component, part.uv, &width, &height)) {
                part.blit = garment ? CPS_BLIT_SKIN : CPS_BLIT_ARMOUR;
                if (!cpsparts::RecipePlace(profession, sex, part.blit, component, part.uv, &width, &height))
                    continue;
            }
            const auto partKey = std::make_tuple(type, sex, part.blit, (int)(part.uv[0] * 4096),
                                                 (int)(part.uv[1] * 4096), (int)(part.uv[2] * 4096),
                                                 (int)(part.uv[3] * 4096));
            auto found = parts.find(partKey);
            const uint32_t partId = found != parts.end() ? found->second : (parts[partKey] = add(part));

            const auto texKey = std::make_tuple(type, rgb, width, height);
            auto tex = textures.find(texKey);
            uint32_t texId = 0;
            if (tex != textures.end()) {
                texId = tex->second;
            } else {
                ContentFigure texture;
                texture.role = CONTENT_FIGURE_TEXTURE;
                texture.rgb = rgb, texture.width = width, texture.height = height;
                texId = textures[texKey] = add(texture);
                texture.half = true;
                add(texture);
            }
            const unsigned group = sex ? CPS_FILE_GEOMETRY_SEX1 : CPS_FILE_GEOMETRY_SEX0;
            record.file[group] = partId;
            // Skin parts carry a skin colour layer, armour parts an
            // armour colour layer.
            record.file[group + (part.blit == CPS_BLIT_SKIN ? 3 : 1)] = texId;
        }
        return record;
    };

    cpswriter::File& data = plan.data;
    data.races = CPS_RACES;
    data.records.resize(1);  // composite id 0 is never a part
    for (unsigned profession = 0; profession < CPS_PROFESSIONS; ++profession) {
        std::vector<std::pair<unsigned, uint16_t>> ids;  // type, composite id
        for (unsigned type : {cpsparts::TYPE_SKELETON, cpsparts::TYPE_SKELETON_2}) {
            ids.emplace_back(type, (uint16_t)data.records.size());
            data.records.push_back(cpswriter::MakeRecord(
                type, profession, {{CPS_FILE_GEOMETRY_SEX0, skeletonId}, {CPS_FILE_GEOMETRY_SEX1, skeletonId}}));
        }
        for (unsigned type : kPartTypes) {
            ids.emplace_back(type, (uint16_t)data.records.size());
            data.records.push_back(partRecord(type, profession, PartRgb(type, profession)));
        }
        for (unsigned race = 0; race < CPS_RACES; ++race)
            for (const auto& id : ids)
                data.List(race, profession, id.first) = {id.second};
    }
    // Every starter outfit, an item of its profession at the composite id
    // the item tables give it (ids index the records: the ones between are
    // empty, no type and no files).
    for (unsigned chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter)
        for (unsigned profession = 0; profession < CPS_PROFESSIONS; ++profession)
            for (unsigned kind = 0; kind < UI_CH_STARTER_TYPES; ++kind) {
                const uint32_t id = ConstItemGetStarter(chapter, profession, kind, nullptr);
                if (!id)
                    continue;
                if (data.records.size() <= id)
                    data.records.resize(id + 1);
                const StarterKind& k = kStarterKinds[kind];
                data.records[id] = partRecord(k.itemType, profession, k.rgb);
            }
    ContentFigure stock;
    stock.role = CONTENT_FIGURE_CUBE;
    plan.files.emplace_back(cube, stock);
    return plan;
}

}  // namespace

std::vector<ContentEntry> ContentFigureEntries(uint32_t dataId, uint32_t first, uint32_t cube, unsigned line) {
    std::vector<ContentEntry> entries;
    ContentEntry data;
    data.kind = CONTENT_FIGURE;
    data.fileId = dataId;
    data.line = line;
    data.figure.first = first;
    data.figure.cube = cube;
    entries.push_back(data);
    for (const auto& file : MakePlan(first, cube).files) {
        ContentEntry e;
        e.kind = CONTENT_FIGURE;
        e.fileId = file.first;
        e.line = line;
        e.figure = file.second;
        entries.push_back(e);
    }
    return entries;
}

bool ContentFigureBytes(const ContentFigure& figure, std::vector<uint8_t>* bytes, std::string* error) {
    switch (figure.role) {
    case CONTENT_FIGURE_DATA:
        *bytes = MakePlan(figure.first, figure.cube).data.Build();
        return true;
    case CONTENT_FIGURE_SKELETON: {
        mdlwriter::Model skeleton;
        skeleton.hasGeometry = false;
        skeleton.texturePaths.clear();
        skeleton.skeleton.headerFlags = 1;
        // A pick cylinder round the body, and the screens' idle standing
        // still after the default sequence (the model searches ids in order).
        skeleton.skeleton.cylinders = {mdlwriter::Cylinder{0, 12, 74, 0}};
        mdlwriter::Sequence idle;
        idle.id = UI_CH_MODEL_IDLE;
        idle.end = 400000;  // 4 s in 10 microsecond steps
        skeleton.skeleton.sequences.push_back(idle);
        const mdlwriter::Bytes out = mdlwriter::Build(skeleton);
        bytes->assign(out.begin(), out.end());
        return true;
    }
    case CONTENT_FIGURE_PART: {
        const mdlwriter::Bytes out =
            mdlwriter::Build(cpsparts::BoxModel(PartBoxes(figure.type, figure.sex), figure.blit, figure.uv));
        bytes->assign(out.begin(), out.end());
        return true;
    }
    case CONTENT_FIGURE_TEXTURE: {
        const uint32_t div = figure.half ? 2 : 1;
        const mdlwriter::Bytes out = cpsparts::BandTexture(figure.width / div, figure.height / div, figure.rgb);
        if (out.empty()) {
            *error = "the image writer refused a figure's texture";
            return false;
        }
        bytes->assign(out.begin(), out.end());
        return true;
    }
    case CONTENT_FIGURE_CUBE:
        // A cool grey, as the tests' composed character reflects.
        *bytes = mapw::DdsCube(0x8410);
        return true;
    }
    *error = "unknown figure file";
    return false;
}
