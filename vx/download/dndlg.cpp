// Dialogs drawn by the program (see dndlg.h): the dialog, focus and input.
#include "vx/download/dndlg.h"

#include "base/rtl/err.h"
#include "base/os/win32/osinput.h"

namespace {

// Font sizes by index (size x 3 + style gives the font number).
constexpr int DN_FONT_SIZES[3] = {-15, -18, -22};
constexpr unsigned DN_CONTROL_GROWTH = 64;

enum : unsigned {
    KEY_TAB   = 22,
    KEY_DOWN  = 28,
    KEY_LEFT  = 29,
    KEY_RIGHT = 30,
    KEY_UP    = 31,
};

// The right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, so
// neighbours that share an edge never both match.
bool Contains(const DnRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

DnControl::DnControl(unsigned id_, const DnRect& rect_, uint32_t flags_)
    : id(id_), flags(flags_), rect(rect_), width(rect_.right - rect_.left), height(rect_.bottom - rect_.top) {}

DnControl::~DnControl() {}

void DnControl::DnControlSetData(const void* data, unsigned bytes) {
    m_data.Assign((const uint8_t*)data, data ? bytes : 0);
}

// Data shorter than four bytes, as before the first DnDialogSetValue, reads as 0.
uint32_t DnControl::DnControlGetValue() const {
    if (m_data.Count() < sizeof(uint32_t))
        return 0;
    uint32_t value;
    memcpy(&value, m_data.Ptr(), sizeof value);
    return value;
}

const char* DnControl::DnControlGetText() const {
    // Text data always ends with its terminator (DnDialogSetText); anything
    // else reads as no text.
    if (!m_data.Count() || m_data.Last() != 0)
        return "";
    return (const char*)m_data.Ptr();
}

DnDialog::DnDialog(const char* title, unsigned width, unsigned height, bool closable, DnKit kit)
    : OsWindow(title, width, height, closable), m_kit(kit), m_controls(DN_CONTROL_GROWTH) {
    // Nine fonts: each size plain, bold and underlined, in that order. DnDialogGetFont computes
    // the same index, so the two must change together.
    for (unsigned size = 0; size < 3; ++size)
        for (unsigned style = 0; style < 3; ++style)
            m_fonts[size * 3 + style] = OsWindowAddFont(DN_FONT_SIZES[size], style == 1, style == 2);
}

DnDialog::~DnDialog() { DnDialogClear(); }

// The dialog takes over the controls and deletes them in DnDialogClear, so they must come from
// new. The order of adding is the order of painting and of focus moves. Null entries are skipped,
// and a focus already set stays.
void DnDialog::DnDialogAdd(std::initializer_list<DnControl*> controls) {
    for (DnControl* control : controls)
        if (control)
            m_controls.Add(control);
    DnDialogFocus(false, false);
}

void DnDialog::DnDialogClear() {
    while (m_controls.Count()) {
        // Taken off the list before it is deleted, so the list never holds a dead pointer.
        DnControl* control = m_controls.Last();
        m_controls.SetCount(m_controls.Count() - 1);
        delete control;
    }
    m_dirty = true;
}

DnControl* DnDialog::DnDialogFind(unsigned id) const {
    for (DnControl* control : m_controls)
        if (control->id == id)
            return control;
    return nullptr;
}

// The control must be in the dialog now; an id from controls already cleared fails the assertion.
void DnDialog::DnDialogSetData(unsigned id, const void* data, unsigned bytes) {
    DnControl* control = DnDialogFind(id);
    ASSERT(control);
    control->DnControlSetData(data, bytes);
    m_dirty = true;
}

void DnDialog::DnDialogSetText(unsigned id, const char* text) {
    if (!text)
        text = "";
    DnDialogSetData(id, text, unsigned(strlen(text) + 1));
}

void DnDialog::DnDialogSetValue(unsigned id, uint32_t value) { DnDialogSetData(id, &value, sizeof value); }

// Leaves at most one focused and one default control. The default is the focused control if it is
// selectable, otherwise the first designated one. An index of -1 takes the focus away but still
// picks a default.
void DnDialog::FocusOn(int index) {
    int designated = -1;
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        m_controls[i]->flags &= ~(DN_FLAG_DEFAULT | DN_FLAG_FOCUSED);
        if (designated < 0 && (m_controls[i]->flags & DN_FLAG_DESIGNATED))
            designated = int(i);
    }
    if (index >= 0) {
        DnControl* focused = m_controls[unsigned(index)];
        focused->flags |= DN_FLAG_FOCUSED;
        if (focused->flags & DN_FLAG_SELECTABLE)
            designated = index;
    }
    if (designated >= 0)
        m_controls[unsigned(designated)]->flags |= DN_FLAG_DEFAULT;
    m_dirty = true;
}

// Without move it keeps the present focus, or picks one if there is none. With move it goes to the
// next focusable control in list order and wraps: with focusable controls 1, 3 and 4, forwards
// from 4 leads to 1 and backwards from 1 to 4.
void DnDialog::DnDialogFocus(bool move, bool backwards) {
    const int count = int(m_controls.Count());
    int current = -1, first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        uint32_t f = m_controls[unsigned(i)]->flags;
        if (!(f & DN_FLAG_FOCUSABLE))
            continue;
        if (first < 0)
            first = i;
        last = i;
        if (f & DN_FLAG_FOCUSED)
            current = i;
    }
    int target = -1;
    if (current >= 0 && !move) {
        target = current;
    } else if (current >= 0) {
        for (int i = current + (backwards ? -1 : 1); i >= 0 && i < count; i += backwards ? -1 : 1)
            if (m_controls[unsigned(i)]->flags & DN_FLAG_FOCUSABLE) {
                target = i;
                break;
            }
    }
    // Reached with no focus yet or at the end of the list. Without focusable controls the target
    // stays -1, which FocusOn accepts.
    if (target < 0)
        target = backwards ? last : first;
    FocusOn(target);
}

