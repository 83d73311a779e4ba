// The edit box: text model, typing, keys, mouse, clipboard, focus, drawing
// of the single-line and multi-line boxes, and the input method.
#include "engine/controls/ctledit.h"

#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/services/charclass.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace {

const CtlEditOs* s_os = nullptr;  // the system's unless a test injected its own
const CtlEditOs* Os() { return s_os ? s_os : CtlEditSystemOs(); }

// The edit box that has the keyboard focus.
FrameId s_focusEdit = 0;

// Layers of the box's content.
constexpr unsigned LAYER_RUNS = 4;
constexpr unsigned LAYER_SELECTION = 5;
constexpr unsigned LAYER_INDICATOR = 8;

constexpr uint32_t ALIGN_SINGLE = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;  // 0x14
constexpr float    UNBOUNDED = 1.0e7f;
constexpr uint32_t MAX_ATTRIBUTE = 6;

bool IsSpace(wchar_t c) { return (c >= 9 && c <= 13) || c == 32; }

struct Run {
    uint32_t min, max, attribute;
};
struct Range {
    uint32_t min, max;
};
bool operator!=(const Range& a, const Range& b) { return a.min != b.min || a.max != b.max; }

// The composition payload's words: the text's replaced span, the OS
// layer's own cursor, composing and target-swapped flags.
enum : unsigned { COMP_CURSOR = 0, COMP_SELECTION = 1, COMP_COMPOSING = 3, COMP_SWAPPED = 4 };

// Visual indices of a paint.
struct Visual {
    uint32_t primary, secondary, cursorIndex, selectionIndex;
    bool     blinkSelection, showCaret;
};

class CEditBox : public CtlInstance {
public:
    // The multi-line box or the single-line one, by the frame's style.
    static CEditBox* New(const FrameMsgHdr* hdr);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    // A password box is a live secret for the crash reporter while it exists.
    CEditBox(FrameId frameId, uint32_t styles) : frame(frameId), styles(styles) {
        text.Add(0);
        if (Password())
            ErrSecretEnter();
    }
    virtual ~CEditBox() {
        Release(&text);
        Release(&display);
        if (Password())
            ErrSecretLeave();
    }
    CEditBox(const CEditBox&) = delete;
    CEditBox& operator=(const CEditBox&) = delete;

    virtual int  HitTest(Vec2 point);
    virtual void SetText(const wchar_t* source);
    virtual void Paint(const FramePaintParam* paint);
    virtual void OnCreated() { FrameSetScroll(frame, Vec2{0, 0}); }
    virtual void OnKeyDown(const FrameMsgKey* key);
    void         OnMouseDown(const FrameMsgMouse* mouse);
    virtual void OnWheel(int32_t) {}
    virtual void OnChildNotify(const FrameMsgNotify*) {}

    // ---- text model
    uint32_t Length() const { return text.Count() - 1; }
    uint32_t SelMin() const { return std::min(cursor, selection); }
    uint32_t SelMax() const { return std::max(cursor, selection); }
    bool     Password() const { return (styles & CTL_EDIT_STYLE_PASSWORD) != 0; }
    bool     ImeStyle() const { return (styles & CTL_EDIT_STYLE_ENABLE_IME) && !Password(); }
    bool     Focused() const { return frame && frame == s_focusEdit; }
    bool     HintShown() const {
        return text.Count() < 2 && !composing && hint.buffer.Count() > 1 && hint.HasDisplay();
    }
    const wchar_t* DisplayText(uint32_t* n);

    void     Reserve(unsigned count);
    void     Insert(uint32_t at, const wchar_t* source, uint32_t n);
    void     Erase(uint32_t a, uint32_t b);
    void     ReplaceAll(const wchar_t* source, uint32_t n);
    wchar_t  FilterChar(wchar_t c, wchar_t p, wchar_t n) const;
    uint32_t GetRoom() const;
    void     Normalize(bool refilterOnlyByStyle, bool update);
    void     ClampIndices();
    void     InsertChar(wchar_t c);
    void     DeleteSelection();
    bool     Copy();
    bool     Paste();
    uint32_t WordStart(uint32_t i) const;
    uint32_t WordEnd(uint32_t i) const;
    // Single-line keys; false when the key is not one of the box's.
    bool     SingleKey(const FrameMsgKey* key, bool* changedText, bool* moved, bool* stop);

    // ---- frame helpers
    void Repaint() {
        FrameClearContent(frame);
        FrameInvalidateSize(frame);
    }
    bool Notify(uint32_t id) {
        const FrameId f = frame;
        FrameNotify(f, id, 0, 0);
        return FrameIsValid(f);
    }
    void UpdateImeSelection() {
        if (Focused() && ImeStyle())
            Os()->imeSetSelection(cursor, cursor, selection);
    }
    void CompleteComposition() {
        if (composing && Focused())
            Os()->imeCommand(6, 0, 0);
    }

    // ---- drawing
    float    LineHeight() const { return FrameGetLineHeight(frame); }
    float    TextWidth(const wchar_t* s, uint32_t count) const;
    uint32_t HitIndex(const wchar_t* s, uint32_t count, float x) const;
    Visual   GetVisualIndices(uint32_t n) const;
    void     Element(uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer);
    void     DrawIndicator(float left, float centreY);
    // Highlights and composition runs; range(a, b, kind, state, offsets) draws one.
    template <class F> void DrawRuns(uint32_t n, F range);

    // ---- input method
    void ImeOn();
    void EndImeSession(bool notify);
    void Composition(const FrameMsgImeComposition* msg);
    void PlaceImeWindows();
    void UpdateCapsWarning(bool on);
    void FadeCapsWarning();
    void PlaceCapsWarning();

    FrameId  frame;
    uint32_t styles;
    uint32_t cursor = 0;
    uint32_t selection = 0;
    TArray<Run> runs;
    bool     composing = false;
    bool     imeActive = false;
    bool     targetSwapped = false;
    bool     imeOpen = false;
    uint32_t imeLanguage = 0;
    float    imeCaretX = 0, imeCaretY = 0;
    float    scrollOffset = 0;
    uint32_t maxCharCount = 65535;
    bool     readOnly = false;
    TArray<wchar_t>  text{64};
    CtlText          hint;
    TArray<uint32_t> kinds{64};
    Vec2     press = {0, 0};
    bool     warningShown = false;
    bool     rememberGoal = false;  // multi-line: Up and Down aim at the caret's column from the next paint
    float    clientW = 0, clientH = 0;
    uint32_t paintLayers = 0;
    TArray<wchar_t> display{64};  // a password box's stars

    static void Wipe(TArray<wchar_t>* a) {
        if (a->Capacity())
            MemWipe(a->Ptr(), (size_t)a->Capacity() * sizeof(wchar_t));
    }
    // Wipes a block that is about to be freed.
    static void Release(TArray<wchar_t>* a) {
        Wipe(a);
        if (a->Capacity() && s_onRelease)
            s_onRelease(a->Ptr(), (size_t)a->Capacity() * sizeof(wchar_t));
    }
    static inline void (*s_onRelease)(const void*, size_t) = nullptr;
};

// ---- the multi-line box ------------------------------------------------------------

struct LineInfo {
    uint32_t start, count, drawn;
    float    x0, y0, x1, y1;
};

class CEditBoxMulti : public CEditBox {
public:
    using CEditBox::CEditBox;

    int  HitTest(Vec2 point) override;
    void SetText(const wchar_t* source) override;
    void Paint(const FramePaintParam* paint) override;
    void OnCreated() override;
    void OnKeyDown(const FrameMsgKey* key) override;
    void OnWheel(int32_t value) override;
    void OnChildNotify(const FrameMsgNotify* n) override;

