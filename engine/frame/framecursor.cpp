// The mouse cursor: six system cursors, a cursor of a frame's own, a show
// counter, and which picture is in force.  The picture reaches the screen
// through the graphics side (framecursorgr.cpp): the device's hardware
// cursor, or a software cursor model drawn at the end of every pass.
//
// The machinery lives from the first frame (the root) to the last.
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/str.h"

#include <math.h>

namespace {

struct ArtEntry {
    wchar_t*   name;
    uint32_t   hash;
    HGrTexture texture;
};

const FrameCursorGraphics* s_gr;
bool                s_graphics;  // this run shows pictures
bool                s_hardware;
FrameCursorArt      s_sysArt[FRAME_CURSORS];
uint32_t            s_sysCursor;
FrameCursorArt*     s_activeArt;
Frame*              s_owner;
int32_t             s_showCount;
HGrModel            s_swCursorModel;
unsigned            s_cursorCount;
float               s_mouse[2] = {INFINITY, INFINITY};

TArray<ArtEntry>& ArtTable() {
    static TArray<ArtEntry> s_table;
    return s_table;
}

void CloseHandle(HandleRecord* handle) {
    if (handle)
        HandleClose(handle);
}

void ReleaseArt(FrameCursorArt* art) {
    CloseHandle(art->texture);
    CloseHandle(art->material);
    *art = FrameCursorArt();
}

}  // namespace

void FrameCursorSetGraphics(const FrameCursorGraphics* graphics) { s_gr = graphics; }

// ---- pictures ---------------------------------------------------------------------

// Art files are shared by name (without case) until the last frame is gone.
static HGrTexture OpenArt(const wchar_t* filename) {
    uint32_t hash = StrHashI(filename);
    TArray<ArtEntry>& table = ArtTable();
    for (const ArtEntry& entry : table) {
        if (entry.hash == hash && !StrCmpI(entry.name, filename))
            return entry.texture;
    }
    HGrTexture texture = s_graphics ? s_gr->openArt(filename) : nullptr;
    table.Add(ArtEntry{StrDup(filename), hash, texture});
    return texture;
}

static void CopyArt(FrameCursorArt* art, HGrTexture source, const int32_t* hotspot) {
    if (s_graphics && source) {
        s_gr->copyArt(art, source);
        // The picture in force changed under the software cursor.
        if (art == s_activeArt && s_swCursorModel)
            s_gr->applyModel(s_swCursorModel, art);
    }
    if (hotspot) {
        art->hotspot[0] = hotspot[0];
        art->hotspot[1] = hotspot[1];
    }
    art->dirty = true;
}

// The record of the frame's part (or none) takes effect.
static void PutInForce(Frame* frame) {
    FrameCursorArt* art = frame ? (frame->cursor.art ? frame->cursor.art : &s_sysArt[0]) : &s_sysArt[s_sysCursor];
    if (art != s_activeArt) {
        s_activeArt = art;
        if (s_swCursorModel)
            s_gr->applyModel(s_swCursorModel, art);
        else
            art->dirty = true;
    }
    s_owner = frame;
}

static void PlaceModel() {
    if (!s_swCursorModel || !isfinite(s_mouse[0]) || !isfinite(s_mouse[1]))
        return;
    Vec2 screen = FrameGetScreenSize();
    s_gr->placeModel(s_swCursorModel, s_mouse[0] * screen.x, s_mouse[1] * screen.y);
}

static void CreateModel() {
    s_swCursorModel = s_gr->createModel(s_activeArt ? s_activeArt : &s_sysArt[s_sysCursor]);
    if (s_swCursorModel && s_activeArt)
        s_gr->applyModel(s_swCursorModel, s_activeArt);
    PlaceModel();
}

// ---- the machinery ------------------------------------------------------------------

static void Start() {
    HGrTexture arrow = nullptr;
    s_hardware = false;
    s_graphics = s_gr && s_gr->start(&arrow, &s_hardware);
    int32_t origin[2] = {0, 0};
    for (FrameCursorArt& art : s_sysArt)
        CopyArt(&art, arrow, origin);
    CloseHandle(arrow);
    s_activeArt = nullptr;
    PutInForce(nullptr);
    if (s_graphics && !s_hardware)
        CreateModel();
}

static void Stop() {
    CloseHandle(s_swCursorModel);
    s_swCursorModel = nullptr;
    for (FrameCursorArt& art : s_sysArt)
        ReleaseArt(&art);
    for (ArtEntry& entry : ArtTable()) {
        MemFree(entry.name);
        CloseHandle(entry.texture);
    }
    ArtTable().Free();
    s_activeArt = nullptr;
    s_owner = nullptr;
    s_sysCursor = 0;
    s_graphics = s_hardware = false;
    s_mouse[0] = s_mouse[1] = INFINITY;
}

FrameCursorPart::FrameCursorPart() {
    if (!s_cursorCount++)
        Start();
}

FrameCursorPart::~FrameCursorPart() {
    ASSERT_TEXT(s_cursorCount, "s_cursorCount");
    if (art) {
        if (s_activeArt == art)
            PutInForce(nullptr);
        ReleaseArt(art);
        delete art;
    }
    if (s_cursorCount && !--s_cursorCount)
        Stop();
}

