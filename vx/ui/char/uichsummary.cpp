// The character summary of the screens and the info pane.
#include "vx/ui/char/uichsummary.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/login/gccharlist.h"
#include "vx/char/chardata.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/msclisummary.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Converts character summaries between their packed bytes and UiChSummary, updates them from live
// values, and shows them in an info pane. InfoPane::Show drives the display: it fetches the record
// by name, decodes its bytes, keeps the values that the pane's query messages later return, fills
// the text lines and then invalidates the layout. Measuring and layout walk the same line order
// and skip hidden lines, so what Show hides decides the pane's height. Decoding leaves some fields
// alone in its short and failing cases, so a summary should go through UiChSummaryInit first.
constexpr uint32_t MAP_FLAG_NO_LOCATION = 0x400;
// Chapters outside this range have no campaign line. One such value is the 0 that UiChSummarySet
// stores for a PvP character given chapter 1.
constexpr uint32_t CHAPTER_FIRST = 1, CHAPTER_LAST = 5;

enum : TextId {
    TEXT_NONE = 3,
    TEXT_NAME = 8,
    TEXT_SUFFIX_OTHER = 10,
    TEXT_SUFFIX_FIRST = 11,
    TEXT_LOCATION = 455,
    TEXT_ROLE_PLAY = 456,
    TEXT_PVP = 457,
    TEXT_LEVEL = 458,
    TEXT_INVALID = 460,
    TEXT_INSTANCE = 511,
    TEXT_TWO_PROFESSIONS = 767,
};

constexpr uint32_t STYLE_LINE = 0x300;
constexpr int32_t  TEXT_STYLE_NAME = 8;
constexpr float    INSET_LEFT = 15;
constexpr float    MIN_WIDTH = 256, MIN_HEIGHT = 140;
constexpr uint32_t BACKGROUND_ART = 296984;
constexpr float    BACKGROUND_RISE = 36;

// Creation order, which is also the order from top to bottom.
constexpr int32_t LINE_ORDER[UI_CH_INFO_LINES] = {
    UI_CH_INFO_LINE_NAME,     UI_CH_INFO_LINE_PROFESSIONS, UI_CH_INFO_LINE_PLAY_STYLE, UI_CH_INFO_LINE_CAMPAIGN,
    UI_CH_INFO_LINE_LEVEL,    UI_CH_INFO_LINE_LOCATION,    UI_CH_INFO_LINE_INVALID,
};

// Leaves entries, pvp and extra alone; UiChSummaryInit resets those itself. A failed decode calls
// just this function, so these three keep whatever they held before.
void Defaults(UiChSummary* s) {
    s->appearance = 0;
    s->chapter = 1;
    MemZero(s->locationKey, sizeof(s->locationKey));
    s->level = 0;
    s->mapId = 0;
    s->district = UI_CH_SUMMARY_DISTRICT_DEFAULT;
    s->secondary = 0;
}

bool MapKeepsLocation(uint32_t mapId) {
    // The range test must come first, because the id indexes the mission table.
    if (mapId >= CONST_MAPS)
        return false;
    return !(ConstMissionGetClientData(mapId)->flags & MAP_FLAG_NO_LOCATION);
}

}  // namespace

// Fields are reset one by one because the struct holds an array object that must not be
// overwritten with raw zeros.
void UiChSummaryInit(UiChSummary* summary) {
    if (!ALWAYS(summary))
        return;
    Defaults(summary);
    summary->entries.Clear();
    summary->pvp = 0;
    summary->extra = 0;
}

