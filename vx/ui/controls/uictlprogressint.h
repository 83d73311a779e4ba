// The progress bars' shared internals: building a procedure's fill sources,
// the animations' step and the layer bits.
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
