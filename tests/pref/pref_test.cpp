// Preferences: clamps, enums, broadcasts, delayed flushes and the local profile.
#include "preftest.h"

#include "base/os/win32/ossysdesc.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/pref/pref.h"
#include "engine/frame/frplace.h"

namespace {

// Drives the preference store through its public calls and checks three results: the value read
// back, the broadcasts collected in m_broadcasts, and the profile text in the archive. The order
// within a test matters, because broadcasts pile up until cleared and a pending write depends on
// how much time Tick has passed since earlier changes. Tests that look for a second write delete
// the profile first, so that its return proves the write. The last two tests run without the
// fixture, on the graphics defaults and on misuse.
uint32_t UserLanguage() { return (uint32_t)OsGetUserLanguage(); }

}  // namespace

TEST_F(PrefTest, ValuesPassTheirRowsRulesAndAlwaysBroadcast) {
    const uint32_t user = UserLanguage();
    // The text language expected when a row falls back to the system's: 0 to 10 and 17 stand,
    // except 7, and the rest become 0. So 12 gives 0, 17 gives 17.
    const uint32_t userText = (user != 17 && user > 10) || user == 7 ? 0 : user;
    // Audio accepts a smaller set, 0 to 5 and 7; a system language of 10 gives 0 here but 10 for
    // text.
    const uint32_t userAudio = user <= 5 || user == 7 ? user : 0;
    const struct {
        unsigned pref;
        uint32_t value;
        uint32_t stored;
        bool     logged;
    } cases[] = {
        {PREF_VALUE_SCREEN_SIZE_X, 600, 640, false},   // below "at least 640": the lower bound
        {PREF_VALUE_SCREEN_SIZE_X, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {PREF_VALUE_INVENTORY_BAG, 9, 0, true},        // the lower bound, not the upper
        {PREF_VALUE_INVENTORY_BAG, 5, 5, false},
        {PREF_VALUE_FLOATER_SCALE, 101, 0, true},
        {PREF_VALUE_CAMERA_FOV, 49, 50, false},
        {PREF_VALUE_CAMERA_FOV, 101, 50, false},
        {PREF_VALUE_CAMERA_FOV, 100, 100, false},
        {PREF_VALUE_WINDOW_POS_X, 0x80000000, 0, false},  // negative counts as too large
        {PREF_VALUE_LANGUAGE, 17, 17, false},
        {PREF_VALUE_LANGUAGE, 7, 0, true},              // not a chat language
        {PREF_VALUE_LANGUAGE, 3, 3, false},
        {PREF_VALUE_LANGUAGE, 11, userText, userText != 11},
        {PREF_VALUE_LANGUAGE_AUDIO, 7, 7, false},
        {PREF_VALUE_LANGUAGE_AUDIO, 6, userAudio, true},
        {PREF_VALUE_VOTE, 0xDEADBEEF, 0xDEADBEEF, false},  // any value
        {PREF_VALUE_DISTRICT_LANGUAGE, 0x12345678, 0x12345678, false},  // no clamp at all
        {PREF_VALUE_CLOCK_MODE, 3, 0, true},
    };
    for (const auto& c : cases) {
        // Opened before the set and anew for each row, so the line looked for below comes from
        // this row's own call.
        LogLines log;
        m_broadcasts.clear();
        PrefSetValue(c.pref, c.value);
        EXPECT_EQ(PrefGetValue(c.pref), c.stored) << c.pref << " " << c.value;
        wchar_t line[128];
        // The line carries the stored result too, so bag value 9 must be logged with "value: 9,
        // clamped: 0". Rows with logged false may still change the value: 600 becomes 640
        // silently.
        swprintf(line, 128, L"Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", c.pref,
                 c.value, c.stored);
        EXPECT_EQ(log.Has(line), c.logged) << c.pref << " " << c.value;
        // Set again: unchanged, broadcast all the same.
        PrefSetValue(c.pref, c.stored);
        // Broadcasts carry the stored value, not the requested one: asking for width 600 sends
        // 640, and setting 640 again sends 640 once more.
        Broadcast sent = {PREF_MSG_VALUE, c.pref, c.stored};
        EXPECT_EQ(m_broadcasts, (std::vector<Broadcast>{sent, sent})) << c.pref;
    }
}

TEST_F(PrefTest, EnumsSelectByMappedValueAndFlagsByTruth) {
    // UiScale's table is 0xFFFFFFFF, 0, 1, 2 and it starts at the index of 0.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3u);
    // Value 2 sits at index 3 of the table, and the broadcast carries that index. The repeated
    // call selects the same index and sends nothing.
    PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 77);  // unknown: index 0
    // The getter maps the index back through the table, so the fallback to index 0 reads as
    // 0xFFFFFFFF, not 0.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0xFFFFFFFFu);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 0xFFFFFFFF);  // index 0 already: nothing

    // The raw 5 goes out in the broadcast, but a change is judged by truth, so the 1 that follows
    // counts as the same state.
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 5);
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 1);  // still true: nothing
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 0);
    // Six enum and flag changes were tried after the first of each kind, two of them real;
    // comparing the whole list checks order as well as payloads.
    EXPECT_EQ(m_broadcasts, (std::vector<Broadcast>{{PREF_MSG_ENUM, PREF_ENUM_UI_SCALE, 3},
                                                    {PREF_MSG_ENUM, PREF_ENUM_UI_SCALE, 0},
                                                    {PREF_MSG_FLAG, PREF_FLAG_AUTO_HIDE_UI, 5},
                                                    {PREF_MSG_FLAG, PREF_FLAG_AUTO_HIDE_UI, 0}}));

    // Strings: capped, compared without case where the row says so, never broadcast.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring(300, L'q').c_str());
    // 300 characters go in and the first PREF_STRING_MAX_CHARS stay; the excess is cut rather than
    // the whole string refused.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), std::wstring(PREF_STRING_MAX_CHARS, L'q'));
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Orla Venn");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"ORLA VENN");
    // The second spelling equals the first without case, so the stored one is not replaced. The
    // email row below compares with case and does take the new spelling.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"Orla Venn");
    PrefSetString(PREF_STRING_EMAIL, L"a@b");
    PrefSetString(PREF_STRING_EMAIL, L"A@B");
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), L"A@B");
    // Still the four broadcasts from the enums and flags: none of the string changes added one.
    EXPECT_EQ(m_broadcasts.size(), 4u);
}

