// The picture buttons of the party windows: an image list of their faces
// and one of the hover highlight, shared by every button of a procedure
// from its first frame to its last.
#pragma once

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/ui/uiart.h"

#include <stdint.h>

struct PtButtonArt {
    uint32_t fileId;
    Coord2u  artDims;
    uint32_t images;  // of 32 x 32 (observer) or 22 x 22 cells

    static constexpr uint32_t HIGHLIGHT_ART = 152636;

    struct Lists {
        HFrameImageList buttons = nullptr;
        HFrameImageList highlight = nullptr;

        void Create(const PtButtonArt& art, Coord2u cell = {22, 22}) {
            if (ALWAYS_TEXT(!buttons, "!sm_buttonImageList"))
                buttons = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, 18, cell, art.artDims,
                                                      UiArtName(art.fileId).c_str(), art.images);
            if (ALWAYS_TEXT(!highlight, "!sm_highlightImageList"))
                highlight = FrameImageListCreateFromArt(GR_FORMAT_DXTL, 14, 0x100000, Coord2u{32, 32},
                                                        Coord2u{32, 32}, UiArtName(HIGHLIGHT_ART).c_str(), 1);
        }
        void Release() {
            if (ALWAYS_TEXT(buttons, "sm_buttonImageList"))
                HandleClose(buttons);
            if (ALWAYS_TEXT(highlight, "sm_highlightImageList"))
                HandleClose(highlight);
            buttons = highlight = nullptr;
        }
        // The face on layer 0; the highlight on its layer while hovered.
        void Paint(FrameId frameId, const FramePaintParam& paint, uint32_t image, bool hovered,
                   unsigned highlightLayer = 5) const {
            if ((paint.layerFlags & 1u) && buttons)
                FrameAddImage(frameId, paint.client, buttons, image, 0, nullptr);
            if ((paint.layerFlags & (1u << highlightLayer)) && hovered && highlight)
                FrameAddImage(frameId, paint.frame, highlight, 0, highlightLayer, nullptr);
        }
    };
};
