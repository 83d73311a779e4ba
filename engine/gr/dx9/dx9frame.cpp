// Frame state commands: clearing, user clip planes, haze values, the
// viewport, render targets with their depth surfaces, the copy of the back
// buffer into a texture, reading pixels back, and the performance display
// switch.
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9local.h"

#include <math.h>
#include <string.h>

namespace {

// Planes a record may carry: far beyond any device's user clip planes.
constexpr uint32_t MAX_PLANES = 32;

// Both tests are false for a NaN, so it comes out as 0 just as negative values do, and the
// viewport arithmetic never sees it.
float Clamp01(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }

uint32_t RoundToUnsigned(float value) { return value > 0 ? (uint32_t)lrintf(value) : 0; }

// Whether the current target has no depth buffer of its own to clear.
bool TargetIsBackBuffer(const DxDeviceContext* context) { return context->devRenderTarget == DDI_INVALID_ID; }

// Clearing the pointer lets callers use null as the mark for "must be created again", and makes a
// second call do nothing.
void ReleaseSurface(IDirect3DSurface9** surface) {
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

// Takes one reference each to the back buffer and its depth surface and keeps them in the context,
// so that a later switch away from a texture target can bind them again. Only a missing back
// buffer counts as failure; the depth surface may stay null.
bool HoldBackBuffer(DxDeviceContext* context) {
    IDirect3DDevice9* device = context->device;
    if (!context->heldBackBuffer &&
        FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->heldBackBuffer)))
        context->heldBackBuffer = nullptr;
    // GetDepthStencilSurface returns whatever is bound at this moment, so the first call has to
    // come before a texture target binds a different depth surface.
    if (!context->heldDepth && FAILED(device->GetDepthStencilSurface(&context->heldDepth)))
        context->heldDepth = nullptr;
    return context->heldBackBuffer != nullptr;
}

// The read-back format code of a back-buffer format; false for one the
// core cannot convert.
bool ReadBackCode(D3DFORMAT format, uint32_t* code) {
    // Formats with an unused X field share the code of their alpha twin because the bits lie in
    // the same places. On false the code is left untouched.
    switch (format) {
    case D3DFMT_R8G8B8: *code = GR_FORMAT_RGB888; return true;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: *code = GR_FORMAT_ARGB8888; return true;
    case D3DFMT_R5G6B5: *code = GR_FORMAT_RGB565; return true;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: *code = GR_FORMAT_ARGB1555; return true;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: *code = GR_FORMAT_ARGB4444; return true;
    default: return false;
    }
}

// Passes the destination taken from the command and the source described by the other arguments to
// the core's callback. Callers pass null bits with pitch 0 when there are no pixels to convert.
void Deliver(const DdiCmdReadPixels* cmd, const void* bits, uint32_t code, uint32_t width, uint32_t height,
             uint32_t pitch) {
    cmd->convert(cmd->bits, cmd->format, cmd->width, cmd->height, bits, code, width, height, pitch);
}

// Locks a system-memory copy and hands its pixels to the core; a copy that
// cannot be locked gives no pixels.
uint32_t DeliverSurface(const DdiCmdReadPixels* cmd, IDirect3DSurface9* surface, uint32_t code, uint32_t width,
                        uint32_t height) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        Deliver(cmd, nullptr, code, width, height, 0);
        return DDI_ERR_FAILED;
    }
    // The conversion has to finish before UnlockRect, since pBits is valid only while the lock is
    // held. Pitch is the byte distance between rows and may exceed the bytes that the pixels of
    // one row fill.
    Deliver(cmd, locked.pBits, code, width, height, (uint32_t)locked.Pitch);
    DX_CHECK(surface->UnlockRect());
    return DDI_OK;
}

