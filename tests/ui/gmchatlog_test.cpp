// The chat log: the rewrite passes over decoded lines (template links, the
// channel-11 paragraphs, the word filter kept off the markup), and the log
// window on the UI harness under a test parent: the ring of 512 items, the
// timers and fades on the manual clock, activation, the channel filters and
// time stamps, and a clicked template link reaching the game view's message.
#include "uiharness.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "vx/account/accttemplate.h"
#include "vx/chat/ctchatlog.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmchatlog.h"
#include "vx/ui/game/gmchatlogtext.h"

#include <string.h>

#include <string>
#include <vector>

namespace gmchatlog_test {

std::wstring W(const char* s) { return std::wstring(s, s + strlen(s)); }
std::string  N(const wchar_t* s) { return game::Narrow(s); }

// A valid skill template code and one of the equipment kind.
std::wstring SkillCode() {
    AccountTemplateDataSkill data = {};
    data.profPrimary = 2;
    TArray<uint8_t> bytes;
    AcctTemplateWriteSkill(data, &bytes);
    TArray<wchar_t> text;
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), &text);
    return text.Ptr();
}

uint32_t Type(const wchar_t* code, unsigned chars) {
    TArray<wchar_t> text;
    text.AddRange(code, chars);
    text.Add(0);
    TArray<uint8_t> bytes;
    AcctTemplateTextToBytes(text.Ptr(), &bytes);
    return bytes.IsEmpty() ? 2 : AcctTemplateRead(bytes.Ptr(), bytes.Count(), ACCOUNT_TEMPLATE_TYPES, nullptr, nullptr);
}

// Masks "quote" and "bad" as a player's own filter list would.
void Filter(wchar_t* text, unsigned) {
    for (const wchar_t* word : {L"quote", L"bad"})
        for (wchar_t* at = wcsstr(text, word); at; at = wcsstr(at, word))
            for (size_t i = 0; i < wcslen(word); ++i)
                *at++ = L'-';
    if (wcsstr(text, L"gone"))
        *text = 0;
}

std::string Rewrite(uint32_t channel, const std::wstring& decoded, std::string* links = nullptr) {
    TArray<wchar_t> text;
    text.AddRange(decoded.c_str(), (unsigned)decoded.size());
    text.Add(0);
    GmChatRewriteEnv env = {};
    env.nameColor = 7;
    env.disclaimers[0] = L"S:";
    env.disclaimers[1] = nullptr;
    env.templateType = Type;
    env.filter = Filter;
    TArray<GmChatTemplateLink> made;
    GmChatLogRewrite(channel, &text, env, &made);
    if (links) {
        links->clear();
        for (const GmChatTemplateLink& l : made)
            *links += std::to_string(l.id) + ":" + std::to_string(l.type) + ":" + N(l.name.Ptr()) + ";";
    }
    return N(text.Ptr());
}

// Template groups become links 2, 3, ...; a malformed or invalid group ends
// the scan and stays literal with all after it; channels 3 and 12 get none;
// channel 11 loses each "<p>".
TEST(GmChatLogTextTest, TemplateLinksAndLiteralBodies) {
    const std::string code = N(SkillCode().c_str());
    const std::wstring wcode = SkillCode();
    const std::string link2 = "<a=2 color=@Quest>[<quote=2>S:</a><a=2 color=7><quote=4>Fire</a><a=2 color=@Quest>]</a>";
    const std::string link3 = "<a=3 color=@Quest>[<quote=2>S:</a><a=3 color=7><quote=3>Ice</a><a=3 color=@Quest>]</a>";
    const struct {
        uint32_t    channel;
        std::wstring body;
        std::string expected, links;
    } rows[] = {
        {1, L"see [Fire;" + wcode + L"]", "P:<quote=4>see " + link2, "2:0:Fire;"},
        {1, L"[Fire;" + wcode + L"] or [Ice;" + wcode + L"]!", link2 + "<quote=4> or " + link3 + "<quote=1>!",
         "2:0:Fire;3:0:Ice;"},
        {1, L"[;" + wcode + L"] x", "P:<quote=" + std::to_string(5 + code.size()) + ">[;" + code + "] x", ""},
        {1, L"[Fire;] x", "P:<quote=9>[Fire;] x", ""},
        {1, L"[Fire;" + wcode, "P:<quote=" + std::to_string(6 + code.size()) + ">[Fire;" + code, ""},
        {1, L"[Fire;zz!] [Ice;" + wcode + L"]",
         "P:<quote=" + std::to_string(17 + code.size()) + ">[Fire;zz!] [Ice;" + code + "]", ""},
        {3, L"[Fire;" + wcode + L"]", "P:<quote=" + std::to_string(7 + code.size()) + ">[Fire;" + code + "]", ""},
        {12, L"[Fire;" + wcode + L"]", "P:<quote=" + std::to_string(7 + code.size()) + ">[Fire;" + code + "]", ""},
        {11, L"one<p>two<p>three", "P:<quote=3>one<quote=3>two<quote=5>three", ""},
        // Other players' text never becomes markup, whatever it holds or the
        // filter makes of it; a suppressed message empties the line.
        {1, L"<a=1 color=@Quest>x</a>", "P:<quote=23><a=1 color=@Quest>x</a>", ""},
        {1, L"a quote <quote=2>b", "P:<quote=18>a ----- <-----=2>b", ""},
        {1, L"bad [Fire;" + wcode + L"]", "P:<quote=4>--- " + link2, "2:0:Fire;"},
        {1, L"all gone", "", ""},
    };
    for (const auto& row : rows) {
        std::string links;
        std::string expected = row.expected;
        if (expected.rfind("P:", 0) != 0 && !expected.empty())
            expected = "P:" + expected;
        EXPECT_EQ(Rewrite(row.channel, L"P:<quote>" + row.body, &links), expected) << N(row.body.c_str());
        EXPECT_EQ(links, row.links) << N(row.body.c_str());
    }
    EXPECT_EQ(Rewrite(1, L"no marker [Fire;" + wcode + L"]"), "no marker [Fire;" + code + "]");
}

class GmChatLogTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        ChatLogCreate();
        parent = FrameCreate(0, 0, 12, nullptr, 0, nullptr);
        FrameSetRect(parent, {0, 0}, {400, 300});
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        ChatLogDestroy();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Create() {
        log = FrameCreate(parent, 0, GMCHAT_CHILD_LOG, GmChatLogProc, 0, L"Log");
        FrameSetRect(log, {0, 0}, {400, 300});
        Pass();
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(log, GMCHAT_LOG_CHILD_VIEW)); }
    FrameId Item(int32_t code) const { return CtlFrameListGetItemFrameId(List(), code); }
    std::string Coded(int32_t code) const {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(Item(code), 0), &coded);
        return game::CodedTree(coded.Ptr());
    }
    static void Line(uint32_t channel, const char* text) {
        const std::wstring w = W(text);
        const UiMsgChatLine m = {channel, TextEncodeParams(8, TEXT_PARAM_STR1, w.c_str(), 0)};
        UiMsgBroadcast<UI_MSG_CHAT_LINE>(&m);
    }
    std::vector<int32_t> Order() const {
        std::vector<int32_t> codes;
        int32_t code = 0;
        for (FrameId i = CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_RELATION_FIRST, 0, &code); i;
             i = CtlFrameListGetRelatedItem(List(), CTL_FRAMELIST_RELATION_NEXT, code, &code))
            codes.push_back(code);
        return codes;
    }

    FrameId parent = 0, log = 0;
};

// The ring replays at creation and recycles the oldest item: 600 lines keep
// 512 items, in list order 88..511 then 0..87, the first showing line 89;
// channel 7 never enters.
TEST_F(GmChatLogTest, RingOf512RecyclesTheOldest) {
    ChatLogAdd(TextEncodeParams(8, TEXT_PARAM_STR1, L"kept", 0), 2);
    Create();
    EXPECT_EQ(Coded(0), "1 + 8(s1='kept')");
    for (int i = 2; i <= 600; ++i)
        Line(2, ("line " + std::to_string(i)).c_str());
    Line(7, "error");
    const std::vector<int32_t> order = Order();
    ASSERT_EQ(order.size(), 512u);
    EXPECT_EQ(order.front(), 88);
    EXPECT_EQ(order[511 - 88], 511);
    EXPECT_EQ(order[512 - 88], 0);
    EXPECT_EQ(order.back(), 87);
    EXPECT_EQ(Coded(88), "1 + 8(s1='line 89')");
    EXPECT_EQ(Coded(87), "1 + 8(s1='line 600')");
}

// A line stays at full opacity for 18.5 s and fades to nothing by 21 s;
// activation shows every line at once; flag 9 hides channels 1 and 11 and
// clearing it shows them again; flag 86 stamps every line, old ones too.
TEST_F(GmChatLogTest, TimersActivationFiltersAndStamps) {
    Create();
    Line(1, "hello");
    Line(2, "there");
    Pass();
    for (int i = 0; i < 184; ++i)
        Pass(100);
    EXPECT_EQ(FrameGetOpacity(Item(0)), 1.0f) << "18.4 s";
    for (int i = 0; i < 2; ++i)
        Pass(100);
    EXPECT_LT(FrameGetOpacity(Item(0)), 1.0f) << "fading from 18.5 s";
    for (int i = 0; i < 25; ++i)
        Pass(100);
    EXPECT_EQ(FrameGetOpacity(Item(0)), 0.0f) << "21 s";

    FrameSendMsg(log, GMCHAT_LOG_MSG_ACTIVATE, (const void*)1, nullptr);
    EXPECT_EQ(FrameGetOpacity(Item(0)), 1.0f);
    PrefSetFlag(9, 1);
    EXPECT_EQ(ChatLogIsTypeHidden(1), true);
    EXPECT_FALSE(CtlFrameListIsItemShown(List(), 0)) << "channel 1 hidden";
    EXPECT_TRUE(CtlFrameListIsItemShown(List(), 1));
    PrefSetFlag(9, 0);
    EXPECT_TRUE(CtlFrameListIsItemShown(List(), 0));

    PrefSetFlag(86, 1);
    EXPECT_EQ(Coded(0).rfind("100270(s1='3372220415',", 0), 0u) << Coded(0);
    Line(2, "later");
    EXPECT_EQ(Coded(2).rfind("100270(", 0), 0u);
}

// A clicked template link broadcasts the template request with the link's
// type, code and name; a clicked sender name goes to the log's parent.
TEST_F(GmChatLogTest, ClickedLinks) {
    Create();
    Line(2, "x");
    Pass();
    const FrameId text = FrameGetChild(Item(0), 0);
    const std::wstring decoded = L"<a=1>Orla</a>: <quote>take [Storm;" + SkillCode() + L"]";
    ASSERT_TRUE(Deliver(text, decoded.c_str(), 0) || Deliver(text, decoded.c_str(), 1));
    Pass();
    record.Take();
    FrameNotify(text, CTL_TEXTML_NOTIFY_ANCHOR, 2, 0);
    EXPECT_EQ(record.Take("ui TemplateRequest"),
              std::vector<std::string>{"ui TemplateRequest 0 0 " + N(SkillCode().c_str()) + " Storm"});
}

}  // namespace gmchatlog_test