TEST_F(PrefTest, ChatFilterLevelIsTwoFlags) {
    const struct {
        unsigned level;
        uint32_t none, light;
    } cases[] = {{2, 1, 0}, {0, 0, 1}, {1, 0, 0}, {3, 0, 0}};
    // The row order matters: level 0 after level 2 must clear the "none" flag as well as set
    // "light", and level 1 must then clear "light".
    for (const auto& c : cases) {
        PrefSetChatFilterLevel(c.level);
        // Levels 1 and 3 both leave the two flags at 0, so the flags alone cannot tell them apart
        // and a 3 reads back as 1.
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_FILTER_NONE), c.none) << c.level;
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_FILTER_LIGHT), c.light) << c.level;
        // Without a login there is no home territory to force level 3.
        EXPECT_EQ(PrefGetChatFilterLevel(), c.level == 3 ? 1 : c.level) << c.level;
    }
}

TEST_F(PrefTest, WindowsCompareRoundedAndConvertToPlacements) {
    EXPECT_TRUE(PrefGetWindowDefault(0));
    EXPECT_TRUE(PrefGetWindowVisible(0));   // open by default
    EXPECT_FALSE(PrefGetWindowVisible(51));
    // 0.4 and -0.4 both round to 0, which makes this record match window 0's default flags and
    // position.
    PrefWindow w = {PREF_WINDOW_OPEN | PREF_WINDOW_ANCHOR_0, 0.4f, -0.4f, 0, 0};
    PrefSetWindow(0, w);  // equal after rounding: no change
    EXPECT_TRUE(m_broadcasts.empty());
    PrefSetWindowVisible(0, false);
    EXPECT_FALSE(PrefGetWindowVisible(0));
    // Closing the window is enough to make it differ from its default, even though its position
    // never moved.
    EXPECT_FALSE(PrefGetWindowDefault(0));
    PrefResetWindow(0);
    // Closing leaves only the anchor bit in the flags; the reset restores the default flags, sent
    // as 3.
    EXPECT_EQ(m_broadcasts, (std::vector<Broadcast>{{PREF_MSG_WINDOW, 0, PREF_WINDOW_ANCHOR_0},
                                                    {PREF_MSG_WINDOW, 0, 3}}));

    // Four different coordinates expose any mix-up in their order: a and c take the first and
    // third, while b takes the fourth (40) and d the second (20).
    FramePlacement placement = {0x01 | 0x04 | 0x10, {10, 20, 30, 40}};
    PrefWindow record;
    PrefWindowFromPlacement(51, &placement, &record);
    EXPECT_EQ(record.flags, PREF_WINDOW_ANCHOR_0 | PREF_WINDOW_ANCHOR_2 | PREF_WINDOW_ANCHOR_4);
    EXPECT_EQ(record.a, 10);
    EXPECT_EQ(record.b, 40);
    EXPECT_EQ(record.c, 30);
    EXPECT_EQ(record.d, 20);
    FramePlacement back;
    // The way back must undo that swap, so the coordinates are compared byte for byte with the
    // originals.
    PrefWindowToPlacement(&record, &back);
    EXPECT_EQ(back.anchors, placement.anchors);
    EXPECT_EQ(memcmp(back.coord, placement.coord, sizeof(back.coord)), 0);
}