// Copies the back buffer to a system-memory surface that is kept between calls, then locks that
// copy and delivers it. A multisampled back buffer first goes through a temporary single-sampled
// target. The reference from GetBackBuffer must be released on each way out.
uint32_t ReadBackBuffer(DxDeviceContext* context, const DdiCmdReadPixels* cmd) {
    IDirect3DDevice9* device = context->device;
    // What the player sees includes the performance display.
    if (context->perfDisplay && context->perfHud && !context->devLost) {
        IDxEndScene(context);
        IDxPerfHudDrawFrame(context);
    }
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) {
        Deliver(cmd, nullptr, 0, 0, 0, 0);
        return DDI_ERR_FAILED;
    }
    D3DSURFACE_DESC desc;
    memset(&desc, 0, sizeof(desc));
    back->GetDesc(&desc);
    // An empty back buffer counts as success, and the callback is not called.
    if (!desc.Width || !desc.Height) {
        back->Release();
        return DDI_OK;
    }
    uint32_t code = 0;
    if (!ReadBackCode(desc.Format, &code)) {
        ASSERT_TEXT(false, "No valid case for switch variable 'mode.Format'");
        back->Release();
        return DDI_ERR_FAILED;
    }
    // GetRenderTargetData demands a destination of the same size and format as its source, so a
    // kept copy that differs in either is dropped and created anew.
    if (context->readBack &&
        (context->readBackCx != desc.Width || context->readBackCy != desc.Height || context->readBackFormat != desc.Format))
        ReleaseSurface(&context->readBack);
    if (!context->readBack) {
        HRESULT result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                             &context->readBack, nullptr);
        if (FAILED(result)) {
            context->readBack = nullptr;
            LOG_AT(LOG_WARNING, "(%u, %u, %u)\n", desc.Width, desc.Height, (unsigned)desc.Format);
            back->Release();
            Deliver(cmd, nullptr, code, desc.Width, desc.Height, 0);
            return result == D3DERR_DEVICELOST ? DDI_ERR_DEVICE_LOST : DDI_ERR_OUT_OF_VIDEO_MEMORY;
        }
        // Recorded only after creation succeeded. After a failure readBack is null, so the next
        // call tries to create it again whatever these fields hold.
        context->readBackCx = desc.Width;
        context->readBackCy = desc.Height;
        context->readBackFormat = desc.Format;
    }
    IDirect3DSurface9* source = back;
    IDirect3DSurface9* resolve = nullptr;
    // GetRenderTargetData does not accept a multisampled source. StretchRect to a target without
    // multisampling merges the samples, and that target then becomes the source.
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        // If the first attempt fails, managed resources are evicted from video memory and the
        // creation is tried once more. A second failure evicts nothing and leaves resolve null.
        for (int attempt = 0; attempt < 2 && !resolve; ++attempt) {
            if (FAILED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                  &resolve, nullptr)))
                resolve = nullptr;
            if (!resolve && !attempt)
                device->EvictManagedResources();
        }
        // Without a resolved surface, source still points at the back buffer, and the outcome is
        // decided by the result of GetRenderTargetData below.
        if (!resolve) {
            LOG_AT(LOG_WARNING, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                   desc.Width, desc.Height, (unsigned)desc.Format, (unsigned)desc.MultiSampleType);
        } else {
            HRESULT result = device->StretchRect(back, nullptr, resolve, nullptr, D3DTEXF_POINT);
            if (FAILED(result)) {
                LOG_AT(LOG_WARNING, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", desc.Width,
                       desc.Height, (unsigned)desc.Format, (unsigned)result);
                ReleaseSurface(&resolve);
            } else {
                source = resolve;
            }
        }
    }
    // Once this returns, the pixels needed are in the system-memory copy, so both the temporary
    // target and the back buffer can be released before the result is examined.
    HRESULT result = device->GetRenderTargetData(source, context->readBack);
    if (resolve)
        resolve->Release();
    back->Release();
    if (FAILED(result)) {
        // The copy holds an older frame or nothing: the core gets no pixels.
        Deliver(cmd, nullptr, code, desc.Width, desc.Height, 0);
        return result == D3DERR_DEVICELOST    ? DDI_ERR_DEVICE_LOST
               : result == D3DERR_NOTAVAILABLE ? DDI_ERR_FAILED
                                               : DDI_ERR_BAD_COMMAND;
    }
    return DeliverSurface(cmd, context->readBack, code, desc.Width, desc.Height);
}

