// Dialogs drawn by the program itself into a plain window's back buffer: the
// download windows and the alert window, which must work before and without
// the graphics device.  A dialog owns a list of controls (drawing order, and
// for the controls in the focus order, focus order), nine fonts and a dirty
// flag; controls send their id to OnCommand when activated.
//
// Colours are ARGB, blended with their alpha over what is drawn already;
// rectangles are client pixels, left and top inclusive.  Everything runs on
// the thread that pumps the plain windows.
#pragma once

#include "base/os/win32/oswindow.h"
#include "base/rtl/array.h"
#include "vx/download/dnpaint.h"

#include <initializer_list>
#include <stdint.h>

// State flags of a control.
enum : uint32_t {
    DN_FLAG_SELECTABLE = 0x001,  // can be the default; Enter or Space press it
    DN_FLAG_DESIGNATED = 0x004,  // the default while the focus is on a control that is not selectable
    DN_FLAG_HOVER      = 0x008,  // follows the pointer; hovering gives it the focus
    DN_FLAG_FOCUSABLE  = 0x010,  // in the focus order
    DN_FLAG_DEFAULT    = 0x020,  // current default (black frame)
    DN_FLAG_PRESSED    = 0x040,
    DN_FLAG_FOCUSED    = 0x080,
    DN_FLAG_HOVERED    = 0x100,
};

// Text flags: the low five bits are OsWindowDrawText's (OS_TEXT_*).
enum : unsigned {
    DN_TEXT_DRAW_FLAGS = 0x1f,
    DN_TEXT_BOLD       = 0x20,
    DN_TEXT_UNDERLINE  = 0x40,   // wins over bold
    DN_TEXT_MEDIUM     = 0x80,   // 18 px
    DN_TEXT_LARGE      = 0x100,  // 22 px, wins over medium
};

// Which kit a dialog belongs to: the alert window's has no device notice.
enum DnKit { DN_KIT_DOWNLOAD, DN_KIT_ALERT };

// Milliseconds of hovering before a hovered control takes the focus.
constexpr unsigned DN_HOVER_FOCUS_MS = 500;

// A picture of the program's own: a compressed block that expands to DXT1
// blocks (width and height are multiples of 4).
struct DnPicture {
    unsigned       width, height;
    unsigned       compressedBytes;
    const uint8_t* data;
    unsigned       outputBytes;
};

class DnDialog;

class DnControl {
public:
    DnControl(unsigned id, const DnRect& rect, uint32_t flags);
    virtual ~DnControl();
    virtual void Paint(DnDialog& dialog) = 0;

    // The control's own copy of its data: a text with its terminator, a
    // 32-bit value or an array of colours.
    void DnControlSetData(const void* data, unsigned bytes);
    uint32_t DnControlGetValue() const;  // 0 unless the data holds 4 bytes or more
    const char* DnControlGetText() const;  // "" without data

    const unsigned id;  // command it sends; 0 for none
    uint32_t flags;
    const DnRect rect;
    const int width, height;

    DnControl(const DnControl&) = delete;
    DnControl& operator=(const DnControl&) = delete;

protected:
    TArray<uint8_t> m_data;
};

class DnDialog : public OsWindow {
public:
    DnDialog(const char* title, unsigned width, unsigned height, bool closable, DnKit kit = DN_KIT_DOWNLOAD);
    ~DnDialog() override;

    void OnIdle() override;
    void OnInput(const OsInput& record) override;
    void OnPaint(uint8_t* pixels, unsigned width) override;
    // A device arrived (an inserted disc); download kit only.
    virtual void OnNotice() {}
    virtual void OnCommand(unsigned id) { (void)id; }

    // Appends the controls (null entries are skipped), which the dialog then
    // owns, and sets the initial focus.
    void DnDialogAdd(std::initializer_list<DnControl*> controls);
    // Destroys every control, last first; the window stays.
    void DnDialogClear();
    // Replace the data of the control with that id; there must be one.
    void DnDialogSetData(unsigned id, const void* data, unsigned bytes);
    void DnDialogSetText(unsigned id, const char* text);
    void DnDialogSetValue(unsigned id, uint32_t value);
    // Moves the focus to the next control of the focus order (backwards: the
    // previous one), wrapping; without move the focused control keeps it.
    void DnDialogFocus(bool move, bool backwards);
    void DnDialogSetDirty() { m_dirty = true; }
    bool DnDialogIsDirty() const { return m_dirty; }

