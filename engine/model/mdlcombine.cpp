// Combining the pieces of a composited model: the pieces' geosets, clouds
// and cloths gather into combos (one material on one visibility track),
// each combo's transform groups merge, seam vertices that pieces share weld
// into one, the skeleton keeps only the bones the result needs, and every
// table is written anew into the instance's own geometry and skeleton.
#include "engine/model/mdlcombine.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlmat.h"

#include <algorithm>
#include <string.h>

namespace {

// GeosetAdmissible and ClothBonesValid reject larger groups before GroupRemaps runs. The fixed
// arrays of this size there, in FindGroup and in Group::ids depend on those two checks.
constexpr uint32_t MAX_IDS = 4;             // transforms a vertex group blends
constexpr uint32_t MAX_SHADERS = 15;        // layers or textures of one combined material
constexpr uint32_t MAX_TEX_PATHS = 127;     // a path index has 7 bits; 127 stays "none"
// PathTable::Add with a limit of 127 hands out indexes 0 to 126, so this value cannot collide with
// a real path.
constexpr uint32_t NO_TEX_PATH = 0x7F;
constexpr uint32_t MAX_GROUPS = 256;
constexpr uint32_t MAX_VERTICES = 0xFFFF;   // indices are 16 bits
constexpr uint32_t MAX_SKINNED = 256;       // a geoset names at most 256 matrices
constexpr uint32_t MAX_CLOUDS = 256;        // cloud indexes and ordinals are bytes
constexpr uint32_t MAX_POINTS_PER_BONE = 30;
constexpr uint32_t MAX_LEVELS = 255;
constexpr uint32_t NAME_CHARS = 260;
// Shares the walk stack with 1-based bone numbers. A parent number comes from 8 bits, so a search
// for a parent never stops on a mark.
constexpr uint32_t LEVEL_MARK = 0xFFFFFFFF;  // a walk level a cloud emitter leaves

// The rotation between XORs makes a hash depend on order. For ids 1, 2 the key goes 1 to 8, then 8
// ^ 2 = 10 to 80; for 2, 1 it ends at 136.
uint32_t Rotl3(uint32_t v) { return v << 3 | v >> 29; }

struct CopyVertex;
struct Combo;

// A transform group of one combo: up to four bones, ascending.
struct Group {
    CHashLink           link;
    uint32_t            flags = 0;  // 1: holds vertices; 2: a cloth uses it
    // Stays -1 until NumberGroups, and after it for groups that hold no vertices and serve no
    // cloth. WriteGeosets leaves those out of the group table.
    int32_t             index = -1;
    uint32_t            count = 0;
    uint32_t            ids[MAX_IDS] = {};
    // Borrowed from Table::copies. WriteGeosets emits vertices in this order, group after group,
    // so the lists decide the final vertex numbers.
    TArray<CopyVertex*> copies;
};
constexpr uint32_t GROUP_VERTICES = 1, GROUP_CLOTH = 2;

struct WeldPoint;

// A run of vertices of one geoset sharing a group, or one seam vertex.
struct CopyVertex {
    // Points straight into the piece's vertex data, so the pieces must stay alive and unchanged
    // until WriteGeosets has copied the bytes.
    const uint8_t* first;
    uint32_t       count;
    uint32_t       start;   // index in its geoset
    uint32_t       geoset;  // position in the combo
    // Set on a seam vertex that is written out. It stays null for plain runs and for occurrences
    // merged into another vertex, which get no bytes of their own.
    WeldPoint*     weld;
};

// One output vertex of a weld point in one combo and the occurrences it stands for.
struct SeamCmd {
    // The one occurrence that sits in a group's copies and is written. Those in merged contribute
    // no vertex; their old indices are redirected to this one.
    CopyVertex*         emitted = nullptr;
    TArray<CopyVertex*> merged;
    Group*              group = nullptr;
    Combo*              combo = nullptr;
};

// Weld points are shared by the whole combine, not held per combo. Position and normal come from
// the first occurrence met, so the vertices that different combos write for one point coincide
// exactly.
struct WeldPoint {
    CHashLink       link;
    uint32_t        keyA, keyB;
    float           position[3], normal[3];
    TArray<SeamCmd*> cmds;
    // One entry per occurrence, merged ones included, so the same group may appear more than once.
    // SeamGroups filters out repeated bones.
    TArray<Group*>  groups;
};

// The piece and material index remembered here are those of the first material that made the
// combo. Later equal materials join it, and WriteMaterials copies from this first one.
struct Combo {
    CHashLink         link;
    // Hash value alone; CombosEqual decides identity. It must be built just from fields
    // CombosEqual also compares, or equal combos could land under different keys and stay apart.
    uint32_t          key = 0;
    uint32_t          type = 0;  // 0 layered, 1 binary
    const CModelGeom* piece = nullptr;
    uint32_t          mtl = 0;   // in the piece's layered or binary table
    uint32_t          track = 0;
    uint32_t          mtlPath = 0;
    uint32_t          count = 0;  // layers or textures
    uint32_t          texPath[MAX_SHADERS] = {};
    int32_t           index = -1;

    uint32_t fvf = 0, vertexBytes = 0, vertexCount = 0, indexCounts[3] = {};
    TArray<const MdlGeoset*> geosets;
    TArray<MdlCloth>         cloths;
    // Flat lists for the whole combo. Emitters follow one another cloud by cloud, with the length
    // of each run read from its cloud record at offset 80; planes, drags and types run in
    // parallel, one entry each per obstacle.
    TArray<const uint8_t*>   clouds, emitters, planes, drags, types;

    THashTable<Group>         groupHash{LinkOffsetOf(&Group::link)};
    TOwnedPtrArray<Group>     groups;
    // For each geoset, its own group number leads to the merged Group. GroupRemaps fills it and
    // SeamVertices looks up each vertex's group word in it.
    TArray<TArray<Group*>>    geosetRemap;
    // For each geoset, the old vertex index leads to the vertex index in the combined buffer.
    // GroupRemaps sizes it, WriteGeosets fills it and then runs the triangle indices through it.
    TArray<TArray<uint32_t>>  vertexRemap;
    uint32_t                  numbered = 0;
    uint32_t                  written = 0;  // vertices
    uint8_t*                  verts = nullptr;
    uint16_t*                 tris[3] = {};
};

struct PathEntry {
    CHashLink link;
    wchar_t*  text = nullptr;
    uint32_t  index = 0;
    ~PathEntry() { MemFree(text); }
};

// Entries are kept in index order, and the running byte total covers each text with its
// terminator. WritePaths uses that total to reserve one block of the right size.
struct PathTable {
    THashTable<PathEntry>     hash{LinkOffsetOf(&PathEntry::link)};
    TOwnedPtrArray<PathEntry> entries;
    uint64_t                  bytes = 0;

    // -1 when the table is full.
    int32_t Add(const wchar_t* text, uint32_t limit) {
        // The lookup comes before the limit test, so a path that is already known still gets its
        // index when the table is full.
        if (PathEntry* e = hash.FindStringI(text, [](const PathEntry* n) { return n->text; }))
            return (int32_t)e->index;
        if (entries.Count() >= limit)
            return -1;
        auto* e = new PathEntry;
        e->text = StrDup(text);
        e->index = entries.Count();
        bytes += (StrLen(text) + 1) * sizeof(wchar_t);
        entries.Add(e);
        hash.Add(e, StrHashI(text));
        return (int32_t)e->index;
    }
};

struct Table {
    CModelGeom*       geom;
    CModelSkel*       skel;
    const HGrTexture* blit;
    wchar_t           skelName[NAME_CHARS];

