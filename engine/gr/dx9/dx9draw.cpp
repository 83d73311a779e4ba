// Draw batches: the items of a batch ordered by group and vertex format,
// every multi-pass shader run over the items that share it, and per draw the
// material textures, lights, depth and colour states, fog, transforms and
// shader constants, each written only when it changes.
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shaderdata.h"
#include "engine/gr/grperf.h"

#include <math.h>
#include <string.h>

// Turns a batch record into Direct3D draw calls. IDxDrawBatchCmd opens the scene, has BuildItems
// chain the draws into s_items, and walks that chain: neighbours sharing a shader record form a
// run, which is repeated pass by pass before the walk moves on. DrawItem selects textures, lights,
// shader, states and constants for one item and issues the call. This struct, with the shader
// module's tables, mirrors what the device was last given so that equal values are skipped; after
// a device reset it must go through IDxDrawResetState. The item list and trace are shared, so one
// batch runs at a time.
struct DxDrawState {
    float eye[4];
    const DdiCmdBatchCollage* collage;     // the current record 22
    uint32_t colorWrite;                   // -1: not yet set
    uint32_t textureFactor;
    float    depthBias;
    uint32_t multisample;                  // -1: not yet set
    uint32_t ambientColor;
    bool     ambientKnown;
    // The transform whose matrices are held below; DDI_INVALID_ID makes the next draw fetch them.
    DdiId    transformState;
    uint32_t drawFlags;                    // fog and anti-alias bits of the last draw
    // The summed ambient of the item's selected lights, passed as a shader constant; ambientColor
    // above is the batch's render state instead.
    float    ambient[4];
    // Slot numbers into context->lights, valid up to the matching count.
    uint32_t dirCount, dirSlots[8];
    uint32_t omniCount, omniSlots[8];
    // The projection as drawn: with the pixel offset and, where clip planes are emulated, the
    // plane already worked in.
    float    projection[4][4], view[4][4], viewProj[4][4];
    uint32_t viewportCx, viewportCy;       // the pixel grid the projection was set for
    // Where the bound vertex program wants each engine slot: the first register in the low 16
    // bits, the register count in the high 16, or DX_NO_VALUE if it does not read the slot.
    // Refilled by each shader bind.
    uint32_t registers[DX_ENGINE_SLOTS];
    // Keeps the clip plane warning to one between resets.
    bool     clipWarned;
};

