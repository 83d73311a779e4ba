// Texture sheets: one large texture divided at run time into rectangles for
// many small images, which share it instead of getting textures of their
// own.  Each allocation is a texture over the whole sheet texture together
// with the rectangle that belongs to its caller; releasing that texture
// gives the rectangle back.  A sheet made through its handle is a one-level
// ARGB 8888 render target; the fonts add images from memory through the
// internal functions (grsheetint.h).  Interactive context only.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgbltrect.h"

HANDLE_DECLARE(HGrTextureSheet);

HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
// A texture over the sheet texture and, in *rectOut, the rectangle of dims
// reserved for the caller; null when there is no room.
HGrTexture      GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgBltRect* rectOut);
// Whether dims could be reserved now.  Requests wider or taller than the
// sheet never fit; one of a quarter of the sheet or more that the free area
// could hold is trusted without a search.
bool            GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
// A handle of the whole sheet texture (created when needed).
HGrTexture      GrTextureSheetGetTexture(HGrTextureSheet sheet);
bool            GrTextureSheetIsFull(HGrTextureSheet sheet);
