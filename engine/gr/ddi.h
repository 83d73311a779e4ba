// The device seam: command records the graphics core writes into a device's
// queues, the ids by which records and upcalls name core objects, the result
// codes of the executor and the table of upcalls through which a back end
// reads core objects.  The core, every back end and the recording tools all
// build against this one header.
//
// A record is a run of little-endian 32-bit words: its byte size (header
// included, a multiple of 4), its kind and the kind's payload.  Records of a
// queue lie back to back.  Addresses inside records are pointer-sized on each
// target but only 4-byte aligned (DdiPtr), so a 64-bit build moves the fields
// that follow an address; every struct below is the layout both sides use.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t DdiId;
constexpr DdiId DDI_INVALID_ID = 0xFFFFFFFFu;

// Id types: every numbered object is unique within its type.
enum : uint32_t {
    DDI_ID_COLLAGE        = 0,   // shared material texture sets
    DDI_ID_DEVICE         = 1,
    DDI_ID_DYN_GEOMETRY   = 2,   // dynamic vertex sets, cloth, clouds, lightning, streaks
    DDI_ID_TRANSFORM      = 3,   // transform state snapshots
    DDI_ID_GEOMETRY       = 4,   // static geometry buffers
    DDI_ID_MODEL          = 5,
    DDI_ID_PERF_GRAPH     = 6,
    DDI_ID_MATERIAL       = 7,   // materials and their shaders
    DDI_ID_PIXEL_PROGRAM  = 8,
    DDI_ID_VERTEX_PROGRAM = 9,
    DDI_ID_TEXTURE        = 10,  // 2D and cube textures
    DDI_IDS               = 11,  // also the type of an object without an id
};

// Executor results (one per record; a run answers its last record's).
enum : uint32_t {
    DDI_OK                      = 0,
    DDI_ERR_APPLY               = 1,
    DDI_ERR_DEVICE_LOST         = 2,
    DDI_ERR_RESET_REQUESTED     = 3,
    DDI_ERR_NO_DEVICE           = 4,
    DDI_ERR_NO_DIRECT3D         = 5,
    DDI_ERR_NO_MODE             = 6,
    DDI_ERR_FAILED              = 7,
    DDI_ERR_OUT_OF_VIDEO_MEMORY = 8,
    DDI_ERR_BAD_COMMAND         = 9,
};

// Command kinds; 19 and 31 are not assigned.
enum : uint32_t {
    DDI_CMD_CLEAR                 = 0,
    DDI_CMD_SET_CLIP_PLANES       = 1,
    DDI_CMD_DESTROY_WINDOW        = 2,   // known to the executor, never written by the core
    DDI_CMD_COPY_FRAME_TO_TEXTURE = 3,
    DDI_CMD_SET_CURSOR            = 4,
    DDI_CMD_DESTROY_DEVICE        = 5,
    DDI_CMD_DISABLE_CAPS          = 6,
    DDI_CMD_GET_CAPS              = 7,   // known to the executor, never written by the core
    DDI_CMD_GET_WINDOW            = 8,
    DDI_CMD_SET_HAZE              = 9,
    DDI_CMD_SET_HAZE_HEIGHT       = 10,
    DDI_CMD_IME                   = 11,
    DDI_CMD_CREATE_DEVICE         = 12,
    DDI_CMD_RESET_DEVICE          = 13,
    DDI_CMD_SET_DEBUG_MODE        = 14,
    DDI_CMD_PRESENT               = 15,
    DDI_CMD_READ_PIXELS           = 16,
    DDI_CMD_APPLY_SETTINGS        = 17,
    DDI_CMD_SET_RENDER_TARGET     = 18,
    DDI_CMD_SET_VIEWPORT          = 20,
    DDI_CMD_DRAW_BATCH            = 21,
    DDI_CMD_BATCH_COLLAGE         = 22,  // only inside a batch
    DDI_CMD_BATCH_DRAW_DYNAMIC    = 23,  // only inside a batch
    DDI_CMD_BATCH_DRAW_STATIC     = 24,  // only inside a batch
    DDI_CMD_BATCH_SHADER          = 25,  // only inside a batch
    DDI_CMD_ENUM_ADAPTERS         = 26,
    DDI_CMD_ENUM_MODES            = 27,
    DDI_CMD_RELEASE               = 28,
    DDI_CMD_SET_LIGHT             = 29,
    DDI_CMD_PERF_GRAPH_SAMPLE     = 30,
    DDI_CMD_VALIDATE_MATERIAL     = 32,
    DDI_CMD_PRELOAD               = 33,
    DDI_CMD_TEXTURE_UPDATE        = 34,
    DDI_CMD_KINDS                 = 35,
};

