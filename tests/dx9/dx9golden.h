// Golden images: a rendered 256 x 256 frame (or a whole screen) compared with the expected image
// kept in tests/golden/<name>.bmp.  Red, green and blue are compared (alpha is
// not: the back buffer has none); a pixel counts as different when a channel
// differs by more than 3, and the image matches when at most 0.5 % of its
// pixels differ and none by more than 64.  A mismatch leaves
// <name>.actual.bmp, <name>.expected.bmp and <name>.diff.bmp (the difference
// times 8) in the test program's data folder.  Expected images are written
// only when VX_GOLDEN_UPDATE=1 is set (make golden).
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "vx/pref/pref.h"
#include "vx/ui/uilinks.h"

#include "vxtest.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <initializer_list>
#include <utility>
#include <vector>

constexpr uint32_t DX_GOLDEN_SIZE = 256;

struct DxGoldenStats {
    uint32_t beyond = 0;     // pixels with a channel off by more than the tolerance
    uint32_t largest = 0;    // the largest channel difference
    uint32_t wild = 0;       // pixels with a channel off by more than the worst allowed
};

// The comparison itself on two ARGB images of count pixels.
DxGoldenStats DxGoldenDiff(const uint32_t* actual, const uint32_t* expected, uint32_t count);
bool          DxGoldenAccepts(const DxGoldenStats& stats, uint32_t count);

// Compares (or, in update mode, records) a 256 x 256 ARGB image, rows top first.
::testing::AssertionResult DxGoldenMatch(const char* name, const uint32_t* pixels);
// The same for an image of any size (the whole screen of a demo).
::testing::AssertionResult DxGoldenMatchSized(const char* name, const uint32_t* pixels, uint32_t width,
                                              uint32_t height);

// The region x, y (rows from the top), w x h of an image width pixels wide.
std::vector<uint32_t> DxGoldenCrop(const uint32_t* pixels, uint32_t width, uint32_t x, uint32_t y, uint32_t w,
                                   uint32_t h);

// The Direct3D 9 back end installed and a device drawing into a window of
// width x height pixels; null where this machine gives no device (the test
// skips).  Whether the device validates is the test's own assertion.
HGrDevice DxWindowedDevice(uint32_t width, uint32_t height);

// The interface's art (the demo manifest's textures, built by the
// content tool's library) and the controls' fixed-width test font as file
// fontFileId, into the archive; and that font registered as font 0 of set 0
// (8 units a character, cells 14 high) with text style 0 in white.
void DxStoreUiFixture(HArchive archive, uint32_t fontFileId);
void DxRegisterUiFont(uint32_t fontFileId);

// One pass of the frame system onto the device: update, layout, content,
// the target cleared to clearColor and the render cache drawn; with
// `pixels`, the width x height back buffer read into it (rows top first)
// before the frame ends.  False when the read-back failed.
bool DxFrameDrawPass(HGrDevice device, uint32_t clearColor, uint32_t width, uint32_t height, uint32_t* pixels);
// Passes of DxFrameDrawPass into pixels (width x height), the test clock
// moved 16 ms and the texts updated before each, until no text waits to be
// decoded and three passes in a row give the same picture (art and glyphs
// load on first use, string files are read off the thread); at most 600.
// False when the picture never held still or a read-back failed.
bool DxDrawUntilSettled(HGrDevice device, uint32_t width, uint32_t height, uint32_t* pixels);
// A string file of `count` texts, empty but for the ids given, stored as
// file fileId; and the frame system started on the device at width x height
// with that file as language 0's strings and the UI font (DxRegisterUiFont).
void DxStoreStrings(HArchive archive, uint32_t fileId, uint32_t count,
                    std::initializer_list<std::pair<uint32_t, const wchar_t*>> texts);
void DxUiStart(HGrDevice device, uint32_t width, uint32_t height, uint32_t fontFileId, uint32_t stringFileId,
               uint32_t count);
// The frame system started on the device at width x height, its fonts, text
// styles, keys and mouse reset first; DxFrameStop ends it.
void DxFrameStart(HGrDevice device, uint32_t width, uint32_t height);
// Ends what FrameStartOn began: the frame system, its ids, render cache,
// model cache, fonts and text styles, so the next test starts clean.
void DxFrameStop();

// What a golden suite of interface windows runs on: its archive's name, the
// screen, the controls' test font and the language's string file (file id 0:
// the suite stores no strings; the frame system starts bare with the font).
struct DxUiSuite {
    const wchar_t* archive = nullptr;
    uint32_t       width = 1024, height = 768;
    uint32_t       fontFileId = 0;
    uint32_t       stringFileId = 0, strings = 0;
};

// The fixture of a golden suite of interface windows on Base (the test clock
// or a harness built on it).  The suite opens its archive with OpenSuite in
// its own SetUpTestSuite (the interface art, the font and its strings stored;
// more files may follow); each test gets a validated windowed device (it
// skips where there is none), the program's interface links in uiLinks,
// fresh preferences and the frame system started with the suite's strings,
// and all of it ended again in TearDown.  A suite's own links and state go
// in Prepare (uiLinks in force, before the preferences and the frame
// system start) and are undone in Finish (after the frame system stops).
template <class Base> class DxUiGolden : public Base {
protected:
    static void OpenSuite(const DxUiSuite& suite,
                          std::initializer_list<std::pair<uint32_t, const wchar_t*>> texts = {}) {
        s_suite = suite;
        s_archive = TestArchiveOpenDefault(suite.archive);
        DxStoreUiFixture(s_archive, suite.fontFileId);
        if (suite.stringFileId)
            DxStoreStrings(s_archive, suite.stringFileId, suite.strings, texts);
    }
    static void TearDownTestSuite() {
        if (s_archive)
            TestArchiveCloseDefault(s_archive);
        s_archive = nullptr;
    }

    void SetUp() override {
        Base::SetUp();
        device = DxWindowedDevice(s_suite.width, s_suite.height);
        if (!device)
            GTEST_SKIP() << "no Direct3D 9 device here";
        ASSERT_TRUE(GrDeviceValidate(device));
        uiLinks = LinksProgram<UiLinks>();
        LinksSet<UiLinks>(&uiLinks);
        Prepare();
        PrefInitialize();
        if (s_suite.stringFileId) {
            DxUiStart(device, s_suite.width, s_suite.height, s_suite.fontFileId, s_suite.stringFileId,
                      s_suite.strings);
        } else {
            DxFrameStart(device, s_suite.width, s_suite.height);
            DxRegisterUiFont(s_suite.fontFileId);
        }
    }
    void TearDown() override {
        if (device) {
            DxFrameStop();
            Finish();
            LinksSet<UiLinks>(nullptr);
            PrefResetForTest();
            GrDeviceFlush(device);
            HandleClose(device);
            device = nullptr;
        }
        Base::TearDown();
    }
    virtual void Prepare() {}
    virtual void Finish() {}

    HGrDevice device = nullptr;
    UiLinks   uiLinks = {};
    // Shared by the suites on one Base: gtest runs a suite's tests together.
    static inline HArchive  s_archive = nullptr;
    static inline DxUiSuite s_suite;
};