    unsigned DnDialogGetCount() const { return m_controls.Count(); }
    DnControl* DnDialogGetControl(unsigned index) const { return m_controls[index]; }
    DnControl* DnDialogFind(unsigned id) const;  // null when none

    // Painting, only inside OnPaint.
    DnTarget DnDialogGetTarget() const;
    uint8_t* DnDialogGetPixel(int x, int y, unsigned* stride) const;
    unsigned DnDialogGetFont(unsigned textFlags) const;
    // The text in the rectangle; with OS_TEXT_WRAP every line while the
    // next one starts above the rectangle's bottom.
    void DnDialogDrawText(const DnRect& rect, uint32_t colour, unsigned textFlags, const char* text);

private:
    DnControl* ControlAt(int x, int y, uint32_t need) const;
    void Press(DnControl* control);
    void Release(DnControl* control);
    void FocusOn(int index);

    DnKit m_kit;
    unsigned m_fonts[9];
    TArray<DnControl*> m_controls;
    bool m_dirty = true;
    bool m_shift = false;
    uint8_t* m_bits = nullptr;  // back buffer during a paint
    unsigned m_stride = 0;      // pixels in a row
};

// The control kinds.
class DnButton : public DnControl {
public:
    // extra: DN_FLAG_DESIGNATED and DN_FLAG_HOVER.
    DnButton(unsigned id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extra, const char* text);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_face, m_textColour;
};

class DnPanel : public DnControl {
public:
    DnPanel(unsigned id, const DnRect& rect, uint32_t colour);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_colour;
};

class DnFrame : public DnControl {
public:
    DnFrame(unsigned id, const DnRect& rect, uint32_t colour);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_colour;
};

// A highlight sweeping left to right over the pixels between the base and the
// dark colour; data: the position, 0 for none.
class DnGlowBar : public DnControl {
public:
    DnGlowBar(unsigned id, const DnRect& rect, uint32_t light, uint32_t dark, uint32_t base);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_light, m_dark, m_base;
};

// A picture tiled from the rectangle's top-left; shaded, it multiplies what
// is drawn below it.  The picture is expanded once, here.
class DnImage : public DnControl {
public:
    DnImage(unsigned id, const DnRect& rect, const DnPicture& picture, bool shade = false);
    void Paint(DnDialog& dialog) override;

private:
    TArray<uint8_t> m_blocks;  // empty when the picture would not expand
    unsigned m_width, m_height;
    bool m_shade;
};

class DnShade : public DnImage {
public:
    DnShade(unsigned id, const DnRect& rect, const DnPicture& picture) : DnImage(id, rect, picture, true) {}
};

// Every row repeats the colours left to right.
class DnPattern : public DnControl {
public:
    DnPattern(unsigned id, const DnRect& rect, unsigned count, const uint32_t* colours);
    void Paint(DnDialog& dialog) override;
};

// Filled from the left; data: 0..4096.
class DnProgress : public DnControl {
public:
    DnProgress(unsigned id, const DnRect& rect, uint32_t colour);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_colour;
};

// A framed bar with its percent centred on it; data: 0..100.
class DnPercent : public DnControl {
public:
    DnPercent(unsigned id, const DnRect& rect, uint32_t frame, uint32_t textColour);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_frame, m_textColour;
};

class DnText : public DnControl {
public:
    DnText(unsigned id, const DnRect& rect, uint32_t colour, unsigned textFlags, const char* text);
    void Paint(DnDialog& dialog) override;

protected:
    uint32_t m_colour;
    unsigned m_textFlags;
};

// A text to choose: drawn in the focus colour while focused, underlined while
// hovered.
class DnOption : public DnText {
public:
    DnOption(unsigned id, const DnRect& rect, uint32_t colour, uint32_t focusColour, unsigned textFlags,
             const char* text, uint32_t extra = 0);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_focusColour;
};

// A web link (the alert window's): underlined, the hover colour under the
// pointer, a dotted rectangle round the text while focused.
class DnLink : public DnText {
public:
    DnLink(unsigned id, const DnRect& rect, uint32_t colour, uint32_t hoverColour, unsigned textFlags,
           const char* text);
    void Paint(DnDialog& dialog) override;

private:
    uint32_t m_hoverColour;
};
