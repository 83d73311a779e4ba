// The control kinds of the program's own dialogs (see dndlg.h).
#include "vx/download/dndlg.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned DN_BUTTON_TEXT = OS_TEXT_CENTER | OS_TEXT_VCENTER;
constexpr unsigned DN_PERCENT_TEXT = OS_TEXT_CENTER | OS_TEXT_VCENTER | DN_TEXT_BOLD;
// The focus rectangle of a button sits this far inside it.
constexpr int DN_FOCUS_INSET = 4;
// The glow sweep: columns lit before the position, and its steps.
constexpr int DN_GLOW_COLUMNS = 128;
constexpr int DN_GLOW_STEPS = 64;

// Byte c of a colour, lowest byte first: for 0x112233, c = 0 gives 0x33. A pixel of the target
// holds its three bytes in the same order, so one c serves for both.
uint8_t Channel(uint32_t colour, unsigned c) { return uint8_t(colour >> (8 * c)); }

}  // namespace

DnButton::DnButton(unsigned id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extra,
                   const char* text)
    : DnControl(id, rect, DN_FLAG_SELECTABLE | DN_FLAG_FOCUSABLE | extra), m_face(face), m_textColour(textColour) {
    // The length takes in the terminator, because DnControlGetText reads data without a zero at
    // its end as no text.
    if (text)
        DnControlSetData(text, unsigned(strlen(text) + 1));
}

void DnButton::Paint(DnDialog& dialog) {
    if (width < 2 || height < 2)
        return;
    DnTarget target = dialog.DnDialogGetTarget();
    // The caption goes into the rectangle the face painter hands back, not into the control's own.
    DnRect textRect =
        DnPaintButtonFace(target, rect, m_face, (flags & DN_FLAG_PRESSED) != 0, (flags & DN_FLAG_DEFAULT) != 0);
    dialog.DnDialogDrawText(textRect, m_textColour, DN_BUTTON_TEXT, DnControlGetText());
    // The inset takes 4 pixels from each side, so a button must be more than 8 wide and high for
    // the frame to have an inside: 9 leaves 1.
    if ((flags & DN_FLAG_FOCUSED) && width > 8 && height > 8)
        DnPaintDottedFrame(target, {rect.left + DN_FOCUS_INSET, rect.top + DN_FOCUS_INSET,
                                    rect.right - DN_FOCUS_INSET, rect.bottom - DN_FOCUS_INSET});
}

DnPanel::DnPanel(unsigned id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), m_colour(colour) {}

void DnPanel::Paint(DnDialog& dialog) { DnPaintFill(dialog.DnDialogGetTarget(), rect, m_colour); }

DnFrame::DnFrame(unsigned id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), m_colour(colour) {}

void DnFrame::Paint(DnDialog& dialog) { DnPaintFrame(dialog.DnDialogGetTarget(), rect, m_colour, 2); }

DnGlowBar::DnGlowBar(unsigned id, const DnRect& rect, uint32_t light, uint32_t dark, uint32_t base)
    : DnControl(id, rect, 0), m_light(light), m_dark(dark), m_base(base) {}

