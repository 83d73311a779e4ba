// The URL button and the web link: the pages they open, the web link's
// encyclopaedia addresses (whole, escaped, or refused) and its tip.
#include "uiharness.h"

#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "vx/const/constmission.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlurl.h"
#include "vx/ui/controls/uictlweblink.h"

#include <string>

namespace uiurltest {

const std::string WIKI = "http://wiki.vexholm.invalid/wiki/";

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (const wchar_t* c = text; *c; ++c)
        out += *c < 0x80 ? (char)*c : '?';
    return out;
}

std::string Address(const UiWebLinkTarget& target, unsigned chars = UI_WEBLINK_URL_CHARS) {
    std::wstring buffer(chars, L'#');
    const bool built = UiWebLinkBuildAddress(target, &buffer[0], chars);
    EXPECT_EQ(built, buffer[0] != 0);
    return built ? Narrow(buffer.c_str()) : "refused";
}

UiWebLinkTarget Guild(const wchar_t* name) { return UiWebLinkTarget{UI_WEBLINK_GUILD, 0, 0, name}; }

// The first map of the table whose type is or is not the explorable one.
uint32_t MapOfType(bool explorable) {
    for (uint32_t map = 0; map < 877; ++map)
        if ((ConstMissionGetClientData(map)->mapType == 2) == explorable)
            return map;
    ADD_FAILURE() << "no map";
    return 0;
}

TEST(UiWebLinkAddress, EachKindLinksToItsTitle) {
    UrlSetLanguage(0);
    const uint32_t explorable = MapOfType(true), mission = MapOfType(false);
    const std::string e = std::to_string(explorable), m = std::to_string(mission);
    struct Case {
        UiWebLinkTarget target;
        std::string     address;
    };
    const Case cases[] = {
        {{UI_WEBLINK_URL, 4, 0, nullptr}, "http://www.vexholm.invalid/en"},
        {{UI_WEBLINK_URL, 20, 0, nullptr}, WIKI + "Main_Page"},
        {{UI_WEBLINK_QUEST, 1439, 0, nullptr}, WIKI + "Lookup%3AQuest_1439"},
        {Guild(L"A B"), WIKI + "Guild%3AA_B"},
        {{UI_WEBLINK_MAP, 5, 0, nullptr}, WIKI + "Lookup%3AOutpost_5"},
        {{UI_WEBLINK_MAP, explorable, 0, nullptr}, WIKI + "Lookup%3AOutpost_" + e},
        {{UI_WEBLINK_MAP, explorable, 1, nullptr}, WIKI + "Lookup%3AExplorable_" + e},
        {{UI_WEBLINK_MAP, mission, 1, nullptr}, WIKI + "Lookup%3AMission_" + m},
        {{UI_WEBLINK_SKILL, 3432, 0, nullptr}, WIKI + "Lookup%3ASkill_3432"},
        {{UI_WEBLINK_PROFESSION, 10, 0, nullptr}, WIKI + "Lookup%3ASkills_for_profession_10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Address(c.target), c.address) << c.target.type << " " << c.target.value;

    wchar_t title[UI_WEBLINK_TITLE_CHARS];
    EXPECT_TRUE(UiWebLinkBuildTitle(Guild(L" Iron  Oaks "), title, UI_WEBLINK_TITLE_CHARS));
    EXPECT_EQ(Narrow(title), "Guild:_Iron__Oaks_");
}

// A guild name is the server's text: letters beyond ASCII and reserved
// characters are escaped byte by byte, a longest name of the widest units
// fits whole, and a name past the records' length or an empty one is
// refused; an address never ends inside an escape.
TEST(UiWebLinkAddress, GuildNamesAreEscapedWholeOrRefused) {
    UrlSetLanguage(0);
    EXPECT_EQ(Address(Guild(L"\u00c9cu/?#&%+")), WIKI + "Guild%3A%C3%89cu%2F%3F%23%26%25%2B");
    EXPECT_EQ(Address(Guild(L"\U0001F40D")), WIKI + "Guild%3A%F0%9F%90%8D");
    EXPECT_EQ(Address(Guild(L"\xD83D!")), WIKI + "Guild%3A%EF%BF%BD%21");  // a lone surrogate

    const std::wstring longest(UI_WEBLINK_GUILD_NAME_MAX, L'\uFFFF');
    std::string escaped;
    for (unsigned i = 0; i < UI_WEBLINK_GUILD_NAME_MAX; ++i)
        escaped += "%EF%BF%BF";
    EXPECT_EQ(Address(Guild(longest.c_str())), WIKI + "Guild%3A" + escaped);
    EXPECT_EQ(Address(Guild((longest + L"x").c_str())), "refused");
    EXPECT_EQ(Address(Guild(L"")), "refused");

    // Room for all but the last character of an escape: refused, not cut.
    const std::string whole = Address(Guild(L"A\u00e9"));
    EXPECT_EQ(whole, WIKI + "Guild%3AA%C3%A9");
    EXPECT_EQ(Address(Guild(L"A\u00e9"), (unsigned)whole.size()), "refused");
    EXPECT_EQ(Address(Guild(L"A\u00e9"), (unsigned)whole.size() + 1), whole);
}

TEST(UiWebLinkAddress, TheTipShowsTheHostOfEncyclopaediaPages) {
    struct Case {
        const wchar_t* address;
        const char*    shown;
    };
    const Case cases[] = {
        {L"http://wiki.vexholm.invalid/wiki/Lookup%3ASkill_5", "wiki.vexholm.invalid"},
        {L"HTTP://wiki.vexholm.invalid/wiki/Main_Page", "wiki.vexholm.invalid"},
        {L"http://www.vexholm.invalid/en", "www.vexholm.invalid/en"},
        {L"https://wiki.vexholm.invalid/wiki/X", "https:"},
        {L"https://account.vexholm.invalid/password-reset", "https://account.vexholm.invalid/password-reset"},
    };
    for (const Case& c : cases) {
        wchar_t text[UI_WEBLINK_URL_CHARS];
        UiWebLinkTipText(c.address, text, UI_WEBLINK_URL_CHARS);
        EXPECT_EQ(Narrow(text), c.shown) << Narrow(c.address);
    }
}

class UiUrlControlTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        UrlSetLanguage(0);
        panel = Parent();
        RecordNotifications(panel);
    }
    // The UI messages the record holds since the last call.
    std::string TakeUi() {
        std::string out;
        for (const std::string& line : record.Take())
            if (line.rfind("ui ", 0) == 0)
                out += (out.empty() ? "" : " | ") + line;
        return out;
    }
    static std::string Label(FrameId link) {
        TArray<wchar_t> text;
        FrameSendMsg(link, UI_WEBLINK_MSG_GET_LABEL, &text, nullptr);
        return text.Count() ? Narrow(text.Ptr()) : "-";
    }
    static uint32_t Available(FrameId link) {
        uint32_t available = 7;
        FrameSendMsg(link, UI_WEBLINK_MSG_GET_AVAILABLE, &available, nullptr);
        return available;
    }
    FrameId panel = 0;
};

