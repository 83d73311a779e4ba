// Titles and hot-key texts: stored coded, shown once the text module has
// decoded them from the string files of a test archive.
#include "framefixture.h"

#include "../text/stringwriter.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include <windows.h>

#include <string>

namespace title_test {

constexpr uint32_t kFile = 6201;  // strings 0 to 3

void NoDownload(uint32_t) {}

class FrameTitle : public FrameTest {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"frametitles.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }

    void SetUp() override {
        m_saved = PropContextGet();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        FrameTest::SetUp();
        ArchiveDeleteFile(s_archive, kFile);
        TextSetDownloadFunc(NoDownload, 4);
        TextSetLanguageFiles(0, 1, &kFile);
    }
    void TearDown() override {
        FrameTest::TearDown();
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
    }

    static void WriteStrings() {
        std::string data = StringFileOf({StringRecordPlain(L"Ledger"), StringRecordPlain(L"Satchel of Brannoch"),
                                         StringRecordPlain(L"Tidewarden's Map"), StringRecordPlain(L"Alt+M")});
        HFile file = FileOpenStream(s_archive, kFile, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), (uint32_t)data.size());
        HandleClose(file);
    }
    // Steps of the text module's clock until pred holds; the title is
    // checked at every step.
    template <class Pred, class Each> static bool Pump(Pred pred, Each each) {
        for (int i = 0; i < 5000; ++i) {
            each();
            if (pred())
                return true;
            TextUpdate(128);
            Sleep(1);
        }
        return pred();
    }

    static HArchive s_archive;
    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

HArchive FrameTitle::s_archive = nullptr;

TEST_F(FrameTitle, TitlesAreEmptyUntilDecodedAndAReplacedOneNeverShows) {
    FrameId f = Lone(), g = Lone();
    EXPECT_STREQ(FrameGetTitleText(f), L"");
    FrameSetHotkeyText(f, TextEncode(3));
    EXPECT_STREQ(FrameGetTitleText(f), L"") << "a hot-key text but no title";
    FrameSetTitle(f, TextEncode(1));
    EXPECT_STREQ(FrameGetTitleText(f), L"");
    // Replaced while the first is still being decoded.
    FrameSetTitle(f, TextEncode(2));
    FrameSetTitle(g, TextEncode(1));
    WriteStrings();
    bool sawOld = false;
    ASSERT_TRUE(Pump([&] { return *FrameGetTitleText(f) && *FrameGetHotkeyText(f) && *FrameGetTitleText(g); },
                     [&] { sawOld |= std::wstring(FrameGetTitleText(f)) == L"Satchel of Brannoch"; }));
    EXPECT_FALSE(sawOld);
    EXPECT_STREQ(FrameGetTitleText(f), L"Tidewarden's Map");
    EXPECT_STREQ(FrameGetHotkeyText(f), L"Alt+M");
    EXPECT_STREQ(FrameGetTitleText(g), L"Satchel of Brannoch");
    for (int i = 0; i < 4; ++i)
        TextUpdate(128);
    EXPECT_STREQ(FrameGetTitleText(f), L"Tidewarden's Map");

    // Cached strings decode at once; after a change of font set every title
    // is decoded again, hot-key texts are kept.
    FrameSetTitle(f, TextEncode(0));
    EXPECT_STREQ(FrameGetTitleText(f), L"Ledger");
    FrameSetFontSet(1, 0);
    EXPECT_STREQ(FrameGetTitleText(f), L"Ledger");
    EXPECT_STREQ(FrameGetTitleText(g), L"Satchel of Brannoch");
    EXPECT_STREQ(FrameGetHotkeyText(f), L"Alt+M");
    FrameSetFontSet(0, 0);

    // A coded string that is not valid (no text id) is refused: no title.
    const wchar_t broken[] = {0x0001, 0};
    FrameSetTitle(g, broken);
    EXPECT_STREQ(FrameGetTitleText(g), L"");
}

}  // namespace title_test
