// The account name, the server's texts (announcements, chat lines spoken by
// characters, hints), non-player dialogue and the commands that open windows.
//
// Long coded texts arrive in pieces: each piece goes on the end of one of two
// accumulators and a following message delivers the whole text, after which
// the accumulator is empty again whatever became of the text.
#include "vx/char/cli/chclictx.h"

#include "vx/char/chardata.h"
#include "vx/pref/pref.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "net/file/filecli.h"

#include <math.h>

using namespace ICharCli;

namespace {

// The numbers run against the sex number: sex 0 gives 11 and sex 1 gives 10, so adding the sex to
// a base would swap the two markers.
constexpr uint32_t TEXT_SPEAKER_MALE = 11;    // appearance sex 0
constexpr uint32_t TEXT_SPEAKER_FEMALE = 10;  // appearance sex 1
// 120 degrees per second, so a half turn takes 1.5 seconds.
constexpr float    TURN_RATE = 2.0943952f;     // radians per second
constexpr uint32_t SEALED_DECK_COUNT = 20;
// Number of consecutive preference flags, counted from PREF_FLAG_SEALED_C0, that
// CharCliSealedDeckStart sets.
constexpr unsigned SEALED_DECK_FLAGS = 5;

CharCliWorld* World() { return &Ctx()->world; }

// A piece goes over the accumulator's terminator.
void Append(TArray<wchar_t>* text, const wchar_t* piece, const char* operation) {
    // A null piece counts as an empty one: the text stays as it was, and an accumulator with no
    // elements gets a lone terminator.
    if (!piece)
        piece = L"";
    unsigned length = StrLen(piece);
    // Count includes the terminator. With "ab" stored the count is 3 and 2 units are kept; adding
    // "cde" then needs 2 + 3 + 1 = 6 units.
    unsigned kept = text->Count() ? text->Count() - 1 : 0;
    // The limit includes the terminator. A refused piece leaves the text gathered so far as it
    // was, still terminated.
    if (kept + length + 1 > CHAR_CODED_TEXT_MAX) {
        LogMsg(LOG_WARNING, "%s: a text of more than %u units refused", operation, CHAR_CODED_TEXT_MAX);
        return;
    }
    // These two steps belong together: the first cuts the old terminator off, the second copies
    // the piece with its own terminator. Between them the accumulator is not a valid string.
    text->SetCount(kept);
    text->AddRange(piece, length + 1);
}

// A cleared accumulator has no terminator to point at, so a literal stands in for it.
const wchar_t* Accumulated(const TArray<wchar_t>& text) { return text.Count() ? text.Ptr() : L""; }

// Steps 1 to 3 of a chat line: the coded text A checked, the ignore list
// asked, player ids in the text turned into names.  Null: dropped.
const wchar_t* ChatText(bool emptyIsInvalid, const wchar_t* ignoreName) {
    // An empty text is returned as a pointer to the accumulator or to a literal, not as a copy.
    // Callers therefore broadcast first and clear the accumulator afterwards.
    const wchar_t* text = Accumulated(World()->codedTextA);
    bool empty = !*text;
    // An empty text never reaches TextValidateCoded; emptyIsInvalid alone decides about it.
    // CharCliChatLineNamed refuses empty texts, the other chat functions let them through.
    if ((empty && emptyIsInvalid) || (!empty && !TextValidateCoded(text))) {
        LogMsg(LOG_WARNING, "Invalid coded string received from server");
        return nullptr;
    }
    // A null or empty name means there is nobody to look up, and the line passes.
    if (ignoreName && *ignoreName && LinksGet<CharCliLinks>().friendIsIgnored(ignoreName))
        return nullptr;
    // The empty text comes back as a non-null pointer, because callers read null as a dropped
    // line.
    return empty ? text : TextSubstituteParams(text, TEXT_PARAM_SUBST1, TEXT_PARAM_LAST, CharCliPlayerGetName);
}

// Gives the name ChatText looks up in the ignore list. Player id 0, or a player without a name,
// gives null, and the list is then not asked.
const wchar_t* PlayerIgnoreName(uint32_t playerId) {
    if (!playerId)
        return nullptr;
    const wchar_t* name = CharCliPlayerGetCharName(playerId);
    return name ? name : nullptr;
}

// Guard for the functions that edit the record: until CharCliAccountNameCreate has made one, their
// messages are logged and change nothing.
bool AccountNameExists(const char* operation) {
    if (World()->acctNameData)
        return true;
    LogMsg(LOG_WARNING, "%s: no account name record", operation);
    return false;
}

// Listeners get the pointer to the live record rather than a copy, so its fields must be up to
// date before this is called.
template <uint32_t msgId>
void AccountBroadcast() { UiMsgBroadcast<msgId>(World()->acctNameData); }

// The server's plain texts: null for the empty text.
const wchar_t* NullIfEmpty(const wchar_t* text) { return text && *text ? text : nullptr; }

}  // namespace