    TOwnedPtrArray<Combo> combos;
    THashTable<Combo>     comboHash{LinkOffsetOf(&Combo::link)};
    PathTable             textures, materials;
    // Index of the path the first texture on each slot brought in. Since 0 is a valid index, the
    // constructor fills the array with -1 for "not yet set".
    int32_t               blitPath[MODEL_NUM_TEX_BLITIDS];
    bool                  blitUsed[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t              layeredCount = 0, shaderCount = 0;
    uint32_t              binaryCount = 0, binaryTextures = 0, binaryConsts = 0, binaryTransforms = 0;
    // Counted over all combos rather than per combo, because the owner byte written for each
    // emitter numbers clouds across the whole result.
    uint32_t              cloudCount = 0;

    THashTable<WeldPoint>     welds{LinkOffsetOf(&WeldPoint::link)};
    TOwnedPtrArray<WeldPoint> weldList;
    TOwnedPtrArray<CopyVertex> copies;
    TOwnedPtrArray<SeamCmd>   cmds;

    TArray<MdlBoneEntry> bones;
    TArray<uint8_t>      points;      // the merged action points, 24 bytes each
    // Indexed by emitter in combo order, giving the emitter's place among the sorted action
    // points. MergeActionPoints fills it, and WriteClouds must visit emitters in the same order.
    TArray<uint32_t>     emitterPoint;
    uint32_t             skinned = 0;

    // Each of these warnings appears at most once per combine, however many materials, seams or
    // combos run into the limit.
    bool loggedSeams = false, loggedGroups = false, loggedPaths = false;

    Table() {
        for (int32_t& p : blitPath)
            p = -1;
    }
};

void PieceName(const CModelGeom* piece, wchar_t* out) { FileNameInit(piece->m_name, out, NAME_CHARS); }

void Dropped(const CModelGeom* piece, const char* what, uint32_t index) {
    wchar_t name[NAME_CHARS];
    PieceName(piece, name);
    LogMsg(LOG_WARNING, "Model: combine leaves out %s %u of '%S'", what, index, name);
}

// ---- gathering ----

int32_t TexPathIndex(Table& t, const CModelGeom* piece, uint32_t pathWord, uint32_t slotWord) {
    // The low 5 bits name a slot and the low 7 bits a path: a slot word of 0x25 means slot 5, a
    // path word of 0x83 means path 3. Bit 0x80 of the path word is ignored here and carried over
    // by WriteMaterials.
    const uint32_t slot = slotWord & 0x1F, path = pathWord & 0x7F;
    if (slot < MODEL_NUM_TEX_BLITIDS && t.blitPath[slot] >= 0)
        return t.blitPath[slot];  // every texture of a slot shares the first one's path
    // This is not a failure: the material still combines and its layer carries the "none" index. A
    // full table returns -1 instead, which makes ComboSetFind refuse the whole material.
    if (path >= piece->m_texturePaths.count)
        return NO_TEX_PATH;  // a layer without a texture of the file
    wchar_t resolved[MDL_PATH_CHARS];
    IMdlResolvePath(piece->m_name, piece->m_texturePaths.strings[path], resolved);
    int32_t index = t.textures.Add(resolved, MAX_TEX_PATHS);
    if (index < 0)
        return -1;
    // Recorded only after the path got an index, so a failed Add leaves the slot open. The number
    // of used slots later becomes the variant of the material tables.
    if (slot < MODEL_NUM_TEX_BLITIDS) {
        t.blitPath[slot] = index;
        t.blitUsed[slot] = true;
    }
    return index;
}

// Without a texture array, each valid slot counts as empty. Slot numbers past the valid range mean
// the layer does not use a slot, so they are not empty.
bool SlotEmpty(const Table& t, uint32_t slotWord) {
    const uint32_t slot = slotWord & 0x1F;
    return slot < MODEL_NUM_TEX_BLITIDS && !(t.blit && t.blit[slot]);
}

bool CombosEqual(const Combo& a, const Combo& b) {
    // Equal counts are established first because the loops below index both materials with the
    // count of the first.
    if (a.type != b.type || a.track != b.track || a.count != b.count)
        return false;
    if (a.type == 0) {
        const MdlLayeredMtls &la = a.piece->m_layeredMtls, &lb = b.piece->m_layeredMtls;
        const MdlLayeredMtl &ma = la.mtls[a.mtl], &mb = lb.mtls[b.mtl];
        if (ma.grFlags != mb.grFlags || ma.options != mb.options || ma.sortOrder != mb.sortOrder ||
            ma.animHash != mb.animHash || ma.pixelShaderId != mb.pixelShaderId)
            return false;
        for (uint32_t i = 0; i < a.count; ++i) {
            const uint32_t sa = ma.firstStage + i, sb = mb.firstStage + i;
            // Both the combined path index and the path byte stored in the file must agree. Two
            // pieces that list the same texture at different places therefore make separate
            // combos.
            if (a.texPath[i] != b.texPath[i] || la.texPathIndex[sa] != lb.texPathIndex[sb] ||
                (la.blitSlot[sa] & 0x1F) != (lb.blitSlot[sb] & 0x1F) || la.texFlags[sa] != lb.texFlags[sb] ||
                la.texArray[sa] != lb.texArray[sb] || la.texTransformHash[sa] != lb.texTransformHash[sb] ||
                la.texOp[sa] != lb.texOp[sb])
                return false;
        }
        return true;
    }
    const MdlBinaryMtls &ba = a.piece->m_binaryMtls, &bb = b.piece->m_binaryMtls;
    const MdlBinaryMtl &ma = ba.mtls[a.mtl], &mb = bb.mtls[b.mtl];
    // The per-file material path index takes part as stored.
    if (ma.fileIndex != mb.fileIndex || a.mtlPath != b.mtlPath || ma.grFlags != mb.grFlags ||
        ma.options != mb.options || ma.animHash != mb.animHash || ma.texTransformCount != mb.texTransformCount ||
        ma.endConst - ma.firstConst != mb.endConst - mb.firstConst)
        return false;
    for (uint32_t i = 0; i < a.count; ++i) {
        const MdlBinaryTexture &ta = ba.textures[ma.firstTexture + i], &tb = bb.textures[mb.firstTexture + i];
        if (a.texPath[i] != b.texPath[i] || ta.pathWord != tb.pathWord || (ta.blitSlot & 0x1F) != (tb.blitSlot & 0x1F) ||
            ta.texFlags != tb.texFlags)
            return false;
    }
    for (uint32_t i = 0; i < ma.endConst - ma.firstConst; ++i) {
        const MdlBinaryConst &ka = ba.consts[ma.firstConst + i], &kb = bb.consts[mb.firstConst + i];
        // Names are compared by content because each piece holds its own copy of the text. Equal
        // constant counts were checked above, so both ranges can be walked together.
        if (ka.value != kb.value || ka.animHash != kb.animHash || strcmp(ka.name, kb.name))
            return false;
    }
    for (uint32_t i = 0; i < ma.texTransformCount; ++i) {
        const MdlTexTransform &xa = ba.texTransforms[ma.firstTexTransform + i],
                              &xb = bb.texTransforms[mb.firstTexTransform + i];
        if (xa.flags != xb.flags || xa.hash != xb.hash)
            return false;
    }
    return true;
}

// The combo of a piece's material on a track, made when new; null when the
// material is filtered out or cannot be combined.
Combo* ComboSetFind(Table& t, const CModelGeom* piece, uint32_t material, uint32_t flags, uint32_t track) {
    // Material numbers run through the layered table first and then the binary one. With 3 layered
    // and 2 binary materials, 2 is the last layered entry, 3 is binary entry 0, and 5 gives null.
    const MdlLayeredMtls& l = piece->m_layeredMtls;
    const MdlBinaryMtls& b = piece->m_binaryMtls;
    if (material >= l.count + b.count)
        return nullptr;
    const bool filter = flags & MODEL_GEOMETRY_FLAG_RECOMPOSED;
    // The combo is built first as a probe for the hash lookup. It is either handed over to
    // t.combos or deleted on every way out, but paths it added to the tables stay there.
    auto combo = new Combo;
    combo->piece = piece;
    combo->track = track;
    bool ok = true;
    if (material < l.count) {
        const MdlLayeredMtl& m = l.mtls[material];
        combo->type = 0;
        combo->mtl = material;
        combo->count = m.shaderCount;
        // This must hold before any layer is stored, since texPath has room for MAX_SHADERS
        // entries. The loops below test ok and so do nothing for an oversized material.
        ok = m.shaderCount <= MAX_SHADERS;
        // The filter runs before any path is added, so a material left out for an empty slot takes
        // no room in the texture table. It is dropped without a warning.
        for (uint32_t i = 0; ok && filter && i < m.shaderCount; ++i)
            if (SlotEmpty(t, l.blitSlot[m.firstStage + i])) {
                delete combo;
                return nullptr;
            }
        combo->key = m.grFlags;
        for (uint32_t i = 0; ok && i < m.shaderCount; ++i) {
            const uint32_t s = m.firstStage + i;
            int32_t path = TexPathIndex(t, piece, l.texPathIndex[s], l.blitSlot[s]);
            ok = path >= 0;
            combo->texPath[i] = (uint32_t)path;
            combo->key = Rotl3(combo->key ^ l.texFlags[s] ^ l.texOp[s]);
        }
    } else {
        const MdlBinaryMtl& m = b.mtls[material - l.count];
        combo->type = 1;
        combo->mtl = material - l.count;
        combo->count = m.textureCount;
        // The file index is checked here because it selects the path string just below.
        ok = m.textureCount <= MAX_SHADERS && m.fileIndex < piece->m_materialPaths.count;
        for (uint32_t i = 0; ok && filter && i < m.textureCount; ++i)
            if (SlotEmpty(t, b.textures[m.firstTexture + i].blitSlot)) {
                delete combo;
                return nullptr;
            }
        if (ok) {
            wchar_t resolved[MDL_PATH_CHARS];
            IMdlResolvePath(piece->m_name, piece->m_materialPaths.strings[m.fileIndex], resolved);
            // Material paths are stored in a full word, so the 7-bit limit of texture paths does
            // not apply.
            combo->mtlPath = (uint32_t)t.materials.Add(resolved, 0xFFFFFFFF);
        }
        combo->key = combo->mtlPath;
        for (uint32_t i = 0; ok && i < m.textureCount; ++i) {
            const MdlBinaryTexture& x = b.textures[m.firstTexture + i];
            int32_t path = TexPathIndex(t, piece, x.pathWord, x.blitSlot);
            ok = path >= 0;
            combo->texPath[i] = (uint32_t)path;
            combo->key = Rotl3(combo->key ^ combo->texPath[i]);
        }
    }
    // Reached for too many layers, a bad file index or a full texture table. Callers get null and
    // skip the object that asked, without logging it again.
    if (!ok) {
        if (!t.loggedPaths) {
            t.loggedPaths = true;
            wchar_t name[NAME_CHARS];
            PieceName(piece, name);
            LogMsg(LOG_WARNING, "Model: combine cannot take material %u of '%S' (layers or texture paths)", material,
                   name);
        }
        delete combo;
        return nullptr;
    }
    // The older combo wins, so its piece remains the source of the material data. The order in
    // which pieces are gathered therefore matters.
    if (Combo* found = t.comboHash.Find(combo->key, [&](const Combo* c) { return CombosEqual(*c, *combo); })) {
        delete combo;
        return found;
    }
    t.combos.Add(combo);
    t.comboHash.Add(combo, combo->key);
    // Counted for new combos only. WriteMaterials sizes its tables from these totals and then
    // fills one entry per combo, so both must follow the same rule.
    if (combo->type == 0) {
        ++t.layeredCount;
        t.shaderCount += combo->count;
    } else {
        const MdlBinaryMtl& m = b.mtls[combo->mtl];
        ++t.binaryCount;
        t.binaryTextures += combo->count;
        t.binaryConsts += m.endConst - m.firstConst;
        t.binaryTransforms += m.texTransformCount;
    }
    return combo;
}

// Cloth record sections (the 46-byte head first).
struct ClothLayout {
    uint32_t groups, tids, anchors, words, vertexFloats, indexCount;
    uint64_t groupsAt, tidsAt, anchorsAt;
};
// The sections follow the head in this order: group sizes, transform ids, words, vertex floats,
// 16-bit indices, anchors. With 2 groups, 3 ids, 4 words, 20 floats and 6 indices, ids start at 46
// + 8 = 54 and anchors at 54 + 12 + 16 + 80 + 12 = 174.
ClothLayout ClothSections(const uint8_t* r) {
    ClothLayout c;
    c.groups = MdlRead32(r);
    c.tids = MdlRead32(r + 4);
    const uint32_t n = MdlRead16(r + 20), k = MdlRead32(r + 26), sets = r[19];
    // Bit 0x40 of byte 12 selects which head count gives the length of the word section. A wrong
    // choice would shift the anchors and everything computed from their offset.
    c.words = (r[12] & 0x40) ? n : k;
    c.vertexFloats = n * (3 + 2 * sets);
    c.indexCount = MdlRead32(r + 22);
    c.anchors = MdlRead32(r + 30);
    c.groupsAt = MDL_CLOTH_HEAD_BYTES;
    c.tidsAt = c.groupsAt + 4ull * c.groups;
    // The sums are done in 64 bits so that large counts from the record cannot wrap to a small
    // offset and pass the size test in ClothBonesValid.
    c.anchorsAt = c.tidsAt + 4ull * c.tids + 4ull * c.words + 4ull * c.vertexFloats + 2ull * c.indexCount;
    return c;
}

bool ClothBonesValid(const MdlCloth& cloth, uint32_t boneCount) {
    const ClothLayout c = ClothSections(cloth.record);
    // The end of the last section is compared with the record size before the loops below read the
    // sections. Each anchor takes 36 bytes and begins with its bone.
    if (c.anchorsAt + 36ull * c.anchors > cloth.bytes)
        return false;
    for (uint32_t g = 0; g < c.groups; ++g) {
        // A cloth group must have 1 to 4 bones. Unlike geosets, where a group size of zero is let
        // through, a cloth with an empty group is dropped.
        const uint32_t size = MdlRead32(cloth.record + c.groupsAt + 4 * g);
        if (!size || size > MAX_IDS)
            return false;
    }
    for (uint32_t i = 0; i < c.tids; ++i)
        if (MdlRead32(cloth.record + c.tidsAt + 4 * i) >= boneCount)
            return false;
    for (uint32_t a = 0; a < c.anchors; ++a)
        if (MdlRead32(cloth.record + c.anchorsAt + 36 * a) >= boneCount)
            return false;
    return true;
}

bool GeosetAdmissible(const MdlGeoset& g, uint32_t boneCount) {
    // Welding reads position and normal, and regrouping rewrites the group word, so a geoset
    // without any of the three cannot take part. Geosets with a diffuse colour are turned away as
    // well.
    const uint32_t need = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
    if ((g.grFvf & need) != need || (g.grFvf & GR_FVF_DIFFUSE) || g.vertexCount > MAX_VERTICES)
        return false;
    for (uint32_t i = 0; i < g.groupCount; ++i)
        if (MdlRead32(g.groupSizes + 4 * i) > MAX_IDS)
            return false;
    for (uint32_t i = 0; i < g.transformIdCount; ++i)
        if (MdlRead32(g.transformIds + 4 * i) >= boneCount)
            return false;
    // The seam walk runs in vertex order.
    for (uint32_t i = 1; i < g.seamCount; ++i)
        if (MdlRead32(g.seams + 12 * i) <= MdlRead32(g.seams + 12 * (i - 1)))
            return false;
    return true;
}

// The result is 0 when the piece does not belong to this skeleton, otherwise the piece's file
// flags. Clouds, cloths or geosets dropped later do not change it.
void GatherPiece(Table& t, const CModelGeom* piece, uint32_t* result) {
    CModelGeom* geom = t.geom;
    const uint32_t boneCount = t.skel->m_geoAnimCount;
    wchar_t name[NAME_CHARS];
    *result = 0;
    // Bone and track numbers in a piece mean something only for the skeleton it was made with. The
    // return comes before any flag of the piece is merged into the result.
    if (piece->m_skeletonId != t.skel->m_skeletonId || piece->m_visibilityId != t.skel->m_visibilityId) {
        PieceName(piece, name);
        LogMsg(LOG_NOTE, "Model: unmatched %s for '%S' and '%S'",
               piece->m_skeletonId != t.skel->m_skeletonId ? "skeletons" : "visibility", t.skelName, name);
        return;
    }
    // Track of every object: a later track overrides an earlier one.
    TArray<uint8_t> geoTrack, cloudTrack, clothTrack;
    // Tracks are stored 1-based so that 0 can mean "on no track". The arrays are cleared
    // explicitly below because objects that no list names must read as 0.
    geoTrack.SetCount(piece->m_geoCount);
    cloudTrack.SetCount(piece->m_cloudCount);
    clothTrack.SetCount(piece->m_clothCount);
    if (piece->m_geoCount)
        memset(geoTrack.Ptr(), 0, piece->m_geoCount);
    if (piece->m_cloudCount)
        memset(cloudTrack.Ptr(), 0, piece->m_cloudCount);
    if (piece->m_clothCount)
        memset(clothTrack.Ptr(), 0, piece->m_clothCount);
    for (uint32_t v = 0; v < piece->m_visListCount; ++v) {
        // A list is a count followed by 8-byte pairs of type and index. Types 0, 2 and 4 are
        // geosets, clouds and cloths; type 3 is passed over because WriteVisLists rebuilds it from
        // the action points.
        const uint8_t* list = piece->m_visLists[v];
        for (uint32_t k = 0; k < MdlRead32(list); ++k) {
            const uint32_t type = MdlRead32(list + 4 + 8 * k), index = MdlRead32(list + 8 + 8 * k);
            switch (type) {
            case 0: geoTrack[index] = (uint8_t)(v + 1); break;
            case 2: cloudTrack[index] = (uint8_t)(v + 1); break;
            case 4: clothTrack[index] = (uint8_t)(v + 1); break;
            case 3: break;
            default:
                PieceName(piece, name);
                LogMsg(LOG_WARNING, "Model: unsupported visobject %u in '%S'", type, name);
                break;
            }
        }
    }
    *result = piece->m_fileFlags;
    geom->m_fileFlags |= piece->m_fileFlags;
    geom->m_geometryFlags |= piece->m_geometryFlags & ~MODEL_GEOMETRY_FLAG_NO_FILE_ID;
    // Read after the merge, so a piece that brings the recomposed flag turns on the empty-slot
    // filter for its own materials and for those of later pieces.
    const uint32_t flags = geom->m_geometryFlags;
    // Lights, lightnings and streaks of pieces are never combined.
    if (piece->m_lightCount || piece->m_lightningSystemCount || piece->m_streakSystemCount) {
        PieceName(piece, name);
        LogMsg(LOG_WARNING, "Model: combine leaves out the lights, lightnings and streaks of '%S'", name);
    }

    // One block holds the cloud records, then emitters, obstacle planes, drags and types.
    // WriteClouds lays out its result in the same order, so the two must change together.
    const uint8_t* planes = piece->m_sClouds + (uint64_t)piece->m_cloudCount * MDL_CLOUD_BYTES +
                            (uint64_t)piece->m_emitterCount * MDL_EMITTER_BYTES;
    const uint8_t* drags = planes + (uint64_t)piece->m_obstacleCount * MDL_OBSTACLE_PLANE_BYTES;
    const uint8_t* types = drags + 4ull * piece->m_obstacleCount;
    uint32_t obstacle = 0;
    TArray<const uint8_t*> own;
    for (uint32_t c = 0; c < piece->m_cloudCount; ++c) {
        const uint8_t* cloud = piece->m_sClouds + (uint64_t)c * MDL_CLOUD_BYTES;
        const uint32_t emitters = MdlRead32(cloud + 80), obstacles = MdlRead32(cloud + 84);
        const uint32_t firstObstacle = obstacle;
        obstacle += obstacles;  // the obstacle position moves on, kept or not
        // The emitters in their order within the cloud; each names its bone
        // in the attach-point byte.
        own.SetCount(emitters);
        uint32_t found = 0;
        // The comparison is signed so that -1, a cloud without a bone, passes.
        bool ok = MdlReadI32(cloud + 4) < (int32_t)boneCount && t.cloudCount < MAX_CLOUDS;
        // Emitters are not stored cloud by cloud, so the whole list is searched and the owner and
        // ordinal arrays put each one in its place. A cloud is kept only when the number found
        // equals the number its record asks for.
        for (uint32_t e = 0; e < piece->m_emitterCount; ++e)
            if (piece->m_emitterCloud[e] == c && piece->m_emitterOrdinal[e] < emitters) {
                own[piece->m_emitterOrdinal[e]] = piece->m_emitters + (uint64_t)e * MDL_EMITTER_BYTES;
                ++found;
                ok = ok && own[piece->m_emitterOrdinal[e]][16] < boneCount;
            }
        if (!ok || found != emitters) {
            Dropped(piece, "cloud", c);
            continue;
        }
        Combo* combo = ComboSetFind(t, piece, MdlRead32(cloud + 8), flags, cloudTrack[c]);
        // Null means the material was filtered or refused, and ComboSetFind has already logged
        // what needs logging.
        if (!combo)
            continue;
        combo->clouds.Add(cloud);
        for (const uint8_t* e : own)
            combo->emitters.Add(e);
        for (uint32_t o = 0; o < obstacles; ++o) {
            combo->planes.Add(planes + 16ull * (firstObstacle + o));
            combo->drags.Add(drags + 4ull * (firstObstacle + o));
            combo->types.Add(types + 4ull * (firstObstacle + o));
        }
        ++t.cloudCount;
    }
    for (uint32_t c = 0; c < piece->m_clothCount; ++c) {
        if (!ClothBonesValid(piece->m_cloths[c], boneCount)) {
            Dropped(piece, "cloth", c);
            continue;
        }
        if (Combo* combo = ComboSetFind(t, piece, MdlRead32(piece->m_cloths[c].record + 8), flags, clothTrack[c]))
            combo->cloths.Add(piece->m_cloths[c]);
    }
    for (uint32_t g = 0; g < piece->m_geoCount; ++g) {
        const MdlGeoset& set = piece->m_geosets[g];
        if (!GeosetAdmissible(set, boneCount)) {
            Dropped(piece, "geoset", g);
            continue;
        }
        Combo* combo = ComboSetFind(t, piece, set.materialIndex, flags, geoTrack[g]);
        if (!combo)
            continue;
        // The first geoset fixes the vertex format. A combo is written as one vertex buffer with
        // one stride, so a later geoset of another format cannot join and is dropped.
        if (!combo->geosets.Count()) {
            combo->fvf = set.grFvf;
            combo->vertexBytes = set.vertexBytes;
        } else if (combo->fvf != set.grFvf) {
            Dropped(piece, "geoset", g);
            continue;
        }
        combo->geosets.Add(&set);
        for (int d = 0; d < 3; ++d)
            combo->indexCounts[d] += set.indexCount[d];
        combo->vertexCount += set.vertexCount;
    }
}

// ---- groups and seams ----

Group* FindGroup(Combo* combo, const uint32_t* ids, uint32_t count) {
    // Sorting makes the order of bones irrelevant: {7, 2} and {2, 7} become the same group. The
    // count must not exceed MAX_IDS, which the admission checks have ensured for piece data.
    uint32_t sorted[MAX_IDS];
    memcpy(sorted, ids, count * 4);
    for (uint32_t i = 1; i < count; ++i)  // at most four
        for (uint32_t k = i; k > 0 && sorted[k - 1] > sorted[k]; --k)
            std::swap(sorted[k - 1], sorted[k]);
    uint32_t key = 0;
    for (uint32_t i = 0; i < count; ++i)
        key = Rotl3(key ^ sorted[i]);
    if (Group* g = combo->groupHash.Find(key, [&](const Group* n) {
            return n->count == count && !memcmp(n->ids, sorted, count * 4);
        }))
        return g;
    auto g = new Group;
    g->count = count;
    memcpy(g->ids, sorted, count * 4);
    // The list owns the group and keeps creation order, which later fixes both the group numbers
    // and the order of vertices. The hash is just an index into it.
    combo->groups.Add(g);
    combo->groupHash.Add(g, key);
    return g;
}

// A skinned bone gets a matrix slot in MdlCombineBoneCompact. Each bone whose slot is later asked
// for through Transform has to be marked before the skeleton is rewritten.
void MarkUsed(Table& t, const Group* g) {
    for (uint32_t i = 0; i < g->count; ++i)
        t.bones[g->ids[i]].usage = MDL_BONE_SKINNED;
}

// Cloth and cloud bones are marked as used right away. Geoset groups are merely looked up here;
// their bones count once SeamVertices finds a plain vertex on them, so groups without vertices do
// not keep bones alive.
void GroupRemaps(Table& t) {
    for (Combo* combo : t.combos) {
        for (const MdlCloth& cloth : combo->cloths) {
            const ClothLayout c = ClothSections(cloth.record);
            // The record stores group sizes but no offsets, so the position in the id list is
            // summed up. With sizes 2 and 3, the first group reads ids 0 and 1, the second ids 2
            // to 4.
            uint32_t at = 0;
            for (uint32_t g = 0; g < c.groups; ++g) {
                const uint32_t size = MdlRead32(cloth.record + c.groupsAt + 4 * g);
                uint32_t ids[MAX_IDS];
                for (uint32_t k = 0; k < size; ++k)
                    ids[k] = MdlRead32(cloth.record + c.tidsAt + 4ull * (at + k));
                at += size;
                Group* group = FindGroup(combo, ids, size);
                group->flags |= GROUP_CLOTH;
                MarkUsed(t, group);
            }
            // An anchor follows a single bone, so it is treated as a group of one and keeps that
            // bone in the result.
            for (uint32_t a = 0; a < c.anchors; ++a) {
                const uint32_t bone = MdlRead32(cloth.record + c.anchorsAt + 36 * a);
                Group* group = FindGroup(combo, &bone, 1);
                group->flags |= GROUP_CLOTH;
                MarkUsed(t, group);
            }
        }
        // Both outer arrays get their full size before the loop takes a reference to an element,
        // so they do not grow while that reference is in use.
        combo->geosetRemap.SetCount(combo->geosets.Count());
        combo->vertexRemap.SetCount(combo->geosets.Count());
        for (uint32_t i = 0; i < combo->geosets.Count(); ++i) {
            const MdlGeoset& g = *combo->geosets[i];
            TArray<Group*>& remap = combo->geosetRemap[i];
            uint32_t at = 0;
            for (uint32_t k = 0; k < g.groupCount; ++k) {
                const uint32_t size = MdlRead32(g.groupSizes + 4 * k);
                uint32_t ids[MAX_IDS];
                for (uint32_t j = 0; j < size; ++j)
                    ids[j] = MdlRead32(g.transformIds + 4ull * (at + j));
                at += size;
                remap.Add(FindGroup(combo, ids, size));
            }
            combo->vertexRemap[i].SetCount(g.vertexCount);
        }
        for (const uint8_t* cloud : combo->clouds) {
            const int32_t bone = MdlReadI32(cloud + 4);
            if (bone >= 0)  // a cloud on bone 0 follows that bone; -1 is none
                t.bones[bone].usage = MDL_BONE_SKINNED;
        }
    }
}

void SeamVertices(Table& t) {
    for (Combo* combo : t.combos) {
        // The offsets are worked out once per combo, which is valid because GatherPiece admits
        // only geosets of the same format.
        const uint32_t groupAt = GrFvfGetOffset(combo->fvf, GR_FVF_GROUP);
        const uint32_t normalAt = GrFvfGetOffset(combo->fvf, GR_FVF_NORMAL);
        for (uint32_t gi = 0; gi < combo->geosets.Count(); ++gi) {
            const MdlGeoset& g = *combo->geosets[gi];
            auto vertex = [&](uint32_t v) { return g.vertices + (uint64_t)v * g.vertexBytes; };
            auto groupWord = [&](uint32_t v) { return MdlRead32(vertex(v) + groupAt); };
            uint32_t cursor = 0;
            for (uint32_t v = 0; v < g.vertexCount;) {
                // When no seam is left the value is 0xFFFFFFFF, which no vertex index can reach
                // because a geoset has at most 65535 vertices.
                const uint32_t nextSeam = cursor < g.seamCount ? MdlRead32(g.seams + 12 * cursor) : 0xFFFFFFFF;
                const uint32_t word = groupWord(v);
                Group* group = combo->geosetRemap[gi][word];
                auto cv = new CopyVertex{vertex(v), 1, v, gi, nullptr};
                t.copies.Add(cv);
                if (v != nextSeam) {
                    // A run stops at a change of group or just before a seam vertex. With group
                    // words 0 0 0 1 1 1 and a seam at vertex 4, the pieces are 0-2, 3, the seam 4,
                    // and 5.
                    while (v + cv->count < g.vertexCount && v + cv->count != nextSeam && groupWord(v + cv->count) == word)
                        ++cv->count;
                    group->copies.Add(cv);
                    group->flags |= GROUP_VERTICES;
                    // Plain vertices mark their bones; seam vertices deliberately do not.
                    // SeamGroups relies on this difference to tell bones needed anyway from bones
                    // that only a seam would keep.
                    MarkUsed(t, group);
                    v += cv->count;
                    continue;
                }
                const uint32_t keyA = MdlRead32(g.seams + 12 * cursor + 4), keyB = MdlRead32(g.seams + 12 * cursor + 8);
                ++cursor;
                // The sum of the two keys is just the hash, and different pairs can share it. The
                // comparison of both keys decides whether it is the same weld point.
                WeldPoint* weld = t.welds.Find(keyA + keyB, [&](const WeldPoint* w) {
                    return w->keyA == keyA && w->keyB == keyB;
                });
                SeamCmd* match = nullptr;
                if (!weld) {
                    weld = new WeldPoint;
                    weld->keyA = keyA;
                    weld->keyB = keyB;
                    for (int k = 0; k < 3; ++k) {
                        weld->position[k] = MdlReadF32(vertex(v) + 4 * k);
                        weld->normal[k] = MdlReadF32(vertex(v) + normalAt + 4 * k);
                    }
                    t.weldList.Add(weld);
                    t.welds.Add(weld, keyA + keyB);
                } else {
                    // Occurrences can share an output vertex only within one combo and with equal
                    // texture coordinates. Position and normal are not compared, because the
                    // output takes both from the weld point.
                    for (SeamCmd* cmd : weld->cmds)
                        if (cmd->combo == combo &&
                            MdlFvfTexCoordsEqual(combo->fvf, combo->vertexBytes, cmd->emitted->first, vertex(v))) {
                            match = cmd;
                            break;
                        }
                }
                // Done for merged occurrences too, so that the bones of a vertex that is not
                // written still influence the group of the one that replaces it.
                weld->groups.Add(group);
                if (match) {
                    match->merged.Add(cv);
                } else {
                    // The vertex goes into the group of its own geoset for now; SeamGroups may
                    // move it once the groups of all occurrences are known.
                    auto cmd = new SeamCmd;
                    cmd->emitted = cv;
                    cmd->group = group;
                    cmd->combo = combo;
                    t.cmds.Add(cmd);
                    weld->cmds.Add(cmd);
                    cv->weld = weld;
                    group->copies.Add(cv);
                    group->flags |= GROUP_VERTICES;
                }
                ++v;
            }
        }
    }
}

void RemoveCopy(Group* group, CopyVertex* cv) {
    for (uint32_t i = 0; i < group->copies.Count(); ++i)
        if (group->copies[i] == cv) {
            group->copies.RemoveAt(i);
            break;
        }
    // Without its last vertex a group loses the flag and, unless a cloth uses it, gets no number
    // and no entry in the output.
    if (!group->copies.Count())
        group->flags &= ~GROUP_VERTICES;
}

// A welded vertex follows every used bone of the vertices it replaces.
void SeamGroups(Table& t) {
    // Needs the finished result of SeamVertices for all combos, since a weld point can span
    // several of them and any plain vertex may still mark a bone.
    for (WeldPoint* weld : t.weldList) {
        uint32_t ids[MAX_IDS], count = 0;
        for (const Group* g : weld->groups)
            for (uint32_t i = 0; i < g->count; ++i) {
                const uint32_t bone = g->ids[i];
                // Bones that only seams mention are left out of the joint group. If the
                // occurrences use {3} and {3, 5} and nothing else uses bone 5, the welded vertices
                // end up in group {3}.
                if (t.bones[bone].usage == MDL_BONE_UNUSED)
                    continue;
                bool have = false;
                for (uint32_t k = 0; k < count; ++k)
                    have = have || ids[k] == bone;
                if (have)
                    continue;
                // A group holds four bones, so the first four distinct ones in order of occurrence
                // are kept and further ones are ignored.
                if (count < MAX_IDS) {
                    ids[count++] = bone;
                } else if (!t.loggedSeams) {
                    t.loggedSeams = true;
                    LogMsg(LOG_WARNING, "too many seam groups for combine");
                }
            }
        // With no used bone among them, the output vertices stay in their own groups. Those bones
        // must then be marked or they would have no matrix slot; from here on they also count as
        // used for the weld points that follow.
        if (!count) {
            for (const Group* g : weld->groups)
                MarkUsed(t, g);
            continue;
        }
        for (SeamCmd* cmd : weld->cmds) {
            // The bones need no marking, as each of them was already in use. FindGroup may create
            // a group in a combo that had no such set of bones so far.
            Group* group = FindGroup(cmd->combo, ids, count);
            if (group == cmd->group)
                continue;
            RemoveCopy(cmd->group, cmd->emitted);
            group->copies.Add(cmd->emitted);
            group->flags |= GROUP_VERTICES;
            cmd->group = group;
        }
    }
}

// Geosets of a combo whose welded vertices 16-bit indices cannot reach are
// left out; its clouds and cloths stay.
void CapVertices(Table& t) {
    // Runs after welding because merged vertices are not in the lists. Two geosets of 40000
    // vertices with 15000 merged give 65000, which fits, although the 80000 source vertices would
    // not.
    for (Combo* combo : t.combos) {
        uint64_t count = 0;
        for (const Group* g : combo->groups)
            for (const CopyVertex* cv : g->copies)
                count += cv->count;
        if (count <= MAX_VERTICES) {
            combo->written = (uint32_t)count;
            continue;
        }
        LogMsg(LOG_WARNING, "Model: combined geoset of %llu vertices for '%S' left out", (unsigned long long)count,
               t.skelName);
        for (Group* g : combo->groups) {
            // The flag goes along with the vertices, so groups kept just for them get no number.
            // The written count stays 0, which makes WriteVisLists and WriteGeosets pass over this
            // combo's geoset.
            g->copies.Clear();
            g->flags &= ~GROUP_VERTICES;
        }
        combo->geosets.Clear();
        combo->vertexCount = 0;
        for (uint32_t& c : combo->indexCounts)
            c = 0;
    }
}

// Must follow SeamGroups and CapVertices, which still change the flags. Numbers follow list order
// without gaps, so WriteGeosets can write sizes and ids by walking the same list.
void NumberGroups(Table& t) {
    for (Combo* combo : t.combos) {
        for (Group* g : combo->groups)
            if (g->flags)
                g->index = (int32_t)combo->numbered++;
        if (combo->numbered > MAX_GROUPS && !t.loggedGroups) {
            t.loggedGroups = true;
            LogMsg(LOG_WARNING, "Too many groups for '%S'", t.skelName);
        }
    }
}

// ---- skeleton ----

bool MergeActionPoints(Table& t) {
    CModelSkel* skel = t.skel;
    const uint32_t boneCount = skel->m_geoAnimCount;
    struct Merge {
        // An action point record as six words. Word 4 is the bone, still in the old numbering, and
        // word 5 the visibility track that WriteVisLists reads at offset 20.
        uint32_t words[6];
        int32_t  emitter;  // -1: a point of the skeleton
        uint32_t order;
    };
    TArray<Merge> records;
    for (uint32_t a = 0; a < skel->m_attachPointCount; ++a) {
        // For a recomposed model the skeleton's own points are dropped and just the emitters'
        // points remain.
        if (t.geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RECOMPOSED)
            break;
        Merge m;
        memcpy(m.words, skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES, 24);
        if (m.words[4] >= boneCount)
            continue;
        m.emitter = -1;
        m.order = records.Count();
        records.Add(m);
    }
    uint32_t emitter = 0;
    for (Combo* combo : t.combos)
        for (const uint8_t* e : combo->emitters) {
            // An emitter sits at the origin of its bone.
            Merge m = {{0, 0, 0, 0, e[16], 0}, (int32_t)emitter++, records.Count()};
            records.Add(m);
        }
    for (Merge& m : records) {
        MdlBoneEntry& bone = t.bones[m.words[4]];
        // Holding a point is enough to keep a bone in the skeleton but gives it no matrix slot. A
        // bone already marked as skinned keeps that stronger state.
        if (bone.usage == MDL_BONE_UNUSED)
            bone.usage = MDL_BONE_HOLDER;
        // Both counts feed MdlCombineBoneCompact: points go into the bone's flags, and each
        // emitter leaves a level on the walk stack.
        ++bone.points;
        if (m.emitter >= 0)
            ++bone.levels;
    }
    // By bone, points of one bone in the order they came.
    std::stable_sort(records.Ptr(), records.Ptr() + records.Count(),
                     [](const Merge& a, const Merge& b) { return a.words[4] < b.words[4]; });
    // An emitter names its point in one byte, so with emitters present the point index must stay
    // below 256. Without emitters the limit does not matter.
    if (emitter && records.Count() > 256) {
        LogMsg(LOG_WARNING, "Model: too many action points for '%S'", t.skelName);
        return false;
    }
    t.points.SetCount(records.Count() * MDL_ATTACH_POINT_BYTES);
    t.emitterPoint.SetCount(emitter);
    // Records are now in bone order, which the rewritten skeleton needs because a bone stores just
    // its number of points. Emitters on bones 5, 2, 5 become points 2, 5, 5, so emitterPoint holds
    // 1, 0, 2.
    for (uint32_t j = 0; j < records.Count(); ++j) {
        memcpy(&t.points[j * MDL_ATTACH_POINT_BYTES], records[j].words, 24);
        if (records[j].emitter >= 0)
            t.emitterPoint[(uint32_t)records[j].emitter] = j;
    }
    return true;
}

}  // namespace

// Turns the usage marks into new bone numbers, matrix slots and flags. The three outputs stay 0 on
// failure, but entries may already be partly filled, so callers must not use them then.
bool MdlCombineBoneCompact(const MdlBone* bones, uint32_t count, MdlBoneEntry* entries, uint32_t* newCount,
                           uint32_t* skinnedCount, uint32_t* lastPop) {
    *newCount = *skinnedCount = *lastPop = 0;
    // The low byte is the 1-based parent, 0 for none. Requiring it to be at most the bone's own
    // 0-based index means each parent stands earlier in the table.
    for (uint32_t i = 0; i < count; ++i)
        if ((bones[i].flags & 0xFF) > i)
            return false;  // a parent after its child
    // Going from last to first lets a kept bone keep its parent, and that parent then keeps its
    // own, all in one pass.
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t parent = bones[i].flags & 0xFF;
        if (entries[i].usage != MDL_BONE_UNUSED && parent && entries[parent - 1].usage == MDL_BONE_UNUSED)
            entries[parent - 1].usage = MDL_BONE_HOLDER;
    }
    // Mirrors the levels that are open while the kept bones are walked in order: 1-based bone
    // numbers, each followed by one mark per emitter on that bone.
    TArray<uint32_t> stack;
    uint32_t boneLevels = 0, kept = 0, skinned = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MdlBoneEntry& e = entries[i];
        e.newIndex = e.transform = -1;
        e.flags = 0;
        if (e.usage == MDL_BONE_UNUSED)
            continue;
        if (e.usage != MDL_BONE_SKINNED && e.usage != MDL_BONE_HOLDER)
            return false;
        const uint32_t parent = bones[i].flags & 0xFF;
        uint32_t at = stack.Count();
        if (parent) {
            while (at > 0 && stack[at - 1] != parent)
                --at;
            // The parent is in the table before its child but is no longer open, so the order is
            // not depth first and cannot be expressed by climbing levels.
            if (!at)
                return false;  // the parent's level was already climbed past
        }
        // The number of levels to leave before this bone. With bone 1 as root and bones 2 and 3
        // both below it, bone 3 finds the stack at 1, 2 and pops one; two levels remain for
        // lastPop.
        const uint32_t pop = stack.Count() - at;
        if (pop > MAX_LEVELS || e.points > MAX_POINTS_PER_BONE)
            return false;
        // Marks take up stack room but are not bones, so they are left out of the depth that is
        // tested against MDL_MAX_BONE_DEPTH.
        for (uint32_t k = at; k < stack.Count(); ++k)
            boneLevels -= stack[k] != LEVEL_MARK;
        stack.SetCount(at);
        e.newIndex = (int32_t)kept++;
        // The parent byte is replaced by the pop count, so the output no longer names parents. The
        // two top bits are carried over and the point count goes in above the byte.
        e.flags = (bones[i].flags & 0xC0000000) | pop | e.points << MDLEXP_GEOANIMFLAG_POINTS_SHIFT;
        if (e.usage == MDL_BONE_SKINNED)
            e.transform = (int32_t)skinned++;
        else
            e.flags |= MDLEXP_GEOANIMFLAG_NO_SLOT;
        stack.Add(i + 1);
        if (++boneLevels > MDL_MAX_BONE_DEPTH)
            return false;
        for (uint32_t k = 0; k < e.levels; ++k)
            stack.Add(LEVEL_MARK);
        // Later pop counts and lastPop are each stored in one byte, so the stack must not grow
        // past 255 levels.
        if (stack.Count() > MAX_LEVELS)
            return false;
    }
    *newCount = kept;
    *skinnedCount = skinned;
    *lastPop = stack.Count();
    return true;
}

