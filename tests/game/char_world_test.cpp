// The character client's world state driven by server messages through the
// game protocol's codec: quests and objectives, map exploration, markers and
// completion bits, statistics and titles, server texts and dialogue.
#include "gameharness.h"
#include "charmapcode.h"

#include "vx/char/chardata.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"

#include "engine/text/text.h"

#include <cmath>
#include <random>

using namespace game;
using namespace game::charmsg;

namespace {

// Drives the character client's world state with encoded server messages and checks it from two
// sides: the getters, which show what was stored, and the record, which lists in order the UI
// messages, requests and other outside calls that were made. Both record.Take() and Log() hand
// over what has gathered and empty it, so a check covers just the steps since the previous one,
// and a test that skips a Take sees older entries in the next. The fixture's helpers bind a
// controlled character, send an exploration bitmap in pieces and copy the stored bitmap out for
// comparison.
class CharWorldTest : public GameTest {
protected:
    // A short coded text of its own for each n.
    static std::wstring Text(uint32_t n) { return TextEncode(600 + n); }

    // Whether the log lines since the last look hold the text (they are taken).
    bool LogHas(const char* text) { return Log().find(text) != std::string::npos; }

    // Player 5 is this client's, bound to its character agent 12.
    void Controlled(uint32_t appearance = 0) {
        links->playerId = 5;
        CreateCharacter(12, CHAR_CLASS_PLAYER_BASE + 5);
        Send(PlayerCharacter(5, 12, appearance, 0, 0, L"Ilsa Vantreed"));
        // Creating and binding the character leaves records of its own; dropping them lets a test
        // compare its list from the first message it sends.
        record.Take();
    }

    // The exploration bitmap as the server sends it: message 138, then the
    // coded bytes in pieces of at most 64 words of 137.
    void SendMap(uint32_t width, uint32_t height, const std::vector<uint8_t>& coded, std::mt19937* random = nullptr) {
        // The size announced is in bytes although the data travels in words, so the receiver can
        // tell how much of the last word counts.
        Send(Words(138, { width, height, (uint32_t)coded.size() }));
        std::vector<uint32_t> words = charmap::Words(coded);
        for (size_t at = 0; at < words.size();) {
            // With a generator the pieces are 1 to 64 words long, which puts the cuts at changing
            // places inside runs and band headers; without one they are 64. The next line shortens
            // the last piece to the words that are left.
            size_t piece = random ? 1 + (*random)() % 64 : 64;
            piece = std::min(piece, words.size() - at);
            Send(MsgBuilder(137).Array(std::vector<uint32_t>(words.begin() + at, words.begin() + at + piece), 64));
            at += piece;
        }
    }

    // Returns a copy, so a bitmap taken earlier can still be compared after later messages have
    // changed the client's own array.
    std::vector<uint32_t> MapBits() {
        const TArray<uint32_t>& bits = CharCliMapGetBits();
        return std::vector<uint32_t>(bits.begin(), bits.end());
    }
};

}  // namespace

// ---- Quests and objectives ------------------------------------------------------------------

TEST_F(CharWorldTest, QuestLogFlow) {
    Send(QuestAdd(7, 100, 200, 33, 0x10, Text(1).c_str(), 9));
    Send(QuestAdd(3, 5, 6, 34, 0x20, Text(2).c_str()));
    // 72 for a known quest keeps its flags and makes it active again.
    Send(QuestAdd(7, 110, 210, 35, 0x40, Text(3).c_str()));
    // 79 for a known quest replaces its flags and leaves the active quest.
    Send(QuestAddUnplaced(3, 0x80, Text(4).c_str()));
    // The message for a repeated 72 carries the flags just received (0x40, shown as 64), although
    // the stored flags stay 0x10, as checked below. An unplaced quest reports 877 where the others
    // have their map id.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui QuestAdded 7 33 16 placed", "ui QuestAdded 3 34 32 placed",
                                 "ui QuestAdded 7 35 64 placed", "ui QuestAdded 3 877 128 unplaced" }));
    // Quest 7 was added first but comes out after 3. The iterator must start at 0, and 0xFFFFFFFF
    // marks the end.
    unsigned it = 0;
    EXPECT_EQ(CharCliQuestEnum(&it), 3u);
    EXPECT_EQ(CharCliQuestEnum(&it), 7u);
    EXPECT_EQ(CharCliQuestEnum(&it), 0xFFFFFFFFu);
    CharQuestInfo info;
    CharCliQuestGetInfo(7, &info);
    EXPECT_EQ(info.name, Text(3));
    EXPECT_STREQ(info.secondText, L"");
    EXPECT_EQ(info.flags, 0x10u);
    CharCliQuestGetInfo(3, &info);
    EXPECT_EQ(info.flags, 0x80u);
    uint32_t active = 0, mapId = 0;
    MapPoint position;
    // The first 72 for quest 3 had taken the active place from 7; the second 72 for 7 took it back
    // and also replaced its position and map, hence 110 and 35 in place of 100 and 33.
    EXPECT_EQ(CharCliQuestGetActive(&active, &position, &mapId), 1);
    EXPECT_EQ(active, 7u);
    EXPECT_EQ(position.x, 110.0f);
    EXPECT_EQ(mapId, 35u);

    // Details: none before 75; 83 before 75 changes nothing.
    CharQuestDetails details;
    EXPECT_EQ(CharCliQuestGetDetails(7, &details), 0);
    Send(IdText(83, 7, Text(5).c_str()));
    EXPECT_TRUE(record.Take().empty());
    Send(QuestDescription(7, Text(6).c_str(), Text(7).c_str()));
    Send(IdText(83, 7, Text(8).c_str()));
    // The 83 sent after the description replaces the objectives text alone; the description from
    // 75 stays.
    ASSERT_EQ(CharCliQuestGetDetails(7, &details), 1);
    EXPECT_EQ(details.description, Text(6));
    EXPECT_EQ(details.objectivesText, Text(8));
    EXPECT_EQ(details.detailValue, 0u);
    Send(QuestPosition(76, 3, 1, 2, 40));   // marker
    Send(QuestPosition(80, 3, 1, 2, 41));   // moved, not active: no message
    Send(QuestPosition(80, 7, 1, 2, 42));   // moved, active
    Send(QuestPosition(82, 3, 8, 9, 43));   // activated
    // Five messages for six sends, as moving the inactive quest 3 is silent. The flags have grown
    // by bits the client sets itself: the description adds 1 to quest 7 (0x10 becomes 17) and the
    // marker adds 2 to quest 3 (0x80 becomes 130).
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui QuestDescription 7 35 17 placed", "ui QuestDescription 7 35 17 placed",
                                 "ui QuestMarkerSet 3 40 130 placed", "ui QuestActiveChanged 7 42 17 placed",
                                 "ui QuestUpdated 3 43 130 placed" }));

    // Completing the active quest leaves none active and sets its bit;
    // removing an unknown quest still tells the windows.
    Send(Words(73, { 3 }));
    Send(Words(81, { 99 }));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui QuestRemoved 3", "ui QuestRemoved 99" }));
    EXPECT_TRUE(CharCliQuestGetCompletedBits().Test(3));
    // The outputs are written even though the answer is 0: id 0, an infinite position and
    // CHAR_NO_MAP. Quest 7 is still in the log but does not move up to active.
    EXPECT_EQ(CharCliQuestGetActive(&active, &position, &mapId), 0);
    EXPECT_EQ(active, 0u);
    EXPECT_TRUE(std::isinf(position.x));
    EXPECT_EQ(mapId, CHAR_NO_MAP);
}

