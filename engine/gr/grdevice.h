// The graphics device: the handle through which the user interface, the map
// and the models draw.  It owns the display settings (three modes of 26
// metrics), the frames and sub-frames, and the device state no other object
// holds (haze, clip planes, cursor, render target, viewport, shader
// constants, debug mode); every request becomes command records for the back
// end (engine/gr/ddi.h).
//
// Settings changes collect in a pending mask and reach the back end as one
// settings record when the next sub-frame opens.  The first device created is
// the current device, which a null handle names.  Every function runs on the
// thread of the interactive context.  A handle that names no device is an
// assertion ("ptr") and the call does nothing; getters given a null handle
// while no device exists answer 0 (the preferences ask before one exists).
#pragma once

#include "base/rtl/handle.h"

#include <stdint.h>

HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrTexture);

// Device interfaces.
enum : uint32_t {
    GR_INTERFACE_D3D9 = 1,
    GR_INTERFACE_NONE = 2,  // no back end: every command fails
};

enum : uint32_t {
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN     = 1,  // hidden device window (640 by 480 while the frames start)
    GR_MODE_WINDOWED   = 2,
    GR_MODES           = 3,
};

enum : uint32_t {
    GR_METRIC_COLOR_BITS        = 0,
    GR_METRIC_DIALOG_MODE       = 2,
    GR_METRIC_FRAME_RATE        = 3,
    GR_METRIC_GAMMA             = 4,   // 16.16, 0 = 1.0
    GR_METRIC_MULTISAMPLE       = 5,
    GR_METRIC_WINDOW_X          = 6,
    GR_METRIC_WINDOW_Y          = 7,
    GR_METRIC_REFRESH_RATE      = 8,
    GR_METRIC_SHADER_DETAIL     = 9,
    GR_METRIC_CX                = 10,
    GR_METRIC_CY                = 11,
    GR_METRIC_SHADER_OPTION     = 12,
    GR_METRIC_TEXTURE_LOD       = 13,
    GR_METRIC_SHADER_FEATURE    = 14,
    GR_METRIC_VSYNC             = 15,
    GR_METRIC_BORDERLESS        = 16,
    GR_METRIC_DEVICE_ID         = 17,  // metrics from here on are written by the back end
    GR_METRIC_VENDOR_ID         = 18,
    GR_METRIC_CAPS              = 19,
    GR_METRIC_SHADER_LEVEL_A    = 20,
    GR_METRIC_SHADER_LEVEL_B    = 21,
    GR_METRIC_DISPLAY_REFRESH   = 22,
    GR_METRIC_TEXTURE_MAX_CX    = 23,  // callers may not set these two
    GR_METRIC_TEXTURE_MAX_CY    = 24,
    GR_METRIC_VIDMEM            = 25,  // bytes
    GR_METRICS                  = 26,
};

// Pending-change bits beyond the metrics' own.
enum : uint32_t {
    GR_PENDING_CLIP_PLANES = 0x2,
    GR_PENDING_HAZE        = 0x40,
    GR_PENDING_TITLE       = 0x10000,
    GR_PENDING_VIEWPORT    = 0x40000,
    GR_PENDING_ALL         = 0xFFF7FFFF,  // a new device, a new mode
};

constexpr uint32_t GR_DEBUGS = 6;

// Capability word (GR_METRIC_CAPS): the device has a hardware cursor.
constexpr uint32_t GR_CAP_HARDWARE_CURSOR = 0x40;

// Adapter compatibility flag: the adapter cannot be used.
constexpr uint32_t GR_ADAPTER_UNUSABLE = 0x40000;

// Creation and identity.  The interface is chosen once: the first whose
// adapter 0 answers and is usable, else Direct3D 9.
uint32_t  GrDeviceGetInterface();
// Null when the back end refuses the device.  interfaceId 0: the chosen one.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t param, HGrDevice copyFrom);
void      GrDeviceSetCurrent(HGrDevice device);
bool      GrDeviceIsCreated();
uint32_t  GrDeviceGetInterfaceId(HGrDevice device);  // 3 when the handle names no device
// Adapter description (UTF-16, cut to descChars), compatibility flags and
// video memory in bytes; every output is cleared first.
bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t descChars, wchar_t* desc,
                            uint32_t* compatFlags, uint32_t* videoMemory);
bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                      uint32_t* colorBits, uint32_t* refreshRate);

// Settings.
void     GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetMode(HGrDevice device);  // GR_MODES when none is selected
void     GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
// The metric of the current mode, 0 when unset; outside a frame, pending
// settings are sent first so values the back end adjusts are current.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
// True when nothing is pending or the settings record succeeded.
bool     GrDeviceValidate(HGrDevice device);
void     GrDeviceSetTitle(HGrDevice device, const wchar_t* title);
bool     GrDeviceDisableCaps(HGrDevice device, uint32_t mask);
void     GrDeviceSetDebugMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);

// Frames and drawing.
void  GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color);
bool  GrDeviceFlush(HGrDevice device);
void  GrDeviceEndFrame(HGrDevice device);
void  GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
void  GrDeviceSetViewport(HGrDevice device, float x0, float y0, float x1, float y1);
void  GrDeviceSetHaze(HGrDevice device, const uint32_t* color, float nearDist, float farDist);
void  GrDeviceSetHazeHeight(HGrDevice device, float heightA, float heightB);
void  GrDevicePushHaze(HGrDevice device);
void  GrDevicePopHaze(HGrDevice device);  // the first entry stays
void  GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]);
bool  GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
void  GrDeviceSetCursor(HGrDevice device, HGrTexture texture, uint32_t hotspotX, uint32_t hotspotY);
bool  GrDeviceCopyFrameToTexture(HGrDevice device, HGrTexture texture);
// Reads the back buffer as 32-bit ARGB (format 0), the one format callers use.
bool  GrDeviceReadPixels(HGrDevice device, uint32_t format, uint32_t width, uint32_t height, void* bits);
void  GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
void* GrDeviceGetWindow(HGrDevice device);  // the device window (an HWND), null until there is one
bool  GrDeviceImeCommand(HGrDevice device, uint32_t operation, uint32_t arg1, uint32_t arg2);
uint32_t GrDeviceReset(HGrDevice device);   // executor result, 0 = success
uint32_t GrDeviceGetResetCount(HGrDevice device);
