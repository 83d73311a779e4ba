// Character creation's look pages, preview doll and state strip on the
// window harness: the pickers over composite data of 1 to 20 choices, the
// doll dressing the scene's figure as states, flags and item files change,
// its download list, the strip's camera modes and jumps, the item colours
// and the body slider placed from the scene.
#include "uiharness.h"
#include "vxtest.h"

#include "tests/model/cpswriter.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frinput.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/game/charcreate/crframe.h"
#include "vx/ui/game/charcreate/crpages.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uigame.h"
#include "engine/gr/grdevice.h"
#include "vx/uimsg/uimsg.h"

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace crpages {

constexpr unsigned kProfession = 1;

// Composite data with `faces` faces and `hair` hair styles for both sexes of
// campaign 0 and profession 1.
std::vector<uint8_t> LookData(unsigned faces, unsigned hair) {
    cpswriter::File data;
    data.races = 1;
    data.records.resize(1);
    for (auto [type, count] : {std::pair{11u, faces}, {10u, faces}, {13u, hair}, {12u, hair}})
        for (unsigned i = 0; i < count; ++i) {
            data.List(0, kProfession, type).push_back((uint16_t)data.records.size());
            data.records.push_back(cpswriter::MakeRecord(type, kProfession, {{0, 0x30000u + i}}));
        }
    return data.Build();
}

// Control messages 70 to 90 a frame received, as "msg:first word".
std::map<FrameId, std::vector<std::string>>* s_heard = nullptr;
int32_t RecorderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (s_heard && hdr->msgId >= 70 && hdr->msgId <= 90) {
        uint32_t word = (uint32_t)(uintptr_t)payload;
        if (payload && (hdr->msgId == DOLL_MSG_SET_APPEARANCE || hdr->msgId == DOLL_MSG_SET_HIDE_MASK))
            word = *(const uint32_t*)payload;
        (*s_heard)[hdr->frameId].push_back(std::to_string(hdr->msgId) + ":" + std::to_string(word));
    }
    return FrameDefProc(hdr, payload, reply);
}

uint32_t s_now = 0;
uint32_t Clock() { return s_now; }

class CrPagesTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        fake = new game::FakeLinks(&record);
        PrefResetForTest();
        PrefInitialize();
        s_heard = &heard;
        log = LogQueueOpen(0);
        const std::vector<uint8_t> bytes = LookData(10, 6);
        ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
        parent = Parent();
        scene = Parent({0, 0}, {1024, 768});
        for (uint32_t msg : {UI_PREGAME_MSG_SET_CREATION_APPEARANCE, UI_PREGAME_MSG_SET_CREATION_SLOT,
                             UI_PREGAME_MSG_SHOW_CREATION_MODEL, UI_PREGAME_MSG_SET_CAMERA_MODE})
            spy.On(scene, msg, [this, msg](const FrameMsgHdr*, const void* payload, void*) {
                std::string line = std::to_string(msg);
                if (msg == UI_PREGAME_MSG_SET_CREATION_SLOT)
                    line += " " + std::to_string(((const uint32_t*)payload)[0]) + " e" +
                            std::to_string(((const uint32_t*)payload)[1]);
                else if (msg == UI_PREGAME_MSG_SHOW_CREATION_MODEL)
                    line += payload ? " shown" : " hidden";
                else
                    line += " " + std::to_string(*(const uint32_t*)payload);
                sceneHeard.push_back(line);
            }, -1);
        spy.On(scene, UI_PREGAME_MSG_QUERY_CREATION_EXTENT, [this](const FrameMsgHdr*, const void*, void* reply) {
            ((float*)reply)[0] = extent[0];
            ((float*)reply)[1] = extent[1];
        }, -1);
        context = CrContextCreate(scene, 7, Clock);
        CrContextSetSex(context, 0);
        CrContextSetChapter(context, 1);
        CrContextOnProfession(context, kProfession);
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        CrContextDestroy(context);
        FrameDestroy(scene);
        Pass();
        s_heard = nullptr;
        LogQueueClose(log);
        CpsDataClear();
        delete fake;
        UiWindowTest::TearDown();
    }
    std::string Logged() { return TestDrainLog(log); }
    std::string Scene() {
        std::string out = Join(sceneHeard, " | ");
        sceneHeard.clear();
        return out;
    }
    // The appearance words the cells of a picker were given since the last call, by cell.
    std::vector<int> Loaded(FrameId picker) {
        std::vector<int> cells;
        for (int k = 0; k < (int)CR_CHOICES_MAX; ++k) {
            auto& lines = heard[FrameGetChild(picker, CR_PICKER_CHILD_CELL + k)];
            for (const std::string& line : lines)
                if (line.rfind("71:", 0) == 0)
                    cells.push_back(k);
            lines.clear();
        }
        return cells;
    }
    void RecordCells(FrameId picker) {
        for (int k = 0; k < (int)CR_CHOICES_MAX; ++k)
            FrameAddClass(FrameGetChild(picker, CR_PICKER_CHILD_CELL + k), RecorderProc, 0);
    }
    int ShownCells(FrameId picker) {
        int shown = 0;
        for (int k = 0; k < (int)CR_CHOICES_MAX; ++k)
            shown += FrameIsShown(FrameGetChild(picker, CR_PICKER_CHILD_CELL + k)) ? 1 : 0;
        return shown;
    }
    static void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i)
            Pass(32);
    }
    // The archive ids of the sounds played since the last call.
    std::string Sounds() {
        std::string out;
        for (const std::string& line : record.Take("sound play ")) {
            const std::string id = line.substr(11, line.find(' ', 11) - 11);
            out += (out.empty() ? "" : " ") + id;
        }
        return out;
    }
    // Passes until the scene heard `line` (item files are read on the file
    // layer's thread: a millisecond between passes, five seconds at most),
    // and what it heard.
    std::string PassUntil(const std::string& line) {
        std::string heardNow;
        for (int i = 0; i < 5000 && heardNow.find(line) == std::string::npos; ++i) {
            Sleep(1);
            Pass();
            const std::string more = Scene();
            heardNow += heardNow.empty() || more.empty() ? more : " | " + more;
        }
        return heardNow;
    }
    // A live item whose model is the given archive file.
    static void MakeItem(uint32_t itemId, uint32_t fileId) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(itemId, fileId, 5, 0, 0, 0, 0, 0, 10, false, &existed));
    }

    game::FakeLinks*                            fake = nullptr;
    FrameId                                     parent = 0, scene = 0;
    CrContext*                                  context = nullptr;
    LogQueueReader*                             log = nullptr;
    std::map<FrameId, std::vector<std::string>> heard;
    std::vector<std::string>                    sceneHeard;
    float                                       extent[2] = {0, 0};
};