namespace {

bool RewriteSkeleton(Table& t) {
    CModelSkel* skel = t.skel;
    const uint32_t count = skel->m_geoAnimCount;
    uint32_t kept, skinned, lastPop;
    // The slot limit is tested here because the geosets name matrices from a set of at most 256.
    // Failure ends the combine before the bone table has been touched.
    if (!MdlCombineBoneCompact(skel->m_geoAnims, count, t.bones.Ptr(), &kept, &skinned, &lastPop) ||
        skinned > MAX_SKINNED) {
        LogMsg(LOG_WARNING, "Model: the bones of '%S' cannot be combined", t.skelName);
        return false;
    }
    // Checked for every lineage skeleton before any of them is changed, because rewrite reads as
    // many bones from each as the main skeleton has.
    for (uint32_t i = 0; i < skel->m_lineageCount; ++i)
        if (!skel->m_lineage[i] || skel->m_lineage[i]->m_geoAnimCount < count)
            return false;
    t.skinned = skinned;
    auto rewrite = [&](CModelSkel* s) {
        // At least one record is requested, so a null result means failure even when no bone is
        // kept.
        auto* table = (MdlBone*)s->Alloc((uint64_t)(kept ? kept : 1) * sizeof(MdlBone));
        if (!table)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const MdlBoneEntry& e = t.bones[i];
            if (e.newIndex < 0)
                continue;
            MdlBone& b = table[e.newIndex];
            // Pivots come from the main skeleton's old table. That table is replaced when rewrite
            // handles the main skeleton itself, which is why it has to be the last one.
            memcpy(b.pivot, skel->m_geoAnims[i].pivot, sizeof(b.pivot));
            b.flags = e.flags;
            b.keys = s->m_geoAnims[i].keys;
        }
        // Deformer sets name bones 1-based; a dropped bone becomes 0.
        if (s->m_indexListCount) {
            auto** lists = (const uint8_t**)s->Alloc((uint64_t)s->m_indexListCount * sizeof(uint8_t*));
            if (!lists)
                return false;
            for (uint32_t l = 0; l < s->m_indexListCount; ++l) {
                const uint8_t* head = s->m_indexLists[l];
                const uint32_t n = MdlRead32(head + 12);
                auto* list = (uint8_t*)s->Alloc(16 + 4ull * n);
                if (!list)
                    return false;
                memcpy(list, head, 16);
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t b = MdlRead32(head + 16 + 4 * k);
                    // Entries keep their place and just their value changes. If the second of
                    // three bones is dropped, a list of 1, 2, 3 becomes 1, 0, 2.
                    const uint32_t mapped = b && b <= count && t.bones[b - 1].newIndex >= 0
                                                ? (uint32_t)t.bones[b - 1].newIndex + 1
                                                : 0;
                    memcpy(list + 16 + 4 * k, &mapped, 4);
                }
                lists[l] = list;
            }
            s->m_indexLists = lists;
        }
        // The table is swapped in at the end because the loop above still reads the old keys
        // through m_geoAnims.
        s->m_geoAnims = table;
        s->m_geoAnimCount = kept;
        return true;
    };
    // Lineage records first: their keys are read from their own tables.
    for (uint32_t i = 0; i < skel->m_lineageCount; ++i)
        if (!rewrite(skel->m_lineage[i]))
            return false;
    auto* points = (uint8_t*)skel->Alloc(t.points.Count() ? t.points.Count() : 1);
    if (!rewrite(skel) || !points)
        return false;
    const uint32_t pointCount = t.points.Count() / MDL_ATTACH_POINT_BYTES;
    for (uint32_t j = 0; j < pointCount; ++j) {
        uint8_t* p = points + j * MDL_ATTACH_POINT_BYTES;
        memcpy(p, &t.points[j * MDL_ATTACH_POINT_BYTES], MDL_ATTACH_POINT_BYTES);
        // MergeActionPoints marked each of these bones as at least a holder, so a new index exists
        // here.
        const uint32_t bone = (uint32_t)t.bones[MdlRead32(p + 16)].newIndex;
        memcpy(p + 16, &bone, 4);
    }
    skel->m_attachPoints = points;
    skel->m_attachPointCount = pointCount;
    // The low byte holds the levels still open after the last bone. The lineage skeletons get the
    // same value because they received the same bone structure.
    skel->m_animFlags = (skel->m_animFlags & ~0xFFu) | lastPop;
    for (uint32_t i = 0; i < skel->m_lineageCount; ++i)
        skel->m_lineage[i]->m_animFlags = (skel->m_lineage[i]->m_animFlags & ~0xFFu) | lastPop;
    return true;
}

