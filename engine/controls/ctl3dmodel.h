// The 3D model control: one model instance lit by one directional light and
// seen from a camera looking at a target, drawn by the control itself while
// the frame system replays its render cache.
//
// The frame system hands that moment (message 49, FrameMsgCacheDraw) only to
// frames of FRAME_STYLE_VIEW, in the frame's client viewport, so the control
// is a view frame: Ctl3dModelCreate adds the style.  Nothing is drawn until
// the control holds both a model and a light.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_3DMODEL_MSG_SET_CAMERA = 70;  // payload: const float[3], the eye
constexpr uint32_t CTL_3DMODEL_MSG_SET_LIGHT = 71;   // payload: const Ctl3dModelLight*
constexpr uint32_t CTL_3DMODEL_MSG_72 = 72;          // nothing
constexpr uint32_t CTL_3DMODEL_MSG_SET_MODEL = 73;   // payload: const wchar_t* const*, the file name first
constexpr uint32_t CTL_3DMODEL_MSG_PLAY = 74;        // payload: const CtlPair* {flags, sequence id}
constexpr uint32_t CTL_3DMODEL_MSG_SET_TARGET = 75;  // payload: const float[3]

// Model flags of the control's instance: full detail, textures ready, no sound.
constexpr uint32_t CTL_3DMODEL_MODEL_FLAGS = 0x32;

struct Ctl3dModelLight {
    uint8_t color2[4];  // red, green, blue, pad
    float   intensity2;
    float   direction[3];
    uint8_t color1[4];
    float   intensity1;
};

int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
FrameId Ctl3dModelCreate(FrameId parent, uint32_t style, int32_t childCode);
void    Ctl3dModelSetCamera(FrameId frameId, float x, float y, float z);
void    Ctl3dModelSetTarget(FrameId frameId, float x, float y, float z);
void    Ctl3dModelSetLight(FrameId frameId, const float direction[3], const uint8_t color1[3], float intensity1,
                           const uint8_t color2[3], float intensity2);
void    Ctl3dModelSetModel(FrameId frameId, const wchar_t* fileName);
void    Ctl3dModelPlay(FrameId frameId, uint32_t sequenceId, uint32_t flags);