TEST_F(CharWorldTest, UnknownQuestsAreLoggedAndIgnored) {
    Send(QuestDescription(50, Text(1).c_str(), Text(2).c_str()));
    EXPECT_TRUE(LogHas("CharCliQuestSetDescription: unknown quest 50"));
    // LogHas takes the lines it searches, so each pass can only be satisfied by the log line of
    // its own message.
    for (uint32_t msgId : { 76u, 80u, 82u }) {
        Send(QuestPosition(msgId, 50, 1, 2, 3));
        EXPECT_TRUE(LogHas("unknown quest 50")) << msgId;
    }
    Send(IdText(83, 50, Text(3).c_str()));
    EXPECT_TRUE(LogHas("CharCliQuestSetObjectivesText: unknown quest 50"));
    // A quest id the completed bits cannot hold (a 512 MB bit array).
    Send(Words(73, { 0xFFFFFFF0 }));
    EXPECT_TRUE(LogHas("quest id 4294967280 refused"));
    // Flag 0x1 is the bit that message 75 turns on once a description is stored. A quest that
    // arrives with it already set, and so without a description behind it, is refused and not
    // added, as the empty enumeration below confirms.
    Send(QuestAddUnplaced(51, CHAR_CHALLENGE_FLAG_DESC_FILLED, Text(1).c_str()));
    EXPECT_TRUE(LogHas("CharCliQuestAddUnplaced: quest 51 with flags 0x1 refused"));
    // The most completed bits the message holds.
    Send(MsgBuilder(74).Array(std::vector<uint32_t>(64, 0xFF), 64));
    // 64 words of 32 bits cover the quest ids 0 to 2047. The refused id above has not enlarged the
    // array.
    EXPECT_EQ(CharCliQuestGetCompletedBits().WordCount(), 64u);
    unsigned it = 0;
    EXPECT_EQ(CharCliQuestEnum(&it), 0xFFFFFFFFu);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(CharWorldTest, QuestRequests) {
    Send(QuestAdd(7, 100, 200, 33, 0, Text(1).c_str()));
    Send(QuestAddUnplaced(8, 0, Text(2).c_str()));
    record.Take();
    // Abandoning only sends the request. The quest stays in the log until the server removes it,
    // which is why it can still be made active three lines further down with its map 33.
    CharCliQuestAbandon(7);
    CharCliQuestRequestDetails(8);
    CharCliQuestSetActive(8);  // no position: no UI message, the flag 1
    CharCliQuestSetActive(7);
    CharCliQuestClearActive();
    // Where a change is shown at all, the window is told before the request goes out: the client
    // does not wait for the server's answer. The last number of request 18 is 1 for quest 8, which
    // has no position, and 0 for quest 7.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "send 15 7", "send 16 8", "send 18 8 1",
                                                         "ui QuestActiveChanged 7 33 0 placed", "send 18 7 0",
                                                         "ui QuestActiveCleared", "send 17" }));
    uint32_t mapId = 0;
    // Outputs that are not wanted may be null. mapId starts at 0 so that CHAR_NO_MAP proves it was
    // written.
    EXPECT_EQ(CharCliQuestGetActive(nullptr, nullptr, &mapId), 0);
    EXPECT_EQ(mapId, CHAR_NO_MAP);
}

