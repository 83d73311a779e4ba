/*
 * Builds, edits and queries models, each an array of submodels that pair one geometry with one
 * material. Entry points given a model handle resolve it through ModelFrom, and the creation paths
 * other than cloning fill the submodels through Build, which ends by building the combiner.
 * Transforms set later are stored in the combiner and mark it dirty; the box, ray and submodel
 * transform queries run Update first when it is. Changes to geometry, material, light zone or
 * captured transform state are refused while m_renderRefCount is non-zero. The last functions
 * answer the back end's draw path by device id.
 */
#include "engine/gr/grmodel.h"

#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t MATERIAL_KEY = HandleKey("grmt");
// After this many bad matrices the warnings stop, though IGrModelSetTransform still swaps each
// further one for the identity. The count is shared by all models until
// IGrModelResetBadTransformReports clears it.
constexpr uint32_t BAD_TRANSFORM_REPORTS = 8;
// Compared with the squared length, not the length: accepted squares run from about 0.98 to 1.02,
// so a direction of length 1.009 passes (1.018) and one of length 1.02 does not (1.0404).
constexpr float    UNIT_TOLERANCE = 0.02f;

// Raised in NewModel and lowered in the destructor, so a model allocated without NewModel would
// unbalance it.
uint32_t s_liveModels = 0;
uint32_t s_badTransformReports = 0;
// Scratch shared by all models. It carries transforms from the save to the restore inside
// ReplaceGeometries, so that function must not be entered again before it finishes.
TArray<GrMatrix> s_saved{64};

GrMatrix Identity() {
    GrMatrix m;
    GrMatrixIdentity(&m);
    return m;
}

CIGrModel* ModelFrom(HGrModel model) {
    // The pointer is borrowed: no reference is added here. Callers treat null as a request to
    // ignore.
    return static_cast<CIGrModel*>(IGrIdFromHandle(model, GR_MODEL_KEY, DDI_ID_MODEL));
}

// Operations that would leave a queued item pointing at released data.
bool NotQueued(const CIGrModel* model) {
    // The assertion reports the misuse; the returned value makes the caller skip the change even
    // where an assertion does not stop the program.
    ASSERT_TEXT(model->m_renderRefCount == 0, "m_renderRefCount == 0");
    return model->m_renderRefCount == 0;
}

CIGrIdObject* GeometryFrom(HGrGeometry geometry, const char* nullText) {
    // Static and dynamic geometry share one handle key, so the key alone does not settle the kind
    // and m_type is checked as well. The pointer returned carries no added reference.
    auto* object = static_cast<CIGrIdObject*>(HandleGetObject(geometry, GR_GEOMETRY_KEY));
    bool known = object && (object->m_type == DDI_ID_GEOMETRY || object->m_type == DDI_ID_DYN_GEOMETRY);
    ASSERT_TEXT(known, nullText);
    return known ? object : nullptr;
}

CIGrMaterial* MaterialFrom(HGrMaterial material, const char* nullText) {
    auto* object = static_cast<CIGrMaterial*>(HandleGetObject(material, MATERIAL_KEY));
    ASSERT_TEXT(object, nullText);
    return object;
}

// Binds a geometry without releasing what the slot held, so a used slot must go through
// ReleaseGeometry first. Static geometry takes two references, one for geoset and one for query.
// Dynamic geometry takes one and leaves query null, which makes GrModelIntersectRay skip the
// submodel. The id that does not apply is set to DDI_INVALID_ID.
void SetGeometry(GrSubmodel& s, CIGrIdObject* geometry) {
    s.geoset = s.query = IGrGeosetFromObject(geometry);
    s.dynamic = s.geoset ? nullptr : dynamic_cast<CIGrDynGeometry*>(geometry);
    geometry->AddRef();
    if (s.geoset)
        geometry->AddRef();  // the query reference
    s.geosetId = s.geoset ? geometry->m_id : DDI_INVALID_ID;
    s.dynamicId = s.geoset ? DDI_INVALID_ID : geometry->m_id;
}

// Gives back what SetGeometry took, with query released separately from geoset. The two device ids
// keep their old values, so a slot that stays in use has to be bound again straight after.
void ReleaseGeometry(GrSubmodel& s) {
    if (s.dynamic)
        s.dynamic->Release();
    IGrGeosetRelease(s.geoset);
    IGrGeosetRelease(s.query);
    s.dynamic = nullptr;
    s.geoset = s.query = nullptr;
}

void SetMaterial(GrSubmodel& s, CIGrMaterial* material) {
    // The new reference is taken before the old one is dropped, so setting the material already in
    // place cannot destroy it midway.
    material->AddRef();
    if (s.material)
        s.material->Release();
    s.material = material;
    GrMaterialRenderInfo info;
    IGrMaterialGetRenderInfo(material, &info);
    // These are copies of the material's values as they stand at this call, held in the submodel
    // beside the pointer.
    s.sortOrder = info.sortOrder;
    s.shader = info.shader;
    s.shaderFlags = info.shaderFlags;
    s.collage = info.collage;
    s.materialFlags = info.materialFlags;
}

// Appends copies of fill until the array has count entries. Entries already there keep their
// values, and a longer array is not cut.
void GrowTo(TArray<GrMatrix>* array, uint32_t count, const GrMatrix& fill) {
    while (array->Count() < count)
        array->Add(fill);
}

