// Sound categories from a category file: fields, skipped and duplicate
// names, solo and mute, and the limits that follow the voice headroom.
#include "engine/sound/sndint.h"

#include "vxtest.h"

#include <string>

namespace snd_category_test {

std::wstring WriteCategoryFile(const wchar_t* name, const std::wstring& text) {
    const std::wstring path = TestDataDir() + L"\\" + name;
    std::u16string bytes = u"\xFEFF";
    for (wchar_t c : text)
        bytes += (char16_t)c;
    EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size() * sizeof(char16_t)));
    return path;
}

// Moves the headroom factor to `target` (0 or 1) in one step of `seconds`.
void Headroom(bool full, float seconds) { SndCategoriesUpdate(full ? 0 : 32, 32, seconds); }

class SndCategories : public ::testing::Test {
protected:
    void SetUp() override { Headroom(true, 100.0f); }
    void TearDown() override {
        SndCategoriesFree();
        SndLoadCategories(L"");
        Headroom(true, 100.0f);
    }
};

TEST_F(SndCategories, TheFileDefinesFieldsAndLimitsFollowTheHeadroom) {
    SndLoadCategories(WriteCategoryFile(L"cats.ini",
                                        L"[default]\r\nMinSounds=4\r\nMaxSounds=8\r\n"
                                        L"[music]\r\nVolume=-300\r\nEffects=-2000\r\nMinSounds=1\r\nMaxSounds=2\r\n"
                                        L"SoundType=3\r\n3DMode=2\r\n"
                                        L"[footsteps]\r\nVolume=-100\r\n"
                                        L"[stepj]\r\nVolume=-50\r\n"
                                        L"[stepk]\r\nVolume=-70\r\n"
                                        L"[quiet]\r\nMute=1\r\n")
                          .c_str());
    SndCategory* music = SndCategoryFind(SND_KEY_CATEGORY_MUSIC);
    EXPECT_STREQ("music", music->GetName());
    EXPECT_EQ(-300, music->GetVolume());
    EXPECT_EQ(-2000, music->GetEffects());
    EXPECT_EQ(3u, music->GetSoundType());
    EXPECT_EQ(2u, music->Get3dMode());
    EXPECT_EQ(2u, music->GetLimit());

    SndCategory* def = SndCategoryFind(SND_KEY_CATEGORY_DEFAULT);
    EXPECT_EQ(-10000, def->GetEffects());  // the file's default send
    EXPECT_EQ(8u, def->GetLimit());
    // A name of eight characters is skipped: its sounds take the default.
    EXPECT_EQ(def, SndCategoryFind(SndMakeKey("footsteps")));
    // Two names of one key: the later section wins.
    SndCategory* step = SndCategoryFind(SndMakeKey("stepj"));
    EXPECT_EQ(-70, step->GetVolume());
    EXPECT_STREQ("stepk", step->GetName());
    EXPECT_EQ(0u, SndCategoryFind(SndMakeKey("quiet"))->GetLimit());

    // Headroom 0.6: 4 + 4 x 0.6 = 6.4 -> 6; 0.65 gives 6.6 -> 7, within one
    // of 6, so 6 stays; a full headroom gives 8.
    Headroom(false, 0.8f);
    EXPECT_FLOAT_EQ(0.6f, SndCategoryGetHeadroom());
    EXPECT_EQ(6u, def->GetLimit());
    Headroom(true, 1.0f / 0.6f);
    EXPECT_NEAR(0.65f, SndCategoryGetHeadroom(), 1e-5f);
    EXPECT_EQ(6u, def->GetLimit());
    Headroom(true, 100.0f);
    EXPECT_EQ(8u, def->GetLimit());
    EXPECT_EQ(0u, SndCategoryFind(SndMakeKey("quiet"))->GetLimit());

    def->AddPlaying();
    def->AddPlaying();
    def->RemovePlaying();
    EXPECT_EQ(1u, def->GetPlaying());
}

TEST_F(SndCategories, OneSoloSilencesTheOthers) {
    SndLoadCategories(WriteCategoryFile(L"solo.ini", L"[default]\r\n[voice]\r\nSolo=1\r\nMaxSounds=3\r\nMinSounds=3\r\n")
                          .c_str());
    EXPECT_EQ(0u, SndCategoryFind(SND_KEY_CATEGORY_DEFAULT)->GetLimit());
    EXPECT_EQ(3u, SndCategoryFind(SndMakeKey("voice"))->GetLimit());
    Headroom(true, 1.0f);
    EXPECT_EQ(0u, SndCategoryFind(SND_KEY_CATEGORY_DEFAULT)->GetLimit());
}

TEST_F(SndCategories, WithoutAFileCategoriesMoveBetweenFourAndTwelve) {
    SndLoadCategories((TestDataDir() + L"\\missing.ini").c_str());
    SndCategory* made = SndCategoryFind(SndMakeKey("birds"));
    EXPECT_EQ(made, SndCategoryFind(SND_KEY_CATEGORY_DEFAULT));
    EXPECT_EQ(8u, made->GetLimit());
    EXPECT_EQ(0, made->GetVolume());
    Headroom(true, 1.0f);
    EXPECT_EQ(12u, made->GetLimit());
    Headroom(false, 100.0f);
    EXPECT_EQ(4u, made->GetLimit());

    // A file without a default section: the made default never gets a voice.
    SndCategoriesFree();
    SndLoadCategories(WriteCategoryFile(L"nodefault.ini", L"[music]\r\n").c_str());
    EXPECT_EQ(0u, SndCategoryFind(SndMakeKey("birds"))->GetLimit());
}

}  // namespace snd_category_test
