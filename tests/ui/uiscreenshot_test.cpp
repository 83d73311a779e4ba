// Screenshots: the file number from the names in "Screens", the one frame a
// shot is drawn with (highest detail, without the interface when asked) and
// what comes back after it, whatever the write did; the written picture (a
// JPEG Pillow reads back, a BMP, or none) and what the chat is told.
#include "uiharness.h"

#include "base/rtl/links.h"
#include "base/rtl/ospath.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapview.h"
#include "vx/agentview/avapi.h"
#include "vx/param/param.h"
#include "vx/ui/uiscreenshot.h"
#include "vx/ui/uiscreenshotint.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t SHOT_WIDTH = 1024, SHOT_HEIGHT = 768;

// ---- the file number ------------------------------------------------------

// Numbering follows the largest number, then the first gap; only digits
// right after "vx" count, unsigned, up to the first other character.
TEST(UiScreenshotName, TheNextNumberFollowsTheLargestThenTheFirstGap) {
    const struct {
        std::vector<const wchar_t*> names;
        unsigned                    next;
    } cases[] = {
        {{}, 1},
        {{L"vx005.jpg", L"vx010.jpg"}, 11},
        {{L"vx999.jpg"}, 1},
        {{L"vx999.jpg", L"vx001.jpg", L"vx002.bmp"}, 3},
        {{L"vx12a.jpg"}, 13},
        {{L"vx-01.jpg", L"vxabc.jpg", L"vx+99.jpg", L"vx 99.jpg", L"ab123.jpg"}, 1},
        {{L"VX007.JPG", L"C:\\Users\\p\\Documents\\Vexholm\\Screens\\vx020.jpg"}, 21},
        {{L"vx000.jpg", L"vx1000.jpg", L"vx99999999999.jpg"}, 1},
        {{L"vx998.jpg"}, 999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiScreenshotPickNumber(c.names.data(), (unsigned)c.names.size()), c.next)
            << (c.names.empty() ? "" : testing::PrintToString(std::wstring(c.names[0])));

    std::vector<std::wstring> all;
    for (unsigned n = 1; n <= 999; ++n)
        all.push_back(L"vx" + std::to_wstring(1000 + n).substr(1) + L".jpg");
    std::vector<const wchar_t*> names;
    for (const std::wstring& name : all)
        names.push_back(name.c_str());
    EXPECT_EQ(UiScreenshotPickNumber(names.data(), (unsigned)names.size()), 0u);
    names.erase(names.begin() + 40);  // vx041 gone
    EXPECT_EQ(UiScreenshotPickNumber(names.data(), (unsigned)names.size()), 41u);
}

// ---- shots on the Root frame ----------------------------------------------

// The root on the window harness with the real screenshot module on the
// recorded neighbours, a data folder of its own and a 1024 x 768 window
// whose read-back gives a synthetic picture.
class UiScreenshotTest : public uih::UiRootWindowTest {
protected:
    void SetUp() override {
        UiRootWindowTest::SetUp();
        ParamParseCommandLineText(L"");
        // The test program's data folder is the client's (the program sets
        // it once, at start-up).
        screens = TestDataDir() + L"Screens\\";
        TestRemoveTree(screens);

        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_CX, SHOT_WIDTH);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_CY, SHOT_HEIGHT);
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        picture.resize(SHOT_WIDTH * SHOT_HEIGHT);
        for (uint32_t y = 0; y < SHOT_HEIGHT; ++y)
            for (uint32_t x = 0; x < SHOT_WIDTH; ++x)
                picture[y * SHOT_WIDTH + x] = 0xFF000000 | (x / 4 & 0xFF) << 16 | (y / 3 & 0xFF) << 8 |
                                              ((x / 64 + y / 64) & 1 ? 0xC0 : 0x20);
        recorder->script.readSource = picture.data();
        recorder->script.readWidth = SHOT_WIDTH;
        recorder->script.readHeight = SHOT_HEIGHT;

        shots = LinksGet<UiLinks>();
        shots.screenshotBegin = UiScreenshotBegin;
        shots.screenshotTake = UiScreenshotTake;
        previous = LinksSet(&shots);
    }
    void TearDown() override {
        if (FrameIsValid(root))
            FrameDestroy(root);
        LinksSet(previous);
        ParamResetForTest();
        TestRemoveTree(screens);
        UiRootWindowTest::TearDown();
    }
    // The record's lines since the last call but the root's pump, " | " between them.
    std::string Lines() {
        std::vector<std::string> kept;
        for (const std::string& line : record.Take())
            if (line.rfind("pump", 0) != 0)
                kept.push_back(line);
        return Join(kept, " | ");
    }
    bool Exists(const std::wstring& name) {
        return GetFileAttributesW((screens + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string Saved(const std::wstring& name) {
        // The literal's backslashes come escaped.
        std::string path;
        for (wchar_t ch : screens + name)
            path += ch == L'\\' ? std::string("\\\\") : std::string(1, (char)ch);
        return "comm print 10 1862(s1='" + path + "')";
    }
    // The detail settings as one line: map preferences 1 and 2, the
    // shadows, metric 13 of full screen and windowed mode, the interface.
    static std::string Detail() {
        return std::to_string(MapPrefGet(MAP_PREF_REFLECTIONS)) + " " +
               std::to_string(MapPrefGet(MAP_PREF_TEX_QUALITY)) + " " +
               std::to_string(AvPrefGet(AV_PREF_SHADOW_DETAIL)) + " " +
               std::to_string(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD)) + " " +
               std::to_string(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_LOD)) +
               (FrameIsInterfaceShown() ? " shown" : " hidden");
    }

    std::wstring          screens;
    std::vector<uint32_t> picture;
    UiLinks               shots = {};
    const UiLinks*        previous = nullptr;
};