TEST(CrPagesGeometry, PickerGridKeysCameraModesAndIcons) {
    // Cell k at (k % 4 * 73 + 8, H - (k / 4 + 1) * 73 - 23); 308 x (73 * ceil(n / 4) + 27).
    EXPECT_EQ(CrPickerHeight(1), 100);
    EXPECT_EQ(CrPickerHeight(4), 100);
    EXPECT_EQ(CrPickerHeight(5), 173);
    EXPECT_EQ(CrPickerHeight(16), 319);
    const Vec2 cell5 = CrPickerCellOrigin(5, 173);
    EXPECT_EQ(cell5.x, 81);
    EXPECT_EQ(cell5.y, 4);
    // Ten choices: 9 down -> 1, 1 up -> 9, the row's ends wrap.
    struct KeyCase {
        uint32_t key, from, count, to;
    };
    const uint32_t LEFT = CTL_KEY_DOWN + 1, RIGHT = CTL_KEY_DOWN + 2;
    for (const KeyCase& c : {KeyCase{CTL_KEY_DOWN, 9, 10, 1}, {CTL_KEY_UP, 1, 10, 9}, {CTL_KEY_UP, 3, 10, 7},
                             {CTL_KEY_DOWN, 2, 10, 6}, {LEFT, 0, 10, 9}, {RIGHT, 9, 10, 0}, {CTL_KEY_UP, 0, 1, 0},
                             {CTL_KEY_DOWN, 0, 1, 0}, {CTL_KEY_UP, 2, 3, 2}})
        EXPECT_EQ(CrPickerNextChoice(c.key, c.from, c.count), c.to) << c.key << " from " << c.from << " of " << c.count;
    // Appearance 2, body 1, name 3; the first three 3 once the look was seen, else 0.
    const uint32_t modes[2][CR_STATES] = {{0, 0, 0, 2, 1, 3}, {3, 3, 3, 2, 1, 3}};
    for (uint32_t seen = 0; seen < 2; ++seen)
        for (uint32_t state = 0; state < CR_STATES; ++state)
            EXPECT_EQ(CrStateCameraMode(state, seen), modes[seen][state]) << state;
    const uint32_t icons[10] = {8, 8, 2, 3, 4, 5, 6, 2, 2, 8};
    for (uint32_t e = 0; e < 10; ++e)
        EXPECT_EQ(CrDownloadIcon(e), icons[e]) << e;
}

TEST_F(CrPagesTest, ChoiceCountsShapeThePickerAndPastSixteenAreCut) {
    CrContextSetState(context, CR_STATE_APPEARANCE);
    for (unsigned n : {1u, 4u, 5u, 16u, 20u}) {
        const std::vector<uint8_t> bytes = LookData(n, 1);
        ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
        Logged();
        const CrPickerParam param = {context, CHAR_APPEARANCE_FACE_TYPE, 4};
        const FrameId picker = FrameCreate(parent, 0x100, 0, CrPickerProc, (uintptr_t)&param, nullptr);
        ASSERT_TRUE(picker);
        FrameSendMsg(picker, CR_PICKER_MSG_EXPAND, (const void*)1, nullptr);
        const unsigned cells = n < 16 ? n : 16;
        const Vec2 size = FrameMeasureUnbounded(picker);
        EXPECT_EQ(size.x, 308) << n;
        EXPECT_EQ(size.y, 73.0f * (float)((cells + 3) / 4) + 27) << n;
        EXPECT_EQ(ShownCells(picker), (int)cells) << n;
        Pass();
        const std::string logged = Logged();
        size_t lines = 0;
        for (size_t at = logged.find(" choices of property 0 cut to 16"); at != std::string::npos;
             at = logged.find(" choices of property 0 cut to 16", at + 1))
            ++lines;
        EXPECT_EQ(lines, n == 20 ? 1u : 0u) << logged;
        FrameDestroy(picker);
        Pass();
    }
}

