/*
 * Hands out rectangles of one shared texture, each as a texture of its own over the same data. A
 * reservation takes a node from the packer, creates the sheet texture if it does not exist yet,
 * and ties the new texture to a record through a release callback. Releasing that texture
 * therefore returns the node to the packer and the record to a spare list. Sheet and textures may
 * die in either order: a record whose sheet has gone is deleted instead of recycled. The handle
 * functions at the end wrap the same reservation path that adding an image from memory uses.
 */
#include "engine/gr/grsheetint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"

static constexpr uint32_t SHEET_KEY = HandleKey("grts");
// What a sheet made through its handle is: a one-level render target.
static constexpr uint32_t SHEET_HANDLE_FLAGS =
    DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_DEVICE_SINGLE_LEVEL;

static void SheetTextureReleased(CIGrTexture*, void* param) { IGrTextureSheetFree((CIGrSheetRecord*)param); }

// Rounds up to a power of two: 100 has its high bit at position 6, so the result is 2 << 6 = 128,
// while 64 comes back unchanged.
static uint32_t NextPow2(uint32_t value) { return MathIsPow2(value) ? value : 2u << MathHighBitPos(value); }

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims, GrFormat format, uint32_t flags)
    : m_packer(dims), m_flags(flags), m_format(format) {}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    if (m_texture)
        m_texture->Release();
    // Spare records have no texture pointing at them, so they are deleted here; the live ones are
    // still the parameter of a release callback and must outlive the sheet.
    for (CIGrSheetRecord* record : m_spare)
        delete record;
    // Live textures keep the sheet texture's data; their records go with them.
    while (CIGrSheetRecord* record = m_live.Head()) {
        record->link.Unlink();
        record->node = nullptr;
        // The null sheet tells IGrTextureSheetFree to delete the record when its texture is
        // released, rather than call into a destroyed sheet.
        record->sheet = nullptr;
    }
}

// Creates the sheet texture on first use and returns the same one afterwards. The pointer is
// borrowed: the sheet keeps the reference, so a caller that wants to hold it must add its own.
CIGrTexture* CIGrRectangleSheet::Texture() {
    if (m_texture)
        return m_texture;
    auto* data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
    const Coord2u dims = m_packer.Dims();
    // A cursor sheet of the wrong size still gets a texture object, but its data is not given
    // format, dimensions or levels and is not marked ready here; BltFromMemory tests m_ready
    // before writing.
    if ((data->m_flags & GR_TEXTURE_CURSOR) && (dims.x != GR_TEXTURE_CURSOR_CX || dims.y != GR_TEXTURE_CURSOR_CY)) {
        LogMsg(LOG_WARNING, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_CX, GR_TEXTURE_CURSOR_CY);
    } else {
        data->m_format = m_format;
        data->m_dims = dims;
        data->m_levels = (data->m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : GrImageCalcLevels(dims);
        data->m_ready = true;
        data->MarkChanged();
    }
    m_texture = IGrTextureOwnerCreate(data, false);
    m_texture->AddRef();
    return m_texture;
}

// Returns a texture holding one reference for the caller, or null with *rectOut untouched when the
// packer has no room. Reserving comes first, so a failed request creates neither a texture nor a
// record.
CIGrTexture* CIGrRectangleSheet::Reserve(Coord2u dims, ImgBltRect* rectOut) {
    Node* node = m_packer.Reserve(dims);
    if (!node)
        return nullptr;
    *rectOut = { node->left, node->top, node->right, node->bottom };
    CIGrTexture* sheetTexture = Texture();
    CIGrSheetRecord* record;
    if (m_spare.Count()) {
        record = m_spare.Last();
        m_spare.SetCount(m_spare.Count() - 1);
    } else {
        record = new CIGrSheetRecord;
    }
    record->node = node;
    record->sheet = this;
    m_live.LinkTail(record);
    // The new texture shares the sheet's data, so its coordinates span the whole sheet and the
    // caller needs *rectOut to find its part.
    CIGrTexture* texture = IGrTextureOwnerCreate(sheetTexture->m_data, false);
    IGrTextureSetReleaseCallback(texture, SheetTextureReleased, record);
    texture->AddRef();
    return texture;
}

// Runs when the texture of a live record is released. The node must go back to the packer before
// the pointer is cleared, and the record must leave the live list before it is kept as a spare for
// the next Reserve.
void CIGrRectangleSheet::FreeRecord(CIGrSheetRecord* record) {
    m_packer.Free(record->node);
    record->link.Unlink();
    record->node = nullptr;
    m_spare.Add(record);
}

void CIGrRectangleSheet::BltFromMemory(const uint8_t* const* bits, GrFormat format, Coord2u imageDims,
                                       uint32_t levels, Coord2u pos, const ImgBltRect& rect) {
    auto* data = static_cast<CIGrTexture2dData*>(Texture()->m_data);
    if (!ALWAYS_TEXT(data->m_ready, "m_ready"))
        return;
    // Without bits nothing has been written yet, so the first blit allocates them and marks the
    // whole texture changed; later blits add just their own rectangle as dirty.
    const bool fresh = !data->m_bits;
    if (fresh && !data->AllocBits(true))
        return;
    // Copies no more levels than both the source and the sheet have.
    const uint32_t count = levels < data->m_levels ? levels : data->m_levels;
    // The blit takes power-of-two images: a single level of any other size
    // is described as the next power of two read with its own row pitch.
    Coord2u sourceDims = imageDims;
    uint32_t pitch[1];
    const uint32_t* pitches = nullptr;
    // For example, a 100x30 image is described as 128x32 with the row pitch of a 100-wide one. The
    // padding is not read, because rect stays within the real image.
    if (count == 1 && (!MathIsPow2(imageDims.x) || !MathIsPow2(imageDims.y))) {
        ImgBltCalcLevelPitches(format, imageDims.x, 1, pitch);
        pitches = pitch;
        sourceDims = { NextPow2(imageDims.x), NextPow2(imageDims.y) };
    }
    ImgBlt(data->m_bits, nullptr, data->m_format, pos, data->m_dims, nullptr, bits, nullptr, format, rect, sourceDims,
           pitches, count, 0, nullptr);
    if (fresh)
        data->MarkChanged();
    else
        data->AddDirtyRect(pos.x, pos.y, pos.x + rect.x1 - rect.x0, pos.y + rect.y1 - rect.y0);
}

CIGrRectangleSheet* IGrTextureSheetCreate(Coord2u dims, GrFormat format, uint32_t flags) {
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!CIGrTexture2dData::CheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
    // Repeats the asserted conditions so that bad arguments still give null if execution continues
    // past an assertion.
    if (format >= GR_FORMATS || CIGrTexture2dData::CheckDimsError(dims))
        return nullptr;
    auto* sheet = new CIGrRectangleSheet(dims, format, flags);
    sheet->AddRef();
    return sheet;
}

void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet) {
    if (sheet)
        sheet->Release();
}