// Clear flags.
enum : uint32_t {
    DDI_CLEAR_COLOR   = 1,
    DDI_CLEAR_DEPTH   = 2,
    DDI_CLEAR_STENCIL = 4,
};

// An address inside a record: pointer-sized, 4-byte aligned.
typedef void* DdiPtr __attribute__((aligned(4)));
typedef uint32_t* DdiWordPtr __attribute__((aligned(4)));

// Read-back conversion: the back end hands its source pixels (null when it
// has none) to this routine of the core, which fills the destination.
typedef void (*DdiReadPixelsProc)(void* dest, uint32_t destFormat, uint32_t destWidth, uint32_t destHeight,
                                  const void* source, uint32_t sourceFormat, uint32_t sourceWidth,
                                  uint32_t sourceHeight, uint32_t sourcePitch);
typedef DdiReadPixelsProc DdiReadPixelsPtr __attribute__((aligned(4)));

// A material constant override of one draw: its constant id and value.
struct DdiMatConst {
    uint32_t id;
    float    value[4];
};
static_assert(sizeof(DdiMatConst) == 20);

struct DdiUpcallTable;
struct GrMatrix;  // engine/gr/grbound.h
typedef const DdiUpcallTable* DdiUpcallPtr __attribute__((aligned(4)));

struct DdiCmd {
    uint32_t size;
    uint32_t kind;
};

