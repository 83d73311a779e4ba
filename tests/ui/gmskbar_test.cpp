// The skill bar over the real character and mission clients fed by the
// server's messages through the codec: its grid and edge art, what the
// skill images are told for each server state, clicks, drags between slots
// and from skill lists with the requests they send, and placing skills with
// their copies and conflicts.  The slots' images carry a recording class
// that logs the image messages.
#include "gmskfixture.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/hud/gmskbar.h"

#include <math.h>

#include <sstream>
#include <string>
#include <vector>

namespace gmskbar_test {

using game::MsgBuilder;
using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;
using Strings = std::vector<std::string>;
using namespace game::charmsg;

// ImageRecorder appends here and Bar empties it last, so a test sees only the messages it caused
// after its bar was set up.
inline Strings s_images;
inline Strings s_chat;

// A default stream drops trailing zeros and writes infinity as "inf", so the expected strings read
// 3 for 3.0f and inf/inf for a clock without an end.
std::string Num(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Logs the image messages 70 to 87 as "slot message value".
int32_t ImageRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId >= 70 && hdr->msgId <= 87) {
        // The image is a child of its slot and the slot's child code in the bar is its index, so
        // the parent's code tells which slot was addressed.
        std::string line = std::to_string(FrameGetChildCode(FrameGetParent(hdr->frameId))) + " " +
                           std::to_string(hdr->msgId);
        if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE) {
            // A null payload is a value of its own here, not an error: an empty slot's recharge is
            // logged as "3 73 none".
            const auto* a = (const GmCtlSkillImageRecharge*)payload;
            line += a ? " " + Num(a->current) + "/" + Num(a->total) : " none";
        } else if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK) {
            const auto* t = (const GmCtlSkillImageTime*)payload;
            line += t ? " " + Num(t->remaining) + "/" + Num(t->total) : " none";
        } else if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER) {
            // -1 marks a missing payload, which keeps it apart from a timer that really is 0.
            line += " " + Num(payload ? *(const float*)payload : -1);
        } else if (hdr->msgId != GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE) {
            // These messages carry their value in the payload pointer itself, so it is printed as
            // a number and must not be dereferenced. The capture message gets no value at all and
            // stays at "2 70".
            line += " " + std::to_string((uintptr_t)payload);
        }
        s_images.push_back(line);
    }
    // The recorder only listens; the answer is left to FrameDefProc for logged and other messages
    // alike.
    return FrameDefProc(hdr, payload, reply);
}

// Keeps each chat line as its channel followed by the tree form of its coded text, so a test can
// compare the text's code without any translated wording.
int32_t ChatSpy(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (const auto* m = UiMsgPayload<UI_MSG_CHAT_LINE>(hdr->msgId, payload))
        s_chat.push_back(std::to_string(m->channel) + " " + gmskfix::Tree(m->codedText));
    return FrameDefProc(hdr, payload, reply);
}

// The lines of the recorded image messages of one message id.
Strings Of(uint32_t msgId) {
    Strings out;
    // Matching starts at the first space, behind the slot number, and must end at a space or the
    // line's end. So 75 finds "1 75 1" by its message id, never by a slot or a value that happens
    // to hold the same digits.
    const std::string tag = " " + std::to_string(msgId);
    for (const std::string& line : s_images) {
        const size_t at = line.find(' ');
        if (line.compare(at, tag.size(), tag) == 0 && (line.size() == at + tag.size() || line[at + tag.size()] == ' '))
            out.push_back(line);
    }
    return out;
}

class SkillBarTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        s_images.clear();
        s_chat.clear();
        // The chat frame needs to exist before it can subscribe, and it lives as long as the test
        // does; TearDown destroys it before the base fixture goes.
        chat = FrameCreate(0, 0, 77, ChatSpy, 0, nullptr);
        UiMsgSubscribe<UI_MSG_CHAT_LINE>(chat);
        // Skills of the table: a plain one owned twice, two more, and two
        // elites of the conflicting kind.
        plain = gmskfix::FindSkill([](const SkillData& s) {
            // Without an adrenaline cost the expected recharge line for this skill is "0 73 0/0",
            // and without the elite and limited flags it stays out of the conflicts that the two
            // elites below provoke.
            return s.type == 4 && !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED | SKILLFLAG_REPEATABLE | 0x400000)) &&
                   s.recharge && s.recharge < 100 && s.adrenaline == 0;
        });
        other = gmskfix::FindSkill([this](const SkillData& s) {
            return s.skillId != plain && s.type == 5 && !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED | 0x400000));
        });
        elite = gmskfix::FindSkill([](const SkillData& s) {
            return (s.flags & SKILLFLAG_ELITE) && (s.flags & SKILLFLAG_LIMITED) && !(s.flags & 0x400000);
        });
        // Looked up after elite, because FindSkill returns the first match and would otherwise
        // hand back the same row.
        elite2 = gmskfix::FindSkill([this](const SkillData& s) {
            return s.skillId != elite && (s.flags & SKILLFLAG_ELITE) && (s.flags & SKILLFLAG_LIMITED) &&
                   !(s.flags & 0x400000);
        });
        // FindSkill answers 0 when no row fits, so a changed skill table stops the fixture here
        // and not in a confusing later expectation.
        ASSERT_TRUE(plain && other && elite && elite2);
        // Two owned copies, numbered 0 and 1, let the placing test put this skill on the bar
        // twice.
        Send(SkillAdd(plain, 2));
        Send(SkillAdd(other, 1));
        Send(SkillAdd(elite, 1));
        Send(SkillAdd(elite2, 1));
        // Drops whatever the additions recorded, so the first Sent of a test starts empty.
        record.Take();
    }
    void TearDown() override {
        // The field is 0 when a test made no bar or has already destroyed it, and a test that
        // destroys its bar early has to clear or replace the field.
        if (bar)
            FrameDestroy(bar);
        FrameDestroy(chat);
        Pass();
        MissionSkillTest::TearDown();
    }
    // The character client reads the map's kind through its links.
    void EnterMap(uint32_t kind) {
        charLinks->mapKind = kind;
        MissionSkillTest::EnterMap(kind);
    }
    // The steps depend on each other. The server's skill bar arrives first, the frame is made and
    // laid out, and only then do the slots have images to carry the recorder. Setting the agent
    // sends a round of image messages, which is why both logs are emptied at the very end.
    void Bar(AgentId agent, const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies,
             uint32_t style = SKILL_BAR_STYLE_BACKGROUND | SKILL_SLOT_STYLE_USABLE) {
        Send(SkillbarSync(agent, skills, copies, true));
        bar = FrameCreate(0, style, 101, GmSkillBarProc, 0, L"SkillBar");
        // A failed assertion leaves only this helper, not the test that called it; the test would
        // go on with bar at 0.
        ASSERT_TRUE(bar);
        FrameSetRect(bar, {272, 40}, {480, 60});
        Pass();
        for (int32_t k = 0; k < 8; ++k)
            FrameAddClass(FrameGetChild(Slot(k), GM_SKILL_SLOT_CHILD_IMAGE), ImageRecorder, 0);
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        Pass();
        record.Take();
        s_images.clear();
    }
    FrameId Slot(int32_t k) const { return FrameGetChild(bar, k); }
    // A drag of kind 8 over slot k and, when it takes it, its drop: the answer.
    int32_t Drag(int32_t k, SkillDragData data, bool drop = true) {
        // Starts at -1 so that an answer nobody wrote differs from the refusal 0.
        int32_t accept = -1;
        FrameMsgDragTarget msg = {1, 1, MOUSE_OP_DRAG_SKILL, &data, &accept, 0, 0};
        FrameSendObj(FrameGetObject(Slot(k)), FRAME_MSG_DRAG_TARGET_OVER, &msg, nullptr);
        // The drop follows only a hover that was taken, as in a real drag. It gets the same
        // message and so the same answer pointer, which means the returned value is the one left
        // after the drop.
        if (drop && accept)
            FrameSendObj(FrameGetObject(Slot(k)), FRAME_MSG_DRAG_TARGET_DROP, &msg, nullptr);
        return accept;
    }
    void Click(int32_t k) {
        const FrameRectF r = Placed(Slot(k));
        // The middle is worked out in the slot's own coordinates from its placed size, then mapped
        // to the point that Press and Release expect.
        const Vec2 at = FrameMapPoint(Slot(k), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at);
        Release(at);
        Pass();
    }
    // Takes the requests out of the record, so each call returns only those made since the one
    // before. Expecting an empty list after an action therefore proves that the action itself sent
    // nothing.
    Strings Sent() { return record.Take("send "); }
    std::string Word(uint32_t v) { return std::to_string(v); }

    FrameId                bar = 0, chat = 0;
    uint32_t               plain = 0, other = 0, elite = 0, elite2 = 0;
};