// A bare shot (shift) asks for the highest detail and hides the interface
// and the agents for exactly one drawn frame; a second press meanwhile does
// nothing; after the frame the picture is written, the chat says where, and
// every setting is back (each mode's own metric 13).
TEST_F(UiScreenshotTest, OneFrameAtTheHighestDetailThenEverythingBack) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD, 2);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_LOD, 1);
    MapPrefSet(MAP_PREF_REFLECTIONS, 1);
    MapPrefSet(MAP_PREF_TEX_QUALITY, 2);
    for (int32_t shadows : {1, 4}) {
        AvPrefSet(AV_PREF_SHADOW_DETAIL, shadows);
        const std::string before = Detail();
        Key(174, 4);
        EXPECT_EQ(Lines(), "agents hide | models animate all 1 | map pref 2 3 | map pref 1 3 | agent pref 0 " +
                               std::to_string(shadows > 3 ? shadows : 3) + " | map prefs apply");
        EXPECT_FALSE(FrameIsInterfaceShown());
        EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD), 0u);
        EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_LOD), 0u);
        Key(174, 0);
        EXPECT_EQ(Lines(), "");

        Pass(16);
        const std::wstring name = shadows == 1 ? L"vx001.jpg" : L"vx002.jpg";
        EXPECT_EQ(Lines(), "image save " + std::string(name.begin(), name.end()) + " 1 | " + Saved(name) +
                               " | agents show | models animate all 0 | map pref 2 2 | map pref 1 1 | agent pref 0 " +
                               std::to_string(shadows) + " | map prefs apply");
        EXPECT_TRUE(Exists(name));
        EXPECT_EQ(Detail(), before);
        Pass(16);
        EXPECT_EQ(Lines(), "");
    }

    // With the interface: it stays, the agents too.
    Key(174, 0);
    EXPECT_TRUE(FrameIsInterfaceShown());
    Pass(16);
    const std::string lines = Lines();
    EXPECT_EQ(lines.find("agents"), std::string::npos) << lines;
    EXPECT_NE(lines.find(Saved(L"vx003.jpg")), std::string::npos) << lines;
}