namespace dx9draw {

// One draw with the collage and shader records in force when it was read. The pointers lead into
// the batch's own bytes, so an item is good only while that batch executes. The link is an index,
// which stays right if the array moves as it grows.
struct Item {
    const DdiCmdBatchDraw*    draw;
    const DdiCmdBatchCollage* collage;
    const DdiCmdBatchShader*  shader;
    DxDrawGeometry geometry;
    uint32_t ordinal;   // the draw record's place in the batch, from 1
    int32_t  next;
};

// Reused from batch to batch; BuildItems empties it first.
TArray<Item> s_items{256};
bool s_forgetEachDraw;   // a back end that sets every state per draw (benchmarks)
TArray<DxDrawTrace> s_trace{256};

const float ZERO4[4] = {0, 0, 0, 0};

// Makes the state on first use. IDxDrawResetState calls back here when there is none, and the two
// do not loop because the pointer is stored before the reset is called.
DxDrawState* State(DxDeviceContext* context) {
    if (!context->draw) {
        context->draw = MEM_NEW_ZERO(DxDrawState, 1);
        IDxDrawResetState(context);
    }
    return context->draw;
}

// Render states above the shader module's tracked range keep their copy here.
void SetState(DxDeviceContext* context, uint32_t* cached, D3DRENDERSTATETYPE state, uint32_t value) {
    // The copies start at 0xFFFFFFFF, a value the callers do not pass, so the first set reaches
    // the device.
    if (*cached == value)
        return;
    *cached = value;
    DX_CHECK(context->device->SetRenderState(state, value));
}

// Red, green, blue, alpha order from a packed ARGB word: 0x80FF0000 becomes 1, 0, 0 and about
// 0.502.
void ColorOf(uint32_t argb, float out[4]) {
    out[0] = (float)(argb >> 16 & 0xFF) / 255;
    out[1] = (float)(argb >> 8 & 0xFF) / 255;
    out[2] = (float)(argb & 0xFF) / 255;
    out[3] = (float)(argb >> 24) / 255;
}

// DX_NO_VALUE means the bound program does not read the slot; the setters below then do nothing.
uint32_t Reg(const DxDrawState* s, uint32_t slot) { return s->registers[slot]; }

// Matrices here multiply row vectors, while a program takes the dot product of a vector with each
// register, so the transpose is sent. A count of 3 sends the first three columns.
void SetMatrix(DxDeviceContext* context, uint32_t reg, const float m[4][4]) {
    if (reg == DX_NO_VALUE)
        return;
    float t[4][4];
    IDxMatrixTranspose(t, m);
    uint32_t count = reg >> 16;
    // The transpose has four rows; a larger count would read past it.
    if (count > 4)
        count = 4;
    IDxSetVsConstants(context, (reg & 0xFFFF) | count << 16, &t[0][0]);
}

void SetVector(DxDeviceContext* context, uint32_t reg, const float v[4]) {
    if (reg != DX_NO_VALUE)
        IDxSetVsConstant(context, reg & 0xFFFF, v);
}

// The rows of a matrix's transpose into the one-register slots first to
// first + 3: a program's dp4 with each gives one clip coordinate.
void SetRows(DxDeviceContext* context, const DxDrawState* s, uint32_t first, const float m[4][4]) {
    // Each row has a slot of its own, so a program may ask for some rows and not for others.
    for (uint32_t r = 0; r < 4; ++r) {
        if (Reg(s, first + r) == DX_NO_VALUE)
            continue;
        // Row r of the transpose is column r of the matrix.
        const float row[4] = {m[0][r], m[1][r], m[2][r], m[3][r]};
        SetVector(context, Reg(s, first + r), row);
    }
}

// The values of the single-register slots the game's programs name; false
// for a slot that has none here.
bool ProgramConstant(const DxDrawState* s, uint32_t slot, float out[4]) {
    // Shared by the vertex path in SetTransforms and the pixel path in SetPixelConstants. It reads
    // the view, eye and viewProj of the state, so those must already belong to the current draw.
    switch (slot) {
    case DX_SLOT_ONE:
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return true;
    case DX_SLOT_HALF:
        out[0] = out[1] = out[2] = out[3] = 0.5f;
        return true;
    case DX_SLOT_VIEW_AXIS:
        // The view's z axis is its matrix's third column.
        out[0] = s->view[0][2];
        out[1] = s->view[1][2];
        out[2] = s->view[2][2];
        out[3] = 0;
        return true;
    case DX_SLOT_CAMERA_POSITION:
        memcpy(out, s->eye, 4 * sizeof(float));
        return true;
    default:
        if (slot >= DX_SLOT_VIEW_PROJ_ROW && slot < DX_SLOT_VIEW_PROJ_ROW + 4) {
            const uint32_t r = slot - DX_SLOT_VIEW_PROJ_ROW;
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = s->viewProj[c][r];
            return true;
        }
        return false;
    }
}

// One item list per batch: groups in order, inside a group four chains by
// vertex format.
struct Group {
    // Indexes into s_items, with -1 for an empty chain. Chains 0 to 2 hold one vertex format each;
    // chain 3 takes whatever other formats follow.
    int32_t  head[4], tail[4];
    uint32_t key[4];
};

// Appends the four chains to the batch's list, in chain order, and empties them for the next
// group. With nothing chained it changes nothing, which is what happens at the first draw.
void CloseGroup(Group* g, int32_t* listTail, int32_t* listHead) {
    for (int c = 0; c < 4; ++c) {
        if (g->head[c] < 0)
            continue;
        if (*listTail < 0)
            *listHead = g->head[c];
        else
            s_items[(uint32_t)*listTail].next = g->head[c];
        *listTail = g->tail[c];
    }
    for (int c = 0; c < 4; ++c)
        g->head[c] = g->tail[c] = -1;
}

// Draws with formats A, B, A, C, D, E fill the chains A A, B, C and D E, so they are drawn in the
// order 1, 3, 2, 4, 5, 6. Fewer format changes result, and draws of one format keep their order.
void Chain(Group* g, int32_t index) {
    uint32_t fvf = s_items[(uint32_t)index].geometry.fvf;
    int c = 0;
    while (c < 3 && g->head[c] >= 0 && g->key[c] != fvf)
        ++c;
    // The last chain mixes formats; its key is not compared by the search above.
    if (c == 3)
        g->key[3] = fvf;
    else if (g->head[c] < 0)
        g->key[c] = fvf;
    if (g->head[c] < 0)
        g->head[c] = index;
    else
        s_items[(uint32_t)g->tail[c]].next = index;
    g->tail[c] = index;
}

// Builds the list; answers its head (-1 when empty).
int32_t BuildItems(DxDeviceContext* context, const DdiCmdDrawBatch* batch) {
    // Walks the records after the batch header, keeping the latest collage and shader record as
    // the material for the draws that follow. Sorting stays inside a group, so a change of the
    // order value is a barrier that draws do not cross.
    s_items.SetCount(0);
    const uint8_t* at = (const uint8_t*)batch + batch->size;
    const uint8_t* end = (const uint8_t*)batch + batch->totalBytes;
    const DdiCmdBatchCollage* last22 = nullptr;
    const DdiCmdBatchShader* last25 = nullptr;
    bool pending = false;
    Group group;
    for (int c = 0; c < 4; ++c)
        group.head[c] = group.tail[c] = -1;
    uint32_t groupKey = 0;
    bool haveGroup = false;
    int32_t head = -1, tail = -1;
    uint32_t ordinal = 0;
    // A whole record header must fit before its kind and size may be read.
    while (at + sizeof(DdiCmd) <= end) {
        auto* cmd = (const DdiCmd*)at;
        uint32_t fixed = DdiCmdFixedBytes(cmd->kind);
        // Checked before the step forward: a size below the header could leave the walk standing
        // still, one past the end would read outside the batch, and one below the kind's fixed
        // part would leave fields missing.
        if (cmd->size < sizeof(DdiCmd) || cmd->size > (uint32_t)(end - at) || (fixed && cmd->size < fixed) ||
            (cmd->kind != DDI_CMD_BATCH_COLLAGE && cmd->kind != DDI_CMD_BATCH_SHADER &&
             cmd->kind != DDI_CMD_BATCH_DRAW_DYNAMIC && cmd->kind != DDI_CMD_BATCH_DRAW_STATIC)) {
            LOG_AT(LOG_FAILURE, "Draw batch: record of kind %u and %u bytes refused; the rest is skipped.", cmd->kind,
                   cmd->size);
            break;
        }
        at += cmd->size;
        if (cmd->kind == DDI_CMD_BATCH_COLLAGE) {
            last22 = (const DdiCmdBatchCollage*)cmd;
            // Marks a material record that no draw has used yet; the assertion after the loop
            // expects the batch not to end on one.
            pending = true;
            continue;
        }
        if (cmd->kind == DDI_CMD_BATCH_SHADER) {
            last25 = (const DdiCmdBatchShader*)cmd;
            pending = true;
            continue;
        }
        pending = false;
        auto* draw = (const DdiCmdBatchDraw*)cmd;
        // Counted before the material check, so ordinals in the trace match the draws' places in
        // the batch even when one is dropped.
        ++ordinal;
        if (!last25 || !last22) {
            LOG_AT(LOG_FAILURE, "Draw batch: draw %u has no material before it.", ordinal);
            continue;
        }
        // Compared with the previous draw alone: order values 1, 2, 1 make three groups, not two.
        if (!haveGroup || draw->order != groupKey) {
            CloseGroup(&group, &tail, &head);
            groupKey = draw->order;
            haveGroup = true;
        }
        Item item = {draw, last22, last25, {}, ordinal, -1};
        if (cmd->kind == DDI_CMD_BATCH_DRAW_STATIC)
            IDxBufferPrepareGeoset(context, last25->shaderFlags, draw, &item.geometry);
        else
            IDxBufferPrepareDynamic(context, draw, &item.geometry);
        // The item has to be in the array first, since Chain reads its vertex format from there.
        int32_t index = (int32_t)s_items.Add(item);
        Chain(&group, index);
    }
    ASSERT_TEXT(!pending, "curr != term");
    // The last group has no following draw to close it.
    CloseGroup(&group, &tail, &head);
    return head;
}

// Material textures of the item's record 22 for the pass's samplers.
void BindTextures(DxDeviceContext* context, const Item& item, const DxPassOutputs& pass) {
    // The pass names a material layer for each sampler: with layers X and Y and the map 1, 0,
    // sampler 0 gets Y and sampler 1 gets X.
    uint32_t layerCount = 0;
    const DdiId* layers = nullptr;
    if (g_dxUpcalls.collageGetTextures)
        g_dxUpcalls.collageGetTextures(item.collage->collage, &layerCount, &layers);
    DdiId ids[DX_TEX_STAGES];
    uint32_t n = pass.samplerCount < DX_TEX_STAGES ? pass.samplerCount : DX_TEX_STAGES;
    for (uint32_t i = 0; i < n; ++i) {
        // A sampler without a map entry, or whose layer the collage does not have, is passed as
        // DDI_INVALID_ID, so layers is not read out of range.
        uint32_t layer = pass.samplerLayers ? pass.samplerLayers[i] : DDI_INVALID_ID;
        ids[i] = layer != DDI_INVALID_ID && layer < layerCount && layers ? layers[layer] : DDI_INVALID_ID;
    }
    IDxTextureBind(context, n, ids, item.collage->nearestDepth);
}

// Must run before the shader is bound, because the light counts take part in that choice. Unlit
// items end with no lights and zero ambient.
void SelectLights(DxDeviceContext* context, DxDrawState* s, const Item& item, bool lit) {
    s->dirCount = s->omniCount = 0;
    memset(s->ambient, 0, sizeof(s->ambient));
    if (!lit)
        return;
    uint32_t mask = item.draw->lightSet;
    // From the highest slot down: a mask of 0x9 selects slot 3, then slot 0. Beyond eight of a
    // kind, the lowest slots are the ones left out.
    for (int slot = 31; slot >= 0; --slot) {
        if (!(mask >> slot & 1))
            continue;
        const DxLightSlot& light = context->lights[slot];
        ASSERT_TEXT(light.type == DX_LIGHT_DIRECTIONAL || light.type == DX_LIGHT_OMNI,
                    "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        // Material flag 0x1000 keeps directional lights out of the list, but their ambient is
        // still added below, as is that of lights beyond the eighth.
        if (light.type == DX_LIGHT_OMNI && s->omniCount < 8)
            s->omniSlots[s->omniCount++] = (uint32_t)slot;
        else if (light.type == DX_LIGHT_DIRECTIONAL && s->dirCount < 8 && !(item.draw->materialFlags & 0x1000))
            s->dirSlots[s->dirCount++] = (uint32_t)slot;
        for (int c = 0; c < 3; ++c)
            s->ambient[c] += light.ambient[c];
    }
}

void SetLightConstants(DxDeviceContext* context, DxDrawState* s) {
    SetVector(context, Reg(s, DX_SLOT_LIGHT_AMBIENT), s->ambient);
    for (uint32_t i = 0; i < s->dirCount; ++i) {
        const DxLightSlot& light = context->lights[s->dirSlots[i]];
        // For a directional light the position fields carry the direction; w is 0.
        float dir[4] = {light.position[0], light.position[1], light.position[2], 0};
        SetVector(context, Reg(s, DX_SLOT_LIGHT_DIR_DIR + i), dir);
        SetVector(context, Reg(s, DX_SLOT_LIGHT_DIR_DIFFUSE + i), light.color);
    }
    // The registers would otherwise keep the light of an earlier draw.
    if (!s->dirCount) {
        SetVector(context, Reg(s, DX_SLOT_LIGHT_DIR_DIR), ZERO4);
        SetVector(context, Reg(s, DX_SLOT_LIGHT_DIR_DIFFUSE), ZERO4);
    }
    for (uint32_t i = 0; i < s->omniCount; ++i) {
        const DxLightSlot& light = context->lights[s->omniSlots[i]];
        // The range travels in the spare w components: a range of 64 gives 2 with the position and
        // 64 with the colour.
        float pos[4] = {light.position[0], light.position[1], light.position[2], light.range / 32};
        float color[4] = {light.color[0], light.color[1], light.color[2], light.range};
        SetVector(context, Reg(s, DX_SLOT_LIGHT_PT_POS + i), pos);
        SetVector(context, Reg(s, DX_SLOT_LIGHT_PT_DIFFUSE + i), color);
    }
}

void SetDepthStates(DxDeviceContext* context, DxDrawState* s, uint32_t pass, uint32_t passFlags,
                    uint32_t materialFlags, uint32_t drawFlags) {
    // Later passes draw over the pixels the first one left, hence the equal test. The first pass,
    // and draws or passes flagged for it, use less-or-equal.
    uint32_t func = D3DCMP_EQUAL;
    if (context->depthDisabled)
        func = D3DCMP_ALWAYS;
    else if (pass == 0 || (passFlags & 0x10) || (drawFlags & 0x40))
        func = D3DCMP_LESSEQUAL;
    // Draw flag 0x4 forces the equal test even on the first pass, so this has to follow the choice
    // above.
    if (!context->depthDisabled && (drawFlags & 0x4))
        func = D3DCMP_EQUAL;
    IDxShaderSetRenderState(context, D3DRS_ZFUNC, func);
    bool write = !context->depthDisabled;
    // Any of the bits in 0x3800000 stops depth writes. With 0x4000000 they survive only if
    // 0x400000 is set too and the draw has none of the bits in 0xE0000.
    if ((materialFlags & 0x3800000) ||
        ((materialFlags & 0x4000000) && (!(materialFlags & 0x400000) || (drawFlags & 0xE0000))))
        write = false;
    if ((materialFlags & 0x100) || (passFlags & 0x40))
        write = false;
    IDxShaderSetRenderState(context, D3DRS_ZWRITEENABLE, write);
    bool test = !((materialFlags & 0x80) || (passFlags & 0x20));
    IDxShaderSetRenderState(context, D3DRS_ZENABLE, test);
    // Pulls each later pass nearer by one step of a 16-bit depth buffer: pass 2 gets -2 / 65535,
    // about -0.00003.
    float bias = pass > 0 && (materialFlags & 0x40000000) ? -((float)pass / 65535) : 0.0f;
    // After ForgetSelection the copy is NaN, which differs from every number, so the bias is
    // written again.
    if (bias != s->depthBias) {
        s->depthBias = bias;
        DWORD word;
        // SetRenderState takes a DWORD, and Direct3D expects the float's bits in it, not a
        // converted integer.
        memcpy(&word, &bias, 4);
        DX_CHECK(context->device->SetRenderState(D3DRS_DEPTHBIAS, word));
    }
}

// Fetches the matrices when the transform or the viewport size changes, then hands the constants
// to the program on every draw, because another program may want them in other registers.
void SetTransforms(DxDeviceContext* context, DxDrawState* s, const Item& item) {
    const DdiCmdBatchDraw* draw = item.draw;
    // The size counts as well, since the half-pixel offset in the projection depends on it.
    if (draw->transformState != s->transformState || s->viewportCx != context->viewportCx ||
        s->viewportCy != context->viewportCy) {
        s->transformState = draw->transformState;
        s->viewportCx = context->viewportCx;
        s->viewportCy = context->viewportCy;
        float eye[3] = {0, 0, 0};
        if (g_dxUpcalls.transformGetMatrices)
            g_dxUpcalls.transformGetMatrices(draw->transformState, s->view, s->projection, eye);
        s->eye[0] = eye[0];
        s->eye[1] = eye[1];
        s->eye[2] = eye[2];
        s->eye[3] = 1;
        // Before the clip planes: they are found in the clip space drawn.
        IDxPixelCentreOffset(s->projection, s->viewportCx, s->viewportCy);
        IDxMatrixMultiply(s->viewProj, s->view, s->projection);
        if (context->clipPlanes && context->planeCount && (context->adapter.compatFlags & COMPAT_EMULATE_CLIP_PLANES)) {
            // One plane fits the projection's third column; more cannot be
            // emulated, and only the first is kept.
            if (context->clipPlanes != 1 && !s->clipWarned) {
                LOG_AT(LOG_WARNING, "%u clip planes cannot be emulated; only the first is used.", context->clipPlanes);
                s->clipWarned = true;
            }
            float inverse[4][4], inverseT[4][4];
            // A plane goes to clip space by the inverse of viewProj, so that its product with a
            // transformed point equals the world plane's product with the original point.
            IDxMatrixInverse(inverse, s->viewProj);
            IDxMatrixTranspose(inverseT, inverse);
            const DdiPlane& p = context->planes[0];
            float in[4] = {p.a, p.b, p.c, p.d}, clip[4];
            for (int j = 0; j < 4; ++j)
                clip[j] = in[0] * inverseT[0][j] + in[1] * inverseT[1][j] + in[2] * inverseT[2][j] +
                          in[3] * inverseT[3][j];
            // Clip-space z becomes the distance from the plane, so Direct3D's own clipping at z =
            // 0 cuts what lies behind it.
            float m[4][4], projection[4][4];
            IDxClipPlaneMatrix(m, clip);
            IDxMatrixMultiply(projection, s->projection, m);
            memcpy(s->projection, projection, sizeof(projection));
            // The projection has just changed, so the product must be built again.
            IDxMatrixMultiply(s->viewProj, s->view, s->projection);
        } else if (context->clipPlanes && IDxDeviceGetFrustum(context) != draw->transformState) {
            // Device clip planes depend on the transform when vertex programs are in use, so they
            // are converted again unless they were last set for this one.
            float inverse[4][4], inverseT[4][4];
            IDxMatrixInverse(inverse, s->viewProj);
            IDxMatrixTranspose(inverseT, inverse);
            IDxSetClipPlanesForFrustum(context, inverseT, draw->transformState);
        }
    }
    SetMatrix(context, Reg(s, DX_SLOT_VIEW), s->view);
    SetMatrix(context, Reg(s, DX_SLOT_PROJECTION), s->projection);
    SetMatrix(context, Reg(s, DX_SLOT_VIEW_PROJ), s->viewProj);

    // Identity stays for geometry already in world space and for a model that has no matrices.
    float world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    if (!item.geometry.worldSpace) {
        uint32_t groups = 0;
        const float* rows = g_dxUpcalls.modelGetGroupMatrices
                                ? g_dxUpcalls.modelGetGroupMatrices(draw->model, draw->submodel, &groups)
                                : nullptr;
        ASSERT_TEXT(groups, "groupCount");
        if (rows && groups) {
            uint32_t bones = Reg(s, DX_SLOT_BONES);
            if (bones != DX_NO_VALUE) {
                // The palette is capped at what the shader has room for.
                uint32_t room = (bones >> 16) / 3;
                uint32_t n = groups < room ? groups : room;
                if (groups > room)
                    LOG_AT(LOG_WARNING, "Model %u: %u groups, the shader holds %u.", draw->model, groups, room);
                if (n)
                    IDxSetVsConstants(context, (bones & 0xFFFF) | (n * 3) << 16, rows);
            }
            // The single world matrix comes from the first group. The upcall's matrices are three
            // rows of four with the translation last in each row, so they are turned: rows[3]
            // lands in world[3][0].
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    world[c][r] = rows[r * 4 + c];
            world[0][3] = world[1][3] = world[2][3] = 0;
            world[3][3] = 1;
        }
    }
    SetVector(context, Reg(s, DX_SLOT_CAMERA_POSITION), s->eye);
    SetMatrix(context, Reg(s, DX_SLOT_WORLD), world);
    float worldView[4][4], worldViewProj[4][4];
    // The products below are worked out only if the program reads them.
    if (Reg(s, DX_SLOT_WORLD_VIEW) != DX_NO_VALUE) {
        IDxMatrixMultiply(worldView, world, s->view);
        SetMatrix(context, Reg(s, DX_SLOT_WORLD_VIEW), worldView);
    }
    // One row slot in use is enough to need the product, even without the whole-matrix slot.
    bool rows = false;
    for (uint32_t r = 0; r < 4; ++r)
        rows = rows || Reg(s, DX_SLOT_WORLD_VIEW_PROJ_ROW + r) != DX_NO_VALUE;
    if (Reg(s, DX_SLOT_WORLD_VIEW_PROJ) != DX_NO_VALUE || rows) {
        IDxMatrixMultiply(worldViewProj, world, s->viewProj);
        SetMatrix(context, Reg(s, DX_SLOT_WORLD_VIEW_PROJ), worldViewProj);
        SetRows(context, s, DX_SLOT_WORLD_VIEW_PROJ_ROW, worldViewProj);
    }
    SetRows(context, s, DX_SLOT_VIEW_PROJ_ROW, s->viewProj);
    for (uint32_t slot = DX_SLOT_ONE; slot <= DX_SLOT_VIEW_AXIS; ++slot)
        if (Reg(s, slot) != DX_NO_VALUE) {
            float value[4];
            ProgramConstant(s, slot, value);
            SetVector(context, Reg(s, slot), value);
        }
}

void SetTexCoordMatrices(DxDeviceContext* context, DxDrawState* s, const Item& item, const DxPassOutputs& pass) {
    uint32_t n = pass.texCoordCount;
    // The local arrays hold DX_MAX_TEXGEN entries, and so does the run of slots read below.
    if (NEVER(n > DX_MAX_TEXGEN))
        n = DX_MAX_TEXGEN;
    if (!n || !pass.texTransforms || !g_dxUpcalls.modelGetTexMatrices)
        return;
    uint32_t sources[DX_MAX_TEXGEN], flags3d[DX_MAX_TEXGEN];
    for (uint32_t i = 0; i < n; ++i) {
        // The low byte names the matrix source; 0xFF marks a coordinate without one, which is
        // skipped again when the results are sent.
        sources[i] = pass.texTransforms[i] == DX_NO_VALUE ? 0xFF : pass.texTransforms[i] & 0xFF;
        flags3d[i] = pass.texGen && pass.texGen[i] != DX_NO_VALUE && (pass.texGen[i] & DX_TEXGEN_XYZW) ? 1 : 0;
    }
    float matrices[DX_MAX_TEXGEN][4][4];
    // One call fills the matrices of all coordinates, before any is sent.
    g_dxUpcalls.modelGetTexMatrices(item.draw->model, n, sources, flags3d, matrices);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t reg = Reg(s, DX_SLOT_TEX_TRANS + i);
        // A register count of 0 in the high half means there is nothing to write.
        if (sources[i] == 0xFF || reg == DX_NO_VALUE || !(reg >> 16))
            continue;
        SetMatrix(context, reg, matrices[i]);
    }
}

void SetPerturbation(DxDeviceContext* context, const Item& item, const DxPassOutputs& pass) {
    uint32_t n = pass.texCoordCount < DX_MAX_TEXGEN ? pass.texCoordCount : DX_MAX_TEXGEN;
    if (!n || !pass.texTransforms || !g_dxUpcalls.modelGetPerturbMatrices)
        return;
    uint32_t sources[DX_MAX_TEXGEN];
    for (uint32_t i = 0; i < n; ++i)
        sources[i] = pass.texTransforms[i] == DX_NO_VALUE ? 0xFF : pass.texTransforms[i] & 0xFF;
    float matrices[DX_MAX_TEXGEN][4];
    // Fills the array with a bit pattern the upcall is not expected to give, so an entry it left
    // untouched can be told apart below.
    memset(matrices, 0xFF, sizeof(matrices));
    g_dxUpcalls.modelGetPerturbMatrices(item.draw->model, n, sources, matrices);
    for (uint32_t stage = 0; stage < n; ++stage) {
        // Bit 0x100 marks the coordinates that carry a perturbation; the others keep their stage's
        // bump matrix.
        if (pass.texTransforms[stage] == DX_NO_VALUE || !(pass.texTransforms[stage] & 0x100))
            continue;
        const float* m = matrices[stage];
        uint32_t first;
        memcpy(&first, &m[0], 4);
        ASSERT_TEXT(first != 0xFFFFFFFFu, "*(const dword *)&perturbMatrix[coord][0][0] != (dword)-1");
        bool inRange = first != 0xFFFFFFFFu;
        // NaN fails this comparison as well, so an unfilled or broken matrix does not reach the
        // device.
        for (int k = 0; k < 4 && inRange; ++k)
            inRange = fabsf(m[k]) <= 1.0f;
        if (NEVER(!inRange))
            continue;
        static const D3DTEXTURESTAGESTATETYPE states[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                           D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
        for (int k = 0; k < 4; ++k) {
            DWORD word;
            // Texture stage states take the float's bits as a DWORD.
            memcpy(&word, &m[k], 4);
            DX_CHECK(context->device->SetTextureStageState(stage, states[k], word));
        }
    }
}

// Walks the pass's pairs of value slot and pixel register. Needs the lights from SelectLights and
// the matrices from SetTransforms, so it comes after both in DrawItem.
void SetPixelConstants(DxDeviceContext* context, DxDrawState* s, const Item& item, const DxPassOutputs& pass,
                       const DdiMatConst* overrides, uint32_t overrideCount) {
    for (uint32_t i = 0; i < pass.psConstCount; ++i) {
        uint32_t kind = pass.psConstMap[i].slot, reg = pass.psConstMap[i].reg & 0xFFFF;
        float value[4] = {0, 0, 0, 0};
        if (kind == DX_SLOT_LIGHT_AMBIENT) {
            memcpy(value, s->ambient, sizeof(value));
        } else if (kind == DX_SLOT_LIGHT_DIR_DIFFUSE || kind == DX_SLOT_LIGHT_DIR_DIR) {
            // Pixel programs see the first selected directional light, the one in the highest
            // slot. Without one the constant stays zero.
            if (s->dirCount) {
                const DxLightSlot& light = context->lights[s->dirSlots[0]];
                if (kind == DX_SLOT_LIGHT_DIR_DIFFUSE)
                    memcpy(value, light.color, sizeof(value));
                else
                    memcpy(value, light.position, 3 * sizeof(float));
            }
        } else if (kind == DX_SLOT_MODEL_COLOR) {
            ColorOf(item.draw->color, value);
        } else if (kind == DX_SLOT_HAZE_COLOR) {
            memcpy(value, context->hazeColor, sizeof(value));
        } else if (kind < DX_ENGINE_SLOTS) {
            // An engine slot without a value here is passed over, and its register keeps what it
            // had.
            if (!ProgramConstant(s, kind, value))
                continue;
        } else if (kind >= DX_ENGINE_SLOTS) {
            // Numbers from DX_ENGINE_SLOTS up are the game's own constants. The model's overrides
            // come first, then the device's table, then zero: id 5 reads floats 20 to 23 of the
            // table.
            uint32_t id = kind - DX_ENGINE_SLOTS;
            if (const float* found = IDxShaderFindOverride((const DxMatConst*)overrides, overrideCount, id)) {
                memcpy(value, found, sizeof(value));
            } else {
                uint32_t count = 0;
                const float* constants = nullptr;
                if (g_dxUpcalls.deviceGetShaderConstants)
                    g_dxUpcalls.deviceGetShaderConstants(context->id, &count, &constants);
                if (constants && id < count)
                    memcpy(value, constants + 4 * id, sizeof(value));
            }
        } else {
            continue;
        }
        IDxSetPsConstant(context, reg, value);
    }
}

// The order matters: lights before the shader, whose choice depends on their counts, and constants
// after it, since binding fills in the registers. False means no shader could be bound and nothing
// was drawn.
bool DrawItem(DxDeviceContext* context, DxDrawState* s, const Item& item, uint32_t pass, bool begun,
              const DxPassOutputs& passOut, uint32_t* setups) {
    const DdiCmdBatchDraw* draw = item.draw;
    uint32_t materialFlags = item.shader->shaderFlags;
    // A new pass may map its samplers to other layers, so the textures are bound again even for
    // the same collage.
    if (begun || item.collage != s->collage) {
        s->collage = item.collage;
        BindTextures(context, item, passOut);
        ++*setups;
    }
    // Vertices that bring their own diffuse colour are not lit.
    bool lit = (materialFlags & 0x80000) && !(item.geometry.fvf & D3DFVF_DIFFUSE);
    SelectLights(context, s, item, lit);

    uint32_t overrideCount = 0;
    const DdiMatConst* overrides = nullptr;
    if (g_dxUpcalls.modelGetConstants)
        g_dxUpcalls.modelGetConstants(draw->model, draw->submodel, &overrideCount, &overrides);
    // A count without a list must not be walked.
    if (!overrides)
        overrideCount = 0;
    static_assert(sizeof(DxMatConst) == sizeof(DdiMatConst), "one layout for constant overrides");
    if (!IDxShaderBindVertexShader(context, item.shader->shader, draw->materialFlags, pass, item.geometry.fvf,
                                   s->dirCount, s->omniCount, (const DxMatConst*)overrides, overrideCount,
                                   s->registers, lit))
        return false;
    if (lit)
        SetLightConstants(context, s);

    uint32_t passFlags = passOut.passFlags;
    // Pass flag 0x4 writes no colour, 0x8 writes alpha alone (mask 8), and otherwise all four
    // channels are written (mask 15).
    uint32_t colorWrite = passFlags & 0x4 ? 0 : passFlags & 0x8 ? 8 : 15;
    SetState(context, &s->colorWrite, D3DRS_COLORWRITEENABLE, colorWrite);

    // Flag 0x40000 wins and sets the factor to 0; flag 0x20000 alone sets the draw's colour. With
    // neither, the old factor stays.
    if ((materialFlags & 0x40000) && s->textureFactor != 0) {
        s->textureFactor = 0;
        IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, 0);
    } else if ((materialFlags & 0x20000) && !(materialFlags & 0x40000) && s->textureFactor != draw->color) {
        s->textureFactor = draw->color;
        IDxShaderSetRenderState(context, D3DRS_TEXTUREFACTOR, draw->color);
    }
    float color[4];
    ColorOf(draw->color, color);
    SetVector(context, Reg(s, DX_SLOT_MODEL_COLOR), color);

    // Switched-off haze is folded into bit 0x100, so a draw that asks for no fog and a device
    // without haze take the same path.
    uint32_t flags = draw->materialFlags | (context->hazeEnabled ? 0 : 0x100);
    if ((flags ^ s->drawFlags) & 0x100)
        IDxShaderSetRenderState(context, D3DRS_FOGENABLE, !(flags & 0x100));
    // Flipping the state has no point on a target without multisampling, so it is left alone
    // there.
    if (((flags ^ s->drawFlags) & 0x200) && context->multisampleType != D3DMULTISAMPLE_NONE)
        SetState(context, &s->multisample, D3DRS_MULTISAMPLEANTIALIAS, !(flags & 0x200));
    s->drawFlags = flags;

    SetDepthStates(context, s, pass, passFlags, materialFlags, draw->materialFlags);
    SetVector(context, Reg(s, DX_SLOT_HAZE_COLOR), context->hazeColor);
    SetVector(context, Reg(s, DX_SLOT_HAZE_HEIGHT), context->hazeHeightParams);
    SetVector(context, Reg(s, DX_SLOT_HAZE_PARAMS), context->hazeParams);
    SetTransforms(context, s, item);
    SetPixelConstants(context, s, item, passOut, overrides, overrideCount);
    if (Reg(s, DX_SLOT_TIME) != DX_NO_VALUE) {
        // The clock wraps every eight hours: 288000000000 units of 100 ns are 28800 seconds. A
        // float near that value still has steps of about 2 ms; the full time would have far
        // coarser ones.
        float t = (float)(TimeGetFileTime() % 288000000000ull) / 10000000;
        const float time[4] = {t, t, t, t};
        SetVector(context, Reg(s, DX_SLOT_TIME), time);
    }
    if (passFlags & 0x800)
        SetTexCoordMatrices(context, s, item, passOut);
    if (passFlags & 0x400)
        SetPerturbation(context, item, passOut);

    IDxBufferSetStream(context, item.geometry.vertices);
    // Buffers are shared, so the item's own first vertex has to be found before drawing.
    uint32_t firstVertex, vertexSlots;
    IDxBufferGetRange(item.geometry.vertices, &firstVertex, &vertexSlots);
    HRESULT result;
    if (item.geometry.indices) {
        IDxBufferSetIndices(context, item.geometry.indices);
        uint32_t firstIndex, indexCount;
        IDxBufferGetRange(item.geometry.indices, &firstIndex, &indexCount);
        // The first vertex goes in as the base that Direct3D adds to each index, so the indices
        // count from the item's own start. 36 indices make 12 triangles.
        result = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)firstVertex, 0,
                                                       item.geometry.vertexCount, firstIndex, indexCount / 3);
    } else {
        result = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, item.geometry.vertexCount / 3);
    }
    // An internal driver error asks for a device reset instead of a report. The draw still counts
    // as done.
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDxRequestReset(context);
    else if (FAILED(result))
        IDxReportFailure(result, __FILE__, __LINE__);
    return true;
}

