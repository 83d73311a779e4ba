// Text constants: string files, the encrypted-id mask, embedded texts, fonts
// and text styles.
#include "base/rtl/file.h"
#include "consttest.h"
#include "vx/const/constfont.h"
#include "vx/const/consttext.h"
#include "vx/composite/cpsdata.h"

#include <set>
#include <string.h>
#include <string>
#include <vector>

using ConstText = ConstChecks;

// The English embedded texts as they must be shown, in code page 1252.
static const char* const s_englishGolden[TEXTEMBS] = {
    "Vexholm is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Vexholm from its current location",
    "> Reinstall Vexholm to its current location",
    "> Uninstall Vexholm",
    "> Patch Vexholm",
    "Repairing data archive...",
    "Unable To Connect\n\nVexholm is unable to connect to the Zyphora network. Please verify that your Internet "
    "connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Vexholm to the specified directory. Please check that you "
    "have administrative access, that you have permission to install programs in the specified directory, and that "
    "there is sufficient space available on the drive.",
    "Unable To Open Archive File\n\nVexholm is unable to access its archive file %S. Please verify that this file is "
    "accessible and writeable, and that no other program is currently using it.",
    "Already Running\n\nVexholm is unable to start because another copy is already running on this computer, or "
    "because the application has insufficient rights to successfully detect whether another copy is already running "
    "on this computer.",
    "Change...",
    "OK",
    "Connecting to Zyphora",
    "Connecting to Zyphora...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Vexholm",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Vexholm Web Site",
    "Vexholm Support Web Site",
    "https://www.vexholm.invalid/",
    "https://www.vexholm.invalid/support/support.html",
    "The location you've chosen to install Vexholm is on a disk that doesn't have enough free space.\n    Required:  "
    "%u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional disk space to proceed "
    "with installation.",
    "Uninstall Successful",
    "&Send report to Zyphora",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can help "
    "prevent this error from occurring in the future by reporting the error to Zyphora. Please press the send button "
    "to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for any "
    "purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Zyphora. Your help is appreciated!",
    "An error prevented your email from being sent to Zyphora!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Vexholm",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    "Vexholm has detected that your System\x92s Video Card is an unsupported hardware device. Please be certain that "
    "your Video Card meets the minimum system requirements to play Vexholm as intended.",
    "Vexholm has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the URL below "
    "will open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to revert to previous video settings. Please verify that you have installed DirectX 8 and an updated "
    "video driver.\n\nClick the URL below to open a web page with more information.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};

// Variant 0 is the English one, and the golden table keeps the same order, so the array index is
// the text number.
TEST_F(ConstText, EnglishTextsByteForByte) {
    for (unsigned i = 0; i < TEXTEMBS; ++i)
        EXPECT_STREQ(ConstTextEmbGetVariant(i, 0), s_englishGolden[i]) << "text " << i;
    // The Western code page's right single quotation mark.
    EXPECT_NE(std::string(ConstTextEmbGetVariant(57, 0)).find("System\x92s Video"), std::string::npos);
}

// The conversion specifiers of a printf format, in order.
static std::vector<std::string> Specifiers(const char* text) {
    // Everything between the percent sign and the conversion letter is taken with it, so "%u.%uMB
    // (%uKB/sec)" gives "%u", "%u", "%u": the dot and the units lie outside the specifiers.
    std::vector<std::string> found;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        const char* start = p++;
        // The test of *p must come first: strchr also finds the terminating zero of its set, so
        // without it the scan would run past the end of the text.
        while (*p && strchr("-+ #0123456789.hlI", *p))
            ++p;
        // A text that ends inside a specifier stops here, because the ++p of the for loop would
        // step over the terminating zero.
        if (!*p)
            break;
        // p stays on the conversion letter and the for loop moves past it, so "%%" is kept as one
        // entry and its second sign does not start another.
        found.emplace_back(start, p + 1);
    }
    return found;
}

// printf takes its arguments by position, so a translation with swapped, missing or changed
// specifiers would read the wrong ones. Each variant is compared with variant 0 of the same text
// as a list of strings, so "%u" against "%d" fails too.
TEST_F(ConstText, TranslationsKeepTheSpecifiersInOrder) {
    unsigned withSpecifiers = 0;
    for (unsigned i = 0; i < TEXTEMBS; ++i) {
        std::vector<std::string> english = Specifiers(ConstTextEmbGetVariant(i, 0));
        withSpecifiers += !english.empty();
        for (unsigned variant = 1; variant < TEXTEMB_VARIANTS; ++variant) {
            const char* text = ConstTextEmbGetVariant(i, variant);
            // A blank translation of a text without specifiers would pass the comparison below,
            // since both lists are empty.
            EXPECT_NE(*text, 0) << "text " << i << " variant " << variant;
            EXPECT_EQ(Specifiers(text), english) << "text " << i << " variant " << variant;
        }
    }
    // Keeps the test from passing for nothing: if Specifiers found none at all, every list would
    // be empty and equal.
    EXPECT_EQ(withSpecifiers, 8u);  // 10, 17, 18, 22, 23, 25, 40, 50
}

