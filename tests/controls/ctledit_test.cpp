// The edit box: typing through the style filters, keys, clipboard, focus,
// the hint, password boxes, single-line scrolling, the multi-line window of
// lines with its scroll bar, and the input method through synthetic events
// and a fake OS layer.
#include "ctleditfixture.h"
#include "ctlfixture.h"

#include "base/rtl/err.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimewnd.h"
#include "engine/frame/frinput.h"

#include <windows.h>
#include <string.h>

namespace ctledit_test {

using ctledit_fixture::Text;
using ctledit_fixture::Type;

// ---- the fake OS layer and a skin class that records -------------------------------------

struct FakeOs {
    std::wstring              clipboard;
    bool                      capsLock = false;
    std::vector<std::string>  log;  // commands and hand-overs, in order
    std::vector<std::wstring> imeTexts;
};
FakeOs* g_os = nullptr;

wchar_t* ClipGet(unsigned maxChars, TArray<wchar_t>* text) {
    text->Clear();
    std::wstring t = g_os->clipboard.substr(0, maxChars ? maxChars - 1 : 0);
    text->AddRange(t.c_str(), (unsigned)t.size() + 1);
    return text->Ptr();
}
void ClipSet(const wchar_t* text) { g_os->clipboard = text; }
void ImeText(const wchar_t* text, unsigned units) {
    g_os->imeTexts.push_back(std::wstring(text, units ? units - 1 : 0));
    g_os->log.push_back("text");
}
void ImeSel(unsigned c, unsigned a, unsigned b) {
    g_os->log.push_back("sel " + std::to_string(c) + "," + std::to_string(a) + "," + std::to_string(b));
}
void ImeRect(int l, int t, int r, int b) {
    g_os->log.push_back("rect " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                        std::to_string(b));
}
bool ImeCmd(uint32_t op, uint32_t a, uint32_t b) {
    g_os->log.push_back("cmd " + std::to_string(op) + (op == 3 || op == 4 ? " " + std::to_string(a) : ""));
    (void)b;
    return true;
}
void ImeStatus(uint32_t, uint32_t mode) { g_os->log.push_back("status " + std::to_string(mode)); }
int KeyState(uint32_t key) { return key == CTL_KEY_CAPSLOCK && g_os->capsLock; }
void PageKey(bool down) { g_os->log.push_back(down ? "pagedown" : "pageup"); }
const CtlEditOs s_fakeOs = {ClipGet, ClipSet, ImeText, ImeSel, ImeRect, ImeCmd, ImeStatus, KeyState, PageKey};

// What a skin class above the box saw: elements "kind/state" and text draws.
struct Skin {
    std::vector<std::string> elements;
    std::vector<FrameRectF>  rects;
    std::vector<std::wstring> texts;
    std::vector<FrameRectF>  textRects;
    uintptr_t warningParam = 0;
    FrameProc scrollProc = nullptr;
    void Clear() {
        elements.clear();
        rects.clear();
        texts.clear();
        textRects.clear();
    }
    bool Has(const std::string& e) const {
        for (const std::string& s : elements)
            if (s == e)
                return true;
        return false;
    }
    FrameRectF Rect(const std::string& e) const {
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i] == e)
                return rects[i];
        return FrameRectF{-1, -1, -1, -1};
    }
};
Skin* g_skin = nullptr;