// ---- the combined tables ----

bool WritePaths(CModelGeom* geom, const PathTable& table, MdlStringList* out) {
    const uint32_t count = table.entries.Count();
    *out = MdlStringList();
    if (!count)
        return true;
    auto* block = (uint8_t*)geom->Alloc(count * sizeof(wchar_t*) + table.bytes);
    if (!block)
        return false;
    // Pointers come first in the block and the text after them, so the pointer array starts on the
    // allocation's own alignment.
    auto** strings = (const wchar_t**)block;
    auto* text = (wchar_t*)(block + count * sizeof(wchar_t*));
    for (uint32_t i = 0; i < count; ++i) {
        const PathEntry* e = table.entries[i];
        const uint32_t chars = StrLen(e->text) + 1;
        memcpy(text, e->text, chars * sizeof(wchar_t));
        strings[e->index] = text;
        text += chars;
    }
    out->count = count;
    out->strings = strings;
    return true;
}

// Must run after RewriteSkeleton, since it numbers action points by their place in the new table,
// and after CapVertices, which decides which combos have a geoset.
bool WriteVisLists(Table& t) {
    CModelGeom* geom = t.geom;
    const uint32_t tracks = t.skel->m_visTrackCount;
    if (!tracks)
        return true;
    TArray<TArray<uint32_t>> lists;
    lists.SetCount(tracks);
    // Action points by their place after the merge (emitter points have no track).
    for (uint32_t a = 0; a < t.skel->m_attachPointCount; ++a) {
        const uint32_t vis = MdlRead32(t.skel->m_attachPoints + (uint64_t)a * MDL_ATTACH_POINT_BYTES + 20);
        if (vis && vis <= tracks) {
            lists[vis - 1].Add(3);
            lists[vis - 1].Add(a);
        }
    }
    // Running positions of each combo's first geoset, cloth and cloud in the output. They match
    // because the writers below walk the combos in the same order.
    uint32_t geoset = 0, cloth = 0, cloud = 0;
    for (const Combo* combo : t.combos) {
        const bool hasVertices = combo->written > 0;
        if (combo->track && combo->track <= tracks) {
            TArray<uint32_t>& list = lists[combo->track - 1];
            if (hasVertices) {
                list.Add(0);
                list.Add(geoset);
            }
            for (uint32_t i = 0; i < combo->cloths.Count(); ++i) {
                list.Add(4);
                list.Add(cloth + i);
            }
            for (uint32_t i = 0; i < combo->clouds.Count(); ++i) {
                list.Add(2);
                list.Add(cloud + i);
            }
        }
        // The positions advance for combos without a track too. If the first combo has two cloths
        // and no track, the cloth of the second combo is still number 2.
        geoset += hasVertices;
        cloth += combo->cloths.Count();
        cloud += combo->clouds.Count();
    }
    // The block is a pointer per track, then each list as a count and its pairs. A track without
    // objects still gets a list with count 0.
    uint64_t bytes = tracks * sizeof(uint8_t*);
    for (const TArray<uint32_t>& l : lists)
        bytes += 4 + 4ull * l.Count();
    auto* block = (uint8_t*)geom->Alloc(bytes);
    if (!block)
        return false;
    auto** heads = (const uint8_t**)block;
    uint8_t* at = block + tracks * sizeof(uint8_t*);
    for (uint32_t i = 0; i < tracks; ++i) {
        heads[i] = at;
        const uint32_t pairs = lists[i].Count() / 2;
        memcpy(at, &pairs, 4);
        if (lists[i].Count())
            memcpy(at + 4, lists[i].Ptr(), 4ull * lists[i].Count());
        at += 4 + 4ull * lists[i].Count();
    }
    geom->m_visLists = heads;
    geom->m_visListCount = tracks;
    return true;
}