TEST_F(CrPagesTest, RandomLooksPickEveryPropertyAmongItsChoices) {
    std::map<unsigned, std::set<uint32_t>> seen;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        CrContext* c = CrContextCreate(0, seed, Clock);
        CrContextSetSex(c, seed & 1);
        CrContextSetChapter(c, 1);
        CrContextOnProfession(c, kProfession);
        for (unsigned property : {CHAR_APPEARANCE_FACE_TYPE, CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_HAIR_COLOR,
                                  CHAR_APPEARANCE_SKIN_COLOR}) {
            const uint32_t choice = CrContextGetChoice(c, property);
            EXPECT_LT(choice, CrContextGetChoiceCount(c, property)) << "property " << property << " seed " << seed;
            // The stored value is the one the choice maps to.
            EXPECT_EQ(CrContextGetProperty(c, property), CrContextGetChoiceValue(c, property, choice));
            seen[property].insert(choice);
        }
        CrContextDestroy(c);
    }
    for (auto& [property, choices] : seen)
        EXPECT_GT(choices.size(), 1u) << "property " << property << " is always the same";
}

TEST_F(CrPagesTest, PickersLoadOneCellATickWhileOpenAndOnlyOthersRebuildOnAHairColour) {
    CrContextSetState(context, CR_STATE_APPEARANCE);
    const FrameId group = FrameCreate(parent, 0, CR_CHILD_APPEARANCE, CrAppearanceProc, (uintptr_t)context, nullptr);
    ASSERT_TRUE(group);
    FrameSetRect(group, {0, 0}, {1024, 768});
    FrameId pickers[CR_APPEARANCE_PICKERS];
    for (int code = 0; code < CR_APPEARANCE_PICKERS; ++code) {
        pickers[code] = FrameGetChild(group, code);
        RecordCells(pickers[code]);
    }
    const FrameId hairStyle = pickers[CR_APPEARANCE_HAIR_STYLE], face = pickers[CR_APPEARANCE_FACE];
    const FrameId hairColor = pickers[CR_APPEARANCE_HAIR_COLOR];
    // Hair style opens first (6 styles): one cell a tick, the first at once.
    Loaded(hairStyle);
    Tick();
    EXPECT_EQ(Loaded(hairStyle), std::vector<int>{1});
    Tick(3);
    EXPECT_EQ(Loaded(hairStyle), (std::vector<int>{2, 3, 4}));
    Tick(4);
    EXPECT_EQ(Loaded(hairStyle), std::vector<int>{5});
    EXPECT_TRUE(Loaded(face).empty());
    Pass();
    Vec2 pos, size;
    FrameGetLayoutInfo(hairStyle, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, 20);
    EXPECT_EQ(pos.y, 768 - 100 - 73 - 36) << "two rows of six styles";
    // Between the pickers the mouse reaches what lies under the page (the scene).
    MoveTo({512, 400});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), scene);

    // Hovering the face picker opens it alone; a key there picks with the grid's rules.
    const FrameId faceCell = FrameGetChild(face, CR_PICKER_CHILD_CELL + 0);
    const FrameId ids[2] = {faceCell, 0};
    FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
    Tick(12);
    EXPECT_EQ(Loaded(face).size(), 10u);
    EXPECT_TRUE(Loaded(hairStyle).empty());
    CrContextSetProperty(context, CHAR_APPEARANCE_FACE_TYPE, 9);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(CrContextGetChoice(context, CHAR_APPEARANCE_FACE_TYPE), 1u);
    Key(CTL_KEY_UP);
    EXPECT_EQ(CrContextGetChoice(context, CHAR_APPEARANCE_FACE_TYPE), 9u);

    // The hair colours load in turn; a new hair colour then rebuilds the open
    // face picker, and later the hair styles, but never the hair colours.
    const FrameId colorIds[2] = {FrameGetChild(hairColor, CR_PICKER_CHILD_CELL), 0};
    FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, colorIds, nullptr);
    Tick(20);
    const size_t colours = Loaded(hairColor).size();
    EXPECT_EQ(colours, (size_t)CrContextGetChoiceCount(context, CHAR_APPEARANCE_HAIR_COLOR));
    FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
    Tick(12);
    Loaded(face);
    CrContextSetProperty(context, CHAR_APPEARANCE_HAIR_COLOR, 1);
    Tick(12);
    EXPECT_EQ(Loaded(face).size(), 10u);
    FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, colorIds, nullptr);
    Tick(20);
    EXPECT_TRUE(Loaded(hairColor).empty());
    const FrameId styleIds[2] = {FrameGetChild(hairStyle, CR_PICKER_CHILD_CELL), 0};
    FrameBroadcastSystem(FRAME_MSG_HOVER_CHANGED, styleIds, nullptr);
    Tick(8);
    EXPECT_EQ(Loaded(hairStyle).size(), 6u);
}

