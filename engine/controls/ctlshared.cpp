// Texts and models shared by the control kinds.
#include "engine/controls/ctlint.h"

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/frame/frdraw.h"

// Keeps a control's text in one buffer: the coded string with its terminator, then the decoded
// text once it arrives. decodedStart is -1 while nothing is decoded, 0 for plain text and
// otherwise the offset of the decoded part. SetCoded requests a decode under a key, Decoded takes
// the answer, and Redecode cuts the buffer back to the coded part and asks again. The free
// functions fill replies, release or colour lists of models and draw a plain rectangle.
void CtlText::SetCoded(FrameId frameId, const wchar_t* coded, uint32_t key) {
    Cancel(frameId);
    // The request may be answered before FrameDecodeText returns and read
    // our buffer: decode from a copy of its own.
    TArray<wchar_t> copy(128);
    copy.Assign(coded, StrLen(coded) + 1);
    buffer.Assign(copy.Ptr(), copy.Count());
    decodedStart = -1;
    pending = true;
    pendingKey = key;
    // Last: an answer delivered at once may destroy the frame and this text.
    FrameDecodeText(frameId, copy.Ptr(), key);
}

// Text beyond maxChars is cut before the terminator is added: "abcdef" with a limit of 4 is stored
// as "abcd" in 5 slots.
void CtlText::SetPlain(FrameId frameId, const wchar_t* text, uint32_t maxChars) {
    Cancel(frameId);
    unsigned length = StrLen(text);
    if (length > maxChars)
        length = maxChars;
    buffer.Assign(text, length);
    buffer.Add(0);
    decodedStart = 0;
}

bool CtlText::Decoded(const FrameMsgTextDecoded* msg) {
    // An answer under another key belongs to an earlier request and is refused.
    if (!msg || !msg->text || !pending || msg->key != pendingKey)
        return false;
    pending = false;
    if (decodedStart > 0)
        buffer.SetCount((unsigned)decodedStart);
    // A coded string of 5 characters fills 6 slots, so its decoded text starts at 6.
    decodedStart = (int32_t)buffer.Count();
    buffer.AddRange(msg->text, StrLen(msg->text) + 1);
    return true;
}

bool CtlText::Redecode(FrameId frameId, uint32_t key) {
    // Plain text has no coded form to go back to.
    if (!buffer.Count() || decodedStart == 0)
        return false;
    if (decodedStart > 0)
        buffer.SetCount((unsigned)decodedStart);
    TArray<wchar_t> stored(128);
    stored.Assign(buffer.Ptr(), buffer.Count());
    SetCoded(frameId, stored.Ptr(), key);
    return true;
}

void CtlText::Cancel(FrameId frameId) {
    if (!pending)
        return;
    // Cleared before the call, so that Decoded refuses an answer delivered during it.
    pending = false;
    FrameCancelTextDecode(frameId, pendingKey);
}

uint32_t CtlText::DisplayLength() const { return HasDisplay() ? StrLen(buffer.Ptr() + decodedStart) : 0; }

int32_t CtlReplyU32(void* reply, uint32_t value, const char* name) {
    if (ALWAYS_TEXT(reply, name))
        *(uint32_t*)reply = value;
    return 0;
}

int32_t CtlReplyText(void* reply, const wchar_t* text, const char* name) {
    if (ALWAYS_TEXT(reply, name))
        CtlTextCopyOut((TArray<wchar_t>*)reply, text);
    return 0;
}

void CtlTextCopyOut(TArray<wchar_t>* out, const wchar_t* text) {
    out->Clear();
    out->AddRange(text, StrLen(text) + 1);
}

void CtlModelsRelease(TArray<HGrModel>* models) {
    for (unsigned i = 0; i < models->Count(); ++i)
        HandleClose((*models)[i]);
    models->Clear();
}

void CtlModelsSetColor(const TArray<HGrModel>& models, uint32_t color) {
    for (unsigned i = 0; i < models.Count(); ++i)
        GrModelSetColor(models[i], color);
}

void CtlDrawSolidElement(FrameId frameId, const FrameElementParam* element, uint32_t color,
                         uint32_t materialFlags) {
    HGrMaterial material = GrBuildColorMaterial(color, materialFlags, 0);
    if (!material)
        return;
    FrameAddTexture(frameId, element->rect, material, Vec2{1, 1}, Vec2{0, 0}, element->layer, element->model);
    HandleClose(material);
}
