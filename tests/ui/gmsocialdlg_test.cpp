// The vote and announcement windows on the character client's sends, as
// the game view opens them, and the stylist's appearance correction and
// value animation.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmsocialdlg.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmsocialdlg_test {

using Strings = std::vector<std::string>;

inline std::vector<float> s_values;

int32_t ValueSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == GM_STYLIST_MSG_VALUE && payload)
        s_values.push_back(*(const float*)payload);
    return FrameDefProc(hdr, payload, reply);
}

class SocialDlgTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        view = uih::GameMapViewLinks();
        previous = LinksSet<GmViewLinks>(&view);
    }
    void TearDown() override {
        LinksSet<GmViewLinks>(previous);
        SkillTest::TearDown();
    }
    FrameId Vote(uint32_t leechOffered, const wchar_t* name = L"Orrin Vale") {
        const UiMsgVote param = {leechOffered, name};
        const FrameId f = Control(Parent(), GmVoteProc, 0, {100, 100}, {500, 500}, 74, (uintptr_t)&param);
        Pass();
        return f;
    }
    // The reason whose button is checked, -1 for none or several.
    static int32_t Checked(FrameId vote) {
        int32_t found = -1, count = 0;
        for (int32_t button = 0; button < (int32_t)GM_VOTE_REASONS; ++button)
            if (CtlBtnIsChecked(FrameGetChild(vote, button))) {
                found = GmVoteReasonOfButton((uint32_t)button);
                ++count;
            }
        return count == 1 ? found : -1;
    }
    static std::string Description(FrameId vote) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(vote, GM_VOTE_CHILD_DESCRIPTION), &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }

    GmViewLinks        view = {};
    const GmViewLinks* previous = nullptr;
};

// Without the leech reason a stored 3 shows and sends 2, and 2 is stored;
// a stored value past the reasons reads as 2; Cancel sends nothing.
TEST_F(SocialDlgTest, VoteSendsTheReasonItShows) {
    PrefSetValue(PREF_VALUE_VOTE, 3);
    FrameId f = Vote(0);
    ASSERT_TRUE(f);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(f, 5)));
    EXPECT_EQ(Checked(f), 2);
    EXPECT_EQ(Description(f), "77614");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 2u);
    record.Take();
    FrameNotify(FrameGetChild(f, GM_VOTE_CHILD_SEND), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Strings sent = record.Take("send 190");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 190 7471183 ", 0), 0u) << "the name, \"Or\" first: " << sent[0];
    EXPECT_EQ(sent[0].substr(sent[0].size() - 2), " 2") << sent[0];
    EXPECT_FALSE(FrameIsValid(f));

    // Offered, 3 stays; a click on button 2 chooses reason 4 and stores it.
    PrefSetValue(PREF_VALUE_VOTE, 3);
    f = Vote(1);
    EXPECT_EQ(Checked(f), 3);
    FrameNotify(FrameGetChild(f, 2), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Checked(f), 4);
    EXPECT_EQ(Description(f), "77618");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u);
    FrameNotify(FrameGetChild(f, GM_VOTE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsValid(f));
    EXPECT_EQ(record.Take("send 190"), Strings{});
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u) << "the stored reason stays";

    PrefSetValue(PREF_VALUE_VOTE, 9);
    f = Vote(1);
    EXPECT_EQ(Checked(f), 2);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 2u);
    FrameDestroy(f);
}

// The game view opens both from their UI messages as floating dialogs 56
// and 7; a new announcement replaces the shown one.
TEST_F(SocialDlgTest, TheGameViewOpensVoteAndAnnouncement) {
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const UiMsgVote vote = {1, L"Orrin Vale"};
    UiMsgBroadcast<UI_MSG_VOTE>(&vote);
    const FrameId v = FrameGetChild(gm, 56 + 18);
    ASSERT_TRUE(v);
    EXPECT_TRUE(FrameHasClass(v, GmVoteProc));
    EXPECT_TRUE(FrameGetChild(v, GM_VOTE_CHILD_HEADING));

    for (TextId text : {2243u, 2244u}) {
        UiMsgBroadcast<UI_MSG_ANNOUNCEMENT>(TextEncode(text));
        const FrameId a = FrameGetChild(gm, 7 + 18);
        ASSERT_TRUE(a);
        EXPECT_TRUE(FrameHasClass(a, AnnouncementFrameProc));
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(a, GM_ANNOUNCEMENT_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        ASSERT_TRUE(page);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(page, &coded);
        EXPECT_EQ(game::CodedTree(coded.Ptr()), std::to_string(text));
    }
    FrameDestroy(gm);
}

// Every row of the correction, each from a word whose other slots are
// set; a style no row names for its profession and sex is kept.
TEST(GmStylistTest, AppearanceCorrection) {
    const uint32_t rows[][4] = {
        {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},  {3, 0, 5, 3},  {3, 0, 6, 3},   {3, 0, 7, 3},
        {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3}, {3, 0, 19, 3}, {3, 1, 4, 3},   {1, 0, 0, 3},
        {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4},  {2, 1, 22, 2},
        {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},  {9, 0, 3, 2},
    };
    const auto word = [](uint32_t profession, uint32_t sex, uint32_t style) {
        return CharCliAppearanceEncode(3, profession) | CharCliAppearanceEncode(6, sex) |
               CharCliAppearanceEncode(2, style) | CharCliAppearanceEncode(0, 1) | CharCliAppearanceEncode(4, 2);
    };
    for (const auto& r : rows) {
        uint32_t w = word(r[0], r[1], r[2]);
        GmStylistFixAppearance(&w);
        EXPECT_EQ(w, word(r[0], r[1], r[3])) << r[0] << " " << r[1] << " " << r[2];
    }
    for (const uint32_t original : {word(4, 1, 19), word(3, 0, 1), word(5, 0, 19)}) {
        uint32_t w = original;
        GmStylistFixAppearance(&w);
        EXPECT_EQ(w, original);
    }
}

// Steps send the value between start and end; a step past the duration
// sends exactly the end and sets no further timer; no duration ends at once.
TEST_F(SocialDlgTest, StylistTweenEndsOnItsEndValue) {
    const FrameId f = Control(Parent(), ValueSpy, 0, {0, 0}, {10, 10});
    s_values.clear();
    GmStylistTween t = {0.5f, 0, 10, 30};
    EXPECT_FALSE(GmStylistTweenStep(f, &t, 0.125f));
    EXPECT_FALSE(GmStylistTweenStep(f, &t, 0.125f));
    EXPECT_TRUE(GmStylistTweenStep(f, &t, 0.3f));
    EXPECT_EQ(s_values, (std::vector<float>{15, 20, 30}));
    EXPECT_FLOAT_EQ(t.elapsed, 0.5f);
    for (const float duration : {0.0f, -1.0f, NAN}) {
        s_values.clear();
        GmStylistTween z = {duration, 0, 10, 30};
        EXPECT_TRUE(GmStylistTweenStep(f, &z, 0.01f));
        EXPECT_EQ(s_values, std::vector<float>{30}) << duration;
    }
    FrameDestroy(f);
}

}  // namespace gmsocialdlg_test