int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlEditProc;
        return 0;
    }
    if (g_skin) {
        if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT && payload) {
            const FrameElementParam* e = (const FrameElementParam*)payload;
            g_skin->elements.push_back(std::to_string(e->kind) + "/" + std::to_string(e->state));
            g_skin->rects.push_back(e->rect);
        } else if (hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT && payload) {
            const FrameTextBlock* b = (const FrameTextBlock*)payload;
            g_skin->texts.push_back(std::wstring(b->text, b->count));
            g_skin->textRects.push_back(b->rect);
        } else if (hdr->msgId == CTL_EDIT_MSG_WARNING_QUERY && reply && g_skin->warningParam) {
            ((CtlEditWarning*)reply)->createParam = g_skin->warningParam;
            return 0;
        } else if (hdr->msgId == CTL_EDIT_MSG_PROCS_QUERY && reply && g_skin->scrollProc) {
            ((CtlEditProcs*)reply)->scrollProc = g_skin->scrollProc;
            return 0;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

// A scroll bar that records the box's settings and tells nothing by itself.
struct FakeBar {
    uint32_t page = 0;
    int32_t  pos = 0, min = 0, max = 0;
};
FakeBar* g_bar = nullptr;

int32_t FakeBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (g_bar) {
        if (hdr->msgId == 77)
            g_bar->page = (uint32_t)(uintptr_t)payload;
        else if (hdr->msgId == 78)
            g_bar->pos = (int32_t)(intptr_t)payload;
        else if (hdr->msgId == 79 && payload) {
            g_bar->min = ((const int32_t*)payload)[0];
            g_bar->max = ((const int32_t*)payload)[1];
        } else if (hdr->msgId == FRAME_MSG_MEASURE && payload) {
            *((const FrameMsgMeasure*)payload)->result = Vec2{16, 16};
            return 0;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

class CtlEditTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        g_os = &os;
        g_skin = &skin;
        g_bar = &bar;
        CtlEditTestInjectOs(&s_fakeOs);
        skin.scrollProc = FakeBarProc;
    }
    void TearDown() override {
        CtlEditTestInjectOs(nullptr);
        CtlEditTestOnRelease(nullptr);
        CtlTest::TearDown();
        g_os = nullptr;
        g_skin = nullptr;
        g_bar = nullptr;
    }

    // A box of the style at (100, 100) under a recording parent, with the
    // recording skin above it.
    FrameId Box(uint32_t style = 0, Vec2 size = {200, 22}) {
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId b = Control(parent, SkinProc, style, {100, 100}, size, 1);
        Pass();
        return b;
    }
    FrameId Focused(uint32_t style = 0, Vec2 size = {200, 22}) {
        FrameId b = Box(style, size);
        FrameSetFocus(b);
        Pass();
        TakeNotes();
        os.log.clear();
        return b;
    }
    // Paints again and keeps what the skin saw.
    void Repaint(FrameId b) {
        skin.Clear();
        FrameClearContent(b);
        Pass();
    }
    std::string Log() {
        std::string out;
        for (const std::string& s : os.log)
            out += (out.empty() ? "" : " | ") + s;
        os.log.clear();
        return out;
    }

    FakeOs  os;
    Skin    skin;
    FakeBar bar;
    FrameId parent = 0;
};

// ---- typing and filtering ---------------------------------------------------------------------

TEST_F(CtlEditTest, TypingPassesTheStyleFilters) {
    struct Case {
        uint32_t     style;
        const wchar_t* typed;
        const wchar_t* stored;
    } cases[] = {
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, L" a  b ", L"a b"},  // a final space is not reported
        {CTL_EDIT_STYLE_CAPITALIZE, L"hELLO wORLD", L"Hello World"},
        {CTL_EDIT_STYLE_LOWERCASE, L"MiXed", L"mixed"},
        {CTL_EDIT_STYLE_UPPERCASE, L"MiXed", L"MIXED"},
        // Every digit, and the characters either side of '0' and '9'.
        {CTL_EDIT_STYLE_NUMERIC, L"/0123456789:1a2 3", L"0123456789123"},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, L"a1-b2/0:9", L"a1b209"},
        {CTL_EDIT_STYLE_NO_WHITESPACE, L"a b\tc", L"abc"},
        {0, L"a\tb\x7f", L"a b "},  // control characters become spaces
        {CTL_EDIT_STYLE_MULTILINE, L"a\nb\x01", L"a\nb "},
        {CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, L"a\nb", L"ab"},
        {0, L"a\nb", L"a b"},  // a single-line box never stores a newline
    };
    for (const Case& c : cases) {
        FrameId b = Focused(c.style, {300, 60});
        Type(c.typed);
        EXPECT_EQ(Text(b), c.stored) << c.typed;
        FrameDestroy(b);
    }
}

TEST_F(CtlEditTest, TheLimitCountsTheTerminatorAndASelectionIsReplaced) {
    FrameId b = Focused();
    CtlEditSetMaxChars(b, 5);
    Type(L"abcde");
    EXPECT_EQ(Text(b), L"abcd");
    EXPECT_EQ(TakeNotes(), "1:6:0 1:6:0 1:6:0 1:6:0");  // the dropped fifth does not notify
    CtlEditSetSelection(b, 3, 1);
    Type(L"X");
    EXPECT_EQ(Text(b), L"aXd");
    Type(L"yz");
    EXPECT_EQ(Text(b), L"aXyd");
    TakeNotes();
    // A lower maximum cuts the text and keeps cursor and selection inside it, silently.
    CtlEditSetMaxChars(b, 3);
    EXPECT_EQ(Text(b), L"aX");
    EXPECT_EQ(TakeNotes(), "");
    Type(L"q");
    EXPECT_EQ(Text(b), L"aX");
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(b), L"a");  // the cursor had been moved inside the cut text
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(CtlEditTest, KeysMoveTheCursorByCharacterAndWord) {
    FrameId b = Focused();
    Type(L"one two  three");
    auto cursorAfter = [&](uint32_t key, uint32_t mods) {
        Key(key, mods);
        Type(L"|");
        std::wstring t = Text(b);
        Key(CTL_KEY_BACKSPACE);
        return t;
    };
    EXPECT_EQ(cursorAfter(CTL_KEY_RIGHT, CTL_MOD_CTRL), L"one two  three|");  // at the end it stays
    EXPECT_EQ(cursorAfter(CTL_KEY_LEFT, CTL_MOD_CTRL), L"one two  |three");
    Key(CTL_KEY_LEFT);
    Key(CTL_KEY_LEFT);  // inside "two "
    Key(CTL_KEY_LEFT);
    EXPECT_EQ(cursorAfter(CTL_KEY_LEFT, CTL_MOD_CTRL), L"one |two  three");
    EXPECT_EQ(cursorAfter(CTL_KEY_RIGHT, CTL_MOD_CTRL), L"one two  |three");
    EXPECT_EQ(cursorAfter(CTL_KEY_HOME, 0), L"|one two  three");
    // Shift+Right twice selects "on"; Left without Shift goes to its start, not one further.
    Key(CTL_KEY_RIGHT, CTL_MOD_SHIFT);
    Key(CTL_KEY_RIGHT, CTL_MOD_SHIFT);
    Key(CTL_KEY_RIGHT, CTL_MOD_SHIFT);
    Key(CTL_KEY_LEFT);
    Type(L"|");
    EXPECT_EQ(Text(b), L"|one two  three");
    // Alt makes every key nothing.
    Key(CTL_KEY_DELETE, CTL_MOD_ALT);
    EXPECT_EQ(Text(b), L"|one two  three");
}