// Forgets every selection and cached value, so the next draw sets them all.
void ForgetSelection(DxDeviceContext* context, DxDrawState* s) {
    s->collage = nullptr;
    s->transformState = DDI_INVALID_ID;
    s->colorWrite = s->textureFactor = s->multisample = 0xFFFFFFFF;
    // NaN is unequal to everything, so the next bias is written whatever it is.
    s->depthBias = NAN;
    // Flips the fog and anti-alias bits, so that a draw with the same flags as the last one sees
    // both as changed.
    s->drawFlags ^= 0x300;
    DxShaderState* shaders = IDxShaderState(context);
    // Bytes of 0xFF make NaN patterns that ordinary constants do not match in the bitwise
    // comparison.
    memset(shaders->vsConst, 0xFF, sizeof(shaders->vsConst));
    memset(shaders->psConst, 0xFF, sizeof(shaders->psConst));
    shaders->vertexShader = nullptr;
    shaders->vertexFormat = 0;
    for (uint32_t state : {D3DRS_ZFUNC, D3DRS_ZWRITEENABLE, D3DRS_ZENABLE, D3DRS_FOGENABLE, D3DRS_TEXTUREFACTOR}) {
        // Tracked as "unknown": the next set goes to the device.
        uint32_t word = state / 32, bit = 1u << (state % 32);
        shaders->rsMask[word] |= bit;
        // None of these states is normally given this value, so the comparison with the next one
        // fails and it is sent.
        shaders->rsValue[state] = 0xFFFFFFFE;
    }
    IDxBufferClearStream(context);
    IDxTextureUnbindAll(context);
}

}  // namespace dx9draw