TEST_F(CharWorldTest, ObjectivesNoticesAndRewards) {
    Send(ObjectiveAdd(4, 1, Text(1).c_str()));
    Send(ObjectiveAdd(2, 0, Text(2).c_str()));
    Send(ObjectiveAdd(4, 0, Text(3).c_str()));  // known: nothing
    Send(Words(187, { 4 }));
    Send(Words(187, { 9 }));  // unknown: nothing
    Send(IdText(188, 2, Text(4).c_str()));
    unsigned it = 0;
    EXPECT_EQ(CharCliObjectiveEnum(&it), 2u);
    EXPECT_EQ(CharCliObjectiveEnum(&it), 4u);
    EXPECT_EQ(CharCliObjectiveEnum(&it), 0xFFFFFFFFu);
    CharObjectiveInfo info;
    CharCliObjectiveGet(4, &info);
    // Completion adds its bit to the state the objective came with; the repeated 187-style add
    // with state 0 has not overwritten the 1.
    EXPECT_EQ(info.state, 1u | CHAR_OBJECTIVE_DONE);
    EXPECT_EQ(info.text, Text(1));
    CharCliObjectiveGet(2, &info);
    EXPECT_EQ(info.text, Text(4));

    Send(Words(77, { 0, 0, 0 }));
    Send(Words(107, { 1, 2, 3 }));
    Send(Words(149, { 7, 6, 0, 8, 9 }));
    Send(Words(149, { 1, 2, 0, 8, 0 }));
    Send(Words(250, { 12, 5, 6 }));
    // 151 only gathers rewards and records nothing by itself. The next 150 shows everything
    // gathered and empties the list, so the second 150 reports a count of 0.
    Send(Words(151, { 1, 10, 11, 12 }));
    Send(Words(151, { 2, 20, 21, 22 }));
    Send(IdText(150, 2, Text(5).c_str()));
    Send(IdText(150, 9, Text(5).c_str()));  // the rewards went with the first; a medal out of range
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui ObjectiveAdded 4 1 text", "ui ObjectiveAdded 2 0 text", "ui ObjectiveDone 4",
                                 "ui ObjectiveTextChanged 2", "ui MissionNoticeA 0 null",
                                 "ui MissionNoticeB 1 4 1 3 2", "ui MissionNoticeC 1 2 3 4 0 9 8",
                                 "ui MissionNoticeC 0 2 1 null", "ui CharFlagSet 1 4 5 0 6",
                                 "ui MedalNotice 2 2 { 1 10 11 12 } { 2 20 21 22 }", "ui MedalNotice 0 0" }));
    EXPECT_TRUE(CharCliCharFlagsGet().Test(12));
}

// ---- Exploration ----------------------------------------------------------------------------

TEST_F(CharWorldTest, ExplorationEncoderFollowsTheRunRules) {
    std::vector<uint8_t> bytes;
    charmap::PutLength(&bytes, 300);
    charmap::PutLength(&bytes, 255);
    // A byte of 255 means that the length goes on in the next byte: 300 is 255 + 45. A length of
    // exactly 255 therefore needs a closing 0, or the next run's byte would be added to it.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{ 255, 45, 255, 0 }));
    // Run bytes 0, 5, 10: no cleared cells, 6 set, 11 cleared.
    SendMap(32, 16, { 3, 0, 0, 5, 10 });
    // The leading 3, 0 is the band's byte count, low byte first. The first run is stored as its
    // length because it may be empty; the later ones are stored less one, so 5 means 6 set cells,
    // bits 0 to 5 or 0x3F. Cells that no run reaches stay cleared.
    std::vector<uint32_t> expected(16, 0);
    expected[0] = 0x3F;
    EXPECT_EQ(MapBits(), expected);
    // A byte count of 0: a zeroed map at once.
    Send(Words(138, { 64, 32, 0 }));
    // One word holds 32 cells, so 64 x 32 cells make 64 words. The bits of the smaller map before
    // it are gone.
    EXPECT_EQ(MapBits(), std::vector<uint32_t>(64, 0));
    EXPECT_EQ(CharCliMapGetDims().x, 64u);
    EXPECT_EQ(CharCliMapGetDims().y, 32u);
}