// The render-target depth surface for a w x h texture target: kept while it
// is large enough, else grown to cover both the old and the new size.
uint32_t RenderTargetDepth(DxDeviceContext* context, uint32_t width, uint32_t height, IDirect3DSurface9** depth) {
    // Direct3D 9 lets a depth surface be larger than the colour target, so a single surface can
    // serve texture targets of many sizes.
    if (context->rtDepth && context->rtDepthCx >= width && context->rtDepthCy >= height) {
        *depth = context->rtDepth;
        return DDI_OK;
    }
    // Each side grows on its own: with 512 x 256 held and 256 x 1024 asked for, the new surface is
    // 512 x 1024. Targets that alternate between the two shapes then don't force a new surface
    // each time.
    uint32_t cx = width > context->rtDepthCx ? width : context->rtDepthCx;
    uint32_t cy = height > context->rtDepthCy ? height : context->rtDepthCy;
    // The context gives up the old surface before asking for the larger one, to leave more video
    // memory for it. The size is zeroed too, so that after a failed creation the next call starts
    // from the requested size alone.
    ReleaseSurface(&context->rtDepth);
    context->rtDepthCx = context->rtDepthCy = 0;
    context->device->EvictManagedResources();
    HRESULT result = context->device->CreateDepthStencilSurface(cx, cy, context->depthFormat, D3DMULTISAMPLE_NONE, 0,
                                                                TRUE, &context->rtDepth, nullptr);
    if (FAILED(result)) {
        context->rtDepth = nullptr;
        // Running out of video memory is an expected outcome and is only returned; other failures
        // are also reported.
        if (result == D3DERR_OUTOFVIDEOMEMORY)
            return DDI_ERR_OUT_OF_VIDEO_MEMORY;
        IDxReportFailure(result, __FILE__, __LINE__);
        return DDI_ERR_FAILED;
    }
    context->rtDepthCx = cx;
    context->rtDepthCy = cy;
    *depth = context->rtDepth;
    return DDI_OK;
}

// 4 without a device, 2 while it is lost, else 0.
uint32_t DeviceState(const DxDeviceContext* context) {
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    return context->devLost ? DDI_ERR_DEVICE_LOST : DDI_OK;
}

// A texture's top-level surface (or its system-memory copy); the texture
// module's error, or 7 when it gives no surface.
uint32_t TextureSurface(DxDeviceContext* context, DdiId id, bool readBack, bool renderTargetOnly, uint32_t* width,
                        uint32_t* height, GrFormat* format, IDirect3DSurface9** surface) {
    // The surface decides the outcome, not the returned code: if one is given, the result is
    // DDI_OK. The caller then owns a reference and must release it. Callers initialise the pointer
    // to null before the call.
    uint32_t result = IDxTextureGetSurface(context, id, readBack, renderTargetOnly, format, width, height, surface);
    if (!*surface)
        return result != DDI_OK ? result : DDI_ERR_FAILED;
    return DDI_OK;
}

}  // namespace

uint32_t IDxClearCmd(DxDeviceContext* context, const DdiCmdClear* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // Beginning the scene also brings back a lost or never created device.
    uint32_t result = IDxBeginScene(context);
    if (result != DDI_OK)
        return result;
    DWORD flags = 0;
    // With the compatibility flag set, the back buffer's colour is cleared even when the command
    // asks for depth alone or for nothing.
    if ((cmd->flags & DDI_CLEAR_COLOR) ||
        (TargetIsBackBuffer(context) && (context->adapter.compatFlags & COMPAT_ALWAYS_CLEAR_COLOR)))
        flags |= D3DCLEAR_TARGET;
    if (cmd->flags & (DDI_CLEAR_DEPTH | DDI_CLEAR_STENCIL)) {
        // A target without a depth buffer has nothing to clear there.
        if (ALWAYS(!context->depthDisabled)) {
            if (cmd->flags & DDI_CLEAR_DEPTH)
                flags |= D3DCLEAR_ZBUFFER;
            // Direct3D fails the whole Clear call if stencil is requested on a surface without
            // stencil bits, so colour and depth would stay uncleared as well.
            if ((cmd->flags & DDI_CLEAR_STENCIL) && context->stencil)
                flags |= D3DCLEAR_STENCIL;
        }
    }
    // With no rectangles given, Clear covers the current viewport rather than the whole target.
    // Depth is set to 1.0, the far end of the range that IDxViewportRect sets up, and stencil to
    // 0.
    if (flags)
        DX_CHECK(context->device->Clear(0, nullptr, flags, cmd->color, 1.0f, 0));
    return DDI_OK;
}

