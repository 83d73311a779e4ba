// The store's text inputs: "<" and ">" typed are swallowed, and pasted ones
// are stripped from the box's text.
#include "uiharness.h"

#include "ctleditfixture.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/store/storeinput.h"

namespace {

// Holds the text the fake clipboard hands out; the paste test sets it before each Ctrl+V.
std::wstring s_storeClipboard;

class StoreInputTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        m_os = CtlEditQuietOs();
        m_os.clipboardGetText = [](unsigned, TArray<wchar_t>* t) {
            t->Clear();
            // The extra 1 copies the terminating null too, so "plain" adds six characters.
            t->AddRange(s_storeClipboard.c_str(), (unsigned)s_storeClipboard.size() + 1);
            return t->Ptr();
        };
        CtlEditTestInjectOs(&m_os);
        parent = Parent();
        RecordNotifications(parent);
        box = Control(parent, UiCtlEditProc, 0, {100, 100}, {300, 24}, 3);
        // The filter is a class added on top of the edit control, so both procedures handle the
        // box's input.
        FrameAddClass(box, StoreInputFilterProc, 0);
        FrameSetFocus(box);
        Pass();
        // Drops the notes from setup, so a test's first TakeNotes sees only its own input.
        TakeNotes();
    }
    void TearDown() override {
        // The injected table is a member of this fixture, so it is withdrawn before the fixture is
        // destroyed.
        CtlEditTestInjectOs(nullptr);
        UiWindowTest::TearDown();
    }
    CtlEditOs m_os;
    FrameId   parent = 0, box = 0;
};

TEST_F(StoreInputTest, TypedMarkupCharactersAreSwallowed) {
    ctledit_fixture::Type(L"<");
    ctledit_fixture::Type(L">");
    EXPECT_EQ(ctledit_fixture::Text(box), L"");
    EXPECT_EQ(TakeNotes(), "");
    ctledit_fixture::Type(L"a<b>c");
    EXPECT_EQ(ctledit_fixture::Text(box), L"abc");
}

TEST_F(StoreInputTest, PastedMarkupCharactersAreStripped) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a<b>", L"ab"}, {L"<<>>", L""}, {L"plain", L"plain"}, {L"Harbour <Row> 4", L"Harbour Row 4"}};
    for (auto [pasted, kept] : cases) {
        // Without this, the "ab" kept from the first case would still be in the box for the next
        // paste.
        CtlEditSetText(box, L"");
        s_storeClipboard = pasted;
        Key('V', CTL_MOD_CTRL);
        EXPECT_EQ(ctledit_fixture::Text(box), kept);
        // The parent hears the text it keeps.
        EXPECT_NE(TakeNotes().find("3:6:0"), std::string::npos);
    }
}

}  // namespace
