// The score windows on the window harness, fed from the server's messages
// through the codec: the history graph's bands (checked against the
// reference model tests/ui/scoreband_model.py), labels and scrolling inside
// the chart the game view opens from its dialog table, the summary the view
// makes as its child 100, and the score boxes in the mission status
// window's panel.
#include "gmmissionfixture.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmmissionstatus.h"
#include "vx/ui/game/score/score.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

namespace score_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

// ---- The band geometry ---------------------------------------------------------------------

std::vector<uint32_t> Flat(uint32_t n, uint32_t v) { return std::vector<uint32_t>(n, v); }
std::vector<uint32_t> Rising(uint32_t n) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i)
        s.push_back(i * 300 / (n - 1));  // the last values past 255 count as 255
    return s;
}
std::vector<uint32_t> ZigZag(uint32_t n) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i < n; ++i)
        s.push_back(i % 2 ? 200 : 40);
    return s;
}

struct Band {
    std::vector<ScoreBandVertex> vertices;
    std::vector<uint16_t>        indices;
};
// The band of samples[first ...] with guard words after both buffers.
Band Build(const std::vector<uint32_t>& samples, uint32_t first, float w, float h) {
    uint32_t v = 0, i = 0;
    ScoreBandBudget((uint32_t)samples.size(), first, w, &v, &i);
    Band b;
    b.vertices.assign(v + 1, ScoreBandVertex{-7, -7, -7, -7, -7});
    b.indices.assign(i + 1, 0xBEEF);
    if (v)
        ScoreBandBuild(samples.data() + first, (uint32_t)samples.size() - first, first * 2, w, h, b.vertices.data(),
                       b.indices.data());
    EXPECT_EQ(b.vertices.back().x, -7) << "no vertex past the budget";
    EXPECT_EQ(b.indices.back(), 0xBEEF) << "no index past the budget";
    b.vertices.pop_back();
    b.indices.pop_back();
    return b;
}

// The budgets: 3m - 2 vertices for the m samples in view (at most the
// view's whole width, and what 16-bit indices reach), 3 x that - 6 indices.
TEST(ScoreBandTest, BudgetsFollowTheSamplesInView) {
    const struct {
        uint32_t samples, first;
        float    width;
        uint32_t vertices, indices;
    } rows[] = {
        {2000, 0, 512, 1534, 4596}, {2000, 0, 512.9f, 1534, 4596}, {300, 0, 512, 898, 2688},
        {300, 290, 512, 28, 78},    {2, 0, 512, 4, 6},            {1, 0, 512, 0, 0},
        {5, 4, 512, 0, 0},          {5, 9, 512, 0, 0},            {0, 0, 512, 0, 0},
        {100000, 0, 100000, 65533, 196593}, {10, 0, NAN, 0, 0},   {10, 0, -4, 0, 0},
    };
    for (const auto& r : rows) {
        uint32_t v = 1, i = 1;
        ScoreBandBudget(r.samples, r.first, r.width, &v, &i);
        EXPECT_EQ(v, r.vertices) << r.samples << " from " << r.first << " in " << r.width;
        EXPECT_EQ(i, r.indices) << r.samples << " from " << r.first << " in " << r.width;
    }
}