TEST_F(CrPagesTest, APressOnACellPicksItsChoiceAndTheRingAndGrowthFollow) {
    CrContextSetState(context, CR_STATE_APPEARANCE);
    const CrPickerParam param = {context, CHAR_APPEARANCE_FACE_TYPE, 4};
    const FrameId picker = FrameCreate(parent, 0x100, 0, CrPickerProc, (uintptr_t)&param, nullptr);
    ASSERT_TRUE(picker);
    FrameSetRect(picker, {100, 100}, FrameMeasureUnbounded(picker));
    FrameSendMsg(picker, CR_PICKER_MSG_EXPAND, (const void*)1, nullptr);
    Pass(600);
    Pass(600);
    const FrameId cell6 = FrameGetChild(picker, CR_PICKER_CHILD_CELL + 6);
    EXPECT_FLOAT_EQ(FrameGetOpacity(cell6), 1) << "faded in over half a second";
    // Ten faces: three rows, cell 6 in the second row's third column.
    const Vec2 origin = CrPickerCellOrigin(6, CrPickerHeight(10));
    Sounds();
    Press({100 + origin.x + 34, 100 + origin.y + 34});
    Release({100 + origin.x + 34, 100 + origin.y + 34});
    EXPECT_EQ(CrContextGetChoice(context, CHAR_APPEARANCE_FACE_TYPE), 6u);
    EXPECT_EQ(Sounds(), "175330");
    for (int i = 0; i < 30; ++i)
        Pass();
    const FrameRectF ring = Placed(FrameGetChild(picker, CR_PICKER_CHILD_SELECTION));
    EXPECT_NEAR(ring.x0, origin.x - 8.1f, 0.01f);
    EXPECT_NEAR(ring.y0, origin.y - 7.1f, 0.01f);
    EXPECT_NEAR(ring.x1 - ring.x0, 85.1f, 0.01f);
    // The chosen cell has grown to 78.2, lifted by 5.1; the one left goes back to 68.
    const FrameRectF grown = Placed(cell6), rest = Placed(FrameGetChild(picker, CR_PICKER_CHILD_CELL));
    EXPECT_NEAR(grown.x1 - grown.x0, 78.2f, 0.1f);
    EXPECT_NEAR(grown.x0, origin.x - 5.1f, 0.1f);
    EXPECT_NEAR(rest.x1 - rest.x0, 68, 0.1f);
    FrameDestroy(picker);
}

