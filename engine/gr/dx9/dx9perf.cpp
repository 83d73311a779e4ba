// The performance display: the core's performance graphs drawn over the
// finished frame, one at a time, as line plots over a grid with value
// labels, a legend and a list of toggles.  Texts are rasterised once by GDI
// into textures; everything is drawn from memory with the fixed-function
// pipeline.
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace dx9perf {

constexpr uint32_t TEXT_WIDTH = 128;
// Layout spaces the legend by this and MakeText writes row r at y = ROW * r, so a change must also
// suit the font height of 16 there and the 16-pixel offsets in Layout.
constexpr uint32_t ROW = 16;
constexpr uint32_t SIDE = 192;            // room right of the plot
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GREY = 0xFF7F7F7F;
constexpr uint32_t OFF_GREY = 0xFFC0C0C0;
// XYZRHW positions are already in back buffer pixels, so no matrix is applied and Layout can write
// screen coordinates directly.
constexpr DWORD LINE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD TEXT_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The member order is the one the FVF prescribes, and the size is passed as the stride to
// DrawPrimitiveUP.
struct LineVertex {
    float x, y, z, rhw;
    uint32_t color;
};
struct TextVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(LineVertex) == 20 && sizeof(TextVertex) == 28, "vertex layouts of the display");

// One texture with a text in every ROW pixels, plus the quads that show its rows. Layout rebuilds
// the quads while the texture stays. The destructor releases the texture, so a plain copy of a
// Text would release it twice.
struct Text {
    IDirect3DTexture9* texture = nullptr;
    uint32_t height = 0;
    // Set even when the texture could not be created, so Layout does not try the labels again at
    // every size change.
    bool made = false;
    TArray<TextVertex> quads{48};

    ~Text() {
        if (texture)
            texture->Release();
    }
};

}  // namespace dx9perf

using namespace dx9perf;

// Created by the first sample of its id. Sampling moves only the y of the points; Layout owns the
// x positions, rectangles, lines and quads, and DrawGraph submits them as they are.
struct DxPerfGraph {
    uint32_t cursor = 0;
    // Zero until the first Layout, so the first draw sees a different size and lays the graph out.
    uint32_t layoutWidth = 0, layoutHeight = 0;
    float    graph[4] = {};      // left, bottom, right, top
    float    legend[4] = {};     // left, top, right, bottom
    float    toggleRect[4] = {};
    Text     title, labels, names, toggleText;
    DdiId    id = 0;
    TArray<uint32_t> colors{8};
    float    minimum = 0, maximum = 1;
    uint32_t seriesCount = 0;
    uint32_t toggles = 0;
    // Asks for a new Layout at an unchanged size, which keeps the samples.
    uint32_t relayout = 0;
    uint32_t toggleCount = 0;
    // One line strip per series, where the index is the sample slot shared with cursor.
    TArray<TArray<LineVertex>> points{8};
    TArray<LineVertex> lines{256};
};

// The graphs are owned and indexed by their id, with null for ids that have no graph. A current of
// 0 makes the next draw choose one.
struct DxPerfHud {
    uint32_t current = 0;
    IDirect3DDevice9* device = nullptr;
    TArray<DxPerfGraph*> graphs{64};
    uint32_t visible = 1;
};

