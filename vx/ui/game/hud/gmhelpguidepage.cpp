// The help guide's page: topic groups of web links to the encyclopedia,
// filled from the character, guild and mission clients and the guide's
// recent missions and skills, and refilled when those change.
#include "vx/ui/game/hud/gmhelpguide.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlweblink.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Builds a page of two frame lists whose items are groups, each group owning a list of web links.
// Group::Fill clears the links and adds them anew from the client data of its type, on creation
// and on the messages it subscribed to. Links report when their page's availability changes;
// Recount then shows or hides them and notifies the page when the group goes from no pages to some
// or back, and the page shows or hides the whole group. Creating, messaging or notifying frames
// may destroy the group, so the code keeps its id in a local and tests it before touching members
// again.
constexpr uint32_t LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr uint32_t HEADING_STYLE = 0x80300;
constexpr int32_t  HEADING_TEXT_STYLE = 8;
constexpr uint32_t TEXT_GENERAL_HEADING = 69096, TEXT_TOPICS_HEADING = 70163;
constexpr uint32_t STACK_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
constexpr uint32_t HEADER_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
// The two sets differ in one bit each: 304 has 0x20, which fills the width, where 276 has 0x4,
// which places at the left.
static_assert(STACK_FLAGS == 304 && HEADER_FLAGS == 276, "the page's and groups' placements");
constexpr TextId   TEXT_NONE = 3;
constexpr TextId   TEXT_GUILD = 8, TEXT_MISSION = 70139, TEXT_PROFESSION = 70157;
constexpr unsigned BAR_SLOTS = 8;