// Searches from the last control back, because later ones are painted on top. A need of 0 matches
// every control, so a text or panel lying over a button takes the click.
DnControl* DnDialog::ControlAt(int x, int y, uint32_t need) const {
    for (unsigned i = m_controls.Count(); i-- > 0;) {
        DnControl* control = m_controls[i];
        if ((control->flags & need) == need && Contains(control->rect, x, y))
            return control;
    }
    return nullptr;
}

void DnDialog::Press(DnControl* control) {
    if (!control)
        return;
    // Pressing just marks the control; the command waits for Release.
    control->flags |= DN_FLAG_PRESSED;
    m_dirty = true;
}

// Sends the command only for a control that is still marked as pressed, then clears the mark
// everywhere. A control with id 0 never sends one.
void DnDialog::Release(DnControl* control) {
    // The command may clear or rebuild the controls: keep only the id.
    if (control && (control->flags & DN_FLAG_PRESSED) && control->id)
        OnCommand(control->id);
    for (DnControl* c : m_controls)
        c->flags &= ~DN_FLAG_PRESSED;
    m_dirty = true;
}

void DnDialog::OnIdle() {
    if (!m_dirty)
        return;
    // Cleared before the redraw, so a change made during it is kept for the next idle call.
    // Several changes between two idle calls cost one redraw.
    m_dirty = false;
    OsWindowRedraw();
}

void DnDialog::OnInput(const OsInput& record) {
    DnControl* focused = nullptr;
    DnControl* pressed = nullptr;
    DnControl* byDefault = nullptr;
    for (DnControl* c : m_controls) {
        if (c->flags & DN_FLAG_FOCUSED)
            focused = c;
        if (c->flags & DN_FLAG_PRESSED)
            pressed = c;
        if ((c->flags & (DN_FLAG_DEFAULT | DN_FLAG_SELECTABLE)) == (DN_FLAG_DEFAULT | DN_FLAG_SELECTABLE))
            byDefault = c;
    }
    // A focused control that cannot be selected takes no keys: Enter falls back to the default
    // control and Space does nothing.
    if (focused && !(focused->flags & DN_FLAG_SELECTABLE))
        focused = nullptr;

    switch (record.kind) {
    case OS_INPUT_KEY_DOWN:
        switch (record.value) {
        case OS_KEY_SHIFT: m_shift = true; break;
        case OS_KEY_ENTER:
            // A hover timer still running would move the focus away from where the keyboard has
            // just acted.
            OsWindowKillTimer();
            Press(focused ? focused : byDefault);
            break;
        case OS_KEY_SPACE: Press(focused); break;
        case KEY_TAB:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_UP: {
            OsWindowKillTimer();
            // The focus stays put while a control is held down.
            if (pressed)
                break;
            // m_shift knows only the key records this window received and is reset when the focus
            // is lost, so the present key state is asked too.
            bool shift = m_shift || OsInputIsShiftDown(OS_KEY_SHIFT);
            bool backwards = (record.value == KEY_TAB && shift) || record.value == KEY_LEFT || record.value == KEY_UP;
            DnDialogFocus(true, backwards);
            break;
        }
        }
        break;
    case OS_INPUT_KEY_UP:
        if (record.value == OS_KEY_SHIFT)
            m_shift = false;
        else if ((record.value == OS_KEY_ENTER || record.value == OS_KEY_SPACE) && pressed &&
                 (pressed->flags & DN_FLAG_SELECTABLE))
            Release(pressed);
        // The key release goes to the control that was pressed, whatever has the focus by now.
        break;
    case OS_INPUT_FOCUS_LOST:
        // The key release will go elsewhere: a control left pressed would
        // block every focus move.  (A lost capture is no such sign: the
        // window's own button release ends its capture before the record
        // of the release arrives.)
        m_shift = false;
        if (pressed) {
            for (DnControl* c : m_controls)
                c->flags &= ~DN_FLAG_PRESSED;
            m_dirty = true;
        }
        break;
    case OS_INPUT_MOUSE_DOWN:
        if (record.value != OS_MOUSE_LEFT)
            break;
        OsWindowKillTimer();
        Press(ControlAt(record.x, record.y, 0));
        break;
    case OS_INPUT_MOUSE_UP:
        // The control under the pointer now counts, not the one pressed: letting go elsewhere
        // clears the mark without a command.
        if (record.value == OS_MOUSE_LEFT)
            Release(ControlAt(record.x, record.y, 0));
        break;
    case OS_INPUT_MOUSE_MOVE:
    case OS_INPUT_MOUSE_LEAVE: {
        // Leaving the window is handled as a move onto no control.
        DnControl* hover = record.kind == OS_INPUT_MOUSE_MOVE ? ControlAt(record.x, record.y, DN_FLAG_HOVER) : nullptr;
        DnControl* old = nullptr;
        for (DnControl* c : m_controls)
            if (c->flags & DN_FLAG_HOVERED)
                old = c;
        // Movement within one control must not restart its timer, or the focus would wait until
        // the pointer lay still.
        if (hover == old)
            break;
        if (old)
            old->flags &= ~DN_FLAG_HOVERED;
        if (hover) {
            hover->flags |= DN_FLAG_HOVERED;
            // When the pointer has stayed on the control this long, the timer record below gives
            // it the focus.
            OsWindowSetTimer(DN_HOVER_FOCUS_MS);
        } else {
            OsWindowKillTimer();
        }
        m_dirty = true;
        break;
    }
    case OS_INPUT_TIMER:
        for (unsigned i = 0; i < m_controls.Count(); ++i) {
            uint32_t f = m_controls[i]->flags;
            if ((f & DN_FLAG_HOVERED) && !(f & DN_FLAG_FOCUSED)) {
                FocusOn(int(i));
                break;
            }
        }
        // The timer works once for each hover, so it is stopped here.
        OsWindowKillTimer();
        break;
    case OS_INPUT_DEVICE_CHANGE:
        if (record.value == 1 && m_kit == DN_KIT_DOWNLOAD)
            OnNotice();
        break;
    }
}

