// What the control kinds share inside engine/controls.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/array.h"

#include <stdint.h>

// A control's text: a coded string decoded for display, or a plain text.
// The buffer holds the stored text with its zero and, once decoded, the
// decoded text with its zero; `decodedStart` is where the displayed text
// begins (-1 while a decode is pending, 0 for a plain text).
//
// A decode request is remembered by key, so setting a new text (plain or
// coded) cancels the pending one and a late decode never overwrites newer
// text.
struct CtlText {
    TArray<wchar_t> buffer{128};
    int32_t         decodedStart = -1;
    uint32_t        pendingKey = 0;
    bool            pending = false;

    // Stores a coded string and asks the frame system to decode it.
    void SetCoded(FrameId frameId, const wchar_t* coded, uint32_t key);
    // Stores at most maxChars characters of a plain text (all of it for ~0u).
    void SetPlain(FrameId frameId, const wchar_t* text, uint32_t maxChars = 0xFFFFFFFFu);
    // FRAME_MSG_TEXT_DECODED: false when the decode is not the one awaited
    // (the text changed since), and nothing is stored then.
    bool Decoded(const FrameMsgTextDecoded* msg);
    // The font set changed: a coded text is decoded again with the key.
    // False for a plain or empty text.
    bool Redecode(FrameId frameId, uint32_t key);
    // Cancels a pending decode (destruction).
    void Cancel(FrameId frameId);

    bool           HasDisplay() const { return buffer.Count() && decodedStart >= 0; }
    const wchar_t* Display() const { return HasDisplay() ? buffer.Ptr() + decodedStart : L""; }
    uint32_t       DisplayLength() const;
    const wchar_t* Stored() const { return buffer.Count() ? buffer.Ptr() : L""; }
};

// The control kinds' senders and readers by message number (each asserts
// "frameId" and sends nothing without a frame); a kind's public functions
// give them their meaning.
// Message 70 without payload or reply.
int32_t CtlSendMsg70Void(FrameId frameId);
// One value in the payload pointer.
int32_t CtlSendMsg71(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg72(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg74(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg75(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg77(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg78(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg79(FrameId frameId, uintptr_t value);
int32_t CtlSendMsg80(FrameId frameId, uintptr_t value);
// A float in the payload pointer's bits.
uintptr_t CtlFloatValue(float value);
float     CtlValueFloat(uintptr_t value);
// A CtlPair as the payload.
int32_t CtlSendMsg73Pair(FrameId frameId, uintptr_t first, uintptr_t second);
int32_t CtlSendMsg74Pair(FrameId frameId, uintptr_t first, uintptr_t second);
// Message 73 with a pointer to its float argument.
int32_t CtlSendMsg73Args(FrameId frameId, float value);
// A pair with the caller's reply.
int32_t CtlCallMsg71Pair(FrameId frameId, uintptr_t first, uintptr_t second, void* reply);
int32_t CtlCallMsg72Pair(FrameId frameId, uintptr_t first, uintptr_t second, void* reply);
// Message 70 into the caller's buffer (asserted non-null).
int32_t CtlGetMsg70(FrameId frameId, void* reply);
// Queries into a 32-bit slot of the function's own, preset to 0: the Query
// forms are for messages every control of the kind answers, the Read forms
// for queries a class above may leave unanswered.
uint32_t CtlQueryMsg71(FrameId frameId);
uint32_t CtlQueryMsg72(FrameId frameId);
uint32_t CtlQueryMsg73(FrameId frameId);
uint32_t CtlReadMsg70(FrameId frameId);
uint32_t CtlReadMsg71(FrameId frameId);
uint32_t CtlReadMsg72(FrameId frameId);
uint32_t CtlReadMsg73(FrameId frameId);
uint32_t CtlReadMsg74(FrameId frameId);

// A getter's answer: the value into the caller's 32-bit reply, which is
// checked under its name; the message's result (0).
int32_t CtlReplyU32(void* reply, uint32_t value, const char* name);
// A text getter's answer: the text with its zero into the caller's
// TArray<wchar_t>, checked the same way.
int32_t CtlReplyText(void* reply, const wchar_t* text, const char* name);

// The mouse notifications of the image and image-list controls; the
// control's answer is the notification's.
int32_t CtlImgNotifyMouse(const FrameMsgHdr* hdr, const void* payload);

// A control's answer to FRAME_MSG_QUERY_BASE: the controls' default
// procedure is its base, then the frame's default handling.
int32_t CtlAnswerQueryBase(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Copies a zero-terminated text into an array with its zero.
void CtlTextCopyOut(TArray<wchar_t>* out, const wchar_t* text);

// Releases every model of the array and empties it.
void CtlModelsRelease(TArray<HGrModel>* models);
// Sets the colour of every model.
void CtlModelsSetColor(const TArray<HGrModel>& models, uint32_t color);
// Answers an element with a rectangle of one colour over its rectangle
// (materialFlags: those of GrBuildColorMaterial).
void CtlDrawSolidElement(FrameId frameId, const FrameElementParam* element, uint32_t color,
                         uint32_t materialFlags = 0);

// The edit box's OS layer: the system's unless a test injected its own.
struct CtlEditOs;
const CtlEditOs* CtlEditOsGet();
const CtlEditOs* CtlEditSystemOs();
