#include "gameharness.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/friend/friendapi.h"
#include "vx/item/itemtype.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/uimsg.h"

#include "vx/download/download.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"

#include <cmath>
#include <string.h>

namespace game {

std::vector<std::string> Record::Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

std::wstring Coded(const wchar_t* literal) {
    return TextEncodeParams(2729, TEXT_PARAM_STR1, literal, 0);
}

std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text)
        s += *text < 0x80 ? (char)*text : '?';
    return s;
}

// ---- Coded strings as trees of text ids ----

namespace {

std::string CodedSegments(const wchar_t*& p, const wchar_t* term, wchar_t end);

std::string CodedNumber(const wchar_t*& p, const wchar_t* term) {
    uint64_t value = 0;
    const wchar_t* next = CodedNumberRead(p, term, &value);
    if (!next)
        return "?";
    p = next;
    return std::to_string(value);
}

std::string CodedLiteral(const wchar_t*& p, const wchar_t* term) {
    std::string s;
    while (p < term && *p != TERM_INTERMEDIATE)
        s += (char)*p++;
    if (p < term)
        ++p;
    return "'" + s + "'";
}

std::string CodedSegment(const wchar_t*& p, const wchar_t* term) {
    std::string s = CodedNumber(p, term);
    if (p < term && (*p & WORD_BIT_MORE)) {  // a key: at least two digits
        CodedNumber(p, term);
        s += "[key]";
    }
    std::string params;
    while (p < term && IsParam(*p)) {
        unsigned code = *p++ - WORD_VALUE_BASE;
        if (!params.empty())
            params += ",";
        if (IsParamSegment((wchar_t)(WORD_VALUE_BASE + code)))
            params += "c" + std::to_string(code - TEXT_PARAM_CODED1 + 1) + "=" + CodedSegments(p, term, TERM_INTERMEDIATE);
        else if (IsParamLiteral((wchar_t)(WORD_VALUE_BASE + code)))
            params += "s" + std::to_string(code - TEXT_PARAM_STR1 + 1) + "=" + CodedLiteral(p, term);
        else
            params += "n" + std::to_string(code) + "=" + CodedNumber(p, term);
    }
    return params.empty() ? s : s + "(" + params + ")";
}

std::string CodedSegments(const wchar_t*& p, const wchar_t* term, wchar_t end) {
    std::string s;
    while (p < term && *p != end) {
        if (!s.empty())
            s += " + ";
        if (*p == CONCAT_LITERAL) {
            ++p;
            s += CodedLiteral(p, term);
            continue;
        }
        if (*p == CONCAT_CODED)
            ++p;
        s += CodedSegment(p, term);
    }
    if (p < term)
        ++p;
    return s;
}

}  // namespace

std::string CodedTree(const wchar_t* coded) {
    if (!coded)
        return "";
    const wchar_t* term = coded + StrLen(coded) + 1;
    return CodedSegments(coded, term, TERM_FINAL);
}

namespace {

std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        s += " " + std::to_string(w);
    return s;
}

}  // namespace

// ---- Messages ------------------------------------------------------------------

MsgBuilder& MsgBuilder::U32(uint32_t value) {
    const uint8_t* p = (const uint8_t*)&value;
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
}

MsgBuilder& MsgBuilder::F32(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return U32(word);
}

MsgBuilder& MsgBuilder::Text(const wchar_t* text, unsigned room) {
    std::vector<uint16_t> units(room, 0);
    for (unsigned i = 0; text && text[i] && i + 1 < room; ++i)
        units[i] = (uint16_t)text[i];
    const uint8_t* p = (const uint8_t*)units.data();
    bytes.insert(bytes.end(), p, p + room * 2);
    return *this;
}

MsgBuilder& MsgBuilder::Array(const std::vector<uint32_t>& values, unsigned room) {
    U32((uint32_t)values.size());
    for (unsigned i = 0; i < room; ++i)
        U32(i < values.size() ? values[i] : 0);
    return *this;
}

// ---- Links ---------------------------------------------------------------------

std::string DescribeAvOp(const CharAvOp& op) {
    // Name, then how many of the int and float arguments the kind uses.
    static const struct {
        const char* name;
        unsigned    ints, floats;
    } s_kinds[CHAR_AV_OPS] = {
        { "UpdateLook", 0, 0 },    { "OnChannel", 1, 0 },      { "OnChannelValue", 2, 0 },
        { "OnChannelSource", 3, 0 }, { "OnChannelFloat", 1, 1 }, { "SetEffect", 2, 0 },
        { "PlayEffect", 3, 0 },    { "PlayEffectP3", 2, 0 },   { "PlayEffectP4", 2, 0 },
        { "PlayEffectP5", 2, 0 },  { "SetBarRate", 1, 1 },     { "SetBarFraction", 1, 1 },
        { "SetBarMax", 2, 0 },     { "SetLevel", 1, 0 },       { "SetHeroLevel", 1, 0 },
        { "ShowFloat", 3, 1 },     { "ShowBarChange", 4, 1 },  { "SetPool", 1, 2 },
        { "SetServerFlags", 1, 0 }, { "SetServerFlags2", 1, 0 }, { "SetPart", 2, 0 },
        { "ClearPart", 1, 0 },     { "PlayFile", 1, 0 },       { "Apply53", 0, 2 },
        { "Apply71", 1, 0 },       { "Apply91", 1, 0 },        { "Apply163", 4, 2 },
        { "GadgetApply163", 4, 2 }, { "Apply166", 2, 0 },      { "GadgetApply166", 2, 0 },
    };
    if (op.kind >= CHAR_AV_OPS)
        return "av ?" + std::to_string(op.kind);
    std::string out = std::string("av ") + s_kinds[op.kind].name + " " + std::to_string(op.agent);
    for (unsigned i = 0; i < s_kinds[op.kind].ints; ++i)
        out += " " + std::to_string(op.arg[i]);
    for (unsigned i = 0; i < s_kinds[op.kind].floats; ++i) {
        char text[32];
        snprintf(text, sizeof(text), " %g", op.value[i]);
        out += text;
    }
    return out;
}

FakeLinks* FakeLinks::s_current;

