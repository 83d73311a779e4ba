// Model materials: a cache-hit acquisition of a material set (goal: 1 us or
// less), and 1,000 instances of one model of eight layered materials, which
// must make each graphics material once.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "engine/gr/grmat.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlroute.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Fills a geometry record by hand in place of a loaded file. Its arrays come from the record's own
// Alloc, and main deletes only the record.
CModelGeom* EightMaterials() {
    auto* g = new CModelGeom(L"models\\bench\\lantern.mdl");
    const wchar_t* path = L"lantern.dds";
    // One block holds the one-entry pointer table and, right behind it, the text it points to. The
    // name needs 12 characters with its terminator, and there is room for 16.
    auto** block = (const wchar_t**)g->Alloc(sizeof(wchar_t*) + 16 * sizeof(wchar_t));
    auto* text = (wchar_t*)(block + 1);
    memcpy(text, path, (wcslen(path) + 1) * sizeof(wchar_t));
    block[0] = text;
    g->m_texturePaths = {1, block};
    MdlLayeredMtls& l = g->m_layeredMtls;
    l.count = 8;
    // Eight materials of two stages make 16, and the stage arrays below are sized by it: 16 bytes,
    // or 64 for the 32-bit ones. Change them together.
    l.stageCount = 16;
    l.mtls = (MdlLayeredMtl*)g->Alloc(8 * sizeof(MdlLayeredMtl));
    l.blitSlot = (uint8_t*)g->Alloc(16);
    l.texFlags = (uint32_t*)g->Alloc(64);
    l.texArray = (int8_t*)g->Alloc(16);
    l.texTransformHash = (uint32_t*)g->Alloc(64);
    l.texTransform = (uint32_t*)g->Alloc(64);
    l.texOp = (uint8_t*)g->Alloc(16);
    l.texPathIndex = (uint8_t*)g->Alloc(16);
    for (uint32_t i = 0; i < 8; ++i) {
        // The last value is the material's first stage, so material 3 owns stages 6 and 7. The
        // sort orders are 0, 1 and 10 to 15; as they differ, no two materials can be merged.
        l.mtls[i] = {0, 0, 2, i < 2 ? i : i + 8, 0, 0, 0, 2 * i};   // eight sort orders: eight materials
        l.texOp[2 * i + 1] = 13;
        l.blitSlot[2 * i] = l.blitSlot[2 * i + 1] = 0x1F;
    }
    g->m_geoCount = 8;
    g->m_geosets = (MdlGeoset*)g->Alloc(8 * sizeof(MdlGeoset));
    // One geoset for each material, so all eight are really used.
    for (uint32_t i = 0; i < 8; ++i)
        g->m_geosets[i].materialIndex = i;
    return g;
}

// Counts the graphics materials made through the two wrappers below, which pass their arguments on
// unchanged.
unsigned s_creations;
HGrMaterial Counted(uint32_t n, const HGrTexture* t, const uint32_t* op, const uint32_t* f, const int32_t* a,
                    const int32_t* x, uint32_t flags, uint32_t sort) {
    ++s_creations;
    return GrMaterialCreate(n, t, op, f, a, x, flags, sort);
}
HGrMaterial CountedStages(uint32_t passes, const uint32_t* bufferOp, const uint32_t* count, uint32_t total,
                          const uint32_t* word, const HGrTexture* t, const uint32_t* c, const uint32_t* al,
                          const uint32_t* f, const int32_t* a, const int32_t* x, uint32_t flags, uint32_t sort) {
    ++s_creations;
    return GrMaterialCreateStages(passes, bufferOp, count, total, word, t, c, al, f, a, x, flags, sort);
}
// These two answer as if there were no device, so the bench needs none.
bool NoDevice(HGrMaterial) { return false; }
uint32_t NoCaps() { return 0; }

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    IMdlTexInitialize();
    CModelGeom* g = EightMaterials();

    // Only the first two entries count; materials made from a program or from memory would not
    // appear in s_creations.
    const MdlRouteCalls counting = {Counted, CountedStages, GrMaterialCreateFromProgram, GrMaterialCreateFromMemory,
                                    NoDevice, NoCaps};
    // The calls are installed before the first instance is built and taken out again before the
    // cache-hit timings, which therefore run without the counting table.
    IMdlRouteSetCalls(&counting);
    std::vector<MdlInstanceMtls> instances(1000);
    unsigned first = 0;
    for (MdlInstanceMtls& inst : instances) {
        inst.geom = g;
        inst.flags = MDL_INST_VALID | MDL_INST_TEXTURES_READY;
        IMdlInstanceMtlsBuild(&inst);
        // The count after the first instance is the reference: when later instances share its
        // materials, the final count is the same.
        if (&inst == &instances[0])
            first = s_creations;
    }
    printf("1,000 instances of one model of 8 layered materials: %u material sets, %u material creations "
           "(%u for the first instance: opaque and translucent sets)\n",
           IMdlMtlSetGetCount(), s_creations, first);
    IMdlRouteSetCalls(nullptr);

    // Cache hits: the held key asked for again, and a flip between two held keys.
    MdlInstanceMtls& a = instances[0];
    // The instance already holds the set for key 0, so this asks for what it has, the cheapest
    // path.
    double same = BenchSecondsPerCall([&](unsigned) {
        IMdlMtlSetAcquire(g, 0, a.blitTexs, 0, &a.opaque, &a.flags);
    });
    MdlMtlSet* other = nullptr;
    // A copy of the flags keeps the acquisitions below from changing the instance's own.
    uint32_t scratch = a.flags;
    IMdlMtlSetAcquire(g, MODEL_MTLKEY_ALPHA, a.blitTexs, 0, &other, &scratch);
    double flip = BenchSecondsPerCall([&](unsigned call) {
        // Even calls ask for key 0 and odd calls for the alpha key, so the key differs from the
        // one before it on each call.
        IMdlMtlSetAcquire(g, (call & 1) ? (uint32_t)MODEL_MTLKEY_ALPHA : 0u, a.blitTexs, 0, &other, &scratch);
    });
    printf("cache-hit acquire: %.3f us (the held key), %.3f us (two keys in turn); goal <= 1 us\n", same * 1e6,
           flip * 1e6);
    IMdlMtlSetRelease(g, other);

    // The instances give up their sets before the geometry they were built from is deleted, and
    // the texture system shuts down last.
    for (MdlInstanceMtls& inst : instances)
        IMdlInstanceMtlsRelease(&inst);
    delete g;
    IMdlTexShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
