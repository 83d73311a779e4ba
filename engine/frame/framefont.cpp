// Frame fonts: the registry of font descriptions by font set, scale and
// font index, the fonts loaded for the current set and scale, and the font
// scale factor that sizes the whole user interface.
//
// The registry is filled once at start-up from the user interface's tables
// and lives until exit; loaded fonts are made on first use and closed
// together whenever the set or the scale changes.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

namespace {

constexpr uint32_t BUILT_IN_CELL_HEIGHT = 14;
constexpr int32_t  MIN_SCALE = -10;  // exclusive: the factor would be 0 or negative
// Bounds on the registry's indices: a stray index must not grow a table
// past any real user interface's needs.
constexpr uint32_t INDEX_LIMIT = 256;

struct FontDesc {
    uint32_t value;
    uint32_t extents[2];
    uint32_t fileCount;
    uint32_t firstName;
    uint32_t firstRange;
};

struct ScaleDesc {
    TArray<FontDesc> fonts{10};
};

struct FontSetDesc {
    TArray<ScaleDesc> scales{16};
};

struct LoadedFont {
    HGrFont  font;
    uint32_t value;
    uint32_t cellHeight;
};

TArray<FontSetDesc>    s_fontData;
TArray<wchar_t>        s_namePool;
TArray<FrameFontRange> s_rangePool;
uint32_t               s_curFontSet;
int32_t                s_curScale;
TArray<LoadedFont>     s_fonts;

// The fonts of (fontSet, scale): set 0 for a set that has no scales, the
// scale clamped to the registered ones; null when nothing is registered.
const TArray<FontDesc>* ScaleRecord(uint32_t fontSet, int32_t scale) {
    if (fontSet >= s_fontData.Count() || !s_fontData[fontSet].scales.Count())
        fontSet = 0;
    if (fontSet >= s_fontData.Count() || !s_fontData[fontSet].scales.Count())
        return nullptr;
    const TArray<ScaleDesc>& scales = s_fontData[fontSet].scales;
    uint32_t s = scale < 0 ? 0 : (uint32_t)scale;
    if (s >= scales.Count())
        s = scales.Count() - 1;
    return &scales[s].fonts;
}

const FontDesc* FirstFont(uint32_t fontSet, int32_t scale) {
    const TArray<FontDesc>* fonts = ScaleRecord(fontSet, scale);
    return fonts && fonts->Count() ? &(*fonts)[0] : nullptr;
}

template <class T> void GrowZeroed(TArray<T>* array, unsigned count) {
    unsigned old = array->Count();
    if (count <= old)
        return;
    array->SetCount(count);
    memset((void*)(array->Ptr() + old), 0, (count - old) * sizeof(T));
}

// Makes the font of a description in entry `index` of the loaded fonts.
void Load(unsigned index, const FontDesc& desc) {
    LoadedFont& entry = s_fonts[index];
    entry.value = desc.value;
    if (!desc.fileCount) {
        entry.font = GrFontCreateDefault();
        entry.cellHeight = desc.extents[1];
        return;
    }
    entry.font = GrFontCreate(false, desc.extents[0], desc.extents[1]);
    const wchar_t* name = s_namePool.Ptr() + desc.firstName;
    for (uint32_t f = 0; f < desc.fileCount; ++f) {
        const FrameFontRange& range = s_rangePool[desc.firstRange + f];
        if (*name && entry.font)
            GrFontAddRange(entry.font, range.first, range.termChar, name);
        name += StrLen(name) + 1;
    }
    uint32_t width = 0, height = 0;
    if (entry.font)
        GrFontGetCellSize(entry.font, &width, &height);
    entry.cellHeight = height;
}

}  // namespace

void FrameRegisterFont(uint32_t fontSet, uint32_t scale, uint32_t fontIndex, uint32_t value, uint32_t cellWidth,
                       uint32_t cellHeight, uint32_t fileCount, const wchar_t* const* fileNames,
                       const FrameFontRange* ranges) {
    ASSERT_TEXT(cellHeight, "extents.y");
    ASSERT_TEXT(!fileCount || fileNames, "!fileCount || filenames");
    ASSERT_TEXT(!fileCount || ranges, "!fileCount || charRange");
    ASSERT(fontSet < INDEX_LIMIT && scale < INDEX_LIMIT && fontIndex < INDEX_LIMIT);
    if (!cellHeight || (fileCount && (!fileNames || !ranges)) || fontSet >= INDEX_LIMIT || scale >= INDEX_LIMIT ||
        fontIndex >= INDEX_LIMIT)
        return;
    if (s_fontData.Count() <= fontSet)
        s_fontData.SetCount(fontSet + 1);
    TArray<ScaleDesc>& scales = s_fontData[fontSet].scales;
    if (scales.Count() <= scale)
        scales.SetCount(scale + 1);
    TArray<FontDesc>& fonts = scales[scale].fonts;
    GrowZeroed(&fonts, fontIndex + 1);
    FontDesc* data = &fonts[fontIndex];
    // A second registration keeps the first: its names are in the pool already.
    ASSERT_TEXT(data->fileCount == 0, "data->fileCount == 0");
    if (data->fileCount)
        return;
    data->value = value;
    data->extents[0] = cellWidth;
    data->extents[1] = cellHeight;
    data->fileCount = fileCount;
    data->firstName = s_namePool.Count();
    data->firstRange = s_rangePool.Count();
    for (uint32_t f = 0; f < fileCount; ++f) {
        const wchar_t* name = fileNames[f] ? fileNames[f] : L"";
        s_namePool.AddRange(name, StrLen(name) + 1);
        s_rangePool.Add(ranges[f]);
    }
}

