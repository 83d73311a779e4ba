// The engine's message box: a modal popup with a text, an optional icon,
// one to three push buttons and an optional check box.  A window procedure
// names DlgMsgProc as its base (message 4) and sits above it; it sets the
// texts with the messages below and hears of clicks through notifications.
// A button click closes the box unless DLG_MSG_STYLE_STAY_OPEN is set.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/frame/frdraw.h"

#include <stdint.h>

// Style bits.  The buttons by their part: OK alone, OK and Cancel, Yes and
// No, or Yes, No and Cancel; a lone button (OK, or Cancel without OK) takes
// both Enter and Escape, else Enter clicks OK or Yes and Escape Cancel, or
// No without Cancel.  Yes without No gives the lone Cancel button.  The
// icons are images 0 (notices and errors), 1 (questions) and 2 (cautions)
// of the icon list.
constexpr uint32_t DLG_MSG_STYLE_BTN_CANCEL = 0x1000;
constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr uint32_t DLG_MSG_STYLE_BTN_NO = 0x4000;
constexpr uint32_t DLG_MSG_STYLE_BTN_OK = 0x8000;
constexpr uint32_t DLG_MSG_STYLE_BTN_YES = 0x10000;
constexpr uint32_t DLG_MSG_STYLE_ICON_CAUTION = 0x20000;   // image 2
constexpr uint32_t DLG_MSG_STYLE_ICON_QUESTION = 0x40000;  // image 1
constexpr uint32_t DLG_MSG_STYLE_ICON_NOTICE = 0x80000;    // image 0
constexpr uint32_t DLG_MSG_STYLE_STAY_OPEN = 0x100000;
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

// Child codes.
constexpr int32_t DLG_MSG_CHILD_ICON = 0;
constexpr int32_t DLG_MSG_CHILD_TEXT = 1;
constexpr int32_t DLG_MSG_CHILD_BTN_CANCEL = 2;
constexpr int32_t DLG_MSG_CHILD_CHECK = 3;
constexpr int32_t DLG_MSG_CHILD_BTN_NO = 4;
constexpr int32_t DLG_MSG_CHILD_BTN_OK = 5;
constexpr int32_t DLG_MSG_CHILD_BTN_YES = 6;

// Messages from the owner (and 70, which the box sends itself once created).
constexpr uint32_t DLG_MSG_MSG_CLASSES = 70;     // reply: DlgMsgClasses*, preset null
constexpr uint32_t DLG_MSG_MSG_IS_CHECKED = 71;  // reply: uint32_t*
constexpr uint32_t DLG_MSG_MSG_SET_TEXT = 72;    // payload: coded text
constexpr uint32_t DLG_MSG_MSG_SET_BTN_CANCEL = 73;  // payload: coded text
constexpr uint32_t DLG_MSG_MSG_SET_CHECKED = 74; // payload: 1 ticked, 0 cleared
constexpr uint32_t DLG_MSG_MSG_SET_CHECK_TEXT = 75;
constexpr uint32_t DLG_MSG_MSG_SET_BTN_NO = 76;
constexpr uint32_t DLG_MSG_MSG_SET_BTN_OK = 77;
constexpr uint32_t DLG_MSG_MSG_SET_BTN_YES = 78;
constexpr uint32_t DLG_MSG_MSG_SET_ICON = 79;    // payload: const CtlImgTexture*

// Notifications to the box's parent.
constexpr uint32_t DLG_MSG_NOTIFY_LINK = 6;     // data: the value of the link clicked in the text
constexpr uint32_t DLG_MSG_NOTIFY_BTN_CANCEL = 7;
constexpr uint32_t DLG_MSG_NOTIFY_CHECK = 8;    // data: 1 ticked, 0 cleared
constexpr uint32_t DLG_MSG_NOTIFY_BTN_NO = 9;
constexpr uint32_t DLG_MSG_NOTIFY_BTN_OK = 10;
constexpr uint32_t DLG_MSG_NOTIFY_BTN_YES = 11;

// The owner's answer to message 70: classes pushed onto the buttons and the text.
struct DlgMsgClasses {
    FrameProc buttonClass;
    FrameProc textClass;
};

// Create param: the box's text as a coded string, or null.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The icons' image list (the box keeps a reference until the next call or
// the event context's shutdown).
void DlgMsgSetImageList(HFrameImageList imageList);
void DlgMsgSetButtonText(FrameId boxId, int32_t childCode, const wchar_t* codedText);
