// Text layout: line breaking with the fixed-width test font, line limits and
// alignment, effect priority, styles and decoding for frames.
#include "textfixture.h"

#include "stringwriter.h"
#include "engine/text/textdecode.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <math.h>
#include <windows.h>

namespace text_test {

// Lays text out at the top left of a 1000-unit tall rectangle of the given width.
struct Laid {
    TArray<FrameTextLine> lines;
    // Counts every character used up, drawn or not: white space at a break and line feeds are in
    // it.
    uint32_t              consumed = 0;
    FrameRectF            bounds = {0, 0, 0, 0};
    // The pen in units from the rectangle's top left; y goes negative as lines are added.
    Vec2                  flow = {0, 0};
};

Laid Layout(FrameId f, const wchar_t* text, FrameRectF rect, uint32_t alignment = 0, const Vec2* flow = nullptr) {
    Laid out;
    // All the out pointers aim into the result, flow included, but the flow pointer counts only
    // once its flag is added below.
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_LINES,
                              &out.bounds, &out.consumed, &out.lines, &out.flow};
    if (flow) {
        // The pen is both read and written, so the caller's copy stays as it was and the moved one
        // comes back in the result.
        out.flow = *flow;
        params.flags |= FRAME_TEXT_PARAM_FLOW;
    }
    // No model list is passed. That is allowed because params is given; one of the two must be.
    FrameBuildText(f, text, FRAME_TEXT_TO_END, rect, alignment, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
    return out;
}

FrameRectF LineRect(const FrameTextLine& line) { return FrameRectF{line.x0, line.y0, line.x1, line.y1}; }

std::pair<float, float> Pair(Vec2 v) { return {v.x, v.y}; }

TEST_F(FrameTextTest, LinesBreakAtSpacesCutLongWordsAndKeepTheEastAsianRules) {
    UseFixed();
    FrameId f = Lone();
    // Widths in characters of 5 units (one unit a pixel here).
    struct Case {
        const wchar_t* text;
        // The rectangle's width, so 4 means 20 units. It need not be whole: 0.6 gives 3 units,
        // less than one advance of 5.
        float          chars;
        float          indent;  // a flowed continuation's pen, in characters
        // In the form DrawnLines gives, so a leading " | " stands for an empty first line. With 5
        // characters of width and a pen at 3, "abcdef" finds room for two; the word is not cut
        // there but starts on the next line, where it is cut after five.
        const wchar_t* lines;
        uint32_t       consumed;
    } cases[] = {
        {L"ab cd", 4, 0, L"ab | cd", 5},
        {L"ab   cd", 4, 0, L"ab | cd", 7},  // the white space at the break is consumed, not drawn
        {L"abcdefgh", 5, 0, L"abcde | fgh", 8},
        {L"abcdef", 5, 3, L" | abcde | f", 6},  // continuing a flowed line: the word moves down
        {L"ab cdef", 5, 2, L"ab | cdef", 7},
        {L"ab\n\ncd\n", 20, 0, L"ab |  | cd", 7},
        {L"ab(\ncd", 20, 0, L"ab( | cd", 6},  // a line feed ends the line even after "("
        {L"abc", 0.6f, 0, L"", 0},           // not one character fits: nothing, not empty lines
        // Ideographs break anywhere, never before U+3001 and U+3002, never after U+300C.
        {L"\x4E00\x4E01\x4E02\x4E03\x4E04\x4E05", 5, 0, L"\x4E00\x4E01\x4E02\x4E03\x4E04 | \x4E05", 6},
        {L"\x4E00\x4E01\x4E02\x4E03\x4E04\x3001\x4E05", 5, 0, L"\x4E00\x4E01\x4E02\x4E03 | \x4E04\x3001\x4E05", 7},
        {L"\x4E00\x4E01\x4E02\x4E03\x4E04\x3002", 5, 0, L"\x4E00\x4E01\x4E02\x4E03 | \x4E04\x3002", 6},
        {L"\x4E00\x4E01\x4E02\x4E03\x300C\x4E04\x4E05", 5, 0, L"\x4E00\x4E01\x4E02\x4E03 | \x300C\x4E04\x4E05", 7},
    };
    for (const Case& c : cases) {
        const Vec2 pen = {c.indent * FIXED_ADVANCE, 0};
        // Only a case with an indent passes a pen; the others are laid out without the flow flag.
        // An indent of 3 puts the pen at x = 15.
        Laid laid = Layout(f, c.text, FrameRectF{0, 0, c.chars * FIXED_ADVANCE, 1000}, 0, c.indent ? &pen : nullptr);
        EXPECT_EQ(DrawnLines(laid.lines), c.lines) << c.text;
        EXPECT_EQ(laid.consumed, c.consumed) << c.text;
    }

    // The flow pen moves on: x to the end of the last line, y one line down per new line.
    const Vec2 pen = {10, 0};
    // From x = 10, "ab" ends at 20 and the 5 units left cannot hold " cdef". The break takes the
    // space, hence 3 consumed, and "cdef" starts at the left edge and ends at 4 * 5 = 20.
    Laid flowed = Layout(f, L"ab cdef", FrameRectF{0, 0, 25, 1000}, 0, &pen);
    ASSERT_EQ(flowed.lines.Count(), 2u);
    EXPECT_EQ(flowed.lines[0].x0, 10.0f);
    EXPECT_EQ(flowed.lines[0].consumed, 3u);
    EXPECT_EQ(flowed.lines[1].x0, 0.0f);
    EXPECT_EQ(flowed.flow.x, 20.0f);
    // One line down is the 20 pixel cell plus a gap of 2.
    EXPECT_EQ(flowed.flow.y, -22.0f);
    // Two lines and the gap between them: 20 + 2 + 20 = 42 below the top at 1000.
    EXPECT_EQ(flowed.bounds, (FrameRectF{0, 1000 - 42, 20, 1000}));
    // Going on from there starts on the last line, after its text.
    Laid more = Layout(f, L"gh", FrameRectF{0, 0, 30, 1000}, 0, &flowed.flow);
    ASSERT_EQ(more.lines.Count(), 1u);
    EXPECT_EQ(more.lines[0].drawn, 2u);
    // The pen {20, -22} puts the line's top at 978 and its left edge at 20; two characters fill
    // the 10 units that remain exactly.
    EXPECT_EQ(LineRect(more.lines[0]), (FrameRectF{20, 1000 - 42, 30, 1000 - 22}));
}

TEST_F(FrameTextTest, LineLimitsAndAlignmentAt800x600) {
    FrameSetScreenSize(800, 600);
    UseFixed();
    // At this screen size a pixel is about 1.11 units, so a cell of 20 pixels is about 22.2 units
    // high. Expected values below are in units and scale with p.
    const float p = FrameGetPixelSize(), L = FrameGetStyleLineHeight(0);
    ASSERT_FLOAT_EQ(p, 1 / 0.9f);
    ASSERT_FLOAT_EQ(L, FIXED_CELL * p);
    FrameId f = Lone();
    // True when a coordinate is a whole number of pixels, give or take a thousandth for float
    // error: 10 units are pixel 9.
    auto onGrid = [p](float v) { return fabsf(v / p - roundf(v / p)) < 1e-3f; };

    // round((h + 2) / (L + 2)) lines, at least one.
    struct Limit {
        float    height;
        unsigned lines;
    } limits[] = {{0, 1}, {L, 1}, {2 * L + 3, 2}, {3 * L + 5, 3}};
    // For the third height, 2 * L + 3 is about 47.4, and 49.4 / 24.2 is about 2.04: two lines. A
    // height of 0 still gets its one line.
    for (const Limit& c : limits) {
        Laid laid = Layout(f, L"a\nb\nc\nd", FrameRectF{0, 100, 300, 100 + c.height});
        EXPECT_EQ(laid.lines.Count(), c.lines) << c.height;
        // A line that is kept takes its letter and the line feed after it, so two lines consume 4.
        // The cap is the whole text, whose last letter has no line feed.
        EXPECT_EQ(laid.consumed, std::min(2 * c.lines, 7u)) << c.height;
    }
    // One line, cut where the width ends, no word wrap.
    Laid single = Layout(f, L"abc def ghi", FrameRectF{0, 100, 30, 400}, FRAME_TEXT_SINGLE_LINE);
    EXPECT_EQ(DrawnLines(single.lines), L"abc d");

    const FrameRectF box = {10, 100, 310, 400};
    // The distance from one line to the next: the cell plus a gap of two pixels, not two units.
    const float step = L + 2 * p;
    struct Align {
        uint32_t alignment;
        float    blockTop, blockBottom;  // where the block should lie, within a pixel
    } aligns[] = {
        {0, 400, 400 - 3 * L - 2 * 2 * p},
        {FRAME_TEXT_BOTTOM, 100 + 3 * L + 2 * 2 * p, 100},
        {FRAME_TEXT_BOTTOM | FRAME_TEXT_VCENTER, 100 + 3 * L + 2 * 2 * p, 100},
        {FRAME_TEXT_VCENTER, 250 + (3 * L + 4 * p) / 2, 250 - (3 * L + 4 * p) / 2},
    };
    // The three lines and two gaps are about 71.1 units high. Centred on 250 they run from about
    // 285.6 down to 214.4. With both vertical flags set, bottom wins.
    for (const Align& c : aligns) {
        Laid laid = Layout(f, L"a\nbb\nccc", box, c.alignment);
        ASSERT_EQ(laid.lines.Count(), 3u);
        EXPECT_NEAR(laid.lines[0].y1, c.blockTop, p) << c.alignment;
        EXPECT_NEAR(laid.lines[2].y0, c.blockBottom, p) << c.alignment;
        EXPECT_LE(laid.lines[0].y1, box.y1 + L) << c.alignment;
        for (unsigned i = 0; i < 3; ++i) {
            // Checking the lower left corner is enough: the height tested next is a whole number
            // of pixels, so the top edge is on the grid as well.
            EXPECT_TRUE(onGrid(laid.lines[i].x0) && onGrid(laid.lines[i].y0)) << c.alignment;
            EXPECT_NEAR(laid.lines[i].y1 - laid.lines[i].y0, L, 1e-3f);
            if (i) {
                EXPECT_NEAR(laid.lines[i - 1].y0 - laid.lines[i].y0, step, 1e-3f);
            }
        }
    }
    // Horizontally: left, centred, right (right wins over centre).
    const float width = 2 * FIXED_ADVANCE * p;
    struct Horizontal {
        uint32_t alignment;
        float    x0;
    } horizontals[] = {{0, 10}, {FRAME_TEXT_CENTER, 160 - width / 2}, {FRAME_TEXT_RIGHT, 310 - width},
                       {FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER, 310 - width}};
    for (const Horizontal& c : horizontals) {
        Laid laid = Layout(f, L"ab", box, c.alignment);
        ASSERT_EQ(laid.lines.Count(), 1u);
        // Moving a line to the nearest pixel shifts it by half a pixel at most; the rest is float
        // error.
        EXPECT_NEAR(laid.lines[0].x0, c.x0, p / 2 + 1e-3f) << c.alignment;
        EXPECT_FLOAT_EQ(laid.lines[0].x1 - laid.lines[0].x0, width);
    }
}

TEST_F(FrameTextTest, OneEffectOfBoldOutlineShadowAndGlowIsKept) {
    struct Case {
        uint32_t flags, kept;
    } cases[] = {
        {GR_FONT_BOLD | GR_FONT_SHADOW, GR_FONT_BOLD},
        {GR_FONT_OUTLINE | GR_FONT_GLOW, GR_FONT_OUTLINE},
        {GR_FONT_SHADOW | GR_FONT_GLOW, GR_FONT_GLOW},
        {GR_FONT_OUTLINE | GR_FONT_SHADOW | GR_FONT_UNDERLINE, GR_FONT_OUTLINE | GR_FONT_UNDERLINE},
        {GR_FONT_BOLD | GR_FONT_OUTLINE | GR_FONT_SHADOW | GR_FONT_GLOW | GR_FONT_HOTKEY,
         GR_FONT_BOLD | GR_FONT_HOTKEY},
        {GR_FONT_SHADOW | GR_FONT_STRIKE, GR_FONT_SHADOW | GR_FONT_STRIKE},
    };
    // The order is bold, outline, glow, shadow, and the first one present drops the others.
    // Underline, strike and hotkey are outside this choice and pass through.
    for (const Case& c : cases)
        EXPECT_EQ(FrameTextEffects(c.flags), c.kept) << c.flags;

    // A font's value and a style's flags reach every text: bold from the
    // font widens it by a pixel a glyph, whatever shadow the style adds.
    RegisterFixed(0, 0, 0);
    // The fifth argument stays at its default; the fourth is the font's value, which joins the
    // flags of each style using the font.
    RegisterFixed(0, 0, 1, GR_FONT_BOLD);
    FrameDefineTextStyle(0, 0, GR_FONT_SHADOW, 0xFFFFFFFF, nullptr);
    FrameDefineTextStyle(1, 1, GR_FONT_SHADOW, 0xFFFFFFFF, nullptr);
    FrameId f = Lone();
    const FrameRectF wide = {0, 0, 1000, 100};
    EXPECT_EQ(FrameMeasureText(f, L"1234", FRAME_TEXT_TO_END, wide, 0, 0, 0, nullptr).x, 20.0f);
    // Style 1 has the shadow flag too, but bold from its font outranks it: 4 * (5 + 1) = 24,
    // against 4 * 5 = 20 for style 0.
    EXPECT_EQ(FrameMeasureText(f, L"1234", FRAME_TEXT_TO_END, wide, 0, 1, 0, nullptr).x, 24.0f);
}

TEST_F(FrameTextTest, MeasuringAndBuildingGiveOneModelALine) {
    UseFixed();
    FrameId f = Lone();
    // Four characters wide, so "ab cd" breaks into two lines: 10 wide and 20 + 2 + 20 high.
    const FrameRectF rect = {0, 0, 20, 1000};
    auto measure = [&](const wchar_t* text, uint32_t count) {
        return Pair(FrameMeasureText(f, text, count, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr));
    };
    // Empty text has no height either, not that of one blank line.
    EXPECT_EQ(measure(L"", FRAME_TEXT_TO_END), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(measure(L"ab cd", FRAME_TEXT_TO_END), std::make_pair(10.0f, 42.0f));
    EXPECT_EQ(measure(L"ab cd", 2), std::make_pair(10.0f, 20.0f));  // a count stops the text as a 0 does

    TArray<HGrModel> models;
    // Starts at a value no layout here gives, so the 0 for empty text must have been written by
    // the call.
    uint32_t consumed = 99;
    FrameTextParams params = {FRAME_TEXT_PARAM_CONSUMED, nullptr, &consumed, nullptr, nullptr};
    FrameBuildText(f, L"", FRAME_TEXT_TO_END, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, &models);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_EQ(consumed, 0u);
    // Two characters fit in 12 units, which gives three lines and so three models; the spaces at
    // both breaks count among the 8 consumed.
    FrameBuildText(f, L"ab cd ef", FRAME_TEXT_TO_END, FrameRectF{0, 0, 12, 1000}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                   0xFF00FF00, &params, &models);
    EXPECT_EQ(models.Count(), 3u);
    EXPECT_EQ(consumed, 8u);
    // The list holds references of the caller's own, which have to be closed one by one.
    for (HGrModel model : models)
        HandleClose(model);

    // Text messages carry the layout's arguments and answer the reply.
    spy.On(f, FRAME_MSG_EX + 3, [](const FrameMsgHdr*, const void* payload, void* reply) {
        auto* msg = (const FrameMsgText*)payload;
        *(int32_t*)reply = msg->count == 2 && msg->rect.x1 == 20 && msg->alignment == FRAME_TEXT_RIGHT &&
                                   msg->style == 4 && msg->flags == GR_FONT_GLOW && msg->color == 0xFF0000FF &&
                                   !wcscmp(msg->text, L"ab cd") && !msg->models
                               ? 77
                               : -1;
    });
    EXPECT_EQ(FrameSendTextMsg(f, FRAME_MSG_EX + 3, L"ab cd", 2, rect, FRAME_TEXT_RIGHT, 4, GR_FONT_GLOW, 0xFF0000FF,
                               nullptr),
              77);
}

TEST_F(FrameTextTest, StylesAreFoundByTagAndFramesTakeTheirParentsStyle) {
    wchar_t tag[] = L"Title";
    FrameDefineTextStyle(3, 0, GR_FONT_SHADOW, 0xFF102030, tag);
    tag[0] = L'X';  // the style keeps its own copy
    // Case is ignored, but the whole tag has to match.
    EXPECT_EQ(FrameFindTextStyleByTag(L"tITLE"), 3);
    EXPECT_EQ(FrameFindTextStyleByTag(L"Titl"), -1);
    EXPECT_EQ(FrameFindTextStyleByTag(L"Xitle"), -1);
    // Defining style 3 in an empty table also made styles 0 to 2, filled with font 0, no flags,
    // opaque white and no tag.
    const FrameTextStyle grown = FrameTextStyleGet(nullptr, 1);
    EXPECT_EQ(grown.font, 0u);
    EXPECT_EQ(grown.flags, 0u);
    EXPECT_EQ(grown.color, 0xFFFFFFFFu);
    EXPECT_EQ(grown.tag, nullptr);
    EXPECT_EQ(FrameTextStyleGet(nullptr, 40).color, 0xFF102030u);  // past the last: the last

    RegisterFixed(0, 0, 0);
    RegisterFixed(0, 0, 2, 0, 30);
    FrameDefineTextStyle(2, 2, 0, 0xFFFFFFFF, nullptr);
    FrameId parent = Lone();
    // Drops what creating the frame logged, so that the next Take shows the style change alone.
    spy.Take();
    FrameSetTextStyle(parent, 2);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 53");
    FrameId child = Lone(parent), other = Lone();
    // The child was never given a style; its 30 comes from the parent's style 2 and the taller
    // font 2. The unrelated frame stays at font 0's 20.
    EXPECT_EQ(FrameGetLineHeight(child), 30.0f);
    EXPECT_EQ(FrameGetLineHeight(other), 20.0f);
}

TEST(FrameTextDeathTest, ArgumentFaultsAreAssertions) {
    const wchar_t* names[1] = {L"font.rng"};
    const FrameFontRange ranges[1] = {{0x21, 0x7F}};
    EXPECT_ASSERTION(FrameDefineTextStyle(0, 0, 0, 0x00FFFFFF, nullptr), "color.a != 0");
    // The default value stands for a style still to be looked up from a frame, and this call has
    // no frame to ask.
    EXPECT_ASSERTION(FrameGetStyleLineHeight(FRAME_TEXT_STYLE_DEFAULT), "style != FRAME_TEXT_STYLE_DEFAULT");
    // The first registration succeeds; the second finds files already in the same slot.
    EXPECT_ASSERTION(FrameRegisterFont(0, 0, 0, 0, 5, 20, 1, names, ranges);
                     FrameRegisterFont(0, 0, 0, 0, 5, 20, 1, names, ranges), "data->fileCount == 0");
    // Starts the frame system and leaves it running.
    EXPECT_ASSERTION_EXIT(FrameSpyStart(); FrameBuildText(FrameCreate(0, 0, 0, nullptr, 0, nullptr), L"a", 1,
                                                     FrameRectF{0, 0, 9, 9}, 0, 0, 0, 0, nullptr, nullptr),
                     "params || models");
    // A slot still holding files would trip the fileCount assertion in a later registration.
    FrameFontReset();
}

// ---- decoding -------------------------------------------------------------------

constexpr uint32_t STRING_FILE_ID = 7101;
std::vector<uint32_t> s_downloads;
void NoteDownload(uint32_t fileId) { s_downloads.push_back(fileId); }

TEST_F(FrameTextTest, DecodingDeliversTheLatestRequestOnlyAndNothingToADestroyedFrame) {
    // With the file absent the requests have to wait, which leaves time to replace, refuse and
    // destroy.
    ArchiveDeleteFile(s_archive, STRING_FILE_ID);
    s_downloads.clear();
    TextSetDownloadFunc(NoteDownload, 4);
    TextSetLanguageFiles(0, 1, &STRING_FILE_ID);
    FrameId f = Lone(), gone = Lone();
    std::vector<std::pair<FrameId, std::wstring>> got;
    // Listens on frame 0, meaning every frame, so a message to the destroyed one would be recorded
    // too.
    spy.On(0, FRAME_MSG_TEXT_DECODED, [&](const FrameMsgHdr* hdr, const void* payload, void*) {
        auto* msg = (const FrameMsgTextDecoded*)payload;
        got.push_back({hdr->frameId, std::to_wstring(msg->key) + L":" + msg->text});
    }, -1);

    FrameDecodeText(f, TextEncode(1), 7);
    FrameDecodeText(f, TextEncode(2), 7);  // replaces the first
    FrameDecodeText(f, TextEncode(3), 8);
    FrameDecodeText(f, TextEncode(0), 9);
    const wchar_t broken[] = {0x0001, 0};  // no text id: refused, and the request of key 9 with it
    EXPECT_EQ(FrameDecodeText(f, broken, 9), nullptr);
    // The same key as one of f's requests; keys belong to their frame, so neither replaces the
    // other.
    FrameDecodeText(gone, TextEncode(0), 7);
    FrameDestroy(gone);
    EXPECT_TRUE(got.empty());
    // Five valid requests need this file, yet it is asked for once.
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{STRING_FILE_ID});

    const std::string file = StringFileOf({StringRecordPlain(L"Ash"), StringRecordPlain(L"Birch"),
                                           StringRecordPlain(L"Cedar"), StringRecordPlain(L"Damson")});
    ASSERT_TRUE(TestArchiveStore(s_archive, STRING_FILE_ID, file.data(), file.size()));
    // Reading and decoding go on over several updates; the count bounds the wait if the strings
    // never arrive.
    for (int i = 0; i < 5000 && got.size() < 2; ++i) {
        TextUpdate(128);
        Sleep(1);
    }
    // Key 7 gives string 2 and not the replaced string 1; key 9 and the destroyed frame give
    // nothing.
    EXPECT_EQ(got, (std::vector<std::pair<FrameId, std::wstring>>{{f, L"7:Cedar"}, {f, L"8:Damson"}}));
    // Cached strings arrive before the call returns.
    got.clear();
    FrameDecodeText(f, TextEncode(1), 9);
    EXPECT_EQ(got, (std::vector<std::pair<FrameId, std::wstring>>{{f, L"9:Birch"}}));
    // Delivered, replaced or refused, no request is left counted on the frame.
    EXPECT_EQ(FrameGetObject(f)->text.decodes, 0u);
}

}  // namespace text_test