FakeLinks::FakeLinks(Record* record) : m_record(record) {
    s_current = this;
    m_links.avCharSetProfessions = [](AgentId agent, uint32_t primary, uint32_t secondary) {
        s_current->m_record->Add("av SetProfessions" + Words({ agent, primary, secondary }));
    };
    m_links.avCharSetClassOverride = [](AgentId agent, uint32_t classWord) {
        s_current->m_record->Add("av SetClassOverride" + Words({ agent, classWord }));
    };
    m_links.avCharClearClassOverride = [](AgentId agent) {
        s_current->m_record->Add("av ClearClassOverride" + Words({ agent }));
    };
    m_links.avCharForget = [](AgentId agent) { s_current->m_record->Add("av Forget" + Words({ agent })); };
    m_links.avCallAfterTriggers = [](void (*proc)()) {
        if (s_current->triggersPending)
            s_current->m_queued.push_back(proc);
        else
            proc();
    };
    m_links.missionGetPlayerId = []() { return s_current->playerId; };
    m_links.missionGetMap = []() { return s_current->mapKind; };
    m_links.missionTeamGetPartyId = [](uint32_t token, unsigned n) -> uint32_t {
        auto it = s_current->teamParties.find(token);
        return it != s_current->teamParties.end() && n < it->second.size() ? it->second[n] : 0;
    };
    m_links.partyMinionAdd = [](uint32_t party, AgentId agent) {
        s_current->m_record->Add("party add" + Words({ party, agent }));
    };
    m_links.partyMinionRemove = [](uint32_t party, AgentId agent) {
        s_current->m_record->Add("party remove" + Words({ party, agent }));
    };
    m_links.itemGetType = [](uint32_t item) -> uint32_t {
        auto it = s_current->itemTypes.find(item);
        return it != s_current->itemTypes.end() ? it->second : ITEM_TYPES;
    };
    m_links.avCharShowExperience = [](AgentId agent, uint32_t amount) {
        s_current->m_record->Add("av ShowExperience" + Words({ agent, amount }));
    };
    m_links.avCharShowFactionPoints = [](AgentId agent, uint32_t kind, uint32_t amount) {
        s_current->m_record->Add("av ShowFactionPoints" + Words({ agent, kind, amount }));
    };
    m_links.commPrintCoded = [](uint32_t channel, const wchar_t* text) {
        s_current->lastChat = text;
        s_current->m_record->Add("chat" + Words({ channel }));
    };
    m_links.friendIsIgnored = [](const wchar_t* name) {
        for (const std::wstring& ignored : s_current->ignored)
            if (ignored == name)
                return true;
        return false;
    };
    // The program's entries behind these links assert what they are given:
    // so do the stand-ins.
    m_links.downloadRequestFile = [](uint32_t fileId) {
        ASSERT_TEXT(DownloadRequestIsSound(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES),
                    "DownloadRequestIsSound(1, &fileId, flags)");
        s_current->m_record->Add("download" + Words({ fileId }));
    };
    m_links.prefSetValue = [](unsigned pref, uint32_t value) {
        s_current->m_record->Add("pref value" + Words({ pref, value }));
    };
    m_links.prefSetFlag = [](unsigned pref, uint32_t value) {
        s_current->m_record->Add("pref flag" + Words({ pref, value }));
    };
    m_links.prefSetCharacterData = [](uint32_t bytes, const void*) {
        s_current->m_record->Add("pref data" + Words({ bytes }));
    };
    m_links.skillIsUnlocked = [](uint32_t skill) -> uint32_t {
        auto it = s_current->unlockedSkills.find(skill);
        return it != s_current->unlockedSkills.end() ? it->second : 0;
    };
    // A client message as its struct's words (texts show as their units in pairs).
    m_links.gameSend = [](uint32_t bytes, const void* msg) {
        std::string event = "send";
        for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
            uint32_t word;
            memcpy(&word, (const uint8_t*)msg + at, 4);
            event += " " + std::to_string(word);
        }
        s_current->m_record->Add(event);
    };
    m_links.modelPreload = [](uint32_t fileId) {
        ASSERT_TEXT(FileIdHasPath(fileId), "FileIdHasPath(fileId)");
        s_current->m_record->Add("model preload" + Words({ fileId }));
    };
    m_links.avCharOp = [](const CharAvOp& op) { s_current->m_record->Add(DescribeAvOp(op)); };
    m_links.heroSetLevel = [](AgentId agent, uint32_t level) {
        s_current->m_record->Add("hero level" + Words({ agent, level }));
    };
    m_links.sndPlay3d = [](uint32_t fileId, const MapPoint&) -> HSound {
        ASSERT_TEXT(FileIdHasPath(fileId), "FileIdHasPath(fileId)");
        uintptr_t handle = ++s_current->soundsStarted;
        s_current->playingSounds.insert(handle);
        return (HSound)handle;
    };
    m_links.sndIsPlaying = [](HSound sound) { return s_current->playingSounds.count((uintptr_t)sound) != 0; };
    m_links.sndRelease = [](HSound sound, uint32_t) {
        ++s_current->soundsReleased;
        s_current->playingSounds.erase((uintptr_t)sound);
    };
    m_links.partyFindMemberByPlayer = [](uint32_t player) -> uint32_t {
        return s_current->partyPlayers.count(player);
    };
    m_links.partyFindMemberByAgent = [](AgentId agent) -> uint32_t { return s_current->partyAgents.count(agent); };
    m_links.petGetOwner = [](AgentId agent) -> AgentId {
        auto it = s_current->petOwners.find(agent);
        return it != s_current->petOwners.end() ? it->second : 0;
    };
    m_links.itemGetQuantity = [](uint32_t item) -> uint32_t {
        auto it = s_current->itemQuantities.find(item);
        return it != s_current->itemQuantities.end() ? it->second : 0;
    };
    m_links.itemGetPlayerInventory = []() { return s_current->playerInventory; };
    m_links.itemGetEquipped = [](uint32_t inventory, uint32_t position) -> uint32_t {
        auto it = s_current->equipped.find(position);
        return inventory == s_current->playerInventory && it != s_current->equipped.end() ? it->second : 0;
    };
    m_links.itemGetData = [](uint32_t item) -> const ItemData* {
        auto it = s_current->items.find(item);
        return it != s_current->items.end() ? &it->second : nullptr;
    };
    m_links.skillbarGetSlot = [](AgentId, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
        auto it = s_current->skillbar.find(hotKey);
        if (it == s_current->skillbar.end())
            return false;
        *skill = it->second.first;
        *copy = it->second.second;
        return true;
    };
    m_links.skillbarGetRecharge = [](AgentId, uint32_t hotKey) -> uint32_t {
        auto it = s_current->recharge.find(hotKey);
        return it != s_current->recharge.end() ? it->second : 0;
    };
    m_links.skillPendingAdd = [](AgentId agent, uint32_t skill, uint32_t copy) {
        s_current->m_record->Add("skill pending" + Words({ agent, skill, copy }));
    };
    m_links.scoreSetAll = [](uint32_t slices, uint32_t mask, unsigned count, const uint32_t* values) {
        s_current->m_record->Add("score all" + Words({ slices, mask, count }) +
                                 (count ? Words({ values[0], values[count - 1] }) : ""));
    };
    m_links.scoreAddSlice = [](uint32_t slice, uint32_t mask, unsigned count, const uint32_t*) -> uint32_t {
        s_current->m_record->Add("score slice" + Words({ slice, mask, count }));
        return slice + 1;
    };
    // The character agents' views: recorded only where a test asks.
    m_links.avCharCreate = [](AgentId agent, uint32_t classWord, uint32_t playerId) {
        s_current->View("av CharCreate" + Words({ agent, classWord, playerId }));
    };
    m_links.avCharDestroy = [](AgentId agent) { s_current->View("av CharDestroy" + Words({ agent })); };
    m_links.avCharSetAllegiance = [](AgentId agent, uint32_t allegiance) {
        s_current->View("av Allegiance" + Words({ agent, allegiance }));
    };
    m_links.avSetFocusAgent = [](AgentId agent) { s_current->View("av FocusAgent" + Words({ agent })); };
    m_links.avSetFocusMarker = [](uint32_t marker) { s_current->View("av FocusMarker" + Words({ marker })); };
    m_links.avSelectSetManual = [](AgentId agent) {
        s_current->manualSelection = agent;
        s_current->View("av SelectManual" + Words({ agent }));
    };
    m_links.avSelectGetManual = []() { return s_current->manualSelection; };
    m_links.avGetFlags = [](AgentId) { return s_current->viewFlags; };
    m_links.cpsGetSummary = []() { return s_current->summary; };
    m_links.mapGetRect = [](MapRect* rect) {
        *rect = s_current->mapRect;
        return s_current->hasMap;
    };
    m_links.avMannequinSetLook = [](uint32_t index, const uint32_t (&words)[7], const uint32_t (&)[5],
                                    const uint32_t (&)[5]) {
        s_current->m_record->Add("av MannequinLook" + Words({ index, words[0] }));
    };
    m_links.avMannequinClear = [](uint32_t index) { s_current->m_record->Add("av MannequinClear" + Words({ index })); };
    m_links.avMannequinSetPlacement = [](uint32_t index, const Vec3&, const Vec2&) {
        s_current->m_record->Add("av MannequinPlace" + Words({ index }));
    };
    m_links.avPointerQueueAction = [](const MapPoint&, AgentId agent, uint32_t, uint32_t, uint32_t) {
        s_current->m_record->Add("av PointerAction" + Words({ agent }));
    };
    m_links.partySetCalledTarget = [](uint32_t player, AgentId target) {
        s_current->m_record->Add("party called" + Words({ player, target }));
    };
    m_previous = CharCliLinksSet(&m_links);
}

