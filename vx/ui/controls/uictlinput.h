// The game's look of the engine's input controls: the scroll bar and the
// spin (arrow pair) control, the slider, and the scroll view whose bars wear
// the scroll-bar skin.  Each is a frame procedure naming the engine control
// as its base; windows create these instead of the bare engine controls.
#pragma once

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

// Scroll bar skin (base CtlScrollProc).  CTL_SCROLL_STYLE_HORZ (0x2000) also
// selects the second art set.
int32_t UiCtlScrollSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The spin control: the scroll-bar skin's two arrow buttons without track;
// notifies CTL_SCROLL_NOTIFY_LINE_MAX (6, down) and ..._LINE_MIN (7, up).
int32_t UiCtlSpinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t UI_SPIN_NOTIFY_DOWN = CTL_SCROLL_NOTIFY_LINE_MAX;
constexpr uint32_t UI_SPIN_NOTIFY_UP = CTL_SCROLL_NOTIFY_LINE_MIN;

// Slider skin (base CtlSliderProc).
int32_t UiCtlSliderSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The scroll view (base CtlViewProc; create parameter a const
// CtlViewPageRecord* {page style, page procedure, page create parameter}):
// its bars are UI scroll bars.
int32_t UiCtlViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The drop list (base CtlDropListProc) and its pop-up (base
// CtlDropListPopupProc), which wears the pop-up list frame of uictllist.h.
int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Text colours of the skins.
constexpr uint32_t UI_TEXT_COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t UI_TEXT_COLOR_HOVER = 0xFFFFEAB8;
constexpr uint32_t UI_TEXT_COLOR_DISABLED = 0xFFA0A0A0;

// Which art a skin element is drawn from: a region of an archive file.
struct UiSkinArt {
    uint32_t fileId;   // 0: the element is not drawn
    Coord2u  dims;     // the art's size
    Vec2     srcPos;   // the region (y down from the art's top)
    Vec2     srcSize;
    bool     nineGrid; // corners a third of the region, edges stretched
};

// The art of a scroll-bar element (CTL_SCROLL_DRAW_*) for the frame's style
// and the pressed element (CTL_SCROLL_ELEMENT_*).
UiSkinArt UiCtlScrollSkinArt(uint32_t styles, uint32_t element, int32_t pressed);
// The art of a slider element (CTL_SLIDER_ELEMENT_*), enabled or not.
UiSkinArt UiCtlSliderSkinArt(uint32_t element, bool enabled);

// The drop list's background: open, enabled or disabled.
UiSkinArt UiCtlDropListSkinArt(bool open, bool enabled);

// The element of a FRAME_MSG_DRAW_ELEMENT payload when it is the
// background, else null.
const FrameElementParam* UiSkinBackground(const void* payload);

// Adds the art over rect on the layer (texture operation 7); false when
// nothing was drawn.
bool UiSkinArtAdd(FrameId frameId, const UiSkinArt& art, const FrameRectF& rect, unsigned layer, HGrModel* out);