// Sizes the two texture transform arrays to the largest range their users need. The first counts
// all submodels, the second just those with a bump shader: with ranges 2 (bump) and 4 (no bump),
// the first array gets at least 4 entries and the second at least 2.
void SizeTextureTransforms(CIGrModel* model) {
    uint32_t first = 0, second = 0;
    for (GrSubmodel& s : model->m_submodel) {
        uint32_t range = IGrMaterialGetTexTransformRange(s.material);
        if (range > first)
            first = range;
        if ((s.shaderFlags & GR_SHADER_BUMP) && range > second)
            second = range;
    }
    // Transforms nobody set yet leave coordinates as they are.
    GrowTo(&model->m_texTransform0, first, Identity());
    GrowTo(&model->m_texTransform1, second, Identity());
}

// Fills a new model's submodels and then its combiner. The geometry and material arrays must hold
// count non-null pointers, which the callers check or resolve beforehand; visible and colours may
// be null. The model takes its own references, so the caller's stay the caller's to release.
bool Build(CIGrModel* model, uint32_t count, CIGrIdObject* const* geometries, CIGrMaterial* const* materials,
           const uint32_t* visible, const uint32_t* colours) {
    model->m_submodel.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrSubmodel& s = model->m_submodel[i];
        s.model = model->m_id;
        s.index = i;
        s.depth = 0;
        s.transformState = DDI_INVALID_ID;
        s.lightZone = s.lightZone2 = nullptr;
        s.lightSet = 0;
        // Has to be null before SetMaterial runs, since that releases any material it finds in the
        // slot.
        s.material = nullptr;
        GrBoundSetZero(&s.worldBound);
        SetGeometry(s, geometries[i]);
        SetMaterial(s, materials[i]);
        // Without the optional arrays a submodel starts visible and with all colour and alpha bits
        // set.
        s.visible = visible ? visible[i] : 1;
        s.colour = colours ? colours[i] : 0xFFFFFFFFu;
    }
    SizeTextureTransforms(model);
    // Comes last because the combiner is given the finished submodels, with geometry and material
    // already bound.
    IGrCombinerBuild(&model->m_combiner, count, model->m_submodel.Ptr());
    return true;
}

// Counts the model as live but adds no reference; who holds it is settled by the caller, through
// AddRef in IGrModelCreate or through Wrap elsewhere.
CIGrModel* NewModel() {
    auto* model = new CIGrModel;
    ++s_liveModels;
    return model;
}

HGrModel Wrap(CIGrModel* model) { return model ? (HGrModel)HandleCreate(model, "HGrModel", GR_MODEL_KEY) : nullptr; }

void ReplaceGeometries(CIGrModel* model, uint32_t first, uint32_t count, CIGrIdObject* const* geometries) {
    for (uint32_t i = 0; i < count; ++i) {
        GrSubmodel& s = model->m_submodel[first + i];
        geometries[i]->AddRef();  // the same geometry may be set again
        // The order is fixed: the extra reference keeps the geometry alive while the slot's old
        // references go, SetGeometry then takes the lasting ones, and the extra one is dropped.
        ReleaseGeometry(s);
        SetGeometry(s, geometries[i]);
        geometries[i]->Release();
    }
    // Rebuilding the combiner makes its plan anew, so the transforms already set on the model are
    // saved before the build and put back after it. Swapping these steps would lose them.
    IGrCombinerSaveTransforms(&model->m_combiner, &s_saved);
    IGrCombinerBuild(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr());
    IGrCombinerRestoreTransforms(&model->m_combiner, s_saved.Count(), s_saved.Ptr());
    IGrIdRelease(DDI_ID_MODEL, model->m_id);
}

void ReplaceMaterial(CIGrModel* model, uint32_t index, CIGrMaterial* material) {
    GrSubmodel& s = model->m_submodel[index];
    SetMaterial(s, material);
    uint32_t range = IGrMaterialGetTexTransformRange(material);
    // Both arrays grow here whatever the shader flags say, unlike in SizeTextureTransforms.
    // Transforms already set are kept, and nothing shrinks when the new material needs fewer.
    GrowTo(&model->m_texTransform0, range, Identity());
    GrowTo(&model->m_texTransform1, range, Identity());
}

void SetTextureTransform(TArray<GrMatrix>* array, uint32_t index, uint32_t stack) {
    if (!ALWAYS(index < 256))
        return;
    GrMatrix zero;
    memset(&zero, 0, sizeof(zero));
    // Makes room up to and including index. Setting index 3 in an array of 1 adds entries 1 to 3
    // as zero matrices and then overwrites entry 3, so entries 1 and 2 stay zero rather than
    // identity.
    GrowTo(array, index + 1, zero);
    (*array)[index] = *GrTransformGetMatrix(stack);
}

void SetZone(CIGrModel* model, CIGrLightZone* zone) {
    // Adding before releasing keeps the zone alive when the model is given the one it already has.
    IGrLightZoneAddRef(zone);
    IGrLightZoneRelease(model->m_lightZone);
    model->m_lightZone = zone;
}

// How the core's own builders (text and primitive models) reach models.
HGrModel OpsCreate(uint32_t count, CIGrGeoset* const* geosets, CIGrMaterial* const* materials) {
    // Bad arguments yield null without an assertion, unlike in the public creation functions.
    if (!count || !geosets || !materials)
        return nullptr;
    TArray<CIGrIdObject*> geometries;
    for (uint32_t i = 0; i < count; ++i)
        geometries.Add(IGrGeosetObject(geosets[i]));
    CIGrModel* model = NewModel();
    Build(model, count, geometries.Ptr(), materials, nullptr, nullptr);
    return Wrap(model);
}

void OpsSetLayer(HGrModel model, uint32_t layer) { GrModelSetLayer(model, layer); }

void OpsResetTransform(HGrModel model, uint32_t index) {
    if (CIGrModel* ptr = ModelFrom(model))
        IGrModelResetTransform(ptr, index);
}

// Initialised by position, so the order must match the members of GrModelOps.
constexpr GrModelOps s_modelOps = {OpsCreate, OpsSetLayer, OpsResetTransform};