TEST_F(CrPagesTest, TheDollDressesByStateWaitsForFilesAndUndressesStaleIds) {
    constexpr uint32_t HELM = 501, ROBE = 502, BOOTS = 503, BLADE = 504;
    constexpr uint32_t HERE = 0x4100, MISSING = 0x4101;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(TestArchiveStore(nullptr, HERE, bytes, sizeof(bytes)));
    ArchiveDeleteFile(nullptr, MISSING);
    MakeItem(HELM, HERE);
    MakeItem(ROBE, HERE);
    MakeItem(BOOTS, MISSING);
    MakeItem(BLADE, HERE);
    CrContextOnSlotItem(context, 4, HELM);
    CrContextOnSlotItem(context, 2, ROBE);
    CrContextOnSlotItem(context, 0, BLADE);
    CrContextSetState(context, CR_STATE_APPEARANCE);
    Scene();
    const FrameId doll = FrameCreate(parent, 0, CR_CHILD_DOLL, CrDollProc, (uintptr_t)context, nullptr);
    ASSERT_TRUE(doll);
    const std::string word = std::to_string(CrContextGetWord(context));
    // Outside the body state neither the weapon nor the helm is worn; the
    // robe waits for its file to be read.  The read runs on another thread
    // and the helm, first, asked for the same file: on a loaded machine it
    // can be done before the robe looks, which then goes on at once.
    const std::string created = Scene();
    const bool waited = created.find("75 502 e2") == std::string::npos;
    EXPECT_EQ(created, "74 " + word + " | 75 0 e4 | 75 " + (waited ? "0" : "502") +
                           " e2 | 75 0 e3 | 75 0 e6 | 75 0 e5 | 75 0 e0 | 75 0 e1");
    if (waited) {
        // The items that waited for the file go on together once it is
        // read, the robe once (the others bare outside the body state).
        const std::string read = PassUntil("75 502 e2");
        EXPECT_NE(read.find("75 502 e2"), std::string::npos);
        for (size_t at = 0; at < read.size();) {
            const size_t end = std::min(read.find(" | ", at), read.size());
            const std::string line = read.substr(at, end - at);
            EXPECT_TRUE(line == "75 0 e4" || line == "75 502 e2" || line == "75 0 e0") << read;
            at = end + 3;
        }
    }
    CrContextSetState(context, CR_STATE_BODY);
    EXPECT_EQ(Scene(), "75 0 e4 | 75 502 e2 | 75 0 e3 | 75 0 e6 | 75 0 e5 | 75 504 e0 | 75 0 e1");
    CrContextSetFlags(context, CR_FLAG_SHOW_HEAD);
    EXPECT_EQ(Scene(), "75 501 e4");
    FrameShow(doll, 0);
    FrameShow(doll, 1);
    EXPECT_EQ(Scene(), "76 hidden | 76 shown");

    // Boots whose file is not here: put on bare, asked for, listed; dressed once it came.
    record.Take("download");
    CrContextOnSlotItem(context, 5, BOOTS);
    EXPECT_EQ(Scene(), "75 0 e5");
    EXPECT_EQ(record.Take("download"), std::vector<std::string>{"download " + std::to_string(MISSING) + " flags 16"});
    const FrameId list = FrameGetChild(doll, CR_DOLL_CHILD_DOWNLOAD);
    ASSERT_TRUE(FrameGetChild(list, 5 + 1));
    Pass();
    EXPECT_EQ(Scene(), "");
    ASSERT_TRUE(TestArchiveStore(nullptr, MISSING, bytes, sizeof(bytes)));
    EXPECT_EQ(PassUntil("75 503 e5"), "75 503 e5");
    Pass(600);
    Pass();
    EXPECT_FALSE(FrameGetChild(list, 5 + 1)) << "the icon faded out and went";

    // An id that names no live item is logged and the slot left bare.
    Logged();
    CrContextOnSlotItem(context, 6, 999);
    EXPECT_EQ(Scene(), "75 0 e6");
    EXPECT_NE(Logged().find("Invalid item id 999 set on slot 6"), std::string::npos);

    // While the creation is being played nothing is dressed.
    spy.On(parent, UI_MSG_CR_QUERY_PENDING, [](const FrameMsgHdr*, const void*, void* reply) { *(uint32_t*)reply = 1; }, -1);
    FrameMsgSubscribe(parent, UI_MSG_CR_QUERY_PENDING);
    CrContextOnSlotItem(context, 2, ROBE);
    EXPECT_EQ(Scene(), "75 0 e2");
    Pass();
    EXPECT_EQ(Scene(), "");
    FrameMsgUnsubscribe(parent, UI_MSG_CR_QUERY_PENDING);
}

TEST_F(CrPagesTest, TheDownloadListSlidesIconsTogetherAndFadesItsCaptionWithTheLast) {
    const FrameId list = FrameCreate(parent, 0, 0, CrDownloadProc, 0, nullptr);
    ASSERT_TRUE(list);
    FrameSetRect(list, {0, 0}, {400, 24});
    Pass();
    const FrameId caption = FrameGetChild(list, CR_DOWNLOAD_CHILD_CAPTION);
    EXPECT_EQ(FrameGetOpacity(caption), 0);
    auto add = [&](uint32_t e) { FrameSendMsg(list, CR_DOWNLOAD_MSG_ADD, (const void*)(uintptr_t)e, nullptr); };
    auto remove = [&](uint32_t e) { FrameSendMsg(list, CR_DOWNLOAD_MSG_REMOVE, (const void*)(uintptr_t)e, nullptr); };
    add(0);  // a weapon has no icon
    add(2);
    add(3);
    add(3);
    add(5);
    EXPECT_FALSE(FrameGetChild(list, 1));
    Pass(1000);
    const float first = Placed(FrameGetChild(list, 3)).x0;
    EXPECT_EQ(Placed(FrameGetChild(list, 4)).x0, first + 28);
    EXPECT_EQ(Placed(FrameGetChild(list, 6)).x0, first + 56);
    EXPECT_EQ(FrameGetOpacity(caption), 1);
    remove(2);
    remove(2);
    Pass(1000);
    Pass();
    EXPECT_EQ(Placed(FrameGetChild(list, 4)).x0, first);
    EXPECT_EQ(Placed(FrameGetChild(list, 6)).x0, first + 28);
    remove(3);
    remove(5);
    Pass(1000);
    Pass();
    Pass();
    EXPECT_EQ(FrameGetOpacity(caption), 0);
    EXPECT_FALSE(FrameGetChild(list, 4));
    EXPECT_FALSE(FrameGetChild(list, 6));
}