bool WriteMaterials(Table& t) {
    CModelGeom* geom = t.geom;
    // Layered combos are numbered before binary ones, matching the split in ComboSetFind. Combos
    // of types 1, 0, 1, 0 get indexes 2, 0, 3, 1. Geosets, clouds and cloths store these numbers,
    // so this comes before their writers.
    uint32_t index = 0;
    for (Combo* c : t.combos)
        if (c->type == 0)
            c->index = (int32_t)index++;
    for (Combo* c : t.combos)
        if (c->type == 1)
            c->index = (int32_t)index++;
    uint32_t slots = 0;
    for (bool used : t.blitUsed)
        slots += used;

    MdlLayeredMtls& l = geom->m_layeredMtls;
    l = MdlLayeredMtls();
    if (t.layeredCount) {
        const uint32_t stages = t.shaderCount;
        auto* block = (uint8_t*)geom->Alloc(MdlLayeredMtlsBytes(t.layeredCount, stages));
        if (!block)
            return false;
        MdlLayeredMtlsPlace(&l, block, t.layeredCount, stages);
        l.variant = slots;
        uint32_t stage = 0;
        for (const Combo* c : t.combos) {
            if (c->type != 0)
                continue;
            const MdlLayeredMtls& src = c->piece->m_layeredMtls;
            MdlLayeredMtl& m = l.mtls[c->index];
            m = src.mtls[c->mtl];
            m.trackIndex = 0;
            m.firstStage = stage;
            for (uint32_t i = 0; i < c->count; ++i, ++stage) {
                // The source's first stage is read from the source table again because the copy in
                // m has just been given its new value.
                const uint32_t s = src.mtls[c->mtl].firstStage + i;
                l.texFlags[stage] = src.texFlags[s];
                l.texTransformHash[stage] = src.texTransformHash[s];
                l.texTransform[stage] = 0;
                l.blitSlot[stage] = src.blitSlot[s] & 0x1F;
                l.texArray[stage] = src.texArray[s];
                l.texOp[stage] = src.texOp[s];
                // The low 7 bits take the combined path index and bit 0x80 stays as stored: path 5
                // with a source byte of 0x82 gives 0x85.
                l.texPathIndex[stage] = (uint8_t)(c->texPath[i] | (src.texPathIndex[s] & 0x80));
            }
        }
    }

    MdlBinaryMtls& b = geom->m_binaryMtls;
    b = MdlBinaryMtls();
    if (t.binaryCount) {
        // Names have varying lengths, so they are measured first to fit them behind the tables in
        // one allocation.
        uint64_t nameBytes = 0;
        for (const Combo* c : t.combos)
            if (c->type == 1) {
                const MdlBinaryMtls& src = c->piece->m_binaryMtls;
                const MdlBinaryMtl& m = src.mtls[c->mtl];
                for (uint32_t k = m.firstConst; k < m.endConst; ++k)
                    nameBytes += strlen(src.consts[k].name) + 1;
            }
        auto* block = (uint8_t*)geom->Alloc(t.binaryConsts * sizeof(MdlBinaryConst) + t.binaryCount * sizeof(MdlBinaryMtl) +
                                            t.binaryTextures * sizeof(MdlBinaryTexture) +
                                            t.binaryTransforms * sizeof(MdlTexTransform) + nameBytes);
        if (!block)
            return false;
        b.count = t.binaryCount;
        b.textureCount = t.binaryTextures;
        b.constCount = t.binaryConsts;
        b.texTransformCount = t.binaryTransforms;
        b.variant = slots;
        // Constants lead the block since they contain pointers, and the characters come last since
        // they need no alignment. Each table starts where the previous one ends, so the order must
        // match the size computed above.
        b.consts = (MdlBinaryConst*)block;
        b.mtls = (MdlBinaryMtl*)(b.consts + t.binaryConsts);
        b.textures = (MdlBinaryTexture*)(b.mtls + t.binaryCount);
        b.texTransforms = (MdlTexTransform*)(b.textures + t.binaryTextures);
        char* names = (char*)(b.texTransforms + t.binaryTransforms);
        uint32_t texture = 0, constant = 0, transform = 0;
        for (const Combo* c : t.combos) {
            if (c->type != 1)
                continue;
            const MdlBinaryMtls& src = c->piece->m_binaryMtls;
            const MdlBinaryMtl& s = src.mtls[c->mtl];
            // The combo index counts the layered materials too, so their number is taken off to
            // get the place in the binary table.
            MdlBinaryMtl& m = b.mtls[c->index - t.layeredCount];
            m = s;
            m.fileIndex = c->mtlPath;
            m.trackIndex = 0;
            m.firstTexture = texture;
            m.firstConst = constant;
            // The end is exclusive and keeps the length of the source range: constants 10 to 13
            // placed at 4 become 4 to 7.
            m.endConst = constant + (s.endConst - s.firstConst);
            m.firstTexTransform = transform;
            for (uint32_t i = 0; i < c->count; ++i, ++texture) {
                const MdlBinaryTexture& x = src.textures[s.firstTexture + i];
                b.textures[texture] = {x.texFlags, c->texPath[i] | (x.pathWord & 0x80), x.blitSlot & 0x1F};
            }
            for (uint32_t k = s.firstConst; k < s.endConst; ++k, ++constant) {
                const MdlBinaryConst& x = src.consts[k];
                const size_t chars = strlen(x.name) + 1;
                memcpy(names, x.name, chars);
                b.consts[constant] = {x.value, x.animHash, 0, x.shaderRegister, names};
                names += chars;
            }
            for (uint32_t k = 0; k < s.texTransformCount; ++k, ++transform) {
                const MdlTexTransform& x = src.texTransforms[s.firstTexTransform + k];
                b.texTransforms[transform] = {x.flags, 0, x.hash};
            }
        }
    }
    return true;
}