// The table it writes is constant-initialised, so the order of start-up
// initialisers does not matter.
struct ModelOpsInstaller {
    ModelOpsInstaller() { IGrModelSetOps(&s_modelOps); }
} s_modelOpsInstaller;

}  // namespace

CIGrModel::~CIGrModel() {
    // The render queue holds a reference, so a queued model is never here.
    if (m_cachedCount) {
        // m_cachedCount is a plain count, not a reference, so it does not keep the model alive. A
        // non-zero value here means some GrModelsCacheAddRef was not matched by a release; the
        // destructor reports it and goes on.
        LogMsg(LOG_WARNING, "Model 0x%x closed while cached.\n", m_userData);
        ASSERT_TEXT(false, "Model closed while cached");
    }
    for (uint32_t i = m_submodel.Count(); i-- > 0;) {
        GrSubmodel& s = m_submodel[i];
        if (s.material)
            s.material->Release();
        ReleaseGeometry(s);
    }
    // Set by GrModelCaptureTransforms or copied by GrModelClone, and both add the reference given
    // back here.
    if (m_frustum)
        IGrTransformStateRelease(m_frustum);
    IGrLightZoneRelease(m_lightZone);
    --s_liveModels;
}

// Creation.

CIGrModel* IGrModelCreate(uint32_t count, CIGrIdObject* const* geometries, CIGrMaterial* const* materials,
                          const uint32_t* visible, const uint32_t* colours) {
    ASSERT(PropIsInteractive());
    if (!ALWAYS_TEXT(geometries, "geoset") || !ALWAYS_TEXT(materials, "material") || !ALWAYS_TEXT(count, "count"))
        return nullptr;
    CIGrModel* model = NewModel();
    // The caller receives a raw pointer and owns this reference; the public functions pass the
    // model through Wrap instead.
    model->AddRef();
    Build(model, count, geometries, materials, visible, colours);
    return model;
}

HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometries, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colours) {
    ASSERT(PropIsInteractive());
    if (!ALWAYS_TEXT(geometries, "geoset") || !ALWAYS_TEXT(materials, "material") || !count)
        return nullptr;
    TArray<CIGrIdObject*> geometryObjects;
    TArray<CIGrMaterial*> materialObjects;
    // All handles are resolved before the model is allocated, so one bad handle ends the call with
    // nothing to undo.
    for (uint32_t i = 0; i < count; ++i) {
        CIGrIdObject* geometry = GeometryFrom(geometries[i], "result");
        CIGrMaterial* material = MaterialFrom(materials[i], "result");
        if (!geometry || !material)
            return nullptr;
        geometryObjects.Add(geometry);
        materialObjects.Add(material);
    }
    CIGrModel* model = NewModel();
    Build(model, count, geometryObjects.Ptr(), materialObjects.Ptr(), visible, colours);
    return Wrap(model);
}