TEST_F(PrefTest, TenChangesWithinThreeSecondsGiveOneWrite) {
    ASSERT_FALSE(ProfileExists());
    for (int i = 0; i < 10; ++i) {
        // Alternating 1 and 0 makes every pass a real change, so each one has the chance to push
        // the deadline back.
        PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, i & 1 ? 0 : 1);
        PrefSetValue(PREF_VALUE_VOL_MUSIC, i);
        // Nine steps of 300 and one of 299 make 2999 ms since the first change, though only 299
        // since the last. The delay therefore runs from the first change.
        Tick(i < 9 ? 300 : 299);
    }
    EXPECT_FALSE(ProfileExists()) << "2999 ms after the first change";
    Tick(1);
    ASSERT_TRUE(ProfileExists()) << "3000 ms after the first change";
    // The flush writes the state at the time of writing, so it holds the last value, 9, not the
    // one that started the timer.
    EXPECT_NE(ProfileText().find(L"VolMusic=9"), std::wstring::npos);
    DeleteProfile();
    Tick(60000);
    EXPECT_FALSE(ProfileExists()) << "one write only";
}

TEST_F(PrefTest, TheShorterDelayWinsAndWindowsWaitThirtySeconds) {
    // Window 70 is the local one.
    PrefSetWindowVisible(70, true);
    // 30000 ms in all for a window change by itself, against 3000 for flags and values.
    Tick(29999);
    EXPECT_FALSE(ProfileExists());
    Tick(1);
    EXPECT_TRUE(ProfileExists());
    DeleteProfile();

    // A window change, then a flag change: 3 s after the flag.
    PrefSetWindowVisible(70, false);
    // The flag's 3 seconds replace the longer wait already running, and the single write covers
    // both changes.
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 0);
    Tick(2999);
    EXPECT_FALSE(ProfileExists());
    Tick(1);
    EXPECT_TRUE(ProfileExists());
    DeleteProfile();

    // A flag change 10 s after a window change is already overdue: next pass.
    PrefSetWindowVisible(70, true);
    Tick(10000);
    EXPECT_FALSE(ProfileExists());
    // Reverses the 0 set above, so it is a real change. Its 3 seconds count from the window change
    // 10 seconds ago, which is why Tick(0) is enough.
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 1);
    Tick(0);
    EXPECT_TRUE(ProfileExists());
}

