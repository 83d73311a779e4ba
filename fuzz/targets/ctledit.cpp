// Edit boxes driven by the input's bytes: boxes of chosen styles are made,
// focused, typed into, keyed, pasted into from a clipboard of the input's
// bytes, clicked, scrolled and painted, and fed input-method events whose
// words, texts, runs and candidate and reading strings come from the input
// (through the frame system's own size checks, as the event stream brings
// them).  Nothing may be read or written outside a buffer; a failed
// assertion aborts.
#include "base/rtl/err.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimewnd.h"
#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/frame/frinput.h"
#include "fuzz/targets/ctlwalkrun.h"

#include "base/rtl/str.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Ids of the boxes made during this input, which Pick chooses from. A box can be destroyed while
// its id is held here.
std::vector<FrameId> s_boxes;
FrameId              s_parent;
TArray<wchar_t>      s_clipboard;  // (std::wstring is glibc's 32-bit one: not with 16-bit units)
// Box to destroy at its next extended notification, or 0 for none. Step sets it and ParentProc
// uses it up.
FrameId              s_destroyOn;

// Gives at most maxChars - 1 units and a terminator: ten units on the clipboard with maxChars 4
// give three and a zero. A maxChars of 0 gives an empty string. The result lives in the caller's
// array.
wchar_t* ClipGet(unsigned maxChars, TArray<wchar_t>* text) {
    text->Clear();
    const unsigned n = std::min(s_clipboard.Count(), maxChars ? maxChars - 1 : 0);
    text->AddRange(s_clipboard.Ptr(), n);
    text->Add(0);
    return text->Ptr();
}
// Stored without the terminator, which ClipGet adds back.
void ClipSet(const wchar_t* text) { s_clipboard.Assign(text, StrLen(text)); }
void ImeText(const wchar_t* text, unsigned units) {
    // The box hands over its text with the terminator: every unit is read.
    volatile wchar_t sum = 0;
    // The volatile sum keeps the compiler from dropping the reads.
    for (unsigned i = 0; i < units; ++i)
        sum = (wchar_t)(sum + text[i]);
    // A count of zero fails before text[units - 1] could reach in front of the text.
    ASSERT_TEXT(units && !text[units - 1], "terminated");
}
void ImeSel(unsigned, unsigned, unsigned) {}
void ImeRect(int, int, int, int) {}
bool ImeCmd(uint32_t, uint32_t, uint32_t) { return true; }
void ImeStatus(uint32_t, uint32_t) {}
int KeyState(uint32_t) { return 1; }
void PageKey(bool) {}
// Apart from the clipboard, the hooks do nothing or give fixed answers, so a run does not depend
// on the machine's keyboard or input method.
const CtlEditOs s_os = {ClipGet, ClipSet, ImeText, ImeSel, ImeRect, ImeCmd, ImeStatus, KeyState, PageKey};

// A scroll bar that lets the box drive it.
int32_t BarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Reports a fixed 16 by 16 size; all other messages get the default handling.
    if (hdr->msgId == FRAME_MSG_MEASURE && payload) {
        *((const FrameMsgMeasure*)payload)->result = Vec2{16, 16};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The box's skin: the scroll bar above, and the caps-lock warning.
int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Boxes are created with SkinProc, and this answer is what puts CtlEditProc beneath it. The
    // two queries further down are answered here, and the rest goes to the default.
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = CtlEditProc;
        return 0;
    }
    if (hdr->msgId == CTL_EDIT_MSG_PROCS_QUERY && reply) {
        ((CtlEditProcs*)reply)->scrollProc = BarProc;
        return 0;
    }
    if (hdr->msgId == CTL_EDIT_MSG_WARNING_QUERY && reply) {
        ((CtlEditWarning*)reply)->createParam = (uintptr_t)L"Caps";
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Destroys the chosen box from inside its own notification, so the control's code returns into a
// box that is already gone.
int32_t ParentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload && s_destroyOn) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId >= FRAME_NOTIFY_EX && n->frameId == s_destroyOn) {
            // Cleared before the destroy, so a notification sent during it cannot destroy the same
            // box twice.
            s_destroyOn = 0;
            FrameDestroy(n->frameId);
        }
    }
    return FrameDefProc(hdr, payload, reply);
}