TEST_F(CtlEditTest, DeletingKeysAlwaysNotifyAndTheDialogKeysNotifyTheirOwn) {
    FrameId b = Focused();
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(TakeNotes(), "1:6:0");  // nothing to delete, still notified
    Type(L"ab");
    Key(CTL_KEY_HOME);
    Key(CTL_KEY_DELETE);
    Key(CTL_KEY_END);
    Key(CTL_KEY_DELETE);
    EXPECT_EQ(Text(b), L"b");
    TakeNotes();
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    Key(CTL_KEY_ESCAPE);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(TakeNotes(), "1:9:0 1:9:0 1:10:0 1:11:0");
    CtlEditSetReadOnly(b, true);
    Key(CTL_KEY_BACKSPACE);
    Type(L"x");
    EXPECT_EQ(Text(b), L"b");
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_EQ(CtlEditIsReadOnly(b), 1u);
}

// A parent that destroys the box at its first notification of the box's own.
TEST_F(CtlEditTest, AParentMayDestroyTheBoxAtEveryNotification) {
    static FrameId target = 0;
    for (uint32_t key : {CTL_KEY_ENTER, CTL_KEY_ESCAPE, CTL_KEY_TAB, CTL_KEY_BACKSPACE, (uint32_t)0}) {
        FrameId b = Focused(CTL_EDIT_STYLE_MULTILINE, {200, 60});
        target = b;
        spy.On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
            if (target && ((const FrameMsgNotify*)payload)->notifyId >= FRAME_NOTIFY_EX) {
                FrameDestroy(target);
                target = 0;
            }
        }, 1000);
        if (key)
            Key(key);
        else
            Type(L"a");
        EXPECT_FALSE(FrameIsValid(b));
        Pass();
    }
}

// ---- clipboard -----------------------------------------------------------------------------------

TEST_F(CtlEditTest, PastedTextIsFilteredLikeTypedText) {
    FrameId b = Focused(CTL_EDIT_STYLE_NUMERIC);
    os.clipboard = L"12ab34";
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"1234");
    EXPECT_EQ(TakeNotes(), "1:6:0");
    Type(L"5");
    EXPECT_EQ(Text(b), L"12345");  // the cursor ended after the accepted characters
    // An empty clipboard still deletes the selection and notifies.
    os.clipboard.clear();
    Key('A', CTL_MOD_CTRL);
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"");
    EXPECT_EQ(TakeNotes(), "1:6:0 1:6:0");
    // Copy and cut.
    Type(L"987");
    Key(CTL_KEY_LEFT, CTL_MOD_SHIFT);
    Key('C', CTL_MOD_CTRL);
    EXPECT_EQ(os.clipboard, L"7");
    Key('X', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"98");
    // Paste never goes past the limit.
    CtlEditSetMaxChars(b, 4);
    os.clipboard = L"12345";
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"981");
}

// One round trip through the system's clipboard (Wine's on the test display).
TEST_F(CtlEditTest, CopyAndPasteGoThroughTheSystemClipboard) {
    CtlEditTestInjectOs(nullptr);
    FrameId from = Box();
    CtlEditSetText(from, L"Vexholm 12ab34");
    CtlEditSetSelection(from, 14, 8);
    FrameSetFocus(from);
    CtlEditSetSelection(from, 14, 8);
    Key('C', CTL_MOD_CTRL);
    FrameId to = Box(CTL_EDIT_STYLE_NUMERIC);
    FrameSetFocus(to);
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(to), L"1234");
    FrameSetFocus(0);
}

TEST_F(CtlEditTest, NoPasteAndAnEmptyBoxWithAHint) {
    FrameId b = Focused(CTL_EDIT_STYLE_NO_PASTE);
    os.clipboard = L"x";
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"");
    CtlEditSetHint(b, Coded(1).c_str());
    ASSERT_TRUE(Deliver(b, L"Name"));
    Key('C', CTL_MOD_CTRL);
    EXPECT_EQ(os.clipboard, L"Name");  // the hint is what shows
    Repaint(b);
    ASSERT_EQ(skin.texts.size(), 1u);
    EXPECT_EQ(skin.texts[0], L"Name");
    EXPECT_TRUE(skin.Has("13/8"));  // selected, the caret at 0
    EXPECT_EQ(skin.Rect("1/7").x0, -1 + 1);
    Press({250, 110});
    Release({250, 110});
    Type(L"a");
    EXPECT_EQ(Text(b), L"a");
}