// Works on pixels that are already drawn: it tints those whose colour lies between the base and
// the dark colour, in up to 128 columns that end at the position. What it should light must
// therefore be added to the dialog before it. A value of 0, or none set, paints nothing.
void DnGlowBar::Paint(DnDialog& dialog) {
    const uint32_t position = DnControlGetValue();
    if (!position)
        return;
    DnTarget target = dialog.DnDialogGetTarget();
    int ramp[3][DN_GLOW_STEPS];
    int low[3], high[3];
    for (unsigned c = 0; c < 3; ++c) {
        // Negative in a channel where the light colour is the smaller one; the ramp then takes
        // away instead of adding.
        int range = int(Channel(m_light, c)) - int(Channel(m_dark, c));
        // The ramp runs from 0 at step 0 to the full range at step 63, so a range of 126 rises by
        // 2 a step.
        for (int s = 0; s < DN_GLOW_STEPS; ++s)
            ramp[c][s] = range * s / (DN_GLOW_STEPS - 1);
        // The base may lie above or below the dark colour in each channel, so the two are put in
        // order for the range test below.
        int a = Channel(m_base, c), b = Channel(m_dark, c);
        low[c] = a < b ? a : b;
        high[c] = a < b ? b : a;
    }
    // Columns are counted from the bar's left edge.
    int64_t end = int64_t(rect.left) + position;
    // With the bar's left edge at 0 and a position of 200, the lit columns are 72 to 199.
    int64_t from = end - DN_GLOW_COLUMNS;
    int left = int(from > rect.left ? from : rect.left);
    int right = int(end < rect.right ? end : rect.right);
    // The pixels are written directly below, without a paint helper, so the part of the bar
    // outside the bitmap has to be cut off here.
    if (left < 0) left = 0;
    if (right > int(target.width)) right = int(target.width);
    int top = rect.top < 0 ? 0 : rect.top;
    int bottom = rect.bottom > int(target.height) ? int(target.height) : rect.bottom;
    for (int x = left; x < right; ++x) {
        // The strength grows towards the position: 128 columns before it the step is 0, and 1
        // column before it (128 - 1) * 64 / 128 = 63.
        int step = (DN_GLOW_COLUMNS - int(end - x)) * DN_GLOW_STEPS / DN_GLOW_COLUMNS;
        if (step < 0) step = 0;
        if (step >= DN_GLOW_STEPS) step = DN_GLOW_STEPS - 1;
        for (int y = top; y < bottom; ++y) {
            // Rows follow each other without padding, three bytes a pixel.
            uint8_t* p = target.pixels + (size_t(y) * target.width + unsigned(x)) * 3;
            bool inside = true;
            for (unsigned c = 0; c < 3; ++c)
                inside = inside && p[c] >= low[c] && p[c] <= high[c];
            // One channel out of its range is enough to leave the whole pixel alone, so other
            // colours under the bar keep their look.
            if (!inside)
                continue;
            for (unsigned c = 0; c < 3; ++c) {
                int v = p[c] + ramp[c][step];
                // Held at the ends of a byte, since a plain cast would wrap: 250 + 20 must give
                // 255, not 14.
                p[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
}

// Checks the picture and unpacks it once. The control keeps its own blocks and size, so the
// picture is not needed after the constructor.
DnImage::DnImage(unsigned id, const DnRect& rect, const DnPicture& picture, bool shade)
    : DnControl(id, rect, 0), m_width(picture.width), m_height(picture.height), m_shade(shade) {
    // A DXT1 block covers 4 x 4 pixels in 8 bytes: 512 x 84 gives 128 * 21 * 8 = 21504. The sum is
    // done in 64 bits so that absurd sizes cannot wrap round to a fitting one.
    const uint64_t need = uint64_t(picture.width / 4) * (picture.height / 4) * DN_DXT1_BLOCK_BYTES;
    if (!picture.data || !need || picture.width % 4 || picture.height % 4 || need != picture.outputBytes) {
        LogMsg(LOG_WARNING, "Picture of %ux%u does not hold %u bytes of DXT1 blocks", picture.width,
               picture.height, picture.outputBytes);
        // m_blocks stays empty, which Paint takes as nothing to draw; a bad picture costs its
        // place in the dialog, not the dialog.
        return;
    }
    m_blocks.SetCount(unsigned(need));
    // After a failure the buffer may be partly filled, so it is emptied and not painted.
    if (!CmpDecompress(m_blocks.Ptr(), unsigned(need), picture.data, picture.compressedBytes, nullptr, 0))
        m_blocks.Clear();
}

void DnImage::Paint(DnDialog& dialog) {
    if (m_blocks.Count())
        DnPaintPicture(dialog.DnDialogGetTarget(), rect, m_blocks.Ptr(), m_width, m_height, m_shade);
}

DnPattern::DnPattern(unsigned id, const DnRect& rect, unsigned count, const uint32_t* colours)
    : DnControl(id, rect, 0) {
    // Paint divides by the number of colours, so there must be at least one.
    ASSERT_TEXT(count >= 1 && colours, "patternCount");
    DnControlSetData(colours, count * unsigned(sizeof(uint32_t)));
}

void DnPattern::Paint(DnDialog& dialog) {
    DnTarget target = dialog.DnDialogGetTarget();
    const unsigned count = m_data.Count() / sizeof(uint32_t);
    // Each column is a strip one pixel wide, and the colours repeat from the left edge: with 3
    // colours, column 4 takes colour 1.
    for (int x = rect.left; x < rect.right; ++x) {
        uint32_t colour;
        // The data is a byte array, so the colour is copied out and not read through a cast
        // pointer.
        memcpy(&colour, m_data.Ptr() + unsigned(x - rect.left) % count * sizeof(uint32_t), sizeof colour);
        DnPaintFill(target, {x, rect.top, x + 1, rect.bottom}, colour);
    }
}

DnProgress::DnProgress(unsigned id, const DnRect& rect, uint32_t colour) : DnControl(id, rect, 0), m_colour(colour) {}

void DnProgress::Paint(DnDialog& dialog) {
    DnPaintProgress(dialog.DnDialogGetTarget(), rect, m_colour, DnControlGetValue());
}

DnPercent::DnPercent(unsigned id, const DnRect& rect, uint32_t frame, uint32_t textColour)
    : DnControl(id, rect, 0), m_frame(frame), m_textColour(textColour) {}

void DnPercent::Paint(DnDialog& dialog) {
    char caption[16];
    // This call also writes the caption, so it has to come before the text is drawn.
    DnPaintPercent(dialog.DnDialogGetTarget(), rect, m_frame, DnControlGetValue(), caption, sizeof caption);
    dialog.DnDialogDrawText(rect, m_textColour, DN_PERCENT_TEXT, caption);
}

DnText::DnText(unsigned id, const DnRect& rect, uint32_t colour, unsigned textFlags, const char* text)
    : DnControl(id, rect, 0), m_colour(colour), m_textFlags(textFlags) {
    if (text)
        DnControlSetData(text, unsigned(strlen(text) + 1));
}

void DnText::Paint(DnDialog& dialog) { dialog.DnDialogDrawText(rect, m_colour, m_textFlags, DnControlGetText()); }

DnOption::DnOption(unsigned id, const DnRect& rect, uint32_t colour, uint32_t focusColour, unsigned textFlags,
                   const char* text, uint32_t extra)
    : DnText(id, rect, colour, textFlags, text), m_focusColour(focusColour) {
    // DnText starts its controls with no flags, so the whole set is given here.
    flags = DN_FLAG_SELECTABLE | DN_FLAG_HOVER | DN_FLAG_FOCUSABLE | extra;
}

// Focus changes the colour and the pointer adds an underline, so both can show together. The
// underlined font replaces the bold one in DnDialogGetFont: a bold option loses its weight while
// hovered.
void DnOption::Paint(DnDialog& dialog) {
    uint32_t colour = (flags & DN_FLAG_FOCUSED) ? m_focusColour : m_colour;
    unsigned textFlags = m_textFlags | ((flags & DN_FLAG_HOVERED) ? unsigned(DN_TEXT_UNDERLINE) : 0u);
    dialog.DnDialogDrawText(rect, colour, textFlags, DnControlGetText());
}

DnLink::DnLink(unsigned id, const DnRect& rect, uint32_t colour, uint32_t hoverColour, unsigned textFlags,
               const char* text)
    : DnText(id, rect, colour, textFlags | DN_TEXT_UNDERLINE, text), m_hoverColour(hoverColour) {
    flags = DN_FLAG_SELECTABLE | DN_FLAG_HOVER | DN_FLAG_FOCUSABLE;
}

void DnLink::Paint(DnDialog& dialog) {
    const char* text = DnControlGetText();
    dialog.DnDialogDrawText(rect, (flags & DN_FLAG_HOVERED) ? m_hoverColour : m_colour, m_textFlags, text);
    if (!(flags & DN_FLAG_FOCUSED))
        return;
    unsigned font = dialog.DnDialogGetFont(m_textFlags);
    // The focus frame fits one line of the text, not the whole control, so the text is measured in
    // the font it was drawn with and cut to the control's width.
    int textWidth = int(dialog.OsWindowGetTextWidth(font, text));
    if (textWidth > width)
        textWidth = width;
    // The frame has to follow the text's alignment. For a control from 10 to 110 and a text 40
    // wide it starts at 10, at 70 when right-aligned and at 40 when centred.
    int left = rect.left;
    if (m_textFlags & OS_TEXT_RIGHT)
        left = rect.right - textWidth;
    else if (m_textFlags & OS_TEXT_CENTER)
        left = rect.left + (width - textWidth) / 2;
    DnPaintDottedFrame(dialog.DnDialogGetTarget(),
                       {left, rect.top, left + textWidth, rect.top + int(dialog.OsWindowGetFontHeight(font))});
}
