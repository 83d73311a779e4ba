// The gadget client through the game protocol's codec: the kind table, the
// gadget agents' views by kind, the dialogue buffer, prop animations,
// colours, team textures and portals, and hostile indexes and tokens that
// must not reach a table or the view.
#include "gameharness.h"

#include "vx/gadget/cli/gdcliapi.h"

using namespace game;

namespace {

using Events = std::vector<std::string>;

// The link callbacks below capture nothing, so they reach the running test's record through this
// pointer. SetUp must set it before a gadget link can be called.
Record* s_record = nullptr;
void GadgetRec(const std::string& event) { s_record->Add(event); }
std::string Num(uint32_t v) { return std::to_string(v); }

// Message 262 defines one kind. The words must be added in wire order: index, model file, flags,
// scale, then the name in a field of at most 32 units.
MsgBuilder GadgetKindMsg(uint32_t index, uint32_t file, uint32_t flags, uint32_t scale, const wchar_t* name) {
    return std::move(MsgBuilder(262).U32(index).U32(file).U32(flags).U32(scale).Text(name, 32));
}
MsgBuilder GadgetWords(uint32_t msgId, std::initializer_list<uint32_t> words) { return charmsg::Words(msgId, words); }

// Replaces the gadget client's outgoing links with recorders, so each test sends protocol messages
// and compares the ordered list of calls that came out. An empty list is a result too: it shows
// that a message was refused, ignored or only stored.
class GadgetTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_record = &record;
        // The recorders are matched to the link fields by position. Several share a signature
        // (activate, deactivate and flag, for example), so swapping two of them still compiles and
        // only shows up as wrong event names.
        GadgetCliLinks links = {
            [](AgentId a, uint32_t kind) { GadgetRec("av create " + Num(a) + " " + Num(kind)); },
            [](AgentId a) { GadgetRec("av destroy " + Num(a)); },
            [](AgentId a) { GadgetRec("av launch " + Num(a)); },
            [](AgentId a, uint32_t c) { GadgetRec("av color " + Num(a) + " " + Num(c)); },
            [](AgentId a, uint32_t t) { GadgetRec("av team " + Num(a) + " " + Num(t)); },
            [](AgentId a, uint32_t f) { GadgetRec("av activate " + Num(a) + " " + Num(f)); },
            [](AgentId a, uint32_t f) { GadgetRec("av deactivate " + Num(a) + " " + Num(f)); },
            [](AgentId a, uint32_t f) { GadgetRec("av flag " + Num(a) + " " + Num(f)); },
            [](uint32_t p, uint32_t s, uint32_t f) { GadgetRec("prop sequence " + Num(p) + " " + Num(s) + " " + Num(f)); },
            [](uint32_t p, uint32_t c) { GadgetRec("prop color " + Num(p) + " " + Num(c)); },
            [](uint32_t p, uint32_t s) { GadgetRec("prop blit " + Num(p) + " " + Num(s)); },
            [](uint32_t p, uintptr_t t, void (*proc)(HGrTexture, uintptr_t, uint32_t)) {
                GadgetRec("prop painter " + Num(p) + " " + Num((uint32_t)t) + (proc ? " set" : " none"));
                s_painter = proc;
            },
            [](uint32_t p, uint32_t k, bool set) { GadgetRec("prop portal " + Num(p) + " " + Num(k) + " " + Num(set)); },
            [](uint32_t p, uint32_t s) { GadgetRec("sight " + Num(p) + " " + Num(s)); },
            [](uint32_t t) { return t == 7 || t == 8; },
            [](uint32_t t, uint32_t* color, bool* tabard) {
                *color = 40 + t;
                *tabard = t == 7;
                // Succeeds for every team, even ones the known-team link above denies. Teams 7 and
                // 8 get colours 47 and 48, and only 7 has a tabard.
                return true;
            },
            [](HGrTexture, uint32_t t, uint32_t c) { GadgetRec("blit tabard " + Num(t) + " " + Num(c)); },
            [](HGrTexture, uint32_t c) { GadgetRec("adjust " + Num(c)); },
            [](uint32_t icon, const wchar_t* label, uint32_t id, uint32_t value) {
                GadgetRec("button " + Num(icon) + " " + Narrow(label) + " " + Num(id) + " " + Num(value));
            },
        };
        // LinksSet works with pointers, so the installed table has to be the member: the local one
        // ends with SetUp, while the links are used until TearDown.
        m_links = links;
        m_previous = LinksSet<GadgetCliLinks>(&m_links);
        GadgetCliAgentFactoryRegister();
        GadgetCliMsgRegister();
    }
    void TearDown() override {
        // The agents go first, while the gadget handlers and the recording links still stand.
        // Calls made by dying gadgets land in the record, and Take drops them before the previous
        // links return.
        AgentClearAll(true);
        record.Take();
        GadgetCliMsgUnregister();
        LinksSet<GadgetCliLinks>(m_previous);
        GameTest::TearDown();
    }
    // The kind index travels in the create message's createData. Definition 2 gives a gadget
    // object; 3 is the passive case, which gives none.
    void CreateGadget(AgentId agent, uint32_t kind, AgentDef def = 2) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 200, 200);
        m.agentDef = def;
        m.createData = kind;
        server->Create(m);
    }
    static void (*s_painter)(HGrTexture, uintptr_t, uint32_t);
    GadgetCliLinks        m_links;
    const GadgetCliLinks* m_previous = nullptr;
};
void (*GadgetTest::s_painter)(HGrTexture, uintptr_t, uint32_t) = nullptr;

}  // namespace