using namespace dx9draw;

void IDxDrawForgetEachDraw(bool on) { s_forgetEachDraw = on; }

// Puts the mirror in line with a device whose states are at their defaults. Without a state yet,
// State makes one and calls back here to fill it.
void IDxDrawResetState(DxDeviceContext* context) {
    DxDrawState* s = context->draw;
    if (!s) {
        State(context);
        return;
    }
    // Zero is meaningful for the rest: the depth bias matches Direct3D's default, and a cleared
    // ambientKnown makes the next batch send its ambient colour.
    memset(s, 0, sizeof(*s));
    s->eye[3] = 1;
    s->colorWrite = 0xFFFFFFFF;
    s->textureFactor = 0xFFFFFFFF;
    s->multisample = 0xFFFFFFFF;
    s->transformState = DDI_INVALID_ID;
    for (uint32_t i = 0; i < 8; ++i)
        s->dirSlots[i] = s->omniSlots[i] = 0xFFFFFFFF;
    // Until a shader is bound no register is known, and the setters skip the slot.
    for (uint32_t i = 0; i < DX_ENGINE_SLOTS; ++i)
        s->registers[i] = DX_NO_VALUE;
    // The device's fog follows its default (on) until a draw says otherwise.
    s->drawFlags = 0;
    if (context->shaders) {
        memset(context->shaders->vsConst, 0xFF, sizeof(context->shaders->vsConst));
        memset(context->shaders->psConst, 0xFF, sizeof(context->shaders->psConst));
    }
}