// Flat, rising and zig-zag series: the band's edge points straddle each
// sample at y = 12 + v / 255 x (h - 12), 1.5 units off on either side,
// every written index names a written vertex, and the tables go to the
// reference model, which rebuilds every vertex to 1e-4.
TEST(ScoreBandTest, BandsStraddleTheSamplesAndMatchTheModel) {
    const struct {
        const char*           name;
        std::vector<uint32_t> samples;
        uint32_t              first;
        float                 w, h;
    } cases[] = {
        {"flat", Flat(40, 128), 0, 512, 256},
        {"rising", Rising(40), 0, 512, 256},
        {"zigzag", ZigZag(40), 0, 512, 256},
        {"zigzag-scrolled", ZigZag(60), 17, 30, 200},
        {"wide", ZigZag(700), 0, 512, 256},
    };
    std::string table;
    char line[160];
    for (const auto& c : cases) {
        const Band b = Build(c.samples, c.first, c.w, c.h);
        const uint32_t m = std::min<uint32_t>((uint32_t)c.samples.size() - c.first, (uint32_t)c.w);
        ASSERT_EQ(b.vertices.size(), 3 * m - 2) << c.name;
        for (uint16_t index : b.indices)
            ASSERT_LT(index, b.vertices.size()) << c.name;
        for (uint32_t k = 0; k < m; ++k) {
            const uint32_t at = k ? 2 + 3 * (k - 1) : 0;
            const ScoreBandVertex& u = b.vertices[at];
            const ScoreBandVertex& l = b.vertices[at + 1];
            const float v = (float)std::min<uint32_t>(c.samples[c.first + k], 255);
            EXPECT_NEAR((u.y + l.y) / 2, 12 + v / 255 * (c.h - 12), 1e-3) << c.name << " sample " << k;
            EXPECT_NEAR((u.x + l.x) / 2, c.first * 2 + k * 32.0f / 15, 1e-3) << c.name << " sample " << k;
            EXPECT_NEAR(hypotf(u.x - l.x, u.y - l.y), 3, 1e-3) << c.name << " sample " << k;
        }
        snprintf(line, sizeof(line), "case %s %u %g %g %u", c.name, c.first, (double)c.w, (double)c.h,
                 (unsigned)c.samples.size());
        table += line;
        for (uint32_t s : c.samples)
            table += " " + std::to_string(s);
        table += "\n";
        for (const ScoreBandVertex& v : b.vertices) {
            snprintf(line, sizeof(line), "v %.6f %.6f\n", (double)v.x, (double)v.y);
            table += line;
        }
        for (size_t i = 0; i < b.indices.size(); i += 3) {
            snprintf(line, sizeof(line), "t %u %u %u\n", b.indices[i], b.indices[i + 1], b.indices[i + 2]);
            table += line;
        }
    }
    ASSERT_TRUE(uih::WriteBesideProgram(L"scoreband", L"bands.txt", table));
}

TEST(ScoreBandTest, LabelsReadMinutesThenHours) {
    const struct {
        uint32_t    seconds;
        const char* text;
    } rows[] = {{0, "00:00"}, {30, "00:30"}, {3570, "59:30"}, {3600, "1:00:00"}, {36630, "10:10:30"}};
    for (const auto& r : rows) {
        wchar_t text[16];
        ScoreHistoryLabel(r.seconds, text);
        EXPECT_EQ(game::Narrow(text), r.text) << r.seconds;
    }
}

// ---- The windows ---------------------------------------------------------------------------