// Merges count geosets into one new geoset and returns a model with a single submodel that uses
// it. Part i is written out with its own world and texture matrices, so placement is baked into
// the vertices. The arrays need count entries each, and texGenModes applies to all parts alike.
HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                         const GrRowVec* xWorldTransform, const GrRowVec* yWorldTransform,
                         const GrRowVec* zWorldTransform, const GrTexRowVec* xTextureTransform,
                         const GrTexRowVec* yTextureTransform, uint32_t texGenModes) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(geosets, "geoset");
    ASSERT_TEXT(xWorldTransform, "xWorldTransform");
    ASSERT_TEXT(yWorldTransform, "yWorldTransform");
    ASSERT_TEXT(zWorldTransform, "zWorldTransform");
    ASSERT_TEXT(xTextureTransform, "xTextureTransform");
    ASSERT_TEXT(yTextureTransform, "yTextureTransform");
    CIGrMaterial* materialPtr = MaterialFrom(material, "materialPtr");
    if (!geosets || !xWorldTransform || !yWorldTransform || !zWorldTransform || !xTextureTransform ||
        !yTextureTransform || !materialPtr || !count)
        return nullptr;
    // Summed in 64 bits so that many large parts cannot wrap round and slip under the limits
    // below. Exactly 65536 vertices still pass, since the highest index is then 65535.
    uint64_t vertexCount = 0, indexCount = 0;
    TArray<CIGrGeoset*> parts;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrGeoset* geoset = IGrGeosetFromHandle(geosets[i]);
        if (!geoset)
            return nullptr;
        ASSERT(IGrGeosetGetGroupCount(geoset) <= 1);
        vertexCount += IGrGeosetGetVertexCount(geoset);
        indexCount += IGrGeosetGetIndexCount(geoset);
        parts.Add(geoset);
    }
    // The merged indices are 16-bit.
    if (vertexCount > 65536 || indexCount > 0x7FFFFFFF) {
        LogMsg(LOG_WARNING, "Merged model of %u vertices refused: indices are 16-bit.\n", (uint32_t)vertexCount);
        return nullptr;
    }
    uint32_t genSets = 0;
    // Each texture coordinate set owns four bits of texGenModes, lowest first, and the loop counts
    // up to the highest non-zero group. 0x201 gives 3 sets: mode 1 for set 0, mode 0 for set 1 and
    // mode 2 for set 2.
    for (uint32_t modes = texGenModes; modes; modes >>= 4)
        ++genSets;
    // The merged vertices get as many sets as the material reads or the modes generate, whichever
    // is more, up to the format's maximum.
    uint32_t sets = IGrMaterialGetTexArrayRange(materialPtr);
    if (genSets > sets)
        sets = genSets;
    if (sets > GR_FVF_MAX_TEXCOORDS)
        sets = GR_FVF_MAX_TEXCOORDS;
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
    uint32_t stride = GrFvfGetVertexSize(fvf);
    // The spare byte here, and the two spare bytes for the indices, keep the request above zero
    // when the parts hold no vertices or no indices.
    auto* vertices = (uint8_t*)MEM_ALLOC((size_t)vertexCount * stride + 1, 0);
    auto* indices = (uint16_t*)MEM_ALLOC((size_t)indexCount * sizeof(uint16_t) + 2, 0);
    uint32_t vertexOffset = 0, indexOffset = 0;
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i) {
        GrMatrix world, texture;
        GrMatrixFromRows(&world, &xWorldTransform[i].x, &yWorldTransform[i].x, &zWorldTransform[i].x);
        GrMatrixFrom2d(&texture, &xTextureTransform[i].x, &yTextureTransform[i].x);
        // IGrGeosetOutput moves vertexOffset on, so the start of this part is kept for the
        // coordinate passes that follow.
        uint32_t first = vertexOffset;
        ok = IGrGeosetOutput(parts[i], vertices, (uint32_t)vertexCount, fvf, indices, (uint32_t)indexCount,
                             &vertexOffset, &indexOffset, &world, texture);
        for (uint32_t set = 0; ok && set < genSets; ++set) {
            // Picks the four bits of this set. Mode 1 gives all the part's vertices one
            // coordinate, the x and y translation of its world matrix; mode 2 clears the set;
            // other values keep what IGrGeosetOutput wrote.
            uint32_t mode = texGenModes >> (4 * set) & 0xF;
            if (mode == 1) {
                const float uv[2] = {world.m[0][3], world.m[1][3]};
                IGrGeosetFillTexCoords(parts[i], vertices + (size_t)first * stride, fvf, stride, uv, set);
            } else if (mode == 2) {
                IGrGeosetClearTexCoords(parts[i], vertices + (size_t)first * stride, fvf, stride, set);
            }
        }
    }
    // The totals must match exactly: the geoset is created with the precomputed counts, and a
    // shortfall would leave uninitialised vertices or indices inside it.
    if (!ok || vertexOffset != vertexCount || indexOffset != indexCount) {
        MemFree(vertices);
        MemFree(indices);
        return nullptr;
    }
    // The two TAKE flags hand both buffers to the geoset, which is why they are not freed after
    // this point.
    CIGrGeoset* merged = IGrGeosetCreate((uint32_t)vertexCount, fvf, vertices, (uint32_t)indexCount, indices,
                                         GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
    if (!merged)
        return nullptr;
    CIGrIdObject* geometry = IGrGeosetObject(merged);
    CIGrModel* model = NewModel();
    Build(model, 1, &geometry, &materialPtr, nullptr, nullptr);
    // Build has taken the submodel's own references by now, so the creation reference can go and
    // the model alone keeps the merged geoset alive.
    IGrGeosetRelease(merged);
    return Wrap(model);
}

// Makes a second model that shares geometry, materials, transform state and light zone with the
// source but has its own copies of submodel settings and transforms. It does not go through Build,
// so each shared object needs its reference added by hand here.
HGrModel GrModelClone(HGrModel source) {
    ASSERT(PropIsInteractive());
    CIGrModel* from = ModelFrom(source);
    if (!from)
        return nullptr;
    CIGrModel* model = NewModel();
    model->m_submodel.SetCount(from->m_submodel.Count());
    for (uint32_t i = 0; i < from->m_submodel.Count(); ++i) {
        GrSubmodel& s = model->m_submodel[i];
        // The assignment copies raw pointers without counting them. The lines after it point the
        // copy at the new model's id and add what the destructor will release: one reference for
        // the material, two for static geometry, one for dynamic.
        s = from->m_submodel[i];
        s.model = model->m_id;
        s.material->AddRef();
        CIGrIdObject* geometry = s.geoset ? IGrGeosetObject(s.geoset) : s.dynamic;
        geometry->AddRef();
        if (s.geoset)
            geometry->AddRef();
    }
    // Copied whole instead of rebuilt, so transforms set on the source come along, as does its
    // dirty flag.
    model->m_combiner = from->m_combiner;
    model->m_texTransform0 = from->m_texTransform0;
    model->m_texTransform1 = from->m_texTransform1;
    model->m_frustum = from->m_frustum;
    if (model->m_frustum)
        IGrTransformStateAddRef(model->m_frustum);
    SetZone(model, from->m_lightZone);
    return Wrap(model);
}

// Settings.

void GrModelSetColor(HGrModel model, const uint32_t& colour) {
    if (CIGrModel* ptr = ModelFrom(model))
        for (GrSubmodel& s : ptr->m_submodel)
            s.colour = colour;
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t& colour) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ptr)
        return;
    if (ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        ptr->m_submodel[index].colour = colour;
}

// Replaces the top byte of each submodel's colour and keeps the lower three. Just the low eight
// bits of alpha count: 0x180 on colour 0xFF102030 gives 0x80102030.
void GrModelSetAlpha(HGrModel model, uint32_t alpha) {
    if (CIGrModel* ptr = ModelFrom(model))
        for (GrSubmodel& s : ptr->m_submodel)
            s.colour = (s.colour & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
}

void GrModelSetVisible(HGrModel model, uint32_t visible) {
    if (CIGrModel* ptr = ModelFrom(model))
        for (GrSubmodel& s : ptr->m_submodel)
            s.visible = visible;
}

void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ptr)
        return;
    if (ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        ptr->m_submodel[index].visible = visible;
}

void GrModelSetUserData(HGrModel model, uint32_t value) {
    if (CIGrModel* ptr = ModelFrom(model))
        ptr->m_userData = value;
}

