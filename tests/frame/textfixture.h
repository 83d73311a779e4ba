// The frame tests of fonts and text: a property context of their own (a
// fresh text context; fonts are made on the interactive context), the style
// and font tables emptied, and the fixed-width test font of tools/fonttool
// (cells 20 pixels high; every letter, other glyph and space advances 5
// pixels as long as letters and other glyphs are not neighbours) stored in
// a test archive.
#pragma once

#include "framefixture.h"

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "engine/frame/framedrawint.h"

#include <string>
#include <vector>

constexpr uint32_t FIXED_CELL = 20;
constexpr uint32_t FIXED_ADVANCE = 5;

class FrameTextTest : public FrameLayoutTest {
protected:
    static void SetUpTestSuite() {
        s_archive = TestArchiveOpenDefault(L"frametext.dat");
        const char* files[] = {"fixed_ascii.rng", "fixed_cjkpunct.rng", "fixed_ideo.rng"};
        for (unsigned i = 0; i < 3; ++i) {
            std::string path = std::string(VX_FRAME_FILES) + "/" + files[i];
            std::string bytes = TestReadFile(std::wstring(path.begin(), path.end()));
            EXPECT_FALSE(bytes.empty()) << path;
            EXPECT_TRUE(TestArchiveStore(s_archive, FONT_FILE_ID + i, bytes.data(), bytes.size()));
            s_names[i] = TestArchiveIdName(FONT_FILE_ID + i);
        }
    }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        m_saved = PropContextGet();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        FrameLayoutTest::SetUp();
        FrameTextReset();
        FrameFontReset();
    }
    void TearDown() override {
        FrameLayoutTest::TearDown();
        FrameFontReset();
        FrameTextReset();
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
    }

    // The fixed-width font as (set, scale, index); cellHeight other than 20
    // registers a taller cell (glyphs stay 20 high).
    static void RegisterFixed(uint32_t set, uint32_t scale, uint32_t index, uint32_t value = 0,
                              uint32_t cellHeight = FIXED_CELL) {
        const wchar_t* names[3] = {s_names[0].c_str(), s_names[1].c_str(), s_names[2].c_str()};
        const FrameFontRange ranges[3] = {{0x21, 0x7F}, {0x3000, 0x3020}, {0x4E00, 0x4E20}};
        FrameRegisterFont(set, scale, index, value, FIXED_ADVANCE, cellHeight, 3, names, ranges);
    }
    // Style 0 in the fixed-width font.
    static void UseFixed() {
        RegisterFixed(0, 0, 0);
        FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
    }

    static constexpr uint32_t FONT_FILE_ID = 7001;
    static inline HArchive s_archive = nullptr;
    static inline std::wstring s_names[3];

private:
    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

// The lines of a layout as the text each draws, joined by " | ".
inline std::wstring DrawnLines(const TArray<FrameTextLine>& lines) {
    std::wstring out;
    for (unsigned i = 0; i < lines.Count(); ++i)
        out += (i ? L" | " : L"") + std::wstring(lines[i].start, lines[i].drawn);
    return out;
}