// Texture animations nothing names any more are dropped; the rest keep their order.
bool FilterTextureAnims(Table& t) {
    // Searches the combined materials rather than those of the pieces, so WriteMaterials has to
    // run first.
    CModelSkel* skel = t.skel;
    const MdlLayeredMtls& l = t.geom->m_layeredMtls;
    const MdlBinaryMtls& b = t.geom->m_binaryMtls;
    auto named = [&](uint32_t id) {
        for (uint32_t s = 0; s < l.stageCount; ++s)
            if (l.texTransformHash[s] == id)
                return true;
        for (uint32_t k = 0; k < b.texTransformCount; ++k)
            if (b.texTransforms[k].hash == id)
                return true;
        return false;
    };
    TArray<uint32_t> keep;
    for (uint32_t a = 0; a < skel->m_texAnimCount; ++a) {
        const uint32_t id = skel->m_texAnims[a].idHash;
        bool first = true;
        for (uint32_t k = 0; k < a && first; ++k)
            first = skel->m_texAnims[k].idHash != id;
        // An animation without an id is dropped, and of several with the same id the first one
        // stays.
        if (id && first && named(id))
            keep.Add(a);
    }
    auto* anims = keep.Count() ? (MdlTextureAnim*)skel->Alloc(keep.Count() * sizeof(MdlTextureAnim)) : nullptr;
    if (keep.Count() && !anims)
        return false;
    for (uint32_t i = 0; i < keep.Count(); ++i)
        anims[i] = skel->m_texAnims[keep[i]];
    skel->m_texAnims = anims;
    skel->m_texAnimCount = keep.Count();
    return true;
}