// 200 structured and random bitmaps through the test encoder and the codec,
// in pieces of 1 to 64 words, arrive as they were.
TEST_F(CharWorldTest, ExplorationRoundTrip) {
    struct Case {
        uint32_t width, height;
        std::vector<uint8_t> cells;
    };
    // The fixed seed makes a failing case number repeatable. The same generator also cuts the
    // pieces in SendMap, so an extra draw anywhere changes the cases and cuts after it.
    std::mt19937 random(1234);
    std::vector<Case> cases;
    auto fill = [&](uint32_t width, uint32_t height, auto cell) {
        Case c{ width, height, std::vector<uint8_t>(width * height) };
        // Cells are visited row by row in rising order. The random cases below rely on this,
        // because each of their cells is derived from the one before.
        for (uint32_t i = 0; i < width * height; ++i)
            c.cells[i] = cell(i % width, i / width, i) ? 1 : 0;
        cases.push_back(c);
    };
    fill(32, 16, [](uint32_t, uint32_t, uint32_t) { return false; });
    fill(32, 16, [](uint32_t, uint32_t, uint32_t) { return true; });
    fill(64, 32, [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2; });
    fill(96, 48, [](uint32_t, uint32_t, uint32_t i) { return i == 96 * 48 - 1; });
    // With cell 0 set, the opening cleared run is empty, the one run that may have length 0.
    fill(96, 48, [](uint32_t, uint32_t, uint32_t i) { return i == 0; });
    // Runs of 254, 255, 256 and 300 cells: lengths with and without 255 bytes.
    fill(320, 16, [](uint32_t, uint32_t, uint32_t i) {
        // The runs are 300 cleared, 255 set, 256 cleared, 254 set, 256 cleared and the rest set.
        // Runs after the first are stored less one, so 255 cells fit in the single byte 254, while
        // 256 cells become 255 followed by 0.
        return (i >= 300 && i < 555) || (i >= 811 && i < 1065) || i >= 1321;
    });
    // 40 rows are two bands of 16 rows with 8 rows left over.
    fill(64, 40, [](uint32_t x, uint32_t y, uint32_t) { return x == y; });  // rows past the last band
    fill(32, 8, [](uint32_t, uint32_t, uint32_t) { return true; });         // no whole band
    while (cases.size() < 200) {
        // Widths are whole words of 32 cells, from 32 to 256, the only kind the client accepts.
        // Heights from 1 to 80 include maps below one band and maps with rows left over.
        uint32_t width = 32 * (1 + random() % 8), height = 1 + random() % 80;
        // Runs that flip with a chosen probability, from noise to long stretches.
        double flip = std::vector<double>{ 0.0, 0.001, 0.02, 0.3, 0.5, 1.0 }[random() % 6];
        bool state = random() % 2;
        std::bernoulli_distribution change(flip);
        // The lambda keeps the current cell in state and may flip it each time. A probability of
        // 0.0 gives a map of one value, 1.0 a strict alternation, and those between give runs of
        // varying length.
        fill(width, height, [&](uint32_t, uint32_t, uint32_t) { return state = change(random) ? !state : state; });
    }
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SendMap(c.width, c.height, charmap::Encode(c.cells, c.width, c.height), &random);
        // Nothing is reset between the cases, so a bit left over from the previous map would show
        // up here as well. ASSERT stops at the first wrong case and names it.
        ASSERT_EQ(MapBits(), charmap::Bits(c.cells, c.width, c.height)) << "case " << n;
        ASSERT_EQ(CharCliMapGetDims().x, c.width);
        ASSERT_EQ(CharCliMapGetDims().y, c.height);
    }
    // A refusal or a complaint about the data would have been logged even where the bitmap
    // happened to match.
    EXPECT_EQ(Log(), "");
}