struct DdiCmdClear : DdiCmd {
    uint32_t flags;          // DDI_CLEAR_*
    uint32_t color;          // ARGB
};
struct DdiPlane {
    float a, b, c, d;
};
struct DdiCmdSetClipPlanes : DdiCmd {
    uint32_t applyNow;
    uint32_t count;
    // DdiPlane planes[count] follow
};
struct DdiCmdCopyFrameToTexture : DdiCmd {
    DdiId texture;
};
struct DdiCmdSetCursor : DdiCmd {
    DdiId    texture;        // DDI_INVALID_ID: no cursor texture
    uint32_t hotspotX;
    uint32_t hotspotY;
};
struct DdiCmdDestroyDevice : DdiCmd {};
struct DdiCmdResetDevice : DdiCmd {};
struct DdiCmdDisableCaps : DdiCmd {
    uint32_t mask;
};
struct DdiCmdGetCaps : DdiCmd {
    DdiWordPtr driverCurrent;
    uint32_t   vendorChars;
    DdiPtr     vendor;       // wchar_t[vendorChars]
};
struct DdiCmdGetWindow : DdiCmd {
    DdiPtr window;           // receives the window handle (a HWND*)
};
struct DdiCmdSetHaze : DdiCmd {
    uint32_t color;
    float    nearDist;
    float    farDist;
    uint32_t applyNow;
};
struct DdiCmdSetHazeHeight : DdiCmd {
    float    heightA;        // in the order the caller passed them
    float    heightB;
    uint32_t applyNow;
};
struct DdiCmdIme : DdiCmd {
    uint32_t operation;
    uint32_t arg1;
    uint32_t arg2;
};
struct DdiCmdCreateDevice : DdiCmd {
    uint32_t     param;      // adapter index; 0 in the client
    DdiUpcallPtr upcalls;    // lives as long as the program
};
struct DdiCmdSetDebugMode : DdiCmd {
    uint32_t on;
};
struct DdiCmdPresent : DdiCmd {
    uint32_t firstAfterReset;
};
struct DdiCmdReadPixels : DdiCmd {
    DdiReadPixelsPtr convert;
    uint32_t         format;  // an uncompressed GrFormat
    uint32_t         width;
    uint32_t         height;
    DdiPtr           bits;
};
struct DdiCmdApplySettings : DdiCmd {
    uint32_t pending;        // GR_PENDING_* mask
};
struct DdiCmdSetRenderTarget : DdiCmd {
    DdiId    texture;        // DDI_INVALID_ID: the back buffer
    uint32_t useDepthBuffer;
};
struct DdiCmdSetViewport : DdiCmd {
    float    x0, y0, x1, y1; // fractions of the target
    uint32_t applyNow;
};
struct DdiCmdDrawBatch : DdiCmd {
    uint32_t lightValue;
    uint32_t totalBytes;     // this header and every nested record after it
};
struct DdiCmdBatchCollage : DdiCmd {
    DdiId collage;
    float nearestDepth;
};
struct DdiCmdBatchShader : DdiCmd {
    DdiId    shader;
    uint32_t shaderFlags;
};
struct DdiCmdBatchDraw : DdiCmd {   // kinds 23 (dynamic) and 24 (static)
    DdiId    model;
    uint32_t submodel;
    DdiId    geometry;
    DdiId    transformState;
    uint32_t materialFlags;
    uint32_t color;
    uint32_t order;
    uint32_t lightSet;
    uint32_t submodelWords[2];   // reserved, 0: overrides come through upcall 19
};
struct DdiCmdEnumAdapters : DdiCmd {
    uint32_t   adapter;
    uint32_t   descChars;    // capacity in UTF-16 units
    DdiPtr     desc;         // wchar_t[descChars] or null
    DdiWordPtr compatFlags;  // or null
    DdiWordPtr videoMemory;  // bytes, or null
};
struct DdiCmdEnumModes : DdiCmd {
    uint32_t   adapter;
    uint32_t   mode;
    DdiWordPtr width;
    DdiWordPtr height;
    DdiWordPtr colorBits;    // 24 for 32-bit display formats, 16 otherwise
    DdiWordPtr refreshRate;
};
struct DdiCmdRelease : DdiCmd {
    uint32_t type;
    DdiId    id;
};
struct DdiCmdSetLight : DdiCmd {
    uint32_t slot;           // 0 to 31
    uint32_t type;
    float    colorB, colorG, colorR;
    float    ambientB, ambientG, ambientR;
    float    position[3];    // or direction
    float    nearDist;
    float    farDist;
};
struct DdiCmdPerfGraphSample : DdiCmd {
    DdiId  graph;
    DdiPtr samples;          // const float[series], the graph's own buffer
};
struct DdiCmdValidateMaterial : DdiCmd {
    DdiId shader;
};
struct DdiCmdPreload : DdiCmd {
    uint32_t words;
    // uint32_t bits[words] follow: bit n set = texture id n wanted
};
struct DdiCmdTextureUpdate : DdiCmd {
    DdiId    texture;
    uint32_t left, top, right, bottom;
};

constexpr uint32_t DDI_PTR_EXTRA = sizeof(void*) - 4;  // 0 on i686, 4 on x86_64