// The frame going: the system cursor takes over if the frame's was in force.
void FrameCursorOnDestroy(Frame* frame) {
    if (s_owner == frame)
        PutInForce(nullptr);
}

void FrameCursorFollow(Frame* hover) {
    if (s_cursorCount)
        PutInForce(hover && !hover->tearingDown ? hover : nullptr);
}

void FrameCursorSetSystem(uint32_t cursor) {
    if (!ALWAYS_TEXT(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)"))
        return;
    s_sysCursor = cursor;
    if (!s_owner && s_cursorCount)
        PutInForce(nullptr);
}

uint32_t FrameCursorGetSystem() { return s_sysCursor; }

// ---- per pass -------------------------------------------------------------------------

void FrameCursorUpdate() {
    if (!s_hardware || s_showCount < 0 || !s_activeArt)
        return;
    ASSERT_TEXT(s_activeArt->texture, "m_texture");
    if (s_activeArt->dirty && s_activeArt->texture) {
        s_gr->setHardware(s_activeArt);
        s_activeArt->dirty = false;
    }
}

void FrameCursorDraw() {
    // Nothing to show before the mouse has been anywhere.
    if (s_swCursorModel && s_showCount >= 0 && isfinite(s_mouse[0]) && isfinite(s_mouse[1]))
        s_gr->drawModel(s_swCursorModel);
}

void FrameCursorMouseMoved(float x, float y) {
    s_mouse[0] = x;
    s_mouse[1] = y;
    PlaceModel();
}

void FrameCursorClientSize() {
    if (!s_swCursorModel)
        return;
    ASSERT_TEXT(s_activeArt, "s_activeArt");
    CloseHandle(s_swCursorModel);
    s_swCursorModel = nullptr;
    CreateModel();
}

const FrameCursorArt* FrameCursorGetActive() { return s_activeArt; }
const FrameCursorArt* FrameCursorGetSystemArt(uint32_t cursor) {
    return cursor < FRAME_CURSORS ? &s_sysArt[cursor] : nullptr;
}
FrameId  FrameCursorGetOwner() { return s_owner ? s_owner->msg.id : 0; }
int32_t  FrameCursorGetShowCount() { return s_showCount; }
bool     FrameCursorIsHardware() { return s_hardware; }
HGrModel FrameCursorGetModel() { return s_swCursorModel; }

// ---- the public calls -------------------------------------------------------------------

void FrameSetSysCursorArt(uint32_t cursor, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY) {
    if (!ALWAYS_TEXT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS") || !ALWAYS(filename) || !s_cursorCount)
        return;
    int32_t hotspot[2] = {hotspotX, hotspotY};
    CopyArt(&s_sysArt[cursor], OpenArt(filename), hotspot);
}

// The frame's own record gets the picture (and the hotspot when given); a
// record just made starts as system cursor 0 and takes effect at once where
// the frame owns the cursor, one changed in place reaches the screen
// through its dirty flag.  inForce: the frame's cursor is put in force.
static void SetOwnArt(Frame* frame, HGrTexture source, const int32_t* hotspot, bool inForce) {
    if (!frame || frame->tearingDown)
        return;
    bool created = !frame->cursor.art;
    if (created) {
        frame->cursor.art = new FrameCursorArt;
        CopyArt(frame->cursor.art, s_sysArt[0].texture, s_sysArt[0].hotspot);
    }
    CopyArt(frame->cursor.art, source, hotspot);
    if (inForce || (created && s_owner == frame))
        PutInForce(frame);
}

void FrameSetCursor(FrameId frameId, uint32_t cursor) {
    Frame* frame = FrameGetObject(frameId);
    if (ALWAYS_TEXT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS"))
        SetOwnArt(frame, s_sysArt[cursor].texture, s_sysArt[cursor].hotspot, false);
}

void FrameSetCursorArt(FrameId frameId, const wchar_t* filename) {
    Frame* frame = FrameGetObject(frameId);
    if (ALWAYS(filename))
        SetOwnArt(frame, OpenArt(filename), nullptr, false);
}

void FrameSetCursorTexture(FrameId frameId, HGrTexture texture) {
    Frame* frame = FrameGetObject(frameId);
    if (ALWAYS(texture))
        SetOwnArt(frame, texture, nullptr, false);
}

void FrameSetCursorArtHotspot(FrameId frameId, const wchar_t* filename, int32_t hotspotX, int32_t hotspotY) {
    Frame* frame = FrameGetObject(frameId);
    ASSERT(filename);
    int32_t hotspot[2] = {hotspotX, hotspotY};
    if (filename)
        SetOwnArt(frame, OpenArt(filename), hotspot, true);
}

void FrameClearCursor(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !frame->cursor.art)
        return;
    FrameCursorArt* art = frame->cursor.art;
    frame->cursor.art = nullptr;
    if (s_activeArt == art)
        s_activeArt = nullptr;
    if (s_owner == frame || !s_activeArt)
        PutInForce(s_owner);
    ReleaseArt(art);
    delete art;
}

int FrameIsCursorShown() { return s_showCount >= 0; }

void FrameShowCursor(int show) {
    bool before = s_showCount >= 0;
    s_showCount += show ? 1 : -1;
    if (!s_hardware || (show != 0) == before)
        return;
    if (show) {
        if (s_activeArt)
            s_activeArt->dirty = true;
    } else {
        s_gr->setHardware(nullptr);
    }
}