// ---- password boxes ------------------------------------------------------------------------------

TEST_F(CtlEditTest, APasswordShowsStarsAndNeverLeavesTheBox) {
    FrameId b = Focused(CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_ENABLE_IME);
    Type(L"secret");
    Repaint(b);
    ASSERT_EQ(skin.texts.size(), 1u);
    EXPECT_EQ(skin.texts[0], L"******");
    Key('A', CTL_MOD_CTRL);
    os.clipboard = L"before";
    Key('C', CTL_MOD_CTRL);
    Key('X', CTL_MOD_CTRL);
    EXPECT_EQ(os.clipboard, L"before");
    EXPECT_EQ(Text(b), L"secret");
    // Created with the input method off: focus, typing and a composition reach nothing.
    FrameSetFocus(0);
    FrameSetFocus(b);
    Type(L"x");
    EXPECT_TRUE(os.imeTexts.empty());
    EXPECT_EQ(Log(), "");
    // The hint of an empty focused password box is shown as it is.
    CtlEditSetText(b, L"");
    CtlEditSetHint(b, Coded(2).c_str());
    Deliver(b, L"Password");
    Repaint(b);
    ASSERT_EQ(skin.texts.size(), 1u);
    EXPECT_EQ(skin.texts[0], L"Password");
}

// A secret shown in clear (a card number): the text is drawn as typed, but
// neither copy nor cut hands it to the clipboard, and a paste still comes in.
TEST_F(CtlEditTest, ASecretIsShownButNeverCopiedOrCut) {
    FrameId b = Focused(CTL_EDIT_STYLE_SECRET | CTL_EDIT_STYLE_NUMERIC);
    Type(L"4000123412341234");
    Repaint(b);
    ASSERT_EQ(skin.texts.size(), 1u);
    EXPECT_EQ(skin.texts[0], L"4000123412341234");
    Key('A', CTL_MOD_CTRL);
    os.clipboard = L"before";
    Key('C', CTL_MOD_CTRL);
    Key('X', CTL_MOD_CTRL);
    EXPECT_EQ(os.clipboard, L"before");
    EXPECT_EQ(Text(b), L"4000123412341234");
    os.clipboard = L"99";
    Key('V', CTL_MOD_CTRL);
    EXPECT_EQ(Text(b), L"99");
}

TEST_F(CtlEditTest, ASecretsBlocksAreWipedBeforeTheyAreFreed) {
    static std::vector<std::string> released;
    for (uint32_t style : {CTL_EDIT_STYLE_PASSWORD, CTL_EDIT_STYLE_SECRET}) {
        SCOPED_TRACE(style);
        released.clear();
        CtlEditTestOnRelease([](const void* block, size_t bytes) {
            const uint8_t* p = (const uint8_t*)block;
            bool zero = true;
            for (size_t i = 0; i < bytes; ++i)
                zero = zero && !p[i];
            released.push_back(zero ? "zero" : "dirty");
        });
        FrameId b = Focused(style);
        std::wstring typed(300, L'k');
        Type(typed);  // grows the text block several times
        os.clipboard = std::wstring(200, L'p');
        Key('V', CTL_MOD_CTRL);
        EXPECT_EQ(Text(b).size(), 500u);
        FrameDestroy(b);
        ASSERT_GE(released.size(), 3u);
        for (const std::string& r : released)
            EXPECT_EQ(r, "zero");
    }
}

// A crash while a password box exists: the report and the dump keep the
// system and thread sections but hold none of the password's bytes, neither
// the box's nor a copy on the stack.  Beside a plain box the report is whole.
TEST_F(CtlEditTest, ACrashReportWithALivePasswordBoxHoldsNoPasswordBytes) {
    const std::wstring password = L"Qz7-hunter-Vk";
    const std::string  narrow(password.begin(), password.end());
    std::string        wide, dotted;
    for (char c : narrow) {
        wide += std::string{c, '\0'};
        dotted += std::string{c, '.'};
    }
    const std::wstring dumpPath = TestDataDir() + L"Crash.dmp";
    // Both crashes first: a death test's process runs the test again up to
    // its statement, so no check may come between them.
    std::string logs[3], dumps[3];
    const uint32_t styles[3] = {CTL_EDIT_STYLE_PASSWORD, CTL_EDIT_STYLE_SECRET, 0};
    for (unsigned i = 0; i < 3; ++i) {
        DeleteFileW(dumpPath.c_str());
        EXPECT_ASSERTION_EXIT(
            {
                ErrSetReportOptions(ERR_REPORT_NO_DIALOG);
                ErrReportInit();
                FrameId b = Focused(styles[i]);
                Type(password);
                volatile wchar_t copy[32] = {};
                for (size_t k = 0; k < password.size(); ++k)
                    copy[k] = password[k];
                if (Text(b) == password && copy[0])
                    ErrAssertFail("login failed", "p:\\code\\login.cpp", 12);
            },
            "Assertion: login failed");
        logs[i]  = TestReadCrashLog();
        dumps[i] = TestReadFile(dumpPath);
    }
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(styles[i] ? "secret box" : "plain box");
        const std::string& log  = logs[i];
        const std::string& dump = dumps[i];
        ASSERT_EQ(dump.substr(0, 4), "MDMP");
        EXPECT_NE(log.find("*--> System <--*"), std::string::npos);
        EXPECT_NE(log.find("*--> Thread "), std::string::npos);
        if (styles[i]) {
            EXPECT_NE(log.find("Memory and stack left out: a secret is live"), std::string::npos) << log;
            EXPECT_EQ(log.find("*--> Stack <--*"), std::string::npos);
            for (const std::string* bytes : {&narrow, (const std::string*)&wide, (const std::string*)&dotted}) {
                EXPECT_EQ(log.find(*bytes), std::string::npos);
                EXPECT_EQ(dump.find(*bytes), std::string::npos);
            }
        } else {
            EXPECT_NE(log.find("*--> Stack <--*"), std::string::npos);
            EXPECT_EQ(log.find("left out"), std::string::npos);
        }
    }
}