// The clients' harness with the character client's score store itself,
// where the fake only records.
class ScoreTest : public uih::CharMissionTest {
protected:
    void SetUp() override {
        CharMissionTest::SetUp();
        ScoreChartResetForTest();
        scoreLinks = LinksGet<CharCliLinks>();
        scoreLinks.scoreSetAll = CharCliScoreSetAll;
        scoreLinks.scoreAddSlice = CharCliScoreAddSlice;
        scoreSwap = new TLinksSwap<CharCliLinks>(scoreLinks);
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Frame();
        delete scoreSwap;
        ScoreChartResetForTest();
        CharMissionTest::TearDown();
    }
    // A pass of ms on the clock with the pre-render broadcast the graph
    // rebuilds on.
    void Frame(uint32_t ms = 16) {
        TimeAdvance(ms);
        Pass(ms);
        float dt = ms / 1000.0f;
        FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &dt, nullptr);
    }
    // The whole history of teams (team, samples), one sample plotted in
    // column 2, half of it in column 0 and a quarter in column 1.
    void History(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& teams) {
        std::vector<uint32_t> values;
        uint32_t mask = 0, slices = 0;
        for (const auto& [team, samples] : teams) {
            mask |= 1u << team;
            slices = (uint32_t)samples.size();
            for (uint32_t v : samples)
                values.insert(values.end(), {v / 2, v / 4, v});
        }
        for (size_t at = 0; at < values.size(); at += 64)
            Send(MsgBuilder(190).Array(std::vector<uint32_t>(values.begin() + at,
                                                             values.begin() + std::min(values.size(), at + 64)),
                                       64));
        Send(game::charmsg::Words(192, {slices, mask}));
    }
    void Slice(uint32_t slice, uint32_t team, uint32_t v) {
        Send(MsgBuilder(190).Array({v / 2, v / 4, v}, 64));
        Send(game::charmsg::Words(193, {slice, 1u << team}));
    }
    FrameId OpenView() {
        view = uih::GameViewCreate();
        EXPECT_TRUE(view);
        Frame();
        return view;
    }
    FrameId OpenChart() {
        if (!view)
            OpenView();
        const FrameId chart = GmViewShowFloatingDialog(view, GMVIEW_DLG_SCORE_CHART, true, 0);
        EXPECT_TRUE(chart);
        if (chart)
            FrameSetRect(chart, {100, 100}, {560, 360});
        Frame();
        Frame();
        return chart;
    }
    static FrameId Graph(FrameId chart) { return FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY); }
    static FrameId Bar(FrameId chart) { return FrameGetChild(chart, SCORE_CHART_CHILD_SCROLL); }
    static ScoreHistoryInfo Info(FrameId graph) {
        ScoreHistoryInfo info = {};
        FrameSendMsg(graph, SCORE_HISTORY_MSG_INSPECT, nullptr, &info);
        return info;
    }
    static int32_t Position(FrameId chart) {
        int32_t p = -1;
        FrameSendMsg(Bar(chart), CTL_SCROLL_MSG_GET_POS, nullptr, &p);
        return p;
    }
    static int32_t Maximum(FrameId chart) {
        CtlScrollRange r = {-1, -1};
        FrameSendMsg(Bar(chart), CTL_SCROLL_MSG_GET_RANGE, nullptr, &r);
        return r.max;
    }
    static void BarNotify(FrameId chart, uint32_t notifyId, uintptr_t data = 0) {
        FrameNotify(Bar(chart), notifyId, data, 0);
    }
    static float GraphWidth(FrameId chart) {
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(Graph(chart), nullptr, &size, nullptr, nullptr);
        return size.x;
    }
    CharCliLinks      scoreLinks = {};
    TLinksSwap<CharCliLinks>* scoreSwap = nullptr;
    FrameId           view = 0;
};

// The chart the view opens from its dialog table plots every team of the
// history: team 9 in colour 7's colour at alpha 192; its extent max(0, 2n -
// floor(w)) becomes the bar's range, which the view follows to the end.
TEST_F(ScoreTest, TheChartPlotsEveryTeamAndFollowsTheEnd) {
    History({{1, Flat(300, 100)}, {2, Rising(300)}, {9, ZigZag(300)}});
    const FrameId chart = OpenChart();
    ASSERT_TRUE(chart);
    EXPECT_TRUE(FrameGetChild(chart, SCORE_CHART_CHILD_DROPLIST));
    const FrameId graph = Graph(chart);
    ASSERT_TRUE(graph);
    ScoreHistoryInfo info = Info(graph);
    ASSERT_EQ(info.seriesCount, 3u);
    EXPECT_EQ(info.series[0], 1u);
    EXPECT_EQ(info.series[2], 9u);
    EXPECT_EQ(info.column, 2u) << "the first choice";

    const float w = GraphWidth(chart);
    ASSERT_GT(w, 100);
    const int32_t extent = std::max(0, 600 - (int32_t)w);
    EXPECT_EQ(Maximum(chart), extent + SCORE_CHART_LINE);
    EXPECT_GT(Position(chart), 0) << "the first extent is followed";
    EXPECT_EQ(Info(graph).scroll, (uint32_t)Position(chart) & ~1u) << "the graph stands where the bar does";

    // A slice while at the end: the view keeps following.
    const int32_t before = Position(chart);
    Slice(300, 1, 50);
    Frame();
    EXPECT_EQ(Maximum(chart), extent + 2 + SCORE_CHART_LINE);
    EXPECT_GE(Position(chart), before);
    EXPECT_EQ(Info(graph).scroll, (uint32_t)Position(chart) & ~1u);

    // Drawn: the background, the grid, the labels in view and three bands
    // of 3m - 2 vertices each.
    recorder->drawn.clear();
    Frame();
    info = Info(graph);
    EXPECT_EQ(info.renderCount, 2 + info.labelsInView + 3);
    const uint32_t first = info.scroll / 2;
    unsigned bands[2] = {0, 0};  // of 300 samples, of 301
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t m = std::min<uint32_t>(300 + k - first, (uint32_t)w);
        for (const DdiDrawnGeometry& g : recorder->drawn)
            if (g.dynamic && g.vertexCount == 3 * m - 2 && g.indexCount == 9 * m - 12)
                ++bands[k];
    }
    EXPECT_EQ(bands[0], 2u) << "teams 2 and 9";
    EXPECT_EQ(bands[1], 1u) << "team 1 with the added slice";
}

