// The store's shared controls beside the order controls: the store button
// (a picture and a caption, a selected flag and a pulsing highlight), the
// hover highlight class of buttons and cards, the flying product picture,
// the material maker for store art and the start page shelves' refresh.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grmat.h"

#include <stdint.h>

// The store button: create parameter its coded caption.  The style picks
// its picture set (STORE_BUTTON_STYLE_*); sets 0 and 4 put the picture on
// the left, the others on the right.  A left press or STORE_BUTTON_MSG_CLICK
// selects it, notifies the parent with STORE_BUTTON_NOTIFY_CLICKED and plays
// the store's click sound.
constexpr uint32_t STORE_BUTTON_STYLE_TAB = 0x1000;      // set 0, caption text style 7
constexpr uint32_t STORE_BUTTON_STYLE_BACK = 0x2000;     // set 1
constexpr uint32_t STORE_BUTTON_STYLE_FORWARD = 0x4000;  // set 2
constexpr uint32_t STORE_BUTTON_STYLE_ACTION = 0x8000;   // set 3
constexpr uint32_t STORE_BUTTON_STYLE_TAB_ALT = 0x10000; // set 4, caption text style 7
constexpr uint32_t STORE_BUTTON_MSG_CLICK = 70;
constexpr uint32_t STORE_BUTTON_MSG_PULSE = 71;   // payload: 1 starts the pulse, 0 stops it
constexpr uint32_t STORE_BUTTON_MSG_SELECT = 72;  // payload: the selected flag
constexpr uint32_t STORE_BUTTON_NOTIFY_CLICKED = 6;
constexpr uint32_t STORE_BUTTON_CAPTION_HOVER = 0xFFFFFFFF, STORE_BUTTON_CAPTION = 0xFFDCDCDC,
                   STORE_BUTTON_CAPTION_DISABLED = 0xFF808080;
constexpr uint32_t STORE_BUTTON_DISABLED_TINT = 0x8F8F8F8F;
int32_t StoreButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The picture set's art of a button style, and the picture shown (0 plain,
// 1 under the mouse, 2 selected).
uint32_t StoreButtonArt(uint32_t style);
uint32_t StoreButtonPicture(uint32_t style, bool enabled, bool mouseOver, bool selected);

// The hover highlight: an extra class (FrameAddClass(frame,
// StoreHoverHighlightProc, 0)) drawing art 296963 around the frame while the
// mouse is over it.
constexpr uint32_t STORE_HOVER_ART = 296963;
int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The flying picture: create parameter a const StoreFlyingRecord*; it flies
// from the start rectangle to the end in an arc, then fades out and goes.
struct StoreFlyingRecord {
    uint32_t artFileId;
    float    startX, startY, startWidth, startHeight;
    float    endX, endY;
    uint32_t unused;
    float    endSize;  // both width and height
};
int32_t StoreFlyingPictureProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A one-texture material over the art file, greyed when asked; null when the
// art cannot be read.  The caller closes it.
HGrMaterial StoreArtMaterialCreate(const wchar_t* artPath, bool grey);

// An image control (child code under parent) showing the whole art of an
// archive file (none for 0) at its natural size; 0 when it cannot be made.
FrameId StoreArtImageCreate(FrameId parent, uint32_t style, int32_t code, uint32_t artFileId, Vec2 naturalSize);

// Fills a start page shelf's product list (the panel's child 1) with the
// products the cart offers.
void StartPageListRefresh(FrameId panel);
