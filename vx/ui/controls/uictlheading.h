// The heading text: a static text in the heading text style; with
// UI_HEADING_STYLE_INDENT it keeps half a line clear at its left and right.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  UI_TEXT_STYLE_HEADING = 8;
constexpr uint32_t UI_HEADING_STYLE_INDENT = 0x20000;

// Base CtlTextProc; the create parameter is the text's.
int32_t UiCtlHeadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