// The variant number equals the language number wherever the code page can show that language, and
// is 0, English, otherwise. The German literal is split after \xf6 because a hex escape takes in
// each hex digit that follows, and the c of "chten" is one.
TEST_F(ConstText, VariantFollowsCodePageAndLanguage) {
    // For each code-page class, the one language (or languages) it can show.
    const std::set<int> shown[] = {{}, {2, 3, 4, 5}, {1}, {6}, {7}, {8}, {9}, {10}};
    // Class 8 has no entry in the table above and must give variant 0 for each language, as must
    // class 0 with its empty set.
    for (int codePage = 0; codePage < 9; ++codePage)
        for (int language = 0; language < 18; ++language) {
            bool own = codePage < 8 && shown[codePage].count(language);
            EXPECT_EQ(ConstTextEmbVariant(codePage, language), own ? (unsigned)language : 0u)
                << "code page class " << codePage << " language " << language;
        }

    // German on a Western code page, then on a Cyrillic one.
    EXPECT_STREQ(ConstTextEmbGetVariant(1, ConstTextEmbVariant(1, 3)), "Was m\xf6" "chten Sie tun?");
    EXPECT_STREQ(ConstTextEmbGetVariant(1, ConstTextEmbVariant(7, 3)), "What would you like to do?");
    EXPECT_STREQ(ConstTextEmbGetVariant(56, ConstTextEmbVariant(7, 10)),
                 "\xcf\xf0\xee\xe4\xee\xeb\xe6\xe8\xf2\xfc?");  // Russian in code page 1251
}

TEST_F(ConstText, EmbeddedTextIndexIsChecked) {
    // The test's handler returns, so the accessor goes on after the failed check and must still
    // answer with an empty string.
    EXPECT_CHECKS(EXPECT_STREQ(ConstTextEmbGet(TEXTEMBS), ""), "textEmb < TEXTEMBS");
    EXPECT_CHECKS(EXPECT_STREQ(ConstTextEmbGetVariant(0, TEXTEMB_VARIANTS), ""), "variant < TEXTEMB_VARIANTS");
    // The last valid number must pass without a report; one made here would stay in the list and
    // fail TearDown.
    EXPECT_NE(*ConstTextEmbGet(TEXTEMBS - 1), 0);
}

TEST_F(ConstText, StringFilesPerLanguage) {
    EXPECT_EQ(ExtractArchiveFileId(ConstTextGetFileIds(0)[0]), 13230u);
    EXPECT_EQ(ExtractArchiveFileId(ConstTextGetFileIds(1)[0]), 13231u);
    std::set<uint32_t> all;
    for (unsigned language = 0; language < CONST_TEXT_FILE_LANGUAGES; ++language) {
        const wchar_t* const* files = ConstTextGetFileIds(language);
        // Languages 0 to 10 and 17 make the twelve that the size check below multiplies by; the
        // others must hold null in each place.
        bool hasFiles = language <= 10 || language == 17;
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
            if (!hasFiles) {
                EXPECT_EQ(files[i], nullptr) << language;
                continue;
            }
            uint32_t id = ExtractArchiveFileId(files[i]);
            EXPECT_NE(id, 0u) << language << " " << i;
            all.insert(id);
        }
    }
    EXPECT_EQ(all.size(), 12u * CONST_TEXT_FILES);  // no file serves two places
    EXPECT_EQ(all.count(CPS_DATA_FILE_ID), 0u) << "a string file would be read as the composite data file";
    // The result is indexed at once, so for a bad language the accessor has to return a readable
    // array that starts with null, not a null pointer.
    EXPECT_CHECKS(EXPECT_EQ(ConstTextGetFileIds(CONST_TEXT_FILE_LANGUAGES)[0], nullptr),
                  "index < arrsize(s_fileId)");
}

TEST_F(ConstText, EncryptedMaskShape) {
    const uint32_t* mask = ConstTextGetEncryptedMask();
    unsigned count = 0, highest = 0;
    // Id n is bit n % 32 of word n / 32, lowest bit first. The ids rise, so the last one found is
    // the highest.
    for (uint32_t id = 0; id < CONST_TEXT_MASK_WORDS * 32; ++id)
        if (mask[id / 32] >> (id % 32) & 1) {
            ++count;
            highest = id;
        }
    EXPECT_EQ(count, 72088u);
    EXPECT_EQ(highest, 100266u);
    // Id 115 is bit 19 of word 3; 371 and 372 are neighbours in word 11, at bits 19 and 20.
    for (uint32_t id : {115u, 371u, 372u})
        EXPECT_TRUE(mask[id / 32] >> (id % 32) & 1) << id;
}

