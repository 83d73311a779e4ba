// The book's art: the art files each book type draws, loaded as materials
// when a type opens and released with the window; the page picture; the
// close and contents buttons and the small page buttons.
#include "vx/ui/game/book/bkint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace bkart {

struct ArtRow {
    uint32_t width, height;
    uint32_t types;  // bit t: book type t uses it
    uint32_t fileId;
};
const ArtRow s_art[BK_ART_FILES] = {
    {256, 512, 0x2, 332762}, {128, 512, 0x2, 329763}, {64, 64, 0x2, 335309},  {256, 512, 0x1, 329742},
    {256, 512, 0x1, 329744}, {128, 128, 0x1, 329765}, {256, 512, 0x3, 329746}, {512, 512, 0x8, 329768},
    {128, 512, 0x1, 332766}, {128, 512, 0x1, 332768}, {64, 64, 0x1, 332770},
};

HGrMaterial s_materials[BK_ART_FILES];
uint32_t    s_loaded;  // bit art: loaded for the open type (its file may still be missing)

constexpr uint32_t BUTTON_ART_CLOSE = 329767, BUTTON_ART_CONTENTS = 329772, SMALL_ART = 329741;
// The scroll bars: four 16 x 16 arrows in a strip, the track, and the thumb
// (the contents button's art).
constexpr uint32_t SCROLL_ARROWS = 329770, SCROLL_TRACK = 329771, SCROLL_THUMB = 329772;

// The buttons' and scroll bars' arts, made when first drawn and released
// with the others.
struct Extra {
    uint32_t    fileId;
    HGrMaterial material;
};
Extra s_extra[5] = {{BUTTON_ART_CLOSE, nullptr},
                    {BUTTON_ART_CONTENTS, nullptr},
                    {SMALL_ART, nullptr},
                    {SCROLL_ARROWS, nullptr},
                    {SCROLL_TRACK, nullptr}};

HGrMaterial ExtraMaterial(uint32_t fileId) {
    for (Extra& e : s_extra)
        if (e.fileId == fileId) {
            if (!e.material)
                e.material = UiArtFileMaterial(fileId);
            return e.material;
        }
    return nullptr;
}

// The region srcPos..srcPos + srcSize of a dims-sized art over rect; art
// may be taller than wide, so it goes through its material.
void AddRegion(FrameId frameId, const FrameRectF& rect, HGrMaterial material, Coord2u dims, Vec2 srcPos, Vec2 srcSize,
               unsigned layer) {
    if (!material || !dims.x || !dims.y)
        return;
    const Vec2 origin = {srcPos.x / (float)dims.x, srcPos.y / (float)dims.y};
    const Vec2 size = {srcSize.x / (float)dims.x, srcSize.y / (float)dims.y};
    FrameAddTexture(frameId, rect, material, size, origin, layer, nullptr);
}

// A nine-grid of a dims-sized art over rect: corners of corner x corner
// units keep their size, edges and centre stretch (cut in half where the
// rect is smaller than two corners).
void AddNineGrid(FrameId frameId, const FrameRectF& rect, HGrMaterial material, Coord2u dims, float corner,
                 unsigned layer) {
    if (!material || !dims.x || !dims.y || !(rect.x0 < rect.x1) || !(rect.y0 < rect.y1))
        return;
    const float cx = fminf(corner, (rect.x1 - rect.x0) / 2), cy = fminf(corner, (rect.y1 - rect.y0) / 2);
    // Along x left to right; along y top (v 0) to bottom, as the art lies.
    const float x[4] = {rect.x0, rect.x0 + cx, rect.x1 - cx, rect.x1};
    const float y[4] = {rect.y1, rect.y1 - cy, rect.y0 + cy, rect.y0};
    const float w = (float)dims.x, h = (float)dims.y;
    const float u[4] = {0, cx / w, 1 - cx / w, 1};
    const float v[4] = {0, cy / h, 1 - cy / h, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (x[i] < x[i + 1] && y[j + 1] < y[j])
                FrameAddTexture(frameId, {x[i], y[j + 1], x[i + 1], y[j]}, material,
                                {u[i + 1] - u[i], v[j + 1] - v[j]}, {u[i], v[j]}, layer, nullptr);
}

constexpr float    CORNER_SIZE = 64, CORNER_BOTTOM = 2;
constexpr Vec2     BUTTON_SIZE = {64, 36}, SMALL_SIZE = {22, 22};
constexpr float    SMALL_GROW_LEFT = 5, SMALL_GROW_BOTTOM = 5, SMALL_GROW_RIGHT = 6, SMALL_GROW_TOP = 6;
constexpr uint32_t SMALL_IMAGES = 16, SMALL_SIDE = 32;
constexpr Vec2     PICTURE_SMALL = {64, 64}, PICTURE_LARGE = {240, 330};
constexpr float    SCROLL_UNIT = 16;

}  // namespace bkart