// Indexed by group type, so the order must follow the HELP_GROUP_ values. The page creates the
// general group without a header, under a heading of its own.
const uint32_t s_headerTexts[HELP_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// List 1's groups, top to bottom.
const uint32_t s_topicOrder[] = {HELP_GROUP_QUESTS, HELP_GROUP_BUILD, HELP_GROUP_SKILLS, HELP_GROUP_MISSIONS,
                                 HELP_GROUP_GUILDS};
// The order here is the order in which FillGeneral adds the links; urlId goes to the link as its
// subject.
const struct {
    uint32_t text;
    uint32_t urlId;
} s_generalTopics[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// Which groups open expanded; every type starts open.  Kept for the whole
// session so that a group closed once stays closed in the next dialog.
uint32_t s_openBits = (1u << HELP_GROUP_TYPES) - 1;

// The kind of place a mission is, by its region type: {game map, outpost}
// texts, 0 where the pair does not exist.
struct KindTexts {
    uint32_t game, outpost;
};
// The row number is the mission's mapType, so rows can't be reordered or left out. A game map of
// type 2 gives 70145, while an outpost of type 2 gives 0, for which HelpGuideMissionLabel logs a
// warning and uses TEXT_NONE. Row 20 names text 3 outright and so gets the same text without the
// warning.
const KindTexts s_kindTexts[] = {
    /*  0 */ {70143, 70144}, /*  1 */ {70150, 70151}, /*  2 */ {70145, 0},     /*  3 */ {70146, 0},
    /*  4 */ {0, 70147},     /*  5 */ {70148, 70149}, /*  6 */ {70148, 70149}, /*  7 */ {70148, 70149},
    /*  8 */ {70148, 70149}, /*  9 */ {70148, 70149}, /* 10 */ {0, 70152},     /* 11 */ {70153, 70154},
    /* 12 */ {70150, 70151}, /* 13 */ {0, 70155},     /* 14 */ {0, 0},         /* 15 */ {0, 70142},
    /* 16 */ {70140, 70141}, /* 17 */ {0, 0},         /* 18 */ {71286, 0},     /* 19 */ {0, 77604},
    /* 20 */ {3, 0},
};

// Carries a number in the pointer itself: Payload(5) is a pointer of value 5, not the address of a
// 5, and must not be dereferenced.
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

TArray<wchar_t> LabelOf(FrameId link) {
    TArray<wchar_t> label;
    FrameSendMsg(link, UI_WEBLINK_MSG_GET_LABEL, &label, nullptr);
    return label;
}

// Links by their shown text, digit runs by value.
int LinkAfter(FrameId a, FrameId b) {
    // A link without a label yet compares as empty text; Group::OnNotify sorts it again once its
    // text is decoded.
    const TArray<wchar_t> la = LabelOf(a), lb = LabelOf(b);
    return CtlTextSelectableCompareText(la.Count() ? la.Ptr() : L"", lb.Count() ? lb.Ptr() : L"") > 0;
}

bool HasPage(FrameId link) {
    uint32_t available = 0;
    FrameSendMsg(link, UI_WEBLINK_MSG_GET_AVAILABLE, &available, nullptr);
    return available != 0;
}

// ---- Group ------------------------------------------------------------------------

class Group : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != HELP_GROUP_MSG_HAS_PAGES)
            return 0;
        *answered = true;
        // Answers from the count that Recount stored, without asking the links again.
        if (ALWAYS_TEXT(reply, "pagesAreAvailable"))
            *(uint32_t*)reply = m_pageCount != 0;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            // Place takes the used space out of this rectangle as it goes, so it works on a local
            // copy.
            FrameRectF m = {0, 0, l->width, l->height};
            Place(&m, nullptr, true);
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 size = {0, 0};
            // The measuring pass makes the same calls as the layout pass, so the height reported
            // here fits what OnLayout places. The width is handed back as offered.
            Place(&m, &size, false);
            *measure->result = Vec2{measure->width, size.y};
        }
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // `place` chooses between setting the rectangles and adding up the size; `size` is used only
    // when measuring and may be null when placing. Both passes must visit the same children with
    // the same flags, or the group's height would not match its contents.
    void Place(FrameRectF* m, Vec2* size, bool place) {
        const FrameId header = Child(HELP_GROUP_CHILD_HEADER);
        if (header)
            place ? FrameMarginsPlace(header, HEADER_FLAGS, m, nullptr)
                  : FrameMarginsMeasure(header, HEADER_FLAGS, m, size, nullptr);
        const FrameId list = Child(HELP_GROUP_CHILD_ENTRIES);
        // A closed group has its list hidden, so it takes up the header's height alone.
        if (!list || !FrameIsShown(list))
            return;
        // Links are indented by 18 only beneath a header; the general group has none and starts at
        // the left edge.
        if (header)
            FrameMarginsInset(HELP_GROUP_INDENT, FRAME_MARGINS_LEFT, m);
        place ? FrameMarginsPlace(list, STACK_FLAGS, m, nullptr) : FrameMarginsMeasure(list, STACK_FLAGS, m, size, nullptr);
    }

    void Fill();
    void FillQuests();
    void FillGuilds();
    void FillMissions();
    void FillSkills();
    void FillBuild();
    void FillGeneral();
    // Adds a link, gives it its subject with one of the web link's setters,
    // and its label; false when the group went away meanwhile.
    bool Add(uint32_t setMsg, const void* subject, const wchar_t* codedLabel);
    bool AddMission(uint32_t missionId, uint32_t mapKind);
    // Counts the links with a page, shows those, hides the others, and tells
    // the page when the group gains its first or loses its last.
    void Recount();
    void Expand(bool open) {
        const FrameId id = frameId;
        // The bit is shared by all groups of the type. With every group open the value is 63;
        // closing type 2 clears bit 4 and leaves 59. It is read when a group is created, so a
        // group of the type that already exists keeps its state.
        if (open)
            s_openBits |= 1u << m_type;
        else
            s_openBits &= ~(1u << m_type);
        if (const FrameId list = Child(HELP_GROUP_CHILD_ENTRIES))
            FrameShow(list, open);
        // Showing the list may have destroyed the group. Otherwise its height has changed, so both
        // its own layout and the size its parent sees are out of date.
        if (FrameIsValid(id)) {
            FrameInvalidateLayout(id);
            FrameInvalidateSize(id);
        }
    }

    uint32_t m_type = HELP_GROUP_TYPES;
    // Not reset by Fill, so a refilled link gets a code the group has not used before, and codes
    // stay unique within the list.
    int32_t  m_nextCode = 0;
    // The links with a page at the last Recount. Only the step between zero and nonzero is told to
    // the page.
    uint32_t m_pageCount = 0;
};

