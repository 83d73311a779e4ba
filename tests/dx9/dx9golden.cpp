/*
 * Compares rendered pictures with stored bitmaps and drives the frame system on a Direct3D 9
 * device to produce such pictures. A test gets a device, starts the frame system on it, draws
 * passes until the pixels are ready and hands them to the matcher, which loads the expected image,
 * counts differing pixels and, on a mismatch, saves three images for inspection. Starting and
 * stopping work on state shared by the whole program (fonts, text styles, input, caches), so one
 * picture must be stopped before the next is started. The remaining helpers store strings, art and
 * a font in an archive, which has to happen before the interface is drawn from them.
 */
#include "dx9golden.h"

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grimage.h"
#include "engine/frame/frameinputint.h"
#include "engine/text/text.h"
#include "engine/text/textctx.h"
#include "base/rtl/time.h"
#include "../text/stringwriter.h"
#include "tools/vxcontent/content.h"
#include "demoart.h"
#include "vxtest.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace dx9golden {

// The comparison is strict: a channel off by 3 still passes, one off by 4 makes its pixel count as
// beyond.
constexpr uint32_t TOLERANCE = 3;
// A pixel past this limit is also past TOLERANCE, so it counts against both allowances.
constexpr uint32_t WORST = 64;
constexpr uint32_t AMPLIFY = 8;

// Widens char by char without decoding, so names and paths must be plain ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

std::wstring GoldenPath(const char* name) { return Wide(VX_GOLDEN_DIR) + L"/" + Wide(name) + L".bmp"; }

// Written without alpha: only the colour is compared.
bool Save(const std::wstring& path, const uint32_t* pixels, Coord2u dims) {
    std::vector<uint32_t> opaque(pixels, pixels + dims.x * dims.y);
    for (uint32_t& pixel : opaque)
        pixel |= 0xFF000000;
    const uint8_t* bits = (const uint8_t*)opaque.data();
    return GrImageSaveFile(path.c_str(), &bits, nullptr, GR_FORMAT_XRGB8888, dims, 1);
}

// The image as ARGB 8888, empty when the file is missing or of another size.
std::vector<uint32_t> Load(const std::wstring& path, Coord2u want) {
    // Both pointers start null because the loader hands back buffers that are released below,
    // whether or not the size matched.
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0;
    std::vector<uint32_t> out;
    if (!GrImageLoadFile(path.c_str(), &bits, &palette, &format, &dims, &levels))
        return out;
    if (dims.x == want.x && dims.y == want.y) {
        out.resize((size_t)dims.x * dims.y);
        uint8_t* dest = (uint8_t*)out.data();
        // Converts whatever format and palette the file had, so the comparison only ever sees
        // 32-bit pixels.
        GrImageBlt(&dest, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, dims, 1, 0);
    }
    GrImageFree(bits);
    GrImageFree(palette);
    return out;
}

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

}  // namespace dx9golden

using namespace dx9golden;

// A pixel is judged by its worst channel, not by a sum: differences of 2, 3 and 3 leave it within
// tolerance, while 0, 0 and 70 raise both beyond and wild by one and largest to at least 70.
// Shifts 0, 8 and 16 leave the alpha byte out.
DxGoldenStats DxGoldenDiff(const uint32_t* actual, const uint32_t* expected, uint32_t count) {
    DxGoldenStats stats;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t a = Channel(actual[i], shift), e = Channel(expected[i], shift);
            uint32_t d = a > e ? a - e : e - a;
            worst = d > worst ? d : worst;
        }
        stats.beyond += worst > TOLERANCE;
        stats.wild += worst > WORST;
        stats.largest = worst > stats.largest ? worst : stats.largest;
    }
    return stats;
}