TEST_F(CrPagesTest, TheStripSetsTheCameraAndJumpsToAnyStateWithAClick) {
    CrContextSetState(context, CR_STATE_CHAPTER);
    const FrameId strip = FrameCreate(parent, 0, CR_CHILD_STATE, CrStateStripProc, (uintptr_t)context, nullptr);
    ASSERT_TRUE(strip);
    FrameSetRect(strip, {0, 0}, {1024, 64});
    Pass();
    Deliver(FrameGetChild(FrameGetChild(strip, 0), CR_STATE_BUTTON_CHILD_LABEL), L"Campaign");
    for (uint32_t state : {CR_STATE_APPEARANCE, CR_STATE_BODY, CR_STATE_NAME, CR_STATE_CHAPTER})
        CrContextSetState(context, state);
    Pass();
    EXPECT_EQ(Scene(), "81 0 | 81 2 | 81 1 | 81 3 | 81 3");
    // The current state's button is widened by its name.
    const FrameRectF current = Placed(FrameGetChild(strip, 0)), other = Placed(FrameGetChild(strip, 1));
    EXPECT_GT(current.x1 - current.x0, 32);
    EXPECT_EQ(other.x1 - other.x0, 32);
    EXPECT_EQ(current.x1, other.x0);
    // A press on a later state, then on an earlier one.
    Sounds();
    Press({(Placed(FrameGetChild(strip, 4)).x0 + 16), 16});
    Release({(Placed(FrameGetChild(strip, 4)).x0 + 16), 16});
    Pass();
    EXPECT_EQ(CrContextGetState(context), CR_STATE_BODY);
    Press({(Placed(FrameGetChild(strip, 1)).x0 + 16), 16});
    Release({(Placed(FrameGetChild(strip, 1)).x0 + 16), 16});
    Pass();
    EXPECT_EQ(CrContextGetState(context), CR_STATE_PROFESSION);
    EXPECT_EQ(Sounds(), "175328 175328");
}

TEST_F(CrPagesTest, ItemColoursOfferNoHeadColourToProfessionsSixAndNineAndAHeadColourShowsTheHelm) {
    const FrameId page = FrameCreate(parent, 0, CR_CHILD_ITEM_COLOR, CrItemColorProc, (uintptr_t)context, nullptr);
    ASSERT_TRUE(page);
    CrContextSetState(context, CR_STATE_BODY);
    const FrameId head = FrameGetChild(page, 0);
    EXPECT_EQ(FrameGetOpacity(head), 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(page, 1)), 0.1f);
    // A head colour is picked: the colour goes to the context and the helm shows.
    Sounds();
    FrameNotify(FrameGetChild(head, CR_COLOR_CHILD_COLORS), GM_CTL_COLOR_PICK_NOTIFY_PICKED, 3, 0);
    EXPECT_EQ(CrContextGetSlotColor(context, 0), UI_CH_STARTER_DYES[3]);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(head, CR_COLOR_CHILD_SHOW_HEAD)));
    EXPECT_TRUE(CrContextTestFlags(context, CR_FLAG_SHOW_HEAD));
    EXPECT_EQ(Sounds(), "175330 175330") << "the colour, then the helm shown";
    FrameNotify(FrameGetChild(head, CR_COLOR_CHILD_SHOW_HEAD), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(CrContextTestFlags(context, CR_FLAG_SHOW_HEAD));

    // Professions 6 and 9 have no head colours; 6 lights the torso first.
    for (uint32_t profession : {6u, 9u, 2u}) {
        CrContextOnProfession(context, profession);
        EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(page, 1)), profession == 6 ? 1 : 0.1f) << profession;
        EXPECT_EQ(FrameIsShown(FrameGetChild(head, CR_COLOR_CHILD_COLORS)) != 0, profession == 2) << profession;
    }
}

TEST_F(CrPagesTest, TheBodySliderIsPlacedFromTheSceneAndFadesOutWithoutAPlacement) {
    CrContextSetProperty(context, 5, (uint32_t)-3);
    const FrameId page = FrameCreate(parent, 0, CR_CHILD_BODY_SCALE, CrBodyScaleProc, (uintptr_t)context, nullptr);
    ASSERT_TRUE(page);
    const FrameId slider = FrameGetChild(page, CR_BODY_CHILD_SLIDER);
    EXPECT_EQ(CtlSliderGetValue(slider), -3);
    extent[0] = -0.5f, extent[1] = 0.5f;
    Pass();
    Pass();
    Pass();
    const FrameRectF placed = Placed(slider);
    EXPECT_EQ(Placed(page).x0, 512);
    EXPECT_EQ(placed.y0, 192 - 48);
    EXPECT_EQ(placed.y1 - placed.y0, 576 - 192 + 32);
    EXPECT_EQ(placed.x1 - placed.x0, 512);
    // The track: two ends of 16 and the middle between them.
    const std::vector<uih::LayerItem> track = uih::LayerItems(slider, 4);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track[0].rect.y1 - track[0].rect.y0, 16);
    EXPECT_EQ(track[2].rect.y1 - track[2].rect.y0, 16);
    EXPECT_EQ(track[1].rect.y0, track[0].rect.y1);
    // The slider's value becomes the body scale, with its sound.
    Sounds();
    FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(intptr_t)5, 0);
    EXPECT_EQ(CharDataAppearanceDecode(5, CrContextGetWord(context)), 5u);
    EXPECT_EQ(Sounds(), "175332");
    // Above the slider the mouse reaches what lies under the page.
    MoveTo({900, 740});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), scene);
    // No placement (both 0): the slider fades out.
    extent[0] = extent[1] = 0;
    Pass();
    Pass(1100);
    EXPECT_EQ(FrameGetOpacity(slider), 0);
}