CIGrTexture* IGrTextureSheetAddImage(CIGrRectangleSheet* sheet, Coord2u placeDims, const uint8_t* const* bits,
                                     GrFormat format, Coord2u imageDims, uint32_t levels, ImgBltRect* rectOut) {
    ASSERT(sheet);
    ASSERT(bits);
    ASSERT(rectOut);
    ASSERT_TEXT(placeDims.x <= imageDims.x && placeDims.y <= imageDims.y, "dataDims.x <= dims.x && dataDims.y <= dims.y");
    ASSERT_TEXT(!(sheet->m_flags & GR_TEXTURE_SINGLE_LEVEL) || levels == 1, "!mipLevels || levels == 1");
    // placeDims is also the size of the source rectangle, taken from the image's top left corner,
    // so a larger value would read outside the image.
    if (!sheet || !bits || !rectOut || placeDims.x > imageDims.x || placeDims.y > imageDims.y || !levels ||
        ((sheet->m_flags & GR_TEXTURE_SINGLE_LEVEL) && levels != 1))
        return nullptr;
    CIGrTexture* texture = sheet->Reserve(placeDims, rectOut);
    if (texture)
        sheet->BltFromMemory(bits, format, imageDims, levels, { rectOut->x0, rectOut->y0 },
                             { 0, 0, placeDims.x, placeDims.y });
    return texture;
}

// Accepts null. A record whose sheet is alive is recycled by it; an orphaned one is deleted here.
void IGrTextureSheetFree(CIGrSheetRecord* record) {
    if (!record)
        return;
    if (record->sheet)
        record->sheet->FreeRecord(record);
    else
        delete record;
}

static CIGrRectangleSheet* SheetFromHandle(HGrTextureSheet sheet) {
    auto* ptr = static_cast<CIGrRectangleSheet*>(HandleGetObject(sheet, SHEET_KEY));
    ASSERT(ptr);
    return ptr;
}

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate(dims, GR_FORMAT_ARGB8888, SHEET_HANDLE_FLAGS);
    if (!sheet)
        return nullptr;
    auto handle = (HGrTextureSheet)HandleCreate(sheet, "HGrTextureSheet", SHEET_KEY);
    // Drops the creation reference, leaving the handle to keep the sheet alive.
    sheet->Release();
    return handle;
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgBltRect* rectOut) {
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    if (!ptr)
        return nullptr;
    // Reserve writes its rectangle unconditionally, so a local one lets callers pass a null
    // rectOut.
    ImgBltRect rect;
    CIGrTexture* texture = ptr->Reserve(dims, &rect);
    if (!texture)
        return nullptr;
    auto handle = (HGrTexture)IGrTextureHandleCreate(texture, "HGrTexture");
    // From here the handle keeps the texture; once the texture is finally released, the callback
    // frees the rectangle.
    texture->Release();
    if (rectOut)
        *rectOut = rect;
    return handle;
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    return ptr && ptr->m_packer.CanFit(dims);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    // Nothing is released here, unlike in GrTextureSheetAlloc, because Texture() gives the caller
    // no reference.
    return ptr ? (HGrTexture)IGrTextureHandleCreate(ptr->Texture(), "HGrTexture") : nullptr;
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
    CIGrRectangleSheet* ptr = SheetFromHandle(sheet);
    return ptr && ptr->m_packer.IsFull();
}