TEST_F(PrefTest, AFailedWriteStaysDirtyUntilAWriteSucceeds) {
    // With the archive off, the flush at 3000 ms runs and fails, and the change must stay marked
    // as unsaved.
    SetArchive(false);
    {
        LogLines log;
        PrefSetValue(PREF_VALUE_VOL_UI, 33);
        Tick(3000);
        EXPECT_TRUE(log.Has(L"Failed to write preferences file to archive."));
    }
    SetArchive(true);
    // Bringing the archive back does not write anything by itself; something has to ask for a
    // flush.
    EXPECT_FALSE(ProfileExists());
    PrefFlushLocal();  // the shutdown writes what the failed flush could not
    ASSERT_TRUE(ProfileExists());
    EXPECT_NE(ProfileText().find(L"VolUi=33"), std::wstring::npos);
    DeleteProfile();
    PrefFlushLocal();  // clean now: nothing more to write
    EXPECT_FALSE(ProfileExists());

    // Or the next change's flush.
    SetArchive(false);
    PrefSetValue(PREF_VALUE_VOL_UI, 34);
    Tick(3000);
    SetArchive(true);
    // An unrelated flag starts a new timer, and its flush writes the whole local profile,
    // including the 34 that failed before.
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    Tick(3000);
    EXPECT_NE(ProfileText().find(L"VolUi=34"), std::wstring::npos);
}

TEST_F(PrefTest, LocalPreferencesRoundTripThroughTheArchive) {
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
    PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, 4);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 0xFFFFFFFF);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
    PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, 0x38000);
    PrefSetValue(PREF_VALUE_SEALED_SEED, 0xFEEDF00D);
    PrefSetString(PREF_STRING_EMAIL, L"orla@vexholm.invalid");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Orla, of the Reach");
    // Account preferences are not kept locally.
    PrefSetFlag(0, 1);
    Tick(3000);
    ASSERT_TRUE(ProfileExists());
    // Taken before Restart, which reloads the store from the profile and would lose this state.
    PrefState before = PrefState::Take();

    Restart();
    PrefState after = PrefState::Take();
    EXPECT_EQ(after.flags[0], 0u);
    // Puts back the one expected difference, so that the empty Diff covers all the rest.
    after.flags[0] = 1;
    EXPECT_EQ(before.Diff(after), "");

    // With prefresetlocal the profile is ignored, and overwritten by the next flush.
    ParamParseCommandLineText(L"-prefresetlocal");
    Restart();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1024u);
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), L"");
    // A change is needed to start a flush at all. That flush writes the defaults in memory too, so
    // width 1024 replaces the saved 1920.
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 10);
    Tick(3000);
    EXPECT_NE(ProfileText().find(L"ScreenSizeX=1024"), std::wstring::npos);
}

TEST_F(PrefTest, ABadProfileKeepsItsDefaults) {
    wchar_t path[3];
    FileIdToPath(3, path);
    HFile file = FileOpenPath(path, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    // Starts with a UTF-16 byte order mark. Enum lines hold table indices, not values: UiScale=3
    // means the fourth entry, which is 2.
    const wchar_t text[] = L"\xFEFF[Prefs]\r\nMultiSample=99\r\nUiScale=3\r\nInventoryBag=77\r\nScreenSizeY=12\r\n"
                           L"Windowed=7\r\nEmail=" L"x\r\n";
    // Leaves out the two bytes of the terminating null, so it does not become part of the profile.
    FileWrite(file, text, sizeof(text) - 2);
    HandleClose(file);
    Restart();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 0u);  // index past the table: kept
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_INVENTORY_BAG), 0u);
    // Numbers from the file pass the same clamps as set calls: 12 is raised to 480, and the bag's
    // 77 falls to 0.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 480u);
    // A flag from the file is reduced to its truth, so 7 loads as 1.
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), L"x");
}