TEST_F(CtlEditTest, CapsLockWarnsOnlyWhenASkinOffersTheWarning) {
    os.capsLock = true;
    FrameId b = Focused(CTL_EDIT_STYLE_PASSWORD);
    EXPECT_FALSE(FrameGetChild(b, CTL_EDIT_CHILD_CAPS_WARNING));
    static const wchar_t* warningText = L"";
    std::wstring coded = Coded(3);
    warningText = coded.c_str();
    skin.warningParam = (uintptr_t)warningText;
    Key(CTL_KEY_CAPSLOCK);
    FrameId warning = FrameGetChild(b, CTL_EDIT_CHILD_CAPS_WARNING);
    ASSERT_TRUE(warning);
    Deliver(warning, L"Caps Lock is on");
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1.0f);
    // Placed outside the box on its left, its top at the box's bottom edge.
    const FrameRectF r = Placed(warning);
    EXPECT_LE(r.x1, -8);
    EXPECT_GT(r.x1 - r.x0, 0);
    EXPECT_FLOAT_EQ(r.y1, 0);
    // Typing fades it out (and it goes away).
    Type(L"a");
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_FALSE(FrameIsValid(warning));
    // A box that is not a password never warns.
    FrameId plain = Focused(0);
    Key(CTL_KEY_CAPSLOCK);
    EXPECT_FALSE(FrameGetChild(plain, CTL_EDIT_CHILD_CAPS_WARNING));
}

// ---- focus ---------------------------------------------------------------------------------------

TEST_F(CtlEditTest, FocusSelectsAllUnlessTheSelectionIsKept) {
    FrameId b = Box();
    CtlEditSetText(b, L"hello");
    CtlEditSetSelection(b, 1, 1);
    FrameSetFocus(b);
    EXPECT_EQ(TakeNotes(), "1:7:0");
    Type(L"x");
    EXPECT_EQ(Text(b), L"x");
    FrameSetFocus(0);
    EXPECT_EQ(TakeNotes(), "1:6:0 1:8:0");

    FrameId kept = Box(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(kept, L"hello");
    CtlEditSetSelection(kept, 1, 1);
    FrameSetFocus(kept);
    Type(L"x");
    EXPECT_EQ(Text(kept), L"hxello");
    EXPECT_EQ(CtlEditGetFocus(), kept);
    FrameSetFocus(0);
    EXPECT_EQ(CtlEditGetFocus(), 0u);
}

// ---- the single-line display ---------------------------------------------------------------------

TEST_F(CtlEditTest, ALongLineScrollsInStepsOf80AndNeverPastItsEnd) {
    // 200 wide, 192 inside the insets.
    FrameId b = Focused(0, {200, 22});
    auto offset = [&] {
        Repaint(b);
        return skin.textRects.empty() ? -999.0f : skin.textRects.back().x0;
    };
    auto width = [&](unsigned n) {
        std::wstring w(n, L'w');
        return FrameMeasureText(b, w.c_str(), n, FrameRectF{0, 0, 1e6f, 1e6f}, 0x10, -1, 0, nullptr).x;
    };
    Type(std::wstring(40, L'w'));
    ASSERT_GT(width(40), 192 + 80);
    EXPECT_FLOAT_EQ(offset(), 192 - width(40));  // the end at the right edge
    Key(CTL_KEY_HOME);
    EXPECT_FLOAT_EQ(offset(), 0);  // back to the margin
    // The first character past the edge: one step of 80 brings it in.
    unsigned n = 0;
    while (width(n + 1) <= 192)
        ++n;
    for (unsigned i = 0; i <= n; ++i)
        Key(CTL_KEY_RIGHT);
    EXPECT_FLOAT_EQ(offset(), -80);
    // Back towards the start: whole steps of 80 again.
    for (unsigned i = 0; i <= n; ++i)
        Key(CTL_KEY_LEFT);
    EXPECT_FLOAT_EQ(offset(), 0);
    Key(CTL_KEY_END);
    EXPECT_FLOAT_EQ(offset(), 192 - width(40));
    for (unsigned i = 0; i < 30; ++i)
        Key(CTL_KEY_LEFT);
    const float o = offset();
    EXPECT_LE(o + width(10), 192.0f);
    EXPECT_GE(o + width(10), 0.0f);
}

// ---- the multi-line box ---------------------------------------------------------------------------

class CtlEditMultiTest : public CtlEditTest {
protected:
    // A box of `rows` full lines of 14 plus gaps of 2: 4 units of insets,
    // a 16-unit scroll bar and a quarter line less of width.
    FrameId Multi(const std::wstring& text, uint32_t style = 0, float height = 8 + 16 * 4 - 2) {
        FrameId b = Focused(CTL_EDIT_STYLE_MULTILINE | style, {8 + 100 + 16 + 4, height});
        CtlEditSetText(b, text.c_str());
        Pass();
        return b;
    }
    std::wstring Shown(FrameId b) {
        Repaint(b);
        return skin.texts.empty() ? L"" : skin.texts.back();
    }
    // Ten lines "l0".."l9" separated by newlines.
    static std::wstring TenLines() {
        std::wstring t;
        for (int i = 0; i < 10; ++i)
            t += (i ? L"\n" : L"") + std::wstring(L"l") + (wchar_t)(L'0' + i);
        return t;
    }
};

TEST_F(CtlEditMultiTest, ATextThatFitsFillsTheBarAndCannotScroll) {
    FrameId b = Multi(L"a\nb\nc");
    EXPECT_EQ(bar.page, 3u);
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, 2);
    FrameId scroll = FrameGetChild(b, CTL_EDIT_CHILD_SCROLL);
    FrameNotify(scroll, 6, 0, 0);
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120, {150, 120}, 0);
    EXPECT_EQ(Shown(b), L"a\nb\nc");
}