// The fixed byte size of a kind as the core writes it; 0 for the kinds whose
// size depends on their contents (clip planes, preload, draw batch) and for
// kinds the core never writes.
constexpr uint32_t DdiCmdFixedBytes(uint32_t kind) {
    switch (kind) {
    case DDI_CMD_CLEAR: return sizeof(DdiCmdClear);
    case DDI_CMD_COPY_FRAME_TO_TEXTURE: return sizeof(DdiCmdCopyFrameToTexture);
    case DDI_CMD_SET_CURSOR: return sizeof(DdiCmdSetCursor);
    case DDI_CMD_DESTROY_DEVICE: return sizeof(DdiCmdDestroyDevice);
    case DDI_CMD_DISABLE_CAPS: return sizeof(DdiCmdDisableCaps);
    case DDI_CMD_GET_WINDOW: return sizeof(DdiCmdGetWindow);
    case DDI_CMD_SET_HAZE: return sizeof(DdiCmdSetHaze);
    case DDI_CMD_SET_HAZE_HEIGHT: return sizeof(DdiCmdSetHazeHeight);
    case DDI_CMD_IME: return sizeof(DdiCmdIme);
    case DDI_CMD_CREATE_DEVICE: return sizeof(DdiCmdCreateDevice);
    case DDI_CMD_RESET_DEVICE: return sizeof(DdiCmdResetDevice);
    case DDI_CMD_SET_DEBUG_MODE: return sizeof(DdiCmdSetDebugMode);
    case DDI_CMD_PRESENT: return sizeof(DdiCmdPresent);
    case DDI_CMD_READ_PIXELS: return sizeof(DdiCmdReadPixels);
    case DDI_CMD_APPLY_SETTINGS: return sizeof(DdiCmdApplySettings);
    case DDI_CMD_SET_RENDER_TARGET: return sizeof(DdiCmdSetRenderTarget);
    case DDI_CMD_SET_VIEWPORT: return sizeof(DdiCmdSetViewport);
    case DDI_CMD_BATCH_COLLAGE: return sizeof(DdiCmdBatchCollage);
    case DDI_CMD_BATCH_DRAW_DYNAMIC: return sizeof(DdiCmdBatchDraw);
    case DDI_CMD_BATCH_DRAW_STATIC: return sizeof(DdiCmdBatchDraw);
    case DDI_CMD_BATCH_SHADER: return sizeof(DdiCmdBatchShader);
    case DDI_CMD_ENUM_ADAPTERS: return sizeof(DdiCmdEnumAdapters);
    case DDI_CMD_ENUM_MODES: return sizeof(DdiCmdEnumModes);
    case DDI_CMD_RELEASE: return sizeof(DdiCmdRelease);
    case DDI_CMD_SET_LIGHT: return sizeof(DdiCmdSetLight);
    case DDI_CMD_PERF_GRAPH_SAMPLE: return sizeof(DdiCmdPerfGraphSample);
    case DDI_CMD_VALIDATE_MATERIAL: return sizeof(DdiCmdValidateMaterial);
    case DDI_CMD_TEXTURE_UPDATE: return sizeof(DdiCmdTextureUpdate);
    default: return 0;
    }
}

// The 32-bit layout is the one the shipped program and its back end agree on.
static_assert(sizeof(DdiCmdClear) == 16 && sizeof(DdiCmdSetClipPlanes) == 16 && sizeof(DdiPlane) == 16);
static_assert(sizeof(DdiCmdSetHaze) == 24 && sizeof(DdiCmdSetHazeHeight) == 20 && sizeof(DdiCmdIme) == 20);
static_assert(sizeof(DdiCmdSetViewport) == 28 && sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdBatchDraw) == 48);
static_assert(sizeof(DdiCmdSetLight) == 60 && sizeof(DdiCmdPreload) == 12 && sizeof(DdiCmdTextureUpdate) == 28);
static_assert(sizeof(DdiCmdCreateDevice) == 16 + DDI_PTR_EXTRA);
static_assert(sizeof(DdiCmdGetWindow) == 12 + DDI_PTR_EXTRA);
static_assert(sizeof(DdiCmdReadPixels) == 28 + 2 * DDI_PTR_EXTRA);
static_assert(sizeof(DdiCmdEnumAdapters) == 28 + 3 * DDI_PTR_EXTRA);
static_assert(sizeof(DdiCmdEnumModes) == 32 + 4 * DDI_PTR_EXTRA);
static_assert(sizeof(DdiCmdPerfGraphSample) == 16 + DDI_PTR_EXTRA);

