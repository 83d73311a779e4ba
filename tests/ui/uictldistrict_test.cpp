// District selection: the tables both windows share (regions, shown
// languages, labels, entry words), the selector's list for several home
// territories and population counts, its waits through a full cycle (counts,
// travel, the dialog, the confirmation), and the selection dialog's lists.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "net/gamelib/gamelib.h"
#include "net/login/gcworldmsg.h"
#include "vx/const/constmission.h"
#include "vx/lang/lang.h"
#include "vx/mission/msclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/uicontext.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t DISTRICT_CODE = 7;

// A map of the constant tables that the international region does not share whole.
uint32_t OrdinaryMap() {
    for (uint32_t map = 1; map < UI_DISTRICT_NO_MAP; ++map)
        if (const MissionClientData* data = ConstMissionGetClientData(map))
            if (data->mapType != 19)
                return map;
    return 0;
}

// An entry word as "A2/0" (any instance), "F2/0", "C" (choose) or "I2/0#3".
std::string EntryName(uint32_t word) {
    const UiDistrictEntry e = UiCtlDistrictEntryUnpack(word);
    if (e.kind == UI_DISTRICT_ENTRY_CHOOSE)
        return "C";
    const std::string where = std::to_string(e.territory) + "/" + std::to_string(e.language);
    switch (e.kind) {
    case UI_DISTRICT_ENTRY_ANY: return "A" + where;
    case UI_DISTRICT_ENTRY_FURTHER: return "F" + where;
    case UI_DISTRICT_ENTRY_INSTANCE: return "I" + where + "#" + std::to_string(e.instance);
    default: return "?";
    }
}

std::string District(const UiDistrict& d) {
    return std::to_string(d.mapId) + " " + std::to_string(d.territory) + " " + std::to_string(d.language) + " " +
           std::to_string(d.instance);
}

class UiDistrictTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        UiContextCreate();
        links->loggedIn = true;
        links->homeTerritory = 0;
        links->territory = 0;
        map = OrdinaryMap();
        ASSERT_TRUE(map);
        parent = Parent();
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyData && (n->notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN ||
                                  n->notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_OK ||
                                  n->notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED))
                reported.push_back(std::to_string(n->notifyId) + ": " + District(*(const UiDistrict*)n->notifyData));
            else if (n->notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL)
                reported.push_back("71");
        }, -1);
        record.Take();
    }
    void TearDown() override {
        IMissionCli::Ctx()->mapId = UI_DISTRICT_NO_MAP;
        UiContextDestroy();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }

    FrameId Selector(uint32_t style = 0) {
        const FrameId f = Control(parent, UiCtlDistrictProc, style, {10, 700}, {300, 30}, DISTRICT_CODE);
        Pass();
        return f;
    }
    static void Set(FrameId f, const UiDistrict& d) { FrameSendMsg(f, UI_CTL_DISTRICT_MSG_SET, &d, nullptr); }
    static FrameId List(FrameId f) { return FrameGetChild(f, UI_CTL_DISTRICT_CHILD_LIST); }
    // The list's entries, the selected one in brackets.
    static std::string Entries(FrameId list) {
        std::string out;
        const int32_t selected = CtlDropListGetSelection(list);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            const std::string name = EntryName(CtlDropListGetItemData(list, i));
            out += (out.empty() ? "" : " ") + ((int32_t)i == selected ? "[" + name + "]" : name);
        }
        return out;
    }
    // The player picks the entry that reads `name`.
    static void Choose(FrameId list, const std::string& name) {
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (EntryName(CtlDropListGetItemData(list, i)) == name) {
                CtlDropListSetSelection(list, i);
                FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, i, 0);
                return;
            }
        ADD_FAILURE() << "no entry " << name << " in " << Entries(list);
    }
    // The player clicks a button of the confirmation.
    static void Answer(FrameId selector, int32_t button) {
        const FrameId box = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        FrameNotify(FrameGetChild(box, button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
    static void Opened(FrameId list) { FrameNotify(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0); }
    // The login layer's population answer (event 35, code 27) for language 0
    // (and `other` for the rest); a result other than 0 refuses.
    static void Answer(uint32_t mission, int32_t territory, uint32_t count0, uint32_t result = 0, uint32_t other = 0) {
        uint8_t payload[sizeof(EventAppMessage) + sizeof(GcDistrictCountsRecord)] = {};
        const EventAppMessage head = {GC_WORLD_CODE_DISTRICTS, 0, sizeof(GcDistrictCountsRecord)};
        GcDistrictCountsRecord r = {};
        r.result = result;
        r.b = mission;
        r.c = (uint32_t)territory;
        for (uint32_t i = 0; i < GC_WORLD_DISTRICTS; ++i)
            r.counts[i] = i ? other : count0;
        memcpy(payload, &head, sizeof(head));
        memcpy(payload + sizeof(head), &r, sizeof(r));
        const EVENT_INFO info = {0, EVENT_APP_MESSAGE, sizeof(payload), nullptr, nullptr};
        DistrictCountsOnEvent(&info, payload);
    }
    std::string TakeReported() {
        std::string out = Join(reported, " | ");
        reported.clear();
        return out;
    }
    std::string Broadcasts(const char* prefix) { return Join(record.Take(prefix), " | "); }

    uint32_t map = 0;
    FrameId  parent = 0;
    std::vector<std::string> reported;
};

// ---- the shared tables ----------------------------------------------------

// Entry words: kind 2 is 0x07122000, the international territory a byte
// 0xFE, and every word reads back as written; regions, shown languages and
// the dialog's region-to-territory mapping agree with the selector's table;
// a district of territory 1 is labelled with language 1 whatever its own.
TEST_F(UiDistrictTest, TablesEntryWordsAndLabels) {
    EXPECT_EQ(UiCtlDistrictEntryPack({UI_DISTRICT_ENTRY_CHOOSE, UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE, 0}),
              UI_DISTRICT_ENTRY_CHOOSE_WORD);
    EXPECT_EQ(UiCtlDistrictEntryPack({UI_DISTRICT_ENTRY_INSTANCE, -2, 0, 5}), 0xFE003005u);
    for (const UiDistrictEntry& e : {UiDistrictEntry{UI_DISTRICT_ENTRY_ANY, -2, 0, 0},
                                     UiDistrictEntry{UI_DISTRICT_ENTRY_FURTHER, 2, 10, 0},
                                     UiDistrictEntry{UI_DISTRICT_ENTRY_INSTANCE, 6, 0, UI_DISTRICT_INSTANCE_MAX},
                                     UiDistrictEntry{UI_DISTRICT_ENTRY_INSTANCE, 0, 0, 0xFFF}}) {
        const UiDistrictEntry back = UiCtlDistrictEntryUnpack(UiCtlDistrictEntryPack(e));
        EXPECT_EQ(std::vector<int64_t>({back.kind, back.territory, back.language, back.instance}),
                  std::vector<int64_t>({e.kind, e.territory, e.language, e.instance}));
    }

    // Each territory's region and the language it shows (-1: its own).
    const struct {
        int32_t  territory;
        uint32_t region, text;
        int32_t  shown;
    } rows[] = {{0, 0, 68161, -1}, {1, 3, 68162, 1}, {2, 4, 68163, -1}, {3, 3, 68162, 6},
                {4, 3, 68162, 8},  {5, 2, 68162, 7}, {6, 1, 68162, 7},  {-2, 5, 68164, UI_DISTRICT_NO_LANGUAGE}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.territory);
        EXPECT_EQ(UiDistrictTerritoryRegion(r.territory), r.region);
        EXPECT_EQ(UiDistrictRegionText(r.region), r.text);
        unsigned count;
        const unsigned* languages = GmDistrictLanguages(r.territory, &count);
        for (unsigned i = 0; i < count; ++i) {
            const int32_t shown = UiDistrictShownLanguage(r.territory, (int32_t)languages[i]);
            EXPECT_EQ(shown, r.shown < 0 ? (int32_t)languages[i] : r.shown);
            EXPECT_EQ(UiDistrictRegionTerritory(r.region, shown), r.territory);
        }
    }
    EXPECT_EQ(UiDistrictRegionTerritory(3, 2), UI_DISTRICT_NO_TERRITORY);

    auto name = [](uint32_t language) { return std::to_string(LangGetName(language)); };
    EXPECT_EQ(game::CodedTree(UiCtlDistrictGetLabel(1, 0)), "68160(c1=68162,c2=" + name(1) + ")");
    EXPECT_EQ(game::CodedTree(UiCtlDistrictGetLabel(2, 3)), "68160(c1=68163,c2=" + name(3) + ")");
    EXPECT_EQ(game::CodedTree(UiCtlDistrictGetLabel(-2, 0)), "68164");
    // Territories the table does not hold have no label (never a failed check).
    for (int32_t unknown : {UI_DISTRICT_NO_TERRITORY, -7, 40, INT32_MAX})
        EXPECT_EQ(game::CodedTree(UiCtlDistrictGetLabel(unknown, 0)), game::CodedTree(TextEncode(0))) << unknown;
}

// ---- the selector's list --------------------------------------------------

// The list for a district and the player's home territory: the district,
// its instances, the way to or from the international district and
// "choose" only where the player has somewhere else to go.
TEST_F(UiDistrictTest, TheListFollowsTheHomeTerritory) {
    const struct {
        int32_t     home;
        int32_t     territory;
        const char* entries;
    } cases[] = {
        {0, 2, "A2/0 [I2/0#1] A-2/0 C"},
        {2, 0, "A0/0 [I0/0#1] A-2/0 C"},
        {2, -2, "A-2/0 [I-2/0#1] A2/0 C"},     // back to the last district outside (none yet: home)
        {5, 5, "A5/0 [I5/0#1]"},               // a region of its own: nowhere else
        {-1, 0, "A0/0 [I0/0#1]"},              // before any login
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        links->homeTerritory = c.home;
        const FrameId f = Selector();
        Set(f, {map, c.territory, 0, 1});
        EXPECT_EQ(Entries(List(f)), c.entries);
        FrameDestroy(f);
    }

    // From the international district: the last district visited outside
    // when it is still the player's, else home with the primary language.
    links->homeTerritory = 0;
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 2, 3);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 3, 2);
    FrameId f = Selector();
    Set(f, {map, -2, 0, 0});
    EXPECT_EQ(Entries(List(f)), "[A-2/0] I-2/0#1 A2/3 C");
    FrameDestroy(f);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE + 3, 9);
    f = Selector();
    Set(f, {map, -2, 0, 0});
    EXPECT_EQ(Entries(List(f)), "[A-2/0] I-2/0#1 A0/0 C");
}

