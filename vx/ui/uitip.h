// The contents of tool tips: a coded text, or a live text built by an object
// the window's factory makes when the tip opens, which follows the UI
// messages it names, so a tip shows the game's state (an effect's time left,
// a changed value) without its window rebuilding it.  Both stand on the tip
// frame (UiCtlTipProc) and show their text in a markup text control,
// child 0, at most as wide as the tip's style allows.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Tip styles (FrameSetTip's tipStyles) and the widths they allow.
constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000;
constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;  // without UI_TIP_STYLE_NARROW
constexpr float    UI_TIP_WIDTH_NARROW = 200;
constexpr float    UI_TIP_WIDTH_WIDE = 600;
constexpr float    UI_TIP_WIDTH = 400;
float UiTipWidthLimit(uint32_t tipStyles);

constexpr int32_t UI_TIP_CHILD_TEXT = 0;

// What a window puts in a live tip.  It lives exactly as long as the tip
// frame, which deletes it.
class UiTipContent {
public:
    virtual ~UiTipContent() = default;
    // The coded text to show now.
    virtual const wchar_t* Text() = 0;
    // A message to the tip frame: one of the UI messages named by
    // Subscriptions, a timer, a tick or a control message.  True when the
    // text must be built again.
    virtual bool OnMessage(FrameId tipFrame, uint32_t msgId, const void* payload) {
        (void)tipFrame, (void)msgId, (void)payload;
        return false;
    }
    // The UI messages the tip follows, added to ids.
    virtual void Subscriptions(TArray<uint32_t>* ids) { (void)ids; }
};

// The factory tip's create record, copied whole by FrameSetTip.  create
// gets a pointer to the copy and returns a new content object (null: an
// empty tip).
struct UiTipFactory {
    UiTipContent* (*create)(const UiTipFactory* record);
    uintptr_t param;
};

// Create parameter: the coded text (required).
int32_t UiTipTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: a const UiTipFactory* (required, with its function).
int32_t UiTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The frame's tip: the coded text (copied) or the factory's live content.
void UiTipSetText(FrameId frameId, uint32_t tipStyles, const wchar_t* codedText);
void UiTipSetFactory(FrameId frameId, uint32_t tipStyles, const UiTipFactory& factory);