TEST_F(GadgetTest, KindsGrowToTheIndexAndKeepNames) {
    Send(GadgetKindMsg(2, 5100, 0x6, 80, L"Ember Brazier"));
    // The table grows to index + 1, so defining kind 2 first makes three entries. Kinds 0 and 1
    // are blank fillers with file 0 and a null name.
    ASSERT_EQ(GadgetCliGetKindCount(), 3u);
    const GadgetKind* kind = GadgetCliGetKind(2);
    EXPECT_EQ(kind->modelFileId, 5100u);
    EXPECT_EQ(kind->flags, 6u);
    EXPECT_EQ(kind->scalePercent, 80u);
    EXPECT_EQ(Narrow(kind->name), "Ember Brazier");
    EXPECT_EQ(GadgetCliGetKind(0)->modelFileId, 0u);
    EXPECT_EQ(GadgetCliGetKind(0)->name, nullptr);

    // An empty name keeps the old one; a new one replaces it.
    Send(GadgetKindMsg(2, 5101, 0, 100, L""));
    EXPECT_EQ(Narrow(GadgetCliGetKind(2)->name), "Ember Brazier");
    // Only the name is spared by an empty text; the other fields of the entry are overwritten as
    // usual.
    EXPECT_EQ(GadgetCliGetKind(2)->modelFileId, 5101u);
    Send(GadgetKindMsg(2, 5101, 0, 100, L"Cold Brazier"));
    EXPECT_EQ(Narrow(GadgetCliGetKind(2)->name), "Cold Brazier");

    // 263 beyond the table grows it: flags 1, no file.
    Send(GadgetWords(263, { 9 }));
    ASSERT_EQ(GadgetCliGetKindCount(), 10u);
    EXPECT_EQ(GadgetCliGetKind(9)->flags, 1u);
    EXPECT_EQ(GadgetCliGetKind(9)->modelFileId, 0u);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(GadgetTest, HostileKindIndexesNeverGrowTheTable) {
    Send(GadgetKindMsg(1, 1, 0, 100, L"Gate"));
    // The new size would be index + 1, which wraps to 0 for 0xFFFFFFFF, so the index itself has to
    // be checked before any growth. Both messages that can grow the table are tried, and the count
    // must stay at the 2 that kind 1 gave.
    for (uint32_t index : { (uint32_t)GADGET_KINDS_MAX, 0x7FFFFFFFu, 0xFFFFFFFFu }) {
        SendRefused(GadgetKindMsg(index, 9, 0, 100, L"Flood"), "kind");
        SendRefused(GadgetWords(263, { index }), "kind");
    }
    EXPECT_EQ(GadgetCliGetKindCount(), 2u);
    // The last index the table takes.
    Send(GadgetWords(263, { GADGET_KINDS_MAX - 1 }));
    EXPECT_EQ(GadgetCliGetKindCount(), (uint32_t)GADGET_KINDS_MAX);
}

TEST_F(GadgetTest, AgentsFollowTheirKindsFlagsAtCreation) {
    Send(GadgetKindMsg(1, 700, 0, 100, L"Lever"));
    Send(GadgetKindMsg(2, 701, 1, 100, L"Tripwire"));  // no view
    CreateGadget(30, 1);
    CreateGadget(31, 2);
    CreateGadget(32, 5);   // never defined: lives without a view (logged)
    CreateGadget(33, 1, 3);  // passive: no object
    EXPECT_EQ(record.Take(), Events{ "av create 30 1" });
    EXPECT_NE(Log().find("unknown kind 5"), std::string::npos);
    EXPECT_EQ(GadgetCliGetAgent(33), nullptr);

    // A later 263 does not hide a gadget made before it.
    Send(GadgetWords(263, { 1 }));
    // Whether a gadget has a view is settled at its creation. Gadget 30 therefore still takes the
    // colour although its kind now has flag 1, while 31 (hidden), 32 (unknown kind) and 33 (no
    // object) stay silent.
    Send(GadgetWords(273, { 30, 4 }));
    Send(GadgetWords(273, { 31, 4 }));
    Send(GadgetWords(273, { 32, 4 }));
    Send(GadgetWords(273, { 33, 4 }));
    EXPECT_EQ(record.Take(), Events{ "av color 30 4" });

    // Names: the custom one over the kind's; an empty one keeps it.
    EXPECT_EQ(Narrow(GadgetCliGetName(30)), "Lever");
    Send(MsgBuilder(274).U32(30).Text(L"Old Lever", 32));
    Send(MsgBuilder(274).U32(30).Text(L"", 32));
    EXPECT_EQ(Narrow(GadgetCliGetName(30)), "Old Lever");
    // With neither a custom name nor a defined kind to fall back on, the name is null, so callers
    // must check for it.
    EXPECT_EQ(GadgetCliGetName(32), nullptr);

    server->Destroy(30);
    server->Destroy(31);
    // Gadget 31 never had a view created, so its end must not ask for one to be destroyed.
    EXPECT_EQ(record.Take(), Events{ "av destroy 30" });
}

TEST_F(GadgetTest, StateFlagsDriveOnlyVisibleViews) {
    Send(GadgetKindMsg(1, 700, 0, 100, L"Lever"));
    Send(GadgetKindMsg(2, 701, 1, 100, L"Tripwire"));
    CreateGadget(30, 1);
    CreateGadget(31, 2);
    record.Take();

    Send(GadgetWords(276, { 30, 0x21 }));
    Send(GadgetWords(276, { 30, 0x20 }));  // bit 5 unchanged
    Send(GadgetWords(276, { 30, 0x00 }));
    // Bit 0 picks activate or deactivate on every message, even when it has not changed; the flag
    // call comes only when bit 5 changes and carries that bit alone. From 0, 0x21 gives activate
    // 33 and flag 32; 0x20 gives only deactivate 32; 0x00 gives deactivate 0 and flag 0.
    EXPECT_EQ(record.Take(), (Events{ "av activate 30 33", "av flag 30 32", "av deactivate 30 32",
                                     "av deactivate 30 0", "av flag 30 0" }));

    // A hidden gadget stores the flags and calls nothing.
    Send(GadgetWords(276, { 31, 0x21 }));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(GadgetCliGetAgent(31)->stateFlags, 0x21u);

    // Launch clears state bit 0, only for visible gadgets.
    Send(GadgetWords(276, { 30, 0x3 }));
    record.Take();
    Send(GadgetWords(268, { 30 }));
    Send(GadgetWords(268, { 31 }));
    Send(GadgetWords(268, { 99 }));
    EXPECT_EQ(record.Take(), Events{ "av launch 30" });
    // 0x3 without bit 0 leaves 0x2. The hidden gadget 31 keeps its 0x21, and the launch for 99,
    // which does not exist, is ignored.
    EXPECT_EQ(GadgetCliGetAgent(30)->stateFlags, 0x2u);
    EXPECT_EQ(GadgetCliGetAgent(31)->stateFlags, 0x21u);
}

TEST_F(GadgetTest, DialogueBufferCollectsUntilShown) {
    // Message 267 shows what the 266 pieces have gathered and then empties the buffer. With
    // nothing gathered the text is null, as here and for 32 below, so an earlier speech is never
    // shown twice.
    Send(GadgetWords(267, { 30 }));
    Send(MsgBuilder(266).Text(L"The gate ", 122));
    Send(MsgBuilder(266).Text(L"is sealed.", 122));
    EXPECT_EQ(Narrow(GadgetCliGetDialogText()), "The gate is sealed.");
    Send(GadgetWords(267, { 31 }));
    EXPECT_EQ(GadgetCliGetDialogText(), nullptr);
    Send(GadgetWords(267, { 32 }));
    Send(MsgBuilder(264).U32(33).Text(L"Pull the lever", 122));
    Send(MsgBuilder(265).U32(2).Text(L"Pull", 122).U32(77).U32(5));
    EXPECT_EQ(record.Take(), (Events{ "ui NpcDialogText 0 30 null", "ui NpcDialogText 0 31 text",
                                     "ui NpcDialogText 0 32 null", "ui NpcDialogBody 0 33 text",
                                     "button 2 Pull 77 5" }));
}

TEST_F(GadgetTest, DialogueBufferIsBounded) {
    std::wstring piece(121, L'x');
    unsigned sent = 0;
    // Stops when one more piece of 121 would reach or pass the limit. With a limit of 300, say,
    // two pieces go in (242) and the third would make 363.
    while (sent + 121 < GADGET_DIALOG_MAX_CHARS) {
        Send(MsgBuilder(266).Text(piece.c_str(), 122));
        sent += 121;
    }
    SendRefused(MsgBuilder(266).Text(piece.c_str(), 122), "dialogue text");
    // The refused piece is dropped whole: the text keeps its former length instead of being filled
    // up to the limit.
    EXPECT_EQ(std::wstring(GadgetCliGetDialogText()).size(), sent);
}

TEST_F(GadgetTest, PropAnimationsColoursAndPortals) {
    Send(GadgetWords(269, { 12, 1, 0 }));
    Send(GadgetWords(269, { 12, 13, 1 }));
    Send(GadgetWords(269, { 12, 25, 3 }));
    Send(GadgetWords(270, { 12, 6 }));
    Send(GadgetWords(270, { 12, 0 }));
    Send(GadgetWords(272, { 12, 0xFF, 0 }));
    Send(GadgetWords(272, { 12, 0x4, 0x5 }));
    // The animation index is looked up in a table, 25 being its last entry, and the third words 0,
    // 1 and 3 reach the prop as 0, 3 and 7, so they are translated too. Colour 0 makes no colour
    // call, only a blit. Each portal message sets the portal first and the sight after it.
    EXPECT_EQ(record.Take(), (Events{ "prop sequence 12 904310313 0", "prop sequence 12 1858019780 3",
                                     "prop sequence 12 1125315335 7", "prop color 12 6", "prop blit 12 1",
                                     "prop blit 12 2", "prop portal 12 0 0", "sight 12 1", "prop portal 12 2 1",
                                     "sight 12 2" }));
    // The animation index is a byte naming one of 26 sequences.
    for (uint32_t index : { 26u, 255u })
        SendRefused(GadgetWords(269, { 12, index, 0 }), "animation");
}

TEST_F(GadgetTest, TeamsAreCheckedBeforeUse) {
    Send(GadgetKindMsg(1, 700, 0, 100, L"Banner"));
    CreateGadget(30, 1);
    record.Take();
    Send(GadgetWords(275, { 30, 7 }));
    EXPECT_EQ(record.Take(), Events{ "av team 30 7" });
    // The fake knows only teams 7 and 8, so 9 must be refused before it reaches the view.
    SendRefused(GadgetWords(275, { 30, 9 }), "unknown team 9");

    Send(GadgetWords(271, { 12, 7 }));
    // Team 0 is not a known team either, but here it is accepted and takes the painter off the
    // prop.
    Send(GadgetWords(271, { 12, 0 }));
    EXPECT_EQ(record.Take(), (Events{ "prop painter 12 7 set", "prop painter 12 0 none" }));

    // The painter: the tabard only when asked for and the party has one.
    GadgetCliTeamTexture(nullptr, 7, 1);
    GadgetCliTeamTexture(nullptr, 7, 0);
    GadgetCliTeamTexture(nullptr, 8, 1);
    EXPECT_EQ(record.Take(), (Events{ "blit tabard 7 47", "adjust 47", "adjust 48" }));
    // The painter can run long after message 271 was checked, so it has to check the team again.
    // The fake would still hand out colour 49 for team 9, so the silence comes from that check.
    GadgetCliTeamTexture(nullptr, 9, 1);  // a team gone since the prop was painted
    EXPECT_TRUE(record.Take().empty());
}