TEST_F(CharWorldTest, HostileExplorationDataIsRefused) {
    Send(Words(138, { 64, 32, 0 }));
    // Kept to show that a refused message leaves the existing map as it was.
    std::vector<uint32_t> before = MapBits();
    // Width 33 is not a whole number of words, and others have an empty or far too large side. 32
    // x 16 is accepted elsewhere, so in the last row only the byte count, one past the limit, is
    // wrong.
    struct {
        uint32_t width, height, bytes;
    } refused[] = {
        { 0, 16, 0 }, { 33, 16, 0 }, { 32, 0, 0 }, { 8192, 16, 0 }, { 32, 0xFFFFFFF0, 0 },
        { 4096, 4096, 0 }, { 0xFFFFFFE0, 0x00000010, 0 }, { 32, 16, CHAR_MAP_INIT_BYTES_MAX + 1 },
    };
    for (const auto& r : refused) {
        Send(Words(138, { r.width, r.height, r.bytes }));
        EXPECT_TRUE(LogHas("CharCliMapInitBegin")) << r.width << " x " << r.height;
        // Nothing is being received: the data that follows is refused too.
        Send(MsgBuilder(137).Array({ 1, 2, 3 }, 64));
        EXPECT_TRUE(LogHas("CharCliMapInitData: 3 words without a map being received"));
        EXPECT_EQ(MapBits(), before);
    }
    // A band whose count runs past the data ends with the data.
    SendMap(64, 32, { 200, 0, 10, 20, 0, 0 });
    // The band claims 200 bytes but only four follow: 10 cleared, 20 + 1 set (cells 10 to 30), 0 +
    // 1 cleared (31) and 0 + 1 set (32).
    std::vector<uint32_t> expected(64, 0);
    expected[0] = 0x7FFFFC00;  // cells 10 to 30
    expected[1] = 0x1;         // cell 32 (then one cleared, the data ends)
    EXPECT_EQ(MapBits(), expected);
    // A run longer than its band stops at the band's end.
    SendMap(32, 32, { 5, 0, 0, 255, 255, 255, 10, 2, 0, 3, 0 });
    // The set run is 255 + 255 + 255 + 10 + 1 = 776 cells, but a band of 16 rows by 32 has 512.
    // The rest must not spill over: band 1 starts afresh with its own byte count 2.
    expected.assign(32, 0);
    for (unsigned w = 0; w < 16; ++w)
        expected[w] = 0xFFFFFFFF;
    expected[16] = 0x8;  // band 1: 3 cleared, then 1 set
    EXPECT_EQ(MapBits(), expected);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(CharWorldTest, ExploringMarksTheCellsAround) {
    Send(Words(139, { 1, 1 }));  // no map yet: nothing
    EXPECT_TRUE(record.Take().empty());
    Send(Words(138, { 64, 32, 0 }));
    Send(Words(139, { 0, 0 }));
    Send(Words(139, { 63, 31 }));
    Send(Words(139, { 64, 0 }));  // outside
    EXPECT_TRUE(LogHas("CharCliMapExplore: cell 64, 0 outside the map of 64 x 32"));
    // Exploring marks a block of 3 x 3 cells around the given one, cut off at the map's edges, so
    // a corner leaves 2 x 2. Rows take two words here: row 30, column 62 falls in word 30 * 2 + 1
    // = 61.
    std::vector<uint32_t> expected(64, 0);
    expected[0] = expected[2] = 0x3;                         // rows 0 and 1, columns 0 and 1
    expected[61] = expected[63] = 0xC0000000;                // rows 30 and 31, columns 62 and 63
    EXPECT_EQ(MapBits(), expected);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui MapExplored", "ui MapExplored" }));
}

TEST_F(CharWorldTest, MarkersCompassAndCompletion) {
    Send(Marker(3, 10, 20, 1, 2, 3, Text(1).c_str()));
    Send(Marker(6, 30, 40, 4, 5, 6, Text(2).c_str()));
    Send(Words(142, { 3, 9 }));
    Send(Words(143, { 6, 8 }));
    Send(Words(141, { 3 }));
    Send(Words(141, { 3 }));      // gone: nothing
    Send(Words(142, { 3, 1 }));   // gone: nothing
    Send(Marker(0, 1, 1, 1, 1, 1, L""));
    Send(Marker(CHAR_MARKER_ID_LIMIT, 1, 1, 1, 1, 1, L""));
    std::string log = Log();
    EXPECT_NE(log.find("CharCliMarkerSet: marker id 0 refused"), std::string::npos);
    EXPECT_NE(log.find("CharCliMarkerSet: marker id 1024 refused"), std::string::npos);
    CharMarker marker;
    // A marker that is not there answers 0 and leaves a cleared record behind: id 0 and a null
    // name instead of whatever the variable held before.
    EXPECT_EQ(CharCliMarkerGet(3, &marker), 0);
    EXPECT_EQ(marker.markerId, 0u);
    EXPECT_EQ(marker.name, nullptr);
    unsigned it = 0;
    ASSERT_EQ(CharCliMarkerEnum(&it, &marker), 1);
    EXPECT_EQ(marker.markerId, 6u);
    EXPECT_EQ(marker.position.y, 40.0f);
    EXPECT_EQ(marker.value3, 8u);
    EXPECT_EQ(marker.name, Text(2));
    EXPECT_EQ(CharCliMarkerEnum(&it, &marker), 0);

    // Each word is one point, x in the low half and y in the high half, both signed: 0x00050004 is
    // 4, 5 and 0xFFFF0000 is 0, -1. The window receives the count 2 and then the pairs.
    Send(MsgBuilder(144).U32(1).U32(2).Array({ 0x00050004, 0xFFFF0000 }, 16));
    Send(Words(145, { 0x00200010, 7 }));
    Send(Words(145, { 0xFFF0FFE0, 8 }));  // west and south of the origin
    Send(MsgBuilder(102).F32(5).F32(6).U32(2));
    MapPoint marked;
    CharCliMarkedPositionGet(&marked);
    EXPECT_EQ(marked.x, 5.0f);
    EXPECT_EQ(marked.plane, 2u);

    // The 4 chooses which record is written: with it the value shows in
    // CharCliMissionGetCompletion, without it in the Alt getter. The lower bits are swapped on the
    // way, so 4 | 1 answers 2 and 1 | 2 answers 3.
    Send(Words(148, { 12, 4 | 1 | 2 }));
    Send(Words(148, { 12, 4 | 1 }));  // the bonus cleared
    Send(Words(148, { 7, 1 | 2 }));
    Send(Words(152, { 9, 5 }));
    EXPECT_EQ(CharCliMissionGetCompletion(12), 2u);
    EXPECT_EQ(CharCliMissionGetCompletionAlt(12), 0u);
    EXPECT_EQ(CharCliMissionGetCompletionAlt(7), 3u);
    EXPECT_EQ(CharCliMissionGetCompletion(5000), 0u);
    EXPECT_TRUE(CharCliCompletionBitsGet(5).Test(9));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui MarkerChanged 3", "ui MarkerChanged 6", "ui MarkerChanged 3",
                                 "ui MarkerChanged 6", "ui MarkerChanged 3", "ui CompassDraw 1 2 2 4 5 0 -1",
                                 "ui CompassPoint 16 32 7", "ui CompassPoint -32 -16 8", "ui PositionMarked 5 6 2", "ui CompletionChanged", "ui CompletionChanged",
                                 "ui CompletionChanged", "ui CompletionMarked 9 5" }));

    // The five arrays fill the completion lists 1 to 5 in order, each with a different bit so that
    // a mixed-up list would show. They replace the old contents: mission 12 answers 0 afterwards.
    MsgBuilder all(147);
    for (uint32_t n = 0; n < 5; ++n)
        all.Array({ 1u << n }, 32);
    Send(all);
    for (unsigned n = 1; n <= 5; ++n)
        EXPECT_TRUE(CharCliCompletionBitsGet(n).Test(n - 1)) << n;
    EXPECT_EQ(CharCliMissionGetCompletion(12), 0u);
}

// ---- Statistics and titles ------------------------------------------------------------------

// Stroke knots and ping points are signed 16-bit map units: a negative x
// must not smear ones over y, and values past the range are clamped.
TEST(CharCompassWords, PackClampsAndUnpackWidensTheSign) {
    // x fills the low half and y the high half. Clamping is symmetric, so -32768 becomes -32767
    // (0x8001) although 16 bits could hold it, and 40000 becomes 32767 (0x7FFF).
    const struct {
        int32_t x, y;
        uint32_t word;
        int32_t backX, backY;
    } cases[] = {
        {5, 4, 0x00040005, 5, 4},           {-1, 0, 0x0000FFFF, -1, 0},
        {0, -1, 0xFFFF0000, 0, -1},         {-32, -16, 0xFFF0FFE0, -32, -16},
        {40000, -40000, 0x80017FFF, 32767, -32767}, {-32768, 32768, 0x7FFF8001, -32767, 32767},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.word, CharCliCompassPack(c.x, c.y)) << c.x << ", " << c.y;
        EXPECT_EQ(c.backX, CharCliCompassUnpackX(c.word)) << c.x;
        EXPECT_EQ(c.backY, CharCliCompassUnpackY(c.word)) << c.y;
    }
}