// Stores the planes that follow the command header, and sends them to the device at once if asked.
// The room for them is found by division, so a huge count cannot overflow a multiplication: if a
// plane takes 16 bytes, 40 bytes after the header hold 2 planes and a count of 3 is refused.
uint32_t IDxSetClipPlanesCmd(DxDeviceContext* context, const DdiCmdSetClipPlanes* cmd) {
    // The planes must lie inside the record.
    if (cmd->size < sizeof(DdiCmdSetClipPlanes) ||
        cmd->count > (cmd->size - sizeof(DdiCmdSetClipPlanes)) / sizeof(DdiPlane) || cmd->count > MAX_PLANES)
        return DDI_ERR_BAD_COMMAND;
    if (!context || !context->device)
        return DDI_ERR_NO_DEVICE;
    // The buffer only grows here; a smaller set reuses it. It belongs to the context until
    // IDxFrameRelease frees it.
    if (cmd->count > context->planeCapacity) {
        context->planes = (DdiPlane*)MEM_REALLOC(context->planes, cmd->count * sizeof(DdiPlane), 0);
        context->planeCapacity = cmd->count;
    }
    context->planeCount = cmd->count;
    if (cmd->count)
        memcpy(context->planes, cmd + 1, cmd->count * sizeof(DdiPlane));
    // A null matrix sends the planes exactly as stored. On a lost device they just stay in the
    // context for a later IDxSetClipPlanes.
    if (cmd->applyNow && !context->devLost)
        IDxSetClipPlanes(context, nullptr);
    return DDI_OK;
}

// Sends the stored planes to the device, first multiplied as row vectors by the matrix if there is
// one. For the plane (0, 0, 1, -5), out[j] is matrix[2][j] - 5 * matrix[3][j]. The stored planes
// stay unchanged, so they can be sent again with another matrix.
uint32_t IDxSetClipPlanes(DxDeviceContext* context, const float (*matrix)[4]) {
    // Set before the early returns, so the count is up to date even when the planes are emulated
    // and none reach the device.
    context->clipPlanes = context->planeCount;
    if (context->adapter.compatFlags & COMPAT_EMULATE_CLIP_PLANES)
        return DDI_OK;
    if (!context->device)
        return DDI_ERR_FAILED;
    // Planes sent without a matrix belong to no frustum, so the remembered one must not look
    // current.
    if (!matrix)
        context->frustum = DDI_INVALID_ID;
    bool failed = false;
    for (uint32_t i = 0; i < context->planeCount; ++i) {
        const DdiPlane& p = context->planes[i];
        float in[4] = {p.a, p.b, p.c, p.d};
        float out[4] = {p.a, p.b, p.c, p.d};
        if (matrix)
            for (int j = 0; j < 4; ++j)
                out[j] = in[0] * matrix[0][j] + in[1] * matrix[1][j] + in[2] * matrix[2][j] + in[3] * matrix[3][j];
        // A failure is remembered but doesn't end the loop, so the remaining planes and the enable
        // mask are still set.
        failed |= FAILED(context->device->SetClipPlane(i, out));
    }
    // One bit per plane from bit 0 up: 3 planes give 7, and 0 planes give 0, which switches
    // clipping off. Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for
    // a full mask.
    DWORD enable = context->planeCount >= 32 ? 0xFFFFFFFFu : (1u << context->planeCount) - 1;
    failed |= FAILED(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, enable));
    return failed ? DDI_ERR_FAILED : DDI_OK;
}