// Returns whether the bytes could be read. An older form that the reader had to upgrade still
// returns true, with outOfDate set, so callers that care must look at both.
bool UiChSummaryDecode(UiChSummary* summary, uint32_t bytes, const void* data, bool* outOfDate) {
    if (outOfDate)
        *outOfDate = false;
    if (!ALWAYS(summary))
        return false;
    const uint8_t* in = (const uint8_t*)data;
    // Two short forms skip the full reader: eight bytes, whose first four are the appearance and
    // whose last four are ignored, and a single zero byte, which means appearance 0. On a
    // little-endian machine 05 00 00 00 followed by any four bytes gives appearance 5. Level,
    // chapter, professions and entries are not touched here.
    if (in && (bytes == sizeof(uint32_t) * 2 || (bytes == 1 && in[0] == 0))) {
        uint32_t appearance = 0;
        if (bytes == 8)
            MemCopy(&appearance, in, sizeof(appearance));
        summary->appearance = appearance;
        summary->mapId = 0;
        summary->district = UI_CH_SUMMARY_DISTRICT_DEFAULT;
        MemZero(summary->locationKey, sizeof(summary->locationKey));
        return true;
    }
    MissionCharSummary read;
    uint32_t           upgraded = 0;
    // The length is checked before the reader runs, so it is not handed null or an oversized
    // block. On failure outOfDate stays false.
    if (!in || bytes > UI_CH_SUMMARY_BYTES || !MissionCliCharSummaryRead(bytes, in, &read, &upgraded)) {
        Defaults(summary);
        return false;
    }
    summary->appearance = (uint32_t)read.appearance;
    summary->chapter = (uint32_t)read.campaign;
    for (unsigned i = 0; i < 4; ++i)
        summary->locationKey[i] = (uint32_t)read.values[i];
    summary->level = (uint32_t)read.value5;
    summary->mapId = (uint32_t)read.value16;
    summary->district = (uint32_t)read.value32;
    summary->pvp = (uint32_t)read.flag1;
    summary->secondary = (uint32_t)read.value4;
    summary->extra = (uint32_t)read.flag2;
    // Entries from an earlier decode into the same summary are dropped, or the new ones would be
    // appended to them.
    summary->entries.Clear();
    // Surplus items are ignored, so the summary gets at most UI_CH_SUMMARY_ENTRIES entries.
    const uint32_t count = (uint32_t)read.itemCount < UI_CH_SUMMARY_ENTRIES ? (uint32_t)read.itemCount : UI_CH_SUMMARY_ENTRIES;
    for (uint32_t i = 0; i < count; ++i)
        summary->entries.Add({(uint32_t)read.itemA[i], (uint32_t)read.itemB[i], (uint32_t)read.itemC[i]});
    if (outOfDate)
        *outOfDate = upgraded != 0;
    return true;
}

// The reverse of the full form in UiChSummaryDecode; the field pairs, such as level with value5
// and mapId with value16, must stay the same in both. The short forms are not written.
void UiChSummaryEncode(const UiChSummary& summary, TArray<uint8_t>* out) {
    if (!ALWAYS(out))
        return;
    MissionCharSummary s;
    // Item places beyond itemCount and fields not set below are written from zeroed memory, not
    // from whatever was on the stack.
    MemZero(&s, sizeof(s));
    s.appearance = (int32_t)summary.appearance;
    s.campaign = (int32_t)summary.chapter;
    for (unsigned i = 0; i < 4; ++i)
        s.values[i] = (int32_t)summary.locationKey[i];
    // Entries beyond the limit are left out of the output without an error.
    s.itemCount = (int32_t)(summary.entries.Count() < UI_CH_SUMMARY_ENTRIES ? summary.entries.Count() : UI_CH_SUMMARY_ENTRIES);
    for (int32_t i = 0; i < s.itemCount; ++i) {
        s.itemA[i] = (int32_t)summary.entries[i].itemId;
        s.itemB[i] = (int32_t)summary.entries[i].dye;
        s.itemC[i] = (int32_t)summary.entries[i].flags;
    }
    s.value5 = (int32_t)summary.level;
    s.value16 = (int32_t)summary.mapId;
    s.value32 = (int32_t)summary.district;
    s.flag1 = (int32_t)summary.pvp;
    s.value4 = (int32_t)summary.secondary;
    s.flag2 = (int32_t)summary.extra;
    MissionCliCharSummaryWrite(s, out);
}

// The item and dye outputs are required, flags may be null. An index past the end zeroes the
// outputs and returns false, so a caller that ignores the result reads an empty entry.
bool UiChSummaryGetEntry(const UiChSummary& summary, uint32_t index, uint32_t* itemId, uint32_t* dye, uint32_t* flags) {
    if (!ALWAYS_TEXT(itemId, "compositeId") || !ALWAYS_TEXT(dye, "color"))
        return false;
    if (index >= summary.entries.Count()) {
        *itemId = *dye = 0;
        if (flags)
            *flags = 0;
        return false;
    }
    *itemId = summary.entries[index].itemId;
    *dye = summary.entries[index].dye;
    if (flags)
        *flags = summary.entries[index].flags;
    return true;
}

uint32_t UiChSummaryPrimaryProfession(const UiChSummary& summary) {
    // The primary profession has no field of its own: it is packed into the appearance value,
    // unlike the secondary one.
    return CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, summary.appearance);
}