TEST(SkillBarShape, GridSlotsEdgesAndArt) {
    const struct {
        float    w, h;
        uint32_t columns, rows;
        // In each row the side is the lesser of width / columns and height / rows: 5 by 1 in 4
        // columns and 2 rows gives min(1.25, 0.5) = 0.5. The grid is not simply the one with the
        // largest squares: 1.25 by 1 takes 2 by 4 with side 0.25, although 4 by 2 would allow
        // 0.3125. A height of 0 must give side 0.
        float    side;
    } grids[] = {
        {8, 1, 8, 1, 1},       {1, 1, 2, 4, 0.25f},    {0.3125f, 1, 1, 8, 0.125f},
        {1.25f, 1, 2, 4, 0.25f}, {5, 1, 4, 2, 0.5f}, {480, 0, 8, 1, 0},
    };
    for (const auto& g : grids) {
        const GmSkillBarGrid grid = GmSkillBarGridFor(g.w, g.h, false);
        EXPECT_EQ(grid.columns, g.columns) << g.w << " x " << g.h;
        EXPECT_EQ(grid.rows, g.rows) << g.w << " x " << g.h;
        EXPECT_FLOAT_EQ(grid.side, g.side) << g.w << " x " << g.h;
    }
    // The last argument forces 8 columns even on a square area, so the side is 100 / 8 = 12.5.
    EXPECT_EQ(GmSkillBarGridFor(100, 100, true).columns, 8u) << "a single row stays one row";
    EXPECT_FLOAT_EQ(GmSkillBarGridFor(100, 100, true).side, 12.5f);

    // Slots fill the top row first, left to right.
    const GmSkillBarGrid square = GmSkillBarGridFor(80, 160, false);
    ASSERT_EQ(square.columns, 2u);
    std::string order;
    for (uint32_t k = 0; k < 8; ++k) {
        const Vec2 p = GmSkillBarSlotPos(square, 160, k);
        order += "(" + Num(p.x) + "," + Num(p.y) + ")";
    }
    EXPECT_EQ(order, "(0,120)(40,120)(0,80)(40,80)(0,40)(40,40)(0,0)(40,0)");

    // The tall bars answer with right or left and the wide ones with top or bottom, each by the
    // half of the 1024 by 768 area they stand in. With y upward, a bar at y 10 is at the bottom.
    const struct {
        FrameMsgResized placed;
        uint32_t        edge;
    } edges[] = {
        {{900, 100, 60, 480, 1024, 768}, MODE_EDGE_RIGHT},
        {{10, 100, 60, 480, 1024, 768}, MODE_EDGE_LEFT},
        {{272, 10, 480, 60, 1024, 768}, MODE_EDGE_BOTTOM},
        {{272, 700, 480, 60, 1024, 768}, MODE_EDGE_TOP},
    };
    for (const auto& e : edges)
        EXPECT_EQ(GmSkillBarEdgeFor(e.placed), e.edge) << e.placed.x << "," << e.placed.y;

    // Tall in the right half: the vertical art grown by 7/16/11/16, x mirrored.
    const FrameRectF r = GmSkillBarArtRect(MODE_TYPE_LOCKED, MODE_EDGE_RIGHT, {60, 480});
    // On a bar of 60 by 480, x0 is 60 + 11 and x1 is 0 - 7, so x0 lies right of x1, which is the
    // mirroring. The y range is 0 - 16 to 480 + 16.
    EXPECT_EQ(Num(r.x0) + " " + Num(r.y0) + " " + Num(r.x1) + " " + Num(r.y1), "71 -16 -7 496");
    const GmSkillBarArt& art = GmSkillBarArtOf(MODE_TYPE_LOCKED, MODE_EDGE_RIGHT);
    EXPECT_EQ(art.fileId, GM_SKILL_BAR_ART_LOCKED_VERT);
    EXPECT_EQ(art.tipFlags[0], 10u);
    EXPECT_EQ(art.tipFlags[1], 12u);
    EXPECT_EQ(Num(art.tipOffset.x) + " " + Num(art.tipOffset.y), "-18 0");
    const FrameRectF top = GmSkillBarArtRect(MODE_TYPE_UNLOCKED, MODE_EDGE_TOP, {480, 60});
    EXPECT_GT(top.y0, top.y1) << "the top edge's art is mirrored upside down";
}

