/*
 * Raises the scene's detail for one drawn frame, saves that frame as a numbered picture and puts
 * the settings back. UiScreenshotBegin stores the current settings in the one static record and
 * marks it pending. UiScreenshotTake, run once the frame was drawn, gets a name from
 * UiScreenshotMakePath, has UiScreenshotWrite save the pixels, reports to the chat, restores from
 * the record and clears it.
 */
#include "vx/ui/uiscreenshot.h"

#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/ospath.h"
#include "base/rtl/path.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapview.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/comm/commcli.h"
#include "vx/param/param.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreenshotint.h"

#include <windows.h>

namespace {

constexpr uint32_t SHOT_TEXT_SAVED = 1862;   // the path as its literal parameter
constexpr uint32_t SHOT_TEXT_FAILED = 1863;
constexpr uint32_t SHOT_DETAIL = 3;          // map detail, and the least shadow detail
// Entry i here goes with lodBias[i] in the record, so saving and restoring must walk this array in
// the same order.
constexpr uint32_t SHOT_MODES[] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};
constexpr unsigned SHOT_MODE_COUNT = sizeof(SHOT_MODES) / sizeof(SHOT_MODES[0]);

// The values are meaningful only while pending is set; they are what UiScreenshotTake writes back.
struct Shot {
    bool     pending;          // begun, waiting for its frame
    bool     interfaceHidden;  // hidden for this shot
    uint32_t reflections;
    uint32_t texQuality;
    int32_t  shadows;
    uint32_t lodBias[SHOT_MODE_COUNT];  // each mode's own, put back as it was
};
Shot s_shot;

void Print(const wchar_t* coded) { LinksGet<UiLinks>().commPrintCoded(COMM_TYPE_NOTICE, coded); }

// A 24-bit copy of the picture as a BMP beside the chosen name.
bool WriteBmp(unsigned chars, wchar_t* path, uint8_t** argb, Coord2u dims) {
    // Changes the caller's buffer in place, which is how the chat line and the failure log come to
    // name the BMP instead of the JPEG.
    if (!PathSetExtension(path, path, L".bmp", chars))
        return false;
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    if (!rgb) {
        LogMsg(LOG_FAILURE, "Screenshot: no memory for the %ux%u picture", dims.x, dims.y);
        return false;
    }
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, nullptr, argb, nullptr, GR_FORMAT_XRGB8888, dims, 1, 0);
    const bool written = LinksGet<UiLinks>().imageSaveFile(path, rgb, GR_FORMAT_RGB888, dims.x, dims.y);
    GrImageFree(rgb);
    return written;
}

}  // namespace

void UiScreenshotBegin(bool withInterface) {
    // A second begin would store the raised settings as the ones to restore.
    if (s_shot.pending)
        return;
    // Tested before anything is changed, so this return leaves nothing to put back.
    if (FrameIsCaptureHeld()) {
        LogMsg(LOG_NOTE, "Screenshot: none while private entries are shown");
        return;
    }
    const UiLinks& links = LinksGet<UiLinks>();
    s_shot.interfaceHidden = !withInterface;
    if (s_shot.interfaceHidden) {
        FrameShowInterface(0);
        links.avShowAll(false);
    }
    FrameShowCursor(0);
    links.modelAnimForceAll(1);
    // All the old values are read before the first one is raised below.
    s_shot.reflections = MapPrefGet(MAP_PREF_REFLECTIONS);
    s_shot.texQuality = MapPrefGet(MAP_PREF_TEX_QUALITY);
    s_shot.shadows = AvPrefGet(AV_PREF_SHADOW_DETAIL);
    for (unsigned i = 0; i < SHOT_MODE_COUNT; ++i)
        s_shot.lodBias[i] = GrDeviceGetModeMetric(nullptr, SHOT_MODES[i], GR_METRIC_TEXTURE_LOD);

    links.mapPrefSet(MAP_PREF_TEX_QUALITY, SHOT_DETAIL);
    links.mapPrefSet(MAP_PREF_REFLECTIONS, SHOT_DETAIL);
    // Compared unsigned: a negative detail is no detail to keep.
    links.avPrefSet(AV_PREF_SHADOW_DETAIL, (uint32_t)s_shot.shadows > SHOT_DETAIL ? s_shot.shadows : SHOT_DETAIL);
    for (uint32_t mode : SHOT_MODES)
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_LOD, 0);
    links.mapPrefsApply();
    // From here on UiScreenshotTake must run, as it alone undoes the changes above.
    s_shot.pending = true;
}