// For 256 x 256, count is 65536: 327 pixels beyond pass (65400) and 328 fail (65600); 6 wild
// pixels pass and 7 fail. An image of fewer than 10,000 pixels may have no wild pixel at all. The
// products are 64-bit so that large counts cannot wrap.
bool DxGoldenAccepts(const DxGoldenStats& stats, uint32_t count) {
    // At most 0.5 % beyond the tolerance (beyond / count <= 1 / 200), and at
    // most one pixel in 10,000 beyond WORST: the two targets' rasterisers
    // may give a pixel on a thin triangle's edge to either side, which flips
    // that pixel whole; more than a few such pixels is a changed picture.
    return (uint64_t)stats.wild * 10000 <= count && (uint64_t)stats.beyond * 200 <= count;
}

::testing::AssertionResult DxGoldenMatch(const char* name, const uint32_t* pixels) {
    return DxGoldenMatchSized(name, pixels, DX_GOLDEN_SIZE, DX_GOLDEN_SIZE);
}

// The region must lie wholly inside the source, as nothing is clipped here; width is the source's
// row length, w that of the result.
std::vector<uint32_t> DxGoldenCrop(const uint32_t* pixels, uint32_t width, uint32_t x, uint32_t y, uint32_t w,
                                   uint32_t h) {
    std::vector<uint32_t> crop((size_t)w * h);
    for (uint32_t row = 0; row < h; ++row)
        memcpy(&crop[(size_t)row * w], pixels + (size_t)(y + row) * width + x, w * sizeof(uint32_t));
    return crop;
}

::testing::AssertionResult DxGoldenMatchSized(const char* name, const uint32_t* pixels, uint32_t width,
                                              uint32_t height) {
    const Coord2u dims = {width, height};
    const uint32_t count = width * height;
    // Only the exact value 1 records; any other value, or none, compares. Recording returns before
    // the old image is loaded, so it succeeds however much the picture changed.
    const char* update = getenv("VX_GOLDEN_UPDATE");
    if (update && !strcmp(update, "1")) {
        if (!Save(GoldenPath(name), pixels, dims))
            return ::testing::AssertionFailure() << "cannot write the golden image " << name;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint32_t> expected = Load(GoldenPath(name), dims);
    if (expected.empty())
        return ::testing::AssertionFailure() << "no " << width << " x " << height << " golden image " << name
                                             << " (make golden writes it)";
    DxGoldenStats stats = DxGoldenDiff(pixels, expected.data(), count);
    if (DxGoldenAccepts(stats, count))
        return ::testing::AssertionSuccess();
    // Differences are amplified so that faint ones can be seen: 5 becomes 40, and anything from 32
    // up is held at 255 so it cannot spill into the neighbouring channel.
    std::vector<uint32_t> diff(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t a = Channel(pixels[i], shift), e = Channel(expected[i], shift);
            uint32_t d = (a > e ? a - e : e - a) * AMPLIFY;
            out |= (d > 255 ? 255 : d) << shift;
        }
        diff[i] = out;
    }
    std::wstring base = TestDataDir() + Wide(name);
    Save(base + L".actual.bmp", pixels, dims);
    Save(base + L".expected.bmp", expected.data(), dims);
    Save(base + L".diff.bmp", diff.data(), dims);
    return ::testing::AssertionFailure() << name << ": " << stats.beyond << " pixels beyond " << TOLERANCE
                                         << " (at most " << count / 200 << " allowed), " << stats.wild
                                         << " beyond " << WORST << " (at most " << count / 10000
                                         << "), largest difference " << stats.largest
                                         << "; actual, expected and difference images written to the data folder";
}

// The back end is installed before a device is asked for, and the window size is set before
// windowed mode is selected. The caller owns the device and closes it.
HGrDevice DxWindowedDevice(uint32_t width, uint32_t height) {
    DxInstall();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    return device;
}

// The update steps are given the same time in two units, 16 milliseconds and 0.016 seconds; change
// them together.
bool DxFrameDrawPass(HGrDevice device, uint32_t clearColor, uint32_t width, uint32_t height, uint32_t* pixels) {
    FrameUpdatePass(16);
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    GrDeviceClear(device, 3, &clearColor);
    FrameCacheDraw(0.016f);
    // Without a buffer there is nothing to read and the pass counts as good. The result is kept
    // rather than returned at once, so the frame is ended even after a failed read.
    const bool read = !pixels || GrDeviceReadPixels(device, 0, width, height, pixels);
    GrDeviceEndFrame(device);
    return read;
}

