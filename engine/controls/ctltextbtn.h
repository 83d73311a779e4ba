// The text button: a clickable text, like a link.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS = 0x2000;
constexpr uint32_t CTL_TEXTBTN_STYLE_TINT_MODELS = 0x4000;

constexpr uint32_t CTL_TEXTBTN_MSG_CLICK = 70;
constexpr uint32_t CTL_TEXTBTN_MSG_GET_COLOR = 71;        // payload: uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72;  // payload: uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_GET_TEXT = 73;         // payload: const CtlTextBtnBuffer*
constexpr uint32_t CTL_TEXTBTN_MSG_GET_TEXT_LENGTH = 74;  // payload: uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_COLOR = 75;        // payload: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_TEXT_FLAGS = 76;   // payload: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77;  // payload: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_MODEL_COLOR = 78;  // payload: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79;   // payload: const wchar_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_PLAIN_TEXT = 80;   // payload: const CtlTextBtnPlain*

constexpr uint32_t CTL_TEXTBTN_NOTIFY_CLICKED = 6;  // param: the press's double-click bit with notify-on-press
constexpr uint32_t CTL_TEXTBTN_NOTIFY_HOVER = 7;    // data: 1 entered, 0 left
constexpr uint32_t CTL_TEXTBTN_NOTIFY_DECODED = 8;  // data: the decode key

struct CtlTextBtnBuffer {
    wchar_t* buffer;
    uint32_t chars;
};
struct CtlTextBtnPlain {
    const wchar_t* text;
    uint32_t       maxChars;
};

// Create param: an optional coded string.
int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void CtlTextBtnGetText(FrameId frameId, wchar_t* buffer, uint32_t chars);
// The whole shown text, the array grown to it (empty for no text).
void CtlTextBtnGetTextArray(FrameId frameId, TArray<wchar_t>* text);
void CtlTextBtnSetCodedText(FrameId frameId, const wchar_t* codedText);
void CtlTextBtnSetPlainText(FrameId frameId, const wchar_t* text, uint32_t maxChars);
void CtlTextBtnSetColor(FrameId frameId, uint32_t color);
void CtlTextBtnSetHoverColor(FrameId frameId, uint32_t color);
void CtlTextBtnSetModelColor(FrameId frameId, uint32_t color);
void CtlTextBtnSetTextFlags(FrameId frameId, uint32_t textFlags);