namespace dx9perf {

// Set around Layout by its two callers and cleared afterwards; Layout needs it to rasterise the
// labels.
IDirect3DDevice9* s_device;  // the device of the display being laid out

// The smallest power of two that holds the rows: 10 rows need 160 pixels and get 256, 3 rows need
// 48 and get 64. No rows count as one.
uint32_t TextureHeight(uint32_t rows) {
    uint32_t h = ROW * (rows ? rows : 1);
    uint32_t p = 1;
    while (p < h)
        p <<= 1;
    return p;
}

// White texels with the text's coverage in alpha.
void MakeText(IDirect3DDevice9* device, Text* text, uint32_t rows, const wchar_t* const* texts) {
    text->made = true;
    text->height = TextureHeight(rows);
    if (!device || FAILED(device->CreateTexture(TEXT_WIDTH, text->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &text->texture, nullptr))) {
        text->texture = nullptr;
        return;
    }
    HFONT font = CreateFontW(16, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Verdana");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info;
    memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = TEXT_WIDTH;
    // A negative height makes the bitmap top-down, so its first scanline is the texture's first
    // and no flip is needed.
    info.bmiHeader.biHeight = -(LONG)text->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits && dc) {
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        RECT all = {0, 0, (LONG)TEXT_WIDTH, (LONG)text->height};
        FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        // A null text leaves its row blank, which keeps the row numbers of the others.
        for (uint32_t r = 0; r < rows; ++r)
            if (texts[r])
                TextOutW(dc, 0, (int)(ROW * r), texts[r], (int)StrLen(texts[r]));
        // GDI may batch its calls, so the drawing has to be finished before the bits are read
        // directly.
        GdiFlush();
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(text->texture->LockRect(0, &locked, nullptr, 0))) {
            for (uint32_t y = 0; y < text->height; ++y) {
                const uint32_t* src = (const uint32_t*)bits + y * TEXT_WIDTH;
                // The texture's pitch may exceed the 512 bytes of a row, so the target is stepped
                // by pitch and the source by width.
                auto* dst = (uint32_t*)((uint8_t*)locked.pBits + (size_t)y * locked.Pitch);
                // White text on black has its coverage in each colour channel, so red is enough: a
                // half-covered 0x00808080 becomes 0x80FFFFFF.
                for (uint32_t x = 0; x < TEXT_WIDTH; ++x)
                    dst[x] = (src[x] >> 16 & 0xFF) << 24 | 0x00FFFFFF;
            }
            text->texture->UnlockRect(0);
        }
        // A bitmap or font must not be deleted while selected into a context, so the old objects
        // go back first.
        if (oldFont)
            SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (font)
        DeleteObject(font);
    ReleaseDC(nullptr, screen);
    if (dc)
        DeleteDC(dc);
}

// Appends two triangles showing one row at its natural size, 128 by 16 pixels. In a texture 64
// high, s is 0.25 and row 1 spans v from 0.25 to 0.5. The text's height must be set before, as v
// is derived from it.
void AddQuad(Text* text, uint32_t row, int x, int y, uint32_t color) {
    float s = text->height ? (float)ROW / (float)text->height : 1.0f;
    float x0 = (float)x, y0 = (float)y, x1 = (float)x + TEXT_WIDTH, y1 = (float)y + ROW;
    float v0 = (float)row * s, v1 = (float)(row + 1) * s;
    const TextVertex quad[6] = {{x0, y0, 0, 1, color, 0, v0}, {x1, y0, 0, 1, color, 1, v0},
                                {x0, y1, 0, 1, color, 0, v1}, {x0, y1, 0, 1, color, 0, v1},
                                {x1, y0, 0, 1, color, 1, v0}, {x1, y1, 0, 1, color, 1, v1}};
    text->quads.AddRange(quad, 6);
}

// Vertices go in by pairs, which the line list in DrawGraph relies on.
void AddLine(DxPerfGraph* g, float x0, float y0, float x1, float y1, uint32_t color) {
    g->lines.Add({x0, y0, 0, 1, color});
    g->lines.Add({x1, y1, 0, 1, color});
}

void AddOutline(DxPerfGraph* g, float left, float top, float right, float bottom, uint32_t color) {
    AddLine(g, left, top, left, bottom, color);
    AddLine(g, left, bottom, right, bottom, color);
    AddLine(g, right, bottom, right, top, color);
    AddLine(g, right, top, left, top, color);
}

// A graph whose range is empty would divide by zero: it takes a range of 1.
float Span(const DxPerfGraph* g) { return g->maximum - g->minimum != 0 ? g->maximum - g->minimum : 1.0f; }

// Computes all geometry for one back buffer size. For 1024 by 768 the plot is floor(460.8) = 460
// high, from y 154 to 614 and from x 4 to 836; the legend spans x 900 to 1020, and the toggles
// hang below it.
void Layout(DxPerfGraph* g, uint32_t width, uint32_t height) {
    // Compared before the stored size is overwritten. The points are reset only on a real resize,
    // so flipping a toggle does not wipe the plot.
    bool resized = width != g->layoutWidth || height != g->layoutHeight;
    g->layoutWidth = width;
    g->layoutHeight = height;
    g->relayout = 0;
    float W = (float)width, H = (float)height;
    float h = floorf(60 * H / 100);
    // A back buffer narrower than the side panel has no room for a plot.
    bool plot = width > SIDE;
    float left = 4, right = plot ? (float)(width - SIDE) + 4 : 4;
    float top = floorf((H - h) / 2), bottom = top + h;
    g->graph[0] = left;
    g->graph[1] = bottom;
    g->graph[2] = right;
    g->graph[3] = top;
    if (resized) {
        // One sample every two pixels: a width of 1024 gives (1024 - 192) / 2 = 416 points. A
        // width of 193 gives none, although the outline is still drawn.
        uint32_t n = plot ? (width - SIDE) / 2 : 0;
        for (uint32_t s = 0; s < g->seriesCount; ++s) {
            TArray<LineVertex>& p = g->points[s];
            p.SetCount(n);
            // New points rest on the bottom edge until samples lift them; what was plotted at the
            // old size is dropped.
            for (uint32_t k = 0; k < n; ++k)
                p[k] = {4.0f + 2.0f * (float)k, bottom, 0, 1, g->colors[s]};
        }
        // The cursor stays where it was while it fits the new plot.
        if (g->cursor >= n)
            g->cursor = 0;
    }
    g->lines.SetCount(0);
    if (plot) {
        AddOutline(g, left, top, right, bottom, WHITE);
        // Nine inner lines cut the plot into ten bands, matching the tenths of IDxPerfHudLabel.
        for (uint32_t k = 1; k <= 9; ++k) {
            float y = top + (bottom - top) * (float)k / 10;
            AddLine(g, 5, y, right, y, GREY);
        }
    }
    g->labels.quads.SetCount(0);
    if (plot) {
        // The labels depend on the range alone, which is fixed when the graph is created, so they
        // are rasterised once and merely placed again later.
        if (!g->labels.made) {
            wchar_t texts[10][16];
            const wchar_t* rows[10];
            for (uint32_t i = 0; i < 10; ++i) {
                char narrow[16];
                IDxPerfHudLabel(g->minimum, g->maximum, i, narrow, sizeof(narrow));
                for (uint32_t c = 0; c < 16; ++c)
                    texts[i][c] = (wchar_t)(unsigned char)narrow[c];
                rows[i] = texts[i];
            }
            MakeText(s_device, &g->labels, 10, rows);
        }
        // Texture rows rise in value while the screen runs downwards, so k = 0 at the top edge
        // takes row 9, the maximum. The 8 pixels centre a row of 16 on its line. The minimum at
        // the bottom edge has no label.
        for (uint32_t k = 0; k < 10; ++k)
            AddQuad(&g->labels, 9 - k, (int)floorf(right) + 1, (int)floorf(top + (bottom - top) * (float)k / 10) - 8,
                    WHITE);
    }
    float legendLeft = W - 124, legendRight = W - 4;
    float legendBottom = top + (float)(ROW * g->seriesCount);
    g->legend[0] = legendLeft;
    g->legend[1] = top;
    g->legend[2] = legendRight;
    g->legend[3] = legendBottom;
    AddOutline(g, legendLeft, top, legendRight, legendBottom, WHITE);
    g->names.quads.SetCount(0);
    for (uint32_t s = 0; s < g->seriesCount; ++s)
        AddQuad(&g->names, s, (int)floorf(legendLeft) + 2, (int)floorf(top) + (int)(ROW * s), g->colors[s]);
    g->toggleText.quads.SetCount(0);
    // An all-zero rectangle means no toggle panel; the title code below and IDxPerfHudLayout's
    // caller see it that way.
    memset(g->toggleRect, 0, sizeof(g->toggleRect));
    if (g->toggleText.texture) {
        float tTop = legendBottom + 20, tBottom = tTop + 20.0f * (float)g->toggleCount;
        g->toggleRect[0] = legendLeft;
        g->toggleRect[1] = tTop;
        g->toggleRect[2] = legendRight;
        g->toggleRect[3] = tBottom;
        AddOutline(g, legendLeft, tTop, legendRight, tBottom, WHITE);
        // Each toggle takes 20 pixels, a box of 16 with a margin of 2 above and below; its number
        // is its bit in toggles.
        for (uint32_t i = 0; i < g->toggleCount; ++i) {
            float y = floorf(tTop) + 2 + 20.0f * (float)i;
            AddOutline(g, legendLeft + 2, y, legendLeft + 18, y + 16, WHITE);
            bool on = g->toggles >> i & 1;
            if (on) {
                // Two strokes form the tick, meeting a third of the way across the box.
                AddLine(g, legendLeft + 3, y + 8, legendLeft + 2 + 16.0f / 3, y + 14, WHITE);
                AddLine(g, legendLeft + 2 + 16.0f / 3, y + 14, legendLeft + 17, y + 1, WHITE);
            }
            AddQuad(&g->toggleText, i, (int)floorf(legendLeft) + 20, (int)y, on ? WHITE : OFF_GREY);
        }
    }
    g->title.quads.SetCount(0);
    // The rows of the title texture are the graph's title, Legend and Toggles, in the order
    // IDxPerfHudSample lists them; each stands 16 pixels above its box.
    AddQuad(&g->title, 0, (int)floorf(left) + 1, (int)floorf(top) - 16, WHITE);
    AddQuad(&g->title, 1, (int)floorf(legendLeft) + 1, (int)floorf(top) - 16, WHITE);
    if (g->toggleRect[3] > g->toggleRect[1])
        AddQuad(&g->title, 2, (int)floorf(g->toggleRect[0]) + 1, (int)floorf(g->toggleRect[1]) - 16, WHITE);
}

// A text whose texture could not be made is skipped, so the lines still appear without it.
void DrawText(IDirect3DDevice9* device, const Text& text) {
    if (!text.texture || text.quads.Count() < 3)
        return;
    device->SetTexture(0, text.texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, text.quads.Count() / 3, text.quads.Ptr(), sizeof(TextVertex));
}

void DrawGraph(DxPerfGraph* g, IDirect3DDevice9* device) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return;
    D3DSURFACE_DESC desc;
    HRESULT described = back->GetDesc(&desc);
    // GetBackBuffer added a reference, and a surface still held would make a later device reset
    // fail.
    back->Release();
    if (FAILED(described))
        return;
    if (desc.Width != g->layoutWidth || desc.Height != g->layoutHeight || g->relayout)
        Layout(g, desc.Width, desc.Height);
    if (FAILED(device->BeginScene()))
        return;
    device->SetFVF(LINE_FVF);
    if (g->lines.Count() >= 2)
        device->DrawPrimitiveUP(D3DPT_LINELIST, g->lines.Count() / 2, g->lines.Ptr(), sizeof(LineVertex));
    // A strip of n points has n - 1 segments. It is drawn in slot order, so the newest sample
    // joins the oldest one at the cursor.
    for (uint32_t s = 0; s < g->seriesCount; ++s)
        if (g->points[s].Count() >= 2)
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, g->points[s].Count() - 1, g->points[s].Ptr(),
                                    sizeof(LineVertex));
    device->SetFVF(TEXT_FVF);
    DrawText(device, g->labels);
    DrawText(device, g->title);
    DrawText(device, g->names);
    DrawText(device, g->toggleText);
    // The device keeps a reference to a bound texture, so it is unbound before the graph may be
    // deleted.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