// One texture stage of a material pass as the back end receives it; a pass
// is a run of stages closed by a pass-end record (alphaOp 24) whose colorOp
// is the frame-buffer blend.
struct DdiStageDef {
    uint32_t argMask;
    int32_t  colorOp;
    int32_t  alphaOp;
    uint32_t texFlags;
    int32_t  texLayer;       // index into the collage, -1 none
    int32_t  texArray;       // texture-coordinate set
    int32_t  texTransform;
    int32_t  pixelProgram;   // program shaders' pass-end records only, else -1
    int32_t  vertexProgram;
};
static_assert(sizeof(DdiStageDef) == 36);

// The executor of a back end: runs `bytes` bytes of records for a device
// (device 0 serves the adapter and mode queries) and answers the last
// record's result, 0 for an empty run.
typedef uint32_t (*DdiExecuteProc)(DdiId device, uint32_t bytes, const void* records);

// Upcalls: the routines a back end calls, inside a flush, to read core
// objects.  They take ids, never core addresses.  Slots whose module is not
// built yet hold null.
typedef void (*DdiUpcallProc)();

struct DdiUpcallTable {
    // The device texture ids of a collage, in collage order.
    void (*collageGetTextures)(DdiId collage, uint32_t* count, const DdiId** textures);         // 0
    DdiUpcallProc unused1;                                                                      // 1
    void (*deviceGetShaderConstants)(DdiId device, uint32_t* count, const float** entries);     // 2
    bool (*deviceGetMetric)(DdiId device, uint32_t metric, uint32_t* value);                    // 3
    bool (*deviceGetMode)(DdiId device, uint32_t* mode);                                        // 4
    void* (*deviceGetParentWindow)(DdiId device);                                               // 5
    const char* (*deviceGetTitle)(DdiId device);                                                // 6
    void (*deviceSetModeMetric)(DdiId device, uint32_t mode, uint32_t metric, uint32_t value,
                                uint32_t markPending);                                          // 7
    void (*deviceSetMode)(DdiId device, uint32_t mode, uint32_t markAll);                       // 8
    void (*deviceCountReset)(DdiId device);                                                     // 9
    // Dynamic geometry (type 2): its format and counts, then its output
    // into the back end's buffers, which must hold those counts; at most
    // vertexCount vertices and indexCount indices are written.  *transformed
    // tells that the vertices came out in world space.
    uint32_t (*dynGetVertexFvf)(DdiId geometry);                                                // 10
    uint32_t (*dynGetIndexCount)(DdiId geometry);                                               // 11
    uint32_t (*dynGetVertexCount)(DdiId geometry);                                              // 12
    void (*dynOutputVertices)(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                              uint16_t* indices, DdiId geometry, DdiId transformState,
                              const GrMatrix* groupMatrices, bool* transformed, uint32_t drawFlags); // 13
    DdiUpcallProc fvfServices[2];                                                               // 14, 15
    // Static geometry (type 4), read when the back end builds its buffers.
    // An id that names no geoset is reported like every dangling id (false
    // and zeros where the report returns).  vertexCount of the indices is
    // the count a draw uses; every index lies below it.
    bool (*geosetGetIndices)(DdiId geoset, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* vertexCount);                                            // 16
    bool (*geosetGetVertices)(DdiId geoset, uint32_t* vertexCount, const void** vertices,
                              uint32_t* fvf);                                                   // 17
    void (*idSetLoaded)(DdiId device, uint32_t type, DdiId id);                                 // 18
    // The material constant overrides of a submodel, sorted by id (none: a
    // count of 0); the array stays the model's while the flush runs.
    void (*modelGetConstants)(DdiId model, uint32_t submodel, uint32_t* count,
                              const DdiMatConst** constants);                                   // 19
    void (*perfCounterAdd)(uint32_t counter, uint32_t amount);                                  // 20
    void (*perfGraphGetInfo)(DdiId graph, const wchar_t** title, uint32_t* seriesCount,
                             const wchar_t* const** seriesNames, const uint32_t** seriesColors,
                             float range[2], uint32_t* toggleCount, const wchar_t* const** toggleNames,
                             uint32_t* toggles);                                                // 21
    void (*perfGraphSetToggles)(DdiId graph, uint32_t toggles);                                 // 22
    // One pass of a material shader: stageCounts[pass] is the room in stages on
    // entry and the records written on return; false gives the default pass.
    bool (*materialGetPass)(DdiId shader, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                            uint32_t* shaderFlags, bool* isLast);                              // 23
    DdiUpcallProc materialConstants[2];                                                         // 24, 25
    // A chunk of a file shader's material data (null when absent) and the bytes
    // from it to the end of the data, which bound every read of it.
    const uint8_t* (*materialGetBinary)(DdiId shader, uint32_t chunkId, uint32_t* bytesLeft,
                                        uint32_t* shaderFlags, uint32_t* transformCount,
                                        const int32_t** transforms);                           // 26
    bool (*pixelProgramGetCode)(DdiId program, uint32_t* bytes, const void** code, uint32_t* constantCount,
                                const char* const** constantNames);                            // 27
    bool (*vertexProgramGetCode)(DdiId program, uint32_t* bytes, const void** code, uint32_t* constantCount,
                                 const char* const** constantNames);                           // 28
    bool (*materialIsBinary)(DdiId shader);                                                     // 29
    DdiUpcallProc textureTransferred;                                                           // 30
    DdiUpcallProc textureBlt;                                                                   // 31
    DdiUpcallProc textureBltRect;                                                               // 32
    DdiUpcallProc textureCubeBlt;                                                               // 33
    DdiUpcallProc textureGetInfo;                                                               // 34
    DdiUpcallProc textureGetFormat;                                                             // 35
    DdiUpcallProc textureGetType;                                                               // 36
    DdiUpcallProc textureIdValid;                                                               // 37
    // The view and the projection as 4 x 4 row-vector matrices (depth 0 at
    // the near plane, 1 at the far) and the eye, of a transform state.
    void (*transformGetMatrices)(DdiId state, float view[4][4], float projection[4][4], float eye[3]);   // 38
    // One depth plane (a, b, c, d) per vertex group of a submodel seen from
    // a transform state: depth = a x + b y + c z + d.  Null and 0 for none.
    const float (*(*transformGetDepthPlanes)(DdiId state, DdiId model, uint32_t submodel,
                                             uint32_t* count))[4];                              // 39
    // A submodel's transform records (one per vertex group) for conversion.
    const GrMatrix* (*modelGetTransforms)(DdiId model, uint32_t submodel, uint32_t* count);     // 40
    // The same as 3 rows of 4 floats per group, in a scratch array of the core.
    const float* (*modelGetGroupMatrices)(DdiId model, uint32_t submodel, uint32_t* count);     // 41
    // Per texture coordinate i below count: transforms[i] & 0xFF names the
    // model's texture transform (0xFF none); out[i] gets its 2 x 2 part.
    void (*modelGetPerturbMatrices)(DdiId model, uint32_t count, const uint32_t* transforms,
                                    float (*out)[4]);                                           // 42
    // Per coordinate a 4 x 4 row-vector matrix (identity for none); 3-D
    // coordinates keep their third row, 2-D ones take the translation there.
    void (*modelGetTexMatrices)(DdiId model, uint32_t count, const uint32_t* transforms, const uint32_t* flags3d,
                                float (*out)[4][4]);                                            // 43
};
constexpr unsigned DDI_UPCALLS = 44;
static_assert(sizeof(DdiUpcallTable) == DDI_UPCALLS * sizeof(void*));
static_assert(offsetof(DdiUpcallTable, dynGetVertexFvf) == 10 * sizeof(void*));
static_assert(offsetof(DdiUpcallTable, geosetGetIndices) == 16 * sizeof(void*));
static_assert(offsetof(DdiUpcallTable, idSetLoaded) == 18 * sizeof(void*));
static_assert(offsetof(DdiUpcallTable, perfCounterAdd) == 20 * sizeof(void*));
static_assert(offsetof(DdiUpcallTable, textureTransferred) == 30 * sizeof(void*));