void IDxSetClipPlanesForFrustum(DxDeviceContext* context, const float (*matrix)[4], DdiId frustum) {
    ASSERT_TEXT(frustum == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    // Set before the call because a null matrix makes IDxSetClipPlanes reset it. The assertion
    // above allows a null matrix only with the invalid id, so the two agree.
    context->frustum = frustum;
    IDxSetClipPlanes(context, matrix);
}

uint32_t IDxSetHazeCmd(DxDeviceContext* context, const DdiCmdSetHaze* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    float nearDist = cmd->nearDist, farDist = cmd->farDist;
    // An empty range would divide by zero: it switches haze off.
    context->hazeEnabled = farDist != 0 && farDist > nearDist;
    // When haze is switched off, the parameters and colour keep their former values; only the flag
    // changes.
    if (context->hazeEnabled) {
        float range = farDist - nearDist;
        context->hazeParams[0] = nearDist;
        context->hazeParams[1] = farDist;
        // With near 100 and far 500 the range is 400, so these become 0.0025 and 1.25. Then 1.25 -
        // d * 0.0025 is 1 at distance 100 and 0 at distance 500, without a division for each
        // distance.
        context->hazeParams[2] = 1 / range;
        context->hazeParams[3] = farDist / range;
        // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The
        // top byte is ignored and alpha is fixed at 1.
        context->hazeColor[0] = (float)(cmd->color >> 16 & 0xFF) / 255;
        context->hazeColor[1] = (float)(cmd->color >> 8 & 0xFF) / 255;
        context->hazeColor[2] = (float)(cmd->color & 0xFF) / 255;
        context->hazeColor[3] = 1;
    }
    return DDI_OK;
}

uint32_t IDxSetHazeHeightCmd(DxDeviceContext* context, const DdiCmdSetHazeHeight* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // The command still succeeds here, and the height haze state stays as it was.
    if (context->adapter.compatFlags & COMPAT_NO_HAZE_HEIGHT)
        return DDI_OK;
    float low = cmd->heightA, high = cmd->heightB;
    context->hazeHeightEnabled = high > low;
    if (context->hazeHeightEnabled) {
        // Heights 10 and 30 give a range of 20 and the parameters 10, 0.025, 0.05 and 1.5. The
        // test above makes the range positive, so no division by zero can occur.
        float range = high - low;
        context->hazeHeightParams[0] = low;
        context->hazeHeightParams[1] = 1 / (2 * range);
        context->hazeHeightParams[2] = 1 / range;
        context->hazeHeightParams[3] = high / range;
    }
    return DDI_OK;
}

// Turns the fractions x0, y0, x1, y1 into pixels. The fractions count y upwards from the bottom
// while Direct3D counts down from the top, so y1 gives the top edge. For 0, 0.5, 1, 1 on 800 x
// 600, Y is 0 and the bottom edge is 300: the upper half of the target.
D3DVIEWPORT9 IDxViewportRect(const float fractions[4], uint32_t width, uint32_t height) {
    // The core reports fractions outside 0..1 or reversed and sends them on.
    float x0 = Clamp01(fractions[0]), y0 = Clamp01(fractions[1]);
    float x1 = Clamp01(fractions[2]), y1 = Clamp01(fractions[3]);
    if (x1 < x0)
        x1 = x0;
    if (y1 < y0)
        y1 = y0;
    D3DVIEWPORT9 viewport;
    viewport.X = RoundToUnsigned(x0 * (float)width);
    viewport.Y = RoundToUnsigned((1 - y1) * (float)height);
    // The edges are rounded, not the size, so viewports that share a fraction meet without a gap
    // or overlap. A width of 101 split at 0.5 puts both inner edges at 50, giving widths of 50 and
    // 51.
    uint32_t right = RoundToUnsigned(x1 * (float)width);
    uint32_t bottom = RoundToUnsigned((1 - y0) * (float)height);
    viewport.Width = right > viewport.X ? right - viewport.X : 0;
    viewport.Height = bottom > viewport.Y ? bottom - viewport.Y : 0;
    viewport.MinZ = 0;
    viewport.MaxZ = 1;
    return viewport;
}

// The stored fractions refer to the target in force, so the pixel rectangle has to be worked out
// again when the target or its size changes.
uint32_t IDxApplyViewport(DxDeviceContext* context) {
    if (NEVER(!context->device))
        return DDI_ERR_FAILED;
    uint32_t width = context->backBufferCx, height = context->backBufferCy;
    if (context->devRenderTarget != DDI_INVALID_ID)
        IDxTextureGetDims(context, context->devRenderTarget, &width, &height);
    // A size with its top bit set is logged and asserted on, but the function still goes on with
    // it.
    if ((int32_t)width < 0 || (int32_t)height < 0) {
        LOG_AT(LOG_WARNING, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget, width,
               height, context->backBufferCx, context->backBufferCy);
        ASSERT_TEXT((int32_t)width >= 0, "(int)width >= 0");
        ASSERT_TEXT((int32_t)height >= 0, "(int)height >= 0");
    }
    D3DVIEWPORT9 viewport = IDxViewportRect(context->viewport, width, height);
    if (FAILED(context->device->SetViewport(&viewport)))
        return DDI_ERR_FAILED;
    // Kept only after the device accepted the viewport, so a failure leaves the previous size in
    // place.
    context->viewportCx = viewport.Width;
    context->viewportCy = viewport.Height;
    return DDI_OK;
}

uint32_t IDxSetViewportCmd(DxDeviceContext* context, const DdiCmdSetViewport* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    // Stored before the device is checked, so the fractions survive a missing or lost device and a
    // later IDxApplyViewport can use them.
    context->viewport[0] = cmd->x0;
    context->viewport[1] = cmd->y0;
    context->viewport[2] = cmd->x1;
    context->viewport[3] = cmd->y1;
    if (!cmd->applyNow)
        return DDI_OK;
    if (!context->device)
        return DDI_ERR_NO_DEVICE;
    if (!context->devLost)
        IDxApplyViewport(context);
    return DDI_OK;
}

// Switches between the back buffer, named by the invalid id, and a texture. Both ways update
// devRenderTarget and depthDisabled, which the clear, viewport and read-back commands rely on.
uint32_t IDxSetRenderTargetCmd(DxDeviceContext* context, const DdiCmdSetRenderTarget* cmd) {
    uint32_t result = DeviceState(context);
    if (result != DDI_OK)
        return result;
    IDirect3DDevice9* device = context->device;
    if (!HoldBackBuffer(context))
        return DDI_ERR_FAILED;
    if (cmd->texture == DDI_INVALID_ID) {
        context->devRenderTarget = DDI_INVALID_ID;
        context->depthDisabled = 0;
        // SetRenderTarget resets the device's viewport to the whole target, so the stored
        // fractions are applied after it. By then devRenderTarget is already invalid, which makes
        // IDxApplyViewport use the back buffer's size.
        DX_CHECK(device->SetRenderTarget(0, context->heldBackBuffer));
        DX_CHECK(device->SetDepthStencilSurface(context->heldDepth));
        IDxApplyViewport(context);
        return DDI_OK;
    }
    GrFormat format;
    uint32_t width, height;
    IDirect3DSurface9* surface = nullptr;
    result = TextureSurface(context, cmd->texture, false, true, &width, &height, &format, &surface);
    if (result != DDI_OK)
        return result;
    // Only a target that is in force names it: a refused texture leaves the
    // previous target and its size for the viewport.
    context->devRenderTarget = cmd->texture;
    // Follows the command even where the compatibility flag binds a depth surface anyway, so
    // clears still leave that surface alone.
    context->depthDisabled = !cmd->useDepthBuffer;
    IDirect3DSurface9* depth = nullptr;
    if (cmd->useDepthBuffer || (context->adapter.compatFlags & COMPAT_RT_ALWAYS_DEPTH)) {
        // A depth surface must be at least as large as the colour target and have the same
        // multisampling. A 1024 x 1024 texture with a 1280 x 720 back buffer needs the separate
        // surface because 1024 exceeds 720.
        if (width > context->backBufferCx || height > context->backBufferCy ||
            context->multisampleType != D3DMULTISAMPLE_NONE)
            result = RenderTargetDepth(context, width, height, &depth);
        else
            depth = context->heldDepth;
    }
    // Also covers a depth surface that could not be created: the colour target is still bound, and
    // the error is returned at the end.
    if (!depth)
        context->depthDisabled = 1;
    HRESULT hr = device->SetRenderTarget(0, surface);
    // The device holds its own reference to a bound target, so the local one can go whether or not
    // the call succeeded.
    surface->Release();
    // Matches the device, which has just reset its viewport to the full size of the new target.
    if (SUCCEEDED(hr)) {
        context->viewportCx = width;
        context->viewportCy = height;
    }
    if (hr == D3DERR_DRIVERINTERNALERROR) {
        IDxRequestReset(context);
        return DDI_ERR_RESET_REQUESTED;
    }
    if (FAILED(hr))
        IDxReportFailure(hr, __FILE__, __LINE__);
    DX_CHECK(device->SetDepthStencilSurface(depth));
    return result;
}

uint32_t IDxCopyFrameCmd(DxDeviceContext* context, const DdiCmdCopyFrameToTexture* cmd) {
    uint32_t result = DeviceState(context);
    if (result != DDI_OK)
        return result;
    IDxEndScene(context);
    ASSERT_TEXT(context->devRenderTarget == DDI_INVALID_ID, "context->devRenderTarget == DDI_INVALID_ID");
    IDirect3DDevice9* device = context->device;
    GrFormat format;
    uint32_t width, height;
    IDirect3DSurface9* surface = nullptr;
    result = TextureSurface(context, cmd->texture, false, true, &width, &height, &format, &surface);
    if (result != DDI_OK)
        return result;
    IDirect3DSurface9* back = nullptr;
    // This result stands if there is no back buffer, a description cannot be read, or the sizes
    // differ; the frame is not scaled to fit.
    result = DDI_ERR_FAILED;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
        D3DSURFACE_DESC backDesc, desc;
        if (SUCCEEDED(back->GetDesc(&backDesc)) && SUCCEEDED(surface->GetDesc(&desc)) &&
            backDesc.Width == desc.Width && backDesc.Height == desc.Height) {
            HRESULT hr = device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
            // A lost device gets its own code and no warning, apart from the copy failures that
            // are logged.
            if (hr == D3DERR_DEVICELOST) {
                result = DDI_ERR_DEVICE_LOST;
            } else if (FAILED(hr)) {
                // The texture holds no copy: the caller must not take it for one.
                LOG_AT(LOG_WARNING, "Failed to copy %u to %u.\n", (unsigned)context->displayMode.Format,
                       (unsigned)desc.Format);
                result = DDI_ERR_FAILED;
            } else {
                result = DDI_OK;
            }
        }
        back->Release();
    }
    surface->Release();
    return result;
}