FrameId Pick(Walk& w) { return CtlWalkPick(w, &s_boxes, CtlEditProc); }

// Runs one operation, picked by the next input value; each case then takes its own parameters from
// the walk. Pick can give 0 and any operation may destroy a box, so the cases test what they are
// given.
void Step(Walk& w) {
    static const uint32_t styles[] = {0,
                                      CTL_EDIT_STYLE_MULTILINE,
                                      CTL_EDIT_STYLE_PASSWORD,
                                      CTL_EDIT_STYLE_ENABLE_IME,
                                      CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_MULTILINE,
                                      CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA,
                                      CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_NO_PASTE,
                                      CTL_EDIT_STYLE_CAPITALIZE | CTL_EDIT_STYLE_KEEP_SELECTION,
                                      CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE |
                                          CTL_EDIT_STYLE_NO_SCROLLBAR,
                                      CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_ENABLE_IME};
    static const uint32_t keys[] = {CTL_KEY_CAPSLOCK, CTL_KEY_ESCAPE,    CTL_KEY_BACKSPACE, CTL_KEY_DELETE,
                                    CTL_KEY_ENTER,    CTL_KEY_TAB,       CTL_KEY_END,       CTL_KEY_HOME,
                                    CTL_KEY_PAGE_DOWN, CTL_KEY_PAGE_UP,  CTL_KEY_DOWN,      CTL_KEY_LEFT,
                                    CTL_KEY_RIGHT,    CTL_KEY_UP,        'A',               'C',
                                    'V',              'X',               CTL_KEY_PAD_ENTER, 60};
    // True on the first step of each input, where s_parent is 0, and again whenever the parent has
    // gone.
    if (!FrameIsValid(s_parent)) {
        s_parent = FrameCreate(0, 0, 0, ParentProc, 0, nullptr);
        FrameSetRect(s_parent, {0, 0}, {1024, 768});
    }
    // Values 0 to 16 have their own case and 17 falls to the default, which runs the frame passes.
    const uint32_t op = w.Next() % 18;
    switch (op) {
    case 0: {
        const uint32_t style = styles[w.Next() % (sizeof(styles) / sizeof(styles[0]))];
        const uint32_t at = w.Next();
        FrameId b = FrameCreate(s_parent, style, (int32_t)s_boxes.size(), SkinProc, 0, nullptr);
        if (b) {
            // Places boxes on a grid of four columns and eight rows: at = 13 is column 1, row 3,
            // so x = 240 and y = 274. Sides start at 4, so some boxes are too small for their
            // contents.
            FrameSetRect(b, Vec2{(float)(at % 4) * 200 + 40, (float)(at / 4 % 8) * 90 + 4},
                         Vec2{(float)(w.Next() % 200) + 4, (float)(w.Next() % 80) + 4});
            s_boxes.push_back(b);
        }
        break;
    }
    case 1:
        // An even value clears the focus, so later keys and input-method events also arrive with
        // no box focused.
        FrameSetFocus(w.Next() & 1 ? Pick(w) : 0);
        break;
    case 2: {
        // Half the characters are widened with a second value, to get beyond the 8-bit range.
        const uint32_t c = w.Next() | (w.Next() & 1 ? w.Next() << 8 : 0);
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(c, 0, 0);
        FrameKeyUp(60, 0, 0);
        break;
    }
    case 3: {
        const uint32_t key = keys[w.Next() % (sizeof(keys) / sizeof(keys[0]))];
        const uint32_t mods = w.Next() & 7;
        FrameKeyDown(key, 0, mods);
        FrameKeyUp(key, 0, mods);
        break;
    }
    case 4: {
        const uint32_t words[3] = {0, w.Next() & 3, w.Next() % 5};
        FrameKeyIme(EVENT_IME_STATE, words, sizeof(words));
        break;
    }
    case 5: {
        // Nine words, the text and the runs: sizes that the frame system
        // lets through, every value the input's.
        const uint32_t units = w.Next() % 48;
        const uint32_t runs = w.Next() % 6;
        // The sixth to eighth words must agree with what follows: 10 units and 2 runs give 2, 20
        // and 24, and a block of 36 + 20 + 24 = 80 bytes. The first two words are mostly small,
        // with a full word when the value drawn divides by 64.
        uint32_t head[9] = {w.Next() % 64 ? w.Next() : w.Word(), w.Next() % 64 ? w.Next() : w.Word(), w.Word(),
                            w.Next() & 1, w.Next() & 1, runs, units * 2, runs * 12, 0};
        std::string block((const char*)head, sizeof(head));
        std::string text = w.Bytes(units * 2);
        // Pads a text cut short by the end of the input, so the sizes in the head stay true.
        text.resize(units * 2, 'a');
        block += text;
        for (uint32_t r = 0; r < runs * 3; ++r) {
            // Half the run words are below 64, near real text positions, and the others can be
            // anything.
            const uint32_t v = w.Next() & 1 ? w.Next() % 64 : w.Word();
            block.append((const char*)&v, 4);
        }
        FrameKeyIme(EVENT_IME_COMPOSITION, block.data(), (uint32_t)block.size());
        break;
    }
    case 6: {
        uint32_t head[8];
        // Mixes small values with full words. The tail's length is drawn separately, so the counts
        // and offsets in the head need not fit the bytes that follow.
        for (uint32_t& v : head)
            v = w.Next() & 1 ? w.Next() % 16 : w.Word();
        std::string block((const char*)head, sizeof(head));
        block += w.Bytes(w.Next());
        FrameKeyIme(w.Next() & 1 ? EVENT_IME_CANDIDATE_OPEN : EVENT_IME_CANDIDATE, block.data(),
                    (uint32_t)block.size());
        break;
    }
    case 7:
        FrameKeyIme(w.Next() & 1 ? EVENT_IME_CANDIDATE_CLOSE : EVENT_IME_NOTICE, nullptr, 0);
        break;
    case 8: {
        // Built like the candidate block, with four head words and a tail of unrelated length.
        uint32_t head[4];
        for (uint32_t& v : head)
            v = w.Next() & 1 ? w.Next() % 32 : w.Word();
        std::string block((const char*)head, sizeof(head));
        block += w.Bytes(w.Next());
        FrameKeyIme(EVENT_IME_READING, block.data(), (uint32_t)block.size());
        break;
    }
    case 9: {
        const uint32_t words[3] = {w.Word(), w.Word(), w.Word()};
        FrameKeyIme(EVENT_IME_RECORD, words, sizeof(words));
        break;
    }
    case 10:
        if (FrameId b = Pick(w)) {
            TArray<wchar_t> text;
            for (uint32_t n = w.Next() % 80; n; --n) {
                const uint32_t c = w.Next();
                // The test for 11 comes first: 22 gives a line break, 14 a space and 5 the letter
                // f.
                text.Add(c % 11 == 0 ? L'\n' : c % 7 == 0 ? L' ' : (wchar_t)(L'a' + c % 26));
            }
            text.Add(0);
            CtlEditSetText(b, text.Ptr());
            // Tested again after each change, since a notification to the parent may have
            // destroyed the box.
            if (FrameIsValid(b) && w.Next() & 1)
                CtlEditSetMaxChars(b, w.Next() % 70 + 1);
            if (FrameIsValid(b)) {
                const uint32_t length = CtlEditGetLength(b);
                // Shorter than many of the texts set above, so the copy often has to be cut.
                wchar_t buffer[8];
                CtlEditGetText(b, 8, buffer);
                // The remainder by length + 1 allows the position after the last character, and
                // the two ends may come in either order.
                CtlEditSetSelection(b, w.Next() % (length + 1), w.Next() % (length + 1));
            }
        }
        break;
    case 11: {
        // Filled afresh and then pasted with Ctrl+V into whatever has the focus. Units may be zero
        // or above 255.
        s_clipboard.Clear();
        for (uint32_t n = w.Next() % 64; n; --n)
            s_clipboard.Add((wchar_t)(w.Next() | (w.Next() % 4 == 0 ? w.Next() << 8 : 0)));
        FrameKeyDown('V', 0, CTL_MOD_CTRL);
        FrameKeyUp('V', 0, CTL_MOD_CTRL);
        break;
    }
    case 12:
        if (FrameId b = Pick(w)) {
            // The signed casts let the point fall outside the box on every side: x runs from -256
            // to 254 and y from -128 to 127.
            FrameMsgMouse m = {w.Next() % 3, w.Next() & 1, (float)(int8_t)w.Next() * 2, (float)(int8_t)w.Next(), 1,
                               w.Next() & 1, w.Next() & 7};
            FrameSendObj(FrameLookup(b), w.Next() & 1 ? FRAME_MSG_MOUSE_DOWN : FRAME_MSG_MOUSE_MOVE, &m, nullptr);
        }
        break;
    case 13:
        if (FrameId b = Pick(w)) {
            // Only boxes that have a scroll bar get this; the bar reports a position as if the
            // user had moved it.
            if (FrameId bar = FrameGetChild(b, CTL_EDIT_CHILD_SCROLL))
                FrameNotify(bar, 6 + w.Next() % 5, w.Next() % 40, 0);
        }
        break;
    case 14:
        if (FrameId b = Pick(w)) {
            FrameMsgMouse m = {w.Next() & 1 ? (uint32_t)-120 : 120, 0, 0, 0, 1, 0, 0};
            FrameSendObj(FrameLookup(b), FRAME_MSG_MOUSE_WHEEL, &m, nullptr);
        }
        break;
    case 15:
        // The candidate window's children report clicks.
        if (FrameId b = Pick(w)) {
            // Does nothing unless the box has its candidate window open at this point.
            if (FrameId cand = FrameGetChild(b, CTL_EDIT_CHILD_CANDIDATES)) {
                const int32_t code = (int32_t)(w.Next() % 15);
                if (FrameId child = FrameGetChild(cand, code))
                    FrameNotify(child, 6 + w.Next() % 5, w.Next(), 0);
            }
        }
        break;
    case 16:
        // Arms the destroy in ParentProc, or disarms it when the value is even.
        s_destroyOn = w.Next() & 1 ? Pick(w) : 0;
        if (w.Next() % 4 == 0)
            FrameDestroy(Pick(w));
        break;
    // Lays out before the contents are updated, so that drawing sees the current rectangles.
    default:
        FrameUpdatePass(16);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameTimerPass();
        break;
    }
}

}  // namespace

// Sets up a fresh frame system and the fake system hooks, runs steps until the input is used up,
// then puts every global back for the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12)
        return 0;
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    CtlEditTestInjectOs(&s_os);
    // Both outlive a run, and ids from an earlier input mean nothing under the new root.
    s_parent = 0;
    s_destroyOn = 0;
    Walk w = {data, size};
    // Each step takes at least its operation from the input, which is what ends the loop.
    while (w.at < w.size)
        Step(w);
    // Gives the last operations a layout and content pass even when the input ends without asking
    // for one.
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    // The root goes first, while the hooks are still in place for boxes being destroyed; ids,
    // input state and timers are reset after it.
    FrameRootDestroy();
    FrameReleaseIds();
    FrameKeyReset();
    FrameMouseReset();
    FrameTimerReset();
    CtlEditTestInjectOs(nullptr);
    s_boxes.clear();
    s_clipboard.Clear();
    return 0;
}