TEST_F(CtlEditMultiTest, TheBarRangeEndsAtTheLastFirstLineAndDragsSetItDirectly) {
    FrameId b = Multi(TenLines());
    EXPECT_EQ(Shown(b), L"l0\nl1\nl2\nl3\n");
    EXPECT_EQ(bar.page, 1u);
    EXPECT_EQ(bar.max, 6);  // lines 6 to 9 fill the box
    FrameId scroll = FrameGetChild(b, CTL_EDIT_CHILD_SCROLL);
    FrameNotify(scroll, 10, 5, 0);
    EXPECT_EQ(Shown(b), L"l5\nl6\nl7\nl8\n");
    EXPECT_EQ(bar.pos, 5);
    FrameNotify(scroll, 10, 9, 0);  // past the last first line
    EXPECT_EQ(Shown(b), L"l6\nl7\nl8\nl9");
    FrameNotify(scroll, 7, 0, 0);   // a line up
    EXPECT_EQ(Shown(b), L"l5\nl6\nl7\nl8\n");
    FrameNotify(scroll, 6, 0, 0);   // a line down
    FrameNotify(scroll, 6, 0, 0);
    EXPECT_EQ(Shown(b), L"l6\nl7\nl8\nl9");
}

TEST_F(CtlEditMultiTest, PagesMoveExactlyOnePageEachWay) {
    FrameId b = Multi(TenLines());
    CtlEditSetSelection(b, 0, 0);
    Key(CTL_KEY_PAGE_DOWN);
    EXPECT_EQ(Shown(b), L"l4\nl5\nl6\nl7\n");
    Key(CTL_KEY_PAGE_DOWN);  // held at the last page
    EXPECT_EQ(Shown(b), L"l6\nl7\nl8\nl9");
    Key(CTL_KEY_PAGE_UP);
    EXPECT_EQ(Shown(b), L"l2\nl3\nl4\nl5\n");
    Key(CTL_KEY_PAGE_UP);
    EXPECT_EQ(Shown(b), L"l0\nl1\nl2\nl3\n");
    Type(L"|");
    EXPECT_EQ(Text(b).substr(0, 3), L"|l0");
}

TEST_F(CtlEditMultiTest, UpAndDownKeepTheGoalColumn) {
    FrameId b = Multi(L"abcdef\nab\nabcdef");
    CtlEditSetSelection(b, 5, 5);
    Pass();
    Key(CTL_KEY_DOWN);  // to the end of "ab"
    Key(CTL_KEY_DOWN);  // back to column 5
    Type(L"|");
    EXPECT_EQ(Text(b), L"abcdef\nab\nabcde|f");
    Key(CTL_KEY_BACKSPACE);
    Key(CTL_KEY_DOWN);  // on the last line it stays within it
    Type(L"|");
    EXPECT_EQ(Text(b), L"abcdef\nab\nabcde|f");
    // Up at position 0 does nothing.
    CtlEditSetText(b, L"xy\nz");
    Key(CTL_KEY_UP);
    Type(L"|");
    EXPECT_EQ(Text(b), L"|xy\nz");
    // Two Downs before any paint still move two lines.
    CtlEditSetText(b, L"1\n2\n3");
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN);
    Type(L"|");
    EXPECT_EQ(Text(b), L"1\n2\n|3");
}