void FakeLinks::View(const std::string& event) {
    if (recordViews)
        m_record->Add(event);
}

FakeLinks::~FakeLinks() {
    CharCliLinksSet(m_previous);
    s_current = nullptr;
}

void FakeLinks::RunTriggers() {
    std::vector<void (*)()> queued;
    queued.swap(m_queued);
    for (auto proc : queued)
        proc();
}

FakeSocialLinks* FakeSocialLinks::s_current;

FakeSocialLinks::FakeSocialLinks(Record* record) : m_record(record) {
    s_current = this;
    m_party.refreshAgentChar = [](AgentId agent) { s_current->m_record->Add("av refresh" + Words({ agent })); };
    m_party.refreshAllChars = []() { s_current->m_record->Add("av refresh all"); };
    m_party.playerGetAgentId = [](uint32_t player) -> AgentId {
        auto it = s_current->playerAgents.find(player);
        return it != s_current->playerAgents.end() ? it->second : 0;
    };
    m_party.tournState = [](uint32_t tournament) -> uint32_t {
        auto it = s_current->tournaments.find(tournament);
        return it != s_current->tournaments.end() ? it->second : PARTY_TOURN_ABSENT;
    };
    m_party.tournUpdate = []() { s_current->m_record->Add("tourn update"); };
    m_party.missionGetMapId = []() { return s_current->mapId; };
    m_party.commPrintCoded = [](uint32_t channel, const wchar_t* text) { CharCliLinksGet().commPrintCoded(channel, text); };
    m_party.gameSend = [](uint32_t bytes, const void* msg) { CharCliLinksGet().gameSend(bytes, msg); };
    m_previousParty = PartyCliLinksSet(&m_party);
    m_guild.missionGetCharacterName = []() { return (const wchar_t*)s_current->characterName.c_str(); };
    m_guild.commPrintCoded = m_party.commPrintCoded;
    m_guild.gameSend = m_party.gameSend;
    m_previousGuild = GuildCliLinksSet(&m_guild);
}

FakeSocialLinks::~FakeSocialLinks() {
    GuildCliLinksSet(m_previousGuild);
    PartyCliLinksSet(m_previousParty);
    s_current = nullptr;
}

// ---- UI messages ----------------------------------------------------------------------