// Instances follow the populations: unknown, none and a few list what they
// say (at least one), a count past any real district is capped, and a set
// instance above the count is offered too; a number too large for an entry
// stands for "any".
TEST_F(UiDistrictTest, InstancesFollowThePopulationsWithinTheCap) {
    const FrameId f = Selector();
    Set(f, {map, 2, 0, 7});
    EXPECT_EQ(Entries(List(f)), "A2/0 I2/0#1 [I2/0#7] A-2/0 C");

    const struct {
        uint32_t    count;
        const char* first;
        uint32_t    entries;
    } cases[] = {{0, "A2/0 I2/0#1 [I2/0#7] A-2/0 C", 5}, {3, "A2/0 I2/0#1 I2/0#2 I2/0#3 [I2/0#7] A-2/0 C", 7},
                 {5000, nullptr, 1 + (uint32_t)UI_DISTRICT_INSTANCE_MAX + 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        DistrictCountsReset();
        DistrictCountsRequest(map, 2);
        Answer(map, 2, c.count);
        Opened(List(f));
        if (c.first) {
            EXPECT_EQ(Entries(List(f)), c.first);
        }
        EXPECT_EQ(CtlDropListGetCount(List(f)), c.entries);
        EXPECT_TRUE(CtlDropListIsOpen(List(f)));
    }
    EXPECT_EQ(EntryName(CtlDropListGetItemData(List(f), UI_DISTRICT_INSTANCE_MAX)), "I2/0#255");

    Set(f, {map, 2, 0, 100000});
    const std::string entries = Entries(List(f));
    EXPECT_NE(entries.find("[A2/0]"), std::string::npos) << entries;
}

// ---- waits ------------------------------------------------------------------

// The list waits for the populations (a refusal ends the wait as an answer
// does; an update for another territory does not), for the confirmation,
// for the travel (ended by a party notice, an aborted travel or the party's
// state going back to 0) and for the dialog; the district the player is in
// is no travel at all.
TEST_F(UiDistrictTest, WaitsThroughAFullCycle) {
    const FrameId f = Selector(UI_CTL_DISTRICT_STYLE_TRAVEL);
    const FrameId list = List(f);
    Set(f, {map, 2, 0, 1});
    ASSERT_TRUE(FrameIsEnabled(list));

    Opened(list);
    EXPECT_EQ(Broadcasts("districts"), "districts " + std::to_string(LinksGet<UiLinks>().missionGetMapGameType(map, 0)) + " " +
                                           std::to_string(map) + " 2");
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_FALSE(CtlDropListIsOpen(list));
    UiMsgBroadcast<UI_MSG_DISTRICT_COUNTS_UPDATED>({map, 0});
    EXPECT_FALSE(FrameIsEnabled(list));
    Answer(map, 2, 9, 1);  // refused
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);

    // Declined, then accepted: the travel, answered in three ways.
    Choose(list, "I2/0#1");
    ASSERT_TRUE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_CONFIRM));
    EXPECT_FALSE(FrameIsEnabled(list));
    Answer(f, DLG_MSG_CHILD_BTN_NO);
    EXPECT_FALSE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_CONFIRM));
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Broadcasts("ui TravelToDistrict"), "");
    const std::function<void()> ends[] = {
        [] { UiMsgBroadcast<UI_MSG_PARTY_NOTICE>({0, nullptr}); },
        [] { UiMsgBroadcast<UI_MSG_TRAVEL_ABORTED>(); },
        [] { UiMsgBroadcast<UI_MSG_PARTY_STATE_CHANGED>({0}); },
    };
    for (const auto& end : ends) {
        Choose(list, "I2/0#1");
        Answer(f, DLG_MSG_CHILD_BTN_YES);
        EXPECT_EQ(Broadcasts("ui TravelToDistrict"), "ui TravelToDistrict " + std::to_string(map) + " 2 0 1");
        EXPECT_FALSE(FrameIsEnabled(list));
        UiMsgBroadcast<UI_MSG_PARTY_STATE_CHANGED>({1});
        EXPECT_FALSE(FrameIsEnabled(list));
        end();
        EXPECT_TRUE(FrameIsEnabled(list));
        EXPECT_EQ(Entries(list), "A2/0 [I2/0#1] A-2/0 C");
    }

    // The dialog: open, cancelled.
    Choose(list, "C");
    ASSERT_TRUE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG));
    EXPECT_FALSE(FrameIsEnabled(list));
    FrameNotify(FrameGetChild(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG), UI_CTL_DISTRICT_DLG_CHILD_CANCEL),
                CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(list));

    // Where the player is already: nothing to confirm.
    MissionCliContext* ctx = IMissionCli::Ctx();
    ctx->mapId = map;
    ctx->district = 1;
    ctx->districtLanguage = 0;
    links->territory = 2;
    Choose(list, "I2/0#1");
    EXPECT_FALSE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_CONFIRM));
    EXPECT_TRUE(FrameIsEnabled(list));
}