TEST_F(CtlEditMultiTest, EnterTypesANewlineThroughTheFilter) {
    FrameId b = Multi(L"", CTL_EDIT_STYLE_NO_NEWLINE);
    Type(L"a");
    TakeNotes();
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(Text(b), L"a");
    EXPECT_EQ(TakeNotes(), "1:9:0");
    FrameId plain = Multi(L"");
    Type(L"a");
    TakeNotes();
    Key(CTL_KEY_PAD_ENTER);
    Type(L"b");
    EXPECT_EQ(Text(plain), L"a\nb");
    EXPECT_EQ(TakeNotes(), "1:6:0 1:9:0 1:6:0");
}

TEST_F(CtlEditMultiTest, TypingBelowTheWindowScrollsTheCaretIntoView) {
    FrameId b = Multi(TenLines());
    CtlEditSetSelection(b, 0, 0);
    Pass();
    Key(CTL_KEY_END, CTL_MOD_CTRL);
    Pass();
    EXPECT_EQ(Shown(b), L"l6\nl7\nl8\nl9");
    for (int i = 0; i < 8; ++i)
        Key(CTL_KEY_UP);
    Pass();
    EXPECT_EQ(Shown(b), L"l1\nl2\nl3\nl4\n");
    // A click on the second shown line puts the cursor there.
    Press({100 + 4 + 9, 100 + 4 + 68 - 16 - 7});
    Release({100 + 4 + 9, 100 + 4 + 68 - 16 - 7});
    Type(L"|");
    EXPECT_NE(Text(b).find(L"l|2"), std::wstring::npos);
}

// ---- the input method --------------------------------------------------------------------------

class CtlEditImeTest : public CtlEditTest {
protected:
    static void State(uint32_t mode, uint32_t language) {
        const uint32_t w[3] = {0, mode, language};
        FrameKeyIme(EVENT_IME_STATE, w, sizeof(w));
    }
    // A composition event as the OS layer posts it: nine words, the text, the runs.
    static void Compose(const std::wstring& text, uint32_t start, uint32_t end, uint32_t composing,
                        const std::vector<uint32_t>& runs = {}, uint32_t swapped = 0) {
        std::vector<uint32_t> block = {start, end, 0, composing, swapped, (uint32_t)runs.size() / 3,
                                       (uint32_t)(text.size() * 2), (uint32_t)(runs.size() * 4), 0};
        std::string bytes((const char*)block.data(), block.size() * 4);
        bytes.append((const char*)text.data(), text.size() * 2);
        bytes.append((const char*)runs.data(), runs.size() * 4);
        FrameKeyIme(EVENT_IME_COMPOSITION, bytes.data(), (uint32_t)bytes.size());
    }
    static void Candidates(uint32_t eventId, uint32_t count, uint32_t selection, uint32_t pageStart,
                           uint32_t pageSize, uint32_t curPageSize, uint32_t vertical = 0, uint32_t first = 1) {
        std::vector<uint32_t> words = {vertical, count, first, selection, pageStart, pageSize, curPageSize, 0};
        std::wstring strings;
        for (uint32_t i = 0; i < curPageSize; ++i)
            strings += std::wstring(L"c") + std::to_wstring(pageStart + i) + L'\0';
        std::string bytes((const char*)words.data(), words.size() * 4);
        bytes.append((const char*)strings.data(), strings.size() * 2);
        FrameKeyIme(eventId, bytes.data(), (uint32_t)bytes.size());
    }
};

