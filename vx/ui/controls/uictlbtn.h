// The engine's buttons, title text and panels in the game's art: the UI
// button, the title text, the window-caption buttons, the small toggle, the
// marker and the panel.  Each is a frame procedure standing on its base
// class (the answer to FRAME_MSG_QUERY_BASE).
#pragma once

#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"

#include <stdint.h>

// ---- The UI button (base: the engine's button) ------------------------------

// Class flags (FrameSetClassFlags on UiCtlBtnProc).
constexpr uint32_t UI_BTN_CLASS_LARGE = 0x1;      // the large art and insets
constexpr uint32_t UI_BTN_CLASS_MIN_100 = 0x2;    // at least 100 wide
constexpr uint32_t UI_BTN_CLASS_MIN_120 = 0x4;    // at least 120 wide
// Frame style: the art background, its insets and the hover glow.
constexpr uint32_t UI_BTN_STYLE_ART = 0x20000;
// Frame style bits that pick the alternative normal art.
constexpr uint32_t UI_BTN_STYLE_ALT_ART = 0x404000;

constexpr uint32_t UI_BTN_ART_CHECK = 134699;     // 6 images of 21 x 21 from 128 x 32
constexpr uint32_t UI_BTN_ART_GLOW = 134700;      // 32 x 32
constexpr uint32_t UI_BTN_LABEL_DISABLED = 0xFFA0A0A0;
constexpr uint32_t UI_BTN_LABEL_NORMAL = 0xFFFFFFFF;

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// A UI button with a coded caption of one text id; 0 when it cannot be made.
FrameId UiCtlBtnCreate(FrameId parent, uint32_t style, int32_t code, uint32_t captionText);

// The check box's image: disabled 4 / 5, pressed 3 / 1, else 2 / 0 (checked / not).
uint32_t UiCtlBtnCheckImage(bool enabled, bool pressed, bool checked);
// The background art by class flags, frame style and state.
uint32_t UiCtlBtnArt(uint32_t classFlags, uint32_t style, bool enabled, bool active);
// The insets by class flags and state (left, bottom, right, top).
FrameInsets UiCtlBtnInsets(uint32_t classFlags, bool active);

// ---- Check box (base: the UI button) ------------------------------------------

// A 32 x 32 box with a gap of 8 before the label; the box and its tick are
// regions of one 64 x 64 art: the box at (0, 0), the tick at (32, 0), their
// disabled forms a row lower.  The background is the pushed art while
// pushed, the hover art while the mouse is over it.
constexpr uint32_t UI_CHECK_ART = 157942;
constexpr uint32_t UI_CHECK_ART_PUSHED = 134704;  // 32 x 32 nine-grid
constexpr uint32_t UI_CHECK_ART_HOVER = 134700;   // 32 x 32 nine-grid
constexpr float    UI_CHECK_BOX = 32, UI_CHECK_GAP = 8;
int32_t UiCtlCheckBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The background art (0 for none) and the insets (left, bottom, right,
// top), shifted down and right while pushed.
uint32_t    UiCtlCheckBoxBackground(bool pushed, bool mouseOver);
FrameInsets UiCtlCheckBoxInsets(bool pushed);

// ---- Expand button (base: the UI button) ----------------------------------------

// Always a check box that toggles on press; image (2 when ticked, else 0)
// + (1 while the mouse is over it) of four 16 x 16 images of a 32 x 32 art.
constexpr uint32_t UI_EXPAND_ART = 134720;
int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
uint32_t UiCtlBtnExpandImage(bool ticked, bool mouseOver);

// ---- Title text (base: the engine's text) -----------------------------------

constexpr uint32_t UI_TITLE_ART = 164469;  // 512 x 32
constexpr int32_t  UI_TITLE_TEXT_STYLE = 8;
int32_t UiCtlTitleTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Caption buttons (base: the engine's button) -----------------------------

constexpr uint32_t UI_CAPTION_ART = 143762;              // 6 images of 21 x 21 from 128 x 32
constexpr uint32_t UI_CAPTION_STYLE_RESTORE = 0x1000000;
constexpr uint32_t UI_CAPTION_STYLE_MINIMIZE = 0x800000;
int32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Image 1 exit, 3 restore, 5 minimise; one less while not pressed.
uint32_t UiCaptionButtonImage(uint32_t style, bool pressed);

// ---- Small toggle (base: the engine's button) --------------------------------

constexpr uint32_t UI_TOGGLE_ART = 151338;  // 3 images of 32 x 16 from 64 x 32
int32_t UiToggleButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Image 2 disabled, 1 hovered, checked or pressed, else 0.
uint32_t UiToggleButtonImage(bool enabled, bool lit);

// ---- Marker and panel ----------------------------------------------------------

constexpr uint32_t UI_MARKER_ART = 192402;  // 16 x 16
int32_t UiMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr uint32_t UI_PANEL_ART = 164437;  // 128 x 128
int32_t UiBoxFrameClass(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Other names of the same classes ------------------------------------------

constexpr FrameProc UiButtonProc = UiCtlBtnProc;
constexpr FrameProc UiTitleTextProc = UiCtlTitleTextProc;
constexpr FrameProc UiPanelProc = UiBoxFrameClass;
