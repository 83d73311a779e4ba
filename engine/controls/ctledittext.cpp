// The edit box's text model: storage, filters, selection, clipboard, set text.
#include "engine/controls/ctleditint.h"

#include "base/rtl/str.h"
#include "base/services/charclass.h"

namespace CtlEditImpl {

// ---- text model ------------------------------------------------------------------------

const wchar_t* CEditBox::DisplayText(uint32_t* n) {
    // The count returned leaves out the closing zero, though the buffer behind the pointer has
    // one. A shown hint takes the place of the text, password or not.
    if (HintShown()) {
        *n = hint.DisplayLength();
        return hint.Display();
    }
    *n = Length();
    if (!Password())
        return text.Ptr();
    // The mask is built afresh in a member buffer, one star per character, so the pointer holds
    // only until the next call that rebuilds it.
    Wipe(&display);
    display.SetCount(*n + 1);
    for (uint32_t i = 0; i < *n; ++i)
        display[i] = L'*';
    display[*n] = 0;
    return display.Ptr();
}

// A secret's characters never stay behind in a freed block: growth
// copies into a fresh one and wipes the old.
void CEditBox::Reserve(unsigned count) {
    if (count <= text.Capacity())
        return;
    if (!Secret()) {
        text.SetCount(count, text.Count());
        return;
    }
    TArray<wchar_t> grown(64);
    // At least doubling keeps the copy and wipe rare: with a capacity of 64, a need for 65 gives
    // 128. The old block may be released only after its characters are copied.
    grown.SetAlloc(std::max(count, text.Capacity() * 2), 0);
    grown.AddRange(text.Ptr(), text.Count());
    Release(&text);
    text = std::move(grown);
}

// The count includes the closing zero, so an index equal to the length appends. With "abc" (count
// 4), at 3 and n 2, only the zero moves, from 3 to 5, and the new characters fill 3 and 4. The
// source must not lie in the text itself, since growth may free it.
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

// Removes the half-open range a to b; an empty or reversed range does nothing. For "hello" with a
// 1 and b 3, "lo" and its zero move to 1, the count becomes 4 and the two units behind it are
// wiped.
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
    // A shorter text leaves the old tail behind it, so that is wiped: from count 7 to "ab" (count
    // 3), four units starting at index 3.
    if (old > n + 1)
        MemWipe(text.Ptr() + n + 1, (size_t)(old - n - 1) * sizeof(wchar_t));
}

// Returns the character to store, or 0 to drop it. p is the character kept before it, 0 at the
// start, and n the one that follows. The order matters: control characters become spaces first, so
// the whitespace rules below see them as such.
wchar_t CEditBox::FilterChar(wchar_t c, wchar_t p, wchar_t n) const {
    if (c < 32 || c == 127) {
        if (!(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
            c = 32;
    }
    // The CAPITALIZE value is also the mask of the case bits, so just one case mode applies at a
    // time.
    const uint32_t caseBits = styles & CTL_EDIT_STYLE_CAPITALIZE;
    if (caseBits == CTL_EDIT_STYLE_LOWERCASE) {
        if (c >= 'A' && c <= 'Z')
            c = (wchar_t)(c + 32);
    } else if (caseBits == CTL_EDIT_STYLE_UPPERCASE) {
        if (c >= 'a' && c <= 'z')
            c = (wchar_t)(c - 32);
    } else if (caseBits == CTL_EDIT_STYLE_CAPITALIZE) {
        // A letter at the start or after whitespace goes up and the others go down: "hELLO wORLD"
        // becomes "Hello World". Only ASCII letters change.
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
    // Whitespace survives only singly and not at the start. In "a  b" the first space goes because
    // another follows, and the second stays.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsSpace(c)) {
        if (p == 0 || IsSpace(p) || IsSpace(n))
            return 0;
        return 32;
    }
    // Whitespace that MULTIWORD accepted has already returned, so it may be combined with ALPHA or
    // NUMERIC, which accept either kind when both are set.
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
    // Both counts include the closing zero, and the selection is room because it will be replaced.
    // With a limit of 10, a count of 9 and 3 selected, 4 characters fit. The sum is 64-bit so that
    // a huge limit can't wrap.
    const uint64_t have = (uint64_t)maxCharCount + selLength;
    return have > text.Count() ? (uint32_t)(have - text.Count()) : 0;
}

void CEditBox::ClampIndices() {
    const uint32_t len = Length();
    cursor = std::min(cursor, len);
    selection = std::min(selection, len);
    // Backwards, so that removing an emptied run doesn't shift the ones still to be visited.
    for (unsigned i = runs.Count(); i-- > 0;) {
        Run& r = runs[i];
        r.max = std::min(r.max, len);
        r.min = std::min(r.min, r.max);
        if (r.min == r.max)
            runs.RemoveAt(i);
    }
}

// Run after each edit: refilter, cut to the limit, clamp the indices, then tell the input method.
// Refiltering waits while there are runs, whose positions it would not adjust.
void CEditBox::Normalize(bool refilterOnlyByStyle, bool update) {
    bool refiltered = false, cut = false;
    const uint32_t byStyle = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE | CTL_EDIT_STYLE_MULTIWORD;
    if ((!refilterOnlyByStyle || (styles & byStyle)) && runs.IsEmpty()) {
        refiltered = true;
        wchar_t* p = text.Ptr();
        const uint32_t len = Length();
        uint32_t w = 0;
        for (uint32_t i = 0; i < len; ++i) {
            // Filters in place: w never passes i, so the next character is still the raw one, and
            // the previous one is the last kept.
            const wchar_t f = FilterChar(p[i], w ? p[w - 1] : 0, p[i + 1]);
            if (f) {
                p[w++] = f;
                continue;
            }
            // Positions beyond the dropped character move back with the text.
            if (cursor > w)
                --cursor;
            if (selection > w)
                --selection;
        }
        if (w != len)
            Erase(w, len);
    }
    uint32_t need = text.Count();
    // The selection doesn't count against the limit during a composition; at least one unit, the
    // zero, is still counted.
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
    // Skips the rest of the word and the whitespace behind it: in "ab  cd", 0 leads to 4.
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
    // A new character can change what its neighbours should be: under CAPITALIZE, a space typed
    // into "Ab" makes it "A B".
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
    if (Secret())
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
    // One more than the room, for the closing zero. The loop below stops at the array's end, the
    // room or a zero, whichever comes first.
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
    // The clipboard text went in raw, so the full filter runs now, where each character sees its
    // real neighbours.
    Normalize(false, true);
    return true;
}

// ---- set text ----------------------------------------------------------------------------------

void CEditBox::SetText(const wchar_t* source) {
    if (!ALWAYS_TEXT(source, "text"))
        return;
    CompleteComposition();
    ReplaceAll(source, StrLen(source));
    cursor = selection = Length();
    // The text was stored unfiltered and at full length; this applies the styles and the limit.
    Normalize(false, true);
    Repaint();
}

}  // namespace CtlEditImpl