TEST_F(SkillBarTest, MeasuresAndLaysOutEightSquareSlots) {
    EnterMap(MISSION_MAP_GAME);
    Bar(CONTROLLED, {plain}, {0});
    EXPECT_EQ(Num(FrameMeasure(bar, {480, 60}).x) + "x" + Num(FrameMeasure(bar, {480, 60}).y), "480x60");
    // Filled with -1 so that the zeros below can only come from the bar's own answer.
    Vec2 none = {-1, -1};
    FrameMsgMeasure measure = {480, 0, &none};
    FrameSendObj(FrameGetObject(bar), FRAME_MSG_MEASURE, &measure, nullptr);
    EXPECT_EQ(Num(none.x) + "x" + Num(none.y), "0x0") << "no height, no slots";
    Vec2 icon = {0, 0};
    FrameSendMsg(bar, GM_SKILL_BAR_MSG_GET_ICON_SIZE, nullptr, &icon);
    // Eight columns of 480 / 8 = 60 fit the height of 60 exactly, so width and height give the
    // same side.
    EXPECT_EQ(Num(icon.x) + "x" + Num(icon.y), "60x60");
    const FrameRectF first = Placed(Slot(0)), last = Placed(Slot(7));
    EXPECT_LT(first.x0, last.x0);
    EXPECT_EQ(first.y0, last.y0);
}

TEST_F(SkillBarTest, ServerStatesReachTheImages) {
    EnterMap(MISSION_MAP_GAME);
    Bar(CONTROLLED, {plain, other}, {0, 0});

    // The recharge and active messages name a skill and its copy, and the bar has to find the
    // slot: copy 0 of plain is in slot 0, copy 0 of other in slot 1. The disabled hot key is
    // marked on slot 1.
    Send(RechargeStart(CONTROLLED, plain, 0, 3));
    Send(RechargeDisable(CONTROLLED, other, 0));
    Send(HotKeyDisabled(CONTROLLED, 1, 1));
    Send(SkillActive(CONTROLLED, plain, 0));
    const Strings clocks = Of(GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK);
    // The exact count also proves that the mark messages bring no further clock message with them.
    ASSERT_EQ(clocks.size(), 2u) << ::testing::PrintToString(s_images);
    EXPECT_EQ(clocks[0], "0 84 3/3") << "remaining first, then total";
    EXPECT_EQ(clocks[1], "1 84 inf/inf") << "disabled until the server says";
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK), Strings{"1 75 1"});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK2), Strings{"0 83 1"});

    // A hot key set on a game map flashes the new skill; the rest refresh.
    s_images.clear();
    Send(HotKeySet(CONTROLLED, 2, elite, 0));
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE), Strings{"2 70"});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), (Strings{"0 87 " + Word(plain), "1 87 " + Word(other),
                                                           "2 87 " + Word(elite), "3 87 0", "4 87 0", "5 87 0",
                                                           "6 87 0", "7 87 0"}));

    // Adrenaline: its count against the skill's cost on a game map.
    const Strings adrenaline = Of(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE);
    ASSERT_EQ(adrenaline.size(), 8u);
    EXPECT_EQ(adrenaline[0], "0 73 0/" + Num(ConstSkillGet(plain)->adrenaline));
    EXPECT_EQ(adrenaline[3], "3 73 none") << "an empty slot";

    // A copy past the bar is the server's mistake: logged, nothing shown.
    s_images.clear();
    // Drains the older lines first, so that the search below can only find what this broadcast
    // logged.
    Log();
    UiMsgBroadcast<UI_MSG_SKILL_RECHARGE_CHANGED>({CONTROLLED, plain, 40, 3, 3});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK), Strings{});
    EXPECT_NE(Log().find("copy 40 of skill"), std::string::npos);
}

TEST_F(SkillBarTest, HintsFlashOnlyTheControlledBar) {
    EnterMap(MISSION_MAP_GAME);
    // The hero gets a filled first slot before the bar turns to it; with an empty bar, the missing
    // flash at the end would prove nothing.
    Send(SkillbarSync(HERO_AGENT, {other}, {0}, true));
    Bar(CONTROLLED, {plain}, {0});
    UiMsgBroadcast<UI_MSG_HINT_SHOWN>({6});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE), Strings{"0 70"});
    FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (const void*)(uintptr_t)HERO_AGENT, nullptr);
    // Switching the agent may send image messages of its own, and those must not count as an
    // answer to the hint.
    s_images.clear();
    UiMsgBroadcast<UI_MSG_HINT_SHOWN>({6});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE), Strings{}) << "a hero's bar";
}