TEST_F(ScoreTest, TeamColoursTakeTheLastColourPastSeven) {
    EXPECT_EQ(ConstColorGetArgb(9), ConstColorGetArgb(7));
    History({{9, Flat(10, 1)}});
    const FrameId chart = OpenChart();
    ASSERT_TRUE(chart);
    EXPECT_EQ(Info(Graph(chart)).series[0], 9u);
    EXPECT_EQ(Log().find("Assertion"), std::string::npos);
}

// Arrows move 32 units and pages 128, a drag sets the position; every
// move stops at 0 and at the maximum, and the graph stands where the bar
// does.  Once the user scrolled back, a longer history widens the range
// but the view stays.
TEST_F(ScoreTest, ScrollingStopsAtTheEndsAndTheViewStaysWhereTheUserLeftIt) {
    History({{3, ZigZag(1000)}});
    const FrameId chart = OpenChart();
    ASSERT_TRUE(chart);
    const FrameId graph = Graph(chart);
    const int32_t maximum = Maximum(chart);
    const int32_t end = Position(chart);
    ASSERT_GT(maximum, 300);
    BarNotify(chart, CTL_SCROLL_NOTIFY_POSITION, 0);
    EXPECT_EQ(Position(chart), 0);
    const struct {
        uint32_t notify;
        int32_t  to;
    } steps[] = {
        {CTL_SCROLL_NOTIFY_LINE_MIN, 0},     {CTL_SCROLL_NOTIFY_LINE_MAX, 32},  {CTL_SCROLL_NOTIFY_PAGE_MAX, 160},
        {CTL_SCROLL_NOTIFY_PAGE_MIN, 32},    {CTL_SCROLL_NOTIFY_PAGE_MIN, 0},   {CTL_SCROLL_NOTIFY_LINE_MAX, 32},
    };
    for (const auto& s : steps) {
        BarNotify(chart, s.notify);
        EXPECT_EQ(Position(chart), s.to) << s.notify;
        EXPECT_EQ(Info(graph).scroll, (uint32_t)s.to);
    }
    BarNotify(chart, CTL_SCROLL_NOTIFY_POSITION, (uintptr_t)(uint32_t)-40);
    EXPECT_EQ(Position(chart), 0) << "a drag past the start";
    EXPECT_EQ(Info(graph).scroll, 0u);
    BarNotify(chart, CTL_SCROLL_NOTIFY_POSITION, 100000);
    EXPECT_EQ(Position(chart), end) << "a drag past the end stops where the bar ends";
    BarNotify(chart, CTL_SCROLL_NOTIFY_PAGE_MAX);
    EXPECT_EQ(Position(chart), end);

    BarNotify(chart, CTL_SCROLL_NOTIFY_POSITION, 64);
    Slice(1000, 3, 80);
    EXPECT_EQ(Maximum(chart), maximum + 2);
    EXPECT_EQ(Position(chart), 64);
    EXPECT_EQ(Info(graph).scroll, 64u);
}

// Scrolling across an hour builds the 121 labels from 00:00 to 1:00:00
// once each, whichever way it goes; a view shows 17 of them.
TEST_F(ScoreTest, LabelsAreBuiltOncePerTime) {
    History({{1, Flat(4000, 10)}});
    const FrameId graph = Control(Parent(), ScoreHistoryProc, 0, {0, 0}, {512, 256}, 0, 2);
    Frame();
    const uint32_t last = 3840 - 512;  // the view whose right edge shows 1:00:00
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t p = 0; p <= last; p += 2)
            FrameSendMsg(graph, SCORE_HISTORY_MSG_SCROLL, (const void*)(uintptr_t)(pass ? last - p : p), nullptr);
    FrameSendMsg(graph, SCORE_HISTORY_MSG_SCROLL, (const void*)(uintptr_t)(3808 - 512), nullptr);
    const ScoreHistoryInfo info = Info(graph);
    EXPECT_EQ(info.labelsBuilt, 121u);
    EXPECT_EQ(info.labelsInView, 17u);
    EXPECT_EQ(info.firstLabelSeconds, (3808u - 512) * 30 / 32);
}

