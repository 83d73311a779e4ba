// The edit box's parts shared by its files: the box classes and their
// constants.  ctledittext.cpp holds the text model, ctledit.cpp keys, mouse,
// drawing and the procedure, ctleditmulti.cpp the multi-line box and
// ctleditime.cpp the input method.
#pragma once

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <algorithm>

namespace CtlEditImpl {

// The OS layer: the system's unless a test injected its own.
inline const CtlEditOs* Os() { return CtlEditOsGet(); }

// The edit box that has the keyboard focus (ctledit.cpp).
extern FrameId s_focusEdit;

// Layers of the box's content.
constexpr unsigned LAYER_RUNS = 4;
constexpr unsigned LAYER_SELECTION = 5;
constexpr unsigned LAYER_INDICATOR = 8;

constexpr uint32_t ALIGN_SINGLE = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;  // 0x14
constexpr float    UNBOUNDED = 1.0e7f;
constexpr uint32_t MAX_ATTRIBUTE = 6;

inline bool IsSpace(wchar_t c) { return (c >= 9 && c <= 13) || c == 32; }

struct Run {
    uint32_t min, max, attribute;
};
struct Range {
    uint32_t min, max;
};
inline bool operator!=(const Range& a, const Range& b) { return a.min != b.min || a.max != b.max; }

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

    // A secret box is a live secret for the crash reporter while it exists.
    CEditBox(FrameId frameId, uint32_t styles) : frame(frameId), styles(styles) {
        text.Add(0);
        if (Secret())
            ErrSecretEnter();
    }
    virtual ~CEditBox() {
        Release(&text);
        Release(&display);
        if (Secret())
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
    bool     Secret() const { return (styles & (CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_SECRET)) != 0; }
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

}  // namespace CtlEditImpl