// The controlled character turns toward an agent it talks or trades with.
void ICharCli::FaceAgent(AgentId target) { FaceAgentFrom(CharCliAgentGetControlled(), target); }

// Works out the heading from the two 2D positions and asks for a rotation at TURN_RATE.
// CharCliAgentValue also uses it, to turn a character toward the source of some channels. An
// invalid agent on either side makes it do nothing.
void ICharCli::FaceAgentFrom(AgentId character, AgentId target) {
    if (!character || !AgentIsValid(character) || !AgentIsValid(target))
        return;
    // A character of a class that never turns keeps its facing.
    const CCharAgent* object = CharAgentFind(character);
    // An agent for which CharAgentFind returns null is not held back by this test and still turns.
    if (object && (object->m_flags & CHAR_FLAG_NEVER_TURNS))
        return;
    Vec2 from, to;
    AgentGetPosition2d(&from, character);
    AgentGetPosition2d(&to, target);
    // Equal positions give no direction. atan2f(0, 0) returns 0, which would swing the character
    // round to the positive x axis.
    if (from.x == to.x && from.y == to.y)
        return;
    // From (0, 0) to (0, 5) the angle is atan2f(5, 0), about 1.571 radians; starting at heading 0
    // that turn takes 0.75 seconds.
    AgentRotateTo(character, atan2f(to.y - from.y, to.x - from.x), TURN_RATE, 0);
}

// ---- Getters -------------------------------------------------------------------------

const CharAccountName* CharCliGetAccountInfo() { return World()->acctNameData; }

// The iterator is a plain index: start it at 0 and call until the result is 0. With two options
// the calls return 1, 1 and 0, and the iterator stays at 2.
int CharCliOptionEnum(unsigned* iterator, CharOption* option) {
    ASSERT(iterator && option);
    if (!iterator || !option)
        return 0;
    const TArray<CharOptionRecord>& options = World()->options;
    // The test is "not below" rather than "equal" because the list can be emptied between two
    // calls, which leaves the iterator past the end.
    if (*iterator >= options.Count()) {
        *option = { nullptr, 0 };
        return 0;
    }
    const CharOptionRecord& record = options[(*iterator)++];
    *option = { TextOf(record.text), record.value };
    return 1;
}

uint32_t CharCliFormationGet() { return World()->formation; }

uint32_t CharCliValue123Get() { return World()->value123; }

const wchar_t* CharCliControlledNameGet() {
    // An empty name is reported as null, so callers have one case to test.
    const CharText& name = Ctx()->controlledName;
    return name.Count() ? name.Ptr() : nullptr;
}

// ---- Account name ----------------------------------------------------------------------