// Outside travel mode the choice goes to the parent, as "any" instance when
// the district's language is known to have nobody.
TEST_F(UiDistrictTest, AChoiceIsReportedAdjusted) {
    const FrameId f = Selector();
    Set(f, {map, 2, 0, 1});
    Choose(List(f), "I2/0#1");
    EXPECT_EQ(TakeReported(), "6: " + std::to_string(map) + " 2 0 1");
    DistrictCountsRequest(map, 2);
    Answer(map, 2, 0, 0, 4);
    Choose(List(f), "I2/0#1");
    EXPECT_EQ(TakeReported(), "6: " + std::to_string(map) + " 2 0 0");
    EXPECT_EQ(Broadcasts("ui TravelToDistrict"), "");
}

// ---- the selection dialog -----------------------------------------------------

// The data of a list's entries, the selected one in brackets.
std::string Data(FrameId list) {
    std::string out;
    const int32_t selected = CtlDropListGetSelection(list);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        const std::string d = std::to_string((int32_t)CtlDropListGetItemData(list, i));
        out += (out.empty() ? "" : " ") + ((int32_t)i == selected ? "[" + d + "]" : d);
    }
    return out;
}

class UiDistrictDialogTest : public UiDistrictTest {
protected:
    FrameId Dialog(const UiDistrict& d) {
        const FrameId f = Control(parent, UiCtlDistrictDialogProc, 0x10, {100, 300}, {500, 120}, 1);
        Set(f, d);
        Pass();
        return f;
    }
    static FrameId Regions(FrameId f) { return FrameGetChild(f, UI_CTL_DISTRICT_DLG_CHILD_REGIONS); }
    static FrameId Languages(FrameId f) { return FrameGetChild(f, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES); }
    static FrameId Instances(FrameId f) { return FrameGetChild(f, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES); }
    static void Pick(FrameId list, int32_t data) {
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if ((int32_t)CtlDropListGetItemData(list, i) == data) {
                CtlDropListSetSelection(list, i);
                FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, i, 0);
                return;
            }
        ADD_FAILURE() << "no entry " << data << " in " << Data(list);
    }
    static void Click(FrameId f, int32_t button) { FrameNotify(FrameGetChild(f, button), CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    std::string Where(int32_t territory, int32_t language, int32_t instance) {
        return std::to_string(map) + " " + std::to_string(territory) + " " + std::to_string(language) + " " +
               std::to_string(instance);
    }
};

// The lists of a district in territory 2 for a player of territory 0: the
// regions he may use, the territory's languages, the instances with one
// above the known count kept; a new language starts again at "any"; another
// region of several territories tells them apart by language; the
// international region hides the language list and has one language.
TEST_F(UiDistrictDialogTest, ListsFollowTheRegionAndLanguage) {
    const FrameId f = Dialog({map, 2, 3, 7});
    EXPECT_EQ(Data(Regions(f)), "0 [4] 3 5");
    EXPECT_EQ(Data(Languages(f)), "0 2 [3] 4 5 9 10");
    EXPECT_EQ(Data(Instances(f)), "0 1 [7]");
    EXPECT_TRUE(FrameIsShown(Languages(f)));

    Pick(Languages(f), 4);
    EXPECT_EQ(Data(Instances(f)), "[0] 1");
    Pick(Regions(f), 3);
    EXPECT_EQ(Data(Languages(f)), "[1] 6 8");
    Pick(Languages(f), 6);
    Pick(Regions(f), 5);
    EXPECT_EQ(Data(Languages(f)), "[0]");
    EXPECT_FALSE(FrameIsShown(Languages(f)));
    EXPECT_FALSE(FrameIsEnabled(Languages(f)));  // one entry
    EXPECT_EQ(TakeReported(), "72: " + Where(2, 4, 0) + " | 72: " + Where(1, 0, 0) + " | 72: " + Where(3, 0, 0) +
                                  " | 72: " + Where(-2, 0, 0));
    Pick(Regions(f), 0);
    EXPECT_TRUE(FrameIsShown(Languages(f)));

    Click(f, UI_CTL_DISTRICT_DLG_CHILD_OK);
    EXPECT_EQ(TakeReported(), "72: " + Where(0, 0, 0) + " | 70: " + Where(0, 0, 0));
    EXPECT_FALSE(FrameIsValid(f));
}

// Opening the instance list with unknown populations asks for them and
// disables all three lists until the answer for that map and territory; the
// list then opens by itself with the instances.
TEST_F(UiDistrictDialogTest, UnknownPopulationsAreAskedForFirst) {
    const FrameId f = Dialog({map, 2, 0, 0});
    Opened(Instances(f));
    EXPECT_EQ(Broadcasts("districts"), "districts " + std::to_string(LinksGet<UiLinks>().missionGetMapGameType(map, 0)) +
                                           " " + std::to_string(map) + " 2");
    for (FrameId list : {Regions(f), Languages(f), Instances(f)})
        EXPECT_FALSE(FrameIsEnabled(list));
    UiMsgBroadcast<UI_MSG_DISTRICT_COUNTS_UPDATED>({map, 0});
    EXPECT_FALSE(FrameIsEnabled(Regions(f)));
    Answer(map, 2, 3);
    for (FrameId list : {Regions(f), Languages(f), Instances(f)})
        EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Data(Instances(f)), "[0] 1 2 3");
    EXPECT_TRUE(CtlDropListIsOpen(Instances(f)));
}