TEST_F(CtlEditImeTest, FocusSwitchesTheInputMethodOnAndOff) {
    FrameId b = Box(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetText(b, L"ab");
    FrameSetFocus(b);
    EXPECT_EQ(Log(), "cmd 1 | status 5 | text | sel 2,2,0");
    EXPECT_EQ(os.imeTexts.back(), L"ab");
    FrameSetFocus(0);
    EXPECT_EQ(Log(), "cmd 0 | status 0");
    EXPECT_EQ(TakeNotes(), "1:7:0 1:6:0 1:8:0");
    // A box without the style never touches it.
    FrameId plain = Box();
    FrameSetFocus(plain);
    State(1, 4);
    Compose(L"x", 0, 1, 1);
    FrameSetFocus(0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Text(plain), L"");
}

TEST_F(CtlEditImeTest, ACompositionNeedsTheInputMethodOpen) {
    FrameId b = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    Compose(L"ka", 0, 2, 1);
    EXPECT_EQ(Text(b), L"");  // closed: ignored
    State(1, 4);
    Compose(L"ka", 0, 2, 1, {0, 2, 1});
    EXPECT_EQ(Text(b), L"ka");
    EXPECT_EQ(TakeNotes(), "1:6:0");
    Repaint(b);
    EXPECT_TRUE(skin.Has("6/4"));   // the target clause, attribute 1
    EXPECT_TRUE(skin.Has("12/9"));  // the mode indicator
    EXPECT_TRUE(skin.Has("13/8"));  // the target clause shown selected
    // Typing completes the composition first.
    Log();
    Type(L"!");
    EXPECT_EQ(Log(), "cmd 6 | text | sel 1,1,1");
}

TEST_F(CtlEditImeTest, LosingTheFocusMidCompositionCancelsIt) {
    FrameId b = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    State(1, 4);
    Compose(L"ni", 0, 2, 1, {0, 2, 0});
    Candidates(EVENT_IME_CANDIDATE_OPEN, 3, 0, 0, 3, 3);
    FrameId cand = FrameGetChild(b, CTL_EDIT_CHILD_CANDIDATES);
    EXPECT_TRUE(cand);
    TakeNotes();
    Log();
    FrameSetFocus(0);
    EXPECT_EQ(Log(), "cmd 5 | cmd 2 | cmd 0 | status 0");
    EXPECT_FALSE(FrameIsValid(cand));
    EXPECT_EQ(TakeNotes(), "1:6:0 1:8:0");
    // Closed again: a late composition is ignored.
    Compose(L"zz", 0, 2, 1);
    EXPECT_EQ(Text(b), L"ni");
}

// While composing, the selected part of a composition does not count against
// the maximum; once focus loss drops the composition, the text must fit again
// (a later paste asked for room in a box over its maximum).
TEST_F(CtlEditImeTest, ACompositionDroppedAtFocusLossIsCutToTheMaximum) {
    FrameId b = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetMaxChars(b, 4);
    State(1, 4);
    Compose(L"abxyz", 2, 5, 1);
    EXPECT_EQ(Text(b), L"abxyz");
    FrameSetFocus(0);
    ASSERT_EQ(Text(b), L"abx");
    FrameSetFocus(b);
    CtlEditSetSelection(b, 3, 3);
    os.clipboard = L"q";
    Key('V', CTL_MOD_CTRL);  // no room left
    EXPECT_EQ(Text(b), L"abx");
}

TEST_F(CtlEditImeTest, HostileCompositionsAreClampedToTheText) {
    FrameId b = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetMaxChars(b, 6);
    State(1, 4);
    struct Case {
        std::wstring          text;
        uint32_t              start, end;
        std::vector<uint32_t> runs;
        const wchar_t*        stored;
    } cases[] = {
        {L"abc", 900, 70000, {0, 3, 1}, L"abc"},                 // cursor and selection past the end
        {L"ab", 0, 2, {1, 0xFFFFFFF0u, 3, 2, 1, 4}, L"ab"},      // runs past the end, reversed
        {L"ab", 0, 2, {0, 2, 77}, L"ab"},                        // an attribute with no element
        {std::wstring(L"ab\0cd", 5), 0, 5, {0, 5, 0}, L"ab"},    // stops at a 0
        {L"abcdefghij", 0, 10, {0, 10, 1}, L"abcdefghij"},       // composed text may pass the limit
        {L"", 5, 5, {0, 5, 1}, L""},
    };
    for (const Case& c : cases) {
        Compose(c.text, c.start, c.end, 1, c.runs);
        EXPECT_EQ(Text(b), c.stored);
        Repaint(b);  // draws every run and index without reading past the text
    }
    // The finished composition is held to the limit.
    Compose(L"abcdefghij", 10, 10, 0);
    EXPECT_EQ(Text(b), L"abcde");
    // A composition shorter than its runs' byte count says is refused before the box.
    std::vector<uint32_t> block = {0, 0, 0, 1, 0, 5, 4, 12, 0};
    std::string bytes((const char*)block.data(), block.size() * 4);
    bytes.append("a\0b\0", 4);
    bytes.append(12, '\0');
    FrameKeyIme(EVENT_IME_COMPOSITION, bytes.data(), (uint32_t)bytes.size());
    EXPECT_EQ(Text(b), L"abcde");
    // Selection records are clamped too.
    const uint32_t sel[3] = {50, 60, 70};
    FrameKeyIme(EVENT_IME_RECORD, sel, sizeof(sel));
    Repaint(b);
}

TEST_F(CtlEditImeTest, TheWindowsSitAtTheCaretAndTheOsLearnsTheRectangle) {
    FrameId b = Focused(CTL_EDIT_STYLE_ENABLE_IME, {300, 22});
    State(1, 4);
    Compose(L"abcd", 2, 4, 1, {2, 4, 0});
    Candidates(EVENT_IME_CANDIDATE_OPEN, 5, 0, 0, 5, 5);
    Pass();
    Pass();
    FrameId cand = FrameGetChild(b, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_TRUE(cand);
    const FrameRectF r = Placed(cand);
    const float margin = 1.2f * CTL_LINE;
    EXPECT_FLOAT_EQ(r.x0, margin + FrameMeasureText(b, L"ab", 2, FrameRectF{0, 0, 1e6f, 1e6f}, 0x10, -1, 0, nullptr).x);
    EXPECT_FLOAT_EQ(r.y1, 0);  // its top at the caret's bottom
    bool rect = false;
    for (const std::string& s : os.log)
        rect = rect || s.rfind("rect ", 0) == 0;
    EXPECT_TRUE(rect);
    FrameKeyIme(EVENT_IME_CANDIDATE_CLOSE, nullptr, 0);
    EXPECT_FALSE(FrameIsValid(cand));
}

}  // namespace ctledit_test