// Hiding a series leaves it out of the drawing and keeps its band: shown
// again it draws the same vertices.  A series index past the count is
// refused without a write.
TEST_F(ScoreTest, HiddenSeriesKeepTheirBands) {
    History({{1, Rising(200)}, {2, ZigZag(200)}});
    const FrameId chart = OpenChart();
    ASSERT_TRUE(chart);
    const FrameId graph = Graph(chart);
    // The bands drawn in a pass: the geometry of 3m - 2 vertices and 9m - 12
    // indices for the m samples in view.
    auto bands = [&] {
        recorder->drawn.clear();
        Frame();
        const uint32_t m = std::min<uint32_t>(200 - Info(graph).scroll / 2, (uint32_t)GraphWidth(chart));
        std::vector<std::vector<uint8_t>> out;
        for (const DdiDrawnGeometry& g : recorder->drawn)
            if (g.dynamic && g.vertexCount == 3 * m - 2 && g.indexCount == 9 * m - 12)
                out.push_back(g.vertices);
        std::sort(out.begin(), out.end());  // the device orders a call's models by material
        return out;
    };
    const auto both = bands();
    ASSERT_EQ(both.size(), 2u);
    const ScoreSeriesVisible hide = {1, 0}, show = {1, 1};
    FrameSendMsg(chart, SCORE_HISTORY_MSG_SERIES_VISIBLE, &hide, nullptr);
    const auto one = bands();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0] == both[0] || one[0] == both[1]);
    EXPECT_NE(both[0], both[1]);
    FrameSendMsg(chart, SCORE_HISTORY_MSG_SERIES_VISIBLE, &show, nullptr);
    EXPECT_EQ(bands(), both);

    const ScoreSeriesVisible past = {2, 0};
    FrameSendMsg(chart, SCORE_HISTORY_MSG_SERIES_VISIBLE, &past, nullptr);
    EXPECT_NE(Log().find("series 2 of 2 refused"), std::string::npos);
    EXPECT_EQ(Info(graph).seriesCount, 2u);
    EXPECT_EQ(bands(), both);
}

// The drop list chooses the plotted score, kept for the program's run: a
// chart opened again selects it and plots it.
TEST_F(ScoreTest, TheChosenScoreOutlivesTheChart) {
    History({{1, Rising(50)}});
    FrameId chart = OpenChart();
    ASSERT_TRUE(chart);
    const FrameId list = FrameGetChild(chart, SCORE_CHART_CHILD_DROPLIST);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    EXPECT_EQ(ScoreChartGetColumn(), 0u);
    EXPECT_EQ(Info(Graph(chart)).column, 0u);
    GmViewShowFloatingDialog(view, GMVIEW_DLG_SCORE_CHART, false, 0);
    Frame();
    chart = OpenChart();
    ASSERT_TRUE(chart);
    EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(chart, SCORE_CHART_CHILD_DROPLIST)), 1);
    EXPECT_EQ(Info(Graph(chart)).column, 0u);
}

// ---- The summary ---------------------------------------------------------------------------

