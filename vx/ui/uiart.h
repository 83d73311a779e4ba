// The art operations the interface's own classes share: art named by
// archive file id, highlight frames, the page banner, the loading screen's
// top band and a quad with one texture-coordinate set per layer.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grstage.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

// Art is drawn modulated by its texture and blended by its alpha.
constexpr uint32_t UI_ART_TEX_OP = 7;
// The interface art's material: drawn from both sides, without fog.
constexpr uint32_t UI_ART_MATERIAL_FLAGS = 0x3E0;
// A layer tinted and faded by its vertices' colours (GR_FVF_DIFFUSE), its
// coordinates clamped: without it the vertex colour never reaches a stage.
constexpr uint32_t UI_ART_LAYER_VERTEX_TINT = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_SECOND_COLOR |
                                              GR_TEXFLAG_SECOND_ALPHA | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
constexpr uint32_t UI_ART_HIGHLIGHT = 122679;   // highlighted only
constexpr uint32_t UI_ART_SELECTED = 122681;    // selected only
constexpr uint32_t UI_ART_HIGHLIGHT_SELECTED = 122683;
constexpr uint32_t UI_ART_PAGE_BANNER = 164426; // 256 x 64
constexpr uint32_t UI_ART_TOP_BAND = 205455;
constexpr float    UI_TOP_BAND_HEIGHT = 128;
constexpr float    UI_TOP_BAND_CAP = 384;

// The archive name of a file id (as FileIdToPath writes it).
struct UiArtName {
    explicit UiArtName(uint32_t fileId);
    const wchar_t* c_str() const { return m_path; }

private:
    wchar_t m_path[3];
};

// A one-layer material showing a texture (a card's picture, a render
// target), and one over the art of an archive file id read in one level;
// null without the texture.  The caller closes it.  The layer's op and flags
// (GR_TEXFLAG_*: tinted by the vertex colour or the model's colour, its
// texture transform applied) default to the plain art.
HGrMaterial UiArtMaterial(HGrTexture texture, uint32_t texOp = UI_ART_TEX_OP, uint32_t texFlags = 0);
HGrMaterial UiArtFileMaterial(uint32_t fileId, uint32_t texOp = UI_ART_TEX_OP, uint32_t texFlags = 0);

// The whole art stretched over rect; a nine-grid with corners a third of the
// art; a nine-grid with the given corners.  Empty rectangles and zero-sized
// art add nothing (null).
HGrModel UiArtAdd(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims, uint32_t texOp,
                  uint32_t stageFlags, unsigned layer, HGrModel* out);
// The region srcPos..srcPos+srcSize of the art (in texels) stretched over rect.
HGrModel UiArtAddRegion(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims, Vec2 srcPos,
                        Vec2 srcSize, uint32_t texOp, uint32_t stageFlags, unsigned layer, HGrModel* out);
HGrModel UiArtAddNineGridEven(FrameId frameId, const FrameRectF& rect, uint32_t fileId, Coord2u artDims,
                              uint32_t texOp, unsigned layer, HGrModel* out);
HGrModel UiArtAddNineGrid(FrameId frameId, const FrameRectF& rect, const FrameInsets& corners, uint32_t fileId,
                          Coord2u artDims, uint32_t texOp, unsigned layer, HGrModel* out);

// The rectangle grown by 2 on every side gets the highlight frame of the
// flags' combination; null (and nothing added) when neither is set.
HGrModel UiArtSetHighlight(FrameId frameId, const FrameRectF& rect, unsigned layer, bool highlighted, bool selected,
                           HGrModel* out);
// The banner art over (0, 0)-(size.x, 64) of the frame.
void UiArtAddPageBanner(FrameId frameId, Vec2 size, unsigned layer);
// The band along the top of a screen of the given size: one model of three
// quads (left cap, stretched middle, right cap).
void UiArtAddTopBand(FrameId frameId, Vec2 screenSize, unsigned layer);

// One vertex of the band: position and texture coordinate.
struct UiArtVertex {
    float x, y, z;
    float u, v;
};
constexpr unsigned UI_TOP_BAND_VERTICES = 18;
// The band's vertices, three quads of two triangles each (left to right).
void UiArtTopBandVertices(Vec2 screenSize, UiArtVertex out[UI_TOP_BAND_VERTICES]);

// A model over the art's texture from triangles of the vertices (null
// without vertices or art); its transform is the identity.
HGrModel UiArtBuildModel(uint32_t fileId, uint32_t texOp, uint32_t stageFlags, const UiArtVertex* vertices,
                         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);

// One quad of size (x right, y up, from the origin) whose vertices carry a
// texture-coordinate set per layer, spanning offsets[i] to offsets[i] +
// sizes[i]; layerCount 1 to 8 (asserts "layerCount").
HGrGeoset UiBuildMultiLayerQuad(Vec2 size, uint32_t layerCount, const Vec2* offsets, const Vec2* sizes);