void CharCliAccountNameCreate(const wchar_t* name, const uint32_t (&values)[CHAR_ACCOUNT_VALUES]) {
    CharCliWorld* world = World();
    // A second creation is refused and the first record keeps its name and values. TextReset
    // deletes the record, after which a new one can be made.
    if (world->acctNameData) {
        LogMsg(LOG_WARNING, "CharCliAccountNameCreate: the account name record exists already");
        return;
    }
    world->acctNameData = new CharAccountName();
    StrCopy(world->acctNameData->name, name ? name : L"", 32);
    for (unsigned i = 0; i < CHAR_ACCOUNT_VALUES; ++i)
        world->acctNameData->value[i] = values[i];
    // Sent last, when both the name and the values are filled in, since listeners receive the
    // record itself.
    AccountBroadcast<UI_MSG_ACCOUNT_NAME_SET>();
}

// Edits the record in place, so a pointer obtained from CharCliGetAccountInfo sees the new name. A
// null name is stored as an empty one.
void CharCliAccountNameChange(const wchar_t* name) {
    if (!AccountNameExists("CharCliAccountNameChange"))
        return;
    StrCopy(World()->acctNameData->name, name ? name : L"", 32);
    AccountBroadcast<UI_MSG_ACCOUNT_NAME_CHANGED>();
}

// Replaces the whole set of values. The parameter is a reference to an array of fixed size, so the
// compiler rejects an array of another length.
void CharCliAccountValuesSet(const uint32_t (&values)[CHAR_ACCOUNT_VALUES]) {
    if (!AccountNameExists("CharCliAccountValuesSet"))
        return;
    for (unsigned i = 0; i < CHAR_ACCOUNT_VALUES; ++i)
        World()->acctNameData->value[i] = values[i];
    AccountBroadcast<UI_MSG_ACCOUNT_VALUES_CHANGED>();
}

// ---- Texts -------------------------------------------------------------------------------

void CharCliAnnouncement(const wchar_t* text) { UiMsgBroadcast<UI_MSG_ANNOUNCEMENT>(text ? text : L""); }

// A text that ends up empty reaches listeners as null. The first text passes through CodedOrEmpty
// before that; the second is plain and does not.
void CharCliScreenLabel(const wchar_t* codedText1, const wchar_t* text2, uint32_t value1, uint32_t value2) {
    UiMsgScreenLabel payload = { NullIfEmpty(CodedOrEmpty(codedText1)), NullIfEmpty(text2), value1, -1.0f, value2 };
    UiMsgBroadcast<UI_MSG_SCREEN_LABEL>(&payload);
}

// The four chat line functions share this accumulator, so whichever of them is called next takes
// the text and empties it.
void CharCliCodedTextAppend(const wchar_t* piece) { Append(&World()->codedTextA, piece, "CharCliCodedTextAppend"); }

// With player id 0 the ignore list is not asked, and the speaker's sex is taken from the player id
// the mission link returns.
void CharCliChatLine(uint32_t playerId, uint32_t channel) {
    CharCliContext* context = Ctx();
    if (const wchar_t* text = ChatText(false, PlayerIgnoreName(playerId))) {
        // The grammatical marker of the speaker's sex.
        uint32_t speaker = playerId ? playerId : LinksGet<CharCliLinks>().missionGetPlayerId();
        // A speaker outside the player table gets no marker; the line is still shown.
        if (speaker < context->players.Count()) {
            uint32_t appearance = context->players[speaker].info[CHAR_INFO_APPEARANCE];
            bool female = CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, appearance) == 1;
            text = TextConcat(text, female ? TEXT_SPEAKER_FEMALE : TEXT_SPEAKER_MALE);
        }
        UiMsgChatLine payload = { channel, text };
        UiMsgBroadcast<UI_MSG_CHAT_LINE>(&payload);
    }
    // Cleared outside the condition on purpose: if a dropped text stayed, the pieces of the next
    // line would be appended to it.
    context->world.codedTextA.Clear();
}

// The line belongs to an agent and not to a player, so no ignore name is passed; only the check of
// the coded text can drop it.
void CharCliChatLineAgent(AgentId agent, const wchar_t* sender, uint32_t channel) {
    if (const wchar_t* text = ChatText(false, nullptr)) {
        UiMsgChatLineAgent payload = { channel, text, CodedOrEmpty(sender), agent, 0 };
        UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&payload);
    }
    World()->codedTextA.Clear();
}