namespace {

std::string AgentPayload(const void* p) { return Words({ ((const UiMsgAgent*)p)->agent }); }

std::string AgentNamePayload(const void* p) {
    const UiMsgAgentName* m = (const UiMsgAgentName*)p;
    return Words({ m->agent }) + (m->codedName && *m->codedName ? " name" : " no name");
}

std::string IdPayload(const void* p) { return Words({ UiMsgPayloadId(p) }); }

std::string TitlePayload(const void* p) {
    const UiMsgPlayerTitle* m = (const UiMsgPlayerTitle*)p;
    return Words({ m->playerId, m->title });
}

std::string NoPayload(const void*) { return ""; }

// Buffs, heroes, morale, pets and the observer.
std::string EffectAddedPayload(const void* p) {
    const UiMsgEffectAdded* m = (const UiMsgEffectAdded*)p;
    return Words({ m->agent, m->buff->buffId, m->buff->skill, m->buff->sourceAgent });
}
std::string EffectExtendedPayload(const void* p) {
    const UiMsgEffectExtended* m = (const UiMsgEffectExtended*)p;
    return Words({ m->buffId, m->value }) + " " + std::to_string(m->duration).substr(0, 4);
}
std::string BuffSourcePayload(const void* p) {
    const UiMsgBuffSourceAdded* m = (const UiMsgBuffSourceAdded*)p;
    return Words({ m->agent, m->buff->buffId, m->buff->skill, m->buff->targetAgent });
}
std::string HeroActivePayload(const void* p) {
    const CharHeroActive* m = (const CharHeroActive*)p;
    return Words({ m->hero, m->agent, m->aiMode, m->target });
}
std::string HeroDataPayload(const void* p) {
    const CharHeroData* m = (const CharHeroData*)p;
    return Words({ m->hero, m->agentId, m->level, m->flags });
}
std::string HeroMovePayload(const void* p) {
    const UiMsgHeroCommandMove* m = (const UiMsgHeroCommandMove*)p;
    return Words({ m->agent, (uint32_t)m->x, (uint32_t)m->y, m->plane });
}
std::string SignedPairPayload(const void* p) {
    const UiMsgWords2* m = (const UiMsgWords2*)p;
    return Words({ m->value[0] }) + " " + std::to_string((int32_t)m->value[1]);
}
std::string TeamsRankedPayload(const void* p) {
    const UiMsgTeamsRanked* m = (const UiMsgTeamsRanked*)p;
    std::string s = Words({ m->count });
    for (uint32_t i = 0; i < m->count; ++i)
        s += Words({ m->tokens[i] });
    return s;
}
std::string WordPayload(const void* p) { return Words({ ((const UiMsgWord*)p)->value }); }
std::string Words2Payload(const void* p) {
    const UiMsgWords2* m = (const UiMsgWords2*)p;
    return Words({ m->value[0], m->value[1] });
}
std::string TextOrNull(const wchar_t* text) { return !text ? " null" : *text ? " text" : " empty"; }

// Quests: id, map, flags, and "placed" when the position is set.
std::string QuestPayload(const void* p) {
    const UiMsgQuest* m = (const UiMsgQuest*)p;
    return Words({ m->questId, m->mapId, m->flags }) + (std::isinf(m->x) ? " unplaced" : " placed");
}
std::string NoticePayload(const void* p) {
    const UiMsgNotice* m = (const UiMsgNotice*)p;
    std::string list = m->list ? Words({ m->list->kind, m->list->value[0], m->list->value[1], m->list->value[2] })
                               : " null";
    return Words({ m->count }) + list;
}
std::string NoticeCPayload(const void* p) {
    const UiMsgNoticeC* m = (const UiMsgNoticeC*)p;
    std::string list = m->list ? Words({ m->list->kind, m->list->value[0], m->list->value[1], m->list->value[2] })
                               : " null";
    return Words({ m->count, m->second, m->first }) + list;
}
std::string MedalPayload(const void* p) {
    const UiMsgMedalNotice* m = (const UiMsgMedalNotice*)p;
    std::string out = Words({ m->medal, m->rewardCount });
    for (uint32_t i = 0; i < m->rewardCount; ++i)
        out += " {" + Words({ m->rewards[i].kind, m->rewards[i].value[0], m->rewards[i].value[1],
                               m->rewards[i].value[2] }) + " }";
    return out;
}
std::string ObjectivePayload(const void* p) {
    const UiMsgObjective* m = (const UiMsgObjective*)p;
    return Words({ m->objectiveId, m->state }) + TextOrNull(m->codedText);
}
std::string CompassDrawPayload(const void* p) {
    const UiMsgCompassDraw* m = (const UiMsgCompassDraw*)p;
    std::string out = Words({ m->a, m->b, m->knotCount });
    for (uint32_t i = 0; i < m->knotCount; ++i)
        out += Words({ m->knots[i].x, m->knots[i].y });
    return out;
}
std::string CompassPointPayload(const void* p) {
    const UiMsgCompassPoint* m = (const UiMsgCompassPoint*)p;
    return Words({ m->x, m->y, m->value });
}
std::string ChatLinePayload(const void* p) {
    const UiMsgChatLine* m = (const UiMsgChatLine*)p;
    return Words({ m->channel, (uint32_t)std::wstring(m->codedText).size() });
}
std::string ChatLineNamedPayload(const void* p) {
    const UiMsgChatLineNamed* m = (const UiMsgChatLineNamed*)p;
    return Words({ m->channel }) + " " + Narrow(m->name);
}
std::string ChatLinePlayerPayload(const void* p) {
    const UiMsgChatLinePlayer* m = (const UiMsgChatLinePlayer*)p;
    return Words({ m->channel, m->playerId });
}
std::string HintShowPayload(const void* p) {
    const UiMsgHintShow* m = (const UiMsgHintShow*)p;
    return Words({ m->hintId, m->displayMs });
}
std::string DialogTextPayload(const void* p) {
    const UiMsgNpcDialogText* m = (const UiMsgNpcDialogText*)p;
    return Words({ m->one, m->agent }) + TextOrNull(m->codedText);
}
std::string SkillPlacePayload(const void* p) {
    const UiMsgSkillPlace* m = (const UiMsgSkillPlace*)p;
    return Words({ m->skillId, m->agent, m->unlocked });
}
std::string OpenWindowPayload(const void* p) {
    const UiMsgOpenWindow* m = (const UiMsgOpenWindow*)p;
    return Words({ m->id, m->value[0], m->value[1] });
}
std::string OptionPayload(const void* p) {
    const UiMsgOption* m = (const UiMsgOption*)p;
    return Words({ m->value }) + TextOrNull(m->text);
}
// The header, then the words of the record the kind selects (a list's
// values in braces).
std::string AccumListPayload(const void* p) {
    const UiMsgAccumHeader* h = (const UiMsgAccumHeader*)p;
    return Words({ h->kind, h->agent, h->value, h->fresh });
}
std::string List(uint32_t count, const uint32_t* list) {
    std::string out = " {";
    for (uint32_t i = 0; i < count; ++i)
        out += " " + std::to_string(list[i]);
    return out + " }";
}
std::string AccumPairsPayload(const void* p) {
    const UiMsgAccumPairs* m = (const UiMsgAccumPairs*)p;
    return Words({ m->kind }) + List(m->count, m->list0) + List(m->count, m->list1);
}
std::string AccumList0Payload(const void* p) {
    const UiMsgAccumList0* m = (const UiMsgAccumList0*)p;
    return Words({ m->kind }) + List(m->count, m->list);
}
std::string AgentPulsePayload(const void* p) {
    const UiMsgAgentPulse* m = (const UiMsgAgentPulse*)p;
    char text[64];
    snprintf(text, sizeof(text), " %g %g %u", m->size, m->seconds, m->agent);
    return text;
}
std::string AccountPayload(const void* p) {
    const CharAccountName* m = (const CharAccountName*)p;
    return " " + Narrow(m->name) + Words({ m->value[0], m->value[5] });
}

// The first n words of a UiMsgAgentWords-style payload.
template <unsigned N> std::string FirstWords(const void* p) {
    const uint32_t* w = (const uint32_t*)p;
    std::string s;
    for (unsigned i = 0; i < N; ++i)
        s += " " + std::to_string(w[i]);
    return s;
}

std::string Float(float value) {
    if (std::isinf(value))
        return value > 0 ? " inf" : " -inf";
    char text[32];
    snprintf(text, sizeof(text), " %g", (double)value);
    return text;
}

std::string AttributePayload(const void* p) {
    const UiMsgAttribute* m = (const UiMsgAttribute*)p;
    const CharAttrib& a = *m->attrib;
    return Words({ m->agent, a.id, (uint32_t)a.baseValue, (uint32_t)a.value }) + " refund " + std::to_string(a.refund) +
           " cost " + std::to_string(a.cost);
}

std::string InventoryPayload(const void* p) {
    const UiMsgSkillInventory* m = (const UiMsgSkillInventory*)p;
    return Words({ m->skill, m->highestCopy }) + " " + std::to_string(m->reserved);
}

std::string AdrenalineGainedPayload(const void* p) {
    const UiMsgSkillAdrenalineGained* m = (const UiMsgSkillAdrenalineGained*)p;
    return Words({ m->agent }) + Float(m->amount);
}

std::string RechargePayload(const void* p) {
    const UiMsgSkillRecharge* m = (const UiMsgSkillRecharge*)p;
    return Words({ m->agent, m->skill, m->copy }) + Float(m->totalSeconds) + Float(m->leftSeconds);
}

std::string HotKeyPayload(const void* p) {
    const UiMsgSkillHotKey* m = (const UiMsgSkillHotKey*)p;
    return m->hotKey < CHAR_SKILL_HOTKEYS ? Words({ m->agent, m->hotKey, m->skill, m->copy }) : Words({ m->agent });
}

// The party client: a party first, then the record's words.
std::string PartyPlayerPayload(const void* p) {
    const UiMsgPartyPlayer* m = (const UiMsgPartyPlayer*)p;
    return Words({ m->party, m->player->playerId, m->player->flags });
}
std::string PartyHenchmanPayload(const void* p) {
    const UiMsgPartyHenchman* m = (const UiMsgPartyHenchman*)p;
    return Words({ m->party, m->henchman->agent }) + " " + Narrow(m->henchman->name);
}
std::string PartyHeroPayload(const void* p) {
    const UiMsgPartyHero* m = (const UiMsgPartyHero*)p;
    return Words({ m->party, m->hero->agent, m->hero->owner });
}
std::string PartyMinionPayload(const void* p) {
    const UiMsgPartyMinion* m = (const UiMsgPartyMinion*)p;
    return Words({ m->party, *m->agent });
}
std::string PartyCodePayload(const void* p) {
    const UiMsgPartyCode* m = (const UiMsgPartyCode*)p;
    return Words({ m->code }) + TextOrNull(m->codedText);
}
std::string PartyTextPayload(const void* p) {
    const UiMsgPartyText* m = (const UiMsgPartyText*)p;
    return Words({ m->code, m->kind }) + TextOrNull(m->text);
}
std::string PartyTextValuePayload(const void* p) {
    const UiMsgPartyTextValue* m = (const UiMsgPartyTextValue*)p;
    return " " + Narrow(m->text) + Words({ m->value[0], m->value[1] });
}
std::string PartyServerListPayload(const void* p) {
    const UiMsgPartyServerList* m = (const UiMsgPartyServerList*)p;
    return List(m->count, m->values);
}
std::string PartySearchEntryPayload(const void* p) {
    const PartySearchEntry* m = (const PartySearchEntry*)p;
    return Words({ m->searchId, m->category }) + " " + Narrow(m->name);
}
std::string PartySearchChangedPayload(const void* p) {
    const UiMsgPartySearchChanged* m = (const UiMsgPartySearchChanged*)p;
    return Words({ m->entry->searchId, m->changed });
}

// The guild client.
std::string GuildInfoPayload(const void* p) {
    const UiMsgGuildInfo* m = (const UiMsgGuildInfo*)p;
    return " " + Narrow(m->name) + " [" + Narrow(m->tag) + "]" + Words({ m->tabard[0], m->tabard[6] });
}
std::string GuildRecordPayload(const void* p) {
    const UiMsgGuildRecord* m = (const UiMsgGuildRecord*)p;
    return Words({ m->guildId, m->record->flags }) + " " + Narrow(m->record->name);
}
std::string GuildAlliancePayload(const void* p) {
    const GuildAllianceEntry* m = (const GuildAllianceEntry*)p;
    return Words({ m->guildId, m->kind });
}
std::string GuildMemberPayload(const void* p) {
    const GuildMember* m = (const GuildMember*)p;
    return Words({ m->index, m->rank }) + " " + Narrow(m->accountName) + "/" + Narrow(m->characterName);
}
std::string GuildMemberStatusPayload(const void* p) {
    const UiMsgGuildMemberStatus* m = (const UiMsgGuildMemberStatus*)p;
    return Words({ m->member->index, m->member->rank, m->previousOnline, m->member->online });
}
std::string GuildInvitePayload(const void* p) {
    const GuildInvite* m = (const GuildInvite*)p;
    return Words({ m->index, m->kind }) + " " + Narrow(m->guildName);
}
std::string GuildEventPayload(const void* p) {
    const GuildEvent* m = (const GuildEvent*)p;
    return Words({ m->number, m->value }) + " " + Narrow(m->text);
}
std::string GuildAnnouncementPayload(const void* p) {
    const UiMsgGuildAnnouncement* m = (const UiMsgGuildAnnouncement*)p;
    return " '" + Narrow(m->text) + "' '" + Narrow(m->author) + "'";
}

// The leading text id of the reminder (none: "-"), its category, tournament
// and seconds left.
std::string TournamentNoticePayload(const void* p) {
    const UiMsgTournamentNotice* m = (const UiMsgTournamentNotice*)p;
    uint64_t id = 0;
    std::string text = m->text && CodedNumberRead(m->text, m->text + wcslen(m->text), &id) ? " text" + std::to_string(id)
                                                                                            : " -";
    return text + Words({ m->category, m->tournamentId, m->secondsLeft });
}

// The cinematic client's: texts shown by their printable characters.
std::string CineSubtitlePayload(const void* p) {
    const UiMsgCinematicSubtitle* m = (const UiMsgCinematicSubtitle*)p;
    return " " + Narrow(m->text) + Words({ m->ms });
}
std::string CineTitlePayload(const void* p) {
    const UiMsgCinematicTitle* m = (const UiMsgCinematicTitle*)p;
    return " " + Narrow(m->title) + " / " + Narrow(m->subtitle) + Words({ m->ms });
}
std::string CineFadeInPayload(const void* p) { return Float(((const UiMsgCinematicFadeIn*)p)->seconds); }
std::string CineFadeOutPayload(const void* p) {
    const UiMsgCinematicFadeOut* m = (const UiMsgCinematicFadeOut*)p;
    char argb[16];
    snprintf(argb, sizeof(argb), " %08X", m->argb);
    return Float(m->seconds) + argb + Words({ m->mode });
}
std::string CineStartPayload(const void* p) { return Words({ (uint32_t)(uintptr_t)p }); }
std::string CineEffectSetPayload(const void* p) {
    const UiMsgCinematicValues* m = (const UiMsgCinematicValues*)p;
    return Float(m->f1) + Float(m->f2);
}
std::string CineEffectStartPayload(const void* p) {
    const UiMsgCameraEffect* m = (const UiMsgCameraEffect*)p;
    return Float(m->amount) + Float(m->scale) + Float(m->seconds);
}

// The friend list: a record as "id category status friend name/character name".
std::string FriendText(const FriendRecord* r) {
    return Words({ r->friendId, r->category, r->status }) + " " + Narrow(r->friendName) + "/" + Narrow(r->characterName);
}
std::string FriendAddedPayload(const void* p) { return FriendText((const FriendRecord*)p); }
std::string FriendChangedPayload(const void* p) {
    const UiMsgFriendChanged* m = (const UiMsgFriendChanged*)p;
    return FriendText(m->record) + " was" + Words({ m->oldCategory, m->oldStatus });
}
std::string FriendRenamePayload(const void* p) {
    const UiMsgFriendRenameResult* m = (const UiMsgFriendRenameResult*)p;
    return " " + Narrow(m->friendName) + Words({ m->result });
}

}  // namespace