std::string Built(int urlId) {
    wchar_t url[256];
    UrlBuild(urlId, L"", 256, url);
    return Narrow(url);
}

// Each row's label and page; a row changed by message 81 takes both.
TEST_F(UiUrlControlTest, EveryUrlButtonRowHasItsLabelAndPage) {
    struct Row {
        int      urlId;
        uint32_t text;
    };
    const Row rows[UI_URL_ROWS] = {
        {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
        {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
        {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
        {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
    };
    Asked();
    for (uint32_t row = 0; row < UI_URL_ROWS; ++row) {
        const FrameId button = Control(panel, UiCtlUrlProc, 0, {100, 100}, {200, 20}, 3, row);
        Pass();
        EXPECT_EQ(Asked(), std::to_string(rows[row].text)) << row;
        FrameSendMsg(button, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_EQ(TakeUi(), "ui OpenUrl " + Built(rows[row].urlId)) << row;
        FrameDestroy(button);
    }
    // Each click also reaches the parent.
    std::string notes;
    for (uint32_t i = 0; i < UI_URL_ROWS; ++i)
        notes += (i ? " " : "") + std::string("3:6:0");
    EXPECT_EQ(TakeNotes(), notes);

    // Row 24 then 23: one label for two pages.
    const FrameId button = Control(panel, UiCtlUrlProc, 0, {100, 100}, {200, 20}, 3, 24);
    Pass();
    Press({110, 110});
    Release({110, 110});
    FrameSendMsg(button, UI_URL_MSG_SET_ROW, (const void*)(uintptr_t)23, nullptr);
    Pass();
    EXPECT_EQ(Asked(), "87524 | 87524");
    FrameSendMsg(button, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeUi(), "ui OpenUrl " + Built(50) + " | ui OpenUrl " + Built(49));
}

// The link's setters, its label, its tip and the page a click opens; a
// guild name the link cannot address leaves it opening nothing until the
// next target.
TEST_F(UiUrlControlTest, TheWebLinkOpensTheAddressItsTipNames) {
    const FrameId link = Control(panel, UiCtlWebLinkProc, 0, {100, 100}, {200, 20}, 5);
    Pass();
    EXPECT_EQ(Asked(), "3");
    const FrameId label = FrameGetChild(link, UI_WEBLINK_CHILD_LABEL);
    ASSERT_TRUE(label);
    EXPECT_TRUE(Deliver(label, L"Site"));
    Pass();
    EXPECT_EQ(Label(link), "Site");
    EXPECT_EQ(Available(link), 1u);
    EXPECT_EQ(TakeNotes(), "5:7:0");

    struct Case {
        uint32_t    msgId;
        const void* payload;
        std::string page;
        std::string host;
    };
    static const UiWebLinkMap outpost = {5, 0};
    const Case cases[] = {
        {0, nullptr, "http://www.vexholm.invalid/en", "www.vexholm.invalid/en"},
        {UI_WEBLINK_MSG_SET_QUEST, (const void*)7, WIKI + "Lookup%3AQuest_7", "wiki.vexholm.invalid"},
        {UI_WEBLINK_MSG_SET_GUILD, L"A B", WIKI + "Guild%3AA_B", "wiki.vexholm.invalid"},
        {UI_WEBLINK_MSG_SET_MAP, &outpost, WIKI + "Lookup%3AOutpost_5", "wiki.vexholm.invalid"},
        {UI_WEBLINK_MSG_SET_SKILL, (const void*)5, WIKI + "Lookup%3ASkill_5", "wiki.vexholm.invalid"},
        {UI_WEBLINK_MSG_SET_PROFESSION, (const void*)3, WIKI + "Lookup%3ASkills_for_profession_3",
         "wiki.vexholm.invalid"},
        {UI_WEBLINK_MSG_SET_URL, (const void*)11, "https://account.vexholm.invalid/password-reset",
         "https://account.vexholm.invalid/password-reset"},
    };
    for (const Case& c : cases) {
        if (c.msgId)
            FrameSendMsg(link, c.msgId, c.payload, nullptr);
        MoveTo({500, 500});
        Pass();
        Asked();
        MoveTo({110, 110});
        Pass();
        EXPECT_EQ(Asked(), "8(s1='" + c.host + "')") << c.page;
        Press({110, 110});
        Release({110, 110});
        EXPECT_EQ(TakeUi(), "ui OpenUrl " + c.page);
    }
    EXPECT_EQ(TakeNotes(), "");

    // Refused: the parent hears the page is gone, the tip and the click are.
    FrameSendMsg(link, UI_WEBLINK_MSG_SET_GUILD, std::wstring(UI_WEBLINK_GUILD_NAME_MAX + 1, L'x').c_str(), nullptr);
    EXPECT_EQ(TakeNotes(), "5:6:0");
    EXPECT_EQ(Available(link), 0u);
    EXPECT_FALSE(FrameHasTip(label));
    FrameSendMsg(label, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeUi(), "");
    Asked();
    FrameSendMsg(link, UI_WEBLINK_MSG_SET_GUILD, L"Oaks", nullptr);
    EXPECT_EQ(TakeNotes(), "5:6:1");
    Pass();
    EXPECT_EQ(Asked(), "8(s1='wiki.vexholm.invalid')");  // the mouse is still over it

    // The label: a coded text of the caller's, reported when decoded.
    FrameSendMsg(link, UI_WEBLINK_MSG_SET_LABEL, TextEncode(4), nullptr);
    Pass();
    EXPECT_EQ(Asked(), "4");
    EXPECT_TRUE(Deliver(label, L"Oaks page"));
    EXPECT_EQ(Label(link), "Oaks page");
    EXPECT_EQ(TakeNotes(), "5:7:0");
}

// The label fills the link; with the tall style the link is 8 higher.
TEST_F(UiUrlControlTest, TheLinkMeasuresItsLabel) {
    const FrameId plain = Control(panel, UiCtlWebLinkProc, 0, {100, 100}, {200, 30}, 1);
    const FrameId tall = Control(panel, UiCtlWebLinkProc, UI_WEBLINK_STYLE_TALL, {100, 200}, {200, 30}, 2);
    Pass();
    for (FrameId link : {plain, tall})
        EXPECT_TRUE(Deliver(FrameGetChild(link, UI_WEBLINK_CHILD_LABEL), L"Lookup"));
    Pass();
    const Vec2 label = FrameMeasureUnbounded(FrameGetChild(plain, UI_WEBLINK_CHILD_LABEL));
    EXPECT_GT(label.x, 0);
    const Vec2 a = FrameMeasureUnbounded(plain), b = FrameMeasureUnbounded(tall);
    EXPECT_EQ(a.x, label.x);
    EXPECT_EQ(a.y, label.y);
    EXPECT_EQ(b.x, label.x);
    EXPECT_EQ(b.y, label.y + 8);
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(FrameGetChild(plain, UI_WEBLINK_CHILD_LABEL), nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.y, 30);
}

}  // namespace uiurltest

namespace uiurltest {

using uih::UiStartTest;

// Under the program's own Root frame, a web link's page reaches the browser
// through the root's page handling and the program's links.
TEST_F(UiStartTest, AWebLinkOpensItsPageThroughTheProgramsRoot) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 0);
    const FrameId link = FrameCreate(root, 0, 20, UiCtlWebLinkProc, 0, nullptr);
    ASSERT_TRUE(link);
    FrameSendMsg(link, UI_WEBLINK_MSG_SET_SKILL, (const void*)5, nullptr);
    record.Take();
    FrameSendMsg(FrameGetChild(link, UI_WEBLINK_CHILD_LABEL), CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    bool opened = false;
    for (const std::string& line : record.Take())
        opened |= line == "open " + WIKI + "Lookup%3ASkill_5";
    EXPECT_TRUE(opened);
    FrameDestroy(link);
}

}  // namespace uiurltest