void DeleteGraph(DxPerfGraph* g) { delete g; }

bool HasGraph(const DxPerfHud* hud, uint32_t id) { return id < hud->graphs.Count() && hud->graphs[id]; }

}  // namespace dx9perf

// Label index is the value (index + 1) tenths up the range: for 0 to 100, index 4 reads 50, and
// index 9 is the maximum.
void IDxPerfHudLabel(float minimum, float maximum, uint32_t index, char* text, uint32_t chars) {
    float span = maximum - minimum != 0 ? maximum - minimum : 1.0f;
    float value = minimum + (float)(index + 1) / 10 * span;
    // A span that is a multiple of 10 has whole tenths and needs no decimals. A span of 1 leaves
    // fmodf at 1, so index 4 prints 0.50.
    StrPrintf(text, chars < 16 ? chars : 16, fmodf(span, 10) < 0.01f ? "%0.0f" : "%0.2f", (double)value);
}

DxPerfHud* IDxPerfHudCreate(IDirect3DDevice9* device) {
    auto* hud = new DxPerfHud;
    hud->device = device;
    // Takes slot 0, so the graphs that follow sit at their own ids.
    hud->graphs.Add(nullptr);
    return hud;
}

void IDxPerfHudSetVisible(DxPerfHud* hud, bool on) {
    if (hud)
        hud->visible = on;
}

