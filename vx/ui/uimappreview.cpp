/*
 * Turns a map id into a picture shown by an image child. The id comes in with creation or later in
 * a show message, and both paths end in Show, which finds the art file, requests it, wraps it in a
 * material and sends that to the child. The control stores neither the id nor the material as a
 * member, so repeating a message does the whole work again. The children have to exist before Show
 * runs, because it looks the image up by its child code.
 */
#include "vx/ui/uimappreview.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/download/download.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

constexpr TextId   TEXT_CAPTION = 691;
constexpr uint32_t CAPTION_STYLE = 0xA4080;
constexpr int32_t  CAPTION_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t PANEL_CLASS_FLAGS = 1;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t STAGE_FLAGS = 402;
constexpr float    NATURAL_SIZE = 256;

class MapPreview : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Without a create record the id becomes CONST_MAPS, one past the last map, which means no
        // picture yet.
        const uint32_t mapId = create ? (uint32_t)create->createParam : CONST_MAPS;
        if (const FrameId image = FrameCreate(frameId, 0, UI_MAP_PREVIEW_CHILD_IMAGE, CtlImgProc, 0, nullptr)) {
            FrameSetDepthLayer(image, 1);
            if (!(Styles() & UI_MAP_PREVIEW_STYLE_NO_PANEL))
                FrameAddClass(image, UiCtlPanelProc, PANEL_CLASS_FLAGS);
        }
        if (!(Styles() & UI_MAP_PREVIEW_STYLE_NO_CAPTION)) {
            if (const FrameId caption =
                    FrameCreate(frameId, CAPTION_STYLE, UI_MAP_PREVIEW_CHILD_CAPTION, CtlTextProc, 0, nullptr)) {
                FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
                CtlTextSetColor(caption, CAPTION_COLOR);
                CtlTextSetCodedText(caption, TextEncode(TEXT_CAPTION));
            }
        }
        // Comes after the image child is made, since Show sends its result there. CONST_MAPS is
        // filtered out here, so an intended blank start logs no warning.
        if (mapId != CONST_MAPS)
            Show(mapId);
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != UI_MAP_PREVIEW_MSG_SHOW)
            return 0;
        *answered = true;
        // The payload is the id itself carried in the pointer's bits, not an address to read from.
        Show((uint32_t)(uintptr_t)payload);
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // The shorter side wins, so the square fits the space offered: 300 by 200 gives 200 by
        // 200.
        const float side = measure->width < measure->height ? measure->width : measure->height;
        *measure->result = Vec2{side, side};
        Answer(0);
    }

private:
    void Show(uint32_t mapId);
};

void MapPreview::Show(uint32_t mapId) {
    // Map ids come from servers: one past the table reads no row.
    if (mapId >= CONST_MAPS) {
        LogMsg(LOG_WARNING, "Map preview: map %u has no row", mapId);
        return;
    }
    // Map 0 takes the default art without reading the table. For other maps a file of 0 means no
    // art, and a plain colour stands in below.
    const uint32_t fileId = mapId ? ConstMissionGetClientData(mapId)->file : UI_MAP_PREVIEW_DEFAULT_ART;
    HGrMaterial material = nullptr;
    if (fileId) {
        // The request goes out before the texture is created from the same file, ahead of ordinary
        // downloads.
        LinksGet<UiLinks>().downloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        if (HGrTexture texture = GrTextureCreateFromFile(UiArtName(fileId).c_str(), 0)) {
            const uint32_t op = UI_ART_TEX_OP, stage = STAGE_FLAGS;
            material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
            // Each handle made in this method is closed in it: the texture once the material is
            // built, the material once the image has been sent it.
            HandleClose(texture);
        }
    } else
        material = GrBuildColorMaterialDefault(UI_MAP_PREVIEW_NO_ART_COLOR);
    // If no texture could be made, the material is still null and the record is sent all the same.
    const CtlImgTexture record = {material, Vec2{1, 1}, Vec2{0, 0}, Vec2{NATURAL_SIZE, NATURAL_SIZE}};
    if (const FrameId image = FrameGetChild(frameId, UI_MAP_PREVIEW_CHILD_IMAGE))
        FrameSendMsg(image, CTL_IMG_MSG_SET_TEXTURE, &record, nullptr);
    if (material)
        HandleClose(material);
}

}  // namespace

int32_t UiMapPreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MapPreview>(hdr, payload, reply);
}

FrameId UiMapPreviewCreate(FrameId parent, uint32_t style, int32_t childCode, uint32_t mapId) {
    return FrameCreate(parent, style, childCode, UiMapPreviewProc, mapId, nullptr);
}
