// Character creation's look pages and the frames around the preview: the
// appearance pickers, the body-scale slider, the item colours, the preview
// doll with its list of slots still downloading, the camera help and the
// strip of states.  Each is a child of the creation frame made with the
// creation context as its create parameter; they read and change the
// context only, and the doll and the strip talk to the pre-game scene.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

struct CrContext;

// The pages lie over the pre-game scene: a page frame itself takes no mouse,
// so between their controls the scene's camera still follows it.
void CrLetMouseThrough(FrameId page);

// ---- the appearance group and its pickers (state appearance) ----
int32_t CrAppearanceProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    CR_APPEARANCE_HAIR_STYLE = 0,
    CR_APPEARANCE_HAIR_COLOR = 1,
    CR_APPEARANCE_FACE = 2,
    CR_APPEARANCE_SKIN_COLOR = 3,
    CR_APPEARANCE_PICKERS = 4,
};
// A picker: its create parameter is a const CrPickerParam*.
struct CrPickerParam {
    CrContext* context;
    uint32_t   property;
    uint32_t   framing;  // the doll's framing preset of its cells
};
int32_t CrPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t CR_PICKER_MSG_EXPAND = 70;  // payload: non-zero expands
enum : int32_t {
    CR_PICKER_CHILD_BACKGROUND = 0,
    CR_PICKER_CHILD_LABEL = 1,
    CR_PICKER_CHILD_SELECTION = 2,
    CR_PICKER_CHILD_CELL = 3,  // cells 3 .. 18
};
constexpr float CR_PICKER_CELL_STEP = 73, CR_PICKER_WIDTH = 308;
// The origin of cell k in a picker of the given height (y up).
Vec2 CrPickerCellOrigin(uint32_t k, float height);
// The picker's measured height for a number of choices.
float CrPickerHeight(uint32_t choices);
// The next choice after an arrow key (28 down, 29 left, 30 right, 31 up)
// among count choices from current; current itself for another key.
uint32_t CrPickerNextChoice(uint32_t key, uint32_t current, uint32_t count);

// A cell: a doll showing one choice; create parameter const CrPickerParam*
// with the choice in CrCellParam.
struct CrCellParam {
    CrContext* context;
    uint32_t   property;
    uint32_t   choice;
};
int32_t CrCellProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t CR_CELL_MSG_SELECT = 84;  // payload: non-zero marks it chosen
constexpr uint32_t CR_CELL_MSG_FADE = 85;    // const CrCellFade*
struct CrCellFade {
    float from, to, seconds;
};

// ---- the body-scale page (state body) ----
int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    CR_BODY_CHILD_LABEL = 0,
    CR_BODY_CHILD_SLIDER = 1,
    CR_BODY_CHILD_MARKER = 2,
};
constexpr int32_t CR_BODY_SCALE_MIN = -8, CR_BODY_SCALE_MAX = 7;

// ---- the item-colour page (state body) ----
int32_t CrItemColorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr unsigned CR_COLOR_SLOTS = 5;  // creation slots 0..4; labels at slot + 5
// A colour picker: create parameter the creation slot.
int32_t CrColorPickProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    CR_COLOR_CHILD_SHOW_HEAD = 0,
    CR_COLOR_CHILD_ICON = 1,
    CR_COLOR_CHILD_COLORS = 2,
};
constexpr uint32_t CR_COLOR_MSG_SET_COLOR = 70;  // payload: the colour value
constexpr uint32_t CR_COLOR_MSG_SET_ITEM = 71;   // payload: the item
constexpr uint32_t CR_COLOR_MSG_REFRESH = 72;
constexpr uint32_t CR_COLOR_MSG_NO_HEAD_COLOR = 73;  // payload: non-zero hides the head's colours
constexpr uint32_t CR_COLOR_NOTIFY_SHOW_HEAD = 6;  // data: 1 checked
constexpr uint32_t CR_COLOR_NOTIFY_PICKED = 7;     // data: the slot, param: the colour's index

// ---- the preview doll and its download list (states appearance to name) ----
int32_t CrDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr int32_t CR_DOLL_CHILD_DOWNLOAD = 0;
// The download list: one icon per equipment slot still waiting for files.
int32_t CrDownloadProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t CR_DOWNLOAD_MSG_ADD = 70;     // payload: the equipment slot
constexpr uint32_t CR_DOWNLOAD_MSG_REMOVE = 71;  // payload: the equipment slot
constexpr int32_t  CR_DOWNLOAD_CHILD_CAPTION = 0;  // the icons at equipment slot + 1
constexpr float    CR_DOWNLOAD_STEP = 28;
// The icon of an equipment slot in the list's art; CR_DOWNLOAD_NO_ICON for none.
constexpr uint32_t CR_DOWNLOAD_NO_ICON = 8;
uint32_t CrDownloadIcon(uint32_t equipSlot);

// ---- the camera help (state name) and the state strip (every state) ----
int32_t CrCameraHelpProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CrStateStripProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// A state button; create parameter const CrStateButtonParam*.
struct CrStateButtonParam {
    uint32_t index, state, layoutType;
};
constexpr uint32_t CR_STATE_LAYOUT_TYPES = 3;
int32_t CrStateButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t CR_STATE_BUTTON_MSG_CURRENT = 70;  // payload: the current state
constexpr int32_t  CR_STATE_BUTTON_CHILD_LABEL = 1;
// The scene's camera mode for a state; `visited`: the appearance state was seen.
uint32_t CrStateCameraMode(uint32_t state, bool visited);