void Group::OnCreate(const FrameMsgCreate* create) {
    // A missing create parameter becomes a type out of range and fails the check below. The group
    // then has no list, and Fill, Add and Recount return early without one.
    const uint32_t type = create ? (uint32_t)create->createParam : HELP_GROUP_TYPES;
    if (!ALWAYS_TEXT(type < HELP_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES"))
        return;
    m_type = type;
    const FrameId id = frameId;
    const bool    open = HelpGuideGroupTypeIsOpen(type);
    if (Styles() & HELP_GROUP_STYLE_HEADER) {
        const UiGroupHeaderCreate header = {TextEncode(s_headerTexts[type])};
        if (const FrameId h = FrameCreate(id, LIST_STYLE, HELP_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header,
                                          nullptr))
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, Payload(open), nullptr);
    }
    if (!FrameIsValid(id))
        return;
    if (const FrameId list = FrameCreate(id, LIST_STYLE, HELP_GROUP_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr)) {
        // Quests and guilds are sorted by name. The other groups get no sort handler, since their
        // order has a meaning, such as newest first or the slots of the bar.
        if (type == HELP_GROUP_QUESTS || type == HELP_GROUP_GUILDS)
            CtlFrameListSetSortHandler(list, LinkAfter);
        FrameShow(list, open);
    }
    if (!FrameIsValid(id))
        return;
    // Needs the list created above and m_type, which selects the source. The subscriptions below
    // decide when it runs again; the general group has none, as its topics are a fixed table.
    Fill();
    switch (type) {
    case HELP_GROUP_QUESTS:
        UiMsgSubscribe<UI_MSG_QUEST_ADDED>(id);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_OBJECTIVE_ADDED>(id);
        break;
    case HELP_GROUP_GUILDS:
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CLEARED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_DATA_READY>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_REMOVED>(id);
        break;
    case HELP_GROUP_MISSIONS: UiMsgSubscribe<UI_MSG_HELP_RECENT_MISSIONS>(id); break;
    case HELP_GROUP_SKILLS:
        UiMsgSubscribe<UI_MSG_HELP_RECENT_SKILLS>(id);
        UiMsgSubscribe<UI_MSG_SKILL_HOTKEY_CHANGED>(id);
        break;
    case HELP_GROUP_BUILD:
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_SKILL_HOTKEY_CHANGED>(id);
        break;
    }
}

void Group::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    if (n->controlId == HELP_GROUP_CHILD_HEADER) {
        // The header reports a click on it here, and the data is the new state: nonzero for open.
        if (n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN)
            Expand(n->notifyData != 0);
        return;
    }
    // The list wraps what its items send: the outer notification comes from the list, and its data
    // points to the link's own notification, whose controlId is the link's code.
    if (n->controlId != HELP_GROUP_CHILD_ENTRIES || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
        return;
    const FrameMsgNotify& item = *(const FrameMsgNotify*)n->notifyData;
    if (item.notifyId == UI_WEBLINK_NOTIFY_AVAILABLE)
        Recount();
    else if (item.notifyId == UI_WEBLINK_NOTIFY_DECODED && item.notifyData == 0)
        CtlFrameListResortItem(n->frameId, item.controlId);
}

int32_t Group::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    // Profession and skill bar messages can concern other agents, and only those for the
    // controlled one refill the group. With no controlled agent they are ignored.
    const AgentId controlled = CharCliAgentGetControlled();
    switch (msgId) {
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
        if (const UiMsgAgentProfessions* m = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload))
            if (controlled && m->agent == controlled)
                Fill();
        break;
    case UI_MSG_SKILL_HOTKEY_CHANGED:
        if (const UiMsgSkillHotKey* m = UiMsgPayload<UI_MSG_SKILL_HOTKEY_CHANGED>(msgId, payload))
            if (controlled && m->agent == controlled)
                Fill();
        break;
    // The remaining messages are taken as a sign that something changed: their payload is not
    // read, and the whole group is built again from the clients.
    default: Fill(); break;
    }
    return 0;
}

