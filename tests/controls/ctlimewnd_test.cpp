// The input-method candidate and reading windows, fed as the edit box feeds
// them, with recording entries in place of the stock ones.
#include "ctleditfixture.h"
#include "ctlfixture.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frinput.h"

#include <map>

namespace ctlimewnd_test {

// Sends candidate and reading data to the two input-method windows and checks what they show,
// measure and send back. CandProc answers the metrics question with EntryProc, so each candidate
// child writes its number, text and selection into the fixture's map, keyed by child code. Cmd and
// Page, injected as the edit box's system calls, log what the window asks of the input method.
// Update builds a data block, sends it and runs a pass, after which a test reads the records or
// the child frames. The free procedures reach the running fixture through two global pointers that
// SetUp fills before it creates the window.
struct Entry {
    int32_t      number = -1;
    uint32_t     selectable = 0;
    std::wstring text;
    bool         hasText = false;
    int          selected = 0;
};
// Both point at members of the running fixture, since plain procedures carry no context. EntryProc
// tests for null and falls back to the default procedure; Cmd and Page do not, so they need a
// fixture in place.
std::map<int32_t, Entry>* g_entries = nullptr;
std::vector<std::string>* g_cmds = nullptr;

int32_t EntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, payload, reply);
    }
    if (g_entries && hdr->frameId) {
        // The lookup creates the record on a child's first message of whatever kind, so a number
        // still at -1 means message 76 never came.
        Entry& e = (*g_entries)[FrameGetChildCode(hdr->frameId)];
        switch (hdr->msgId) {
        // Counted, not stored as a flag: a second select without a deselect shows as 2, and a
        // stray deselect as -1.
        case 70: --e.selected; return 0;
        case 71: ++e.selected; return 0;
        case 76: e.number = ((const CtlTextSelNumber*)payload)->number; return 0;
        case 77: e.selectable = (uint32_t)(uintptr_t)payload; return 0;
        case 79:
            // A null payload is kept apart from an empty string: both leave the text empty, but
            // only null clears hasText.
            e.hasText = payload != nullptr;
            e.text = payload ? (const wchar_t*)payload : L"";
            return 0;
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure*)payload)->result = Vec2{CTL_CHAR * (float)e.text.size() + 12, CTL_LINE};
            return 0;
        default: break;
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

int32_t BarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure*)payload)->result = Vec2{16, 16};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The candidate window with the recording entries (a skin's metrics).
int32_t CandProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlImeCandProc;
        return 0;
    }
    // Only the two procedures are replaced. Without a reply buffer the message goes on to the base
    // procedure.
    if (hdr->msgId == CTL_IMECAND_MSG_METRICS && reply) {
        ((CtlImeCandMetrics*)reply)->candidateProc = EntryProc;
        ((CtlImeCandMetrics*)reply)->scrollProc = BarProc;
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The third argument is left out of the log, so no test here can check it.
bool Cmd(uint32_t op, uint32_t a, uint32_t) {
    g_cmds->push_back("cmd " + std::to_string(op) + " " + std::to_string(a));
    return true;
}
void Page(bool down) { g_cmds->push_back(down ? "pagedown" : "pageup"); }
CtlEditOs Os() {
    CtlEditOs os = CtlEditQuietOs();
    os.imeCommand = Cmd;
    os.pageKey = Page;
    return os;
}
// Static because the fixture injects its address, which must stay valid for the whole test.
const CtlEditOs s_os = Os();

class CtlImeWndTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        g_entries = &entries;
        g_cmds = &cmds;
        // Injected before the candidate window exists, so that even its creation sees the
        // recording calls.
        CtlEditTestInjectOs(&s_os);
        parent = Parent();
        cand = Control(parent, CandProc, 0x120, {100, 300}, {300, 40}, 1);
        Pass();
    }
    void TearDown() override {
        // The stock calls return first, while the record pointers are cleared only after the base
        // teardown, so a message an entry gets during it still finds a live map.
        CtlEditTestInjectOs(nullptr);
        CtlTest::TearDown();
        g_entries = nullptr;
        g_cmds = nullptr;
    }
    // Candidate data as the input method sends it; `strings` overrides the page's texts.
    void Update(uint32_t count, int32_t selection, uint32_t pageStart, uint32_t pageSize, uint32_t curPageSize,
                uint32_t vertical = 0, const std::wstring* strings = nullptr) {
        // Each text carries its own terminator: a page start of 10 with two entries gives "c10",
        // null, "c11", null. The block's length is in bytes and covers those terminators.
        std::wstring s;
        if (strings)
            s = *strings;
        else
            for (uint32_t i = 0; i < curPageSize; ++i)
                s += L"c" + std::to_wstring(pageStart + i) + L'\0';
        FrameMsgImeBlock block = {{vertical, count, 1, (uint32_t)selection, pageStart, pageSize, curPageSize, 0},
                                  s.data(), (uint32_t)(s.size() * sizeof(wchar_t))};
        FrameSendMsg(cand, CTL_IME_MSG_UPDATE, &block, nullptr);
        Pass();
    }
    std::wstring Label() {
        TArray<wchar_t> text;
        CtlTextGetDecodedText(FrameGetChild(cand, CTL_IMECAND_CHILD_LABEL), &text);
        return text.Ptr();
    }
    bool Shown(int32_t code) { return FrameIsShown(FrameGetChild(cand, code)) != 0; }
    bool Enabled(int32_t code) { return FrameIsEnabled(FrameGetChild(cand, code)) != 0; }

    std::map<int32_t, Entry> entries;
    std::vector<std::string> cmds;
    FrameId parent = 0, cand = 0;
};