// The creation frame the program's Game frame table names builds these pages in their states.
TEST_F(CrPagesTest, TheProgramsCreationFrameHoldsThePages) {
    const UiGameCreateParam param = {0, scene};
    const FrameId frame = FrameCreate(parent, 0x80, UI_GAME_CHILD_CHAR_CREATE,
                                      UiGameChildProcsDefault()[UI_GAME_CHILD_CHAR_CREATE], (uintptr_t)&param, nullptr);
    ASSERT_TRUE(frame);
    FrameSetRect(frame, {0, 0}, {1024, 768});
    Pass();
    EXPECT_TRUE(FrameHasClass(FrameGetChild(frame, CR_CHILD_STATE), CrStateStripProc));
    struct Page {
        int32_t   code;
        FrameProc proc;
    };
    uint32_t state = 0;
    for (uint32_t step = 0; step < 5; ++step) {
        FrameNotify(FrameGetChild(frame, CR_CHILD_NEXT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
        ++state;
    }
    EXPECT_EQ(state, 5u);
    for (const Page& p : {Page{CR_CHILD_APPEARANCE, CrAppearanceProc}, {CR_CHILD_BODY_SCALE, CrBodyScaleProc},
                          {CR_CHILD_ITEM_COLOR, CrItemColorProc}, {CR_CHILD_DOLL, CrDollProc},
                          {CR_CHILD_CAMERA_HELP, CrCameraHelpProc}, {CR_CHILD_STATE, CrStateStripProc}})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(frame, p.code), p.proc)) << p.code;
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, CR_CHILD_CAMERA_HELP)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, CR_CHILD_DOLL)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, CR_CHILD_APPEARANCE)));
    for (const Page& p : {Page{CR_CHILD_CHAPTER, CrChapterPageProc}, {CR_CHILD_PROFESSION, CrProfessionPageProc},
                          {CR_CHILD_SEX, CrSexPageProc}}) {
        EXPECT_TRUE(FrameHasClass(FrameGetChild(frame, p.code), p.proc)) << p.code;
        EXPECT_TRUE(FrameHasClass(FrameGetChild(FrameGetChild(frame, p.code), 0), UiCardSelectProc)) << p.code;
    }
    FrameDestroy(frame);
    Pass();
}

// The choice pages' cards.
uint32_t Cards(FrameId page) {
    UiCardSelectState state = {};
    return UiCardSelectGetState(FrameGetChild(page, 0), &state) ? state.cards : 0;
}
uint32_t Places(FrameId page) {
    UiCardSelectState state = {};
    return UiCardSelectGetState(FrameGetChild(page, 0), &state) ? state.trackPoints + 1 : 0;
}
uint32_t Selected(FrameId page) {
    UiCardSelectState state = {};
    return UiCardSelectGetState(FrameGetChild(page, 0), &state) ? state.selected : 99;
}
void Pick(FrameId page, uint32_t card, bool twice) {
    const UiCardSelectNotify n = {twice ? 1u : 0u, card};
    FrameNotify(FrameGetChild(page, 0), UI_CARDSEL_NOTIFY_SELECT, (uintptr_t)&n, 0);
}

// The campaign page starts on the third campaign; a pick sets the campaign,
// a double click also confirms the page.
TEST_F(CrPagesTest, TheCampaignPageStartsOnTheThirdAndAPickSetsItsCampaign) {
    std::vector<std::string> chosen;
    spy.On(parent, FRAME_MSG_NOTIFY, [&chosen](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == CR_PAGE_NOTIFY_CHOSEN)
            chosen.push_back(std::to_string(n->notifyData));
    }, -1);
    Asked();
    const FrameId page = Control(parent, CrChapterPageProc, 0, {0, 64}, {1024, 624}, 0, (uintptr_t)context);
    Pass();
    EXPECT_EQ(Cards(page), 3u);
    EXPECT_EQ(Places(page), 5u);
    EXPECT_EQ(Selected(page), 2u);
    EXPECT_EQ(CrContextGetChapter(context), 3u);
    const std::string asked = Asked();
    for (uint32_t chapter = 1; chapter <= 3; ++chapter)
        EXPECT_NE(asked.find(std::to_string(ConstChapterGetLabel(chapter))), std::string::npos) << asked;
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(UiCardSelectGetMaterial(FrameGetChild(page, 0), i)) << "the campaign's picture " << i;
    Pick(page, 1, false);
    EXPECT_EQ(CrContextGetChapter(context), 2u);
    EXPECT_TRUE(chosen.empty());
    Pick(page, 0, true);
    EXPECT_EQ(CrContextGetChapter(context), 1u);
    EXPECT_EQ(Join(chosen, " "), "1");
}