using namespace bkart;

void BkArtRelease() {
    for (HGrMaterial& m : s_materials)
        if (m) {
            HandleClose(m);
            m = nullptr;
        }
    s_loaded = 0;
    for (Extra& e : s_extra)
        if (e.material) {
            HandleClose(e.material);
            e.material = nullptr;
        }
}

void BkArtLoad(uint32_t type) {
    BkArtRelease();
    for (unsigned art = 0; art < BK_ART_FILES; ++art)
        if (type < 32 && (s_art[art].types >> type & 1)) {
            s_materials[art] = UiArtFileMaterial(s_art[art].fileId);
            s_loaded |= 1u << art;
        }
}

void BkArtDraw(FrameId frameId, unsigned art, const FrameRectF& rect, Vec2 srcSize, bool mirror, unsigned layer,
               float srcX) {
    // Art another book type uses is a caller's mistake; a file the archive
    // lacks (not downloaded yet) only draws nothing.
    if (!ALWAYS_TEXT(art < BK_ART_FILES, "file < arrsize(m_materials)") ||
        !ALWAYS_TEXT(s_loaded >> art & 1, "m_materials[file]") || !s_materials[art])
        return;
    const ArtRow& row = s_art[art];
    const Vec2      pos = mirror ? Vec2{srcX + srcSize.x, 0} : Vec2{srcX, 0};
    const Vec2      size = mirror ? Vec2{-srcSize.x, srcSize.y} : srcSize;
    AddRegion(frameId, rect, s_materials[art], Coord2u{row.width, row.height}, pos, size, layer);
}

void BkArtDrawCorner(FrameId frameId, bool left, const FrameRectF& rect) {
    const float y0 = rect.y0 + CORNER_BOTTOM;
    if (left) {
        const float x1 = rect.x0 - BK_CORNER_OUTSET + CORNER_SIZE;
        BkArtDraw(frameId, BK_ART_CORNER, {x1 - CORNER_SIZE, y0, x1, y0 + CORNER_SIZE}, {CORNER_SIZE, CORNER_SIZE},
                  true, 1);
    } else {
        BkArtDraw(frameId, BK_ART_CORNER, {rect.x1 - CORNER_SIZE, y0, rect.x1, y0 + CORNER_SIZE},
                  {CORNER_SIZE, CORNER_SIZE}, false, 1);
    }
}

namespace bkart {

// A scrolling view of the book's skin over a page of proc; the view and its
// page let the mouse through (only the bar and the page's own controls take
// it).
FrameId BookViewCreate(FrameId parent, int32_t code, FrameProc proc) {
    const CtlViewPageRecord page = {0, proc, 0};
    const FrameId view = FrameCreate(parent, BK_VIEW_STYLE, code, BkViewProc, (uintptr_t)&page, nullptr);
    if (!view)
        return 0;
    FrameSetMouseFlags(view, 0, ~0u);
    if (const FrameId p = CtlViewGetPage(view)) {
        FrameSetMouseFlags(p, 0, ~0u);
        FrameSetMouseFlags(FrameGetParent(p), 0, ~0u);
    }
    return view;
}

}  // namespace bkart

FrameId BkTextViewCreate(FrameId parent, int32_t code, int32_t style) {
    const FrameId view = BookViewCreate(parent, code, CtlTextMlProc);
    if (const FrameId text = view ? CtlViewGetPage(view) : 0)
        FrameSetTextStyle(text, style);
    return view;
}

FrameId BkSeparatorCreate(FrameId parent, int32_t code) {
    const FrameId s = FrameCreate(parent, 0, code, UiCtlDividerProc, 0, nullptr);
    if (s)
        FrameSetMouseFlags(s, 0, ~0u);
    return s;
}

void BkPlaceTop(FrameId f, FrameRectF* m) {
    if (!f)
        return;
    const float h = FrameMeasure(f, {m->x1 - m->x0, m->y1 - m->y0}).y;
    FrameSetRect(f, {m->x0, m->y1 - h}, {m->x1 - m->x0, h});
    m->y1 -= h;
}

void BkSeparatorPlace(FrameId separator, FrameRectF* m) {
    if (separator && FrameIsShown(separator))
        BkPlaceTop(separator, m);
}

FrameId BkListViewCreate(FrameId parent, int32_t code) { return BookViewCreate(parent, code, CtlFrameListProc); }