TEST_F(CtlImeWndTest, APageOfTenIsNumberedOneToNineThenZero) {
    Update(25, 3, 0, 10, 10);
    for (int32_t k = 0; k < 10; ++k) {
        const Entry& e = entries[CHILD_CANDIDATE_FIRST + k];
        // Numbers follow the digit keys, so slot 0 gets 1, slot 8 gets 9 and the tenth slot gets
        // 0.
        EXPECT_EQ(e.number, k == 9 ? 0 : k + 1);
        EXPECT_EQ(e.text, L"c" + std::to_wstring(k));
        EXPECT_EQ(e.selectable, 1u);
        EXPECT_TRUE(Shown(CHILD_CANDIDATE_FIRST + k));
    }
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 3].selected, 1);
    // The selection counts from zero over the whole list and the label from one, so selection 3 of
    // 25 reads 4/25.
    EXPECT_EQ(Label(), L"4/25");
    // The highlight moves, and leaves when the selection leaves the page.
    Update(25, 5, 0, 10, 10);
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 3].selected, 0);
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 5].selected, 1);
    Update(25, 12, 10, 10, 10);
    // Selection 12 on a page starting at 10 is slot 12 - 10 = 2, and slot 5 must have had its
    // matching deselect.
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 5].selected, 0);
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 2].selected, 1);
}

TEST_F(CtlImeWndTest, AShortPageShowsItsRestDisabledAndEmpty) {
    // Eight candidates at five a page leave 8 - 5 = 3 on the second page: slots 0 to 2 are filled,
    // 3 and 4 stay visible but disabled, and 5 to 9 are hidden. With no selection the label counts
    // pages, here 2 of 2.
    Update(8, -1, 5, 5, 3);
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(Shown(CHILD_CANDIDATE_FIRST + k), k < 5) << k;
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(Enabled(CHILD_CANDIDATE_FIRST + k), k < 3) << k;
        EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + k].hasText, k < 3) << k;
        EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + k].selectable, 0u);
    }
    // Without a selection, in a row: page numbers, and no paging controls.
    EXPECT_EQ(Label(), L"2/2");
    EXPECT_FALSE(Shown(CTL_IMECAND_CHILD_NEXT));
    EXPECT_FALSE(Shown(CTL_IMECAND_CHILD_PREV));
    EXPECT_FALSE(Shown(CTL_IMECAND_CHILD_SCROLL));
    // With one: the buttons, enabled where a page lies that way.
    Update(8, 6, 5, 5, 3);
    EXPECT_TRUE(Shown(CTL_IMECAND_CHILD_NEXT));
    // A next page would start at 5 + 5 = 10, past the eight candidates, whereas five lie before
    // this one.
    EXPECT_FALSE(Enabled(CTL_IMECAND_CHILD_NEXT));
    EXPECT_TRUE(Enabled(CTL_IMECAND_CHILD_PREV));
    EXPECT_EQ(Label(), L"7/8");
    // In a column: the scroll bar instead, and no label.
    Update(8, 6, 5, 5, 3, 1);
    EXPECT_FALSE(Shown(CTL_IMECAND_CHILD_NEXT));
    EXPECT_TRUE(Shown(CTL_IMECAND_CHILD_SCROLL));
    EXPECT_FALSE(Shown(CTL_IMECAND_CHILD_LABEL));
}