uint32_t IDxReadPixelsCmd(DxDeviceContext* context, const DdiCmdReadPixels* cmd) {
    // Checked first because the pixels can leave only through this callback.
    if (!cmd->convert)
        return DDI_ERR_BAD_COMMAND;
    uint32_t result = DeviceState(context);
    if (result != DDI_OK)
        return result;
    IDxEndScene(context);
    if (context->devRenderTarget == DDI_INVALID_ID)
        return ReadBackBuffer(context, cmd);
    GrFormat format;
    uint32_t width, height;
    IDirect3DSurface9* surface = nullptr;
    // Asks for the system-memory copy, which DeliverSurface can lock, and doesn't insist on a
    // render-target texture.
    result = TextureSurface(context, context->devRenderTarget, true, false, &width, &height, &format, &surface);
    if (result != DDI_OK)
        return result;
    // The copy's own size bounds what the core reads; a texture without a
    // format of its own (the placeholder) has no pixels to give.
    D3DSURFACE_DESC desc;
    // An empty surface fails neither test and keeps DDI_OK, without a call to the callback.
    if (format >= GR_FORMATS || FAILED(surface->GetDesc(&desc)))
        result = DDI_ERR_FAILED;
    else if (desc.Width && desc.Height)
        result = DeliverSurface(cmd, surface, format, desc.Width, desc.Height);
    surface->Release();
    return result;
}

uint32_t IDxPerfDisplayCmd(DxDeviceContext* context, const DdiCmdSetDebugMode* cmd) {
    uint32_t result = DeviceState(context);
    if (result != DDI_OK)
        return result;
    context->perfDisplay = cmd->on != 0;
    // The display is created the first time it is switched on. Switching it off only hides it, so
    // it can be shown again without being rebuilt.
    if (context->perfDisplay && !context->perfHud && context->device)
        context->perfHud = IDxPerfHudCreate(context->device);
    IDxPerfHudSetVisible(context->perfHud, context->perfDisplay);
    return DDI_OK;
}

// The capacity must go to zero along with the pointer: otherwise the next IDxSetClipPlanesCmd
// would skip the allocation and copy its planes through null.
void IDxFrameRelease(DxDeviceContext* context) {
    MemFree(context->planes);
    context->planes = nullptr;
    context->planeCount = context->planeCapacity = context->clipPlanes = 0;
}