void CharCliChatLineNamed(const wchar_t* name, const wchar_t* extra, uint32_t channel) {
    // Replaced before use because the name serves twice, as the ignore list key and in the
    // payload.
    name = name ? name : L"";
    if (const wchar_t* text = ChatText(true, name)) {
        UiMsgChatLineNamed payload = { channel, text, name, extra ? extra : L"" };
        UiMsgBroadcast<UI_MSG_CHAT_LINE_NAMED>(&payload);
    }
    World()->codedTextA.Clear();
}

// Unlike CharCliChatLine this adds no marker for the speaker's sex; the player id travels in the
// payload instead.
void CharCliChatLinePlayer(uint32_t playerId, uint32_t channel) {
    if (const wchar_t* text = ChatText(false, PlayerIgnoreName(playerId))) {
        UiMsgChatLinePlayer payload = { channel, text, playerId };
        UiMsgBroadcast<UI_MSG_CHAT_LINE_PLAYER>(&payload);
    }
    World()->codedTextA.Clear();
}

void CharCliFileRequest(uint32_t fileId) {
    TArray<uint32_t>& files = World()->requestedFiles;
    unsigned at = 0;
    // Zero and ids already asked for are passed over without a log entry. When the id is new, the
    // search leaves its insertion place in at.
    if (!fileId || files.SortedFind(fileId, &at))
        return;
    if (!FileCliIsBaseId(fileId)) {
        LogMsg(LOG_WARNING, "CharCliFileRequest: file id %#x refused", fileId);
        return;
    }
    // Tested after the duplicate search, so an id already in the list does not run into the limit.
    if (files.Count() >= CHAR_REQUESTED_FILES_MAX) {
        LogMsg(LOG_WARNING, "CharCliFileRequest: more than %u files asked for, %u refused", CHAR_REQUESTED_FILES_MAX,
               fileId);
        return;
    }
    // Inserting at the place found keeps the list sorted, which SortedFind relies on. With 10 and
    // 30 stored, 20 goes in at index 1. The list must not change between the search and this line.
    files.Insert(at, fileId);
    LinksGet<CharCliLinks>().downloadRequestFile(fileId);
}

void CharCliScreenEffect(uint32_t strength, uint32_t value) {
    // Strength is counted in fifths: 2 gives 0.4 and 5 gives 1.0. Nothing clamps it, so 10 gives
    // 2.0.
    UiMsgScreenEffect payload = { strength / 5.0f, value };
    UiMsgBroadcast<UI_MSG_SCREEN_EFFECT>(&payload);
}

void CharCliFormationSet(uint32_t value) {
    // Stored before the broadcast, so a listener that calls CharCliFormationGet already sees the
    // new value.
    World()->formation = value;
    UiMsgFormation payload = { value };
    UiMsgBroadcast<UI_MSG_FORMATION_CHANGED>(&payload);
}

void CharCliHintShow(uint32_t hintId, const wchar_t* codedText, uint32_t seconds, uint32_t value1, uint32_t value2) {
    // Hint ids with this bit belong to the client's own hints.
    if (hintId & UI_HINT_ID_BIT_CLIENT) {
        LogMsg(LOG_WARNING, "CharCliHintShow: hint id 0x%08X refused", hintId);
        return;
    }
    // Half a second is added to the time: 3 seconds become 3500 ms. The sum is made in 64 bits
    // because 4294967 seconds already exceed 32 bits; such times are held at 0xFFFFFFFF instead of
    // wrapping to a short one.
    uint64_t ms = (uint64_t)seconds * 1000 + 500;
    UiMsgHintShow payload = { hintId, CodedOrEmpty(codedText), value1, ms > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)ms,
                              value2 };
    UiMsgBroadcast<UI_MSG_HINT_SHOW>(&payload);
}