TEST_F(CharWorldTest, StatisticsReportAfterTheTriggers) {
    Controlled();
    // Message 232 carries all 15 statistics; the five without an initializer are 0.
    uint32_t stats[15] = { 100, 10, 0, 20, 0, 0, 0, 0, 0, 10 };
    MsgBuilder set(232);
    for (uint32_t v : stats)
        set.U32(v);
    Send(set);  // the published values were 0: nothing to tell
    EXPECT_TRUE(record.Take().empty());
    stats[1] = 11;
    stats[2] = 5;  // published 0 before: not told
    MsgBuilder again(232);
    for (uint32_t v : stats)
        again.U32(v);
    Send(again);
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui CharStatChanged 1" });

    // While this is set, the report of changed statistics waits for RunTriggers. The floating
    // numbers do not wait, so they are the only records before it.
    links->triggersPending = true;
    Send(Words(237, { 0, 50 }));
    Send(Words(237, { 11, 7 }));
    Send(Words(237, { 4, 3 }));
    Send(Words(237, { 4, (uint32_t)-3 }));  // back to its published value
    Send(Words(237, { 3, (uint32_t)-2 }));  // told, but no floating number
    Send(Words(237, { 9, 1 }));             // level 11
    Send(Words(237, { 15, 1 }));
    EXPECT_TRUE(LogHas("CharCliStatAdd: statistic 15 refused"));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "av ShowExperience 12 50", "av ShowFactionPoints 12 2 7" }));
    EXPECT_EQ(CharCliStatGet(0), 100u);  // not published yet
    links->RunTriggers();
    // Sent as 0, 11, 4, 4, 3, 9 but reported in rising order, with the level's chat line directly
    // after statistic 9. Statistic 4 went up and down by 3 and is left out. Statistic 11 is told
    // although its published value was 0, unlike a change through message 232.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui CharStatChanged 0", "ui CharStatChanged 3", "ui CharStatChanged 9",
                                                         "chat 10", "ui CharStatChanged 11" }));
    EXPECT_EQ(links->lastChat, TextEncodeParams(84410, TEXT_PARAM_NUM1, 11, TEXT_PARAM_NUM1 + 1, 10, 0));
    // The getter answers the published value: 100 until the report ran, then 100 + 50.
    EXPECT_EQ(CharCliStatGet(0), 150u);
    EXPECT_EQ(CharCliStatGet(3), 18u);
    EXPECT_EQ(CharCliStatGet(4), 0u);
    EXPECT_EQ(CharCliFactionCompare(), 1u);  // statistic 3 above 1

    // Leaving the map while a report waits drops it with the statistics.
    Send(Words(237, { 1, 1 }));
    CharCliContextReset();
    links->RunTriggers();
    // The floating number was shown as soon as 237 arrived. No CharStatChanged follows it, because
    // the reset discarded the waiting report.
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "av ShowFactionPoints 12 0 1" });
    EXPECT_EQ(CharCliStatGet(1), 0u);
}

TEST_F(CharWorldTest, VisibilityFactionMaximaAndTitles) {
    Send(Words(238, { 0x01, 0x00 }));
    Send(Words(238, { 0x80, 0x81 }));
    Send(Words(235, { 900 }));
    EXPECT_EQ(CharCliFactionMax11Get(), 900u);
    EXPECT_FALSE(CharCliVisIsSet(0));
    EXPECT_TRUE(CharCliVisIsSet(7));
    Send(Words(244, { 3, 50 }));  // never described: nothing
    EXPECT_EQ(CharCliTitleGetPoints(3), 0u);
    Send(TitleSet(3, { 1, 40, 2 }, Text(1).c_str(), Text(2).c_str()));
    Send(TitleSet(5, { 0, 0 }, Text(3).c_str(), L""));
    Send(Words(244, { 5, 9 }));   // no description: nothing
    Send(Words(244, { 3, 50 }));
    Send(TitleSet(CHAR_TITLE_LIMIT, {}, L"", L""));
    EXPECT_TRUE(LogHas("CharCliTitleSet: title 1024 refused"));
    // Title 3 appears for its set and for the points sent afterwards, title 5 for its set alone.
    // The points sent to the unknown title 3 and to the undescribed title 5 are dropped without a
    // message.
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui VisFlagsChanged 0 1", "ui VisFlagsChanged 129 128", "ui FactionMaxChanged11",
                                                         "ui TitleChanged 3", "ui TitleChanged 5",
                                                         "ui TitleChanged 3" }));
    EXPECT_EQ(CharCliTitleGetPoints(3), 50u);
    EXPECT_EQ(CharCliTitleGetPoints(5), 0u);
    EXPECT_EQ(CharCliTitleGetName(3), Text(1));
    unsigned it = 0;
    EXPECT_EQ(CharCliTitleEnum(&it), 3u);  // title 5 has no points
    EXPECT_EQ(CharCliTitleEnum(&it), 0xFFFFFFFFu);

    Send(MsgBuilder(242).U32(2).U32(1).U32(35).Text(Text(4).c_str(), 8));
    CharTitleTier tier = CharCliTitleTierGet(2);
    EXPECT_EQ(tier.rank, 35u);
    EXPECT_EQ(tier.name, Text(4));
    // With 1 as first argument the value 35 is split into 3 and 5 as two parameters; with 0 it
    // goes in whole.
    EXPECT_EQ(std::wstring(CharCliTitleFormatValue(1, 35)),
              TextEncodeParams(33145, TEXT_PARAM_NUM1, 3, TEXT_PARAM_NUM1 + 1, 5, 0));
    EXPECT_EQ(std::wstring(CharCliTitleFormatValue(0, 35)), TextEncodeParams(4, TEXT_PARAM_NUM1, 35, 0));
    EXPECT_TRUE(TextValidateCoded(CharCliTitleTierGetName(2, 1, true)));
}

