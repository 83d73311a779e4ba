// The guild window, its roster, member rows and tooltips walked over the
// real guild client (uiwinwalk.h): members join, change and leave with any
// state and any rank the server could send (the rows get rank and state
// words past their tables: rank 40, state 7), tooltips and rows get their
// timers after their member left, menus and confirmations are told any
// command, transactions end with any result, and any callout may destroy
// the window under it.  The input is a stream of (op, arguments) bytes; see
// Step.  After the walk the client's member table is as the walk left it.
#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "fuzz/targets/uiwinwalk.h"
#include "vx/guild/cli/guclictx.h"
#include "vx/ui/game/guild/guild.h"
#include "vx/uimsg/uimsg.h"

namespace {

using namespace uiwinwalk;

const wchar_t* const NAMES[] = {L"Ilsa", L"Orrin", L"Kest", L"Maro Venn", L"Tobiah", L"Quill"};
constexpr uint32_t NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);
constexpr uint32_t OWN_GUILD_ID = 3;

GuildCliLinks s_guildLinks;
UiLinks       s_uiLinks;
uint32_t      s_tipMember;  // the tooltip's create parameter points here

GuildMember Fields(Walk& w, uint32_t name) {
    GuildMember m = {};
    StrCopy(m.accountName, NAMES[name], 20);
    StrCopy(m.characterName, NAMES[name], 20);
    StrCopy(m.thirdName, L"Sable Reach", 20);
    StrCopy(m.text, L"<b>note</b>", 64);
    m.valueA = w.Next() & 1 ? w.Word() : w.Next();  // minutes offline
    m.statusMs = TimeGetMs() - w.Next() * 997u;
    m.valueB = w.Word();                             // the packed date
    m.rank = w.Next() % GUILD_RANKS;
    m.online = w.Next() % 5;
    return m;
}

// A member joins (or, when his name is taken, changes rank and state).
void Join(Walk& w) {
    const uint32_t name = w.Next() % NAME_COUNT;
    const GuildMember fields = Fields(w, name);
    if (GuildMemberNode* node = IGuildCli::MemberFind(NAMES[name])) {
        const UiMsgGuildMemberStatus change = {&node->member, node->member.statusMs, node->member.online};
        IGuildCli::MemberSetRank(&node->member, fields.rank);
        node->member.online = fields.online;
        node->member.statusMs = fields.statusMs;
        node->member.valueA = fields.valueA;
        UiMsgBroadcast<UI_MSG_GUILD_MEMBER_STATUS>(&change);
        return;
    }
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_ADDED>(IGuildCli::MemberAdd(fields));
}

// A member leaves; then every tooltip's timer fires (a tooltip of his, its
// member gone, does nothing).
void Leave(Walk& w) {
    GuildMemberNode* node = IGuildCli::MemberFind(NAMES[w.Next() % NAME_COUNT]);
    if (!node)
        return;
    const uint32_t index = node->member.index;
    IGuildCli::MemberRemove(node);
    UiMsgBroadcast<UI_MSG_GUILD_MEMBER_REMOVED>({index});
    std::vector<FrameId> frames;
    CollectFrames(S().holder, &frames);
    for (FrameId f : frames)
        if (FrameIsValid(f) && FrameHasClass(f, GuildMemberTipProc)) {
            FrameMsgTimer timer = {GUILD_MEMBER_TIP_TIMER, GUILD_MEMBER_TIP_SECONDS};
            FrameSendObj(FrameGetObject(f), FRAME_MSG_TIMER, &timer, nullptr);
        }
}

// A list told of a member with words straight from the input: rank and state
// past their tables, an index no member has.
void Hostile(Walk& w) {
    const FrameId list = PickFrame(w, GuildCategoryListProc);
    if (!list)
        return;
    GuildMember m = Fields(w, w.Next() % NAME_COUNT);
    const GuildMemberNode* known = IGuildCli::MemberFind(m.accountName);
    m.index = known && (w.Next() & 1) ? known->member.index : w.Next();
    m.rank = w.Next() & 1 ? 40 : w.Next();
    m.online = w.Next() & 1 ? 7 : w.Next();
    const uint32_t msg = w.Next() % 3;
    FrameSendMsg(list, msg == 0 ? GUILD_LIST_MSG_ADD : msg == 1 ? GUILD_LIST_MSG_ADD_BULK : GUILD_LIST_MSG_UPDATE, &m,
                 nullptr);
}

void ListMessage(Walk& w) {
    const FrameId list = PickFrame(w, GuildCategoryListProc);
    if (!list)
        return;
    uint32_t selected = 0;
    switch (w.Next() % 6) {
    case 0: FrameSendMsg(list, GUILD_LIST_MSG_END_BULK, nullptr, nullptr); break;
    case 1: FrameSendMsg(list, GUILD_LIST_MSG_REMOVE, (const void*)(uintptr_t)w.Next(), nullptr); break;
    case 2: FrameSendMsg(list, GUILD_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr); break;
    case 3: FrameSendMsg(list, GUILD_LIST_MSG_SET_INVITE, (const void*)(uintptr_t)(w.Next() & 1), nullptr); break;
    case 4: FrameSendMsg(list, GUILD_LIST_MSG_GET_SELECTION, nullptr, &selected); break;
    default: FrameSendMsg(list, GUILD_LIST_MSG_REFRESH, nullptr, nullptr); break;
    }
}