void GrModelSetLayer(HGrModel model, uint32_t layer) {
    if (CIGrModel* ptr = ModelFrom(model))
        IGrModelSetLayer(ptr, layer);
}

void IGrModelSetLayer(CIGrModel* model, uint32_t layer) { model->m_layer = layer; }

// Sets or overwrites one constant of a submodel. The list stays sorted by key with no key twice,
// which the binary search depends on.
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key, const float value[4]) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ptr)
        return;
    if (!ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        return;
    TArray<GrSubmodelConstant>& constants = ptr->m_submodel[index].constants;
    // Finds the first entry whose key is not below the wanted one. With keys 2, 5, 9 and a new key
    // 7, mid 1 moves low to 2, mid 2 moves high to 2, and 7 is inserted at position 2, before 9.
    uint32_t low = 0, high = constants.Count();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (constants[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    GrSubmodelConstant entry = {key, {value[0], value[1], value[2], value[3]}};
    // The bound check comes first because low equals the count when all existing keys are smaller;
    // the entry is then appended.
    if (low < constants.Count() && constants[low].key == key)
        constants[low] = entry;
    else
        constants.Insert(low, entry);
}

void GrModelSetTransform(HGrModel model, uint32_t index) {
    if (CIGrModel* ptr = ModelFrom(model))
        IGrModelSetTransform(ptr, index);
}

// Stores the matrix now on top of the world stack as the model's transform number index, so the
// caller must load that stack first. Bounds are not recomputed here; the dirty flag leaves that to
// a later Update.
void IGrModelSetTransform(CIGrModel* ptr, uint32_t index) {
    GrMatrix m = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    ASSERT(!(m.flags & GR_MATRIX_SHEAR));
    if (!ALWAYS_TEXT(index < ptr->m_combiner.m_worldToCombined.Count(), "index < m_worldToCombined.Count()"))
        return;
    // Not finite, or far beyond any world: the identity, reported a few
    // times a run.  NaN counts as bad.
    if (GrMatrixIsBad(m)) {
        if (s_badTransformReports < BAD_TRANSFORM_REPORTS) {
            ++s_badTransformReports;
            // Squared row lengths, with no root taken. Doubles keep a huge element printable: 1e30
            // squared would overflow a float but fits here.
            double len[3];
            for (int r = 0; r < 3; ++r)
                len[r] = (double)m.m[r][0] * m.m[r][0] + (double)m.m[r][1] * m.m[r][1] +
                         (double)m.m[r][2] * m.m[r][2];
            LogMsg(LOG_WARNING, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index,
                   ptr->m_userData, len[0], len[1], len[2]);
            for (int r = 0; r < 3; ++r)
                LogMsg(LOG_WARNING, "(%f, %f, %f, %f)", (double)m.m[r][0], (double)m.m[r][1], (double)m.m[r][2],
                       (double)m.m[r][3]);
        }
        GrMatrixIdentity(&m);
    }
    // Callers use their own transform numbers; m_worldToCombined turns them into positions in
    // m_combined. The range check above is on the first array, the one index selects from.
    ptr->m_combiner.m_combined[ptr->m_combiner.m_worldToCombined[index]] = m;
    ptr->m_combiner.m_combinedDirty = 1;
}

void IGrModelResetTransform(CIGrModel* model, uint32_t index) {
    if (!ALWAYS_TEXT(index < model->m_combiner.m_worldToCombined.Count(), "index < m_worldToCombined.Count()"))
        return;
    GrMatrixIdentity(&model->m_combiner.m_combined[model->m_combiner.m_worldToCombined[index]]);
    model->m_combiner.m_combinedDirty = 1;
}

void GrModelLoadTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ptr)
        return;
    // Reads m_combined without an Update, since the setters write their matrices straight into it.
    if (ALWAYS_TEXT(index < ptr->m_combiner.m_worldToCombined.Count(), "index < m_worldToCombined.Count()"))
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD,
                              ptr->m_combiner.m_combined[ptr->m_combiner.m_worldToCombined[index]]);
}

void GrModelSetTextureTransform(HGrModel model, uint32_t index) {
    if (CIGrModel* ptr = ModelFrom(model))
        SetTextureTransform(&ptr->m_texTransform0, index, GR_TRANSFORM_TEXTURE0);
}

void GrModelSetTextureTransform1(HGrModel model, uint32_t index) {
    if (CIGrModel* ptr = ModelFrom(model))
        SetTextureTransform(&ptr->m_texTransform1, index, GR_TRANSFORM_TEXTURE1);
}

void GrModelCaptureTransform(HGrModel model) { GrModelCaptureTransforms(1, &model); }

void GrModelCaptureTransforms(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    if (!models)
        return;
    // Fetched once before the loop, so all models in the call share the same state object.
    CIGrTransformState* state = IGrTransformGetCurrentState();
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = ModelFrom(models[i]);
        if (!ptr || !NotQueued(ptr))
            continue;
        // Added before the old state is released, in case the model already holds this same state.
        IGrTransformStateAddRef(state);
        if (ptr->m_frustum)
            IGrTransformStateRelease(ptr->m_frustum);
        ptr->m_frustum = state;
    }
}

void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    ASSERT(models || !count);
    // A null zone is a valid request and is stored as none, whereas a handle that fails to resolve
    // leaves all the models unchanged.
    CIGrLightZone* zonePtr = zone ? IGrLightZoneFromHandle(zone) : nullptr;
    if (!models || (zone && !zonePtr))
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (CIGrModel* ptr = ModelFrom(models[i]))
            if (NotQueued(ptr))
                SetZone(ptr, zonePtr);
}