// Translates an old bone number into a matrix slot, so it works only after RewriteSkeleton has
// filled the entries. Holder bones have no slot and would trip the assertion.
uint32_t Transform(const Table& t, uint32_t bone) {
    const int32_t transform = t.bones[bone].transform;
    ASSERT_TEXT(transform >= 0, "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
    return transform >= 0 ? (uint32_t)transform : 0;
}

bool WriteGeosets(Table& t) {
    CModelGeom* geom = t.geom;
    uint32_t count = 0;
    for (const Combo* c : t.combos)
        count += c->written > 0;
    // A result made of clouds or cloths alone is valid and simply has no geosets.
    if (!count)
        return true;
    geom->m_geosets = (MdlGeoset*)geom->Alloc(count * sizeof(MdlGeoset));
    geom->m_grGeosets = (HGrGeoset*)geom->Alloc(3ull * count * sizeof(HGrGeoset));
    if (!geom->m_geosets || !geom->m_grGeosets)
        return false;
    uint32_t out = 0;
    for (Combo* c : t.combos) {
        if (!c->written)
            continue;
        const uint32_t groupAt = GrFvfGetOffset(c->fvf, GR_FVF_GROUP);
        const uint32_t normalAt = GrFvfGetOffset(c->fvf, GR_FVF_NORMAL);
        c->verts = (uint8_t*)geom->Alloc((uint64_t)c->written * c->vertexBytes);
        if (!c->verts)
            return false;
        // Counts ids of numbered groups only, since the id table written below leaves out the
        // others.
        uint32_t next = 0, ids = 0;
        for (const Group* g : c->groups) {
            if (g->index >= 0)
                ids += g->count;
            for (CopyVertex* cv : g->copies) {
                for (uint32_t k = 0; k < cv->count; ++k, ++next) {
                    uint8_t* dst = c->verts + (uint64_t)next * c->vertexBytes;
                    memcpy(dst, cv->first + (uint64_t)k * c->vertexBytes, c->vertexBytes);
                    // The source word numbered a group of the piece's geoset, so it is replaced in
                    // the copied vertex by the merged group's number. A group with vertices has
                    // its flag set and therefore a number.
                    const uint32_t word = (uint32_t)g->index;
                    memcpy(dst + groupAt, &word, 4);
                    c->vertexRemap[cv->geoset][cv->start + k] = next;
                }
                if (!cv->weld)
                    continue;
                // A seam vertex is a run of one, so the vertex just written is at next - 1.
                // Overwriting its position and normal with the weld point's values makes it meet
                // its counterparts in other combos.
                uint8_t* dst = c->verts + (uint64_t)(next - 1) * c->vertexBytes;
                memcpy(dst, cv->weld->position, 12);
                memcpy(dst + normalAt, cv->weld->normal, 12);
                // The other occurrences have no vertex of their own and get the index of this one.
                // If vertex 12 of one geoset was written as 40, a merged vertex 3 of another
                // geoset also maps to 40.
                for (const SeamCmd* cmd : cv->weld->cmds)
                    if (cmd->emitted == cv)
                        for (const CopyVertex* m : cmd->merged)
                            c->vertexRemap[m->geoset][m->start] = next - 1;
            }
        }
        ASSERT_TEXT(next == c->written, "dstVert <= combo.verts.Term()");
        MdlGeoset& set = geom->m_geosets[out++];
        memset(&set, 0, sizeof(set));
        set.materialIndex = (uint32_t)c->index;
        set.vertexCount = c->written;
        // A combo with written vertices has at least one geoset, so the first element exists.
        set.mdlFvf = c->geosets[0]->mdlFvf;
        set.grFvf = c->fvf;
        set.vertexBytes = c->vertexBytes;
        set.vertices = c->verts;
        for (int d = 0; d < 3; ++d) {
            set.indexCount[d] = c->indexCounts[d];
            // A list with as many indices as the one before it shares that list's memory, so the
            // two must not be changed or released separately.
            if (d && c->indexCounts[d] == c->indexCounts[d - 1]) {
                set.indices[d] = set.indices[d - 1];
                continue;
            }
            auto* tris = (uint16_t*)geom->Alloc(2ull * c->indexCounts[d]);
            if (!tris)
                return false;
            uint32_t at = 0;
            // Index lists are joined in geoset order, each through its own remap, because old
            // vertex numbers repeat between geosets. CapVertices keeps the new numbers within 16
            // bits.
            for (uint32_t gi = 0; gi < c->geosets.Count(); ++gi) {
                const MdlGeoset& src = *c->geosets[gi];
                for (uint32_t i = 0; i < src.indexCount[d]; ++i)
                    tris[at++] = (uint16_t)c->vertexRemap[gi][MdlRead16(src.indices[d] + 2 * i)];
            }
            set.indices[d] = (const uint8_t*)tris;
        }
        auto* sizes = (uint32_t*)geom->Alloc(4ull * c->numbered + 4ull * ids);
        if (!sizes)
            return false;
        uint32_t* transforms = sizes + c->numbered;
        uint32_t at = 0;
        // Ids are stored without offsets, so they must follow in the order of the group numbers.
        // Walking the list in the order NumberGroups used guarantees that.
        for (const Group* g : c->groups) {
            if (g->index < 0)
                continue;
            sizes[g->index] = g->count;
            for (uint32_t i = 0; i < g->count; ++i)
                transforms[at++] = Transform(t, g->ids[i]);
        }
        set.groupCount = c->numbered;
        set.transformIdCount = ids;
        set.groupSizes = (const uint8_t*)sizes;
        set.transformIds = (const uint8_t*)transforms;
    }
    geom->m_geoCount = count;
    return true;
}

bool WriteClouds(Table& t) {
    CModelGeom* geom = t.geom;
    uint32_t clouds = 0, emitters = 0, obstacles = 0;
    for (const Combo* c : t.combos) {
        clouds += c->clouds.Count();
        emitters += c->emitters.Count();
        obstacles += c->planes.Count();
    }
    if (!clouds)
        return true;
    // The 8 extra bytes per obstacle are its drag and its type. The owner and ordinal bytes, one
    // of each per emitter, are added behind this part of the block.
    const uint64_t bytes = (uint64_t)clouds * MDL_CLOUD_BYTES + (uint64_t)emitters * MDL_EMITTER_BYTES +
                           (uint64_t)obstacles * (MDL_OBSTACLE_PLANE_BYTES + 8);
    auto* block = (uint8_t*)geom->Alloc(bytes + 2ull * emitters);
    if (!block)
        return false;
    uint8_t* cloud = block;
    uint8_t* emitter = block + (uint64_t)clouds * MDL_CLOUD_BYTES;
    uint8_t* plane = emitter + (uint64_t)emitters * MDL_EMITTER_BYTES;
    uint8_t* drag = plane + (uint64_t)obstacles * MDL_OBSTACLE_PLANE_BYTES;
    uint8_t* type = drag + 4ull * obstacles;
    uint8_t* owner = block + bytes;
    uint8_t* ordinal = owner + emitters;
    // The emitters as gathered (cloud by cloud), before the sort by point.
    struct Entry {
        const uint8_t* record;
        uint32_t       point, cloud;
    };
    TArray<Entry> entries;
    // The emitter counter runs on across combos in the same order as in MergeActionPoints, which
    // is what makes emitterPoint[e] the right point. The second counter is the cloud's number in
    // the result.
    uint32_t e = 0, k = 0;
    for (const Combo* c : t.combos) {
        uint32_t ce = 0;
        for (const uint8_t* src : c->clouds) {
            memcpy(cloud, src, MDL_CLOUD_BYTES);
            const int32_t bone = MdlReadI32(src + 4);
            // A cloud on no bone keeps -1. The others had their bone marked as skinned in
            // GroupRemaps, so a slot exists.
            const int32_t transform = bone >= 0 ? (int32_t)Transform(t, (uint32_t)bone) : -1;
            const uint32_t material = (uint32_t)c->index;
            memcpy(cloud + 4, &transform, 4);
            memcpy(cloud + 8, &material, 4);
            cloud += MDL_CLOUD_BYTES;
            for (uint32_t n = 0; n < MdlRead32(src + 80); ++n, ++ce, ++e)
                entries.Add({c->emitters[ce], t.emitterPoint[e], k});
            ++k;
        }
        for (uint32_t o = 0; o < c->planes.Count(); ++o) {
            memcpy(plane, c->planes[o], 16);
            memcpy(drag, c->drags[o], 4);
            memcpy(type, c->types[o], 4);
            plane += 16;
            drag += 4;
            type += 4;
        }
    }
    // Emitters are stored in the order of their points, which spreads the emitters of a cloud over
    // the list. The owner and ordinal arrays are what lets a reader collect them again.
    std::stable_sort(entries.Ptr(), entries.Ptr() + entries.Count(),
                     [](const Entry& a, const Entry& b) { return a.point < b.point; });
    // GatherPiece stops accepting clouds at MAX_CLOUDS, so each cloud number has a counter here.
    uint32_t perCloud[MAX_CLOUDS] = {};
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        uint8_t* dst = emitter + (uint64_t)i * MDL_EMITTER_BYTES;
        memcpy(dst, entries[i].record, MDL_EMITTER_BYTES);
        // This byte held a bone in the source and holds an action point in the result.
        // MergeActionPoints has limited the points so that the index fits.
        dst[16] = (uint8_t)entries[i].point;
        owner[i] = (uint8_t)entries[i].cloud;
        // Ordinals are given in sorted order. If a cloud's emitters had points 3 and 1, the one at
        // point 1 now becomes ordinal 0.
        ordinal[i] = (uint8_t)perCloud[entries[i].cloud]++;
    }
    geom->m_sClouds = block;
    geom->m_cloudCount = clouds;
    geom->m_emitterCount = emitters;
    geom->m_obstacleCount = obstacles;
    geom->m_emitters = emitter;
    geom->m_emitterCloud = owner;
    geom->m_emitterOrdinal = ordinal;
    return true;
}