    // Lays the text out and computes every range; false before the box has a size.
    bool Layout(bool drive);
    uint32_t LineOf(uint32_t index) const;  // the line holding index, among all
    uint32_t S(uint32_t i) const { return i < lines.Count() ? lines[i].start : textCount; }
    uint32_t C(uint32_t i) const { return i < lines.Count() ? lines[i].count : 0; }
    void     Show(const Range& r);  // makes r the displayed range; repaints when it changed
    void     DrawRange(uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]);
    float    CaretX(uint32_t line, uint32_t index);

    Range    displayed = {0, 0}, lineUp = {0, 0}, lineDown = {0, 0}, pageUp = {0, 0}, pageDown = {0, 0};
    Range    aroundCaret = {0, 0}, caretLine = {0, 0}, prevLine = {0, 0}, nextLine = {0, 0};
    int32_t  requestedFirst = -1;
    float    goalX = 0;
    FrameRectF textRect = {0, 0, 0, 0};

    // The layout of the last pass.
    TArray<LineInfo> lines{64};
    TArray<FrameTextLine> scratch{64};
    uint32_t textCount = 0;  // display characters laid out
    uint32_t first = 0, term = 0, caretLineIndex = 0;
    float    dy = 0;  // puts the first displayed line at the top
};

// ---- text model ------------------------------------------------------------------------

const wchar_t* CEditBox::DisplayText(uint32_t* n) {
    if (HintShown()) {
        *n = hint.DisplayLength();
        return hint.Display();
    }
    *n = Length();
    if (!Password())
        return text.Ptr();
    Wipe(&display);
    display.SetCount(*n + 1);
    for (uint32_t i = 0; i < *n; ++i)
        display[i] = L'*';
    display[*n] = 0;
    return display.Ptr();
}

// A password's characters never stay behind in a freed block: growth
// copies into a fresh one and wipes the old.
void CEditBox::Reserve(unsigned count) {
    if (count <= text.Capacity())
        return;
    if (!Password()) {
        text.SetCount(count, text.Count());
        return;
    }
    TArray<wchar_t> grown(64);
    grown.SetAlloc(std::max(count, text.Capacity() * 2), 0);
    grown.AddRange(text.Ptr(), text.Count());
    Release(&text);
    text = std::move(grown);
}

void CEditBox::Insert(uint32_t at, const wchar_t* source, uint32_t n) {
    const uint32_t count = text.Count();
    if (!ALWAYS_TEXT(at <= count - 1, "index <= sourceLen") || !n)
        return;
    Reserve(count + n);
    text.SetCount(count + n);
    wchar_t* p = text.Ptr();
    MemMove(p + at + n, p + at, (size_t)(count - at) * sizeof(wchar_t));
    MemCopy(p + at, source, (size_t)n * sizeof(wchar_t));
}

void CEditBox::Erase(uint32_t a, uint32_t b) {
    const uint32_t len = Length();
    b = std::min(b, len);
    if (a >= b)
        return;
    wchar_t* p = text.Ptr();
    MemMove(p + a, p + b, (size_t)(len + 1 - b) * sizeof(wchar_t));
    const uint32_t count = len + 1 - (b - a);
    MemWipe(p + count, (size_t)(b - a) * sizeof(wchar_t));
    text.SetCount(count);
}

void CEditBox::ReplaceAll(const wchar_t* source, uint32_t n) {
    Reserve(n + 1);
    const uint32_t old = text.Count();
    text.SetCount(n + 1);
    if (n)
        MemMove(text.Ptr(), source, (size_t)n * sizeof(wchar_t));
    text[n] = 0;
    if (old > n + 1)
        MemWipe(text.Ptr() + n + 1, (size_t)(old - n - 1) * sizeof(wchar_t));
}