// ---- Texts and dialogue ---------------------------------------------------------------------

TEST_F(CharWorldTest, ChatLinesFromAccumulatedPieces) {
    // A coded text in two pieces arrives whole, with one terminator.
    std::wstring text = TextEncodeParams(700, TEXT_PARAM_NUM1, 123456, 0);
    ASSERT_GE(text.size(), 4u);
    // 92 only collects text. The message that names the speaker turns what has gathered into one
    // line and uses it up, so each line below needs its own 92 first.
    Send(Piece(92, text.substr(0, 2).c_str()));
    Send(Piece(92, text.substr(2).c_str()));
    Send(Words(96, { 0, 3 }));
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui ChatLinePlayer 3 0" });

    // The speaker's sex marker goes on the end of a line of message 93.
    Send(PlayerCharacter(8, 0, CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, 1), 0, 0, L"Kor Belund"));
    Send(Piece(92, text.c_str()));
    Send(Words(93, { 8, 1 }));
    // The record holds only the line's length, so the expected length is computed with the same
    // marker, text 10, appended.
    size_t marked = std::wstring(TextConcat(text.c_str(), 10)).size();
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui ChatLine 1 " + std::to_string(marked) });

    // An ignored player's line is dropped, and the next line starts clean.
    links->ignored = { L"Kor Belund" };
    Send(Piece(92, text.c_str()));
    Send(Words(93, { 8, 1 }));
    Send(Piece(92, text.c_str()));
    Send(Words(96, { 8, 2 }));
    Send(Piece(92, text.c_str()));
    Send(ChatNamed(4, L"Kor Belund"));
    EXPECT_TRUE(record.Take().empty());
    Send(Piece(92, text.c_str()));
    Send(Words(96, { 0, 2 }));
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui ChatLinePlayer 2 0" });

    // An invalid coded text; an empty one for message 95.
    Send(Piece(92, L"\x0001"));
    // The invalid text is used up by this line, which leaves nothing for the named line after it.
    // With valid text the same speaker gets through below, so it was the text that stopped both.
    Send(Words(96, { 0, 2 }));
    Send(ChatNamed(4, L"Tam"));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(Log().find("Invalid coded string received from server") != std::string::npos, true);
    Send(Piece(92, text.c_str()));
    Send(ChatNamed(4, L"Tam"));
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui ChatLineNamed 4 Tam" });
}

TEST_F(CharWorldTest, DialogueWindowsAndRequests) {
    Controlled();
    CreateCharacter(40, CHAR_CLASS_MONSTER_BASE + 1, 100, 300);
    // 128 shows the text gathered through 127, and with none gathered it passes null.
    Send(Words(128, { 40 }));  // coded text B empty: the dialogue closes
    Send(Piece(127, Text(1).c_str()));
    Send(Words(128, { 40 }));
    // Skill 77 is unlocked and 78 is not, which is the last number of the two SkillPlace messages.
    links->unlockedSkills[77] = 1;
    Send(Words(129, { 40, 77 }));
    Send(Words(129, { 40, 78 }));
    // The middle word chooses the window: 0, 2 and 5 each open a different one. For kind 0 the
    // third word is taken apart into bits, so 3 arrives as 1 and 2.
    Send(Words(130, { 5, 0, 3 }));
    Send(Words(130, { 6, 2, 9 }));
    Send(Words(130, { 7, 5, 0 }));
    Send(Words(130, { 8, 6, 0 }));  // unknown kind: nothing
    Send(Words(105, { 900 }));
    Send(Words(105, { 900 }));      // asked once
    Send(Hint(0x10000001, Text(2).c_str(), 4));
    EXPECT_TRUE(LogHas("CharCliHintShow: hint id 0x10000001 refused"));
    Send(Hint(17, Text(2).c_str(), 4));
    // This one message accounts for nine records: two preference values, the five flags 73 to 77,
    // the seed and the hotkey change.
    Send(Words(222, { 12, 4242 }));
    MsgBuilder prefData(180);
    prefData.U32(3);
    // The message has a fixed length, so all 64 words are written although only the first is not
    // 0.
    for (unsigned i = 0; i < 64; ++i)
        prefData.U32(i ? 0 : 0x030201);
    Send(prefData);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui NpcDialogText 1 40 null", "ui NpcDialogText 1 40 text", "ui SkillPlace 77 40 1",
                                 "ui SkillPlace 78 40 0", "ui OpenInvAccount 5 1 2", "ui OpenFeatBoard 6 9 0",
                                 "ui OpenCharSelectPrompt", "download 900", "ui HintShow 17 4500",
                                 "pref value 34 4242", "pref value 35 20", "pref flag 73 1", "pref flag 74 1",
                                 "pref flag 75 1", "pref flag 76 1", "pref flag 77 1", "ui SealedDeckSeed 4242",
                                 "ui SkillHotkeyChanged 12", "pref data 3" }));
    // The controlled character turned toward the agent it talks to (+y).
    AgentAdvance(2000);
    Vec2 facing;
    AgentGetFacingVector(&facing, 12);
    EXPECT_NEAR(facing.y, 1.0f, 1e-3f);
}