// Eight places for the first campaign, ten for the others; only the
// offered professions, the context's own chosen; a pick asks the server;
// the texts follow the profession, the name only in some languages.
TEST_F(CrPagesTest, TheProfessionCarouselOffersTheCampaignsProfessions) {
    CrContextOnProfession(context, 4);
    Asked();
    const FrameId page = Control(parent, CrProfessionPageProc, 0, {0, 64}, {1024, 624}, 0, (uintptr_t)context);
    Pass();
    struct Case {
        uint32_t chapter, places, cards;
    };
    for (const Case& c : {Case{1, 8, 6}, {2, 10, 8}, {3, 10, 8}}) {
        CrContextSetChapter(context, c.chapter);
        CrContextOnProfession(context, c.chapter == 1 ? 4 : 1);
        Pass();
        EXPECT_EQ(Places(page), c.places) << c.chapter;
        EXPECT_EQ(Cards(page), c.cards) << c.chapter;
    }
    // The third campaign's last cards are its own professions.
    const FrameId cards = FrameGetChild(page, 0);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(UiCardSelectGetMaterial(cards, i)) << i;
    CrContextSetChapter(context, 1);
    CrContextOnProfession(context, 4);
    Pass();
    EXPECT_EQ(Selected(page), 3u) << "profession 4's card";
    record.Take();
    s_now += 1000;
    Pick(page, 5, false);
    EXPECT_EQ(record.Take("create 94"), std::vector<std::string>{"create 94 1 6"});
    CrContextOnProfession(context, 6);
    Pass();
    const std::string asked = Asked();
    EXPECT_NE(asked.find("432"), std::string::npos) << "profession 6's description: " << asked;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, CR_PROFESSION_CHILD_NAME)));
    const FrameMsgFontSet font = {6, 0};
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &font, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, CR_PROFESSION_CHILD_NAME)));
    // The description sits centred 68 units up, at most half the page wide.
    Pass();
    Vec2 pos, size, parentSize;
    uint32_t anchors = 0;
    FrameGetLayoutInfo(FrameGetChild(page, CR_PROFESSION_CHILD_DESCRIPTION), &pos, &size, &parentSize, &anchors);
    EXPECT_EQ(pos.y, 68);
    EXPECT_LE(size.x, 512);
    EXPECT_NEAR(pos.x + size.x / 2, 512, 1);
}

// Without render targets the cards show the pictures; with them both
// figures are drawn live, a profession (not a sex) gives them new looks,
// and a device reset makes the targets again.
TEST_F(CrPagesTest, TheSexPageDrawsBothFiguresLiveWhenTheDeviceCan) {
    const auto caps = [this](uint32_t value) {
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, value);
    };
    caps(0);
    FrameId page = Control(parent, CrSexPageProc, 0, {0, 64}, {1024, 624}, 0, (uintptr_t)context);
    Pass();
    CrSexPageStats stats = {};
    ASSERT_TRUE(CrSexPageGetStats(page, &stats));
    EXPECT_FALSE(stats.previews);
    EXPECT_EQ(stats.rendered, 0u);
    EXPECT_TRUE(UiCardSelectGetMaterial(FrameGetChild(page, 0), 0));
    EXPECT_TRUE(UiCardSelectGetMaterial(FrameGetChild(page, 0), 1));
    FrameDestroy(page);

    caps(0x80000);
    CrContextSetSex(context, 1);
    page = Control(parent, CrSexPageProc, 0, {0, 64}, {1024, 624}, 0, (uintptr_t)context);
    Pass();
    ASSERT_TRUE(CrSexPageGetStats(page, &stats));
    EXPECT_TRUE(stats.previews);
    EXPECT_EQ(stats.targetBuilds, 1u);
    EXPECT_GE(stats.rendered, 2u);
    EXPECT_EQ(Selected(page), 1u) << "the context's sex";
    const uint32_t refreshes = stats.refreshes;
    Pick(page, 0, false);
    EXPECT_EQ(CrContextGetSex(context), 0u);
    CrContextOnProfession(context, 2);
    Pass();
    ASSERT_TRUE(CrSexPageGetStats(page, &stats));
    EXPECT_EQ(stats.refreshes, refreshes + 1) << "the profession only";
    const HGrMaterial before = (HGrMaterial)HandleDuplicate(UiCardSelectGetMaterial(FrameGetChild(page, 0), 0));
    EXPECT_EQ(GrDeviceReset(device), 0u);
    Pass();
    ASSERT_TRUE(CrSexPageGetStats(page, &stats));
    EXPECT_EQ(stats.targetBuilds, 2u);
    EXPECT_NE(UiCardSelectGetMaterial(FrameGetChild(page, 0), 0), before);
    HandleClose(before);
    FrameDestroy(page);
    caps(0);
}

}  // namespace crpages