class ScoreSummaryTest : public ScoreTest {
protected:
    void Summary(uint32_t a, const std::wstring& left, uint32_t b, const std::wstring& right) {
        Send(std::move(MsgBuilder(191).U32(a).U32(b).U32(0).Text(left.c_str(), 128).Text(right.c_str(), 128)));
        Frame();
    }
    FrameId Child(int32_t code) const {
        const FrameId summary = FrameGetChild(view, GMVIEW_CHILD_SCORE_SUMMARY);
        return summary ? FrameGetChild(summary, code) : 0;
    }
    static std::string TextOf(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
};

// Both colour ids 0: one centred white text, and later changes flash nothing.
TEST_F(ScoreSummaryTest, WithoutColoursOneCentredWhiteText) {
    OpenView();
    Summary(0, game::Coded(L"Round one"), 0, L"");
    const FrameId summary = FrameGetChild(view, GMVIEW_CHILD_SCORE_SUMMARY);
    ASSERT_TRUE(summary) << "the first summary makes child 100";
    const FrameId centre = Child(SCORE_SUMMARY_CHILD_CENTRE);
    ASSERT_TRUE(centre);
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_LEFT));
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_RIGHT));
    EXPECT_EQ(CtlTextGetColor(centre), 0xFFFFFFFFu);
    EXPECT_EQ(TextOf(centre), game::CodedTree(game::Coded(L"Round one").c_str()));
    Summary(0, game::Coded(L"Round two"), 0, L"");
    EXPECT_EQ(FrameGetChild(view, GMVIEW_CHILD_SCORE_SUMMARY), summary) << "fed, not made again";
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_LEFT_EFFECT));
    EXPECT_EQ(TextOf(centre), game::CodedTree(game::Coded(L"Round two").c_str()));
}

// Coloured sides: the same texts flash nothing, a changed left text flashes
// at its start (x + 12, y + h / 2) on a 1 x 1 frame; turning colourless
// takes the sides away.
TEST_F(ScoreSummaryTest, AChangedSideFlashesAtItsEnd) {
    OpenView();
    Summary(1, game::Coded(L"12"), 2, game::Coded(L"9"));
    const FrameId left = Child(SCORE_SUMMARY_CHILD_LEFT), right = Child(SCORE_SUMMARY_CHILD_RIGHT);
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_CENTRE));
    EXPECT_EQ(CtlTextGetColor(left), ConstColorGetArgb2(1));
    EXPECT_EQ(CtlTextGetColor(right), ConstColorGetArgb2(2));
    Summary(1, game::Coded(L"12"), 2, game::Coded(L"9"));
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_LEFT_EFFECT));
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_RIGHT_EFFECT));

    Vec2 pos, size;
    FrameGetLayoutInfo(left, &pos, &size, nullptr, nullptr);
    Send(std::move(MsgBuilder(191).U32(1).U32(2).U32(0).Text(game::Coded(L"13").c_str(), 128)
                       .Text(game::Coded(L"9").c_str(), 128)));
    const FrameId effect = Child(SCORE_SUMMARY_CHILD_LEFT_EFFECT);
    ASSERT_TRUE(effect);
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_RIGHT_EFFECT));
    Frame();
    Vec2 at, extent;
    FrameGetLayoutInfo(effect, &at, &extent, nullptr, nullptr);
    EXPECT_EQ(at.x, pos.x + 12);
    EXPECT_EQ(at.y, pos.y + size.y / 2);
    EXPECT_EQ(extent.x, 1);

    Summary(0, game::Coded(L"Overtime"), 0, L"");
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_LEFT));
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_RIGHT));
    EXPECT_TRUE(Child(SCORE_SUMMARY_CHILD_CENTRE));
    Summary(3, game::Coded(L"1"), 0, L"");
    EXPECT_FALSE(Child(SCORE_SUMMARY_CHILD_CENTRE)) << "coloured again: the centred text goes";
    EXPECT_TRUE(Child(SCORE_SUMMARY_CHILD_RIGHT));
    EXPECT_EQ(Log().find("Assertion"), std::string::npos) << "colour id 0 is never looked up";
}

// ---- The boxes -----------------------------------------------------------------------------

class ScoreBoxTest : public ScoreTest {
protected:
    void SetUp() override {
        ScoreTest::SetUp();
        OpenView();
        status = FrameGetChild(view, GMVIEW_CHILD_MISSION_STATUS);
        ASSERT_TRUE(status);
        panel = FrameGetChild(status, GM_STATUS_CHILD_SCORE);
        ASSERT_TRUE(panel);
    }
    // Message 421: a counter with its value, label, icon and colour.
    void Box(uint32_t id, uint32_t flags, const std::wstring& value, const std::wstring& label, uint32_t icon,
             uint32_t color = 0, uint32_t duration = 0) {
        Send(std::move(MsgBuilder(421).U32(id).U32(flags).U32(duration).Text(value.c_str(), 122).U32(0xFFFFFFFF)
                           .Text(label.c_str(), 122).U32(0xFFA0A0A0).U32(icon).U32(color)));
    }
    FrameId BoxFrame(uint32_t id) const { return FrameGetChild(panel, (int32_t)id); }
    FrameId status = 0, panel = 0;
};

