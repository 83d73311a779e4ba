// Post-processing: the 3D scene is drawn into a texture and the final image
// composed from it: bloom over the scene, optional saturation and tint, a
// motion-blur trail and a wave distortion of the whole screen.
//
// Base settings (bloom, colour filter) come from the map environment and the
// pre-game scene; temporary effects (effect bloom, distortion, motion blur,
// tint) are switched on by the game view, the chat window and cinematics and
// faded in and out together by one effect strength.  Without a device that
// can take it, frames are drawn directly and a full-screen overlay stands in
// for bloom.
//
// Render thread only.  Elapsed and smoothing times are in the caller's unit;
// a smoothing time of 0 (or one that is not finite) jumps to the target.
// Colours are three bytes in blue, green, red order.
#pragma once

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>

void PostProcCreate();
void PostProcDestroy();
bool PostProcIsEnabled();  // created

// Base settings.
void PostProcSetBloom(float amount, bool addSmooth);
void PostProcSetColorFilter(float tintAmount, const uint8_t bgr[3], float saturation);

// Temporary effects.  The strength moves toward 1 (ramp) or 0 (fade out)
// with the smoothing time; set, it stands at once (0 ends the effects at the
// next update); a transition starts it at a share and ramps it on to 1.  The
// effects take low + (high - low) x strength of their values (0..1 each).
void PostProcRampEffectStrength(float smoothTime);
void PostProcFadeOutEffects(float smoothTime);
void PostProcSetEffectStrength(float strength);
void PostProcBeginTransition(float from);
void PostProcSetRange(float low, float high);
void PostProcSetEffectBloom(float amount);
void PostProcSetEffectDistortion(float amplitude, float frequency, float speed);
void PostProcSetEffectMotionBlur(float amount, float zoom);
void PostProcSetEffectTint(float tintAmount, const uint8_t bgr[3], float saturation);
void PostProcResetEffects();

// Once per frame before rendering.
void PostProcUpdate(float elapsed);
// Draws one frame of the current device: the models through the passes the
// settings need, then the overlays (drawn last, untouched by the passes).
// The caller's model list is left as it was.
void PostProcRenderFrame(uint32_t modelCount, const HGrModel* models, uint32_t overlayCount,
                         const HGrModel* overlays, bool clearColor, uint32_t color);
// The texture of render-target slot 0 to 4 (none for slot 0, the back
// buffer), for other modules that sample the scene.
HGrTexture PostProcGetRenderTarget(uint32_t slot);
