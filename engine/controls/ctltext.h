// The static text control: one text, coded (decoded for display) or plain.
#pragma once

#include "engine/controls/ctlapi.h"

// Style bits: text alignment.
constexpr uint32_t CTL_TEXT_STYLE_CENTER = 0x4000;
constexpr uint32_t CTL_TEXT_STYLE_RIGHT = 0x8000;
constexpr uint32_t CTL_TEXT_STYLE_BOTTOM = 0x10000;
constexpr uint32_t CTL_TEXT_STYLE_VCENTER = 0x20000;
constexpr uint32_t CTL_TEXT_STYLE_CHAR_BREAK = 0x80000;  // an empty control measures one line high
// Keeps the models of the drawn text so that their colour can change without a new layout.
constexpr uint32_t CTL_TEXT_STYLE_MODEL = 0x100000;

constexpr uint32_t CTL_TEXT_MSG_GET_CODED_TEXT = 70;    // reply: TArray<wchar_t>*
constexpr uint32_t CTL_TEXT_MSG_GET_COLOR = 71;         // reply: uint32_t*
constexpr uint32_t CTL_TEXT_MSG_GET_DECODED_TEXT = 72;  // reply: TArray<wchar_t>*
constexpr uint32_t CTL_TEXT_MSG_SET_MODEL_COLOR = 73;   // payload: const uint32_t*
constexpr uint32_t CTL_TEXT_MSG_SET_COLOR = 74;         // payload: const uint32_t*
constexpr uint32_t CTL_TEXT_MSG_SET_FORMAT = 75;        // payload: the flags
constexpr uint32_t CTL_TEXT_MSG_SET_CODED_TEXT = 76;    // payload: const wchar_t*
constexpr uint32_t CTL_TEXT_MSG_SET_TEXT = 77;          // payload: const wchar_t*

constexpr uint32_t CTL_TEXT_NOTIFY_DECODED = 6;  // data: the decode key

// Create param: an optional coded string.
int32_t CtlTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void     CtlTextGetCodedText(FrameId frameId, TArray<wchar_t>* codedText);
uint32_t CtlTextGetColor(FrameId frameId);
// The displayed text, "" while a decode is pending.
void     CtlTextGetDecodedText(FrameId frameId, TArray<wchar_t>* decodedText);
void     CtlTextSetModelColor(FrameId frameId, uint32_t color);
// ARGB; alpha 0 means the text style's colour.
void     CtlTextSetColor(FrameId frameId, uint32_t color);
void     CtlTextSetFormat(FrameId frameId, uint32_t flags);
void     CtlTextSetCodedText(FrameId frameId, const wchar_t* codedText);
void     CtlTextSetText(FrameId frameId, const wchar_t* text);