void CharCliHintHide(uint32_t hintId) {
    UiMsgHintId payload = { hintId };
    UiMsgBroadcast<UI_MSG_HINT_HIDE>(&payload);
}

// Stored without a broadcast; code that needs the value has to ask CharCliValue123Get.
void CharCliValue123Set(uint32_t value) { World()->value123 = value; }

void CharCliValue124Set(uint32_t value) { World()->value124 = value; }

// ---- Dialogue and windows ---------------------------------------------------------------------

void CharCliNpcDialogButton(uint32_t icon, const wchar_t* label, uint32_t buttonId, uint32_t value) {
    UiMsgNpcDialogButton payload = { icon, CodedOrEmpty(label), buttonId, value };
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_BUTTON>(&payload);
}

// Dialogue has an accumulator of its own, so its pieces can arrive between those of a chat line
// without the two texts mixing.
void CharCliDialogTextAppend(const wchar_t* piece) { Append(&World()->codedTextB, piece, "CharCliDialogTextAppend"); }

void CharCliNpcDialogText(AgentId agent) {
    CharCliWorld* world = World();
    FaceAgent(agent);
    // The count is tested first because a cleared accumulator has no string to hand to
    // CodedOrEmpty.
    const wchar_t* text = world->codedTextB.Count() ? CodedOrEmpty(world->codedTextB.Ptr()) : L"";
    // An empty text does not stop the message: it goes out with a null text.
    UiMsgNpcDialogText payload = { 1, agent, NullIfEmpty(text) };
    UiMsgBroadcast<UI_MSG_NPC_DIALOG_TEXT>(&payload);
    // Must follow the broadcast, since the payload may still point into the accumulator.
    world->codedTextB.Clear();
}

void CharCliSkillPlacePrompt(AgentId agent, uint32_t skillId) {
    UiMsgSkillPlace payload = { skillId, agent, LinksGet<CharCliLinks>().skillIsUnlocked(skillId) ? 1u : 0u };
    UiMsgBroadcast<UI_MSG_SKILL_PLACE>(&payload);
}

// The kind picks the window and also decides how flags is read. Kinds 3 to 5 send no payload, so
// id and flags have no effect there, and unknown kinds are ignored.
void CharCliOpenWindow(uint32_t id, uint32_t kind, uint32_t flags) {
    switch (kind) {
        case 0: {
            // The second field keeps its bit in place: flags 3 gives 1 and 2, not 1 and 1.
            UiMsgOpenWindow payload = { id, { flags & 1, flags & 2 } };
            UiMsgBroadcast<UI_MSG_OPEN_INV_ACCOUNT>(&payload);
            break;
        }
        case 1: {
            UiMsgOpenWindow payload = { id, { 0, 0 } };
            UiMsgBroadcast<UI_MSG_OPEN_AUTO_TOURN>(&payload);
            break;
        }
        case 2: {
            UiMsgOpenWindow payload = { id, { flags, 0 } };
            UiMsgBroadcast<UI_MSG_OPEN_FEAT_BOARD>(&payload);
            break;
        }
        case 3: UiMsgBroadcast<UI_MSG_OPEN_HAIR_STYLE>(); break;
        case 4: UiMsgBroadcast<UI_MSG_OPEN_MERCENARY_ROSTER>(); break;
        case 5: UiMsgBroadcast<UI_MSG_OPEN_CHAR_SELECT_PROMPT>(); break;
        default: break;
    }
}

void CharCliAgentSpeech(AgentId agent, const wchar_t* name, uint32_t value, const wchar_t* codedText) {
    UiMsgAgentSpeech payload = { agent, name ? name : L"", CodedOrEmpty(codedText), 0, value };
    UiMsgBroadcast<UI_MSG_AGENT_SPEECH>(&payload);
}

void CharCliAgentText(AgentId agent, const wchar_t* codedText) {
    UiMsgAgentText payload = { agent, CodedOrEmpty(codedText) };
    UiMsgBroadcast<UI_MSG_AGENT_TEXT>(&payload);
}

