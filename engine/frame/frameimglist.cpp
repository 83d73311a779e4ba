// Frame image lists: many small images of one size packed into page
// textures, each page drawn through one material.  Image i lies on page
// i / perPage, row by row from the page's top left.

#include "base/rtl/log.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/math.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grdevice.h"
#include "engine/frame/frdraw.h"

namespace {

// A key of its own: a handle of another kind is refused, never taken for a list.
constexpr uint32_t IMAGE_LIST_KEY = HandleKey("fril");
// Shared by art pages, blank pages and the textures of FrameImageListCreateImageTexture; the pages
// and those textures are blitted into after they are made.
constexpr uint32_t PAGE_TEXTURE_FLAGS =
    GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_DEVICE_SINGLE_LEVEL;
constexpr uint32_t LAYER_FLAGS = 0x180;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// Smallest power of two not below value: 33 gives 64, 64 stays 64, and 0 gives 1. The value must
// not exceed 2^31, because p would then wrap to 0 and the loop would not end.
uint32_t RoundUpPow2(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Owns the page textures and the materials. An index alone fixes the page and the cell, and that
// place is the same on each layer. Textures and materials are made on demand, so the page arrays
// may be shorter than the highest page in use and may hold nulls.
class CFrameImageList : public CHandleObject {
public:
    struct Layer {
        GrFormat           format = GR_FORMAT_ARGB8888;
        uint32_t           texOp = 0;
        uint32_t           flags = 0;
        TArray<HGrTexture> pages{64};  // by page; null until needed
        // A set entry implies a texture at the same place in pages, which is why WrittenPage reads
        // pages without a check of its own. Keep that order: the texture first, then the mark.
        TArray<uint8_t>    written{64};  // by page: holds pixels (a blank page has none to copy)
    };

    // Layers from layerCount on never get pages, so the walk stops there.
    ~CFrameImageList() override {
        for (unsigned l = 0; l < layerCount; ++l)
            for (HGrTexture t : layers[l].pages)
                if (t)
                    HandleClose(t);
        for (HGrMaterial m : materials)
            if (m)
                HandleClose(m);
    }

    // Whole cells only; a remainder at the right or bottom of a page stays unused. Both creators
    // keep imgDims above zero and no larger than pageDims, so the result is at least 1 and PageOf
    // and PosOf can divide by it.
    uint32_t PerPage() const { return (pageDims.x / imgDims.x) * (pageDims.y / imgDims.y); }
    uint32_t PageOf(uint32_t index) const { return index / PerPage(); }
    // With 64 x 64 images on a 256 x 128 page there are 4 columns and 8 images per page. Index 13
    // lies on page 1 at place 5, which is column 1, row 1, so the position is (64, 64).
    Coord2u  PosOf(uint32_t index) const {
        uint32_t columns = pageDims.x / imgDims.x, at = index % PerPage();
        return Coord2u{imgDims.x * (at % columns), imgDims.y * (at / columns)};
    }

    // True for an index that was handed out and is not free now. The free list is searched from
    // end to end, so the cost of each image call grows with the number of freed indices.
    bool ValidIndex(uint32_t index) const {
        if (!ALWAYS_TEXT(index < nextIndex, "index < m_nextIndex"))
            return false;
        for (uint32_t freed : freeList) {
            if (!ALWAYS_TEXT(index != freed, "index != *ptr"))
                return false;
        }
        return true;
    }

    // The next FrameImageListGetImage for the page builds a new material. Duplicates handed out
    // earlier are not replaced, so a caller must ask again to draw with a layer added since.
    void DropMaterial(uint32_t page) {
        if (page < materials.Count() && materials[page]) {
            HandleClose(materials[page]);
            materials[page] = nullptr;
        }
    }

    // The page texture of a layer, made blank on first need.
    HGrTexture PageTexture(uint32_t page, unsigned layer) {
        Layer& l = layers[layer];
        if (page < l.pages.Count() && l.pages[page])
            return l.pages[page];
        while (l.pages.Count() <= page)
            l.pages.Add(nullptr);
        // If this fails the entry stays null, and the next call tries again.
        l.pages[page] = GrTextureCreateBlank(l.format, pageDims, 0, PAGE_TEXTURE_FLAGS);
        DropMaterial(page);  // made again with the new layer
        return l.pages[page];
    }

    // Unlike PageTexture this never creates anything, so a null tells the material builder to
    // leave the layer out.
    HGrTexture ExistingPage(uint32_t page, unsigned layer) const {
        const Layer& l = layers[layer];
        return page < l.pages.Count() ? l.pages[page] : nullptr;
    }
    // A page that holds pixels, to copy from.
    HGrTexture WrittenPage(uint32_t page, unsigned layer) const {
        const Layer& l = layers[layer];
        return page < l.written.Count() && l.written[page] ? l.pages[page] : nullptr;
    }
    void MarkWritten(uint32_t page, unsigned layer) {
        Layer& l = layers[layer];
        while (l.written.Count() <= page)
            l.written.Add(0);
        l.written[page] = 1;
    }

    // Copies sourceRect of the source into the image's place plus offset,
    // kept within the image's cell.
    void Write(uint32_t index, Coord2u offset, HGrTexture source, ImgBltRect rect, uint32_t bltFlags, uint32_t mode) {
        // Bit 1 of mode picks the layer and bit 0 is passed on in the blit flags: mode 3 writes
        // layer 1 with flag 1 set.
        unsigned layer = (mode >> 1) & 1;
        if (!ALWAYS_TEXT(layer < layerCount, "layer < m_layerCount") || !ValidIndex(index))
            return;
        Coord2u pos = PosOf(index);
        // Summed in 64 bits so that a huge offset cannot wrap round to a small position and pass
        // the two assertions.
        uint64_t x = (uint64_t)pos.x + offset.x, y = (uint64_t)pos.y + offset.y;
        ASSERT_TEXT(x < pageDims.x, "pos->x < m_pageDims.x");
        ASSERT_TEXT(y < pageDims.y, "pos->y < m_pageDims.y");
        // Must come before the trimming below: the unsigned differences there would wrap if an
        // offset lay outside the cell or the rectangle were reversed.
        if (offset.x >= imgDims.x || offset.y >= imgDims.y || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
            return;
        // Trims on the right and bottom only, so neighbouring images stay untouched. For a 32 wide
        // image at offset 8, a source from 0 to 40 is cut to 0 to 24.
        if (rect.x1 - rect.x0 > imgDims.x - offset.x)
            rect.x1 = rect.x0 + (imgDims.x - offset.x);
        if (rect.y1 - rect.y0 > imgDims.y - offset.y)
            rect.y1 = rect.y0 + (imgDims.y - offset.y);
        uint32_t pageIndex = PageOf(index);
        HGrTexture page = PageTexture(pageIndex, layer);
        if (!page)
            return;
        GrTextureBlt(page, Coord2u{(uint32_t)x, (uint32_t)y}, source, rect, 0, bltFlags | (mode & 1));
        MarkWritten(pageIndex, layer);
    }

    unsigned         layerCount = 1;
    Layer            layers[FRAME_IMAGE_LIST_LAYERS];
    TArray<HGrMaterial> materials{64};
    Coord2u          imgDims = {0, 0};
    Coord2u          pageDims = {0, 0};
    // One past the highest index handed out; it never goes down, as freed indices go to freeList
    // instead.
    uint32_t         nextIndex = 0;
    TArray<uint32_t> freeList{64};
    uint32_t         sortBits = 0;
    uint32_t         materialFlags = 0;
};

CFrameImageList* ListFrom(HFrameImageList list) {
    return list ? HandleGet<CFrameImageList>(list, IMAGE_LIST_KEY) : nullptr;
}

// Both creators set the sizes before they come here, so no handle ever leads to a list whose
// placements would divide by zero.
HFrameImageList NewList(CFrameImageList* list, GrFormat format, uint32_t texOp, uint32_t flags) {
    list->layers[0].format = format;
    list->layers[0].texOp = texOp;
    list->layers[0].flags = flags | LAYER_FLAGS;
    return (HFrameImageList)HandleCreate(list, "HFrameImageList", IMAGE_LIST_KEY);
}

}  // namespace

HFrameImageList FrameImageListCreateFromArt(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims,
                                            Coord2u artDims, const wchar_t* artFilename, uint32_t imageCount) {
    if (!ALWAYS(artFilename) || !ALWAYS(imgDims.x) || !ALWAYS(imgDims.y) || !ALWAYS(artDims.x >= imgDims.x) ||
        !ALWAYS(artDims.y >= imgDims.y))
        return nullptr;
    // Loaded before the list is allocated, so a failed load leaves nothing to clean up.
    HGrTexture art = GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS);
    if (!art)
        return nullptr;
    CFrameImageList* list = new CFrameImageList;
    list->imgDims = imgDims;
    list->pageDims = artDims;
    // Indices 0 to imageCount - 1 are valid at once, without FrameImageListAllocIndex, which goes
    // on from imageCount.
    list->nextIndex = imageCount;
    list->layers[0].pages.Add(art);
    // The art counts as pixels, so its images can be copied from before anything is written to the
    // list.
    list->MarkWritten(0, 0);
    return NewList(list, format, texOp, flags);
}

HFrameImageList FrameImageListCreate(GrFormat format, uint32_t texOp, uint32_t flags, Coord2u imgDims) {
    ASSERT(imgDims.x && imgDims.x <= FRAME_IMAGE_MAX_SIDE);
    ASSERT(imgDims.y && imgDims.y <= FRAME_IMAGE_MAX_SIDE);
    // A side of 0 would divide by zero in every placement; one past 512 has no page.
    if (!imgDims.x || !imgDims.y || imgDims.x > FRAME_IMAGE_MAX_SIDE || imgDims.y > FRAME_IMAGE_MAX_SIDE)
        return nullptr;
    CFrameImageList* list = new CFrameImageList;
    list->imgDims = imgDims;
    // A side rounded up is always less than twice the image's, so such a page holds one image and
    // the page number equals the index: 48 x 20 images get 64 x 32 pages.
    list->pageDims = Coord2u{RoundUpPow2(imgDims.x), RoundUpPow2(imgDims.y)};
    return NewList(list, format, texOp, flags);
}

void FrameImageListPushLayer(HFrameImageList handle, GrFormat format, uint32_t texOp, uint32_t flags) {
    CFrameImageList* list = ListFrom(handle);
    if (!ALWAYS_TEXT(list, "imgList"))
        return;
    ASSERT_TEXT(list->layerCount < FRAME_IMAGE_LIST_LAYERS, "layer < LAYERS");
    if (list->layerCount >= FRAME_IMAGE_LIST_LAYERS)
        return;
    // Pages for the new layer come with the first write to it, and PageTexture then drops the
    // page's old material.
    CFrameImageList::Layer& layer = list->layers[list->layerCount++];
    layer.format = format;
    layer.texOp = texOp;
    layer.flags = flags | LAYER_FLAGS;
}

uint32_t FrameImageListAllocIndex(HFrameImageList handle) {
    CFrameImageList* list = ListFrom(handle);
    if (!ALWAYS_TEXT(list, "imgList"))
        return 0;
    if (list->freeList.Count()) {
        // The index freed last is used first. Its cell keeps the old pixels until the next write.
        uint32_t index = list->freeList.Last();
        list->freeList.RemoveAt(list->freeList.Count() - 1);
        return index;
    }
    return list->nextIndex++;
}

void FrameImageListFreeIndex(HFrameImageList handle, uint32_t index) {
    CFrameImageList* list = ListFrom(handle);
    ASSERT_TEXT(list, "imgList");
    // ValidIndex also refuses an index that is already free, so none is listed twice and handed to
    // two users.
    if (list && list->ValidIndex(index))
        list->freeList.Add(index);
}

Vec2 FrameImageListGetImageDims(HFrameImageList handle) {
    CFrameImageList* list = ListFrom(handle);
    ASSERT_TEXT(list, "imgList");
    return list ? Vec2{(float)list->imgDims.x, (float)list->imgDims.y} : Vec2{0, 0};
}

namespace {

// The list of an image query with its outputs, or null after a failed check.
CFrameImageList* ImageQuery(HFrameImageList handle, uint32_t index, const Vec2* texDims, const Vec2* texPos) {
    // ValidIndex is tested last because it needs the list.
    CFrameImageList* list = ListFrom(handle);
    ASSERT_TEXT(list, "imgList");
    ASSERT(texDims);
    ASSERT(texPos);
    return list && texDims && texPos && list->ValidIndex(index) ? list : nullptr;
}

}  // namespace

HGrMaterial FrameImageListGetImage(HFrameImageList handle, uint32_t index, Vec2* texDims, Vec2* texPos) {
    CFrameImageList* list = ImageQuery(handle, index, texDims, texPos);
    if (!list)
        return nullptr;
    // Texture coordinates are fractions of the page: a 64 x 64 image at (64, 64) on a 256 x 128
    // page gets size (0.25, 0.5) and position (0.25, 0.5).
    float pw = (float)list->pageDims.x, ph = (float)list->pageDims.y;
    Coord2u pos = list->PosOf(index);
    // The image's texels exactly (the back end keeps pixel and texel centres together).
    *texDims = Vec2{(float)list->imgDims.x / pw, (float)list->imgDims.y / ph};
    *texPos = Vec2{(float)pos.x / pw, (float)pos.y / ph};
    uint32_t page = list->PageOf(index);
    while (list->materials.Count() <= page)
        list->materials.Add(nullptr);
    if (!list->materials[page]) {
        HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
        uint32_t texOps[FRAME_IMAGE_LIST_LAYERS], flags[FRAME_IMAGE_LIST_LAYERS];
        uint32_t count = 0;
        for (unsigned l = 0; l < list->layerCount; ++l) {
            // Layers without this page are skipped and the arrays stay dense, so a material's
            // texture number can differ from its layer number.
            if (HGrTexture t = list->ExistingPage(page, l)) {
                textures[count] = t;
                texOps[count] = list->layers[l].texOp;
                flags[count] = list->layers[l].flags;
                ++count;
            }
        }
        // A page nothing was written to draws the first layer's blank page.
        if (!count) {
            // The page is not marked as written, so it is drawn blank but still not used as a copy
            // source.
            textures[0] = list->PageTexture(page, 0);
            texOps[0] = list->layers[0].texOp;
            flags[0] = list->layers[0].flags;
            count = textures[0] ? 1 : 0;
        }
        // The count is 0 only when the blank page could not be made; the material then stays null,
        // the caller gets null, and a later call tries again.
        if (count)
            list->materials[page] = GrMaterialCreate(count, textures, texOps, flags, nullptr, nullptr,
                                                     MATERIAL_FLAGS | list->sortBits | list->materialFlags, 0);
    }
    HGrMaterial material = list->materials[page];
    // The list keeps its own reference for later calls, and the caller gets one of its own to
    // close.
    return material ? (HGrMaterial)HandleDuplicate(material) : nullptr;
}

HGrTexture FrameImageListCreateImageTexture(HFrameImageList handle, uint32_t index, Vec2* texDims, Vec2* texPos) {
    CFrameImageList* list = ImageQuery(handle, index, texDims, texPos);
    if (!list)
        return nullptr;
    // The result holds one image at its top left, so a 48 x 20 image in a 64 x 32 texture covers
    // (0.75, 0.625) of it.
    Coord2u dims = {RoundUpPow2(list->imgDims.x), RoundUpPow2(list->imgDims.y)};
    *texPos = Vec2{0, 0};
    *texDims = Vec2{(float)list->imgDims.x / (float)dims.x, (float)list->imgDims.y / (float)dims.y};
    HGrTexture result = GrTextureCreateBlank(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    HGrTexture scratch = GrTextureCreateBlank(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    if (result && scratch) {
        uint32_t page = list->PageOf(index);
        Coord2u pos = list->PosOf(index);
        ImgBltRect rect = {pos.x, pos.y, pos.x + list->imgDims.x, pos.y + list->imgDims.y};
        for (unsigned l = 0; l < list->layerCount; ++l) {
            HGrTexture source = list->WrittenPage(page, l);
            if (!source)
                continue;
            // The image is first cut out of its page, since the copy into the result takes the
            // whole scratch texture. Each layer covers the same area of it, so nothing of the
            // layer before remains there.
            GrTextureBlt(scratch, Coord2u{0, 0}, source, rect, 0, 0);
            // Layer 0 replaces what is there and later layers blend over it in the order they were
            // pushed.
            GrTextureCopy(result, Coord2u{0, 0}, scratch, l == 0 ? 0u : (uint32_t)GR_BLT_BLEND);
        }
    }
    if (scratch)
        HandleClose(scratch);
    return result;
}

void FrameImageListSetImage(HFrameImageList handle, uint32_t index, HGrTexture source, Coord2u sourcePos,
                            uint32_t bltFlags, uint32_t mode) {
    CFrameImageList* list = ListFrom(handle);
    if (!ALWAYS_TEXT(list, "imgList"))
        return;
    // Exactly one cell in size and written at offset 0, so Write has nothing to trim.
    ImgBltRect rect = {sourcePos.x, sourcePos.y, sourcePos.x + list->imgDims.x, sourcePos.y + list->imgDims.y};
    list->Write(index, Coord2u{0, 0}, source, rect, bltFlags, mode);
}

void FrameImageListSetImageAt(HFrameImageList handle, uint32_t index, Coord2u offset, HGrTexture source,
                              const ImgBltRect& sourceRect, uint32_t bltFlags, uint32_t mode) {
    CFrameImageList* list = ListFrom(handle);
    if (ALWAYS_TEXT(list, "imgList"))
        list->Write(index, offset, source, sourceRect, bltFlags, mode);
}

void FrameImageListCopyImage(HFrameImageList dstHandle, uint32_t dstIndex, HFrameImageList srcHandle,
                             uint32_t srcIndex, uint32_t mode) {
    CFrameImageList* dst = ListFrom(dstHandle);
    CFrameImageList* src = ListFrom(srcHandle);
    if (!ALWAYS_TEXT(dst, "dstList") || !ALWAYS_TEXT(src, "srcList"))
        return;
    // Only the image sizes must match; page sizes may differ, because each list works out its own
    // position.
    bool same = dst->imgDims.x == src->imgDims.x && dst->imgDims.y == src->imgDims.y;
    if (!ALWAYS_TEXT(same, "m_imgDims == srcList.m_imgDims") || !src->ValidIndex(srcIndex))
        return;
    // The source is always layer 0, while mode picks the layer in the destination. A source page
    // without pixels leaves the destination as it was.
    HGrTexture page = src->WrittenPage(src->PageOf(srcIndex), 0);
    if (!page)
        return;
    Coord2u pos = src->PosOf(srcIndex);
    dst->Write(dstIndex, Coord2u{0, 0}, page, ImgBltRect{pos.x, pos.y, pos.x + src->imgDims.x, pos.y + src->imgDims.y},
               0, mode);
}

void FrameImageListSetParams(HFrameImageList handle, uint32_t sortBits, uint32_t flags) {
    CFrameImageList* list = ListFrom(handle);
    if (!ALWAYS_TEXT(list, "imgList"))
        return;
    // Both values are read when FrameImageListGetImage makes a material, so set them before the
    // first image is asked for.
    list->sortBits = sortBits;
    list->materialFlags = flags;
}