TEST(PrefGraphics, DefaultsFollowTheDevice) {
    const uint32_t P = 0x100, S = 0x8000, F = 0x800000;
    const uint64_t MB = 1 << 20;
    const struct {
        uint32_t caps;
        uint64_t memory;
        int32_t  countA, countB;
        PrefGraphicsDefaults want;  // multiGpu, postProcess, reflections, shadow, terrain, textureLod
    } cases[] = {
        {0, 0, 1, 1, {0, 0, 0, 1, 1, 2}},
        {P | S | F, 256 * MB, 2, 2, {1, 1, 3, 2, 3, 0}},
        {P | S | F, 256 * MB, 1, 1, {0, 1, 2, 2, 3, 0}},
        {P | S | F, 256 * MB, 1, 0, {0, 1, 1, 1, 3, 0}},
        {P | S | F, 256 * MB, 0, 0, {0, 0, 1, 1, 1, 0}},
        {P | S, 64 * MB, 2, 1, {0, 0, 2, 2, 3, 0}},        // no F: one GPU, no post-processing
        {P | S | F, 63 * MB + MB / 2, 1, 1, {0, 1, 2, 2, 3, 0}},  // rounds up to 64 MB
        {P | S | F, 63 * MB + MB / 2 - 1, 1, 1, {0, 0, 2, 2, 3, 0}},
        {P | F, 32 * MB, 1, 1, {0, 0, 2, 1, 2, 0}},        // not above 32 MB: shadows 1, terrain 2
        {P, 31 * MB, 1, 1, {0, 0, 0, 1, 2, 0}},            // under 32 MB: no reflections
        {P, 16 * MB, 1, 1, {0, 0, 0, 1, 2, 1}},
        {P, 15 * MB, 1, 1, {0, 0, 0, 1, 1, 1}},
        {P, 9 * MB, 1, 1, {0, 0, 0, 1, 1, 1}},
        {P, 8 * MB, 1, 1, {0, 0, 0, 1, 1, 2}},
        {S | F, 512 * MB, 2, 2, {1, 1, 0, 2, 1, 0}},       // no P: no reflections, terrain 1
    };
    // Neighbouring rows isolate one input: at 256 MB, going from counts 1/1 to 1/0 lowers
    // reflections and shadow quality from 2 to 1 and leaves the other four fields alone.
    for (const auto& c : cases) {
        PrefGraphicsDefaults got;
        PrefGraphicsDefaultsFrom(c.caps, c.memory, c.countA, c.countB, &got);
        // Compares all six fields at once and prints them on a mismatch. The memory is printed in
        // whole megabytes, so both rows near 63.5 MB show as 63.
        EXPECT_EQ(memcmp(&got, &c.want, sizeof(got)), 0)
            << std::hex << c.caps << std::dec << " " << c.memory / MB << " MB " << c.countA << "/" << c.countB
            << ": " << got.multiGpu << got.postProcess << got.reflections << got.shadowQuality
            << got.terrainQuality << got.textureLod;
    }
    // Without a device the adapter is unknown: the modest choices.
    PrefGraphicsDefaults none;
    PrefSetGraphicsDefaults(false, &none);
    // The same result as the first row above, with no caps and no memory.
    PrefGraphicsDefaults modest = {0, 0, 0, 1, 1, 2};
    EXPECT_EQ(memcmp(&none, &modest, sizeof(none)), 0);
}

// Without the fixture: the child of a death test needs no archive or context.
TEST(PrefDeath, MisuseAsserts) {
    PrefResetForTest();  // uninitialised again after an earlier test or run
    EXPECT_ASSERTION(PrefGetValue(0), "s_initialized");
    // Initialises within the statement, so the range check is what fires rather than the
    // s_initialized one. PREF_FLAGS is the first index past the end.
    EXPECT_ASSERTION({ PrefInitialize(); PrefGetFlag(PREF_FLAGS); }, "pref < PREF_FLAGS");
    EXPECT_ASSERTION({ PrefInitialize(); PrefSetWindow(PREF_WINDOWS, PrefWindow{}); }, "pref < PREF_WINDOWS");
    // Leaves the store uninitialised for whichever test runs next.
    PrefResetForTest();
}