void CharCliPrefDataSet(unsigned bytes, const void* data) { LinksGet<CharCliLinks>().prefSetCharacterData(bytes, data); }

void CharCliServerEventNotice() {
    UiMsgServerEventNotice payload = { { 0, 0 }, 1 };
    UiMsgBroadcast<UI_MSG_SERVER_EVENT_NOTICE>(&payload);
}

void CharCliOptionAdd(const wchar_t* text, uint32_t value) {
    TArray<CharOptionRecord>& options = World()->options;
    // A full list drops the option without a broadcast, so listeners hear just of options that
    // CharCliOptionEnum can return.
    if (options.Count() >= CHAR_OPTIONS_MAX) {
        LogMsg(LOG_WARNING, "CharCliOptionAdd: more than %u options, value %u dropped", CHAR_OPTIONS_MAX, value);
        return;
    }
    CharOptionRecord record;
    record.value = value;
    TextSet(&record.text, CodedOrEmpty(text));
    unsigned at = options.Add(record);
    // The text is taken from the element in the list, because the local record is gone once the
    // function returns.
    UiMsgOption payload = { TextOf(options[at].text), value };
    UiMsgBroadcast<UI_MSG_OPTION_ADDED>(&payload);
}

void CharCliOptionClear() {
    // Emptied before the broadcast, so a listener that enumerates the options again finds none.
    World()->options.Free();
    UiMsgBroadcast<UI_MSG_OPTION_LIST_CLEARED>();
}

void CharCliReportingInit() {
    CharCliContext* context = Ctx();
    // The options go here without UI_MSG_OPTION_LIST_CLEARED; UI_MSG_AGENT_INIT_REPORTING is the
    // one message sent.
    context->world.options.Free();
    context->world.objectives.Free();
    context->lastSentPos = CHAR_NO_POINT;
    UiMsgBroadcast<UI_MSG_AGENT_INIT_REPORTING>();
}

void CharCliScoreSummary(uint32_t a, const wchar_t* text1, uint32_t b, const wchar_t* text2, uint32_t c) {
    UiMsgScoreSummary payload = { a, CodedOrEmpty(text1), b, CodedOrEmpty(text2), c };
    UiMsgBroadcast<UI_MSG_SCORE_SUMMARY>(&payload);
}

void CharCliSealedDeckStart(AgentId agent, uint32_t seed) {
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    // The preferences are written before the broadcasts, so listeners that read them find the new
    // seed, count and flags.
    links.prefSetValue(PREF_VALUE_SEALED_SEED, seed);
    links.prefSetValue(PREF_VALUE_SEALED_COUNT, SEALED_DECK_COUNT);
    for (unsigned i = 0; i < SEALED_DECK_FLAGS; ++i)
        links.prefSetFlag(PREF_FLAG_SEALED_C0 + i, 1);
    UiMsgBroadcast<UI_MSG_SEALED_DECK_SEED>({ seed });
    UiMsgSkillHotKey payload = { agent, CHAR_SKILL_HOTKEYS, 0, 0 };
    UiMsgBroadcast<UI_MSG_SKILL_HOTKEY_CHANGED>(&payload);
}

void CharCliVote(const wchar_t* name, uint32_t value) {
    UiMsgVote payload = { value, name ? name : L"" };
    UiMsgBroadcast<UI_MSG_VOTE>(&payload);
}

// ---- Reset ------------------------------------------------------------------------------------

void ICharCli::TextReset(CharCliWorld* world) {
    delete world->acctNameData;
    // Null marks the record as absent; without it CharCliAccountNameCreate would refuse and the
    // getter would return freed memory. The reset sends no broadcasts.
    world->acctNameData = nullptr;
    world->codedTextA.Free();
    world->codedTextB.Free();
    // Forgetting the ids lets the same files be asked for again.
    world->requestedFiles.Free();
    world->options.Free();
    world->formation = 0;
    world->value123 = 0;
    world->value124 = 0;
}
