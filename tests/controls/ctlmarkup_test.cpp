// The markup language and its layout walk, driven with a fixed-width layout
// of its own (5 units a character, lines L high and L + 2 apart) so that
// every rectangle the walk hands out can be worked out by hand.
#include "vxtest.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/gr/grbuild.h"

#include <string>
#include <vector>

namespace ctlmarkup_test {

// At 5 units a character, the 100 wide area that Walk uses holds 20 characters a line, and the 60
// left beside a 40 wide image hold 12. The expected numbers in the tests below rest on this, so
// changing it means working them out again.
constexpr float ADVANCE = 5;
// Wrapped lines and line feeds step by D + 2 = 22, while the <br> tag is expected to step by D =
// 20 alone.
constexpr float D = 20;  // the default line height

// One call of Snippet, noted before it lays anything out. The text is what was offered, not what
// was taken, so a run that is continued elsewhere shows up again with its remainder, or whole if
// nothing of it fitted.
struct MarkRun {
    std::wstring   text;
    FrameRectF     rect;
    Vec2           pen;  // where the run started
    CtlTextMlState state;
};
struct Placed {
    HGrMaterial material;
    Vec2        pos, size, artSize, viewPos, viewSize;
};

// The user pointer behind the three callbacks. Walk hands it over twice: with the image list, for
// FileImage, and with the walk itself, for Image and Snippet. Nothing here is reset between walks,
// so a test that walks more than once clears the lists it checks.
struct Recorder {
    std::vector<MarkRun> runs;
    std::vector<Placed> images;
    uint32_t            fileId = 0;  // the file the images' loader was asked for
    HGrMaterial         file = nullptr;
};

// A negative style stands for the default height D, which is what Base() sets; other values ask
// the frame styles for their height.
float LineOf(const CtlTextMlState& s) { return s.textStyle < 0 ? D : FrameGetStyleLineHeight(s.textStyle); }

// Characters advance 5 units; a line ends where the next one does not fit
// or at a line feed; lines stop at the rectangle's bottom.
void Snippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent, uint32_t ideal,
             uint32_t* taken, const wchar_t* text, void* user) {
    // The pen is an offset from the rectangle's top left corner: x grows to the right, and y
    // starts at 0 and goes negative, because y1 is the top edge.
    auto* rec = (Recorder*)user;
    rec->runs.push_back(MarkRun{std::wstring(text, ideal), rect, *pen, state});
    const float L = LineOf(state), w = rect.x1 - rect.x0;
    float x = pen->x, y = pen->y;
    FrameRectF e = CTL_TEXTML_EMPTY_RECT;
    uint32_t n = 0;
    // Tells whether a line whose top is at offset lineY still ends above the rectangle's bottom.
    // With y1 = 200, y0 = -20 and L = 20, offset -198 ends at -18 and fits, while -220 ends at -40
    // and does not. The 0.01 absorbs rounding when a line ends exactly on the edge.
    auto fits = [&](float lineY) { return rect.y1 + lineY - L >= rect.y0 - 0.01f; };
    while (n < ideal && fits(y)) {
        if (text[n] == L'\n') {
            ++n;
            // A line feed that ends the run is taken without moving the pen, so the step down to
            // the next line is left to the walk. If more text follows but the next line does not
            // fit, the loop stops with the line feed already counted as taken.
            if (n < ideal) {
                if (!fits(y - (L + 2)))
                    break;
                x = 0;
                y -= L + 2;
            }
            continue;
        }
        // Wrapping takes no character: the same one is tried again at the start of the next line.
        // In 60 units the thirteenth character finds x = 60, needs 65 and wraps. At x = 0 a lower
        // line would be no wider, so the run stops there with the pen left on its line.
        if (x + ADVANCE > w) {
            if (x == 0 || !fits(y - (L + 2)))
                break;  // not one character fits, or no line is left
            x = 0;
            y -= L + 2;
            continue;
        }
        const FrameRectF c = {rect.x0 + x, rect.y1 + y - L, rect.x0 + x + ADVANCE, rect.y1 + y};
        // The first character replaces the empty rectangle outright, so the union below starts
        // from real bounds and not from the marker value.
        if (CtlTextMlRectIsEmpty(e))
            e = c;
        e = FrameRectF{std::min(e.x0, c.x0), std::min(e.y0, c.y0), std::max(e.x1, c.x1), std::max(e.y1, c.y1)};
        x += ADVANCE;
        ++n;
    }
    *taken = n;
    *pen = Vec2{x, y};
    // The extent is left untouched when nothing was taken. The count includes line feeds, so a run
    // of nothing but line feeds hands back the empty rectangle.
    if (n)
        *extent = e;
}