// What is written, and what the chat is told: a JPEG at the picture's
// pixels; with the bmp flag, or when the JPEG fails, a BMP of the same name;
// a failed read-back, or no format written, leaves no file and says the
// shot failed, and the settings come back all the same.
TEST_F(UiScreenshotTest, TheWriteFallsBackToBmpAndAFailureLeavesNoFile) {
    const struct {
        const char*    name;
        const wchar_t* commandLine;
        std::vector<std::wstring> failing;  // extensions whose saves fail
        bool           readFails;
        const char*    saves;
        const wchar_t* written;      // null: nothing
    } cases[] = {
        {"jpeg", L"", {}, false, "image save vx001.jpg 1", L"vx001.jpg"},
        {"bmp flag", L"-bmp", {}, false, "image save vx001.bmp 4", L"vx001.bmp"},
        {"jpeg fails", L"", {L".jpg"}, false, "image save vx001.jpg 1 | image save vx001.bmp 4", L"vx001.bmp"},
        {"read-back fails", L"", {}, true, "", nullptr},
        {"both fail", L"", {L".jpg", L".bmp"}, false, "image save vx001.jpg 1 | image save vx001.bmp 4", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRemoveTree(screens);
        ParamResetForTest();
        ParamParseCommandLineText(c.commandLine);
        links->imageSaveFails = c.failing;
        if (c.readFails)
            recorder->script.failKind = DDI_CMD_READ_PIXELS;
        const std::string before = Detail();
        Key(174, 4);
        record.Take();
        Pass(16);
        std::string lines = Lines();
        const std::string told = c.written ? Saved(c.written) : "comm print 10 1863";
        EXPECT_EQ(lines.substr(0, lines.find(" | agents show")), c.saves + std::string(*c.saves ? " | " : "") + told);
        EXPECT_EQ(Detail(), before);
        recorder->script.failKind = DDI_CMD_KINDS;

        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((screens + L"*").c_str(), &found);
        std::wstring files;
        if (find != INVALID_HANDLE_VALUE) {
            do
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    files += found.cFileName;
            while (FindNextFileW(find, &found));
            FindClose(find);
        }
        EXPECT_EQ(files, c.written ? c.written : L"");
        if (!c.written)
            continue;

        // The BMP holds the picture exactly; the JPEG is left with the
        // picture's pixels for Pillow (written_pillow.py, by CTest).
        if (std::wstring(c.written).find(L".bmp") != std::wstring::npos) {
            uint8_t** bits = nullptr;
            GrFormat  format;
            Coord2u   dims;
            ASSERT_TRUE(GrImageLoadFile((screens + c.written).c_str(), &bits, nullptr, &format, &dims, nullptr));
            EXPECT_EQ(format, GR_FORMAT_RGB888);
            ASSERT_EQ(dims.x, SHOT_WIDTH);
            ASSERT_EQ(dims.y, SHOT_HEIGHT);
            unsigned differ = 0;
            for (uint32_t i = 0; i < SHOT_WIDTH * SHOT_HEIGHT; ++i) {
                const uint8_t* p = bits[0] + i * 3;
                differ += (uint32_t)(p[0] | p[1] << 8 | p[2] << 16) != (picture[i] & 0xFFFFFF);
            }
            EXPECT_EQ(differ, 0u);
            GrImageFree(bits);
        } else {
            wchar_t exe[MAX_PATH];
            GetModuleFileNameW(nullptr, exe, MAX_PATH);
            std::wstring out(exe);
            out = out.substr(0, out.find_last_of(L"\\/") + 1) + L"uiscreenshot\\";
            CreateDirectoryW(out.c_str(), nullptr);
            ASSERT_TRUE(CopyFileW((screens + c.written).c_str(), (out + L"shot.jpg").c_str(), FALSE));
            std::vector<uint8_t> rgba(SHOT_WIDTH * SHOT_HEIGHT * 4);
            for (uint32_t i = 0; i < SHOT_WIDTH * SHOT_HEIGHT; ++i) {
                rgba[i * 4 + 0] = (uint8_t)(picture[i] >> 16);
                rgba[i * 4 + 1] = (uint8_t)(picture[i] >> 8);
                rgba[i * 4 + 2] = (uint8_t)picture[i];
                rgba[i * 4 + 3] = 0xFF;
            }
            ASSERT_TRUE(TestWriteFile(out + L"shot.jpg.rgba", rgba.data(), rgba.size()));
        }
    }
}

// Naming in the folder itself: the largest number leads, a folder full from
// 1 to 999 takes no shot (and says so), and every entry counts, whatever
// its kind.
TEST_F(UiScreenshotTest, TheFolderDecidesTheNumber) {
    ASSERT_EQ(PathCreateDirectory(screens.c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_FILE_PATH), PATH_CREATE_OK);
    for (const wchar_t* name : {L"vx005.jpg", L"vx12a.jpg", L"vx-01.jpg", L"vxabc.bmp"})
        ASSERT_TRUE(TestWriteFile(screens + name, "x", 1));
    ASSERT_TRUE(CreateDirectoryW((screens + L"vx013.old").c_str(), nullptr));
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
    EXPECT_EQ(std::wstring(path), screens + L"vx014.jpg");

    for (unsigned n = 1; n <= 999; ++n)
        ASSERT_TRUE(TestWriteFile(screens + L"vx" + std::to_wstring(1000 + n).substr(1) + L".bmp", "x", 1));
    EXPECT_FALSE(UiScreenshotMakePath(MAX_PATH, path));
    EXPECT_EQ(path[0], 0);
    Key(174, 0);
    record.Take();
    Pass(16);
    const std::string lines = Lines();
    EXPECT_EQ(lines.substr(0, lines.find(" | models")), "comm print 10 1863");
}

// Through the program's links: the shot runs on the real neighbours, writes
// the file and tells the chat through the comm client's broadcast.
TEST_F(UiScreenshotTest, ProgramLinksWriteTheShot) {
    FrameDestroy(root);
    LinksSet<UiLinks>(nullptr);
    const UiLinks& program = LinksProgram<UiLinks>();
    const std::string before = Detail();
    program.screenshotBegin(false);
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 3u);
    EXPECT_FALSE(FrameIsInterfaceShown());
    Pass(16);
    program.screenshotTake();
    EXPECT_EQ(Detail(), before);
    LinksSet(&shots);
    EXPECT_TRUE(Exists(L"vx001.jpg"));
    std::string told;
    for (const std::string& line : record.Take())
        told += line + "\n";
    EXPECT_NE(told.find("ui ChatLine 10 "), std::string::npos) << told;
}

}  // namespace