void UiScreenshotTake() {
    if (!s_shot.pending)
        return;
    const UiLinks& links = LinksGet<UiLinks>();
    // Under a hold only the log hears of it, with no chat line. A failed path skips the write and
    // ends in the failure text.
    wchar_t path[MAX_PATH];
    // Private entries may have come on the screen since the shot began.
    if (FrameIsCaptureHeld())
        LogMsg(LOG_NOTE, "Screenshot: none while private entries are shown");
    else if (UiScreenshotMakePath(MAX_PATH, path) && UiScreenshotWrite(MAX_PATH, path))
        Print(TextEncodeParams(SHOT_TEXT_SAVED, TEXT_PARAM_STR1, path, 0));
    else
        Print(TextEncode(SHOT_TEXT_FAILED));

    // Put back whether or not the picture was written.
    if (s_shot.interfaceHidden) {
        FrameShowInterface(1);
        links.avShowAll(true);
    }
    FrameShowCursor(1);
    links.modelAnimForceAll(0);
    links.mapPrefSet(MAP_PREF_TEX_QUALITY, s_shot.texQuality);
    links.mapPrefSet(MAP_PREF_REFLECTIONS, s_shot.reflections);
    links.avPrefSet(AV_PREF_SHADOW_DETAIL, s_shot.shadows);
    for (unsigned i = 0; i < SHOT_MODE_COUNT; ++i)
        GrDeviceSetModeMetric(nullptr, SHOT_MODES[i], GR_METRIC_TEXTURE_LOD, s_shot.lodBias[i]);
    links.mapPrefsApply();
    // Comes last because it wipes the saved values; clearing pending lets the next shot begin.
    s_shot = Shot{};
}

bool UiScreenshotMakePath(unsigned chars, wchar_t* path) {
    if (!ALWAYS(path && chars))
        return false;
    // Emptied before the first step that can fail, so the early returns below leave an empty
    // string.
    path[0] = 0;
    wchar_t data[MAX_PATH], folder[MAX_PATH];
    ExeGetDataDir(MAX_PATH, data);
    if (!data[0] || !PathCombine(folder, data, L"Screens", MAX_PATH) ||
        PathCreateDirectory(folder, PATH_CREATE_ALL_LEVELS) != PATH_CREATE_OK) {
        LogMsg(LOG_WARNING, "Screenshot: the folder \"Screens\" could not be made");
        return false;
    }
    // The pattern leaves the extension open, so a vx012.bmp uses up 12 for JPEGs too. With 1 and 5
    // present the next number is 6, not 2; gaps are filled only once 999 exists.
    const unsigned number = PathPickNumber(folder, L"vx???.???", UiScreenshotPickNumber);
    if (!number) {
        LogMsg(LOG_WARNING, "Screenshot: every number from 1 to %u is taken", UI_SCREENSHOT_NUMBER_MAX);
        return false;
    }
    wchar_t name[UI_SCREENSHOT_NAME_CHARS];
    UiScreenshotFormatName(number, name);
    return PathCombine(path, folder, name, chars);
}

bool UiScreenshotWrite(unsigned chars, wchar_t* path) {
    if (!ALWAYS(path && chars))
        return false;
    // Sizes of zero or beyond the image limit are turned away before any memory is asked for.
    const Coord2u dims = {GrDeviceGetMetric(nullptr, GR_METRIC_CX), GrDeviceGetMetric(nullptr, GR_METRIC_CY)};
    if (!dims.x || !dims.y || dims.x > GR_IMAGE_MAX_DIM || dims.y > GR_IMAGE_MAX_DIM)
        return false;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (!argb) {
        LogMsg(LOG_FAILURE, "Screenshot: no memory for the %ux%u picture", dims.x, dims.y);
        return false;
    }
    // A failed read leaves whatever the buffer held: never written as a shot.
    bool written = false;
    // Two ways lead to the BMP: the flag, which skips the JPEG attempt, and a JPEG save that
    // failed. vx007.jpg then becomes vx007.bmp.
    if (!GrDeviceReadPixels(nullptr, 0, dims.x, dims.y, argb[0]))
        LogMsg(LOG_FAILURE, "Screenshot: the frame could not be read back");
    else if (!ParamGetFlag(PARAM_FLAG_BMP) &&
             LinksGet<UiLinks>().imageSaveFile(path, argb, GR_FORMAT_XRGB8888, dims.x, dims.y))
        written = true;
    else
        written = WriteBmp(chars, path, argb, dims);
    // Reached by all three branches, so the buffer is freed whether the read, the JPEG or the BMP
    // failed.
    GrImageFree(argb);
    if (!written)
        LogMsg(LOG_FAILURE, L"Screenshot: %s was not written", path);
    return written;
}