// Zero names no vertex format, so the tracked one no longer vouches for what the device has.
void IDxDrawForgetFvf(DxDeviceContext* context) {
    if (context->shaders)
        context->shaders->vertexFormat = 0;
}

// A later draw gets a new state through State.
void IDxDrawFreeState(DxDeviceContext* context) {
    MemFree(context->draw);
    context->draw = nullptr;
}

bool IDxSetVsConstant(DxDeviceContext* context, uint32_t reg, const float value[4]) {
    return IDxShaderSetVsConst(context, reg, value);
}

void IDxSetVsConstants(DxDeviceContext* context, uint32_t regCount, const float* values) {
    // 0x00040008 means four registers from number 8, so 8 to 11.
    uint32_t reg = regCount & 0xFFFF, count = regCount >> 16;
    if (!count || !context->device)
        return;
    if (reg + count > context->adapter.vsConstants)
        return;  // beyond the device: refused
    DxShaderState* shaders = IDxShaderState(context);
    if (reg + count <= DX_CACHED_VS_CONSTS) {
        // The block is compared as a whole and bit by bit: one changed float sends all of it
        // again.
        if (!memcmp(shaders->vsConst[reg], values, count * 4 * sizeof(float)))
            return;
        memcpy(shaders->vsConst[reg], values, count * 4 * sizeof(float));
    } else if (reg < DX_CACHED_VS_CONSTS) {
        // Straddling the cached range: the cached part must not go stale.
        memset(shaders->vsConst[reg], 0xFF, (DX_CACHED_VS_CONSTS - reg) * 4 * sizeof(float));
    }
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
}