void Group::Fill() {
    const FrameId id = frameId;
    const FrameId list = Child(HELP_GROUP_CHILD_ENTRIES);
    if (!list)
        return;
    CtlFrameListClear(list);
    if (!FrameIsValid(id))
        return;
    // The old links are gone, so the page is told that the group has none before new ones are
    // added. The first new link with a page then makes Recount notify again, which shows the group
    // once more.
    if (m_pageCount) {
        m_pageCount = 0;
        FrameNotify(id, HELP_GROUP_NOTIFY_PAGES, 0, 0);
        if (!FrameIsValid(id))
            return;
    }
    switch (m_type) {
    case HELP_GROUP_QUESTS: FillQuests(); break;
    case HELP_GROUP_GUILDS: FillGuilds(); break;
    case HELP_GROUP_MISSIONS: FillMissions(); break;
    case HELP_GROUP_SKILLS: FillSkills(); break;
    case HELP_GROUP_BUILD: FillBuild(); break;
    case HELP_GROUP_GENERAL: FillGeneral(); break;
    }
    if (FrameIsValid(id))
        FrameInvalidateSize(id);
}

bool Group::Add(uint32_t setMsg, const void* subject, const wchar_t* codedLabel) {
    const FrameId id = frameId;
    const FrameId list = Child(HELP_GROUP_CHILD_ENTRIES);
    if (!list)
        return false;
    const FrameId link = CtlFrameListAddItem(list, UI_WEBLINK_STYLE_TALL, m_nextCode++, UiCtlWebLinkProc, 0);
    if (!FrameIsValid(id))
        return false;
    // The subject goes first and the label second, with a test between them because handling the
    // subject message may destroy the link. A list that returns no link does not stop the fill;
    // Add still returns true.
    if (link) {
        FrameSendMsg(link, setMsg, subject, nullptr);
        if (FrameIsValid(link))
            FrameSendMsg(link, UI_WEBLINK_MSG_SET_LABEL, codedLabel, nullptr);
    }
    if (!FrameIsValid(id))
        return false;
    // Run after each link, so the new one is hidden at once if it has no page yet and the group
    // can appear as soon as one is available.
    Recount();
    return FrameIsValid(id);
}

void Group::Recount() {
    const FrameId id = frameId;
    const FrameId list = Child(HELP_GROUP_CHILD_ENTRIES);
    if (!list)
        return;
    // The links are gathered before being asked or shown, so the walk from item to item is over
    // when those calls run; each id is tested again before use.
    TArray<FrameId> links;
    for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); item;
         item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(item), nullptr))
        links.Add(item);
    uint32_t count = 0;
    for (FrameId link : links) {
        const bool page = FrameIsValid(link) && HasPage(link);
        count += page;
        // Only links whose state differs are touched, which spares the list needless work when a
        // single link changes.
        if (FrameIsValid(link) && page != (CtlFrameListIsItemShown(list, FrameGetChildCode(link)) != 0))
            CtlFrameListShowItem(list, FrameGetChildCode(link), page);
    }
    if (!FrameIsValid(id))
        return;
    // The count is stored before the notification, so a page that asks HELP_GROUP_MSG_HAS_PAGES in
    // response gets the new state. Going from 0 to 2 links notifies with 1, from 2 to 3 sends
    // nothing, and from 3 to 0 notifies with 0.
    const bool had = m_pageCount != 0;
    m_pageCount = count;
    if (had != (count != 0))
        FrameNotify(id, HELP_GROUP_NOTIFY_PAGES, count != 0, 0);
}