TEST_F(CtlImeWndTest, ClicksGoBackToTheInputMethod) {
    Update(30, 12, 10, 10, 10);
    // Slot 4 of a page starting at 10 must come back as candidate 14, not as 4.
    FrameNotify(FrameGetChild(cand, CHILD_CANDIDATE_FIRST + 4), 8, 0, 0);
    FrameNotify(FrameGetChild(cand, CTL_IMECAND_CHILD_NEXT), 6, 0, 0);
    FrameNotify(FrameGetChild(cand, CTL_IMECAND_CHILD_PREV), 6, 0, 0);
    // Three notifications leave four records, and comparing the whole vector checks their order
    // too.
    const std::vector<std::string> want = {"cmd 3 14", "cmd 2 0", "pagedown", "pageup"};
    EXPECT_EQ(cmds, want);
}

TEST_F(CtlImeWndTest, HostileDataStaysWithinTheWindowAndTheBlock) {
    const std::wstring unterminated = L"abc";
    // The explicit length keeps the terminator; built from the pointer alone, the string would
    // stop before it.
    const std::wstring few(L"x\0", 2);
    struct Case {
        uint32_t count, pageSize, curPageSize;
        int32_t  selection;
        const std::wstring* strings;
        int32_t  shown;
    } cases[] = {
        {5, 0, 0, -1, nullptr, 0},               // no page size: no entries, a label all the same
        {50, 11, 11, 3, nullptr, 10},            // more than the window has
        {50, 1000, 5, -1, nullptr, 10},
        {0xFFFFFFFFu, 4, 9, 0, nullptr, 4},      // a current page larger than the page
        {7, 5, 5, 2, &unterminated, 5},          // a string that runs to the block's end
        {7, 5, 5, 2, &few, 5},                   // fewer strings than entries
    };
    // All cases feed the same window, so the records left afterwards are those of the last one.
    // The checks below the loop rely on the case with too few strings staying last.
    for (const Case& c : cases) {
        Update(c.count, c.selection, 0, c.pageSize, c.curPageSize, 0, c.strings);
        int32_t shown = 0;
        for (int32_t k = 0; k < 10; ++k)
            shown += Shown(CHILD_CANDIDATE_FIRST + k) ? 1 : 0;
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(Label().empty());
    }
    // The block holds one string for five entries: the first gets it, and the second gets a null
    // text, not an empty one.
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 0].text, L"x");
    EXPECT_EQ(entries[CHILD_CANDIDATE_FIRST + 1].hasText, false);
}

// ---- the reading window -----------------------------------------------------------------------

TEST_F(CtlImeWndTest, AReadingColumnIsAtLeastFourLinesTall) {
    FrameId r = Control(parent, CtlImeReadingProc, 0x120, {100, 100}, {100, 100}, 2);
    // The first field chooses the direction, 0 for a column and 1 for a row, and the second claims
    // a string count that need not match the data. The size is asked for right after the message.
    auto feed = [&](uint32_t row, uint32_t count, const std::wstring& s) {
        FrameMsgImeReading msg = {{row, count, 0, 0}, s.data(), (uint32_t)(s.size() * sizeof(wchar_t))};
        FrameSendMsg(r, CTL_IME_MSG_UPDATE, &msg, nullptr);
        return FrameMeasureUnbounded(r);
    };
    const std::wstring two(L"a\0b\0", 4);
    Vec2 column = feed(0, 2, two);
    // Two strings still measure as four lines, with three gaps of 2 making the 6.
    EXPECT_FLOAT_EQ(column.y, 4 * CTL_LINE + 6 + 2 + 2);  // and the insets
    Vec2 row = feed(1, 2, two);
    EXPECT_FLOAT_EQ(row.y, CTL_LINE + 4);
    // A count past the strings and the window's twenty: what the block holds.
    std::wstring many;
    for (int i = 0; i < 30; ++i)
        many += std::wstring(L"k") + L'\0';
    Vec2 big = feed(0, 1000, many);
    // Thirty strings are sent and 1000 claimed, but twenty lines are measured, with 19 gaps of 2
    // between them and 4 for the insets.
    EXPECT_FLOAT_EQ(big.y, 20 * CTL_LINE + 2 * 19 + 4);
    // The byte length leaves out the terminator that the string object itself keeps. Nothing is
    // compared here: the step only has to get through the message, the measure and the pass.
    feed(0, 5, L"zz");  // no terminator at all
    Pass();
}

}  // namespace ctlimewnd_test