void FrameFontGet(uint32_t fontIndex, HGrFont* font, float* lineHeight, uint32_t* value) {
    // Past the limit no font is registered: the highest one stands in.
    if (fontIndex >= INDEX_LIMIT)
        fontIndex = INDEX_LIMIT - 1;
    GrowZeroed(&s_fonts, fontIndex + 1);
    unsigned j = 0;
    const TArray<FontDesc>* fonts = ScaleRecord(s_curFontSet, s_curScale);
    if (fonts && fonts->Count()) {
        j = fontIndex < fonts->Count() ? fontIndex : fonts->Count() - 1;
        while (j > 0 && !(*fonts)[j].extents[1])
            --j;
        if (!ALWAYS_TEXT((*fonts)[j].extents[1] != 0, "(*fontDataArray)[fontDataIndex].height != 0"))
            fonts = nullptr;  // no font 0 either: the built-in one
    } else {
        fonts = nullptr;
    }
    if (!s_fonts[j].font) {
        if (fonts) {
            Load(j, (*fonts)[j]);
        } else {
            s_fonts[j].font = GrFontCreateDefault();
            s_fonts[j].value = 0;
            s_fonts[j].cellHeight = BUILT_IN_CELL_HEIGHT;
        }
    }
    if (j != fontIndex && !s_fonts[fontIndex].font && s_fonts[j].font) {
        s_fonts[fontIndex].font = (HGrFont)HandleDuplicate(s_fonts[j].font);
        s_fonts[fontIndex].cellHeight = s_fonts[j].cellHeight;
        s_fonts[fontIndex].value = s_fonts[j].value;
    }
    const LoadedFont& entry = s_fonts[fontIndex];
    if (font)
        *font = entry.font ? (HGrFont)HandleDuplicate(entry.font) : nullptr;
    if (lineHeight)
        *lineHeight = (float)entry.cellHeight * FrameGetPixelSize();
    if (value)
        *value = entry.value;
}

void FrameFontReleaseAll() {
    for (LoadedFont& entry : s_fonts)
        if (entry.font)
            HandleClose(entry.font);
    s_fonts.Clear();
}

void FrameFontReset() {
    FrameFontReleaseAll();
    s_fontData.Clear();
    s_namePool.Clear();
    s_rangePool.Clear();
    s_curFontSet = 0;
    s_curScale = 0;
}

int32_t FrameGetFontScale() { return s_curScale; }

void FrameSetFontScale(int32_t scale) {
    // The scale may come from stored preferences: a factor of 0 or below
    // is refused, not fatal.
    if (scale <= MIN_SCALE) {
        LogMsg(LOG_WARNING, "Frame: Font scale %d refused; %d is kept", scale, s_curScale);
        return;
    }
    s_curScale = scale;
    FrameFontReleaseAll();
    FrameScreenRefresh();
    FrameLayoutResetAll();
}

int FrameIsFontScaleAuto() { return 0; }

float FrameGetFontScaleFactor() {
    ASSERT_TEXT(s_curScale > MIN_SCALE, "s_curScale > -10");
    if (s_curScale < 0)
        return 1.0f + 0.1f * (float)s_curScale;
    const FontDesc* base = FirstFont(0, 0);
    const FontDesc* current = FirstFont(s_curFontSet, s_curScale);
    // A current font without a height would make the units infinite.
    if (!base || !current || base == current || !base->extents[1] || !current->extents[1])
        return 1.0f;
    return (float)current->extents[1] / (float)base->extents[1];
}

void FrameSetFontSet(uint32_t fontSet, uint32_t flags) {
    if (!(flags & FRAME_FONT_SET_KEEP)) {
        s_curFontSet = fontSet;
        FrameFontReleaseAll();
        FrameScreenRefresh();
        FrameLayoutResetAll();
    }
    // Titles are decoded again even when the set is kept: their texts may
    // depend on the set the user interface now shows.
    FrameNcRedecodeTitles();
    FrameMsgFontSet msg = {fontSet, (flags & FRAME_FONT_SET_NOTE) ? 1u : 0u};
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &msg, nullptr);
}

float FrameGetLineHeight(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    float height = 0;
    FrameFontGet(FrameTextStyleGet(frame, FRAME_TEXT_STYLE_DEFAULT).font, nullptr, &height, nullptr);
    return height;
}

float FrameGetStyleLineHeight(int32_t style) {
    if (!ALWAYS_TEXT(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT"))
        return 0;
    float height = 0;
    FrameFontGet(FrameTextStyleGet(nullptr, style).font, nullptr, &height, nullptr);
    return height;
}