void GrModelsUseGlobalLightZone(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    if (!models)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (CIGrModel* ptr = ModelFrom(models[i]))
            if (NotQueued(ptr))
                SetZone(ptr, GrLightZoneGetGlobal());
}

void GrModelSetGeometry(HGrModel model, uint32_t index, HGrGeometry geometry) {
    CIGrModel* ptr = ModelFrom(model);
    CIGrIdObject* geometryPtr = GeometryFrom(geometry, "geometryPtr");
    if (!ptr || !geometryPtr || !NotQueued(ptr))
        return;
    if (ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        ReplaceGeometries(ptr, index, 1, &geometryPtr);
}

// Replaces the vertices inside the geoset a submodel already uses. False means nothing was set:
// bad model or index, queued model, dynamic geometry, or refusal by the geoset.
bool GrModelSetSubmodelVertices(HGrModel model, uint32_t index, uint32_t vertexCount, const void* vertices) {
    CIGrModel* ptr = ModelFrom(model);
    // Queued, it is refused without an assertion: the caller builds a new
    // model instead (the queue's draw keeps the shape it was given).
    if (!ptr || ptr->m_renderRefCount || !ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        return false;
    GrSubmodel& s = ptr->m_submodel[index];
    if (!ALWAYS_TEXT(s.geoset, "submodel.geoset") || !IGrGeosetSetVertices(s.geoset, vertexCount, vertices))
        return false;
    // The geometry is the same object, so the combiner's plan stands; only
    // the submodel's bounds move.
    CIGrCombiner& c = ptr->m_combiner;
    // m_groupRange[index] is where this submodel's bounds start within m_combinedBound. The dirty
    // flag then lets the world bounds follow at the next Update.
    IGrGeosetGetGroupBounds(s.geoset, &c.m_combinedBound[c.m_groupRange[index]]);
    c.m_combinedDirty = 1;
    return true;
}

// Replaces the geometry of the first count submodels and leaves the rest as they are.
void GrModelSetGeometries(HGrModel model, uint32_t count, const HGrGeometry* geometries) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ALWAYS(count) || !ALWAYS_TEXT(geometries, "geoset") || !ptr || !NotQueued(ptr))
        return;
    if (!ALWAYS_TEXT(count <= ptr->m_submodel.Count(), "count <= m_submodel.Count()"))
        return;
    // Resolved in full before the first replacement, so one bad handle leaves the whole model as
    // it was.
    TArray<CIGrIdObject*> objects;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrIdObject* geometry = GeometryFrom(geometries[i], "geometryPtr");
        if (!geometry)
            return;
        objects.Add(geometry);
    }
    ReplaceGeometries(ptr, 0, count, objects.Ptr());
}

void GrModelSetMaterial(HGrModel model, uint32_t index, HGrMaterial material) {
    CIGrModel* ptr = ModelFrom(model);
    CIGrMaterial* materialPtr = MaterialFrom(material, "materialPtr");
    if (!ptr || !materialPtr || !NotQueued(ptr))
        return;
    if (!ALWAYS_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()"))
        return;
    // Unlike a geometry change, this does not rebuild the combiner, so the model's transforms need
    // no saving.
    ReplaceMaterial(ptr, index, materialPtr);
    IGrIdRelease(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetMaterialAll(HGrModel model, HGrMaterial material) {
    CIGrModel* ptr = ModelFrom(model);
    CIGrMaterial* materialPtr = MaterialFrom(material, "materialPtr");
    if (!ptr || !materialPtr || !NotQueued(ptr))
        return;
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;)
        ReplaceMaterial(ptr, i, materialPtr);
    IGrIdRelease(DDI_ID_MODEL, ptr->m_id);
}

// Adds one to each model's cached count, and once per appearance if a handle is listed twice. The
// count is checked when the model is destroyed, so each call needs a matching
// GrModelsCacheRelease.
void GrModelsCacheAddRef(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; models && i < count; ++i)
        if (CIGrModel* ptr = ModelFrom(models[i]))
            ++ptr->m_cachedCount;
}

void GrModelsCacheRelease(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; models && i < count; ++i)
        if (CIGrModel* ptr = ModelFrom(models[i])) {
            // Stops at zero, because an unsigned count taken below it would wrap to a huge value
            // and make the destructor report a cached model.
            if (ALWAYS(ptr->m_cachedCount))
                --ptr->m_cachedCount;
        }
}

// Queries.

bool GrModelsGetBox(uint32_t count, const HGrModel* models, GrVec3* minimum, GrVec3* maximum) {
    if (!ALWAYS(models || !count) || !ALWAYS(minimum && maximum))
        return false;
    bool any = false;
    GrVec3 lo = {0, 0, 0}, hi = {0, 0, 0};
    for (uint32_t m = 0; m < count; ++m) {
        CIGrModel* ptr = ModelFrom(models[m]);
        if (!ptr)
            continue;
        // The world bounds read below are out of date while the combiner is dirty.
        if (ptr->m_combiner.m_combinedDirty)
            ptr->Update();
        for (const GrSubmodel& s : ptr->m_submodel) {
            if (!s.visible)
                continue;
            // Turns centre and half size into corners. Centre 5 with extent 2 spans 3 to 7; joined
            // with a box from -1 to 1, the result on that axis is -1 to 7.
            const GrBound& b = s.worldBound;
            const GrVec3 a = {b.centre.x - b.m_boxExtent.x, b.centre.y - b.m_boxExtent.y, b.centre.z - b.m_boxExtent.z};
            const GrVec3 z = {b.centre.x + b.m_boxExtent.x, b.centre.y + b.m_boxExtent.y, b.centre.z + b.m_boxExtent.z};
            if (!any) {
                lo = a, hi = z, any = true;
                continue;
            }
            lo = {fminf(lo.x, a.x), fminf(lo.y, a.y), fminf(lo.z, a.z)};
            hi = {fmaxf(hi.x, z.x), fmaxf(hi.y, z.y), fmaxf(hi.z, z.z)};
        }
    }
    // The outputs are written just when a visible submodel was found; on false they keep the
    // caller's values.
    if (any)
        *minimum = lo, *maximum = hi;
    return any;
}