const std::vector<UiMsgRow>& UiMsgRows() {
    static const std::vector<UiMsgRow> rows = {
        { UI_MSG_AGENT_NAME_CHANGED, "AgentNameChanged", AgentNamePayload },
        { UI_MSG_HENCHMAN_ADDED, "HenchmanAdded", AgentPayload },
        { UI_MSG_HENCHMAN_REMOVED, "HenchmanRemoved", AgentPayload },
        { UI_MSG_OBSERVER_LINK_CHANGED, "ObserverLinkChanged", IdPayload },
        { UI_MSG_PLAYER_TITLE_CHANGED, "PlayerTitleChanged", TitlePayload },
        // The world state.
        { UI_MSG_QUEST_ADDED, "QuestAdded", QuestPayload },
        { UI_MSG_QUEST_DESCRIPTION, "QuestDescription", QuestPayload },
        { UI_MSG_QUEST_ACTIVE_CLEARED, "QuestActiveCleared", NoPayload },
        { UI_MSG_QUEST_ACTIVE_CHANGED, "QuestActiveChanged", QuestPayload },
        { UI_MSG_QUEST_REMOVED, "QuestRemoved", WordPayload },
        { UI_MSG_QUEST_UPDATED, "QuestUpdated", QuestPayload },
        { UI_MSG_QUEST_MARKER_SET, "QuestMarkerSet", QuestPayload },
        { UI_MSG_MISSION_NOTICE_A, "MissionNoticeA", NoticePayload },
        { UI_MSG_MISSION_NOTICE_B, "MissionNoticeB", NoticePayload },
        { UI_MSG_MEDAL_NOTICE, "MedalNotice", MedalPayload },
        { UI_MSG_MISSION_NOTICE_C, "MissionNoticeC", NoticeCPayload },
        { UI_MSG_CHAR_FLAG_SET, "CharFlagSet", NoticePayload },
        { UI_MSG_OBJECTIVE_ADDED, "ObjectiveAdded", ObjectivePayload },
        { UI_MSG_OBJECTIVE_DONE, "ObjectiveDone", WordPayload },
        { UI_MSG_OBJECTIVE_TEXT_CHANGED, "ObjectiveTextChanged", WordPayload },
        { UI_MSG_MAP_EXPLORED, "MapExplored", NoPayload },
        { UI_MSG_MARKER_CHANGED, "MarkerChanged", IdPayload },
        { UI_MSG_COMPASS_DRAW, "CompassDraw", CompassDrawPayload },
        { UI_MSG_COMPASS_POINT, "CompassPoint", CompassPointPayload },
        { UI_MSG_COMPLETION_MARKED, "CompletionMarked", Words2Payload },
        { UI_MSG_COMPLETION_CHANGED, "CompletionChanged", NoPayload },
        { UI_MSG_CHAR_STAT_CHANGED, "StatChanged", IdPayload },
        { UI_MSG_FACTION_MAX_CHANGED_11, "FactionMax11", NoPayload },
        { UI_MSG_VIS_FLAGS_CHANGED, "VisFlags", Words2Payload },
        { UI_MSG_TITLE_CHANGED, "TitleChanged", IdPayload },
        { UI_MSG_ACCOUNT_NAME_SET, "AccountNameSet", AccountPayload },
        { UI_MSG_ACCOUNT_NAME_CHANGED, "AccountNameChanged", AccountPayload },
        { UI_MSG_CHAT_LINE, "ChatLine", ChatLinePayload },
        { UI_MSG_CHAT_LINE_NAMED, "ChatLineNamed", ChatLineNamedPayload },
        { UI_MSG_CHAT_LINE_PLAYER, "ChatLinePlayer", ChatLinePlayerPayload },
        { UI_MSG_HINT_SHOW, "HintShow", HintShowPayload },
        { UI_MSG_NPC_DIALOG_TEXT, "NpcDialogText", DialogTextPayload },
        { UI_MSG_NPC_DIALOG_BODY, "NpcDialogBody", DialogTextPayload },
        { UI_MSG_SKILL_PLACE, "SkillPlace", SkillPlacePayload },
        { UI_MSG_OPEN_INV_ACCOUNT, "OpenInvAccount", OpenWindowPayload },
        { UI_MSG_OPEN_FEAT_BOARD, "OpenFeatBoard", OpenWindowPayload },
        { UI_MSG_OPEN_CHAR_SELECT_PROMPT, "OpenCharSelectPrompt", NoPayload },
        { UI_MSG_OPTION_ADDED, "OptionAdded", OptionPayload },
        { UI_MSG_AGENT_INIT_REPORTING, "InitReporting", NoPayload },
        { UI_MSG_SEALED_DECK_SEED, "SealedDeckSeed", IdPayload },
        // Skills, attributes and professions.
        { UI_MSG_ATTRIBUTE_REMOVED, "AttributeRemoved", FirstWords<2> },
        { UI_MSG_ATTRIBUTE_POINTS_CHANGED, "AttributePoints", FirstWords<2> },
        { UI_MSG_ATTRIBUTE_POINTS_TOTAL_CHANGED, "AttributePointsTotal", FirstWords<2> },
        { UI_MSG_ATTRIBUTE_CHANGED, "AttributeChanged", AttributePayload },
        { UI_MSG_AGENT_PROFESSION_BITS_CHANGED, "ProfessionBits", FirstWords<2> },
        { UI_MSG_AGENT_PROFESSIONS_CHANGED, "Professions", FirstWords<3> },
        { UI_MSG_SKILL_INVENTORY_CHANGED, "SkillInventory", InventoryPayload },
        { UI_MSG_SKILL_REPLACED, "SkillReplaced", IdPayload },
        { UI_MSG_SKILL_ADRENALINE_GAINED, "AdrenalineGained", AdrenalineGainedPayload },
        { UI_MSG_SKILL_ADRENALINE_CHANGED, "Adrenaline", AgentPayload },
        { UI_MSG_SKILL_HOTKEY_DISABLED, "HotKeyDisabled", FirstWords<3> },
        { UI_MSG_SKILL_PENDING_CHANGED, "SkillPending", FirstWords<4> },
        { UI_MSG_SKILL_ACTIVE_CHANGED, "SkillActive", FirstWords<4> },
        { UI_MSG_SKILL_RECHARGE_CHANGED, "Recharge", RechargePayload },
        { UI_MSG_SKILL_HOTKEY_CHANGED, "SkillHotKeyChanged", HotKeyPayload },
        { UI_MSG_SKILL_LEARNED_BITS_CHANGED, "LearnedBits", NoPayload },
        { UI_MSG_SKILL_COPY_REMOVED, "SkillCopyRemoved", FirstWords<2> },
        { UI_MSG_AGENT_VALUE_48, "AgentValue48", Words2Payload },
        { UI_MSG_AGENT_EQUIPMENT_CHANGED, "EquipmentChanged", Words2Payload },
        { UI_MSG_AGENT_BUNDLE_DROPPED, "BundleDropped", AgentPayload },
        { UI_MSG_EFFECT_DISPLAY_CHANGED, "EffectDisplay", Words2Payload },
        { UI_MSG_EFFECT_MONITOR_CHANGED, "EffectMonitor", Words2Payload },
        { UI_MSG_AGENT_ADDED, "AgentAdded", AgentPayload },
        { UI_MSG_AGENT_PULSE, "AgentPulse", AgentPulsePayload },
        { UI_MSG_CHAR_ACCUM_LIST, "AccumList", AccumListPayload },
        { UI_MSG_SCORE_HISTORY_RESET, "ScoreReset", NoPayload },
        { UI_MSG_SCORE_SLICE_ADDED, "ScoreSlice", WordPayload },
        { UI_MSG_ACCUM_LIST_0, "AccumList0", AccumList0Payload },
        { UI_MSG_ACCUM_LIST_PAIRS, "AccumPairs", AccumPairsPayload },
        { UI_MSG_EFFECT_ADDED, "EffectAdded", EffectAddedPayload },
        { UI_MSG_EFFECT_EXTENDED, "EffectExtended", EffectExtendedPayload },
        { UI_MSG_EFFECT_REMOVED, "EffectRemoved", IdPayload },
        { UI_MSG_BUFF_SOURCE_ADDED, "BuffSourceAdded", BuffSourcePayload },
        { UI_MSG_BUFF_SOURCE_REMOVED, "BuffSourceRemoved", Words2Payload },
        { UI_MSG_HERO_ACTIVATED, "HeroActivated", HeroActivePayload },
        { UI_MSG_HERO_ADDED, "HeroAdded", HeroDataPayload },
        { UI_MSG_HERO_AI_MODE_CHANGED, "HeroAiMode", HeroActivePayload },
        { UI_MSG_HERO_DATA_CHANGED, "HeroDeactivated", HeroActivePayload },
        { UI_MSG_HERO_DISABLED, "HeroDisabled", HeroDataPayload },
        { UI_MSG_HERO_ENABLED, "HeroEnabled", HeroDataPayload },
        { UI_MSG_HERO_APPEARANCE_CHANGED, "HeroAppearance", HeroDataPayload },
        { UI_MSG_HERO_TARGET_CHANGED, "HeroTarget", HeroActivePayload },
        { UI_MSG_HERO_COMMAND_MOVE, "HeroCommandMove", HeroMovePayload },
        { UI_MSG_MORALE_CHANGED, "MoraleChanged", SignedPairPayload },
        { UI_MSG_PET_ADDED, "PetAdded", Words2Payload },
        { UI_MSG_PET_REMOVED, "PetRemoved", IdPayload },
        { UI_MSG_PET_AI_MODE_CHANGED, "PetAiMode", Words2Payload },
        { UI_MSG_PET_TARGET_CHANGED, "PetTarget", Words2Payload },
        { UI_MSG_PET_RENAMED, "PetRenamed", IdPayload },
        { UI_MSG_OBSERVED_TEAMS_RANKED, "TeamsRanked", TeamsRankedPayload },
        // The party client.
        { UI_MSG_PARTY_CLIENT_CHANGED, "PartyClient", Words2Payload },
        { UI_MSG_PARTY_CALLED_TARGET, "PartyCalledTarget", FirstWords<3> },
        { UI_MSG_TOURNAMENT_LIST_CHANGED, "TournamentList", NoPayload },
        { UI_MSG_PARTY_LAUNCH_RESULT, "PartyLaunchResult", PartyCodePayload },
        { UI_MSG_PARTY_STATE_CHANGED, "PartyStateChanged", IdPayload },
        { UI_MSG_PARTY_NOTICE, "PartyNotice", PartyCodePayload },
        { UI_MSG_PARTY_MISSION_MODE, "PartyMissionMode", IdPayload },
        { UI_MSG_PARTY_HENCHMAN_ADD, "PartyHenchmanAdd", PartyHenchmanPayload },
        { UI_MSG_PARTY_HENCHMAN_REMOVE, "PartyHenchmanRemove", Words2Payload },
        { UI_MSG_PARTY_HENCHMAN_CLEAR, "PartyHenchmanClear", IdPayload },
        { UI_MSG_PARTY_HERO_ADD, "PartyHeroAdd", PartyHeroPayload },
        { UI_MSG_PARTY_HERO_REMOVE, "PartyHeroRemove", FirstWords<4> },
        { UI_MSG_PARTY_FIRST_LIST_ADD, "PartyFirstListAdd", IdPayload },
        { UI_MSG_PARTY_SECOND_LIST_ADD, "PartySecondListAdd", IdPayload },
        { UI_MSG_PARTY_FLAGS_CHANGED, "PartyFlags", NoPayload },
        { UI_MSG_PARTY_PLAYER_ADD, "PartyPlayerAdd", PartyPlayerPayload },
        { UI_MSG_PARTY_PLAYER_BIT2_CLEARED, "PartyPlayerBit2Cleared", PartyPlayerPayload },
        { UI_MSG_PARTY_PLAYER_BIT2_SET, "PartyPlayerBit2Set", PartyPlayerPayload },
        { UI_MSG_PARTY_PLAYER_BIT0_SET, "PartyPlayerBit0Set", PartyPlayerPayload },
        { UI_MSG_PARTY_PLAYER_BIT0_CLEARED, "PartyPlayerBit0Cleared", PartyPlayerPayload },
        { UI_MSG_PARTY_PLAYER_REMOVE, "PartyPlayerRemove", Words2Payload },
        { UI_MSG_PARTY_PLAYER_BIT1_CHANGED, "PartyPlayerBit1", PartyPlayerPayload },
        { UI_MSG_PARTY_MEMBERSHIP_LOCKED, "PartyLocked", IdPayload },
        { UI_MSG_PARTY_FLAG8_SET, "PartyFlag8", NoPayload },
        { UI_MSG_PARTY_REQUEST_RESULT, "PartyRequestResult", PartyCodePayload },
        { UI_MSG_PARTY_TEXT_VALUE, "PartyTextValue", PartyTextValuePayload },
        { UI_MSG_PARTY_SERVER_LIST, "PartyServerList", PartyServerListPayload },
        { UI_MSG_PARTY_FLAG5_SET, "PartyFlag5", NoPayload },
        { UI_MSG_PARTY_STATE_ACTIVE, "PartyStateActive", IdPayload },
        { UI_MSG_PARTY_LIST_REMOVE, "PartyListRemove", Words2Payload },
        { UI_MSG_PARTY_EXTRA_COUNT, "PartyExtraCount", Words2Payload },
        { UI_MSG_PARTY_SEARCH_ADDED, "SearchAdded", PartySearchEntryPayload },
        { UI_MSG_PARTY_SEARCH_OWN, "SearchOwn", IdPayload },
        { UI_MSG_PARTY_SEARCH_REMOVED, "SearchRemoved", IdPayload },
        { UI_MSG_PARTY_SEARCH_CHANGED, "SearchChanged", PartySearchChangedPayload },
        { UI_MSG_PARTY_SEARCH_REQUEST_IN, "SearchRequestIn", IdPayload },
        { UI_MSG_PARTY_SEARCH_REQUEST_CLEARED, "SearchRequestCleared", IdPayload },
        { UI_MSG_PARTY_SEARCH_REQUEST_OUT, "SearchRequestOut", IdPayload },
        { UI_MSG_PARTY_TEXT, "PartyText", PartyTextPayload },
        { UI_MSG_PARTY_MINION_ADDED, "PartyMinionAdded", PartyMinionPayload },
        { UI_MSG_PARTY_MINION_REMOVED, "PartyMinionRemoved", Words2Payload },
        { UI_MSG_PARTY_TABLE_TEXT, "PartyTableText", PartyCodePayload },
        // The guild client.
        { UI_MSG_GUILD_ALLIANCE_CLEARED, "AllianceCleared", NoPayload },
        { UI_MSG_GUILD_ALLIANCE_REMOVED, "AllianceRemoved", IdPayload },
        { UI_MSG_GUILD_ALLIANCE_CHANGED, "AllianceChanged", GuildAlliancePayload },
        { UI_MSG_GUILD_INFO, "GuildInfo", GuildInfoPayload },
        { UI_MSG_GUILD_RESET, "GuildReset", NoPayload },
        { UI_MSG_MAP_LIST_CHANGED, "MapListChanged", NoPayload },
        { UI_MSG_GUILD_DATA_READY, "GuildDataReady", NoPayload },
        { UI_MSG_GUILD_STATUS_CHANGED, "GuildRank", IdPayload },
        { UI_MSG_GUILD_VALUE285_CHANGED, "GuildValue285", IdPayload },
        { UI_MSG_GUILD_EVENT_ADDED, "GuildEvent", GuildEventPayload },
        { UI_MSG_GUILD_RECORD_CHANGED, "GuildRecord", GuildRecordPayload },
        { UI_MSG_GUILD_MEMBER_UPDATED, "GuildRecordFull", GuildRecordPayload },
        { UI_MSG_GUILD_FACTION_CHANGED, "GuildFaction", Words2Payload },
        { UI_MSG_GUILD_INVITE_ADDED, "InviteAdded", GuildInvitePayload },
        { UI_MSG_GUILD_INVITE_REMOVED, "InviteRemoved", IdPayload },
        { UI_MSG_GUILD_VALUE292_CHANGED, "GuildValue292", IdPayload },
        { UI_MSG_GUILD_MEMBER_ADDED, "MemberAdded", GuildMemberPayload },
        { UI_MSG_GUILD_MEMBER_REMOVED, "MemberRemoved", IdPayload },
        { UI_MSG_GUILD_MEMBER_STATUS, "MemberStatus", GuildMemberStatusPayload },
        { UI_MSG_GUILD_HALL_CHANGED, "GuildHall", IdPayload },
        { UI_MSG_GUILD_ANNOUNCEMENT, "Announcement", GuildAnnouncementPayload },
        { UI_MSG_GUILD_VALUE303_CHANGED, "GuildValue303", IdPayload },
        { UI_MSG_GUILD_NOTICE, "GuildNotice", Words2Payload },
        { UI_MSG_GUILD_WINDOW_NOTICE, "GuildWindowNotice", NoPayload },
        { UI_MSG_GUILD_VALUE_CHANGED, "GuildStatus", Words2Payload },
        // The friend list.
        { UI_MSG_FRIEND_ADDED, "FriendAdded", FriendAddedPayload },
        { UI_MSG_FRIEND_REQUEST_FAILED, "FriendFailed", NoPayload },
        { UI_MSG_FRIEND_REMOVED, "FriendRemoved", IdPayload },
        { UI_MSG_FRIEND_RENAME_RESULT, "FriendRename", FriendRenamePayload },
        { UI_MSG_FRIEND_CHANGED, "FriendChanged", FriendChangedPayload },
        // The trade client.
        { UI_MSG_TRADE_ITEM_OFFERED, "TradeOffered", IdPayload },
        { UI_MSG_TRADE_ITEM_WITHDRAWN, "TradeWithdrawn", IdPayload },
        { UI_MSG_TRADE_CANCELLED, "TradeCancelled", NoPayload },
        { UI_MSG_TRADE_PARTNER_GOLD, "TradePartnerGold", NoPayload },
        { UI_MSG_TRADE_COMPLETED, "TradeCompleted", NoPayload },
        { UI_MSG_TRADE_OPENED, "TradeOpened", Words2Payload },
        { UI_MSG_TRADE_PARTNER_ACCEPTED, "TradePartnerAccepted", NoPayload },
        { UI_MSG_TRADE_PARTNER_CHANGED, "TradePartnerChanged", NoPayload },
        { UI_MSG_TRADE_LOCKED, "TradeLocked", NoPayload },
        { UI_MSG_TRADE_OFFER_COUNT, "TradeOfferCount", IdPayload },
        { UI_MSG_TRADE_REQUEST_REFUSED, "TradeRefused", NoPayload },
        { UI_MSG_TRADE_REQUEST_DONE, "TradeDone", NoPayload },
        // The item client.
        { UI_MSG_BAG_ADDED, "BagAdded", FirstWords<3> },
        { UI_MSG_BAG_COMPACTED, "BagCompacted", FirstWords<2> },
        { UI_MSG_BAG_SLOTS_SWAPPED, "BagSlotsSwapped", FirstWords<3> },
        { UI_MSG_BAG_REMOVED, "BagRemoved", FirstWords<2> },
        { UI_MSG_BAG_RESIZED, "BagResized", FirstWords<3> },
        { UI_MSG_EQUIP_SET_CURRENT_CHANGED, "EquipSetCurrent", FirstWords<2> },
        { UI_MSG_EQUIP_SET_CHANGED, "EquipSetChanged", FirstWords<2> },
        { UI_MSG_GOLD_CHANGED, "Gold", FirstWords<2> },
        { UI_MSG_STORAGE_GOLD_CHANGED, "StorageGold", FirstWords<2> },
        { UI_MSG_BAG_ITEM_ADDED, "BagItemAdded", FirstWords<4> },
        { UI_MSG_EQUIPPED_ITEM_ADDED, "EquippedItemAdded", FirstWords<4> },
        { UI_MSG_ITEM_EQUIP_SET_MASK_CHANGED, "ItemSetMask", FirstWords<3> },
        { UI_MSG_BAG_ITEM_REMOVED, "BagItemRemoved", FirstWords<4> },
        { UI_MSG_EQUIPPED_ITEM_REMOVED, "EquippedItemRemoved", FirstWords<3> },
        { UI_MSG_EQUIP_LOADOUT_RECEIVED, "EquipLoadoutReceived", FirstWords<1> },
        { UI_MSG_ITEM_CHANGED, "ItemChanged", FirstWords<1> },
        { UI_MSG_CONTROLLED_CHANGED, "ControlledChanged", WordPayload },
        { UI_MSG_CONTROLLED_STOPPED, "ControlledStopped", NoPayload },
        // The item protocol.
        { UI_MSG_EQUIP_SET_NOTICE, "EquipSetNotice", FirstWords<2> },
        { UI_MSG_BOOK_CHANGED, "BookChanged", FirstWords<1> },
        { UI_MSG_BOOK_OPEN, "BookOpen", FirstWords<2> },
        { UI_MSG_MARKET_LIST_CHANGED, "MarketListChanged", FirstWords<1> },
        { UI_MSG_ITEM_ACKNOWLEDGED, "ItemAcknowledged", FirstWords<1> },
        { UI_MSG_ITEM_CREATED, "ItemCreated", FirstWords<1> },
        { UI_MSG_ITEM_DESTROYED, "ItemDestroyed", FirstWords<1> },
        { UI_MSG_ITEM_UNCHANGED, "ItemUnchanged", FirstWords<1> },
        { UI_MSG_SALVAGE_OPEN, "SalvageOpen", FirstWords<5> },
        { UI_MSG_SALVAGE_CLOSE, "SalvageClose", NoPayload },
        { UI_MSG_ITEM_NOTICE_356, "ItemNotice356", NoPayload },
        { UI_MSG_ITEM_NOTICE_357, "ItemNotice357", NoPayload },
        { UI_MSG_ITEM_NOTICE_358, "ItemNotice358", FirstWords<1> },
        { UI_MSG_SKILL_TOME_OPEN, "SkillTomeOpen", FirstWords<3> },
        { UI_MSG_ITEM_FILES_READY, "ItemFilesReady", FirstWords<1> },
        { UI_MSG_ITEM_NOTICE_361, "ItemNotice361", FirstWords<5> },
        { UI_MSG_UPGRADE_OPEN, "UpgradeOpen", FirstWords<2> },
        { UI_MSG_UPGRADE_CLOSE, "UpgradeClose", NoPayload },
        { UI_MSG_ITEM_NOTICE_363, "ItemNotice363", NoPayload },
        { UI_MSG_ITEM_NOTICE_364, "ItemNotice364", FirstWords<1> },
        // The mission client's observable matches and tournaments.
        { UI_MSG_OBSERVE_LIST_CHANGED, "ObserveList", NoPayload },
        { UI_MSG_TOURNAMENTS_UPDATED, "TournamentsUpdated", NoPayload },
        { UI_MSG_TOURNAMENT_ROUND_CHANGED, "TournamentRound", Words2Payload },
        { UI_MSG_TOURNAMENT_NOTICE, "TournamentNotice", TournamentNoticePayload },
        { UI_MSG_CAMERA_EFFECT_SET, "CameraEffectSet", CineEffectSetPayload },
        { UI_MSG_CAMERA_EFFECT_START, "CameraEffectStart", CineEffectStartPayload },
        { UI_MSG_CINEMATIC_SKIP_COUNT, "CinematicSkipCount", Words2Payload },
        { UI_MSG_CINEMATIC_START, "CinematicStart", CineStartPayload },
        { UI_MSG_CINEMATIC_SUBTITLE, "CinematicSubtitle", CineSubtitlePayload },
        { UI_MSG_CINEMATIC_TITLE, "CinematicTitle", CineTitlePayload },
        { UI_MSG_CINEMATIC_END, "CinematicEnd", NoPayload },
        { UI_MSG_CINEMATIC_SKIP_DISABLE, "CinematicSkipDisable", NoPayload },
        { UI_MSG_CINEMATIC_FADE_IN, "CinematicFadeIn", CineFadeInPayload },
        { UI_MSG_CINEMATIC_FADE_OUT, "CinematicFadeOut", CineFadeOutPayload },
    };
    return rows;
}