bool UiChSummaryHasLocationKey(const UiChSummary& summary) {
    // One nonzero word of the four is enough: {0, 0, 4, 0} gives 4 and so true.
    return (summary.locationKey[0] | summary.locationKey[1] | summary.locationKey[2] | summary.locationKey[3]) != 0;
}

// Writes the fields only if the comparison finds a difference, and returns true when it did, so
// the caller knows whether there is something new to store or send.
bool UiChSummarySet(UiChSummary* s, const UiChSummaryFields& f) {
    if (!ALWAYS(s))
        return false;
    const uint32_t count = f.entryCount < UI_CH_SUMMARY_ENTRIES ? f.entryCount : UI_CH_SUMMARY_ENTRIES;
    // The three arrays may be null only when there are no entries to read.
    if (count && !ALWAYS(f.itemIds && f.dyes && f.flags))
        return false;
    // Adjusted before the comparison: the summary stores 0 for a PvP character given chapter 1,
    // and comparing that with the raw 1 would report a change on each call.
    const uint32_t chapter = f.pvp && f.chapter == 1 ? 0 : f.chapter;
    bool same = s->pvp == f.pvp && s->appearance == f.appearance && s->level == f.level && s->chapter == chapter &&
                s->secondary == f.secondary && s->entries.Count() == count;
    // Without withLocation the location is neither compared nor written, so the one stored earlier
    // survives.
    if (same && f.withLocation)
        same = !MemCmp(s->locationKey, f.locationKey, sizeof(s->locationKey)) && s->mapId == f.mapId &&
               s->district == f.district;
    // Reading s->entries[i] is within bounds because same already requires the stored count to
    // equal count.
    for (uint32_t i = 0; same && i < count; ++i)
        same = s->entries[i].itemId == f.itemIds[i] && s->entries[i].dye == f.dyes[i] && s->entries[i].flags == f.flags[i];
    if (same)
        return false;
    // A map past the mission table has no row to ask and no place to show:
    // its location is not kept.
    if (f.withLocation && MapKeepsLocation(f.mapId)) {
        MemCopy(s->locationKey, f.locationKey, sizeof(s->locationKey));
        s->mapId = f.mapId;
        s->district = f.district;
    }
    s->appearance = f.appearance;
    s->level = f.level;
    s->extra = f.extra;
    s->chapter = chapter;
    s->pvp = f.pvp;
    s->secondary = f.secondary;
    s->entries.Clear();
    for (uint32_t i = 0; i < count; ++i)
        s->entries.Add({f.itemIds[i], f.dyes[i], f.flags[i]});
    return true;
}

// ---- the info pane --------------------------------------------------------------