FrameId BkListViewEntry(FrameId view, uint32_t page) {
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    return list ? CtlFrameListGetItemFrameId(list, (int32_t)page) : 0;
}

void BkListViewSet(FrameId view, uint32_t first, uint32_t last) {
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    if (!list)
        return;
    for (uint32_t page = 0; page <= ITEM_BOOK_PAGES_MAX; ++page) {
        const bool listed = page >= first && page < last;
        FrameId    e = CtlFrameListGetItemFrameId(list, (int32_t)page);
        if (!listed) {
            if (e)
                CtlFrameListRemoveItem(list, (int32_t)page);
            continue;
        }
        if (!e)
            e = CtlFrameListAddItem(list, 0, (int32_t)page, BkTocEntryProc, 0);
        if (e)
            FrameSendMsg(e, BK_TOC_ENTRY_MSG_PAGE, BkWord(page), nullptr);
        if (!FrameIsValid(list))
            return;
    }
}

uint32_t BkListViewPage(const FrameMsgNotify* n, uint32_t* notifyId) {
    if (!n || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
        return 0;
    const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
    if (item->notifyId != BK_TOC_NOTIFY_INSERT && item->notifyId != BK_TOC_NOTIFY_GO_TO)
        return 0;
    if (item->controlId <= 0 || item->controlId > (int32_t)ITEM_BOOK_PAGES_MAX)
        return 0;
    *notifyId = item->notifyId;
    return (uint32_t)item->controlId;
}

FrameId BkTextCreate(FrameId parent, int32_t code, int32_t style, bool markup, uint32_t frameStyle) {
    // A text decoded or changed later lays its parent out again.
    const FrameId t = FrameCreate(parent, FRAME_STYLE_PARENT_LAYOUT | frameStyle, code,
                                  markup ? CtlTextMlProc : CtlTextProc, 0, nullptr);
    if (t) {
        FrameSetTextStyle(t, style);
        FrameSetMouseFlags(t, 0, ~0u);
    }
    return t;
}

int32_t BkSmallButtonImage(uint32_t state, uint32_t set, bool disabledOrPushed, bool hovered) {
    if (state == BK_SMALL_STATE_FOLLOW)
        state = disabledOrPushed ? 2 : hovered ? 1 : 0;
    const uint32_t image = state + 3 * set;
    return image > 14 ? -1 : (int32_t)image;
}

namespace bkart {

// A button drawn from its art alone, of a fixed size: no skin, and a new
// picture when it is enabled, disabled or hovered.
class ArtButton : public UiCtlBase {
public:
    void OnDrawSkin(const void*) override { Answer(1); }
    void OnEnable(uintptr_t) override { FrameClearContent(frameId); }
    void OnHover(const void*) override { FrameClearContent(frameId); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Size();
        Answer(1);
    }

protected:
    virtual Vec2 Size() const = 0;
};

// A push button of 64 x 36 over its art: image 2 disabled or pushed, 1
// hovered, else 0.
class Button : public ArtButton {
public:
    void OnPaint(const void*) override {
        const FrameId  id = frameId;
        const uint32_t art = Styles() & BK_BUTTON_STYLE_CONTENTS ? BUTTON_ART_CONTENTS : BUTTON_ART_CLOSE;
        const uint32_t image = !FrameIsEnabled(id) || CtlBtnIsPushed(id) ? 2 : FrameIsMouseOver(id) ? 1 : 0;
        FrameClearContent(id);
        AddRegion(id, {0, 0, BUTTON_SIZE.x, BUTTON_SIZE.y}, ExtraMaterial(art), Coord2u{64, 128},
                  {0, image * BUTTON_SIZE.y}, BUTTON_SIZE, 0);
    }

private:
    Vec2 Size() const override { return BUTTON_SIZE; }
};

class SmallButton : public ArtButton {
public:
    void OnPaint(const void*) override {
        const FrameId id = frameId;
        FrameClearContent(id);
        const int32_t image =
            BkSmallButtonImage(m_state, m_set, !FrameIsEnabled(id) || CtlBtnIsPushed(id), FrameIsMouseOver(id) != 0);
        if (image < 0)
            return;
        const Vec2 src = {(float)(image % 8) * SMALL_SIDE, (float)(image / 8) * SMALL_SIDE};
        AddRegion(id, {-SMALL_GROW_LEFT, -SMALL_GROW_BOTTOM, SMALL_SIZE.x + SMALL_GROW_RIGHT, SMALL_SIZE.y + SMALL_GROW_TOP},
                  ExtraMaterial(SMALL_ART), Coord2u{256, 64}, src, {(float)SMALL_SIDE, (float)SMALL_SIDE}, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == BK_SMALL_MSG_STATE)
            m_state = (uint32_t)(uintptr_t)payload;
        else if (msgId == BK_SMALL_MSG_SET)
            m_set = (uint32_t)(uintptr_t)payload;
        else
            return 0;
        *answered = true;
        FrameClearContent(frameId);
        return 0;
    }

private:
    Vec2     Size() const override { return SMALL_SIZE; }
    uint32_t m_state = BK_SMALL_STATE_FOLLOW;
    uint32_t m_set = BK_SMALL_SET_NONE;
};

// The book's scroll bar: arrows from their strip (the first 1, pushed 3;
// the second 0, pushed 2), track and thumb as nine-grids of 16-unit corners.
class ScrollSkin : public UiCtlBase {
public:
    void OnDrawSkin(const void* payload) override {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        if (!e)
            return;
        const FrameId id = frameId;
        switch (e->kind) {
        case CTL_SCROLL_DRAW_MAX_BUTTON:
        case CTL_SCROLL_DRAW_MIN_BUTTON: {
            int32_t pressed = CTL_SCROLL_ELEMENT_NONE;
            FrameSendMsg(id, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &pressed);
            const bool     first = e->kind == CTL_SCROLL_DRAW_MAX_BUTTON;
            const bool     down = pressed == (first ? CTL_SCROLL_ELEMENT_MAX_BUTTON : CTL_SCROLL_ELEMENT_MIN_BUTTON);
            const uint32_t image = (first ? 1 : 0) + (down ? 2 : 0);
            AddRegion(id, e->rect, ExtraMaterial(SCROLL_ARROWS), Coord2u{64, 16}, {image * SCROLL_UNIT, 0},
                      {SCROLL_UNIT, SCROLL_UNIT}, e->layer);
            break;
        }
        case CTL_SCROLL_DRAW_TRACK:
            AddNineGrid(id, e->rect, ExtraMaterial(SCROLL_TRACK), Coord2u{64, 64}, SCROLL_UNIT, e->layer);
            break;
        case CTL_SCROLL_DRAW_THUMB:
            AddNineGrid(id, e->rect, ExtraMaterial(SCROLL_THUMB), Coord2u{64, 128}, SCROLL_UNIT, e->layer);
            break;
        default: return;
        }
        Answer(1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != CTL_SCROLL_MSG_METRICS || !payload)
            return 0;
        *(CtlScrollMetrics*)payload = CtlScrollMetrics{SCROLL_UNIT, SCROLL_UNIT};
        *answered = true;
        return 1;
    }
};

// The book's scrolling views wear the book's scroll bar.
class View : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != CTL_VIEW_MSG_BAR_CLASS || !reply)
            return 0;
        *(FrameProc*)reply = BkScrollSkinProc;
        *answered = true;
        return 1;
    }
};