void Group::FillQuests() {
    unsigned iterator = 0;
    for (uint32_t quest = CharCliQuestEnum(&iterator); quest != 0xFFFFFFFF; quest = CharCliQuestEnum(&iterator)) {
        // Quest ids come from the server: the encyclopedia knows the table's.
        if (quest >= UI_WEBLINK_CHALLENGES) {
            LogMsg(LOG_WARNING, "Help guide: quest %u is past the table; not listed", quest);
            continue;
        }
        CharQuestInfo info = {};
        CharCliQuestGetInfo(quest, &info);
        // A quest with no name is still listed, with TEXT_NONE as its label. When Add returns
        // false the group is gone or has no list, so members must not be used after it.
        if (!Add(UI_WEBLINK_MSG_SET_QUEST, Payload(quest), info.name && *info.name ? info.name : TextEncode(TEXT_NONE)))
            return;
    }
    unsigned objectives = 0;
    const uint32_t map = MissionCliGetMap();
    // The current map is listed only if it has at least one objective and the map kind is a real
    // one; MISSION_MAPS is the value that means there is none. The enumeration is called once,
    // just to see whether it yields anything.
    if (CharCliObjectiveEnum(&objectives) != 0xFFFFFFFF && map != MISSION_MAPS)
        AddMission(MissionCliGetMapId(), map);
}

void Group::FillGuilds() {
    // A guild both known and inviting is listed once.
    TArray<const wchar_t*> names;
    auto listed = [&names](const wchar_t* name) {
        for (const wchar_t* n : names)
            if (!StrCmp(n, name))
                return true;
        return false;
    };
    TArray<wchar_t> copy;
    auto addGuild = [&](const wchar_t* name) {
        // Returning true for an empty or repeated name means "carry on"; false comes from Add
        // alone and ends both loops.
        if (!name || !name[0] || listed(name))
            return true;
        // Stores the pointer, not the characters, so the list of names relies on the guild and
        // invite records staying in place until the function returns.
        names.Add(name);
        return Add(UI_WEBLINK_MSG_SET_GUILD, name, TextEncodeParams(TEXT_GUILD, TEXT_PARAM_STR1, name, 0));
    };
    // The records stay put while the links are made: nothing here reaches
    // the server.
    uint32_t cursor = 0;
    for (const GuildRecord* guild = GuildCliGuildGetNext(&cursor); guild; guild = GuildCliGuildGetNext(&cursor))
        if (!addGuild(guild->name))
            return;
    cursor = 0;
    for (const GuildInvite* invite = GuildCliInviteGetNext(&cursor); invite; invite = GuildCliInviteGetNext(&cursor))
        if (!addGuild(invite->guildName))
            return;
}

void Group::FillMissions() {
    HelpGuideMission recent[HELP_GUIDE_RECENT_MISSIONS];
    // The copy is taken before links are made, so the loop does not depend on the shared list
    // while frames are being created.
    const unsigned   count = HelpGuideRecentMissions(recent, HELP_GUIDE_RECENT_MISSIONS);
    for (unsigned i = 0; i < count; ++i)
        if (!AddMission(recent[i].missionId, recent[i].mapKind))
            return;
}

void Group::FillSkills() {
    const AgentId controlled = CharCliAgentGetControlled();
    uint32_t      bar[BAR_SLOTS] = {};
    // Without a controlled agent the loop does not run and the bar stays all zeros, so no real
    // skill is held back.
    for (unsigned slot = 0; controlled && slot < BAR_SLOTS; ++slot) {
        uint32_t copy = 0;
        CharCliSkillbarGetSlot(controlled, slot, &bar[slot], &copy);
    }
    uint32_t       recent[HELP_GUIDE_RECENT_SKILLS];
    const unsigned count = HelpGuideRecentSkills(recent, HELP_GUIDE_RECENT_SKILLS);
    unsigned       shown = 0;
    // Skills on the bar do not count towards the limit of 10: with 18 recorded and 8 of them on
    // the bar, the other 10 are all shown.
    for (unsigned i = 0; i < count && shown < HELP_GROUP_RECENT_SKILLS_SHOWN; ++i) {
        bool onBar = false;
        for (uint32_t skill : bar)
            onBar |= skill == recent[i];
        if (onBar)
            continue;
        if (!Add(UI_WEBLINK_MSG_SET_SKILL, Payload(recent[i]), TextEncode(ConstSkillGet(recent[i])->nameText)))
            return;
        ++shown;
    }
}