// Tests the ray against the visible submodels. *dist is input as well as output: with slope 0 it
// is the limit a bound must beat, so the caller has to set it beforehand. Bit 0 of flags leaves
// out translucent submodels.
bool GrModelIntersectRay(HGrModel model, const GrVec3& start, const GrVec3& direction, float slope, float* dist,
                         uint32_t flags) {
    CIGrModel* ptr = ModelFrom(model);
    if (!ptr || !dist)
        return false;
    float lengthSq = GrVecDot(direction, direction);
    // Written as a negated comparison so that a NaN length fails it too and is refused.
    if (!(fabsf(lengthSq - 1) <= UNIT_TOLERANCE)) {
        LogMsg(LOG_WARNING, "(%g, %g, %g) magnitude %g", (double)direction.x, (double)direction.y,
               (double)direction.z, (double)sqrtf(lengthSq));
        ASSERT_TEXT(false, "Invalid unit vector");
        return false;
    }
    if (ptr->m_combiner.m_combinedDirty)
        ptr->Update();
    bool hit = false;
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;) {
        const GrSubmodel& s = ptr->m_submodel[i];
        if (!s.visible || !s.query || ((flags & 1) && (s.shaderFlags & GR_SHADER_TRANSLUCENT)))
            continue;
        // A cheap rejection before the geometry is tested. With slope 0 the bound must be reached
        // nearer than *dist, and a NaN distance is rejected as well; otherwise the bound must
        // touch the cone that widens by slope.
        if (slope == 0 ? !(GrBoundRayDistance(s.worldBound, start, direction) < *dist)
                       : !GrBoundInCone(s.worldBound, start, direction, slope))
            continue;
        uint32_t count;
        // The geometry is tested through this submodel's own range of combined matrices, which is
        // why Update had to come before the loop.
        const GrMatrix* matrices = IGrCombinerGetRange(&ptr->m_combiner, i, &count);
        if (IGrGeosetIntersect(s.query, matrices, start, direction, slope, dist))
            hit = true;
    }
    return hit;
}

// For the renderer, the fonts and the back end.

CIGrModel* IGrModelFromHandle(HGrModel model) { return ModelFrom(model); }
uint32_t   IGrModelGetUserData(const CIGrModel* model) { return model->m_userData; }

// An id that finds no model gives 0, which a caller cannot tell from user data that is 0.
uint32_t IGrModelGetUserDataById(DdiId model) {
    auto* ptr = static_cast<CIGrModel*>(IGrIdDeref(DDI_ID_MODEL, model));
    return ptr ? ptr->m_userData : 0;
}

// Returns a borrowed pointer: dynamic geometry if the submodel has it, otherwise the geoset, with
// query as the fallback.
CIGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t index) {
    if (!ALWAYS_TEXT(index < model->m_submodel.Count(), "index < m_submodel.Count()"))
        return nullptr;
    const GrSubmodel& s = model->m_submodel[index];
    if (s.dynamic)
        return s.dynamic;
    return IGrGeosetObject(s.geoset ? s.geoset : s.query);
}

// Points into the combiner's own array, so the result should be used before the model is changed
// or rebuilt. An index out of range gives null with a count of 0.
const GrMatrix* IGrModelGetSubmodelTransforms(CIGrModel* model, uint32_t submodel, uint32_t* count) {
    ASSERT_TEXT(submodel < model->m_submodel.Count(), "submodel < m_submodel.Count()");
    *count = 0;
    if (submodel >= model->m_submodel.Count())
        return nullptr;
    if (model->m_combiner.m_combinedDirty)
        model->Update();
    return IGrCombinerGetRange(&model->m_combiner, submodel, count);
}