// The pixels are lent for this call alone, and m_bits is null outside it, which the assertions in
// the two getters below rely on. Later controls paint over earlier ones, and some, like DnGlowBar,
// read what lies beneath.
void DnDialog::OnPaint(uint8_t* pixels, unsigned width) {
    m_bits = pixels;
    m_stride = width;
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->Paint(*this);
    m_bits = nullptr;
    m_stride = 0;
}

DnTarget DnDialog::DnDialogGetTarget() const {
    ASSERT(m_bits);
    return {m_bits, m_stride, OsWindowGetHeight()};
}

// The stride is in pixels, not bytes: with a stride of 100, x = 2 and y = 1 give byte 306. The
// position is not clipped, so the caller must keep it inside the window.
uint8_t* DnDialog::DnDialogGetPixel(int x, int y, unsigned* stride) const {
    ASSERT(m_bits);
    if (stride)
        *stride = m_stride;
    return m_bits + (size_t(unsigned(y)) * m_stride + unsigned(x)) * 3;
}

// Large wins over medium and underline over bold, as there is no font with both. Medium and bold
// give 1 * 3 + 1 = 4.
unsigned DnDialog::DnDialogGetFont(unsigned textFlags) const {
    unsigned size = (textFlags & DN_TEXT_LARGE) ? 2 : (textFlags & DN_TEXT_MEDIUM) ? 1 : 0;
    unsigned style = (textFlags & DN_TEXT_UNDERLINE) ? 2 : (textFlags & DN_TEXT_BOLD) ? 1 : 0;
    return m_fonts[size * 3 + style];
}

void DnDialog::DnDialogDrawText(const DnRect& rect, uint32_t colour, unsigned textFlags, const char* text) {
    const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    unsigned font = DnDialogGetFont(textFlags);
    // The size and style bits have done their work in choosing the font; the window's text call
    // gets the drawing bits alone.
    unsigned flags = textFlags & DN_TEXT_DRAW_FLAGS;
    RECT r = {rect.left, rect.top, rect.right, rect.bottom};
    const char* next = nullptr;
    OsWindowDrawText(font, bgr, r, flags, text, &next);
    if (!(flags & OS_TEXT_WRAP))
        return;
    // With wrapping, each call draws one line and leaves next at the rest of the text, so the loop
    // moves the rectangle down a line at a time. A step of 0 would never reach the bottom, hence
    // the test in the loop.
    const int step = int(OsWindowGetFontHeight(font) + OsWindowGetLineGap(font));
    while (next && *next && step > 0) {
        r.top += step;
        // A line is drawn if it starts above the bottom edge: in a height of 40 with a step of 16,
        // lines start at 0, 16 and 32.
        if (r.top >= rect.bottom)
            break;
        const char* line = next;
        OsWindowDrawText(font, bgr, r, flags, line, &next);
        if (next == line)
            break;  // nothing consumed: never loop
    }
}
