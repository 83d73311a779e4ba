// Texture sheet internals: the sheet object, its allocation records and the
// functions the fonts place glyph images with.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grsheet.h"
#include "engine/gr/grsheetpack.h"
#include "engine/gr/grtexint.h"

#include <stddef.h>

class CIGrRectangleSheet;

// One live allocation: its packer leaf and its sheet (null once the sheet is
// gone; the record is then freed with its texture).
struct CIGrSheetRecord {
    CBaseLink              link;
    CIGrRectPacker::Node*  node;
    CIGrRectangleSheet*    sheet;
};

class CIGrRectangleSheet : public CHandleObject {
public:
    using Node = CIGrRectPacker::Node;

    CIGrRectangleSheet(Coord2u dims, GrFormat format, uint32_t flags);
    ~CIGrRectangleSheet() override;

    // A texture over the sheet texture with one reference for the caller,
    // its rectangle in *rectOut; null when there is no room.
    CIGrTexture* Reserve(Coord2u dims, ImgBltRect* rectOut);
    // The sheet texture (made on first need); no reference for the caller.
    CIGrTexture* Texture();
    // Copies the `rect` of an image into the sheet texture at `pos`.
    void BltFromMemory(const uint8_t* const* bits, GrFormat format, Coord2u imageDims, uint32_t levels,
                       Coord2u pos, const ImgBltRect& rect);
    void FreeRecord(CIGrSheetRecord* record);

    CIGrRectPacker            m_packer;
    TList<CIGrSheetRecord>    m_live{ offsetof(CIGrSheetRecord, link) };
    TArray<CIGrSheetRecord*>  m_spare;
    uint32_t                  m_flags;
    GrFormat                  m_format;
    CIGrTexture*              m_texture = nullptr;  // one reference
};

// A sheet with one reference for its creator; destroyed with the last one.
CIGrRectangleSheet* IGrTextureSheetCreate(Coord2u dims, GrFormat format, uint32_t flags);
void                IGrTextureSheetDestroy(CIGrRectangleSheet* sheet);
// Reserves placeDims (at most imageDims) and copies the image's top-left
// placeDims into it: a texture with one reference for the caller, or null.
CIGrTexture*        IGrTextureSheetAddImage(CIGrRectangleSheet* sheet, Coord2u placeDims, const uint8_t* const* bits,
                                            GrFormat format, Coord2u imageDims, uint32_t levels,
                                            ImgBltRect* rectOut);
// Gives an allocation back, as the release of its texture does.
void                IGrTextureSheetFree(CIGrSheetRecord* record);
