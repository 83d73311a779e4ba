// The attribute list: one agent's attributes as rows of name, rank and the
// two buttons that lower or raise it by one.  The buttons follow the
// character client's point rules (shown, enabled, labelled with the refund
// or cost) and hand the change to it; the rank shows the effective value
// coloured against the bought one.  The list never changes a rank itself:
// rows, buttons and ranks follow the client's broadcasts.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// The list's styles and messages.
constexpr uint32_t ATTRIB_LIST_STYLE_NO_PANEL = 0x1000;  // the view without the framed panel
constexpr uint32_t ATTRIB_LIST_MSG_SET_AGENT = 70;       // payload: the agent (0: none)
constexpr int32_t  ATTRIB_LIST_CHILD_VIEW = 0;

// A row's children, placed by the form "Attributes-ListItem".
constexpr int32_t ATTRIB_ROW_CHILD_DEC = 0;
constexpr int32_t ATTRIB_ROW_CHILD_INC = 1;
constexpr int32_t ATTRIB_ROW_CHILD_LEVEL = 2;
constexpr int32_t ATTRIB_ROW_CHILD_NAME = 3;
// A button's inner push button; the rank display's text.
constexpr int32_t ATTRIB_BTN_CHILD_BUTTON = 0;
constexpr int32_t ATTRIB_LEVEL_CHILD_TEXT = 0;

// The buttons' art: eight 32 x 32 images of a 128 x 64 art, image
// kind * 4 + state (0 normal, 1 hovered or focused, 2 pushed, 3 disabled).
constexpr uint32_t ATTRIB_BTN_ART = 109042;
constexpr uint32_t ATTRIB_BTN_KIND_DEC = 0;
constexpr uint32_t ATTRIB_BTN_KIND_INC = 1;

// Rank colours: effective below, above and equal to the bought rank.
constexpr uint32_t ATTRIB_COLOR_BELOW = 0xFFE65046;
constexpr uint32_t ATTRIB_COLOR_ABOVE = 0xFF4BB3F6;
constexpr uint32_t ATTRIB_COLOR_EQUAL = 0xFFF0F0F0;

// The create parameter of a row and of its button and rank children.
struct AttribRowParam {
    uint32_t agent;
    uint32_t attribute;  // below CHAR_ATTRIBS
};

int32_t AttribListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribListItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribBtnDecProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribBtnIncProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t AttribLevelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The class on each inner button that draws it from the buttons' art.
int32_t AttribBtnSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The image of a button kind in a state, and the state of a button frame.
uint32_t AttribBtnImage(uint32_t kind, uint32_t state);
uint32_t AttribBtnState(FrameId button);
// The label's colour and its offset from the centred square for a kind and
// state (hovered covers focused).
uint32_t AttribBtnLabelColor(bool enabled, bool hovered);
Vec2     AttribBtnLabelOffset(uint32_t kind, bool enabled, bool hovered, bool pushed);