TEST_F(ConstText, FontRowsRunBySetScaleAndFont) {
    // Each set takes 24 rows, so these five cover rows 0 to 119; with more rows than that,
    // sets[row / 24] would read past the array.
    const uint32_t sets[] = {0, 1, 6, 7, 8};
    unsigned flagged = 0;
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        ASSERT_NE(font, nullptr);
        // The row number alone gives the three keys: row 53 is set index 2 (set 6), scale 6 % 3 =
        // 0 and font 5.
        EXPECT_EQ(font->fontSet, sets[row / 24]) << row;
        EXPECT_EQ(font->scale, row / 8 % 3) << row;
        EXPECT_EQ(font->font, row % 8) << row;
        EXPECT_EQ(font->flag, font->fontSet == 1 && font->font == 2 ? 1u : 0u) << row;
        flagged += font->flag;
        // Every font has the basic Latin letters; every named file is an archive id.
        EXPECT_NE(font->file[0], nullptr) << row;
        for (const wchar_t* file : font->file)
            EXPECT_TRUE(!file || ExtractArchiveFileId(file)) << row;
    }
    // Font 2 of set 1 occurs once for each of its three scales.
    EXPECT_EQ(flagged, 3u);

    struct Cell { uint32_t set, scale, font, first, second; } cells[] = {
        {0, 0, 0, 14, 12}, {0, 2, 7, 64, 70}, {0, 2, 4, 22, 21}, {1, 1, 1, 12, 12}, {1, 2, 7, 70, 70},
        {6, 2, 4, 20, 20}, {6, 2, 5, 24, 24}, {7, 2, 4, 24, 24}, {7, 0, 6, 28, 28}, {8, 0, 4, 16, 16},
        {8, 0, 7, 52, 52}, {8, 2, 6, 32, 32},
    };
    for (const Cell& c : cells) {
        // Turns the set number back into its position in the order 0, 1, 6, 7, 8: set 6 gives 2,
        // so {6, 2, 5} is looked up at 2 * 24 + 2 * 8 + 5 = row 69.
        unsigned setIndex = c.set == 0 ? 0 : c.set == 1 ? 1 : c.set - 4;
        const ConstFont* font = ConstFontGet(setIndex * 24 + c.scale * 8 + c.font);
        EXPECT_EQ(font->extent[0], c.first) << c.set << "," << c.scale << " font " << c.font;
        EXPECT_EQ(font->extent[1], c.second) << c.set << "," << c.scale << " font " << c.font;
    }
    // The Western fonts have no Hangul file, the Korean ones do.
    EXPECT_EQ(ConstFontGet(0)->file[9], nullptr);
    // Row 24 is the first of set 1. Index 9 is also the place of 0xAC00, the start of the Hangul
    // syllables, in the range table checked below.
    EXPECT_NE(ConstFontGet(24)->file[9], nullptr);
    EXPECT_CHECKS(EXPECT_EQ(ConstFontGet(CONST_FONTS), nullptr), "index < arrsize(s_font)");
}

TEST_F(ConstText, CharacterRangesAndTextStyles) {
    // The second number is one past the last character: Unicode's Hangul syllables end at 0xD7A3
    // and the entry here at 0xD7A4.
    const ConstFontRange ranges[CONST_FONT_RANGES] = {
        {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266B},
        {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
        {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
    };
    for (unsigned i = 0; i < CONST_FONT_RANGES; ++i) {
        EXPECT_EQ(ConstFontGetRanges()[i].first, ranges[i].first) << i;
        EXPECT_EQ(ConstFontGetRanges()[i].end, ranges[i].end) << i;
    }

    const ConstTextStyle styles[CONST_TEXT_STYLES] = {
        {0, 0, 0x00, 240, 240, 240, L"Body"},    {1, 1, 0x00, 255, 255, 255, L"Emphasis"},
        {2, 0, 0x00, 180, 180, 180, L"Deemphasis"}, {3, 0, 0x42, 255, 234, 184, L""},
        {4, 0, 0x42, 160, 160, 160, L""},        {5, 0, 0x42, 255, 245, 223, L""},
        {6, 2, 0x40, 255, 241, 215, L""},        {7, 3, 0x40, 255, 245, 223, L"Header1"},
        {8, 4, 0x40, 255, 234, 184, L"Header2"}, {9, 6, 0x10, 235, 215, 160, L"BannerSub"},
        {10, 7, 0x10, 255, 235, 180, L""},       {11, 5, 0x40, 240, 240, 240, L""},
        {12, 0, 0x00, 15, 15, 15, L""},          {13, 3, 0x00, 0, 10, 32, L""},
        {14, 4, 0x00, 0, 21, 71, L""},
    };
    for (const ConstTextStyle& s : styles) {
        // Styles are fetched by number and then asked for their own number, so a table whose rows
        // were out of order would fail.
        const ConstTextStyle* style = ConstTextStyleGet(s.style);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->style, s.style);
        EXPECT_EQ(style->font, s.font) << s.style;
        EXPECT_EQ(style->flags, s.flags) << s.style;
        EXPECT_EQ(style->red, s.red) << s.style;
        EXPECT_EQ(style->green, s.green) << s.style;
        EXPECT_EQ(style->blue, s.blue) << s.style;
        // Wide strings are compared by content here, and a null pointer does not equal L"", so
        // unnamed styles must carry an empty name.
        EXPECT_STREQ(style->name, s.name) << s.style;
    }
    EXPECT_CHECKS(EXPECT_EQ(ConstTextStyleGet(CONST_TEXT_STYLES), nullptr), "index < arrsize(s_textStyle)");
}