bool WriteCloths(Table& t) {
    CModelGeom* geom = t.geom;
    uint32_t count = 0;
    uint64_t bytes = 0;
    for (const Combo* c : t.combos)
        for (const MdlCloth& cloth : c->cloths) {
            ++count;
            bytes += cloth.bytes;
        }
    if (!count)
        return true;
    auto* list = (MdlCloth*)geom->Alloc(count * sizeof(MdlCloth));
    auto* data = (uint8_t*)geom->Alloc(bytes);
    if (!list || !data)
        return false;
    uint32_t i = 0;
    for (const Combo* c : t.combos)
        for (const MdlCloth& cloth : c->cloths) {
            // The record keeps its size and layout, and just the material, the transform ids and
            // the anchor bones are replaced in the copy. The piece's own record stays as it was.
            memcpy(data, cloth.record, cloth.bytes);
            const ClothLayout l = ClothSections(data);
            const uint32_t material = (uint32_t)c->index;
            memcpy(data + 8, &material, 4);
            for (uint32_t k = 0; k < l.tids; ++k) {
                const uint32_t transform = Transform(t, MdlRead32(data + l.tidsAt + 4 * k));
                memcpy(data + l.tidsAt + 4 * k, &transform, 4);
            }
            for (uint32_t a = 0; a < l.anchors; ++a) {
                const uint32_t transform = Transform(t, MdlRead32(data + l.anchorsAt + 36 * a));
                memcpy(data + l.anchorsAt + 36 * a, &transform, 4);
            }
            list[i++] = {data, cloth.bytes};
            data += cloth.bytes;
        }
    geom->m_cloths = list;
    geom->m_clothCount = count;
    return true;
}

}  // namespace

// The geometry must be empty and the skeleton must be the instance's own, because its bones,
// points and texture animations are replaced in place. The results array needs one entry per
// piece.
void MdlCombineModels(CModelGeom* geom, uint32_t pieceCount, CModelGeom* const* pieces, CModelSkel* skel,
                      const HGrTexture* blitTextures, uint32_t* results) {
    ASSERT_TEXT(!geom->m_geoCount && !geom->m_geosets, "!m_geoCount");
    ASSERT_TEXT(!geom->m_clothCount && !geom->m_lightningSystemCount, "!m_clothCount");
    ASSERT_TEXT(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED, "m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED");
    geom->m_skeletonId = skel->m_skeletonId;
    geom->m_visibilityId = skel->m_visibilityId;

    // Holds the working state of one combine and frees it on return. What the result keeps is
    // allocated from geom or skel instead.
    Table t;
    t.geom = geom;
    t.skel = skel;
    t.blit = blitTextures;
    FileNameInit(skel->m_name, t.skelName, NAME_CHARS);
    t.bones.SetCount(skel->m_geoAnimCount);
    if (skel->m_geoAnimCount)
        memset(t.bones.Ptr(), 0, skel->m_geoAnimCount * sizeof(MdlBoneEntry));

    // Order matters: the first piece to bring a material, a slot's texture or a combo's vertex
    // format decides it for the later ones.
    for (uint32_t i = 0; i < pieceCount; ++i)
        GatherPiece(t, pieces[i], &results[i]);
    // The steps build on each other: groups must exist before vertices are assigned, plain
    // vertices must mark bones before seams choose theirs, and numbering needs the final group
    // contents.
    GroupRemaps(t);
    SeamVertices(t);
    SeamGroups(t);
    CapVertices(t);
    NumberGroups(t);
    // The chain stops at the first failure, and its order is fixed by what each step reads: the
    // merged points feed the bone rewrite, which supplies the matrix slots, while the material
    // numbers must exist before geosets, clouds and cloths store them.
    bool ok = MergeActionPoints(t) && RewriteSkeleton(t) && WriteVisLists(t) &&
              WritePaths(geom, t.textures, &geom->m_texturePaths) && WritePaths(geom, t.materials, &geom->m_materialPaths) &&
              WriteMaterials(t) && FilterTextureAnims(t) && WriteGeosets(t) && WriteClouds(t) && WriteCloths(t);
    if (!ok) {
        // Nothing drawable: the instance shows its fallback body.
        const uint32_t flags = geom->m_geometryFlags;
        // The flags were saved above and are put back together with the ids, so the emptied
        // geometry still belongs to this skeleton.
        geom->FreeContents();
        geom->m_geometryFlags = flags;
        geom->m_skeletonId = skel->m_skeletonId;
        geom->m_visibilityId = skel->m_visibilityId;
        return;
    }
    geom->m_lightningSystemCount = 0;
    // One transform per skinned bone, so holder bones are not counted here.
    geom->m_transformCount = t.skinned;
}