void Group::FillBuild() {
    const AgentId controlled = CharCliAgentGetControlled();
    if (!controlled)
        return;
    const uint32_t professions[2] = {CharCliAgentGetPrimaryProf(controlled), CharCliAgentGetSecondaryProf(controlled)};
    for (uint32_t profession : professions) {
        // 0 is none; the server's "no secondary" may also come as the count.
        if (!profession || profession >= CHAR_PROFESSIONS)
            continue;
        // The profession's name is encoded first and then put into the surrounding text as a coded
        // parameter, unlike a guild's name, which goes in as plain characters.
        const wchar_t* label =
            TextEncodeParams(TEXT_PROFESSION, TEXT_PARAM_CODED1, TextEncode(ConstCharGetProfessionName(profession)), 0);
        if (!Add(UI_WEBLINK_MSG_SET_PROFESSION, Payload(profession), label))
            return;
    }
    for (unsigned slot = 0; slot < BAR_SLOTS; ++slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSlot(controlled, slot, &skill, &copy);
        // An empty slot reads as 0 and is passed over without a warning, while an id past the
        // table is logged, because the name lookup below must stay in range.
        if (!skill)
            continue;
        if (skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Help guide: skill %u on the bar is past the table; not listed", skill);
            continue;
        }
        if (!Add(UI_WEBLINK_MSG_SET_SKILL, Payload(skill), TextEncode(ConstSkillGet(skill)->nameText)))
            return;
    }
}

void Group::FillGeneral() {
    for (const auto& topic : s_generalTopics)
        if (!Add(UI_WEBLINK_MSG_SET_URL, Payload(topic.urlId), TextEncode(topic.text)))
            return;
}

bool Group::AddMission(uint32_t missionId, uint32_t mapKind) {
    const wchar_t* label = HelpGuideMissionLabel(missionId, mapKind);
    // A mission past the table is skipped but reported as success, so that FillMissions goes on to
    // the next entry.
    if (!label)
        return true;
    // The kind is narrowed in the same way as in HelpGuideMissionLabel, so link and label agree.
    // The subject is a local passed by address, and Add sends it to the link before returning.
    const UiWebLinkMap subject = {missionId, mapKind == MISSION_MAP_OUTPOST ? MISSION_MAP_OUTPOST : MISSION_MAP_GAME};
    return Add(UI_WEBLINK_MSG_SET_MAP, &subject, label);
}

// ---- Page ---------------------------------------------------------------------------

class Page : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const FrameId general = FrameCreate(id, LIST_STYLE, HELP_PAGE_CHILD_GENERAL, CtlFrameListProc, 0, nullptr);
        const FrameId topics =
            FrameIsValid(id) ? FrameCreate(id, LIST_STYLE, HELP_PAGE_CHILD_TOPICS, CtlFrameListProc, 0, nullptr) : 0;
        const struct {
            int32_t  code;
            uint32_t text;
        } headings[] = {{HELP_PAGE_CHILD_GENERAL_HEADING, TEXT_GENERAL_HEADING},
                        {HELP_PAGE_CHILD_TOPICS_HEADING, TEXT_TOPICS_HEADING}};
        // Creating one child may destroy the page, so its id is tested again before the next one
        // is made.
        for (const auto& heading : headings)
            if (FrameIsValid(id))
                if (const FrameId text = FrameCreate(id, HEADING_STYLE, heading.code, CtlTextProc,
                                                     (uintptr_t)TextEncode(heading.text), nullptr))
                    FrameSetTextStyle(text, HEADING_TEXT_STYLE);
        if (general && FrameIsValid(id))
            AddGroup(general, HELP_GROUP_GENERAL, 0);
        // Group types double as item codes, and they are added in the table's order rather than by
        // number.
        for (uint32_t type : s_topicOrder)
            if (topics && FrameIsValid(id) && FrameIsValid(topics))
                AddGroup(topics, type, HELP_GROUP_STYLE_HEADER);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData ||
            (n->controlId != HELP_PAGE_CHILD_GENERAL && n->controlId != HELP_PAGE_CHILD_TOPICS))
            return;
        const FrameMsgNotify& item = *(const FrameMsgNotify*)n->notifyData;
        // The item's controlId is the group type given in AddGroup, which is how the right group
        // is found in either list.
        if (item.notifyId == HELP_GROUP_NOTIFY_PAGES)
            CtlFrameListShowItem(n->frameId, item.controlId, item.notifyData != 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FrameRectF m = {0, 0, l->width, l->height};
            Stack(&m, nullptr, true);
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 size = {0, 0};
            Stack(&m, &size, false);
            *measure->result = Vec2{measure->width, size.y};
        }
        Answer(0);
    }