void IDxSetPsConstant(DxDeviceContext* context, uint32_t reg, const float value[4]) {
    if (!context->device)
        return;
    // Registers within the tracked count go through the copy below. Others are either sent
    // untracked or dropped when the shader version has no such register.
    if (reg >= IDxShaderPsConstCount(context)) {
        // A 3.0 program may name registers past the cached copy: they are
        // written as they come, up to the version's last.
        if (reg >= DX_CACHED_PS_CONSTS && reg < DxShaderConstLimit(context->adapter.psVersion, 0))
            DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
        return;
    }
    DxShaderState* shaders = IDxShaderState(context);
    // Compared as bits, so the 0xFF fill of a forgotten copy does not pass for a real value.
    if (!memcmp(shaders->psConst[reg], value, 4 * sizeof(float)))
        return;
    memcpy(shaders->psConst[reg], value, 4 * sizeof(float));
    DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}

void IDxPixelCentreOffset(float projection[4][4], uint32_t width, uint32_t height) {
    // An empty viewport has no pixel size; the projection is left as it is, and there is no
    // division by zero.
    if (!width || !height)
        return;
    // Post-multiplied by a clip-space translation of (-1 / width, 1 / height)
    // times w: half a pixel left and half a pixel up.
    const float dx = -1.0f / (float)width, dy = 1.0f / (float)height;
    for (int i = 0; i < 4; ++i) {
        projection[i][0] += projection[i][3] * dx;
        projection[i][1] += projection[i][3] * dy;
    }
}