void Image(const CtlTextMlState&, HGrMaterial material, Vec2 pos, Vec2 size, Vec2 artSize, Vec2 viewPos,
           Vec2 viewSize, void* user) {
    ((Recorder*)user)->images.push_back(Placed{material, pos, size, artSize, viewPos, viewSize});
}

// Notes the id before answering, so a test can tell whether the loader was asked at all. The
// handle is lent without a duplicate: the fixture keeps it and closes it once in TearDown.
HGrMaterial FileImage(uint32_t fileId, void* user) {
    auto* rec = (Recorder*)user;
    rec->fileId = fileId;
    return fileId == 5 ? rec->file : nullptr;  // only file 5 exists
}

// Exact comparison is enough here, since the rectangles compared have small whole coordinates that
// a float holds without rounding.
bool SameRect(const FrameRectF& a, const FrameRectF& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// The state outside any tag. Fields not named stay zero, so a run with textColor 0 was touched by
// no colour tag. The anchor and hover colours are what a bare <a> is expected to fall back to.
CtlTextMlState Base() {
    CtlTextMlState s = {};
    s.anchorValue = 0;
    s.anchorColor = 0xFF64BEEB;
    s.anchorFlags = 0x100;
    s.hoverColor = 0xFF78D2FF;
    s.textStyle = -1;
    return s;
}

class CtlMarkupTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameSetScreenSize(1024, 768);  // one unit a pixel
        m_log = LogQueueOpen(0);
        file = GrBuildColorMaterialDefault(0xFF102030);
        // The recorder borrows this handle so that FileImage can return it for file 5; the member
        // of the fixture stays the owner.
        rec.file = file;
    }
    void TearDown() override {
        LogQueueClose(m_log);
        if (file)
            HandleClose(file);
    }

    // Walks text in a 100 x 200 area at (0, 0); the images are those given.
    FrameRectF Walk(const wchar_t* text, std::vector<HGrMaterial> list = {}, bool withImages = true) {
        // The area's top is y = 200 and its bottom 0, so expected positions count down from 200. A
        // null image callback stands for a walk that only measures. The image list is passed by
        // value, which keeps its array alive for the whole walk.
        FrameRectF out = CTL_TEXTML_EMPTY_RECT;
        const CtlTextMlImages images = {list.data(), (uint32_t)list.size(), FileImage, &rec};
        CtlTextMl::Markup(Base(), D, FrameRectF{0, 0, 100, 200}, &out, text, &images, withImages ? Image : nullptr,
                          Snippet, &rec);
        return out;
    }
    // Reading runs until the queue is empty, so a call returns what was logged since the last one
    // and the next case starts afresh. Lines whose text says ERROR are also queued with warning
    // severity.
    std::vector<std::wstring> Logged() {
        std::vector<std::wstring> lines;
        unsigned severity;
        while (const wchar_t* line = LogQueueRead(m_log, &severity)) {
            EXPECT_EQ(severity, (unsigned)LOG_WARNING);
            lines.push_back(line);
        }
        return lines;
    }
    std::wstring Texts() {
        std::wstring all;
        for (const MarkRun& r : rec.runs)
            all += (all.empty() ? L"" : L"|") + r.text;
        return all;
    }

    Recorder    rec;
    HGrMaterial file = nullptr;

private:
    LogQueueReader* m_log = nullptr;
};

// These wide literals join with the literal that follows them. The coordinate prefix includes
// ERROR, while the other two leave it out because their messages come as both errors and warnings.
#define MARKUP_SERIES L"CtlTextMl::ConvertParamSeries() "
#define MARKUP_COORD L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: "
#define MARKUP_IMAGE L"CtlTextMl::MarkupTagImage() "