// Returns the matrix as last stored, without an Update, or null when index is out of range.
const GrMatrix* IGrModelGetWorldTransform(CIGrModel* model, uint32_t index) {
    const CIGrCombiner& c = model->m_combiner;
    ASSERT_TEXT(index < c.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    return index < c.m_worldToCombined.Count() ? &c.m_combined[c.m_worldToCombined[index]] : nullptr;
}

// Asks NeedsUpdate instead of reading the dirty flag directly. The array returned belongs to the
// combiner, so callers must not keep it across changes to the model.
const GrSphere* IGrModelGetTransformedBounds(CIGrModel* model, uint32_t* count) {
    if (model->NeedsUpdate())
        model->Update();
    *count = model->m_combiner.m_combinedTransformedBound.Count();
    return model->m_combiner.m_combinedTransformedBound.Ptr();
}

const GrMatrix* IGrModelGetTextureTransforms(CIGrModel* model, uint32_t* count) {
    *count = model->m_texTransform0.Count();
    return model->m_texTransform0.Ptr();
}

const GrMatrix* IGrModelGetTextureTransforms1(CIGrModel* model, uint32_t* count) {
    *count = model->m_texTransform1.Count();
    return model->m_texTransform1.Ptr();
}

uint32_t IGrModelGetCount() { return s_liveModels; }
void     IGrModelResetBadTransformReports() { s_badTransformReports = 0; }

// Upcalls of the back end's draw path: a model by its device id.

namespace {

// Shared by all models and overwritten by each successful IGrModelGetGroupMatrices call, so its
// result has to be consumed before the next one.
TArray<float> s_groupRows{64};

// Records name models the queue holds; an id that names none answers nothing.
CIGrModel* ModelById(DdiId model) {
    // The type is checked before the cast because the lookup returns the base object type. No
    // reference is added.
    CIGrIdObject* ptr = IGrIdLookup(DDI_ID_MODEL, model);
    return ptr && ptr->m_type == DDI_ID_MODEL ? static_cast<CIGrModel*>(ptr) : nullptr;
}

const GrMatrix* TextureTransform(const CIGrModel* model, uint32_t source) {
    // 0xFF in a transform byte means no transform and is not worth a warning; it must be tested
    // before the range check, which would log it.
    if (source == 0xFF)
        return nullptr;
    // A material may name a transform the model does not have: it reads as none.
    if (source >= model->m_texTransform0.Count()) {
        LogMsg(LOG_WARNING, "Texture transform %u of %u refused.\n", source, model->m_texTransform0.Count());
        return nullptr;
    }
    return &model->m_texTransform0[source];
}

}  // namespace

static_assert(sizeof(GrSubmodelConstant) == sizeof(DdiMatConst), "overrides are handed over as they are kept");

// Hands out a submodel's constants in place, sorted by key. The pointer goes stale once a constant
// is inserted, as that may move the array.
void IGrModelGetConstants(DdiId model, uint32_t submodel, uint32_t* count, const DdiMatConst** constants) {
    CIGrModel* ptr = ModelById(model);
    *count = 0;
    *constants = nullptr;
    if (!ptr || submodel >= ptr->m_submodel.Count())
        return;
    const TArray<GrSubmodelConstant>& list = ptr->m_submodel[submodel].constants;
    *count = list.Count();
    *constants = (const DdiMatConst*)list.Ptr();
}

const GrMatrix* IGrModelGetTransformsById(DdiId model, uint32_t submodel, uint32_t* count) {
    CIGrModel* ptr = ModelById(model);
    *count = 0;
    return ptr && submodel < ptr->m_submodel.Count() ? IGrModelGetSubmodelTransforms(ptr, submodel, count) : nullptr;
}

// Packs a submodel's matrices as bare rows of floats, 12 to a matrix, leaving out the flags that
// GrMatrix also carries. *count is the number of matrices, not floats.
const float* IGrModelGetGroupMatrices(DdiId model, uint32_t submodel, uint32_t* count) {
    const GrMatrix* matrices = IGrModelGetTransformsById(model, submodel, count);
    if (!matrices || !*count) {
        *count = 0;
        return nullptr;
    }
    // Three rows of four floats each: 5 matrices take 60 floats, and the third starts at float 24.
    s_groupRows.SetCount(12 * *count);
    for (uint32_t i = 0; i < *count; ++i)
        memcpy(s_groupRows.Ptr() + 12 * i, matrices[i].m, 12 * sizeof(float));
    return s_groupRows.Ptr();
}

const float (*IGrModelGetDepthPlanes(DdiId state, DdiId model, uint32_t submodel, uint32_t* count))[4] {
    const GrMatrix* matrices = IGrModelGetTransformsById(model, submodel, count);
    const float* rows = matrices ? IGrTransformGetDepthRows(state, *count, matrices) : nullptr;
    // The count was filled in by the transform lookup, so it is cleared here when no rows came
    // back; null and zero go together.
    if (!rows)
        *count = 0;
    return (const float(*)[4])rows;
}

// Writes the upper left 2x2 of each named transform as m00, m01, m10, m11, with no translation. An
// unknown model or an unusable transform gives 1, 0, 0, 1, so out is filled for all count entries.
void IGrModelGetPerturbMatrices(DdiId model, uint32_t count, const uint32_t* transforms, float (*out)[4]) {
    CIGrModel* ptr = ModelById(model);
    for (uint32_t i = 0; i < count; ++i) {
        const GrMatrix* m = ptr ? TextureTransform(ptr, transforms[i] & 0xFF) : nullptr;
        out[i][0] = m ? m->m[0][0] : 1;
        out[i][1] = m ? m->m[0][1] : 0;
        out[i][2] = m ? m->m[1][0] : 0;
        out[i][3] = m ? m->m[1][1] : 1;
    }
}

// Writes one 4x4 matrix per entry for use with row vectors. The low byte of transforms[i] picks
// the texture transform, and a non-zero flags3d[i] selects the three-coordinate layout.
void IGrModelGetTexMatrices(DdiId model, uint32_t count, const uint32_t* transforms, const uint32_t* flags3d,
                            float (*out)[4][4]) {
    CIGrModel* ptr = ModelById(model);
    for (uint32_t i = 0; i < count; ++i) {
        float(*r)[4] = out[i];
        // The identity goes in first: it is the answer when there is no transform, and it supplies
        // the fourth column, which the copy below does not touch.
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                r[a][b] = a == b ? 1.0f : 0.0f;
        const GrMatrix* m = ptr ? TextureTransform(ptr, transforms[i] & 0xFF) : nullptr;
        if (!m)
            continue;
        // Row-vector form: column j of the result is row j of the record.
        for (int j = 0; j < 3; ++j) {
            r[0][j] = m->m[j][0];
            r[1][j] = m->m[j][1];
            // A translation of 0.25 and 0.5 sits in column 3 of the source rows. With flags3d set
            // it goes to row 3 of the result; otherwise it goes to row 2, where (u, v, 1) becomes
            // u + 0.25 and v + 0.5 for an otherwise identity transform.
            if (flags3d[i]) {
                r[2][j] = m->m[j][2];
                r[3][j] = m->m[j][3];
            } else {
                // (u, v, 1): the translation rides on the third component.
                r[2][j] = m->m[j][3];
                r[3][j] = 0;
            }
        }
    }
}