// OK with a selection that lacks a field reports nothing and keeps the
// dialog; Cancel reports and goes.  The lists' widths never shrink.
TEST_F(UiDistrictDialogTest, AnIncompleteSelectionIsRefused) {
    const FrameId f = Dialog({map, 2, 0, 0});
    const float wide = Placed(Instances(f)).x1 - Placed(Instances(f)).x0;
    FrameSendMsg(Instances(f), CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    Click(f, UI_CTL_DISTRICT_DLG_CHILD_OK);
    EXPECT_EQ(TakeReported(), "");
    ASSERT_TRUE(FrameIsValid(f));
    Pass();
    EXPECT_GE(Placed(Instances(f)).x1 - Placed(Instances(f)).x0, wide);
    Click(f, UI_CTL_DISTRICT_DLG_CHILD_CANCEL);
    EXPECT_EQ(TakeReported(), "71");
    EXPECT_FALSE(FrameIsValid(f));
}

// In travel mode the dialog's choice is the travel: "choose" opens it on the
// set district, its OK travels there and the list waits for the answer.
TEST_F(UiDistrictTest, TheDialogsChoiceTravels) {
    const FrameId f = Selector(UI_CTL_DISTRICT_STYLE_TRAVEL);
    Set(f, {map, 2, 0, 1});
    Choose(List(f), "C");
    const FrameId dialog = FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    CtlDropListSetSelection(languages, 1);
    FrameNotify(languages, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    EXPECT_EQ(Entries(List(f)), "A2/0 I2/0#1 [A2/2] A-2/0 C");
    FrameNotify(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_OK), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG));
    EXPECT_EQ(Broadcasts("ui TravelToDistrict"), "ui TravelToDistrict " + std::to_string(map) + " 2 2 0");
    EXPECT_FALSE(FrameIsEnabled(List(f)));
}