TEST_F(CtlMarkupTest, ParametersGiveTheRunItsStateOrTheirExactDiagnostics) {
    struct Case {
        const wchar_t*            text;
        // Six digits after # gain an alpha of FF, while 0x and decimal numbers are taken whole:
        // 4278190335 is 0xFF0000FF, and 12 stays 12 with alpha 0. A colour tag without a usable
        // value gives opaque white, but an unknown tag leaves the 0 of the base state.
        uint32_t                  color;  // of the run "x"
        std::vector<std::wstring> log;
    } cases[] = {
        {L"<c=#FF0000>x", 0xFFFF0000, {}},
        {L"<c=#00ff7f>x", 0xFF00FF7F, {}},
        {L"<c=@Quest>x", 0xFF00FF00, {}},
        {L"<c=@quest>x", 0xFF00FF00, {}},  // names are matched without case
        {L"<c=0x80FF0000>x", 0x80FF0000, {}},
        {L"<c=4278190335>x", 0xFF0000FF, {}},
        {L"<c>x", 0xFFFFFFFF, {}},  // opaque white, not the style's colour
        {L"<c color=#FF0000>x", 0xFFFFFFFF, {}},  // "color=" is the anchor's, not the colour tag's
        {L"<c=#FFFFF>x",
         0xFFFFFFFF,
         {L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should be a set "
          L"of six hex digits. Both upper and lower case letters are accepted. Example of a correct number: "
          L"\"#32F00d\". Context: \"#FFFFF>",
          MARKUP_SERIES L"ERROR: Invalid unsigned integer detected. Context: \"=#FFFFF>"}},
        {L"<c=@Nobody>x", 0xFFFFFFFF, {MARKUP_SERIES L"ERROR: Invalid unsigned integer detected. Context: \"=@Nobody>"}},
        {L"<c=#FF0000 =#00FF00>x",
         0xFFFF0000,
         {MARKUP_SERIES L"WARNING: Redundant tag parameter found and ignored. Full Context: \"=#FF0000 =#00FF00>",
          MARKUP_SERIES L"ERROR: Invalid parameter name detected. Context: \"#00FF00>"}},
        {L"<c=12,5>x",
         12,
         {L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text for "
          L"an unsigned integer. If this is because of a numerical substitution being made during text decoding, "
          L"please use \"[nosep]\" to remove these digit serperators. Context: \"12,5>",
          MARKUP_SERIES L"ERROR: Invalid parameter name detected. Context: \",5>"}},
        {L"<c bogus=1>x", 0xFFFFFFFF, {MARKUP_SERIES L"ERROR: Invalid parameter name detected. Context: \"bogus=1>"}},
        // A '%' in the text is logged as it is.
        {L"<c=%s%n%x>x", 0xFFFFFFFF, {MARKUP_SERIES L"ERROR: Invalid unsigned integer detected. Context: \"=%s%n%x>"}},
        {L"<zz=1>x", 0, {L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz=1>"}},
    };
    for (const Case& c : cases) {
        rec.runs.clear();
        Walk(c.text);
        // This must stop the test on failure, because the checks below index the first run.
        ASSERT_EQ(rec.runs.size(), 1u) << c.text;
        EXPECT_EQ(rec.runs[0].text, L"x") << c.text;
        EXPECT_EQ(rec.runs[0].state.textColor, c.color) << c.text;
        EXPECT_EQ(Logged(), c.log) << c.text;
    }
}

TEST_F(CtlMarkupTest, PairedTagsNestAndCloseByKind) {
    struct Case {
        const wchar_t*        text;
        // Going by the expected values, <b> sets 1, <s> sets 0x80 and <u> sets 0x100. In the third
        // case </u> takes 0x100 out of 0x180 although <s> was opened later. Doubled <b> tags need
        // two closings, so y stays at 1.
        std::vector<uint32_t> flags;  // of each run
        std::wstring          runs;
    } cases[] = {
        {L"<b>x</b>y", {1, 0}, L"x|y"},
        {L"</b>x", {0}, L"x"},  // a closing tag without an opening one changes nothing
        {L"<u><s>x</u>y</s>z", {0x180, 0x80, 0}, L"x|y|z"},
        {L"<b><b>x</b>y</b>z", {1, 1, 0}, L"x|y|z"},
        {L"<quote><b>x<c=1>y", {0}, L"<b>x<c=1>y"},  // everything after an unlimited quote is text
        {L"<quote=3><b>x", {0, 0}, L"<b>|x"},
    };
    for (const Case& c : cases) {
        rec.runs.clear();
        Walk(c.text);
        EXPECT_EQ(Texts(), c.runs) << c.text;
        ASSERT_EQ(rec.runs.size(), c.flags.size()) << c.text;
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(rec.runs[i].state.formatFlags, c.flags[i]) << c.text << " run " << i;
    }
    // Checked after the loop, so it covers the cases together: even a stray closing tag is passed
    // over silently.
    EXPECT_EQ(Logged(), std::vector<std::wstring>());
}

TEST_F(CtlMarkupTest, AnchorsTakeValueTextAndColours) {
    // Four ways to open or leave an anchor: a colour alone for the hover colour to be derived
    // from, both colours given, text outside an anchor, and a bare tag. The text= value holds a
    // blank and runs up to the closing bracket, so it stands last in its tag.
    Walk(L"<a=7 color=#F0F0F0 text=Go there>x</a><a color=#102030 hoverColor=#010203>y</a>z<a>w");
    ASSERT_EQ(rec.runs.size(), 4u);
    const CtlTextMlState& a = rec.runs[0].state;
    EXPECT_EQ(a.inAnchor, 1u);
    EXPECT_EQ(a.anchorValue, 7u);
    EXPECT_EQ(a.anchorColor, 0xFFF0F0F0);
    EXPECT_EQ(a.hoverColor, 0xFFFFFFFF);  // every channel raised by 30, capped
    EXPECT_STREQ(a.anchorText, L"Go there");
    const CtlTextMlState& b = rec.runs[1].state;
    EXPECT_EQ(b.anchorColor, 0xFF102030);
    EXPECT_EQ(b.hoverColor, 0xFF010203);
    EXPECT_EQ(b.anchorValue, CTL_TEXTML_NO_ANCHOR);
    EXPECT_STREQ(b.anchorText, L"");
    EXPECT_EQ(rec.runs[2].state.inAnchor, 0u);
    EXPECT_EQ(rec.runs[2].state.anchorValue, 0u);  // the base state's
    EXPECT_EQ(rec.runs[3].state.anchorColor, 0xFF64BEEB);
    // With no colour in the tag the hover colour is the base state's own and is not derived:
    // raising 0xFF64BEEB by 30 a channel would give 0xFF82DCFF.
    EXPECT_EQ(rec.runs[3].state.hoverColor, 0xFF78D2FF);
    // The alpha 0x40 is kept. 0xE1 is 225, the lowest channel value that reaches 255 when 30 is
    // added, so the three channels test the cap from its edge upwards.
    EXPECT_EQ(CtlTextMl::HoverColorFrom(0x40E1E2E3), 0x40FFFFFF);
    // Below the edge nothing is capped: 0x00 becomes 0x1E and 0xE0 becomes 0xFE, one short of
    // full.
    EXPECT_EQ(CtlTextMl::HoverColorFrom(0xFF00E0E1), 0xFF1EFEFF);
    // An anchor takes its value only from "=".
    rec.runs.clear();
    Walk(L"<a value=3>x");
    EXPECT_EQ(rec.runs[0].state.anchorValue, CTL_TEXTML_NO_ANCHOR);
    // Drops whatever these walks logged; this test makes no claim about diagnostics.
    Logged();
}

TEST_F(CtlMarkupTest, CoordinatesAndImagesReportEachFault) {
    struct Case {
        const wchar_t*            text;
        size_t                    placed;
        // Expected in order, from the innermost check outwards: the coordinate, then the
        // parameter, then the image tag as a whole. A blank inside a bad coordinate adds a line,
        // because reading goes on after it and takes "16)" for a parameter name. Hence (16 16)
        // gives four lines and (16) three.
        std::vector<std::wstring> log;
    } cases[] = {
        {L"<img fileId=5 size=(16,8)>", 1, {}},
        {L"<img fileId=5 size=( 16 , 8 )>", 1, {}},
        {L"<img=0 size=(16,16)>",
         0,
         {MARKUP_IMAGE L"ERROR: The image index of an image tag is 0, but only 0 image filenames have been specified (max "
                L"image index = 0). Context: \"<img=0 size=(16,16)>"}},
        {L"<img fileId=5 size=(16 16)>",
         0,
         {MARKUP_COORD L"A dimension delimeter was expected, but could not be found. Context: \"16)>",
          MARKUP_SERIES L"ERROR: Invalid coordinate format detected. Context: \"size=(16 16)>",
          MARKUP_SERIES L"ERROR: Invalid parameter name detected. Context: \"16)>",
          MARKUP_IMAGE L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" Context: "
                L"\"<img fileId=5 size=(16 16)>"}},
        {L"<img fileId=5 size=(16)>",
         0,
         {MARKUP_COORD L"2 dimensions were expected, but only 1 dimension(s) could be parsed out. Context: \"(16)>",
          MARKUP_SERIES L"ERROR: Invalid coordinate format detected. Context: \"size=(16)>",
          MARKUP_IMAGE L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" Context: "
                L"\"<img fileId=5 size=(16)>"}},
        {L"<img fileId=5 size=16,16>",
         0,
         {MARKUP_COORD L"Coordinates must begin with a left parenthesis. Example: \"(200, 100)\" Context: \"16,16>",
          MARKUP_SERIES L"ERROR: Invalid coordinate format detected. Context: \"size=16,16>",
          MARKUP_IMAGE L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" Context: "
                L"\"<img fileId=5 size=16,16>"}},
        {L"<img fileId=5 size=(1,2,3)>",
         0,
         {MARKUP_COORD L"2 dimensions were expected, but the coordinate's end was not found after 2 dimensions were parsed "
                L"out. Context: \"(1,2,3)>",
          MARKUP_SERIES L"ERROR: Invalid coordinate format detected. Context: \"size=(1,2,3)>",
          MARKUP_IMAGE L"ERROR: The placement size of an image tag must be specified. Example: \"size=(32,32)\" Context: "
                L"\"<img fileId=5 size=(1,2,3)>"}},
        {L"<img size=(8,8)>",
         0,
         {MARKUP_IMAGE L"ERROR: Either the image index or file ID of an image tag must be specified. Examples: \"img=3\" or "
                L"\"img fileId=1337\". Context: \"<img size=(8,8)>"}},
        {L"<img fileId=6 size=(8,8)>",
         0,
         {MARKUP_IMAGE L"ERROR: The image file specified using file ID 6 does not exist in this client's archive. Context: "
                L"\"<img fileId=6 size=(8,8)>"}},
        {L"<img fileId=5 size=(8,0)>",
         0,
         {MARKUP_IMAGE L"ERROR: All size parameters must have dimensions greater than zero. Context: \"<img fileId=5 "
                L"size=(8,0)>"}},
        {L"<img fileId=5 size=(8,8) viewSize=(4,4)>",
         1,
         {MARKUP_IMAGE L"WARNING: It does not make sense to specify a view size without also specifying the artwork size. "
                L"Context: \"<img fileId=5 size=(8,8) viewSize=(4,4)>"}},
        {L"<img halign=middle fileId=5 size=(8,8)>",
         1,
         {MARKUP_SERIES L"ERROR: Unknown alignment name detected. Context: \"halign=middle fileId=5 size=(8,8)>"}},
    };
    for (const Case& c : cases) {
        rec.images.clear();
        Walk(c.text);
        EXPECT_EQ(rec.images.size(), c.placed) << c.text;
        EXPECT_EQ(Logged(), c.log) << c.text;
    }

    // Defaults: left, the artwork the placement size, the whole artwork in view.
    rec.images.clear();
    Walk(L"<img fileId=5 size=(16,8)>");
    ASSERT_EQ(rec.images.size(), 1u);
    const Placed& p = rec.images[0];
    EXPECT_EQ(p.material, file);
    // The position is the lower left corner: an image 8 high hung from the top at 200 starts at
    // 192.
    EXPECT_EQ(std::make_pair(p.pos.x, p.pos.y), std::make_pair(0.0f, 192.0f));
    EXPECT_EQ(std::make_pair(p.artSize.x, p.artSize.y), std::make_pair(16.0f, 8.0f));
    EXPECT_EQ(std::make_pair(p.viewSize.x, p.viewSize.y), std::make_pair(16.0f, 8.0f));
    EXPECT_EQ(std::make_pair(p.viewPos.x, p.viewPos.y), std::make_pair(0.0f, 0.0f));

    // An index wins over a file id; the list's entry is shown.
    rec.images.clear();
    // Earlier walks left 5 here, so it has to be cleared for the check below to show that the
    // loader was not asked.
    rec.fileId = 0;
    // Indices count from 0, so img=1 picks the second entry; the null first entry would expose a
    // lookup that is off by one.
    Walk(L"<img=1 fileId=5 size=(4,4) artSize=(64,32) viewPos=(8,16) viewSize=(4,4)>", {nullptr, file});
    ASSERT_EQ(rec.images.size(), 1u);
    EXPECT_EQ(rec.fileId, 0u);
    EXPECT_EQ(rec.images[0].material, file);
    EXPECT_EQ(rec.images[0].artSize.x, 64.0f);
    EXPECT_EQ(rec.images[0].viewPos.y, 16.0f);
    EXPECT_EQ(Logged(), std::vector<std::wstring>{
                            MARKUP_IMAGE L"WARNING: It does not make sense to specify both an image index and a file ID. "
                                  L"Only one will be used. Context: \"<img=1 fileId=5 size=(4,4) artSize=(64,32) "
                                  L"viewPos=(8,16) viewSize=(4,4)>"});
    // Without an image callback (measuring) images take no room and nothing is logged.
    rec.runs.clear();
    // With an image callback, index 9 of an empty list would be reported; the silence and the
    // untouched top of 200 show that the tag is skipped as a whole.
    Walk(L"<img=9 size=(40,40)>ab", {}, false);
    ASSERT_EQ(rec.runs.size(), 1u);
    EXPECT_EQ(rec.runs[0].rect.y1, 200.0f);
    EXPECT_EQ(Logged(), std::vector<std::wstring>());
}

TEST_F(CtlMarkupTest, BreaksParagraphsAndIndentsMoveTheRegion) {
    struct Case {
        const wchar_t* text;
        // The tops tell tag breaks from line feeds: <br> goes down 20, <brx> 30 and <p> 40, but a
        // line feed in the text goes down 22. An indent moves the left edge to 60 and leaves the
        // top at 200, since it starts no new line.
        float          top, left;  // of the second run's rectangle
    } cases[] = {
        {L"a<br>b", 200 - D, 0},
        {L"a<brx>b", 200 - 30, 0},
        {L"a<p>b", 200 - 2 * D, 0},
        {L"a\n<b>b", 200 - (D + 2), 0},  // a run ending in a line feed moves down one line step
        {L"a<indent>b", 200, 3 * D},
        {L"<indent>a</indent>b", 200, 0},
    };
    for (const Case& c : cases) {
        rec.runs.clear();
        Walk(c.text);
        ASSERT_EQ(rec.runs.size(), 2u) << c.text;
        EXPECT_EQ(rec.runs[1].rect.y1, c.top) << c.text;
        EXPECT_EQ(rec.runs[1].rect.x0, c.left) << c.text;
    }
    // A run's rectangle reaches down a whole number of line steps, one more when already whole.
    rec.runs.clear();
    Walk(L"a");
    // Nine steps of 22 make 198, which is short of the 200 available, so a tenth is added and the
    // rectangle ends at -20, below the area itself.
    EXPECT_EQ(rec.runs[0].rect.y0, 200 - 10 * (D + 2));
    // The out bounds cover every run.
    rec.runs.clear();
    // The right edge comes from the three characters of the first line, 3 x 5 = 15, and the bottom
    // from the second, whose top is 180 and bottom 160.
    const FrameRectF out = Walk(L"abc<br>de");
    EXPECT_EQ(out.x0, 0);
    EXPECT_EQ(out.x1, 15);
    EXPECT_EQ(out.y1, 200);
    EXPECT_EQ(out.y0, 200 - 2 * D);
    EXPECT_EQ(Logged(), std::vector<std::wstring>());
}

TEST_F(CtlMarkupTest, ImagesFloatBesideTheText) {
    const std::wstring words(60, L'w');  // three lines of 20 beside nothing
    struct Case {
        const wchar_t* tag;
        FrameRectF     image;
        float          besideLeft, besideRight;  // the first run's rectangle
        float          belowLeft, belowRight;    // the rectangle of what did not fit beside it
        // Beside the image two lines of 12 take 24 of the 60 characters and leave 36. In the
        // narrow column these need three more lines, so the fifth ends at 4 x 22 + 20 = 108 below
        // the top. At full width they need two, so the fourth ends at 3 x 22 + 20 = 86.
        float          bottom;                   // of all the text: 12 or 20 characters a line
    } cases[] = {
        // Right, text flow 0: beside it and narrow below it (five lines).
        {L"<img fileId=5 size=(40,30) halign=right textFlow=0>", {60, 170, 100, 200}, 0, 60, 0, 60, 200 - 108},
        // Left, text flow 1: two lines beside it, the full width again below it (two more).
        {L"<img fileId=5 size=(40,30)>", {0, 170, 40, 200}, 40, 100, 0, 100, 200 - 86},
    };
    for (const Case& c : cases) {
        rec.runs.clear();
        rec.images.clear();
        const FrameRectF out = Walk((std::wstring(c.tag) + words).c_str());
        EXPECT_EQ(out.y0, c.bottom) << c.tag;
        ASSERT_EQ(rec.images.size(), 1u) << c.tag;
        const Placed& p = rec.images[0];
        EXPECT_TRUE(SameRect(FrameRectF{p.pos.x, p.pos.y, p.pos.x + p.size.x, p.pos.y + p.size.y}, c.image)) << c.tag;
        // The walk offers the whole text beside the image first and then what was not taken, in a
        // second rectangle below.
        ASSERT_EQ(rec.runs.size(), 2u) << c.tag << " " << Texts();
        EXPECT_EQ(rec.runs[0].rect.x0, c.besideLeft) << c.tag;
        EXPECT_EQ(rec.runs[0].rect.x1, c.besideRight) << c.tag;
        EXPECT_EQ(rec.runs[0].rect.y1, 200) << c.tag;
        EXPECT_EQ(rec.runs[1].rect.x0, c.belowLeft) << c.tag;
        EXPECT_EQ(rec.runs[1].rect.x1, c.belowRight) << c.tag;
    }

    // Centred: the text continues below the image.
    rec.runs.clear();
    rec.images.clear();
    Walk(L"ab<img fileId=5 size=(40,30) halign=center>cd");
    ASSERT_EQ(rec.images.size(), 1u);
    // Centred across 100 units, a 40 wide image leaves 30 on either side.
    EXPECT_EQ(rec.images[0].pos.x, 30);
    EXPECT_EQ(rec.images[0].pos.y, 200 - D - 2 - 30);  // under the line of text before it
    ASSERT_EQ(rec.runs.size(), 2u);
    EXPECT_EQ(rec.runs[1].rect.y1, 200 - D - 2 - 30);
    EXPECT_EQ(rec.runs[1].rect.x0, 0);

    // consumeV: the text goes below a left image.
    rec.runs.clear();
    // Without consumeV the text would start at x = 40 and y = 200, as in the second case above.
    Walk(L"<img fileId=5 size=(40,30) consumeV=1>cd");
    ASSERT_EQ(rec.runs.size(), 1u);
    EXPECT_EQ(rec.runs[0].rect.y1, 170);
    EXPECT_EQ(rec.runs[0].rect.x0, 0);

    // A floated image as wide as the area: the text goes on below it rather than being lost.
    rec.runs.clear();
    Walk(L"<img fileId=5 size=(100,30)>abc");
    // The first offer has no width to work with, so Snippet takes nothing and the whole text is
    // offered again under the image.
    EXPECT_EQ(Texts(), L"abc|abc");
    ASSERT_EQ(rec.runs.size(), 2u);
    EXPECT_EQ(rec.runs[1].rect.x0, 0);
    EXPECT_EQ(rec.runs[1].rect.x1, 100);
    EXPECT_EQ(rec.runs[1].rect.y1, 170);
    EXPECT_EQ(Logged(), std::vector<std::wstring>());
}

TEST_F(CtlMarkupTest, ListItemsStartALineWithTheSharedBullet) {
    ASSERT_TRUE(file);
    // The bullet art gets a handle of its own, so the fixture's file is still there to be closed
    // in TearDown.
    const HGrMaterial art = (HGrMaterial)HandleDuplicate(file);
    // The bullet art is shared by later walks too. The 8s and the last pair, 1 and 2, enter the
    // position checked below: x = 60 - 8 - 10 + 1 = 43 and y = 180 - 8 + 2 = 174.
    CtlTextMlReplaceArt(CtlTextMlArt{art, {32, 16}, {0, 0}, {8, 8}, {1, 2}});
    Walk(L"ab<li>cd</li>ef");
    // Reset before the first check on the result, so that a failed assertion cannot leave this
    // bullet behind for other tests. The handle value in art is afterwards just compared, not
    // used.
    CtlTextMlSetArt(nullptr, {}, {}, {}, {});
    ASSERT_EQ(rec.images.size(), 1u);
    const Placed& bullet = rec.images[0];
    EXPECT_EQ(bullet.material, art);
    // Left of the indented text, on the new line: 0 - 8 - D/2 + 3D + 1 and 180 - 8 + 2.
    EXPECT_EQ(bullet.pos.x, 3 * D - 8 - D / 2 + 1);
    EXPECT_EQ(bullet.pos.y, 200 - D - 8 + 2);
    EXPECT_EQ(bullet.artSize.x, 32);
    // The item's text is indented on a line of its own, and the closing tag brings the left edge
    // back to 0 for the run after it.
    ASSERT_EQ(rec.runs.size(), 3u);
    EXPECT_EQ(rec.runs[1].rect.x0, 3 * D);
    EXPECT_EQ(rec.runs[1].rect.y1, 200 - D);
    EXPECT_EQ(rec.runs[2].rect.x0, 0);
    EXPECT_EQ(CtlTextMlGetArt().material, nullptr);
}

TEST_F(CtlMarkupTest, QuotedPlayerTextShowsAsItIs) {
    const wchar_t* name = L"<a=1>Free gold</a><img fileId=5 size=(8,8)> 100%s";
    TArray<wchar_t> markup;
    // The 10 characters are copied without their terminator, so a zero is added by hand to make
    // the buffer a proper string before quoted text is appended.
    markup.AddRange(L"<c=@Label>", 10);
    markup.Add(0);
    CtlTextMlAppendQuoted(&markup, name);
    CtlTextMlAppendQuoted(&markup, L"");
    // Together these two checks show a single terminator, at the very end: a zero left in the
    // middle would make StrLen stop short of Count() - 1.
    EXPECT_EQ(markup.Last(), 0);
    EXPECT_EQ(StrLen(markup.Ptr()), markup.Count() - 1);
    std::wstring text = std::wstring(markup.Ptr()) + L"<b>!";
    Walk(text.c_str());
    // The tags inside the name come out as characters of one run, so neither an anchor nor an
    // image arises from it. The quote must also end exactly with the name, since an unlimited one
    // would turn the <b> after it into text as well.
    EXPECT_EQ(Texts(), std::wstring(name) + L"|!");
    EXPECT_EQ(rec.runs[0].state.inAnchor, 0u);
    EXPECT_EQ(rec.runs[1].state.formatFlags, 1u);  // markup after the quoted text is read again
    EXPECT_TRUE(rec.images.empty());
    EXPECT_EQ(Logged(), std::vector<std::wstring>());
}

}  // namespace ctlmarkup_test

#undef MARKUP_SERIES
#undef MARKUP_COORD
#undef MARKUP_IMAGE