TEST_F(CharWorldTest, AccountNameAndOptions) {
    Send(MsgBuilder(49).Text(L"Tamsin", 32));
    EXPECT_TRUE(LogHas("CharCliAccountNameChange: no account name record"));
    Send(AccountName(L"Tamsin"));
    Send(AccountName(L"Other"));
    EXPECT_TRUE(LogHas("CharCliAccountNameCreate: the account name record exists already"));
    Send(MsgBuilder(49).Text(L"Tamsin Orr", 32));
    // ASSERT and not EXPECT, because the next line reads through the pointer.
    ASSERT_NE(CharCliGetAccountInfo(), nullptr);
    EXPECT_STREQ(CharCliGetAccountInfo()->name, L"Tamsin Orr");
    Send(MsgBuilder(184).Text(Text(1).c_str(), 128).U32(5));
    Send(MsgBuilder(184).Text(L"\\x", 128).U32(6));  // not a coded text: kept empty
    Send(ObjectiveAdd(4, 1, Text(1).c_str()));
    CharOption option;
    unsigned it = 0;
    // Both options are listed: text that fails validation empties the entry but does not drop it.
    // After the last one the enumeration also clears the record, so its text is null.
    ASSERT_EQ(CharCliOptionEnum(&it, &option), 1);
    EXPECT_EQ(option.text, Text(1));
    ASSERT_EQ(CharCliOptionEnum(&it, &option), 1);
    EXPECT_STREQ(option.text, L"");
    EXPECT_EQ(CharCliOptionEnum(&it, &option), 0);
    EXPECT_EQ(option.text, nullptr);
    // 170 empties the options and the objectives gathered so far, so the enumerations that follow
    // start from 0 and find nothing.
    Send(Words(170, {}));
    it = 0;
    EXPECT_EQ(CharCliOptionEnum(&it, &option), 0);
    EXPECT_EQ(CharCliObjectiveEnum(&it), 0xFFFFFFFFu);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui AccountNameSet Tamsin 1 6", "ui AccountNameChanged Tamsin Orr 1 6",
                                                         "ui OptionAdded 5 text", "ui OptionAdded 6 empty",
                                                         "ui ObjectiveAdded 4 1 text", "ui AgentInitReporting" }));
}

// ---- Leaving a map --------------------------------------------------------------------------

TEST_F(CharWorldTest, ResetKeepsTheCharactersProgress) {
    Send(QuestAdd(7, 1, 2, 3, 0, Text(1).c_str()));
    // Quest 9 was never in the log, yet its completed bit is set, and that bit must outlive the
    // reset.
    Send(Words(73, { 9 }));
    Send(MsgBuilder(249).Array({ 0x10 }, 32));
    Send(ObjectiveAdd(4, 1, Text(1).c_str()));
    Send(Words(151, { 1, 2, 3, 4 }));
    Send(Words(138, { 32, 16, 0 }));
    Send(Words(139, { 5, 5 }));
    Send(Marker(3, 1, 2, 3, 4, 5, L""));
    Send(Words(148, { 12, 4 | 1 }));
    Send(MsgBuilder(242).U32(2).U32(1).U32(35).Text(Text(4).c_str(), 8));
    Send(TitleSet(3, { 1, 40 }, Text(1).c_str(), Text(2).c_str()));
    Send(Words(238, { 1, 1 }));
    Send(AccountName(L"Tamsin"));
    Send(MsgBuilder(184).Text(Text(1).c_str(), 128).U32(5));
    Send(Words(111, { 3 }));
    CharCliContextReset();

    // From here to the medal notice is the state that belongs to the map and must be gone. The
    // checks after that cover what has to survive.
    unsigned it = 0;
    EXPECT_EQ(CharCliQuestEnum(&it), 0xFFFFFFFFu);
    EXPECT_EQ(CharCliObjectiveEnum(&it), 0xFFFFFFFFu);
    CharMarker marker;
    EXPECT_EQ(CharCliMarkerGet(3, &marker), 0);
    EXPECT_EQ(CharCliTitleGetPoints(3), 0u);
    EXPECT_EQ(CharCliGetEquipDisplayFlags(), 0u);
    EXPECT_EQ(CharCliGetAccountInfo(), nullptr);
    CharOption option;
    EXPECT_EQ(CharCliOptionEnum(&it, &option), 0);
    EXPECT_EQ(CharCliFormationGet(), 0u);
    // Clears the records of the setup and the reset, so that the notice below is compared alone.
    record.Take();
    Send(IdText(150, 1, L""));
    EXPECT_EQ(record.Take(), std::vector<std::string>{ "ui MedalNotice 1 0" });  // the rewards went

    EXPECT_TRUE(CharCliQuestGetCompletedBits().Test(9));
    EXPECT_TRUE(CharCliCharFlagsGet().Test(4));
    EXPECT_EQ(CharCliMapGetBits().Count(), 16u);
    // Exploring cell 5, 5 set columns 4 to 6 in rows 4 to 6. At one word per row, row 4 is word 4
    // with bits 4 to 6, or 0x70.
    EXPECT_EQ(CharCliMapGetBits()[4], 0x70u);
    EXPECT_EQ(CharCliMissionGetCompletion(12), 2u);
    // The tier survives although the points of title 3 are gone: the reset treats tiers and titles
    // differently.
    EXPECT_EQ(CharCliTitleTierGet(2).rank, 35u);
}