// The guild client's broadcasts, with the player's rank and guild changed first.
void Broadcast(Walk& w) {
    GuildCliContext* ctx = IGuildCli::Ctx();
    switch (w.Next() % 7) {
    case 0: {
        ctx->ownGuildId = w.Next() & 1 ? OWN_GUILD_ID : 0;
        const UiMsgGuildInfo info = {L"Sable Reach", L"SR", {}};
        UiMsgBroadcast<UI_MSG_GUILD_INFO>(&info);
        break;
    }
    case 1: UiMsgBroadcast<UI_MSG_GUILD_RESET>(); break;
    case 2:
        ctx->dataRequested = 1;
        UiMsgBroadcast<UI_MSG_GUILD_DATA_READY>();
        break;
    case 3:
        ctx->rank = w.Next() % GUILD_RANKS;
        UiMsgBroadcast<UI_MSG_GUILD_STATUS_CHANGED>({ctx->rank});
        break;
    case 4: UiMsgBroadcast<UI_MSG_GUILD_NOTICE>({w.Next() % 8, w.Next() % 32}); break;
    case 5: UiMsgBroadcast<UI_MSG_GUILD_VALUE_CHANGED>({w.Next() & 1 ? 0u : OWN_GUILD_ID, w.Next()}); break;
    default: UiMsgBroadcast<UI_MSG_GUILD_WINDOW_NOTICE>(); break;
    }
}

// One dialog at a time (it owns the one transaction manager); rosters,
// lists and tooltips stand in it, as the rows' transactions need it.
void Make(Walk& w) {
    FrameId dialog = PickFrame(w, GuildFrameProc);
    if (!dialog)
        dialog = MakeWindow(w, GuildFrameProc, 0);
    if (!FrameIsValid(dialog))
        return;
    switch (w.Next() % 4) {
    case 0: break;
    case 1: MakeWindow(w, GuildRosterProc, 0, dialog); break;
    case 2: MakeWindow(w, GuildCategoryListProc, 0, dialog); break;
    default: {
        const GuildMemberNode* node = IGuildCli::MemberFind(NAMES[w.Next() % NAME_COUNT]);
        s_tipMember = node ? node->member.index : w.Next();
        MakeWindow(w, GuildMemberTipProc, (uintptr_t)&s_tipMember, dialog);
        break;
    }
    }
}

constexpr uint32_t OWN_STEPS = 7;
void Step(Walk& w) {
    const uint32_t step = w.Next() % (OWN_STEPS + COMMON_STEPS);
    switch (step) {
    case 0: Make(w); break;
    case 1: Arm(w); break;
    case 2: Join(w); break;
    case 3: Leave(w); break;
    case 4: Hostile(w); break;
    case 5: ListMessage(w); break;
    case 6: Broadcast(w); break;
    default: CommonStep(w, step - OWN_STEPS); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return CtlWalkInit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        s_guildLinks = LinksGet<GuildCliLinks>();
        s_guildLinks.missionGetCharacterName = []() -> const wchar_t* { return NAMES[0]; };
        s_guildLinks.gameSend = [](uint32_t, const void*) { React(0); };
        s_uiLinks = LinksGet<UiLinks>();
        s_uiLinks.commPrintCoded = [](uint32_t, const wchar_t*) {
            React(0);
            return true;
        };
        return true;
    }();
    (void)once;
    LinksSet<GuildCliLinks>(&s_guildLinks);
    LinksSet<UiLinks>(&s_uiLinks);
    WinWalkRun(
        data, size, {UI_MSG_WHISPER_TO, UI_MSG_TRAVEL_BY_KEY, UI_MSG_TRAVEL_TO_LAST_OUTPOST},
        [] {
            GuildUiContextCreate();
            GuildCliContext* ctx = IGuildCli::Ctx();
            ctx->dataRequested = 1;
            ctx->ownGuildId = OWN_GUILD_ID;
            ctx->rank = GUILD_UI_RANK_LEADER;
        },
        Step,
        [] {
            const GuildCliContext* ctx = IGuildCli::Ctx();
            unsigned members = 0;
            for (const GuildMemberNode* node : ctx->members.slots)
                members += node ? 1 : 0;
            ASSERT_TEXT(members == ctx->members.count, "the walk's members are the client's");
            GuildUiContextDestroy();
        });
    LinksSet<GuildCliLinks>(nullptr);
    LinksSet<UiLinks>(nullptr);
    return 0;
}