// The first pass has no predecessor to match, so success takes at least four passes. Any change,
// or any text still being decoded, sets the count back to zero.
bool DxDrawUntilSettled(HGrDevice device, uint32_t width, uint32_t height, uint32_t* pixels) {
    std::vector<uint32_t> last;
    unsigned still = 0;
    for (unsigned pass = 0; pass < 600 && still < 3; ++pass) {
        TimeAdvance(16);
        TextUpdate(16);
        if (!DxFrameDrawPass(device, 0xFF000000, width, height, pixels))
            return false;
        const TextContext* text = TextContextGet();
        const bool settled = text->decoder.active.IsEmpty() && text->cache.pending.IsEmpty();
        // The size test comes first: last is empty on the first pass, and memcmp must not run past
        // it.
        const bool same = last.size() == (size_t)width * height && !memcmp(last.data(), pixels, last.size() * 4);
        still = settled && same ? still + 1 : 0;
        last.assign(pixels, pixels + (size_t)width * height);
        // The test clock moves without real time passing, so this gives background reading a real
        // moment to finish.
        if (!settled)
            Sleep(1);
    }
    return still >= 3;
}

namespace {
void NoDownload(uint32_t) {}
}  // namespace

void DxStoreStrings(HArchive archive, uint32_t fileId, uint32_t count,
                    std::initializer_list<std::pair<uint32_t, const wchar_t*>> texts) {
    // Each id must be below count, since it indexes the records directly; if an id is given twice,
    // the later text wins.
    std::vector<std::string> records(count, StringRecordPlain(L""));
    for (const auto& t : texts)
        records[t.first] = StringRecordPlain(t.second);
    const std::string file = StringFileOf(records);
    ASSERT_TRUE(TestArchiveStore(archive, fileId, file.data(), file.size()));
}

// The font is registered last because DxFrameStart resets fonts and text styles and would discard
// it.
void DxUiStart(HGrDevice device, uint32_t width, uint32_t height, uint32_t fontFileId, uint32_t stringFileId,
               uint32_t count) {
    TextSetDownloadFunc(NoDownload, count);
    TextSetLanguageFiles(0, 1, &stringFileId);
    DxFrameStart(device, width, height);
    DxRegisterUiFont(fontFileId);
}

void DxFrameStart(HGrDevice device, uint32_t width, uint32_t height) {
    // Each picture starts from no fonts and no text styles: a style an
    // earlier test defined would recolour this one's texts.
    FrameFontReset();
    FrameTextReset();
    FrameKeyReset();
    FrameMouseReset();
    FrameStartOn(device, false);
    FrameWindowSize(width, height);
}

// The assertions return from this function only; a caller carries on unless it checks for a fatal
// failure itself.
void DxStoreUiFixture(HArchive archive, uint32_t fontFileId) {
    TestStoreDemoArt(archive);
    std::string font = std::string(VX_CONTROLS_FILES) + "/ctl_ascii.rng";
    std::string glyphs = TestReadFile(std::wstring(font.begin(), font.end()));
    ASSERT_FALSE(glyphs.empty()) << font;
    ASSERT_TRUE(TestArchiveStore(archive, fontFileId, glyphs.data(), glyphs.size()));
}

void DxRegisterUiFont(uint32_t fontFileId) {
    const std::wstring name = TestArchiveIdName(fontFileId);
    // The array holds only a pointer into name, so name must stay alive until the registration
    // call is done.
    const wchar_t* names[1] = {name.c_str()};
    const FrameFontRange ranges[1] = {{0x21, 0x7F}};
    FrameRegisterFont(0, 0, 0, 0, 8, 14, 1, names, ranges);
    FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
}

// The device is left open: the caller flushes and closes it afterwards, once the frame system no
// longer draws on it.
void DxFrameStop() {
    FrameShutdown();
    FrameReleaseIds();
    FrameCacheReset();
    FrameReleaseModelCache();
    FrameFontReset();
    FrameTextReset();
}