// The mission client's counters become boxes of the status window's panel;
// icon kinds 11, 12, 13, 15 and 18 show no picture; a removal takes the box
// away and an id past the six the panel shows is logged.
TEST_F(ScoreBoxTest, CountersBecomeBoxesWithTheirPictures) {
    const struct {
        uint32_t kind;
        bool     icon;
    } kinds[] = {{0, true}, {10, true}, {11, false}, {12, false}, {13, false}, {14, true},
                 {15, false}, {16, true}, {17, true}, {18, false}, {200, false}};
    for (const auto& k : kinds) {
        Box(0, 0, game::Coded(L"5"), game::Coded(L"Flags"), k.kind, 3);
        const FrameId box = BoxFrame(0);
        ASSERT_TRUE(box);
        EXPECT_EQ(FrameGetChild(box, SCORE_BOX_CHILD_ICON) != 0, k.icon) << k.kind;
        EXPECT_EQ(ScoreBoxIconShown(k.kind), k.icon) << k.kind;
    }
    const FrameId box = BoxFrame(0);
    EXPECT_TRUE(FrameGetChild(box, SCORE_BOX_CHILD_VALUE));
    EXPECT_TRUE(FrameGetChild(box, SCORE_BOX_CHILD_LABEL));
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_TIMER));
    Box(0, 0, L"", L"", 18);
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_VALUE));
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_LABEL));

    Box(1, 0, game::Coded(L"1"), L"", 0, 0);  // colour id 0: the picture as drawn
    EXPECT_TRUE(FrameGetChild(BoxFrame(1), SCORE_BOX_CHILD_ICON));
    Send(game::charmsg::Words(422, {1}));
    EXPECT_FALSE(BoxFrame(1));
    Send(game::charmsg::Words(422, {4}));  // none: nothing happens
    Box(7, 0, game::Coded(L"1"), L"", 0);
    EXPECT_FALSE(BoxFrame(7));
    EXPECT_NE(Log().find("box 7"), std::string::npos);
    EXPECT_EQ(Log().find("Assertion"), std::string::npos);
}

// A changed label flashes over it; the same label does not.  A box that
// loses the tip's look is made anew without it.
TEST_F(ScoreBoxTest, ChangedLabelsFlashAndTheTipLookComesOff) {
    Box(2, SCORE_BOX_FLAG_TIP, game::Coded(L"3"), game::Coded(L"Relics"), 1, 2);
    const FrameId box = BoxFrame(2);
    ASSERT_TRUE(box);
    EXPECT_TRUE(FrameHasClass(box, UiCtlTipProc));
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_EFFECT)) << "a new box shows without effects";
    Box(2, SCORE_BOX_FLAG_TIP, game::Coded(L"4"), game::Coded(L"Relics"), 1, 2);
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_EFFECT));
    Box(2, SCORE_BOX_FLAG_TIP, game::Coded(L"4"), game::Coded(L"Relics held"), 1, 2);
    EXPECT_TRUE(FrameGetChild(box, SCORE_BOX_CHILD_EFFECT));
    Box(2, 0, game::Coded(L"4"), game::Coded(L"Relics held"), 1, 2);
    const FrameId plain = BoxFrame(2);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(FrameHasClass(plain, UiCtlTipProc));
    EXPECT_TRUE(FrameGetChild(plain, SCORE_BOX_CHILD_VALUE));
}

// A count-down box shows the mission client's remaining time, refreshed
// every half second, and stops at 0:00.
TEST_F(ScoreBoxTest, ACountDownStopsAtZero) {
    Box(0, SCORE_BOX_FLAG_TIMER, L"", game::Coded(L"Hold"), 18, 0, 2000);
    const FrameId box = BoxFrame(0);
    ASSERT_TRUE(box);
    const FrameId timer = FrameGetChild(box, SCORE_BOX_CHILD_TIMER);
    ASSERT_TRUE(timer);
    auto shown = [&] {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(timer, &coded);
        return game::CodedTree(coded.Ptr());
    };
    EXPECT_EQ(shown(), game::CodedTree(ConstTimeFormatDuration(2)));
    for (int i = 0; i < 3; ++i)
        Frame(500);
    EXPECT_EQ(shown(), game::CodedTree(ConstTimeFormatDuration(0)));
    for (int i = 0; i < 6; ++i)
        Frame(500);
    EXPECT_EQ(shown(), game::CodedTree(ConstTimeFormatDuration(0))) << "never below 0:00";
    Box(0, 0, L"", game::Coded(L"Hold"), 18);
    EXPECT_FALSE(FrameGetChild(box, SCORE_BOX_CHILD_TIMER));
}