void IDxPerfHudDestroy(DxPerfHud* hud) {
    if (!hud)
        return;
    for (DxPerfGraph* g : hud->graphs)
        DeleteGraph(g);
    delete hud;
}

// Steps to the next existing graph in id order, wrapping at both ends. The walk ends on the
// starting slot itself, so a lone graph stays selected, and with no graph at all current is left
// alone.
void IDxPerfHudSelect(DxPerfHud* hud, bool backwards) {
    if (!hud || !hud->graphs.Count())
        return;
    uint32_t count = hud->graphs.Count(), start = hud->current < count ? hud->current : 0, at = start;
    do {
        at = backwards ? (at == 0 ? count - 1 : at - 1) : (at + 1) % count;
        if (hud->graphs[at]) {
            hud->current = at;
            return;
        }
    } while (at != start);
}

void IDxPerfHudOnSysChar(DxPerfHud* hud, uint32_t character) {
    if (!hud || !HasGraph(hud, hud->current))
        return;
    uint32_t bit;
    // Digits give bits 0 to 9 and small letters go on from 10: a is bit 10, v is bit 31, and w
    // wraps round to bit 0. Other characters are ignored.
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 'a' + 10) % 32;
    else
        return;
    DxPerfGraph* g = hud->graphs[hud->current];
    g->toggles ^= 1u << bit;
    // The ticks and text colours are baked into the lines and quads, so the next draw has to build
    // them again.
    g->relayout = 1;
    if (g_dxUpcalls.perfGraphSetToggles)
        g_dxUpcalls.perfGraphSetToggles(g->id, g->toggles);
}

