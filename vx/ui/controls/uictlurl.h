// The URL button: a text button labelled and addressed by a row of the table
// of the game's pages; a click opens its page.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct UiUrlRow {
    int      urlId;
    uint32_t textId;  // the label
};
constexpr uint32_t UI_URL_ROWS = 26;
// Null (with an assertion) past the table.
const UiUrlRow* UiCtlUrlGetRow(uint32_t row);

constexpr uint32_t UI_URL_MSG_SET_ROW = 81;  // payload: the row

// Base CtlTextBtnProc; the create parameter is the row.
int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