wchar_t CEditBox::FilterChar(wchar_t c, wchar_t p, wchar_t n) const {
    if (c < 32 || c == 127) {
        if (!(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
            c = 32;
    }
    const uint32_t caseBits = styles & CTL_EDIT_STYLE_CAPITALIZE;
    if (caseBits == CTL_EDIT_STYLE_LOWERCASE) {
        if (c >= 'A' && c <= 'Z')
            c = (wchar_t)(c + 32);
    } else if (caseBits == CTL_EDIT_STYLE_UPPERCASE) {
        if (c >= 'a' && c <= 'z')
            c = (wchar_t)(c - 32);
    } else if (caseBits == CTL_EDIT_STYLE_CAPITALIZE) {
        if (p == 0 || IsSpace(p)) {
            if (c >= 'a' && c <= 'z')
                c = (wchar_t)(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            c = (wchar_t)(c + 32);
        }
    }
    const uint32_t restrict = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
                              CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
    if (!(styles & restrict))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsSpace(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsSpace(c)) {
        if (p == 0 || IsSpace(p) || IsSpace(n))
            return 0;
        return 32;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsAlpha(c))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= '0' && c <= '9')
        return c;
    return 0;
}

uint32_t CEditBox::GetRoom() const {
    const uint32_t selLength = SelMax() - SelMin();
    ASSERT_TEXT(selLength < text.Count(), "selLength < m_text.Count()");
    ASSERT_TEXT(text.Count() <= maxCharCount || composing, "m_text.Count() <= m_maxCharCount");
    const uint64_t have = (uint64_t)maxCharCount + selLength;
    return have > text.Count() ? (uint32_t)(have - text.Count()) : 0;
}

void CEditBox::ClampIndices() {
    const uint32_t len = Length();
    cursor = std::min(cursor, len);
    selection = std::min(selection, len);
    for (unsigned i = runs.Count(); i-- > 0;) {
        Run& r = runs[i];
        r.max = std::min(r.max, len);
        r.min = std::min(r.min, r.max);
        if (r.min == r.max)
            runs.RemoveAt(i);
    }
}

void CEditBox::Normalize(bool refilterOnlyByStyle, bool update) {
    bool refiltered = false, cut = false;
    const uint32_t byStyle = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE | CTL_EDIT_STYLE_MULTIWORD;
    if ((!refilterOnlyByStyle || (styles & byStyle)) && runs.IsEmpty()) {
        refiltered = true;
        wchar_t* p = text.Ptr();
        const uint32_t len = Length();
        uint32_t w = 0;
        for (uint32_t i = 0; i < len; ++i) {
            const wchar_t f = FilterChar(p[i], w ? p[w - 1] : 0, p[i + 1]);
            if (f) {
                p[w++] = f;
                continue;
            }
            if (cursor > w)
                --cursor;
            if (selection > w)
                --selection;
        }
        if (w != len)
            Erase(w, len);
    }
    uint32_t need = text.Count();
    if (composing)
        need -= std::min(need - 1, SelMax() - SelMin());
    if (maxCharCount < need) {
        Erase(maxCharCount - 1, Length());
        cut = true;
    }
    ClampIndices();
    if (!cut && !refiltered && !update)
        return;
    if (Focused() && ImeStyle()) {
        Os()->imeSetText(text.Ptr(), text.Count());
        Os()->imeSetSelection(cursor, cursor, selection);
    }
}

uint32_t CEditBox::WordEnd(uint32_t i) const {
    const uint32_t len = Length();
    while (i < len && !IsSpace(text[i]))
        ++i;
    while (i < len && IsSpace(text[i]))
        ++i;
    return i;
}

uint32_t CEditBox::WordStart(uint32_t i) const {
    i = std::min(i, Length());
    while (i > 0 && IsSpace(text[i - 1]))
        --i;
    while (i > 0 && !IsSpace(text[i - 1]))
        --i;
    return i;
}

void CEditBox::InsertChar(wchar_t c) {
    if (readOnly)
        return;
    if (Password())
        FadeCapsWarning();
    if (!GetRoom())
        return;
    // The neighbours the character will have once the selection is gone.
    const uint32_t a = SelMin(), b = SelMax();
    const wchar_t f = FilterChar(c, a ? text[a - 1] : 0, text[b]);
    if (!f)
        return;
    if (Focused() && imeActive && composing)
        Os()->imeCommand(6, 0, 0);
    ASSERT_TEXT((Length() - (b - a) + 1) < maxCharCount, "(sourceLen + 1) < maxCharCount");
    Erase(a, b);
    cursor = selection = a;
    Insert(cursor, &f, 1);
    cursor = selection = cursor + 1;
    Normalize(true, true);
    Repaint();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CEditBox::DeleteSelection() {
    const uint32_t a = SelMin();
    Erase(a, SelMax());
    cursor = selection = a;
    Normalize(true, true);
    Repaint();
}

bool CEditBox::Copy() {
    if (Password())
        return false;
    if (HintShown()) {
        Os()->clipboardSetText(hint.Display());
        return true;
    }
    const uint32_t a = SelMin(), b = SelMax();
    if (a == b)
        return false;
    TArray<wchar_t> part(64);
    part.AddRange(text.Ptr() + a, b - a);
    part.Add(0);
    Os()->clipboardSetText(part.Ptr());
    return true;
}

bool CEditBox::Paste() {
    if (readOnly || (styles & CTL_EDIT_STYLE_NO_PASTE))
        return false;
    CompleteComposition();
    const uint32_t room = GetRoom();
    if (!room)
        return false;
    TArray<wchar_t> clip(64);
    Os()->clipboardGetText(room + 1, &clip);
    uint32_t n = 0;
    while (n < clip.Count() && n < room && clip[n])
        ++n;
    const uint32_t a = SelMin();
    Erase(a, SelMax());
    cursor = selection = a;
    ASSERT_TEXT((Length() + n) < maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    Insert(a, clip.Ptr(), n);
    cursor = selection = a + n;
    Release(&clip);
    Normalize(false, true);
    return true;
}

// ---- keys -------------------------------------------------------------------------------------

bool CEditBox::SingleKey(const FrameMsgKey* key, bool* changedText, bool* moved, bool* stop) {
    const bool ctrl = (key->word2 & CTL_MOD_CTRL) != 0, shift = (key->word2 & CTL_MOD_SHIFT) != 0;
    const uint32_t len = Length();
    auto follow = [&] {
        if (!shift)
            selection = cursor;
        *moved = true;
    };
    switch (key->key) {
    case CTL_KEY_CAPSLOCK:
        UpdateCapsWarning(Os()->asyncKeyState(CTL_KEY_CAPSLOCK) != 0);
        return true;
    case CTL_KEY_ESCAPE:
        *stop = !Notify(CTL_EDIT_NOTIFY_ESCAPE);
        return true;
    case CTL_KEY_BACKSPACE:
    case CTL_KEY_DELETE:
        if (readOnly)
            return true;
        if (cursor != selection) {
            const uint32_t a = SelMin();
            Erase(a, SelMax());
            cursor = selection = a;
        } else if (key->key == CTL_KEY_BACKSPACE && cursor > 0) {
            Erase(cursor - 1, cursor);
            cursor = selection = cursor - 1;
        } else if (key->key == CTL_KEY_DELETE && cursor < len) {
            Erase(cursor, cursor + 1);
        }
        Normalize(true, true);
        *changedText = true;
        return true;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        *stop = !Notify(CTL_EDIT_NOTIFY_ENTER);
        return true;
    case CTL_KEY_TAB:
        *stop = !Notify(CTL_EDIT_NOTIFY_TAB);
        return true;
    case CTL_KEY_END:
        cursor = len;
        follow();
        return true;
    case CTL_KEY_HOME:
        cursor = 0;
        follow();
        return true;
    case CTL_KEY_LEFT:
        if (ctrl)
            cursor = WordStart(cursor);
        else if (shift || cursor == selection)
            cursor = cursor ? cursor - 1 : 0;
        else
            cursor = SelMin();
        follow();
        return true;
    case CTL_KEY_RIGHT:
        if (ctrl)
            cursor = cursor >= len ? cursor : WordEnd(cursor);
        else if (shift || cursor == selection)
            cursor = std::min(cursor + 1, len);
        else
            cursor = SelMax();
        follow();
        return true;
    case 'A':
        if (!ctrl)
            return false;
        cursor = len;
        selection = 0;
        *moved = true;
        return true;
    case 'C':
        if (ctrl)
            Copy();
        return ctrl;
    case 'V':
        if (!ctrl)
            return false;
        if (Paste()) {
            *changedText = true;
            *moved = true;
        }
        return true;
    case 'X':
        if (!ctrl)
            return false;
        if (!readOnly && Copy()) {
            DeleteSelection();
            *changedText = true;
        }
        return true;
    default:
        return false;
    }
}

void CEditBox::OnKeyDown(const FrameMsgKey* key) {
    if (key->word2 & CTL_MOD_ALT)
        return;
    bool changedText = false, moved = false, stop = false;
    const FrameId f = frame;
    if (!SingleKey(key, &changedText, &moved, &stop) || stop || !FrameIsValid(f))
        return;
    if (changedText && !Notify(CTL_EDIT_NOTIFY_CHANGED))
        return;
    if (changedText || moved)
        Repaint();
    const uint32_t k = key->key;
    if (k == CTL_KEY_HOME || k == CTL_KEY_END || k == CTL_KEY_LEFT || k == CTL_KEY_RIGHT)
        UpdateImeSelection();
}

// ---- mouse -------------------------------------------------------------------------------------

void CEditBox::OnMouseDown(const FrameMsgMouse* mouse) {
    if (composing) {
        if (Focused())
            Os()->imeCommand(6, 0, 0);
        return;
    }
    if (mouse->button != 0)
        return;
    press = Vec2{mouse->x, mouse->y};
    if (mouse->doubleClick & 1) {
        selection = WordStart(cursor);
        cursor = WordEnd(cursor);
    } else {
        HitTest(press);
        if (!(mouse->mods & CTL_MOD_SHIFT))
            selection = cursor;
    }
    Repaint();
    UpdateImeSelection();
}

uint32_t CEditBox::HitIndex(const wchar_t* s, uint32_t count, float x) const {
    // The widths of the prefixes grow with their length: the last one not
    // past x, then the nearer of its two boundaries (ties go left).
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (TextWidth(s, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo >= count)
        return count;
    const float left = TextWidth(s, lo), right = TextWidth(s, lo + 1);
    return (right - x < x - left) ? lo + 1 : lo;
}

int CEditBox::HitTest(Vec2 point) {
    if (HintShown()) {
        cursor = 0;
        return 1;
    }
    const float x = point.x - scrollOffset;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    if (x <= 0)
        cursor = 0;
    else if (point.x > clientW)
        cursor = n;
    else
        cursor = HitIndex(d, n, x);
    cursor = std::min(cursor, Length());
    return 1;
}

// ---- set text ----------------------------------------------------------------------------------

void CEditBox::SetText(const wchar_t* source) {
    if (!ALWAYS_TEXT(source, "text"))
        return;
    CompleteComposition();
    ReplaceAll(source, StrLen(source));
    cursor = selection = Length();
    Normalize(false, true);
    Repaint();
}

// ---- drawing -----------------------------------------------------------------------------------

float CEditBox::TextWidth(const wchar_t* s, uint32_t count) const {
    if (!count)
        return 0;
    return FrameMeasureText(frame, s, count, FrameRectF{0, 0, UNBOUNDED, UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

Visual CEditBox::GetVisualIndices(uint32_t n) const {
    Visual v;
    v.primary = v.secondary = v.cursorIndex = cursor;
    v.selectionIndex = selection;
    v.blinkSelection = false;
    v.showCaret = !readOnly && cursor == selection;
    if (!composing) {
        if (HintShown() && FrameGetFocus() == frame) {
            v.primary = v.secondary = 0;
            v.cursorIndex = n;
            v.selectionIndex = 0;
        }
    } else if (targetSwapped) {
        v.cursorIndex = selection;
        v.selectionIndex = cursor;
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
        v.blinkSelection = true;
        v.showCaret = false;
    } else {
        bool found = false;
        for (const Run& r : runs) {
            if (r.attribute != 1 && r.attribute != 3)
                continue;
            if (!found) {
                v.cursorIndex = r.min;
                found = true;
            }
            v.selectionIndex = r.max;
        }
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
    }
    // Whatever the payloads said, every index names a place in the text.
    v.primary = std::min(v.primary, n);
    v.secondary = std::min(v.secondary, n);
    v.cursorIndex = std::min(v.cursorIndex, n);
    v.selectionIndex = std::min(v.selectionIndex, n);
    return v;
}

void CEditBox::Element(uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer) {
    if (paintLayers & (1u << layer))
        FrameDrawElement(frame, kind, state, rect, layer, nullptr);
}

void CEditBox::DrawIndicator(float left, float centreY) {
    const float side = std::max(LineHeight(), 16 * FrameGetPixelSize());
    Element(12, 9, FrameRectF{left, centreY - side / 2, left + side, centreY + side / 2}, LAYER_INDICATOR);
}

template <class F> void CEditBox::DrawRuns(uint32_t n, F range) {
    const uint32_t end = std::min(n, kinds.Count());
    for (uint32_t i = 0; i < end;) {
        const uint32_t kind = kinds[i];
        uint32_t j = i + 1;
        while (j < end && kinds[j] == kind)
            ++j;
        if (kind) {
            static const float off[4] = {0, -1, 0, 1};
            range(i, j, kind + 2, 4, off);
        }
        i = j;
    }
    if (!composing)
        return;
    for (const Run& r : runs) {
        static const float off[4] = {1, -1, -1, 1};
        if (r.min < r.max && r.max <= n && r.attribute <= MAX_ATTRIBUTE)
            range(r.min, r.max, r.attribute + 5, 4, off);
    }
}

void CEditBox::Paint(const FramePaintParam* paint) {
    paintLayers = paint->layerFlags;
    const float w = paint->width, h = paint->height;
    clientW = w;
    clientH = h;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const Visual v = GetVisualIndices(n);
    const float L = LineHeight();
    const float m = imeOpen ? 1.2f * L : 0;
    const float W = TextWidth(d, n);
    const float xs = TextWidth(d, v.secondary), xp = TextWidth(d, v.primary);
    const float xc = TextWidth(d, v.cursorIndex), xl = TextWidth(d, v.selectionIndex);
    float o = scrollOffset;
    if (W >= w - m) {
        const float step = 80;
        for (int pass = 0; pass < 2; ++pass) {
            const float x = pass ? xp : xs;
            if (o + x > w)
                o -= step * ceilf((o + x - w) / step);
            else if (o + x < m)
                o += step * (pass ? ceilf((m - o - x) / step) : floorf((m - o - x) / step));
        }
        o = std::max(o, w - W);
        if (o >= m)
            o = m;
    } else {
        o = m;
    }
    scrollOffset = o;

    if (paintLayers & (1u << FRAME_LAYER_TEXT)) {
        FrameTextBlock block = {d, n, FrameRectF{o, 0, w, h}, ALIGN_SINGLE, 0, 0, nullptr, nullptr};
        FrameSendMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, &block, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    if (v.cursorIndex != v.selectionIndex) {
        const float a = std::min(xc, xl), b = std::max(xc, xl);
        Element(13, v.blinkSelection ? 7 : 8, FrameRectF{std::max(0.0f, o + a), 0, std::min(w, o + b), h},
                LAYER_SELECTION);
    }
    if (v.showCaret) {
        const float px = FrameGetPixelSize();
        float x0 = o + xp - px, x1 = o + xp + px;
        if (x0 < 0) {
            x0 += px;
            x1 += px;
        } else if (x1 > w) {
            x0 -= px;
            x1 -= px;
        }
        Element(1, 7, FrameRectF{x0, 0, x1, h}, FRAME_LAYER_CARET);
    }
    if (imeOpen) {
        DrawIndicator(paint->frame.x0 + 1, h / 2);
        imeCaretX = o + xp;
        imeCaretY = 0;
        PlaceImeWindows();
    }
    DrawRuns(n, [&](uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
        const float xa = o + TextWidth(d, a), xb = o + TextWidth(d, b);
        Element(kind, state, FrameRectF{xa + off[0], 0 + off[1], xb + off[2], h + off[3]}, LAYER_RUNS);
    });
}

// ---- input method ------------------------------------------------------------------------------

void CEditBox::ImeOn() {
    if (!imeActive) {
        imeActive = true;
        Os()->imeCommand(1, 0, 0);
        Os()->setImeStatus(imeLanguage, 5);
    }
    Os()->imeSetText(text.Ptr(), text.Count());
    Os()->imeSetSelection(cursor, cursor, selection);
}

void CEditBox::EndImeSession(bool notify) {
    if (!imeActive)
        return;
    if (composing || runs.Count()) {
        composing = false;
        runs.Clear();
        Os()->imeCommand(5, 0, 0);
        // A composition may run past the maximum by its selection; what stays
        // of it must fit as typed text does.
        Normalize(true, false);
    }
    if (FrameId cand = FrameGetChild(frame, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameDestroy(cand);
        Os()->imeCommand(2, 0, 0);
    }
    if (FrameId reading = FrameGetChild(frame, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    imeActive = false;
    Os()->imeCommand(0, 0, 0);
    imeOpen = false;
    Os()->setImeStatus(imeLanguage, 0);
    Repaint();
    if (notify)
        Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CEditBox::Composition(const FrameMsgImeComposition* msg) {
    if (readOnly || !imeOpen || !imeActive || !msg)
        return;
    // The text: at most the units the payload holds, up to a first 0.
    const wchar_t* units = (const wchar_t*)msg->text;
    uint32_t n = 0;
    const uint32_t limit = units ? std::min(msg->textLength, 0xFFFFu) : 0;
    while (n < limit && units[n])
        ++n;
    ReplaceAll(units, n);
    cursor = msg->words[COMP_CURSOR];
    selection = msg->words[COMP_SELECTION];
    composing = msg->words[COMP_COMPOSING] != 0;
    targetSwapped = msg->words[COMP_SWAPPED] != 0;
    runs.Clear();
    if (msg->runs) {
        const uint8_t* p = (const uint8_t*)msg->runs;
        for (uint32_t i = 0; i < msg->runCount && i < 0x10000; ++i) {
            Run r;
            MemCopy(&r, p + (size_t)i * FRAME_IME_RUN_BYTES, sizeof(r));
            if (r.attribute <= MAX_ATTRIBUTE && r.min < r.max)
                runs.Add(r);
        }
    }
    rememberGoal = true;
    ClampIndices();
    Normalize(true, false);
    Repaint();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CEditBox::PlaceImeWindows() {
    float x = imeCaretX;
    for (int32_t code : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            continue;
        const Vec2 size = FrameMeasureUnbounded(child);
        const float left = std::max(0.0f, std::min(x, clientW - size.x));
        FrameSetRect(child, Vec2{left, imeCaretY - size.y}, size);
        x += size.x;
    }
    if (!Focused() || !ImeStyle())
        return;
    const Vec2 top = FrameMapPoint(frame, Vec2{imeCaretX, imeCaretY}, 0);
    const Vec2 bottom = FrameMapPoint(frame, Vec2{imeCaretX, imeCaretY - LineHeight()}, 0);
    const float px = FrameGetPixelSize();
    const float screenH = FrameGetScreenSize().y;
    Os()->imeSetCompositionRect((int)(top.x / px), (int)((screenH - top.y) / px), (int)(bottom.x / px),
                                (int)((screenH - bottom.y) / px + 0.5f));
}

void CEditBox::UpdateCapsWarning(bool on) {
    if (!Password())
        return;
    FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!on) {
        FadeCapsWarning();
        return;
    }
    if (!warning) {
        CtlEditWarning reply = {0, nullptr};
        const FrameId f = frame;
        FrameSendMsg(f, CTL_EDIT_MSG_WARNING_QUERY, nullptr, &reply);
        if (!FrameIsValid(f) || !reply.createParam)
            return;
        warning = FrameCreate(f, 0x120, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc, reply.createParam, nullptr);
        if (!warning)
            return;
        if (reply.classProc)
            FrameAddClass(warning, reply.classProc, 0);
        FrameSetOpacity(warning, 0);
        FrameInvalidateLayout(f);
    }
    FrameFadeOpacity(warning, 0, 1, 0.15f, 0);
    warningShown = true;
}

void CEditBox::FadeCapsWarning() {
    const FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning || !warningShown)
        return;
    warningShown = false;
    FrameFadeOpacity(warning, 1, 0, 0.15f, FRAME_FADE_DESTROY);
}

void CEditBox::PlaceCapsWarning() {
    const FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    const Vec2 size = FrameMeasure(warning, Vec2{200, 0});
    FrameSetRect(warning, Vec2{0 - size.x - 16, 0 - size.y}, size);
}

// ---- the multi-line box ------------------------------------------------------------------------

void CEditBoxMulti::OnCreated() {
    CtlEditProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    const FrameId f = frame;
    FrameSendMsg(f, CTL_EDIT_MSG_PROCS_QUERY, nullptr, &procs);
    if (!FrameIsValid(f))
        return;
    if (procs.scrollProc) {
        const FrameId bar = FrameCreate(f, 0, CTL_EDIT_CHILD_SCROLL, procs.scrollProc, 0, nullptr);
        if (!FrameIsValid(f))
            return;
        ASSERT_TEXT(bar, "scrollFrameId");
        if (bar && (styles & CTL_EDIT_STYLE_NO_SCROLLBAR))
            FrameShow(bar, 0);
    }
    FrameAddAnchor(f, CTL_EDIT_CHILD_SCROLL, 0xA00, FRAME_ANCHOR_PREVIOUS);
    FrameSetMouseFlags(f, FRAME_MOUSE_WHEEL, 0);
    FrameSetScroll(f, Vec2{0, 0});
}

void CEditBoxMulti::SetText(const wchar_t* source) {
    if (!ALWAYS_TEXT(source, "text"))
        return;
    cursor = selection = 0;
    goalX = 0;
    displayed = lineUp = lineDown = pageUp = pageDown = Range{0, 0};
    aroundCaret = caretLine = prevLine = nextLine = Range{0, 0};
    requestedFirst = -1;
    rememberGoal = true;
    CompleteComposition();
    ReplaceAll(source, StrLen(source));
    Normalize(false, true);
    Repaint();
}

uint32_t CEditBoxMulti::LineOf(uint32_t index) const {
    // The last line that starts at or before index.
    uint32_t lo = 0, hi = lines.Count();
    if (!hi)
        return 0;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (lines[mid].start <= index)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

float CEditBoxMulti::CaretX(uint32_t line, uint32_t index) {
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    if (line >= lines.Count() || index < lines[line].start)
        return 0;
    const uint32_t count = std::min(index, n) - lines[line].start;
    return TextWidth(d + lines[line].start, count);
}

bool CEditBoxMulti::Layout(bool drive) {
    const float w = clientW, h = clientH;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const float L = LineHeight();
    const float m = imeOpen ? 1.2f * L : 0;
    const FrameId bar = FrameGetChild(frame, CTL_EDIT_CHILD_SCROLL);
    float x0 = std::min(m, w), x1 = w;
    if (bar && FrameIsShown(bar)) {
        x1 = std::max(x0, w - FrameMeasureUnbounded(bar).x);
        x1 = std::max(x0, x1 - L / 4);
    }
    textRect = FrameRectF{x0, 0, x1, h};

    scratch.Clear();
    lines.Clear();
    textCount = n;
    if (n) {
        FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &scratch, nullptr};
        FrameMeasureText(frame, d, n, FrameRectF{x0, -UNBOUNDED, x1 > x0 ? x1 : x0 + 1, 0}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    }
    for (const FrameTextLine& l : scratch) {
        const uint32_t start = (uint32_t)(l.start - d);
        if (start > n)
            break;
        lines.Add(LineInfo{start, std::min(l.consumed, n - start), std::min(l.drawn, n - start), l.x0, l.y0, l.x1,
                           l.y1});
    }
    const uint32_t k = lines.Count();
    const float H = k ? lines[0].y1 - lines[k - 1].y0 : 0;
    if (H <= h) {
        if (drive && bar) {
            CtlSendMsg77(bar, k);
            const int32_t range[2] = {0, k ? (int32_t)k - 1 : 0};
            CtlSendPtr(bar, 79, range);
        }
        displayed = lineUp = lineDown = pageUp = pageDown = Range{0, n};
        first = 0;
        term = k;
    } else {
        // The greatest first line: the lines from it to the last fill the
        // box (no empty room is left below the last line).
        uint32_t F = k - 1;
        while (F > 0 && lines[F - 1].y1 - lines[k - 1].y0 <= h)
            --F;
        uint32_t G;
        if (requestedFirst >= 0) {
            G = std::min((uint32_t)requestedFirst, k - 1);
            requestedFirst = -1;
        } else {
            G = LineOf(displayed.min);
        }
        uint32_t min = std::min(S(G), n);
        if (min > S(F)) {
            min = S(F);
            G = F;
        }
        if (drive && bar) {
            CtlSendMsg77(bar, 1);
            const int32_t range[2] = {0, (int32_t)F};
            CtlSendPtr(bar, 79, range);
            CtlSendMsg78(bar, G);
        }
        uint32_t T = G + 1;
        while (T < k && lines[G].y1 - lines[T].y0 <= h)
            ++T;
        first = G;
        term = T;
        displayed = Range{min, S(T)};
        const uint32_t E = T - 1;
        // Scrolling a line or a page moves the first line by exactly that:
        // a page down starts at the first line not shown, a page up ends
        // just above the first line shown.
        lineUp = G == 0 ? displayed : Range{S(G - 1), displayed.max - C(E)};
        lineDown = T >= k ? displayed : Range{S(G + 1), displayed.max + C(T)};
        if (G == 0) {
            pageUp = displayed;
        } else {
            uint32_t j = G - 1;
            while (j > 0 && lines[j - 1].y1 - lines[G - 1].y0 <= h)
                --j;
            pageUp = Range{S(j), displayed.min};
        }
        pageDown = T >= k ? displayed : Range{S(T), S(T) + C(T)};
    }
    if (!FrameIsValid(frame))
        return false;

    const Visual v = GetVisualIndices(n);
    const uint32_t c = v.cursorIndex;
    // Around the caret: its line, grown a line each way while it fits.
    if (k) {
        const uint32_t Q = LineOf(c);
        uint32_t a = Q, b = Q;
        for (;;) {
            const uint32_t na = a ? a - 1 : 0, nb = std::min(b + 1, k - 1);
            if ((na == a && nb == b) || lines[na].y1 - lines[nb].y0 > h)
                break;
            a = na;
            b = nb;
        }
        aroundCaret = Range{S(a), S(b + 1)};
    } else {
        aroundCaret = Range{0, 0};
    }
    // The caret line among the displayed ones, else the last displayed.
    uint32_t Lc = term ? term - 1 : 0;
    for (uint32_t i = first; i < term; ++i) {
        if (c >= S(i) && (c < S(i + 1) || i + 1 == k)) {
            Lc = i;
            break;
        }
    }
    caretLineIndex = Lc;
    caretLine = Range{S(Lc), S(Lc) + C(Lc)};
    prevLine = Lc == 0 ? caretLine : Range{S(Lc - 1), S(Lc) - 1};
    nextLine = Lc + 1 >= k ? caretLine : Range{S(Lc + 1), S(Lc + 1) + C(Lc + 1)};
    dy = k ? h - lines[first].y1 : h;
    return true;
}

void CEditBoxMulti::Show(const Range& r) {
    if (r != displayed) {
        displayed = r;
        Repaint();
    }
}

void CEditBoxMulti::DrawRange(uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
    ASSERT_TEXT(first <= term, "displayedLinesFirst < displayedLinesTerm");
    if (first >= term || first >= lines.Count() || b <= S(first) || a >= S(term))
        return;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    for (uint32_t i = first; i < term && i < lines.Count(); ++i) {
        const LineInfo& l = lines[i];
        const uint32_t ls = l.start, le = S(i + 1);
        if (b <= ls || a >= le)
            continue;
        const float xa = a > ls ? l.x0 + TextWidth(d + ls, std::min(a, n) - ls) : l.x0;
        const float xb = b < le ? l.x0 + TextWidth(d + ls, std::min(b, n) - ls) : l.x1;
        Element(kind, state, FrameRectF{xa + off[0], l.y0 + dy + off[1], xb + off[2], l.y1 + dy + off[3]},
                kind == 13 ? LAYER_SELECTION : LAYER_RUNS);
    }
}

void CEditBoxMulti::Paint(const FramePaintParam* paint) {
    paintLayers = paint->layerFlags;
    clientW = paint->width;
    clientH = paint->height;
    if (!Layout(true))
        return;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    const Visual v = GetVisualIndices(n);
    if ((paintLayers & (1u << FRAME_LAYER_TEXT)) && displayed.max > displayed.min) {
        FrameTextBlock block = {d + displayed.min, displayed.max - displayed.min, textRect, 0, 0, 0, nullptr,
                                nullptr};
        FrameSendMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, &block, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    if (v.cursorIndex != v.selectionIndex) {
        static const float none[4] = {0, 0, 0, 0};
        DrawRange(std::min(v.cursorIndex, v.selectionIndex), std::max(v.cursorIndex, v.selectionIndex), 13,
                  v.blinkSelection ? 7 : 8, none);
    }
    const float caretX = CaretX(caretLineIndex, v.primary);
    const bool hasLine = caretLineIndex < lines.Count();
    const float ly0 = hasLine ? lines[caretLineIndex].y0 + dy : clientH - LineHeight();
    const float ly1 = hasLine ? lines[caretLineIndex].y1 + dy : clientH;
    if (v.showCaret && v.primary >= displayed.min && v.primary <= displayed.max) {
        const float x = textRect.x0 + caretX;
        Element(1, 7, FrameRectF{x - 1, ly0, x + 1, ly1}, FRAME_LAYER_CARET);
    }
    if (imeOpen) {
        const float side = std::max(LineHeight(), 16 * FrameGetPixelSize());
        DrawIndicator(paint->frame.x0, clientH - side / 2);
        imeCaretX = textRect.x0 + caretX;
        imeCaretY = ly0;
        PlaceImeWindows();
    }
    DrawRuns(n, [&](uint32_t a, uint32_t b, uint32_t kind, uint32_t state, const float off[4]) {
        DrawRange(a, b, kind, state, off);
    });
    if (rememberGoal) {
        goalX = caretX;
        rememberGoal = false;
    }
}

int CEditBoxMulti::HitTest(Vec2 point) {
    rememberGoal = true;
    if (HintShown()) {
        cursor = 0;
        return 1;
    }
    if (!Layout(false))
        return 0;
    uint32_t n = 0;
    const wchar_t* d = DisplayText(&n);
    if (displayed.min >= n && n)
        return 0;
    for (uint32_t i = first; i < term && i < lines.Count(); ++i) {
        const LineInfo& l = lines[i];
        if (l.y0 + dy > point.y)
            continue;
        cursor = l.start + HitIndex(d + l.start, l.drawn, point.x - l.x0);
        cursor = std::min(cursor, Length());
        return 1;
    }
    if (!lines.Count()) {
        cursor = 0;
        return 1;
    }
    return 0;
}

void CEditBoxMulti::OnWheel(int32_t value) {
    if (!Layout(false))
        return;
    Show(value < 0 ? lineDown : lineUp);
}

void CEditBoxMulti::OnChildNotify(const FrameMsgNotify* n) {
    if (!n || n->controlId != CTL_EDIT_CHILD_SCROLL || n->frameId != FrameGetChild(frame, CTL_EDIT_CHILD_SCROLL))
        return;
    if (n->notifyId >= 6 && n->notifyId <= 9) {
        if (!Layout(false))
            return;
        const Range* r[4] = {&lineDown, &lineUp, &pageDown, &pageUp};
        Show(*r[n->notifyId - 6]);
    } else if (n->notifyId == 10) {
        ASSERT_TEXT(0 <= (int32_t)n->notifyData, "0<=(int)msg.notifyData");
        if ((int32_t)n->notifyData < 0)
            return;
        requestedFirst = (int32_t)n->notifyData;
        Repaint();
    }
}

void CEditBoxMulti::OnKeyDown(const FrameMsgKey* key) {
    if (key->word2 & CTL_MOD_ALT)
        return;
    const FrameId f = frame;
    const bool ctrl = (key->word2 & CTL_MOD_CTRL) != 0, shift = (key->word2 & CTL_MOD_SHIFT) != 0;
    const uint32_t k = key->key;
    if (k == CTL_KEY_ENTER || k == CTL_KEY_PAD_ENTER) {
        InsertChar(L'\n');
        if (FrameIsValid(f) && Notify(CTL_EDIT_NOTIFY_ENTER))
            Repaint();
        return;
    }
    const bool lineKey = ((k == CTL_KEY_HOME || k == CTL_KEY_END) && !ctrl) || k == CTL_KEY_PAGE_DOWN ||
                         k == CTL_KEY_PAGE_UP || k == CTL_KEY_DOWN || k == CTL_KEY_UP;
    if (!lineKey) {
        CEditBox::OnKeyDown(key);
        if (!FrameIsValid(f) || !Layout(false))
            return;
        if (cursor < displayed.min || cursor > displayed.max)
            Show(cursor >= lineDown.min && cursor <= lineDown.max ? lineDown : aroundCaret);
        else
            rememberGoal = true;
        return;
    }
    if (!Layout(false))
        return;
    if (k == CTL_KEY_HOME || k == CTL_KEY_END) {
        if (k == CTL_KEY_HOME) {
            goalX = 0;
            cursor = caretLine.min;
        } else {
            goalX = textRect.x1 - textRect.x0;
            // Before the line's break, so the caret stays on this line.
            uint32_t end = caretLine.max;
            if (end > caretLine.min && (end < Length() || text[end - 1] == 10) && IsSpace(text[end - 1]))
                --end;
            cursor = end;
        }
    } else if (k == CTL_KEY_PAGE_DOWN || k == CTL_KEY_PAGE_UP) {
        if (k == CTL_KEY_PAGE_UP && cursor == 0)
            return;
        const Range r = k == CTL_KEY_PAGE_DOWN ? pageDown : pageUp;
        displayed = r;
        cursor = r.min;
    } else {
        const uint32_t lineCount = lines.Count();
        const bool down = k == CTL_KEY_DOWN;
        if (rememberGoal) {
            goalX = CaretX(caretLineIndex, cursor);
            rememberGoal = false;
        }
        if (!down && caretLineIndex == 0 && cursor == 0)
            return;
        uint32_t target = caretLineIndex;
        if (down && caretLineIndex + 1 < lineCount)
            target = caretLineIndex + 1;
        else if (!down && caretLineIndex > 0)
            target = caretLineIndex - 1;
        if (target < lineCount) {
            uint32_t n = 0;
            const wchar_t* d = DisplayText(&n);
            const LineInfo& l = lines[target];
            uint32_t index = HitIndex(d + l.start, l.drawn, goalX);
            cursor = std::min(l.start + index, Length());
        }
        if (cursor < displayed.min || cursor > displayed.max) {
            const Range& step = down ? lineDown : lineUp;
            displayed = (cursor >= step.min && cursor <= step.max) ? step : aroundCaret;
        }
    }
    if (!shift)
        selection = cursor;
    Repaint();
    UpdateImeSelection();
}

// ---- the procedure ------------------------------------------------------------------------------

uint32_t ElementColor(const CEditBox* box, uint32_t kind) {
    switch (kind) {
    case 0: return (box->Focused() && !box->readOnly) ? 0xFF555555 : 0xFF464646;
    case 1: return 0xFFF0F0F0;
    case 3: return 0x80FA3232;
    case 5: return 0x80C8C832;
    case 6: return 0xFF64C864;
    case 7: return 0x8064C864;
    case 8: return 0xFF32C8C8;
    case 9: return 0x80FA3232;
    case 10: return 0x4032C8C8;
    case 11: return 0x40C8C832;
    case 13: return 0x60A096DC;
    default: return 0;
    }
}

int32_t DrawElement(CEditBox* box, const FrameElementParam* e) {
    if (e->kind == 2)
        ASSERT_TEXT(false, "");
    const uint32_t color = ElementColor(box, e->kind);
    if (!color)
        return 0;
    FrameElementParam element = *e;
    if (e->kind == 0)
        element.rect = FrameRectF{e->rect.x0 + 1, e->rect.y0 + 1, e->rect.x1 - 1, e->rect.y1 - 1};
    CtlDrawSolidElement(box->frame, &element, color, 0x3E0);
    return 1;
}

void SetHighlights(CEditBox* box, const CtlEditHighlights* h) {
    if (!h)
        return;
    ASSERT_TEXT(!h->count || h->kinds, "kinds");
    const uint32_t count = h->kinds ? h->count : 0;
    if (count == box->kinds.Count() &&
        (!count || !MemCmp(box->kinds.Ptr(), h->kinds, (size_t)count * sizeof(uint32_t))))
        return;
    if (!count)
        box->kinds.Clear();
    else
        box->kinds.Assign(h->kinds, count);
    box->Repaint();
}

void SetHint(CEditBox* box, const wchar_t* coded) {
    if (!coded || !coded[0]) {
        box->hint.Cancel(box->frame);
        box->hint.buffer.Free();
        box->hint.decodedStart = -1;
        box->Repaint();
        return;
    }
    FrameMsgSubscribe(box->frame, FRAME_MSG_FONT_SET);
    box->hint.SetCoded(box->frame, coded, 0);
}

// Text length without a MULTIWORD box's final space.
uint32_t ReportedLength(const CEditBox* box) {
    uint32_t len = box->Length();
    ASSERT_TEXT(box->text.Count(), "m_text.Count()");
    if ((box->styles & CTL_EDIT_STYLE_MULTIWORD) && len && IsSpace(box->text[len - 1]))
        --len;
    return len;
}

void Focus(CEditBox* box, bool gained) {
    const FrameId f = box->frame;
    if (gained) {
        s_focusEdit = f;
        box->UpdateCapsWarning(Os()->asyncKeyState(CTL_KEY_CAPSLOCK) != 0);
        if (!box->readOnly && !(box->styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            box->selection = 0;
            box->cursor = box->Length();
        }
        box->Repaint();
        if (!box->Notify(CTL_EDIT_NOTIFY_FOCUS_GAINED))
            return;
        if (box->ImeStyle())
            box->ImeOn();
        return;
    }
    if (s_focusEdit == f)
        s_focusEdit = 0;
    if (box->Password())
        box->FadeCapsWarning();
    box->EndImeSession(true);
    if (!FrameIsValid(f))
        return;
    if (!(box->styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        box->selection = box->cursor;
    box->Repaint();
    box->Notify(CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void CreateImeWindow(CEditBox* box, int32_t code, const void* payload) {
    FrameId child = FrameGetChild(box->frame, code);
    if (!child) {
        CtlEditProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
        const FrameId f = box->frame;
        FrameSendMsg(f, CTL_EDIT_MSG_PROCS_QUERY, nullptr, &procs);
        if (!FrameIsValid(f))
            return;
        FrameProc proc = code == CTL_EDIT_CHILD_CANDIDATES ? procs.candidateProc : procs.readingProc;
        if (!proc)
            return;
        child = FrameCreate(f, 0x120, code, proc, 0, nullptr);
        if (!child)
            return;
        FrameInvalidateLayout(f);
    }
    FrameSendMsg(child, 70, payload, nullptr);
}

int32_t Message(CEditBox* box, const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
        if (!payload)
            break;
        if (((const FrameElementParam*)payload)->kind <= 13)
            return DrawElement(box, (const FrameElementParam*)payload);
        break;
    case FRAME_MSG_CHAR:
        if (payload)
            box->InsertChar((wchar_t)((const FrameMsgChar*)payload)->character);
        break;
    case FRAME_MSG_PAINT:
        if (payload)
            box->Paint((const FramePaintParam*)payload);
        break;
    case FRAME_MSG_CREATED:
        box->OnCreated();
        break;
    case FRAME_MSG_GET_INSETS:
        if (ALWAYS_TEXT(reply, "param"))
            *(FrameInsets*)reply = FrameInsets{4, 4, 4, 4};
        break;
    case FRAME_MSG_IME_22:
        if (box->imeActive && FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES))
            FrameSendMsg(FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES), 70, payload, nullptr);
        break;
    case FRAME_MSG_IME_23:
        FrameDestroy(FrameGetChild(id, CTL_EDIT_CHILD_CANDIDATES));
        break;
    case FRAME_MSG_IME_24:
        if (box->imeActive)
            CreateImeWindow(box, CTL_EDIT_CHILD_CANDIDATES, payload);
        break;
    case FRAME_MSG_IME_CHANGED: {
        // The OS layer's state: its mode word (0 while closed) and language.
        const FrameMsgImeChanged* s = (const FrameMsgImeChanged*)payload;
        if (!s || !box->imeActive)
            break;
        const bool open = s->version != 0;
        if (open == box->imeOpen && s->kind == box->imeLanguage)
            break;
        box->imeOpen = open;
        box->imeLanguage = s->kind;
        box->Repaint();
        break;
    }
    case FRAME_MSG_IME_26:
        FrameDestroy(FrameGetChild(id, CTL_EDIT_CHILD_READING));
        break;
    case FRAME_MSG_IME_27:
        if (box->imeActive)
            CreateImeWindow(box, CTL_EDIT_CHILD_READING, payload);
        break;
    case FRAME_MSG_IME_28: {
        const FrameMsgImeRecord* r = (const FrameMsgImeRecord*)payload;
        if (!r || !box->imeActive)
            break;
        box->cursor = r->words[0];
        box->selection = r->words[2] == r->words[0] ? r->words[1] : r->words[2];
        box->rememberGoal = true;
        box->ClampIndices();
        box->Repaint();
        break;
    }
    case FRAME_MSG_IME_29:
        box->Composition((const FrameMsgImeComposition*)payload);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (payload)
            box->OnKeyDown((const FrameMsgKey*)payload);
        break;
    case FRAME_MSG_FOCUS:
        Focus(box, (uintptr_t)payload == 1);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (payload)
            box->OnMouseDown((const FrameMsgMouse*)payload);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* m = (const FrameMsgMouse*)payload;
        if (!m || !(m->buttonState & 1) || box->composing)
            break;
        const float ddx = m->x - box->press.x, ddy = m->y - box->press.y;
        if (ddx * ddx + ddy * ddy > 1.1920929e-7f && box->HitTest(Vec2{m->x, m->y})) {
            box->Repaint();
            box->UpdateImeSelection();
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        if (payload)
            box->OnWheel((int32_t)((const FrameMsgMouse*)payload)->button);
        break;
    case FRAME_MSG_NOTIFY:
        box->OnChildNotify((const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* l = (const FrameMsgLayout*)payload;
        if (l) {
            box->clientW = l->width;
            box->clientH = l->height;
        }
        box->PlaceCapsWarning();
        box->PlaceImeWindows();
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (!m || !m->result)
            break;
        uint32_t n = 0;
        const wchar_t* d = box->DisplayText(&n);
        const float L = box->LineHeight();
        if (!n)
            *m->result = Vec2{L, L};
        else
            *m->result = FrameMeasureText(id, d, n, FrameRectF{0, 0, m->width, m->height}, FRAME_TEXT_SINGLE_LINE,
                                          FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        box->Repaint();
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (box->hint.Decoded((const FrameMsgTextDecoded*)payload) && box->text.Count() < 2)
            box->Repaint();
        break;
    case FRAME_MSG_FONT_SET:
        box->hint.Redecode(id, 0);
        break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        if (ALWAYS_TEXT(reply, "readOnly"))
            *(uint32_t*)reply = box->readOnly ? 1 : 0;
        return 0;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERT_TEXT(reply, "text");
        const uint32_t size = (uint32_t)(uintptr_t)payload;
        if (!reply || !size)
            return 0;
        wchar_t* out = (wchar_t*)reply;
        const uint32_t n = std::min(ReportedLength(box), size - 1);
        MemCopy(out, box->text.Ptr(), (size_t)n * sizeof(wchar_t));
        out[n] = 0;
        return 0;
    }
    case CTL_EDIT_MSG_GET_LENGTH:
        if (ALWAYS_TEXT(reply, "textLen"))
            *(uint32_t*)reply = ReportedLength(box);
        return 0;
    case CTL_EDIT_MSG_SET_HIGHLIGHTS:
        SetHighlights(box, (const CtlEditHighlights*)payload);
        return 0;
    case CTL_EDIT_MSG_SET_MAX_CHARS: {
        uint32_t count = (uint32_t)(uintptr_t)payload;
        ASSERT_TEXT(count >= 1, "charCount >= 1");
        count = std::max(count, 1u);
        box->maxCharCount = count;
        if (count < box->text.Count()) {
            box->Normalize(true, false);
            box->Repaint();
        }
        return 0;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        box->CompleteComposition();
        box->readOnly = (uintptr_t)payload != 0;
        box->Repaint();
        return 0;
    case CTL_EDIT_MSG_SET_HINT:
        SetHint(box, (const wchar_t*)payload);
        return 0;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection* s = (const CtlEditSelection*)payload;
        if (!s)
            return 0;
        ASSERT_TEXT(s->cursorIndex < box->text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERT_TEXT(s->selectionTermIndex < box->text.Count(), "selection.selectionTermIndex < m_text.Count()");
        box->cursor = s->cursorIndex;
        box->selection = s->selectionTermIndex;
        box->rememberGoal = true;
        box->ClampIndices();
        box->Repaint();
        box->UpdateImeSelection();
        return 0;
    }
    case CTL_EDIT_MSG_SET_TEXT:
        box->SetText((const wchar_t*)payload);
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        if (payload)
            FrameAddTextBlock(id, (const FrameTextBlock*)payload);
        return 0;
    default:
        break;
    }
    return FrameIsValid(id) ? FrameDefProc(hdr, payload, reply) : 0;
}

// A password never reaches the input method: the box is made without it,
// and the caller hears of it in the log.
void AdjustStyles(const void* payload) {
    const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
    if (q && q->style) {
        uint32_t& styles = *q->style;
        if ((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)) {
            LogMsg(LOG_WARNING, "Edit box: a password box is made without the input method\n");
            styles &= ~CTL_EDIT_STYLE_ENABLE_IME;
        }
        ASSERT_TEXT(!((styles & CTL_EDIT_STYLE_MULTIWORD) &&
                      !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                    "CTL_EDIT_STYLE_NUMERIC)) )");
        ASSERT_TEXT(!((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & "
                    "CTL_EDIT_STYLE_NO_WHITESPACE) )");
        styles |= CTL_STYLE_FOCUSABLE;
    }
}

CEditBox* CEditBox::New(const FrameMsgHdr* hdr) {
    if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
        return new CEditBoxMulti(hdr->frameId, hdr->styles);
    return new CEditBox(hdr->frameId, hdr->styles);
}

void CEditBox::OnDestroy() {
    EndImeSession(false);
    hint.Cancel(frameId);
    if (s_focusEdit == frameId)
        s_focusEdit = 0;
}

int32_t CEditBox::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    *handled = true;
    return Message(this, hdr, payload, reply);
}

}  // namespace

int32_t CtlEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        AdjustStyles(payload);
    return CtlInstanceProc<CEditBox, CtlDefProc>(hdr, payload, reply);
}

void CtlEditGetText(FrameId frameId, uint32_t size, wchar_t* buffer) {
    if (!ALWAYS_TEXT(buffer, "text") || !size)
        return;
    buffer[0] = 0;
    if (ALWAYS(frameId))
        FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, (const void*)(uintptr_t)size, buffer);
}

void CtlEditSetText(FrameId frameId, const wchar_t* text) {
    CtlSendText(frameId, CTL_EDIT_MSG_SET_TEXT, text, "text");
}
uint32_t CtlEditGetLength(FrameId frameId) { return CtlReadMsg72(frameId); }
uint32_t CtlEditIsReadOnly(FrameId frameId) { return CtlReadMsg70(frameId); }
void CtlEditSetReadOnly(FrameId frameId, bool readOnly) { CtlSendMsg75(frameId, readOnly ? 1 : 0); }
void CtlEditSetMaxChars(FrameId frameId, uint32_t countWithTerminator) { CtlSendMsg74(frameId, countWithTerminator); }
void CtlEditSetHint(FrameId frameId, const wchar_t* codedHint) { CtlSendPtr(frameId, CTL_EDIT_MSG_SET_HINT, codedHint); }
void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    const CtlEditSelection s = {cursorIndex, selectionTermIndex};
    CtlSendPtr(frameId, CTL_EDIT_MSG_SET_SELECTION, &s);
}
void CtlEditSetHighlights(FrameId frameId, uint32_t count, const uint32_t* kinds) {
    const CtlEditHighlights h = {count, kinds};
    CtlSendPtr(frameId, CTL_EDIT_MSG_SET_HIGHLIGHTS, &h);
}

FrameId CtlEditGetFocus() { return s_focusEdit; }

void CtlEditTestInjectOs(const CtlEditOs* os) { s_os = os; }
void CtlEditTestOnRelease(void (*observer)(const void* block, size_t bytes)) { CEditBox::s_onRelease = observer; }

const CtlEditOs* CtlEditOsGet() { return s_os ? s_os : CtlEditSystemOs(); }