void IDxPerfHudDraw(DxPerfHud* hud, IDirect3DDevice9* device) {
    if (!hud || !hud->visible || !device)
        return;
    // Nothing has been chosen yet, so the first graph that exists is taken.
    if (!hud->current)
        IDxPerfHudSelect(hud, false);
    if (!HasGraph(hud, hud->current))
        return;
    s_device = device;
    DrawGraph(hud->graphs[hud->current], device);
    s_device = nullptr;
}

// Runs with the context's state tracking in mind: states are set through the tracking helpers,
// while IDxPerfHudDraw talks to the device directly and the tracking is put right afterwards.
void IDxPerfHudDrawFrame(DxDeviceContext* context) {
    if (!context->perfDisplay || !context->perfHud || !context->device)
        return;
    IDxShaderSetOverlayStates(context);
    // The display draws without depth or shaders, over everything.
    IDxShaderSetRenderState(context, D3DRS_ZENABLE, FALSE);
    if (context->shaders) {
        // The device is touched only if a shader is recorded as bound; the record is then cleared
        // to match.
        if (context->shaders->vertexShader)
            context->device->SetVertexShader(nullptr);
        if (context->shaders->pixelShader)
            context->device->SetPixelShader(nullptr);
        context->shaders->vertexShader = nullptr;
        context->shaders->pixelShader = nullptr;
    }
    IDxPerfHudDraw(context->perfHud, context->device);
    // The draw changed the texture and vertex format behind the tracking, so both are dropped
    // here, or later draws would take stale bindings for current.
    IDxTextureUnbindAll(context);
    IDxDrawForgetFvf(context);
}