private:
    void AddGroup(FrameId list, uint32_t type, uint32_t style) {
        const FrameId group = CtlFrameListAddItem(list, style, (int32_t)type, HelpGuideGroupProc, type);
        if (!group || !FrameIsValid(list))
            return;
        // The group has filled itself while being created, so its state is asked for directly
        // instead of relying on notifications sent before it was fully in the list. From then on
        // OnNotify keeps it up to date.
        uint32_t pages = 0;
        FrameSendMsg(group, HELP_GROUP_MSG_HAS_PAGES, nullptr, &pages);
        if (FrameIsValid(list))
            CtlFrameListShowItem(list, (int32_t)type, pages != 0);
    }
    void Stack(FrameRectF* m, Vec2* size, bool place) {
        static const int32_t order[] = {HELP_PAGE_CHILD_GENERAL_HEADING, HELP_PAGE_CHILD_GENERAL, -1,
                                        HELP_PAGE_CHILD_TOPICS_HEADING, HELP_PAGE_CHILD_TOPICS};
        for (int32_t code : order) {
            // The -1 stands for the gap between the two sections. When measuring, the gap must be
            // added to the size as well as taken from the rectangle, or the page would come out 12
            // too short.
            if (code < 0) {
                place ? FrameMarginsInset(HELP_PAGE_GAP, FRAME_MARGINS_TOP, m)
                      : FrameMarginsInsetAccum(HELP_PAGE_GAP, FRAME_MARGINS_TOP, m, size);
                continue;
            }
            if (const FrameId child = FrameGetChild(frameId, code))
                place ? FrameMarginsPlace(child, STACK_FLAGS, m, nullptr)
                      : FrameMarginsMeasure(child, STACK_FLAGS, m, size, nullptr);
        }
    }
};

}  // namespace

// The range is tested before the shift, since shifting a 32-bit value by 32 or more is undefined.
// With the bits at 59, type 2 gives 59 >> 2 = 14, whose lowest bit is 0: closed.
bool HelpGuideGroupTypeIsOpen(uint32_t groupType) { return groupType < HELP_GROUP_TYPES && (s_openBits >> groupType & 1); }

const wchar_t* HelpGuideMissionLabel(uint32_t missionId, uint32_t mapKind) {
    if (missionId >= CONST_MAPS) {
        LogMsg(LOG_WARNING, "Help guide: mission %u is past the table; not listed", missionId);
        return nullptr;
    }
    // An unknown kind is logged and read as a game map, so the choice of text below has just two
    // cases.
    if (mapKind != MISSION_MAP_OUTPOST && mapKind != MISSION_MAP_GAME) {
        LogMsg(LOG_WARNING, "No valid case for switch variable 'missionMap'");
        mapKind = MISSION_MAP_GAME;
    }
    const MissionClientData* row = ConstMissionGetClientData(missionId);
    const uint32_t           region = row->mapType;
    uint32_t                 kind = 0;
    // A region type of 21 or more is past the table and leaves kind at 0, which takes the same
    // path as a pair that does not exist.
    if (region < sizeof(s_kindTexts) / sizeof(s_kindTexts[0]))
        kind = mapKind == MISSION_MAP_OUTPOST ? s_kindTexts[region].outpost : s_kindTexts[region].game;
    if (!kind) {
        LogMsg(LOG_WARNING,
               "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and "
               "missionMap (%u)",
               missionId, mapKind);
        kind = TEXT_NONE;
    }
    // Both parts are themselves coded texts, so they go in as coded parameters: the mission's name
    // first, the kind of place second.
    return TextEncodeParams(TEXT_MISSION, TEXT_PARAM_CODED1, TextEncode(row->nameText), TEXT_PARAM_CODED1 + 1,
                            TextEncode(kind), 0);
}

int32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Group>(hdr, payload, reply);
}

int32_t HelpGuidePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Page>(hdr, payload, reply);
}
