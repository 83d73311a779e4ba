// The button: push button, check box and radio button in one procedure.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"

constexpr uint32_t CTL_BTN_STYLE_ESCAPE = 0x2000;       // Escape clicks it (with priority)
constexpr uint32_t CTL_BTN_STYLE_DEFAULT = 0x4000;      // Enter clicks it (with priority), Space too
constexpr uint32_t CTL_BTN_STYLE_CHECKBOX = 0x8000;     // a click toggles the checked state
constexpr uint32_t CTL_BTN_STYLE_CLICK_ON_PRESS = 0x10000;
constexpr uint32_t CTL_BTN_STYLE_NO_CHECK_IMAGE = 0x20000;
constexpr uint32_t CTL_BTN_STYLE_RADIO = 0x40000;       // a click checks it and unchecks its group
constexpr uint32_t CTL_BTN_STYLE_GROUP = 0x80000;       // starts a radio group
constexpr uint32_t CTL_BTN_STYLE_WIDTH_MASK = 0x300000; // width at least 3, 4.5 or 6 heights
constexpr uint32_t CTL_BTN_STYLE_ENTER = 0x400000;      // Enter and Space click it (no priority)

constexpr uint32_t CTL_BTN_MSG_CLICK = 70;
constexpr uint32_t CTL_BTN_MSG_SET_CHECKED = 71;     // payload: 0 or 1
constexpr uint32_t CTL_BTN_MSG_IS_CHECKED = 72;      // reply: uint32_t*
constexpr uint32_t CTL_BTN_MSG_IS_PUSHED = 73;       // reply: uint32_t*
constexpr uint32_t CTL_BTN_MSG_SET_IMAGE_INDEX = 74; // payload: the index
constexpr uint32_t CTL_BTN_MSG_SET_IMAGE_LIST = 75;  // payload: HFrameImageList or null
constexpr uint32_t CTL_BTN_MSG_SET_CODED_TEXT = 76;  // payload: const wchar_t*
constexpr uint32_t CTL_BTN_MSG_SET_FLASH = 77;       // payload: const float* seconds, or null
constexpr uint32_t CTL_BTN_MSG_SET_TEXT = 78;        // payload: const wchar_t*
constexpr uint32_t CTL_BTN_MSG_DRAW_LABEL = 79;      // to itself: const CtlBtnLabel*
constexpr uint32_t CTL_BTN_MSG_CHECK_METRICS = 80;   // to itself: reply CtlBtnMetrics*, zeroed

// A request that the button answers by clicking when its second word is 1.
constexpr uint32_t CTL_BTN_FRAME_MSG_REQUEST = 15;

constexpr uint32_t CTL_BTN_NOTIFY_CLICKED = 6;
constexpr uint32_t CTL_BTN_NOTIFY_CHECKED = 7;
constexpr uint32_t CTL_BTN_NOTIFY_UNCHECKED = 8;

// Message 79: the label to draw; flags bit 0 is the flash phase (hidden).
struct CtlBtnLabel {
    const wchar_t*         text;
    uint32_t               count;
    FrameRectF             rect;
    uint32_t               alignment;
    uint32_t               format;
    uint32_t               flags;
    const FrameTextParams* params;
    TArray<HGrModel>*      models;
};

// Message 80: the check image's size and the gap before the label.
struct CtlBtnMetrics {
    float height;
    float width;
    float gap;
};

// Create param: an optional coded label.
int32_t CtlBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void     CtlBtnClick(FrameId frameId);
void     CtlBtnSetChecked(FrameId frameId, bool checked);
uint32_t CtlBtnIsChecked(FrameId frameId);
uint32_t CtlBtnIsPushed(FrameId frameId);
void     CtlBtnSetImageIndex(FrameId frameId, uint32_t index);
void     CtlBtnSetImageList(FrameId frameId, HFrameImageList list);
void     CtlBtnSetCodedText(FrameId frameId, const wchar_t* codedText);
// Seconds per phase; null stops flashing (the label stays visible).
void     CtlBtnSetFlash(FrameId frameId, const float* seconds);
void     CtlBtnSetText(FrameId frameId, const wchar_t* text);
