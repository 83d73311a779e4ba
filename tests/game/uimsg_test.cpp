// The UI message table: one row per id and one spy name each, the typed
// broadcast and the typed read a window does, and a sender's run-time id that
// does not fit its payload.
#include "gameharness.h"

#include "vx/uimsg/uimsg.h"

#include "base/os/win32/exe/errdump/errhook.h"
#include "engine/frame/frtree.h"

#include <set>

namespace {

using game::GameTest;
using game::UiMsgRow;
using game::UiMsgRows;

TEST(UiMsgTable, EveryRowHasItsOwnIdAndSpyName) {
    std::set<uint32_t>    ids;
    std::set<std::string> names;
    for (const UiMsgRow& row : UiMsgRows()) {
        EXPECT_GE(row.msgId, UI_MSG_BASE) << row.name;
        ids.insert(row.msgId);
        names.insert(row.name);
    }
    EXPECT_EQ(ids.size(), UiMsgRows().size());
    EXPECT_EQ(names.size(), UiMsgRows().size());
    EXPECT_TRUE(names.count("GoldChanged"));
    EXPECT_TRUE(names.count("FactionMaxChanged11"));

    EXPECT_TRUE(UiMsgCarries<UiMsgGold>(UI_MSG_GOLD_CHANGED));
    EXPECT_TRUE(UiMsgCarries<UiMsgGold>(UI_MSG_STORAGE_GOLD_CHANGED));
    EXPECT_FALSE(UiMsgCarries<UiMsgGold>(UI_MSG_BAG_ADDED));
    EXPECT_FALSE(UiMsgCarries<UiMsgNone>(UI_MSG_GOLD_CHANGED));
    EXPECT_TRUE(UiMsgCarries<UiMsgNone>(UI_MSG_MAP_EXPLORED));
    EXPECT_FALSE(UiMsgCarries<UiMsgGold>(UI_MSG_BASE)) << "an id of no row";
}

// A window's frame: what it read through the typed read of each message.
std::vector<std::string>* s_read;
int32_t ReaderProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (const UiMsgGold* gold = UiMsgPayload<UI_MSG_GOLD_CHANGED>(hdr->msgId, payload))
        s_read->push_back("gold " + std::to_string(gold->gold));
    if (UiMsgPayload<UI_MSG_BAG_ADDED>(hdr->msgId, payload))
        s_read->push_back("bag");
    if (hdr->msgId == UI_MSG_MAP_EXPLORED)
        s_read->push_back(payload ? "explored with a payload" : "explored");
    return 0;
}

class UiMsgTest : public GameTest {};

TEST_F(UiMsgTest, TypedBroadcastReachesSubscribersAndTheSpy) {
    std::vector<std::string> read;
    s_read = &read;
    const FrameId frame = FrameCreate(0, 0, 0, ReaderProc, 0, nullptr);
    UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frame);
    UiMsgSubscribe<UI_MSG_MAP_EXPLORED>(frame);

    UiMsgBroadcast<UI_MSG_GOLD_CHANGED>({ 4, 250 });
    const UiMsgGold storage = { 4, 9000 };
    UiMsgBroadcast<UI_MSG_STORAGE_GOLD_CHANGED>(&storage);
    UiMsgBroadcast<UI_MSG_MAP_EXPLORED>();
    const UiMsgValue zero = { 0 };
    UiMsgBroadcast<UI_MSG_BOOK_CHANGED>(&zero);

    EXPECT_EQ(read, (std::vector<std::string>{ "gold 250", "explored" }));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui GoldChanged 4 250", "ui StorageGoldChanged 4 9000",
                                                        "ui MapExplored", "ui BookChanged 0" }))
        << "a zero word is a payload, not a null pointer";
    FrameDestroy(frame);
    s_read = nullptr;
}

// A sender that picks the id at run time: an id whose row names another
// payload is refused.  The test programs assert; the shipped program logs
// the check once and sends nothing.
TEST_F(UiMsgTest, RunTimeIdOfAnotherPayloadIsNotSent) {
    const UiMsgGold gold = { 4, 250 };
    UiMsgBroadcastAs(UI_MSG_STORAGE_GOLD_CHANGED, &gold);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui StorageGoldChanged 4 250" }));

    ErrSetChecksFatal(false);
    UiMsgBroadcastAs(UI_MSG_BAG_ADDED, &gold);
    UiMsgBroadcastAs<UiMsgNone>(UI_MSG_GOLD_CHANGED, nullptr);
    ErrSetChecksFatal(true);
    EXPECT_TRUE(record.Take().empty());
    EXPECT_NE(Log().find("UiMsgCarries"), std::string::npos) << Log();
}

}  // namespace