// Adds one value per series at the cursor, creating the graph on its first sample. A sample that
// cannot be used is dropped and still returns DDI_OK.
uint32_t IDxPerfHudSample(DxDeviceContext* context, const DdiCmdPerfGraphSample* cmd) {
    DxPerfHud* hud = context->perfHud;
    DdiId id = cmd->graph;
    // The id indexes the table directly, so this bound also limits how far the loop below can grow
    // it.
    if (!hud || id >= 0x100000)
        return DDI_OK;
    while (hud->graphs.Count() <= id)
        hud->graphs.Add(nullptr);
    DxPerfGraph* g = hud->graphs[id];
    if (!g) {
        const wchar_t* title = nullptr;
        uint32_t seriesCount = 0, toggleCount = 0, toggles = 0;
        const wchar_t* const* names = nullptr;
        const wchar_t* const* toggleNames = nullptr;
        const uint32_t* colors = nullptr;
        float range[2] = {0, 1};
        if (g_dxUpcalls.perfGraphGetInfo)
            g_dxUpcalls.perfGraphGetInfo(id, &title, &seriesCount, &names, &colors, range, &toggleCount,
                                         &toggleNames, &toggles);
        // These keep their null or zero defaults when the core fills nothing in. No graph is
        // stored then, and the next sample asks again.
        if (!seriesCount || !names || !colors)
            return DDI_OK;
        g = new DxPerfGraph;
        g->id = id;
        g->seriesCount = seriesCount;
        g->colors.AddRange(colors, seriesCount);
        g->minimum = range[0];
        g->maximum = range[1];
        // The toggles live in a 32-bit mask, so more could not be represented.
        g->toggleCount = toggleCount < 32 ? toggleCount : 32;
        g->toggles = toggles;
        // The names are rasterised right away, so the core's strings need not outlive this call.
        MakeText(hud->device, &g->names, seriesCount, names);
        if (g->toggleCount && toggleNames)
            MakeText(hud->device, &g->toggleText, g->toggleCount, toggleNames);
        const wchar_t* titles[3] = {title ? title : L"", L"Legend", L"Toggles"};
        MakeText(hud->device, &g->title, 3, titles);
        for (uint32_t s = 0; s < seriesCount; ++s)
            g->points.Add(TArray<LineVertex>(64));
        hud->graphs[id] = g;
        if (g_dxUpcalls.idSetLoaded)
            g_dxUpcalls.idSetLoaded(context->id, DDI_ID_PERF_GRAPH, id);
    }
    const float* values = (const float*)cmd->samples;
    // Without a Layout, or on a back buffer no wider than the side panel, there are no points to
    // write to.
    if (!values || !g->seriesCount || !g->points[0].Count() || g->cursor >= g->points[0].Count())
        return DDI_OK;
    float span = Span(g);
    for (uint32_t s = 0; s < g->seriesCount; ++s) {
        if (g->cursor >= g->points[s].Count())
            continue;
        // Maps the range to 0..1 and then to the plot, whose top has the smaller y. With a range
        // of 0 to 100 and a plot from 154 to 614, the value 25 gives 154 + 0.75 * 460 = 499.
        float a = (values[s] - g->minimum) / span;
        a = a > 0 ? (a < 1 ? a : 1) : 0;   // NaN goes to the bottom
        g->points[s][g->cursor].y = g->graph[3] + (1 - a) * (g->graph[1] - g->graph[3]);
    }
    // Past the last slot the cursor wraps and overwrites the oldest samples.
    if (++g->cursor >= g->points[0].Count())
        g->cursor = 0;
    return DDI_OK;
}

void IDxPerfHudRelease(DxDeviceContext* context, DdiId graph) {
    DxPerfHud* hud = context->perfHud;
    if (!hud || !HasGraph(hud, graph))
        return;
    DeleteGraph(hud->graphs[graph]);
    // Cleared before the selection moves, so that IDxPerfHudSelect cannot land on the deleted
    // graph.
    hud->graphs[graph] = nullptr;
    if (hud->current == graph)
        IDxPerfHudSelect(hud, false);
}

uint32_t IDxPerfHudCurrent(const DxPerfHud* hud) { return hud ? hud->current : 0; }

// Reports the layout for a given size, and the last one when width or height is 0. The hud is
// const but its graph is not: asking for another size lays the graph out anew and resets its
// points.
bool IDxPerfHudLayout(const DxPerfHud* hud, DdiId graph, uint32_t width, uint32_t height, DxPerfLayout* out) {
    if (!hud || !HasGraph(hud, graph))
        return false;
    DxPerfGraph* g = hud->graphs[graph];
    if (width && height && (width != g->layoutWidth || height != g->layoutHeight || g->relayout)) {
        s_device = hud->device;
        Layout(g, width, height);
        s_device = nullptr;
    }
    memcpy(out->graph, g->graph, sizeof(out->graph));
    memcpy(out->legend, g->legend, sizeof(out->legend));
    memcpy(out->toggles, g->toggleRect, sizeof(out->toggles));
    // Layout gives each series the same number of points, so the first speaks for all.
    out->points = g->seriesCount ? g->points[0].Count() : 0;
    out->cursor = g->cursor;
    out->lineVertices = g->lines.Count();
    return true;
}

// Gives the point's pixel position, not the sample's value. On failure x and y are left untouched.
bool IDxPerfHudPoint(const DxPerfHud* hud, DdiId graph, uint32_t series, uint32_t index, float* x, float* y) {
    if (!hud || !HasGraph(hud, graph))
        return false;
    DxPerfGraph* g = hud->graphs[graph];
    if (series >= g->seriesCount || index >= g->points[series].Count())
        return false;
    *x = g->points[series][index].x;
    *y = g->points[series][index].y;
    return true;
}