// For row vectors the product applies a first, then b. The result is built aside, so out may be
// one of the inputs.
void IDxMatrixMultiply(float out[4][4], const float a[4][4], const float b[4][4]) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    memcpy(out, r, sizeof(r));
}

void IDxMatrixTranspose(float out[4][4], const float m[4][4]) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m[j][i];
    memcpy(out, r, sizeof(r));
}

// Gives no sign of failure but a zero matrix, so callers that must know have to look at the
// result.
void IDxMatrixInverse(float out[4][4], const float m[4][4]) {
    // Cofactors in double precision.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i / 4][i % 4];
    // These are the cofactors already transposed, so dividing by the determinant completes the
    // inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row, reusing the first column of cofactors found above.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // A mirrored view has a negative determinant and is invertible: only a
    // determinant near zero gives the zero matrix.
    if (!(fabs(det) > 1e-8)) {
        // The negated test sends a NaN determinant here too. The limit is absolute: a uniform
        // scale of 0.001 has a determinant of 1e-9 and gives zero.
        memset(out, 0, 16 * sizeof(float));
        return;
    }
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = (float)(inv[i] / det);
}

// Identity with its third column replaced: a row vector keeps x, y and w, and its z becomes the
// product with the plane. The plane 0, 0, 1, 0 gives plain identity.
void IDxClipPlaneMatrix(float out[4][4], const float plane[4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = i == j ? 1.0f : 0.0f;
    for (int i = 0; i < 4; ++i)
        out[i][2] = plane[i];
}

uint32_t IDxSetLightCmd(DxDeviceContext* context, const DdiCmdSetLight* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // The slot table holds 32: a slot beyond it is refused, not written past it.
    if (cmd->slot >= DX_LIGHT_SLOTS) {
        LOG_AT(LOG_FAILURE, "Light slot %u refused.", cmd->slot);
        return DDI_ERR_BAD_COMMAND;
    }
    DxLightSlot& light = context->lights[cmd->slot];
    light.type = cmd->type;
    memcpy(light.position, cmd->position, sizeof(light.position));
    light.color[0] = cmd->colorR;
    light.color[1] = cmd->colorG;
    light.color[2] = cmd->colorB;
    light.color[3] = 0;
    light.ambient[0] = cmd->ambientR;
    light.ambient[1] = cmd->ambientG;
    light.ambient[2] = cmd->ambientB;
    light.ambient[3] = 0;
    light.invRange = 32 / cmd->farDist;
    // The cap keeps the square of the range, at most 1e38, inside what a float can hold.
    light.range = cmd->farDist < 1e19f ? cmd->farDist : 1e19f;
    return DDI_OK;
}

// The trace of the latest batch. The memory belongs to s_trace, which the next batch that gets as
// far as building its items empties, so callers must read it before then.
const DxDrawTrace* IDxDrawGetTrace(uint32_t* count) {
    *count = s_trace.Count();
    return s_trace.Ptr();
}

uint32_t IDxDrawBatchCmd(DxDeviceContext* context, const DdiCmdDrawBatch* batch) {
    ASSERT_TEXT(context && context->device, "context->device");
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    // The header's size is where the records start and totalBytes where they end, so both must be
    // sound before BuildItems walks them.
    if (batch->size < sizeof(DdiCmdDrawBatch) || batch->size > batch->totalBytes)
        return DDI_ERR_BAD_COMMAND;
    uint32_t result = IDxBeginScene(context);
    if (result != DDI_OK)
        return result;
    // Still needed after the call above: an already open scene answers OK even if the device was
    // lost since.
    if (context->devLost)
        return DDI_ERR_DEVICE_LOST;
    DxDrawState* s = State(context);
    IDxShaderState(context);
    // Ambient is a render state above the tracked range: the draw keeps it.
    static_assert(D3DRS_AMBIENT >= SHADER_RS_COUNT, "ambient kept by the draw");
    // Any colour value is possible, so a separate flag, not a special value, says that none has
    // been sent yet.
    if (!s->ambientKnown || s->ambientColor != batch->lightValue) {
        s->ambientKnown = true;
        s->ambientColor = batch->lightValue;
        DX_CHECK(context->device->SetRenderState(D3DRS_AMBIENT, batch->lightValue));
    }
    s_trace.SetCount(0);
    int32_t head = BuildItems(context, batch);
    if (head < 0)
        return DDI_OK;
    // A request raised while buffers were prepared, or earlier in the frame, stops the batch
    // before its first draw; the flag stays up until the next present.
    if (context->resetRequested)
        return DDI_ERR_RESET_REQUESTED;

    context->drawInBatch = 1;
    uint32_t draws = 0, setups = 0, firstPassSetups = 0;
    const DdiCmdBatchShader* current = nullptr;
    uint32_t pass = 0;
    int32_t runFirst = -1;
    bool lastDone = true;
    DxPassOutputs passOut;
    int32_t index = head;
    // With items A1, A2, B and a shader of two passes for A, the order is A1, A2, then A1, A2
    // again in pass 1, then B. The end of the list, where item is null, closes a run just as
    // another shader does.
    for (;;) {
        Item* item = index >= 0 ? &s_items[(uint32_t)index] : nullptr;
        bool begun = false;
        if (!item || item->shader != current) {
            // Reached at the end of a run. If its shader has passes left, the walk goes back to
            // the run's first item; otherwise the item at hand starts a new run at pass 0.
            if (lastDone) {
                if (!item)
                    break;
                current = item->shader;
                pass = 0;
                runFirst = index;
            } else {
                ++pass;
                index = runFirst;
                item = &s_items[(uint32_t)index];
            }
            bool last = true;
            // An item whose pass cannot be selected is stepped over. Clearing current makes the
            // next item select anew, even with the same shader, and lastDone keeps the walk from
            // going back.
            if (!IDxShaderSelectPass(context, current->shader, pass, &last, &passOut)) {
                lastDone = true;
                current = nullptr;
                index = item->next;
                if (context->resetRequested)
                    break;
                continue;
            }
            lastDone = last;
            begun = true;
        }
        // An item without a vertex buffer is passed over, but the run goes on.
        if (item->geometry.vertices) {
            uint32_t before = setups;
            if (DrawItem(context, s, *item, pass, begun, passOut, &setups)) {
                ++draws;
                // Records what the draw really used: slots 3 and 0 selected give a light mask of
                // 0x9.
                DxDrawTrace t = {item->ordinal, pass, 0, 0, {s->ambient[0], s->ambient[1], s->ambient[2]}, 0, 0, 0,
                                 s->depthBias};
                for (uint32_t i = 0; i < s->dirCount; ++i)
                    t.dirLights |= 1u << s->dirSlots[i];
                for (uint32_t i = 0; i < s->omniCount; ++i)
                    t.omniLights |= 1u << s->omniSlots[i];
                DxShaderState* tracked = IDxShaderState(context);
                auto rs = [&](uint32_t state) {
                    uint32_t def = IDxShaderGetRenderStateDefault(state);
                    // A state that was not written counts with its default value.
                    return tracked->rsMask[state / 32] >> (state % 32) & 1 ? tracked->rsValue[state] : def;
                };
                t.zfunc = rs(D3DRS_ZFUNC);
                t.zwrite = rs(D3DRS_ZWRITEENABLE);
                t.zenable = rs(D3DRS_ZENABLE);
                s_trace.Add(t);
            }
            // Setups in pass 0 count materials; setups over all passes count material passes.
            if (pass == 0)
                firstPassSetups += setups - before;
        }
        index = item->next;
        if (s_forgetEachDraw)
            ForgetSelection(context, s);
        // Leaves the rest of the batch undrawn; the clean-up below still runs.
        if (context->resetRequested || context->devLost)
            break;
    }

    // Leaves no buffer, texture or shader of this batch selected on the device between batches.
    IDxBufferClearStream(context);
    context->drawInBatch = 0;
    IDxTextureUnbindAll(context);
    DxShaderState* shaders = IDxShaderState(context);
    DX_CHECK(context->device->SetPixelShader(nullptr));
    DX_CHECK(context->device->SetVertexShader(nullptr));
    // The two calls above went straight to the device, so the tracked pointers must be cleared to
    // match.
    shaders->pixelShader = nullptr;
    shaders->vertexShader = nullptr;
    // The pointer leads into the batch's bytes, which need not outlive this call. Dropping the
    // transform makes the next batch fetch its matrices afresh.
    s->collage = nullptr;
    s->transformState = DDI_INVALID_ID;
    if (g_dxUpcalls.perfCounterAdd) {
        g_dxUpcalls.perfCounterAdd(GR_COUNTER_DRAW_CALLS, draws);
        g_dxUpcalls.perfCounterAdd(GR_COUNTER_MATERIALS, firstPassSetups);
        g_dxUpcalls.perfCounterAdd(GR_COUNTER_MATERIAL_PASSES, setups);
    }
    // A device lost during the walk is not an error here: the flag stays set for the next scene to
    // deal with.
    return context->resetRequested ? DDI_ERR_RESET_REQUESTED : DDI_OK;
}