// The panel's cells: horizontal 466 x 208 with boxes 1, 0, 2 at x 0, 158,
// 316 on the top line and box 3 centred below, each top-aligned in its
// cell; taller than wide 308 x 316.  For every set of boxes 0 to 5 and
// every arrangement no two boxes overlap.
TEST_F(ScoreBoxTest, ThePanelArrangesBoxesWithoutOverlap) {
    FrameShow(panel, 1);
    EXPECT_EQ(FrameMeasure(panel, {1000, 500}).y, 0) << "no box, no room";
    Box(4, 0, game::Coded(L"8"), L"", 2);
    EXPECT_EQ(FrameMeasure(panel, {1000, 500}).x, 466);
    EXPECT_EQ(FrameMeasure(panel, {1000, 500}).y, 208);
    EXPECT_EQ(FrameMeasure(panel, {300, 1000}).x, 308);
    EXPECT_EQ(FrameMeasure(panel, {300, 1000}).y, 316);
    EXPECT_EQ(FrameMeasure(panel, {300, 200}).x, 299);

    // Placed on its own, away from the status window's layout.
    const FrameId parent = Parent();
    const FrameId wide = Control(parent, ScoreBoxPanelProc, 0, {400, 600}, {466, 208});
    const FrameId tall = Control(parent, ScoreBoxPanelProc, 0, {100, 100}, {308, 316});
    for (uint32_t id : {0u, 1u, 2u, 3u})
        Box(id, 0, game::Coded(L"8"), game::Coded(L"Gates"), 2);
    Frame();
    const float bh = Placed(FrameGetChild(wide, 0)).y1 - Placed(FrameGetChild(wide, 0)).y0;
    const struct {
        int32_t code;
        float   x, y;
    } cells[] = {{1, 0, 108}, {0, 158, 108}, {2, 316, 108}, {3, 158, 0}};
    for (const auto& c : cells) {
        const FrameRectF r = Placed(FrameGetChild(wide, c.code));
        EXPECT_EQ(r.x0, c.x) << c.code;
        EXPECT_EQ(r.y0, c.y + 100 - bh) << c.code;
    }
    for (int32_t code : {0, 1, 2, 3}) {
        const FrameRectF r = Placed(FrameGetChild(tall, code));
        EXPECT_GE(r.x0, 0) << code;
        EXPECT_GE(r.y0, 0) << code;
        EXPECT_LE(r.x1, 308) << code;
        EXPECT_LE(r.y1, 316) << code;
    }

    for (const FrameId p : {wide, tall})
        for (const Vec2 at : {Vec2{0, 0}, Vec2{600, 500}}) {
            FrameSetRect(p, at, p == wide ? Vec2{466, 208} : Vec2{308, 316});
            for (uint32_t set = 1; set < 64; ++set) {
                for (uint32_t id = 0; id < SCORE_BOXES; ++id)
                    if (set & 1u << id)
                        Box(id, 0, game::Coded(L"8"), L"", 2);
                    else
                        Send(game::charmsg::Words(422, {id}));
                Frame();
                std::vector<FrameRectF> placed;
                for (uint32_t id = 0; id < SCORE_BOXES; ++id)
                    if (const FrameId b = FrameGetChild(p, (int32_t)id))
                        placed.push_back(Placed(b));
                for (size_t i = 0; i < placed.size(); ++i)
                    for (size_t j = i + 1; j < placed.size(); ++j) {
                        const FrameRectF& a = placed[i];
                        const FrameRectF& b = placed[j];
                        EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                            << "set " << set << " boxes " << i << " and " << j;
                    }
            }
        }
    FrameDestroy(parent);
}

}  // namespace score_test