// Through the program's links: before any login the player has no home
// region (only the district itself is listed), and a population request
// that cannot be sent ends the wait at once with the pop-up open.
TEST_F(UiDistrictTest, ProgramLinksListAndAskForPopulations) {
    const UiLinks* recorded = LinksSet<UiLinks>(nullptr);
    const FrameId f = Selector();
    Set(f, {map, 0, 0, 1});
    EXPECT_EQ(Entries(List(f)), "A0/0 [I0/0#1]");
    Opened(List(f));
    EXPECT_TRUE(FrameIsEnabled(List(f)));
    EXPECT_TRUE(CtlDropListIsOpen(List(f)));
    FrameDestroy(f);
    LinksSet(recorded);
}

// A parent may destroy the selector while it hears the choice, whether the
// list or the dialog's OK made it: nothing runs on the gone frames after.
TEST_F(UiDistrictTest, TheParentMayDestroyTheSelectorWhileItHearsTheChoice) {
    for (bool viaDialog : {false, true}) {
        SCOPED_TRACE(viaDialog);
        const FrameId f = Selector();
        Set(f, {map, 2, 0, 1});
        spy.On(parent, FRAME_MSG_NOTIFY, [f](const FrameMsgHdr*, const void* payload, void*) {
            if (((const FrameMsgNotify*)payload)->notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN && FrameIsValid(f))
                FrameDestroy(f);
        }, -1);
        if (viaDialog) {
            Choose(List(f), "C");
            const FrameId dialog = FrameGetChild(f, UI_CTL_DISTRICT_CHILD_DIALOG);
            ASSERT_TRUE(dialog);
            FrameNotify(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_OK), CTL_BTN_NOTIFY_CLICKED, 0, 0);
            EXPECT_FALSE(FrameIsValid(dialog));
        } else {
            Choose(List(f), "I2/0#1");
        }
        EXPECT_FALSE(FrameIsValid(f));
        Pass();
        spy.ClearReactions();
    }
}

}  // namespace