// The page picture: an image control filling the frame.
class Picture : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId img = FrameCreate(frameId, 0x380, 0, CtlImgProc, 0, nullptr))
            FrameSetMouseFlags(img, 0, ~0u);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != BK_PICTURE_MSG_SET || !payload)
            return 0;
        *answered = true;
        const BkPictureDef* def = (const BkPictureDef*)payload;
        const FrameId img = FrameGetChild(frameId, 0);
        if (!img)
            return 0;
        HGrMaterial material = def->fileId ? UiArtFileMaterial(def->fileId) : nullptr;
        const Vec2  size = def->large ? PICTURE_LARGE : PICTURE_SMALL;
        const Vec2  tex = def->large ? Vec2{BK_PICTURE_LARGE_U, BK_PICTURE_LARGE_V} : Vec2{1, 1};
        CtlImgSetTexture(img, material, size, tex, {0, 0});
        if (material)
            HandleClose(material);
        FrameSetOpacity(img, def->dimmed ? 0.5f : 1.0f);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId img = FrameGetChild(frameId, 0); img && l)
            FrameSetRect(img, {0, 0}, {l->width, l->height});
    }
};

}  // namespace bkart

int32_t BkButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bkart::Button, CtlBtnProc>(hdr, payload, reply);
}
int32_t BkSmallButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bkart::SmallButton, CtlBtnProc>(hdr, payload, reply);
}
int32_t BkScrollSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bkart::ScrollSkin, CtlScrollProc>(hdr, payload, reply);
}
int32_t BkViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bkart::View, CtlViewProc>(hdr, payload, reply);
}
int32_t BkPagePictureProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<bkart::Picture>(hdr, payload, reply);
}