std::string DescribeUiMsg(uint32_t msgId, const void* payload) {
    for (const UiMsgRow& row : UiMsgRows()) {
        if (row.msgId == msgId)
            return std::string("ui ") + row.name + row.describe(payload);
    }
    char text[32];
    snprintf(text, sizeof(text), "ui 0x%08X", msgId);
    return text;
}

UiRecorder* UiRecorder::s_current;

UiRecorder::UiRecorder(Record* record) : m_record(record) {
    s_current = this;
    m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    for (const UiMsgRow& row : UiMsgRows())
        FrameMsgSubscribe(m_frame, row.msgId);
}

UiRecorder::~UiRecorder() {
    FrameDestroy(m_frame);
    s_current = nullptr;
}

int32_t UiRecorder::Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (!s_current || hdr->msgId < UI_MSG_BASE)
        return 0;
    s_current->m_record->Add(DescribeUiMsg(hdr->msgId, payload));
    return 1;
}

// ---- The fixture ----------------------------------------------------------------------

void GameTest::SetUp() {
    TestContextClock::SetUp();
    m_log = LogQueueOpen(0);
    client.Register(2, 5);
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });
    FrameRootCreate();
    server = new agt::Scripter();
    CharCliMsgRegister();
    links = new FakeLinks(&record);
    ui = new UiRecorder(&record);
}

void GameTest::TearDown() {
    AgentClearAll(true);
    delete ui;
    delete links;
    CharCliMsgUnregister();
    delete server;
    FrameRootDestroy();
    FrameReleaseIds();
    LogQueueClose(m_log);
    TestContextClock::TearDown();
}

std::string GameTest::Log() { return TestDrainLog(m_log); }

void GameTest::SendRefused(const MsgBuilder& msg, const char* logged) {
    Send(msg);
    std::string log = Log();
    EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
    std::vector<std::string> events = record.Take();
    EXPECT_TRUE(events.empty()) << logged << ": " << events[0];
    TimeAdvance(LOG_REPEAT_MS);
}

void GameTest::CreateCharacter(AgentId agent, uint32_t classWord, float x, float y) {
    AgentMsgCreate m = agt::Scripter::Standing(agent, x, y);
    m.createData = classWord;
    server->Create(m);
}

void GameTest::MakeControlled(AgentId agent, uint32_t flags) {
    server->Send(AgentMsgValue{ AGENT_MSG_VALUE, agent, flags });
}

}  // namespace game
