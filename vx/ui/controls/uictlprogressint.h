// The progress bars' shared internals: building a procedure's fill sources
// and the front procedure every bar class stands behind.
#pragma once

#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/uictlbase.h"

#include "engine/gr/grtex.h"

// One image of a procedure's fill sources: its texture (null leaves the
// image blank) and its two columns.
struct UiCtlProgressFillImage {
    HGrTexture texture;
    uint32_t   fillEnd;
    uint32_t   emptyStart;
};
// Packs the images into one new image list of imageDims each and points
// each fill source at its image; false when the list could not be made.
bool UiCtlProgressFillSourcesBuild(HFrameImageList* list, UiCtlProgressFillSource* sources, uint32_t count,
                                   const UiCtlProgressFillImage* images, Coord2u imageDims);
void UiCtlProgressFillSourcesClose(HFrameImageList* list, UiCtlProgressFillSource* sources, uint32_t count);
HGrTexture UiCtlProgressArtTexture(uint32_t fileId, uint32_t flags);

// A bar's kept elapsed time: capped, and 0 for a value that is not finite
// (logged).
float UiCtlProgressStep(const void* timingPayload);

// Layer bits.
constexpr uint32_t UI_CTL_PROGRESS_LAYER_FILL = 1u << 4;
constexpr uint32_t UI_CTL_PROGRESS_LAYER_FADE = 1u << 5;
constexpr uint32_t UI_CTL_PROGRESS_LAYER_6 = 1u << 6;
constexpr uint32_t UI_CTL_PROGRESS_LAYER_8 = 1u << 8;
constexpr uint32_t UI_CTL_PROGRESS_LAYER_9 = 1u << 9;

// The class of a bar stands on the engine's progress control.  T (a
// UiCtlBase) provides:
//   static void ClassInit();  static void ClassTerm();   first and last frame
//   void OnOpacity(float opacity);                        own opacity (33)
//   Vec2 Measure(float width);                            its size (52)
// Measure is answered here: the engine control below would answer it too.
template <class T> int32_t UiCtlProgressSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE:
        CtlInstanceImpl::AnswerBase(payload, CtlProgressProc);
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CLASS_INIT:
        T::ClassInit();
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_CLASS_TERM:
        T::ClassTerm();
        return FrameDefProc(hdr, payload, reply);
    case FRAME_MSG_OPACITY:
    case FRAME_MSG_MEASURE: {
        CtlInstance* instance = hdr->param ? static_cast<CtlInstance*>(*hdr->param) : nullptr;
        if (!instance || !payload)
            break;
        T* bar = static_cast<T*>(static_cast<UiCtlBase*>(instance));
        if (hdr->msgId == FRAME_MSG_OPACITY) {
            bar->OnOpacity(*(const float*)payload);
            break;
        }
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (m->result)
            *m->result = bar->Measure(m->width);
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstanceProc<T>(hdr, payload, reply);
}