TEST_F(SkillBarTest, DeckBuilderButtonsDarkenWhileItIsOpen) {
    EnterMap(MISSION_MAP_OUTPOST);
    Bar(CONTROLLED, {plain}, {0},
        SKILL_BAR_STYLE_BACKGROUND | SKILL_SLOT_STYLE_USABLE | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    UiMsgBroadcast<UI_MSG_DECK_BUILDER_AGENT>({CONTROLLED});
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED).size(), 8u);
    // Slot 3 holds no skill, so the veil is shown to depend on the open deck builder and not on
    // the slot's content.
    EXPECT_TRUE(FrameGetChild(Slot(3), GM_SKILL_SLOT_CHILD_VEIL));
    Click(0);
    EXPECT_EQ(record.Take("ui DeckBuilderToggle"), Strings{"ui DeckBuilderToggle " + Word(CONTROLLED)});
    // Agent 0 stands for a closed deck builder and takes the veils away again.
    UiMsgBroadcast<UI_MSG_DECK_BUILDER_AGENT>({0});
    EXPECT_FALSE(FrameGetChild(Slot(3), GM_SKILL_SLOT_CHILD_VEIL));
    EXPECT_EQ(Sent(), Strings{}) << "a deck-builder button uses nothing";
}

TEST_F(SkillBarTest, ClicksUseTheSkillOnAGameMapAndDragElsewhere) {
    EnterMap(MISSION_MAP_GAME);
    Bar(CONTROLLED, {plain}, {0});
    charLinks->skillbar[0] = {plain, 0};  // what the use request reads
    Click(0);
    const Strings used = Sent();
    ASSERT_EQ(used.size(), 1u);
    // Either of two requests counts as a use. rfind at position 0 is a test for the beginning, and
    // the space after the number keeps a longer message id from matching.
    EXPECT_TRUE(used[0].rfind("send 37 ", 0) == 0 || used[0].rfind("send 68 ", 0) == 0) << used[0];
    Click(1);
    EXPECT_EQ(Sent(), Strings{}) << "an empty slot";
    EXPECT_EQ(GmSkillBarActivate(HERO_AGENT, 0), (uint32_t)CHAR_SKILL_USE_NO_SKILL) << "only the character's bar";
    // Slots run from 0 to 7, so 8 is the first index past the bar.
    EXPECT_EQ(GmSkillBarActivate(CONTROLLED, 8), (uint32_t)CHAR_SKILL_USE_NO_SKILL);
    EXPECT_EQ(Sent(), Strings{});

    // Outside a game map a press on a filled slot picks the skill up.
    FrameDestroy(bar);
    // The first bar is destroyed before Bar runs again, because Bar overwrites the field and
    // TearDown frees only the frame it finds there.
    EnterMap(MISSION_MAP_OUTPOST);
    Bar(CONTROLLED, {plain}, {0});
    const FrameRectF r = Placed(Slot(0));
    Press(FrameMapPoint(Slot(0), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0));
    Pass();
    EXPECT_EQ(FrameGetDragSource(), Slot(0));
    EXPECT_EQ(Sent(), Strings{});
    // The drag is ended while the button is still down, so the release that follows does not drop
    // the skill on the slot.
    FrameDragCancel();
    Release(FrameMapPoint(Slot(0), {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0));
}

TEST_F(SkillBarTest, DragsSwapInOutpostsAndRefuseNewSkillsElsewhere) {
    EnterMap(MISSION_MAP_OUTPOST);
    Bar(CONTROLLED, {plain, other}, {0, 0});
    // The last value of the drag data is the slot it came from. Plain leaves slot 0 for slot 1,
    // which holds other, so a single request 92 names both skills with their copies.
    EXPECT_EQ(Drag(1, {plain, CONTROLLED, 0}), GM_SKILL_DROP_ACCEPT);
    EXPECT_EQ(Sent(), Strings{"send 92 " + Word(CONTROLLED) + " " + Word(plain) + " 0 " + Word(other) + " 0"});
    // The source is now slot 1: the swap above already counts, although no server message has
    // confirmed it. The refusal on slot 5 further down relies on this move in the same way.
    EXPECT_EQ(Drag(5, {plain, CONTROLLED, 1}), GM_SKILL_DROP_ACCEPT);
    EXPECT_EQ(Sent(), Strings{"send 93 " + Word(CONTROLLED) + " " + Word(plain) + " 0 5"}) << "onto an empty slot";

    EXPECT_EQ(Drag(5, {plain, CONTROLLED, 2}), 0) << "the slot already holds it";
    EXPECT_EQ(Drag(2, {plain, HERO_AGENT, 1}), 0) << "another agent's skill";
    EXPECT_EQ(Sent(), Strings{});

    FrameDestroy(bar);
    // Cleared so that TearDown cannot destroy the frame a second time if the test stops before the
    // next bar exists.
    bar = 0;
    EnterMap(MISSION_MAP_GAME);
    Bar(CONTROLLED, {plain, other}, {0, 0});
    EXPECT_EQ(Drag(3, {elite, CONTROLLED, GM_SKILL_DRAG_FROM_OUTSIDE}, false), 0) << "a list's skill in an explorable area";
    EXPECT_EQ(Drag(3, {plain, CONTROLLED, 0}, false), GM_SKILL_DROP_ACCEPT) << "a swap is still taken";
    // Each hover tells the image whether it would be taken: 0 for the skill from the list, then 1
    // for the one from slot 0.
    EXPECT_EQ(Of(GM_CTL_SKILL_IMAGE_MSG_SHOW_BORDER2), (Strings{"3 85 0", "3 85 1"}));
}

TEST_F(SkillBarTest, PlacingMovesTheLastCopyAndEmptiesConflicts) {
    EnterMap(MISSION_MAP_OUTPOST);
    Bar(CONTROLLED, {plain, other, plain, elite}, {0, 0, 1, 0});
    const std::string a = Word(CONTROLLED) + " ";

    // Both copies are on the bar: copy 0 moves into the target.
    EXPECT_EQ(Drag(6, {plain, CONTROLLED, GM_SKILL_DRAG_FROM_OUTSIDE}), GM_SKILL_DROP_ACCEPT);
    // The old slot is emptied before the new one is filled, with skill 0 meaning empty. The
    // numbers after the agent are slot, skill and copy, so copy 0 leaves slot 0 and goes to slot
    // 6.
    EXPECT_EQ(Sent(), (Strings{"send 90 " + a + "0 0 0", "send 90 " + a + "6 " + Word(plain) + " 0"}));

    // A second elite empties the first and says so in the notice channel.
    EXPECT_EQ(Drag(5, {elite2, CONTROLLED, GM_SKILL_DRAG_FROM_OUTSIDE}), GM_SKILL_DROP_ACCEPT);
    // Elite sits in slot 3 and has to go first, so that the two never stand on the bar together.
    EXPECT_EQ(Sent(), (Strings{"send 90 " + a + "3 0 0", "send 90 " + a + "5 " + Word(elite2) + " 0"}));
    ASSERT_EQ(s_chat.size(), 1u);
    // Nine characters cover the channel 10 and the text code 72196 with its opening bracket; the
    // arguments inside are left open.
    EXPECT_EQ(s_chat[0].substr(0, 9), "10 72196(") << s_chat[0];

    // Not owned: nothing.
    const uint32_t unowned = gmskfix::FindSkill([this](const SkillData& s) {
        return s.type == 4 && s.skillId != plain && !(s.flags & 0x400000);
    });
    // Hovering and dropping are still answered with acceptance; the refusal shows only in the
    // request that is not sent.
    EXPECT_EQ(Drag(7, {unowned, CONTROLLED, GM_SKILL_DRAG_FROM_OUTSIDE}), GM_SKILL_DROP_ACCEPT);
    EXPECT_EQ(Sent(), Strings{});
}

TEST_F(SkillBarTest, HeroesTakeOnlyUnlockedSkills) {
    EnterMap(MISSION_MAP_OUTPOST);
    Bar(HERO_AGENT, {}, {});
    // SetUp added this skill to the character, which does not make it available to a hero.
    EXPECT_EQ(Drag(0, {other, HERO_AGENT, GM_SKILL_DRAG_FROM_OUTSIDE}), GM_SKILL_DROP_ACCEPT);
    EXPECT_EQ(Sent(), Strings{}) << "not unlocked for the account: refused quietly";
}

}  // namespace gmskbar_test