namespace {

// The pane's text lines are child frames whose ids are the line codes. The member values mirror
// the last Show, so queries do not decode the record again.
class InfoPane : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Multiplying by the comparison gives the invalid line style 0 and the others STYLE_LINE.
        // The name line alone gets its own text style.
        for (int32_t code : LINE_ORDER)
            if (const FrameId line = FrameCreate(frameId, STYLE_LINE * (code != UI_CH_INFO_LINE_INVALID), code, CtlTextProc, 0, nullptr);
                line && code == UI_CH_INFO_LINE_NAME)
                FrameSetTextStyle(line, TEXT_STYLE_NAME);
        // Runs after the lines exist, because it fills and hides them. A missing create parameter
        // shows the pane for an empty name.
        Show(create ? (const wchar_t*)create->createParam : nullptr);
    }
    // Queries answer from the values Show stored and expect a reply pointer of the matching type;
    // unknown ids are reported as unanswered.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        switch (msgId) {
        case UI_CH_INFO_MSG_CHAPTER:
            if (ALWAYS_TEXT(reply, "chapter"))
                *(int32_t*)reply = m_chapter;
            return 1;
        case UI_CH_INFO_MSG_PVP:
            if (ALWAYS_TEXT(reply, "isPvp"))
                *(int32_t*)reply = (int32_t)(m_flags & 1);
            return 1;
        case UI_CH_INFO_MSG_PRIMARY:
            if (ALWAYS_TEXT(reply, "profPrimary"))
                *(uint32_t*)reply = m_primary;
            return 1;
        case UI_CH_INFO_MSG_SECONDARY:
            if (ALWAYS_TEXT(reply, "profSecondary"))
                *(uint32_t*)reply = m_secondary;
            return 1;
        case UI_CH_INFO_MSG_VALID:
            if (ALWAYS_TEXT(reply, "summaryIsValid"))
                *(int32_t*)reply = (m_flags & 2) ? 1 : 0;
            return 1;
        case UI_CH_INFO_MSG_SHOW: Show((const wchar_t*)payload); return 1;
        default: *answered = false; return 0;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float half = FrameGetLineHeight(frameId) / 2;
        float       top = layout->height;
        for (int32_t code : LINE_ORDER) {
            const FrameId line = FrameGetChild(frameId, code);
            // Hidden lines take no room, so the lines below them move up.
            if (!line || !FrameIsShown(line))
                continue;
            top -= half;
            const Vec2 size = FrameMeasure(line, Vec2{layout->width - INSET_LEFT, 0});
            top -= size.y;
            FrameSetRect(line, Vec2{INSET_LEFT, top}, size);
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float half = FrameGetLineHeight(frameId) / 2;
        float       width = 0, height = half;
        for (int32_t code : LINE_ORDER) {
            const FrameId line = FrameGetChild(frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            const Vec2 size = FrameMeasureUnbounded(line);
            width = size.x > width ? size.x : width;
            height += half + size.y;
        }
        width += INSET_LEFT;
        *measure->result = Vec2{width < MIN_WIDTH ? MIN_WIDTH : width, height < MIN_HEIGHT ? MIN_HEIGHT : height};
    }

private:
    FrameId Line(int32_t code) const { return FrameGetChild(frameId, code); }
    // Appends the suffix chosen in Show to the text, so m_suffix has to be set before the first
    // call for a character. The name line is set directly and carries no suffix.
    void    SetLine(int32_t code, const wchar_t* coded) {
        if (const FrameId line = Line(code))
            CtlTextSetCodedText(line, TextConcat(coded, m_suffix));
    }
    // Switches between the five detail lines and the invalid line. The name line is in neither
    // group and stays visible either way.
    void ShowLines(bool valid) {
        for (int32_t code : {UI_CH_INFO_LINE_CAMPAIGN, UI_CH_INFO_LINE_LEVEL, UI_CH_INFO_LINE_LOCATION,
                             UI_CH_INFO_LINE_PROFESSIONS, UI_CH_INFO_LINE_PLAY_STYLE})
            FrameShow(Line(code), valid);
        FrameShow(Line(UI_CH_INFO_LINE_INVALID), !valid);
    }

    // The name is copied first, and the copy is used both for the lookup and for the name line.
    // All stored values are replaced on either path, so nothing from the previous character is
    // returned by a query.
    void Show(const wchar_t* name) {
        StrCopy(m_name, name ? name : L"", GC_WORLD_NAME_CHARS);
        GcCharacterRecord132 record;
        GcGetCharacterInfo(m_name, &record);
        UiChSummary summary;
        UiChSummaryInit(&summary);
        bool       outOfDate = false;
        // The record counts only if it carries the name that was asked for. If it does not, the
        // decode is skipped and the summary keeps its initial values.
        const bool decoded = !StrCmp(record.name, m_name, GC_WORLD_NAME_CHARS) &&
                             UiChSummaryDecode(&summary, record.appearanceBytes, record.appearance, &outOfDate);
        if (const FrameId line = Line(UI_CH_INFO_LINE_NAME))
            CtlTextSetCodedText(line, TextEncodeParams(TEXT_NAME, TEXT_PARAM_STR1, m_name, 0));
        // Set ahead of the validity test because the invalid line goes through SetLine as well.
        m_suffix = CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, summary.appearance) == 0 ? TEXT_SUFFIX_FIRST
                                                                                           : TEXT_SUFFIX_OTHER;
        // A summary that had to be upgraded is shown as invalid even though it decoded.
        if (!decoded || outOfDate) {
            ShowLines(false);
            SetLine(UI_CH_INFO_LINE_INVALID, TextEncode(TEXT_INVALID));
            // Chapter -1 and UI_CH_PROFESSION_NONE are what queries return for an invalid
            // character, the same values as before the first Show.
            m_chapter = -1;
            m_primary = m_secondary = UI_CH_PROFESSION_NONE;
            m_flags = 0;
            FrameInvalidateLayout(frameId);
            return;
        }
        ShowLines(true);
        m_chapter = (int32_t)summary.chapter;
        m_primary = UiChSummaryPrimaryProfession(summary);
        m_secondary = summary.secondary;
        // Bit 0 is PvP, bit 1 marks the summary valid and bit 2 is extra. A valid PvP character
        // without extra gives 1 | 2 = 3.
        m_flags = (summary.pvp ? 1 : 0) | 2 | (summary.extra ? 4 : 0);

        // A location key takes precedence over the map id: the line then reads as an instance
        // instead of naming the map.
        if (UiChSummaryHasLocationKey(summary))
            SetLine(UI_CH_INFO_LINE_LOCATION,
                    TextEncodeParams(TEXT_LOCATION, TEXT_PARAM_CODED1, TextEncode(TEXT_INSTANCE), 0));
        else if (summary.mapId && summary.mapId < CONST_MAPS)
            SetLine(UI_CH_INFO_LINE_LOCATION,
                    TextEncodeParams(TEXT_LOCATION, TEXT_PARAM_CODED1,
                                     TextEncode(ConstMissionGetClientData(summary.mapId)->nameText), 0));

        if (summary.pvp) {
            SetLine(UI_CH_INFO_LINE_PLAY_STYLE, TextEncode(TEXT_PVP));
            // ShowLines(true) has just made the campaign line visible, so it is hidden again here;
            // the order of the two matters.
            FrameShow(Line(UI_CH_INFO_LINE_CAMPAIGN), 0);
        } else {
            SetLine(UI_CH_INFO_LINE_PLAY_STYLE, TextEncode(TEXT_ROLE_PLAY));
            // The label is looked up only for chapters 1 to 5; for others the line is hidden.
            if (summary.chapter >= CHAPTER_FIRST && summary.chapter <= CHAPTER_LAST)
                SetLine(UI_CH_INFO_LINE_CAMPAIGN, TextEncode(ConstChapterGetLabel(summary.chapter)));
            else
                FrameShow(Line(UI_CH_INFO_LINE_CAMPAIGN), 0);
        }
        SetLine(UI_CH_INFO_LINE_LEVEL, TextEncodeParams(TEXT_LEVEL, TEXT_PARAM_NUM1, summary.level, 0));

        // Professions outside the table count as 0 for the text, keeping the name lookups in
        // range. The members keep the raw values, so queries still return what the summary held.
        const uint32_t primary = m_primary < CHAR_PROFESSIONS ? m_primary : 0;
        const uint32_t secondary = m_secondary < CHAR_PROFESSIONS ? m_secondary : 0;
        // Secondary 0 means there is none, and the line then names the primary alone, or TEXT_NONE
        // if that is 0 too.
        if (secondary)
            SetLine(UI_CH_INFO_LINE_PROFESSIONS,
                    TextEncodeParams(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED1, TextEncode(ConstCharGetProfessionName(primary)),
                                     TEXT_PARAM_CODED1 + 1, TextEncode(ConstCharGetProfessionName(secondary)), 0));
        else
            SetLine(UI_CH_INFO_LINE_PROFESSIONS, TextEncode(primary ? ConstCharGetProfessionName(primary) : TEXT_NONE));
        // Lines may have been shown or hidden and their texts changed, so the sizes measured
        // earlier no longer hold.
        FrameInvalidateLayout(frameId);
    }

    wchar_t  m_name[GC_WORLD_NAME_CHARS] = {};
    int32_t  m_chapter = -1;
    uint32_t m_flags = 0;
    uint32_t m_primary = UI_CH_PROFESSION_NONE, m_secondary = UI_CH_PROFESSION_NONE;
    TextId   m_suffix = TEXT_SUFFIX_FIRST;
};

class InfoBackground : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Drawn in layer 0 only. The art reaches 36 units above the frame's top edge: a pane 140
        // high gets a rectangle up to 176.
        if (paint && (paint->layerFlags & 1u))
            UiArtAdd(frameId, FrameRectF{0, 0, paint->width, paint->height + BACKGROUND_RISE}, BACKGROUND_ART,
                     Coord2u{128, 128}, UI_ART_TEX_OP, 0, 1, nullptr);
    }
};

}  // namespace

int32_t UiChInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InfoPane>(hdr, payload, reply);
}

// A separate control from the pane, with no state of its own, so the background can be put on a
// different frame than the text.
int32_t UiChInfoBackgroundPaint(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InfoBackground>(hdr, payload, reply);
}
