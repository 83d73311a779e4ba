/*
 * Runs client code against fakes and turns what it does into lines of text that a test can
 * compare. The fixture installs fake link tables and a frame that listens for UI messages, and
 * both write into one Record, so calls and messages stay in the order they happened. Canned
 * answers come from the fakes' own maps and fields, which a test fills beforehand. The link
 * lambdas and the frame procedure find their object through a static s_current, so one object of
 * each kind can be live at a time. Setup and teardown order matters: the frame root must exist
 * before the recorder, and the fakes must outlive the agents.
 */
#include "gameharness.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/friend/friendapi.h"
#include "vx/item/itemtype.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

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

// Swapping with an empty vector hands over the lines and leaves the record empty, so the next Take
// sees only what happened after this one.
std::vector<std::string> Record::Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

// Lines without the prefix are dropped for good, not kept for a later call, because the plain Take
// underneath empties the record. A test that needs two kinds of line must take them together.
std::vector<std::string> Record::Take(const std::string& prefix) {
    std::vector<std::string> kept;
    // rfind with position 0 can match only at the start, which makes this a starts-with test; an
    // empty prefix keeps every line.
    for (const std::string& line : Take())
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

// Wraps plain text as the first string parameter of text 2729, so that code expecting a coded
// string can take it. CodedTree prints such a string in the form 2729(s1='abc').
std::wstring Coded(const wchar_t* literal) {
    return TextEncodeParams(2729, TEXT_PARAM_STR1, literal, 0);
}

// A null text gives an empty string, and units from 0x80 up become a question mark, so the result
// is plain ASCII with one character for each unit.
std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text)
        s += *text < 0x80 ? (char)*text : '?';
    return s;
}

// ---- Coded strings as trees of text ids ----

namespace {

// Declared ahead because the two readers call each other: a segment's coded parameter is itself a
// list of segments. All the readers take p by reference and leave it behind what they read, and
// none reads at or beyond term.
std::string CodedSegments(const wchar_t*& p, const wchar_t* term, wchar_t end);

// Reads one number and moves p past it. On a failure p jumps to term, which ends the loops of
// every caller up the chain, so a malformed string gives a short tree with a question mark in it
// instead of an endless loop.
std::string CodedNumber(const wchar_t*& p, const wchar_t* term) {
    uint64_t value = 0;
    const wchar_t* next = CodedNumberRead(p, term, &value);
    if (!next) {
        p = term;  // not a coded string from here on: nothing more to read
        return "?";
    }
    p = next;
    return std::to_string(value);
}

// Copies units up to the intermediate terminator and steps over it; a literal that is cut off
// simply ends at term. Each unit is narrowed by a cast, so this suits ASCII literals, while Narrow
// marks other characters.
std::string CodedLiteral(const wchar_t*& p, const wchar_t* term) {
    std::string s;
    while (p < term && *p != TERM_INTERMEDIATE)
        s += (char)*p++;
    if (p < term)
        ++p;
    return "'" + s + "'";
}

// One segment is a text id, perhaps a key, then any number of parameters. The parameter loop stops
// at the first word that is not a parameter mark and leaves that word for CodedSegments to judge.
std::string CodedSegment(const wchar_t*& p, const wchar_t* term) {
    std::string s = CodedNumber(p, term);
    if (p < term && (*p & WORD_BIT_MORE)) {  // a key: at least two digits
        // The key is read only to move past it. Its value stays out of the tree, so expected
        // strings in tests need not repeat it.
        CodedNumber(p, term);
        s += "[key]";
    }
    std::string params;
    while (p < term && IsParam(*p)) {
        // The parameter's code is its word less the base, and the code's range decides how the
        // value behind it is stored: nested segments, a literal or a number. Taking the wrong
        // branch would put p out of step for the rest of the string.
        unsigned code = *p++ - WORD_VALUE_BASE;
        if (!params.empty())
            params += ",";
        // Coded and string parameters are numbered from 1 within their own range, so
        // TEXT_PARAM_CODED1 shows as c1 and TEXT_PARAM_STR1 as s1. Numeric ones below show the raw
        // code after the n.
        if (IsParamSegment((wchar_t)(WORD_VALUE_BASE + code)))
            params += "c" + std::to_string(code - TEXT_PARAM_CODED1 + 1) + "=" + CodedSegments(p, term, TERM_INTERMEDIATE);
        else if (IsParamLiteral((wchar_t)(WORD_VALUE_BASE + code)))
            params += "s" + std::to_string(code - TEXT_PARAM_STR1 + 1) + "=" + CodedLiteral(p, term);
        else
            params += "n" + std::to_string(code) + "=" + CodedNumber(p, term);
    }
    // A text 50 with a string parameter and a nested text 7 reads 50(s1='abc',c1=7); without
    // parameters only the number remains, with no empty brackets.
    return params.empty() ? s : s + "(" + params + ")";
}

// Reads segments until the end mark and steps over it. The mark differs by depth: TERM_FINAL for
// the whole string, TERM_INTERMEDIATE for a nested parameter, so an inner list gives control back
// to its segment at the right word.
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
        // The mark before a further coded segment carries nothing to print, so it is skipped. The
        // first segment has no such mark and is read straight away.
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
    // The limit lies one past the closing zero, so the zero itself is still within the readers'
    // range. The pointer that moves is this function's own copy; the caller's stays where it was.
    const wchar_t* term = coded + StrLen(coded) + 1;
    return CodedSegments(coded, term, TERM_FINAL);
}

namespace {

// Every word gets a space before it, so results can be joined to a name or to each other without
// separators: "av Forget" with 12 gives "av Forget 12". Values are unsigned here, so a negative
// one would show as a large number.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        s += " " + std::to_string(w);
    return s;
}

}  // namespace

// ---- Messages ------------------------------------------------------------------

MsgBuilder& MsgBuilder::U32(uint32_t value) {
    // Appends the four bytes as they lie in memory, in the machine's own byte order. Like the
    // other builders it returns the object, so that a message can be written as one chain in field
    // order.
    const uint8_t* p = (const uint8_t*)&value;
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
}

MsgBuilder& MsgBuilder::F32(float value) {
    // Carries the float's bits, not its value turned into an integer: 1.0 goes out as the word
    // 0x3F800000.
    uint32_t word;
    memcpy(&word, &value, 4);
    return U32(word);
}

// Fills a fixed field of room 16-bit units, whatever the length of the text. At most room - 1
// units are copied, so the field stays zero-terminated: "abcdef" in a room of 4 gives a, b, c, 0,
// which is 8 bytes. A null text gives zeros throughout.
MsgBuilder& MsgBuilder::Text(const wchar_t* text, unsigned room) {
    std::vector<uint16_t> units(room, 0);
    for (unsigned i = 0; text && text[i] && i + 1 < room; ++i)
        units[i] = (uint16_t)text[i];
    const uint8_t* p = (const uint8_t*)units.data();
    bytes.insert(bytes.end(), p, p + room * 2);
    return *this;
}

// Writes the number of values, then exactly room words, padded with zeros, so that the fields
// after the array keep their offsets. Two values 5 and 6 in a room of 4 give the words 2 5 6 0 0.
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
        // The kind is the index into these rows, so their order must follow the kinds' values. A
        // kind added without a row here would compile and leave a null name, which std::string
        // cannot be built from.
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
    // Checked before the table is indexed; an unknown kind still leaves a line with its number, so
    // a test sees it.
    if (op.kind >= CHAR_AV_OPS)
        return "av ?" + std::to_string(op.kind);
    // The agent comes first, then the integers, then the floats, and only as many as the row says.
    // A SetBarRate for agent 12 with argument 3 and value 0.5 reads "av SetBarRate 12 3 0.5".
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

// The lambdas in the link table capture nothing, so this static is their only way to the object
// that holds the record and the canned answers.
FakeLinks* FakeLinks::s_current;

// Fills the whole table and installs it as the last step. Links that act leave a line in the
// record; links that ask answer from the maps and fields of this object and leave no line.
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
    // While triggersPending is set, procedures wait for RunTriggers; otherwise they run at once,
    // inside the call. A test can thus look at the state both before and after the deferred work.
    m_links.avCallAfterTriggers = [](void (*proc)()) {
        if (s_current->triggersPending)
            s_current->m_queued.push_back(proc);
        else
            proc();
    };
    m_links.missionGetPlayerId = []() { return s_current->playerId; };
    m_links.missionGetMap = []() { return s_current->mapKind; };
    // Answers the n-th party listed for the token. An unknown token and an n past the end both
    // give 0, so a caller counting upwards comes to a stop.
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
    // An item the test has not described answers ITEM_TYPES, where most lookups here fall back to
    // 0.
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
    // The text goes to lastChat and only the channel into the line, so tests that compare events
    // need not spell out coded text.
    m_links.commPrintCoded = [](uint32_t channel, const wchar_t* text) {
        s_current->lastChat = text;
        s_current->m_record->Add("chat" + Words({ channel }));
    };
    // Compares the full name exactly, upper and lower case included.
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
    // Only the size is recorded; the data itself is not looked at.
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
        // Walks whole words only, so up to three bytes left at the end would not show. A message
        // of 12 bytes with the words 9, 1 and 0 is recorded as "send 9 1 0". The copy through
        // memcpy makes no demand on the message's alignment.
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
        // The running count of started sounds doubles as the handle. It is raised before use, so
        // the first handle is 1 and not null, and each start gets a handle of its own.
        uintptr_t handle = ++s_current->soundsStarted;
        s_current->playingSounds.insert(handle);
        return (HSound)handle;
    };
    // A sound plays for as long as its handle is in the set. No time runs out here: releasing the
    // sound takes it out, and a test can end one by erasing the handle.
    m_links.sndIsPlaying = [](HSound sound) { return s_current->playingSounds.count((uintptr_t)sound) != 0; };
    m_links.sndRelease = [](HSound sound, uint32_t) {
        ++s_current->soundsReleased;
        s_current->playingSounds.erase((uintptr_t)sound);
    };
    m_links.partyFindMemberByPlayer = [](uint32_t player) -> uint32_t {
        // The count serves as a yes or no: the answer is 0 for a player who is not listed, and it
        // is not the member's place in the party.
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
        // Equipment is kept for the player's inventory alone, so any other inventory answers 0
        // even where the position is filled.
        return inventory == s_current->playerInventory && it != s_current->equipped.end() ? it->second : 0;
    };
    m_links.itemGetData = [](uint32_t item) -> const ItemData* {
        auto it = s_current->items.find(item);
        // The pointer leads into this object's own entry, so it holds only while the test leaves
        // that entry in place.
        return it != s_current->items.end() ? &it->second : nullptr;
    };
    m_links.skillbarGetSlot = [](AgentId, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
        auto it = s_current->skillbar.find(hotKey);
        // On an empty slot the two outputs are left as the caller had them; only a true answer
        // means they were written.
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
        // Shows the first and the last value in place of the whole list: 4, 5, 6 add "4 6", and a
        // single value appears twice. With a count of 0 the values are not touched, which also
        // keeps count - 1 from wrapping round.
        s_current->m_record->Add("score all" + Words({ slices, mask, count }) +
                                 (count ? Words({ values[0], values[count - 1] }) : ""));
    };
    m_links.scoreAddSlice = [](uint32_t slice, uint32_t mask, unsigned count, const uint32_t*) -> uint32_t {
        s_current->m_record->Add("score slice" + Words({ slice, mask, count }));
        // The answer is the slice after the one given, which lets a caller that keeps the result
        // move on by one each time.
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
        // Stored whether or not views are recorded, because avSelectGetManual answers from it.
        s_current->manualSelection = agent;
        s_current->View("av SelectManual" + Words({ agent }));
    };
    m_links.avSelectGetManual = []() { return s_current->manualSelection; };
    m_links.avGetFlags = [](AgentId) { return s_current->viewFlags; };
    m_links.cpsGetSummary = []() { return s_current->summary; };
    // The rectangle is written in both cases; whether there is a map is told by the return value
    // alone.
    m_links.mapGetRect = [](MapRect* rect) {
        *rect = s_current->mapRect;
        return s_current->hasMap;
    };
    // Only the index and the first of the seven words are recorded; the two arrays of five are
    // ignored.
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
    // Installed once every entry above is in place. The table that was active before is kept so
    // that the destructor can put it back.
    m_previous = LinksSet<CharCliLinks>(&m_links);
}

// View calls are frequent side effects of creating and selecting agents, so they enter the record
// only when recordViews is set, and other tests keep short event lists.
void FakeLinks::View(const std::string& event) {
    if (recordViews)
        m_record->Add(event);
}

FakeLinks::~FakeLinks() {
    // The earlier table goes back first. Clearing s_current before that would leave installed
    // lambdas that follow a null pointer.
    LinksSet<CharCliLinks>(m_previous);
    s_current = nullptr;
}

// The queue is swapped out before anything runs, so a procedure that queues another does not
// disturb the loop; the new one waits for the next RunTriggers. The triggersPending flag is not
// changed here, that is left to the test.
void FakeLinks::RunTriggers() {
    std::vector<void (*)()> queued;
    queued.swap(m_queued);
    for (auto proc : queued)
        proc();
}

FakeSocialLinks* FakeSocialLinks::s_current;

// Installs the party and guild tables beside the character one. Chat lines and sends pass on to
// the character table, so a FakeLinks has to be in place when they are called for them to reach
// its record.
FakeSocialLinks::FakeSocialLinks(Record* record) : m_record(record) {
    s_current = this;
    m_party.refreshAgentChar = [](AgentId agent) { s_current->m_record->Add("av refresh" + Words({ agent })); };
    m_party.refreshAllChars = []() { s_current->m_record->Add("av refresh all"); };
    m_party.playerGetAgentId = [](uint32_t player) -> AgentId {
        auto it = s_current->playerAgents.find(player);
        return it != s_current->playerAgents.end() ? it->second : 0;
    };
    // An unlisted tournament answers PARTY_TOURN_ABSENT, the state that stands for having none.
    m_party.tournState = [](uint32_t tournament) -> uint32_t {
        auto it = s_current->tournaments.find(tournament);
        return it != s_current->tournaments.end() ? it->second : PARTY_TOURN_ABSENT;
    };
    m_party.tournUpdate = []() { s_current->m_record->Add("tourn update"); };
    m_party.missionGetMapId = []() { return s_current->mapId; };
    // The character table is looked up at each call, not when this object is built, and the lines
    // look the same whichever client printed the text.
    m_party.commPrintCoded = [](uint32_t channel, const wchar_t* text) { LinksGet<CharCliLinks>().commPrintCoded(channel, text); };
    m_party.gameSend = [](uint32_t bytes, const void* msg) { LinksGet<CharCliLinks>().gameSend(bytes, msg); };
    m_previousParty = LinksSet<PartyCliLinks>(&m_party);
    // Points into characterName itself, so a pointer obtained earlier does not survive a change of
    // that string.
    m_guild.missionGetCharacterName = []() { return (const wchar_t*)s_current->characterName.c_str(); };
    m_guild.commPrintCoded = m_party.commPrintCoded;
    m_guild.gameSend = m_party.gameSend;
    m_previousGuild = LinksSet<GuildCliLinks>(&m_guild);
}

FakeSocialLinks::~FakeSocialLinks() {
    // Taken down in the reverse order of installing, and s_current is cleared only when no table
    // leads here any longer.
    LinksSet<GuildCliLinks>(m_previousGuild);
    LinksSet<PartyCliLinks>(m_previousParty);
    s_current = nullptr;
}

// ---- UI messages ----------------------------------------------------------------------

namespace {

// The Describe overloads below turn a message's payload into text, and the payload's type picks
// the one to use. Each result starts with a space or is empty, because DescribeUiMsg puts it
// directly behind the message's name. Expected strings in tests depend on these forms, so a change
// to one changes every test that reads that message.
std::string Describe(const UiMsgAnimReport* m) {
    return Words({ m->agent }) + " " + CodedTree(m->name) + " " + CodedTree(m->sequence) + " " + CodedTree(m->animation);
}
std::string Describe(const UiMsgAgentName* m) {
    return Words({ m->agent }) + (m->codedName && *m->codedName ? " name" : " no name");
}

std::string Describe(const UiMsgPlayerTitle* m) {
    return Words({ m->playerId, m->title });
}


// Buffs, heroes, morale, pets and the observer.
std::string Describe(const UiMsgEffectAdded* m) {
    return Words({ m->agent, m->buff->buffId, m->buff->skill, m->buff->sourceAgent });
}
std::string Describe(const UiMsgEffectExtended* m) {
    // Cuts the printed duration to four characters without rounding: 12.5 is printed as 12.500000
    // and becomes 12.5.
    return Words({ m->buffId, m->value }) + " " + std::to_string(m->duration).substr(0, 4);
}
std::string Describe(const UiMsgBuffSourceAdded* m) {
    return Words({ m->agent, m->buff->buffId, m->buff->skill, m->buff->targetAgent });
}
std::string Describe(const CharHeroActive* m) {
    return Words({ m->hero, m->agent, m->aiMode, m->target });
}
std::string Describe(const CharHeroData* m) {
    return Words({ m->hero, m->agentId, m->level, m->flags });
}
std::string Describe(const UiMsgHeroCommandMove* m) {
    // The coordinates are cast to whole words, so fractions do not show in the line.
    return Words({ m->agent, (uint32_t)m->x, (uint32_t)m->y, m->plane });
}
// Printed in its own type, where Words would turn a negative number into a large unsigned one.
std::string Describe(const UiMsgMorale* m) { return Words({ m->agent }) + " " + std::to_string(m->morale); }
std::string Describe(const UiMsgTeamsRanked* m) {
    std::string s = Words({ m->count });
    for (uint32_t i = 0; i < m->count; ++i)
        s += Words({ m->tokens[i] });
    return s;
}
// Keeps null, empty and filled apart without showing the text, for tests that care whether a text
// came and not what it says.
std::string TextOrNull(const wchar_t* text) { return !text ? " null" : *text ? " text" : " empty"; }

// Quests: id, map, flags, and "placed" when the position is set.
std::string Describe(const UiMsgQuest* m) {
    // An infinite x is the mark of a quest without a position; y is not looked at.
    return Words({ m->questId, m->mapId, m->flags }) + (std::isinf(m->x) ? " unplaced" : " placed");
}
std::string Describe(const UiMsgNotice* m) {
    // The count is shown even when no list comes with it, and the null check keeps the values from
    // being read in that case.
    std::string list = m->list ? Words({ m->list->kind, m->list->value[0], m->list->value[1], m->list->value[2] })
                               : " null";
    return Words({ m->count }) + list;
}
std::string Describe(const UiMsgNoticeC* m) {
    std::string list = m->list ? Words({ m->list->kind, m->list->value[0], m->list->value[1], m->list->value[2] })
                               : " null";
    return Words({ m->count, m->second, m->first }) + list;
}
std::string Describe(const UiMsgMedalNotice* m) {
    std::string out = Words({ m->medal, m->rewardCount });
    for (uint32_t i = 0; i < m->rewardCount; ++i)
        out += " {" + Words({ m->rewards[i].kind, m->rewards[i].value[0], m->rewards[i].value[1],
                               m->rewards[i].value[2] }) + " }";
    return out;
}
std::string Describe(const UiMsgObjective* m) {
    return Words({ m->objectiveId, m->state }) + TextOrNull(m->codedText);
}
std::string Describe(const UiMsgCompassDraw* m) {
    std::string out = Words({ m->a, m->b, m->knotCount });
    for (uint32_t i = 0; i < m->knotCount; ++i)
        out += " " + std::to_string(m->knots[i].x) + " " + std::to_string(m->knots[i].y);
    return out;
}
std::string Describe(const UiMsgCompassPoint* m) {
    return " " + std::to_string(m->x) + " " + std::to_string(m->y) + Words({ m->value });
}
std::string Describe(const UiMsgChatLine* m) {
    if (!m->codedText)
        return Words({ m->channel }) + " null";
    // Shows the length in units up to the closing zero in place of the coded text; a missing text
    // was dealt with above, since a wstring cannot be built from null.
    return Words({ m->channel, (uint32_t)std::wstring(m->codedText).size() });
}
std::string Describe(const UiMsgChatLineNamed* m) {
    return Words({ m->channel }) + " " + Narrow(m->name);
}
std::string Describe(const UiMsgTemplateOpen* m) {
    return Words({ m->value, m->agent }) + (m->skill ? " skills" : "") + (m->equip ? " equipment" : "");
}
std::string Describe(const UiMsgTemplateRequest* m) {
    // A missing code or name shows as a dash, so the fields keep their places in the line.
    return Words({ m->agent, m->templateType }) + " " + (m->code ? Narrow(m->code) : "-") + " " +
           (m->name ? Narrow(m->name) : "-");
}
std::string Describe(const UiMsgChatLinePlayer* m) {
    return Words({ m->channel, m->playerId });
}
std::string Describe(const UiMsgHintShow* m) {
    return Words({ m->hintId, m->displayMs });
}
std::string Describe(const UiMsgNpcDialogText* m) {
    return Words({ m->one, m->agent }) + TextOrNull(m->codedText);
}
std::string Describe(const UiMsgSkillPlace* m) {
    return Words({ m->skillId, m->agent, m->unlocked });
}
std::string Describe(const UiMsgOpenWindow* m) {
    return Words({ m->id, m->value[0], m->value[1] });
}
std::string Describe(const UiMsgOption* m) {
    return Words({ m->value }) + TextOrNull(m->text);
}
// The header, then the words of the record the kind selects (a list's
// values in braces).
std::string Describe(const UiMsgAccumHeader* h) {
    return Words({ h->kind, h->agent, h->value, h->fresh });
}
// Values in braces with a space before each: 1 and 2 give " { 1 2 }", and no values give " { }",
// so neighbouring lists stay apart.
std::string List(uint32_t count, const uint32_t* list) {
    std::string out = " {";
    for (uint32_t i = 0; i < count; ++i)
        out += " " + std::to_string(list[i]);
    return out + " }";
}
std::string Describe(const UiMsgAccumPairs* m) {
    // Both lists share the one count.
    return Words({ m->kind }) + List(m->count, m->list0) + List(m->count, m->list1);
}
std::string Describe(const UiMsgAccumList0* m) {
    return Words({ m->kind }) + List(m->count, m->list);
}
std::string Describe(const UiMsgAgentPulse* m) {
    char text[64];
    snprintf(text, sizeof(text), " %g %g %u", m->size, m->seconds, m->agent);
    return text;
}
std::string Describe(const CharAccountName* m) {
    return " " + Narrow(m->name) + Words({ m->value[0], m->value[5] });
}

std::string Float(float value) {
    // Infinities are spelled out here so that the text does not hang on how the C library prints
    // them.
    if (std::isinf(value))
        return value > 0 ? " inf" : " -inf";
    char text[32];
    snprintf(text, sizeof(text), " %g", (double)value);
    return text;
}

std::string Describe(const UiMsgAttribute* m) {
    const CharAttrib& a = *m->attrib;
    return Words({ m->agent, a.id, (uint32_t)a.baseValue, (uint32_t)a.value }) + " refund " + std::to_string(a.refund) +
           " cost " + std::to_string(a.cost);
}

std::string Describe(const UiMsgSkillInventory* m) {
    return Words({ m->skill, m->highestCopy }) + " " + std::to_string(m->reserved);
}

std::string Describe(const UiMsgSkillAdrenalineGained* m) {
    return Words({ m->agent }) + Float(m->amount);
}

std::string Describe(const UiMsgSkillRecharge* m) {
    return Words({ m->agent, m->skill, m->copy }) + Float(m->totalSeconds) + Float(m->leftSeconds);
}

std::string Describe(const UiMsgSkillHotKey* m) {
    // A hot key outside the bar means that no slot is concerned; only the agent is printed then,
    // and the skill and copy are left out.
    return m->hotKey < CHAR_SKILL_HOTKEYS ? Words({ m->agent, m->hotKey, m->skill, m->copy }) : Words({ m->agent });
}

// The party client: a party first, then the record's words.
std::string Describe(const UiMsgPartyPlayer* m) {
    return Words({ m->party, m->player->playerId, m->player->flags });
}
std::string Describe(const UiMsgPartyHenchman* m) {
    return Words({ m->party, m->henchman->agent }) + " " + Narrow(m->henchman->name);
}
std::string Describe(const UiMsgPartyHero* m) {
    return Words({ m->party, m->hero->agent, m->hero->owner });
}
std::string Describe(const UiMsgPartyMinion* m) {
    // The payload points at the agent's id, so it is read through the pointer to show the id and
    // not an address.
    return Words({ m->party, *m->agent });
}
std::string Describe(const UiMsgPartyCode* m) {
    return Words({ m->code }) + TextOrNull(m->codedText);
}
std::string Describe(const UiMsgPartyText* m) {
    return Words({ m->code, m->kind }) + TextOrNull(m->text);
}
std::string Describe(const UiMsgPartyTextValue* m) {
    return " " + Narrow(m->text) + Words({ m->value[0], m->value[1] });
}
std::string Describe(const UiMsgPartyServerList* m) {
    return List(m->count, m->values);
}
std::string Describe(const PartySearchEntry* m) {
    return Words({ m->searchId, m->category }) + " " + Narrow(m->name);
}
std::string Describe(const UiMsgPartySearchChanged* m) {
    return Words({ m->entry->searchId, m->changed });
}

// The guild client.
std::string Describe(const UiMsgGuildInfo* m) {
    // Two of the tabard's words are enough to show that it was carried over; the rest are not
    // printed.
    return " " + Narrow(m->name) + " [" + Narrow(m->tag) + "]" + Words({ m->tabard[0], m->tabard[6] });
}
std::string Describe(const UiMsgGuildRecord* m) {
    return Words({ m->guildId, m->record->flags }) + " " + Narrow(m->record->name);
}
std::string Describe(const GuildAllianceEntry* m) {
    return Words({ m->guildId, m->kind });
}
std::string Describe(const GuildMember* m) {
    return Words({ m->index, m->rank }) + " " + Narrow(m->accountName) + "/" + Narrow(m->characterName);
}
std::string Describe(const UiMsgGuildMemberStatus* m) {
    // Shows the online state before and after, so a test can tell a change from a repeated status.
    return Words({ m->member->index, m->member->rank, m->previousOnline, m->member->online });
}
std::string Describe(const GuildInvite* m) {
    return Words({ m->index, m->kind }) + " " + Narrow(m->guildName);
}
std::string Describe(const GuildEvent* m) {
    return Words({ m->number, m->value }) + " " + Narrow(m->text);
}
std::string Describe(const UiMsgGuildAnnouncement* m) {
    return " '" + Narrow(m->text) + "' '" + Narrow(m->author) + "'";
}

// The leading text id of the reminder (none: "-"), its category, tournament
// and seconds left.
std::string Describe(const UiMsgTournamentNotice* m) {
    uint64_t id = 0;
    // Only the leading number is read. The limit is the closing zero, and both a missing text and
    // one that does not start with a number give the dash. A text that starts with id 50 shows as
    // " text50".
    std::string text = m->text && CodedNumberRead(m->text, m->text + wcslen(m->text), &id) ? " text" + std::to_string(id)
                                                                                            : " -";
    return text + Words({ m->category, m->tournamentId, m->secondsLeft });
}

// The cinematic client's: texts shown by their printable characters.
std::string Describe(const UiMsgCinematicSubtitle* m) {
    return " " + Narrow(m->text) + Words({ m->ms });
}
std::string Describe(const UiMsgCinematicTitle* m) {
    return " " + Narrow(m->title) + " / " + Narrow(m->subtitle) + Words({ m->ms });
}
std::string Describe(const UiMsgCinematicFadeIn* m) { return Float(m->seconds); }
std::string Describe(const UiMsgCinematicFadeOut* m) {
    char argb[16];
    // Eight hexadecimal digits keep the four channels apart: opaque black reads FF000000.
    snprintf(argb, sizeof(argb), " %08X", m->argb);
    return Float(m->seconds) + argb + Words({ m->mode });
}
std::string Describe(const UiMsgCinematicValues* m) {
    return Float(m->f1) + Float(m->f2);
}
std::string Describe(const UiMsgCameraEffect* m) {
    return Float(m->amount) + Float(m->scale) + Float(m->seconds);
}

// The friend list: a record as "id category status friend name/character name".
std::string FriendText(const FriendRecord* r) {
    return Words({ r->friendId, r->category, r->status }) + " " + Narrow(r->friendName) + "/" + Narrow(r->characterName);
}
std::string Describe(const FriendRecord* m) { return FriendText(m); }
std::string Describe(const UiMsgFriendChanged* m) {
    return FriendText(m->record) + " was" + Words({ m->oldCategory, m->oldStatus });
}
std::string Describe(const UiMsgFriendRenameResult* m) {
    return " " + Narrow(m->friendName) + Words({ m->result });
}


// The payloads that are words and nothing else: every word in order.
template <class T>
struct SpyWords {
    // Types are out unless listed below, so a payload without a Describe of its own stops the
    // build in DescribeAs and is not dumped as raw words by accident.
    static constexpr bool value = false;
};
// Opts a payload into the word-by-word text. This suits structs of plain integers: a pointer would
// print as an address that changes from run to run, and a float as its bit pattern.
#define SPY_WORDS(T)                         \
    template <>                              \
    struct SpyWords<T> {                     \
        static constexpr bool value = true;  \
    };
SPY_WORDS(UiMsgAgent)
SPY_WORDS(UiMsgGameExit)
SPY_WORDS(UiMsgLogoutState)
SPY_WORDS(UiMsgCharSelectPrompt)
SPY_WORDS(UiMsgChatFilter)
SPY_WORDS(UiMsgCustomizeMode)
SPY_WORDS(UiMsgItem)
SPY_WORDS(UiMsgSelection)
SPY_WORDS(UiMsgAgentStatus)
SPY_WORDS(UiMsgAgentMarker)
SPY_WORDS(UiMsgDamageTaken)
SPY_WORDS(UiMsgAgentMode)
SPY_WORDS(UiMsgAgentProfessions)
SPY_WORDS(UiMsgDamageHidden)
SPY_WORDS(UiMsgAgentSkill)
SPY_WORDS(UiMsgPlayer)
SPY_WORDS(UiMsgQuestId)
SPY_WORDS(UiMsgObjectiveId)
SPY_WORDS(UiMsgMarker)
SPY_WORDS(UiMsgCompletionMarked)
SPY_WORDS(UiMsgStat)
SPY_WORDS(UiMsgTitle)
SPY_WORDS(UiMsgSkillListGroup)
SPY_WORDS(UiMsgSealedDeckOptions)
SPY_WORDS(UiMsgVisFlags)
SPY_WORDS(UiMsgFormation)
SPY_WORDS(UiMsgHintId)
SPY_WORDS(UiMsgServerEventNotice)
SPY_WORDS(UiMsgSeed)
SPY_WORDS(UiMsgAttributeRemoved)
SPY_WORDS(UiMsgAttributePoints)
SPY_WORDS(UiMsgProfessionBits)
SPY_WORDS(UiMsgSkill)
SPY_WORDS(UiMsgHotKeyDisabled)
SPY_WORDS(UiMsgSkillState)
SPY_WORDS(UiMsgSkillCopy)
SPY_WORDS(UiMsgAgentValue)
SPY_WORDS(UiMsgAgentEquipment)
SPY_WORDS(UiMsgEffectMonitor)
SPY_WORDS(UiMsgTransactionResult)
SPY_WORDS(UiMsgTransactionKind)
SPY_WORDS(UiMsgUnlockItemValue)
SPY_WORDS(UiMsgTradeQuote)
SPY_WORDS(UiMsgScoreSlices)
SPY_WORDS(UiMsgBuff)
SPY_WORDS(UiMsgBuffSourceRemoved)
SPY_WORDS(UiMsgPetMode)
SPY_WORDS(UiMsgPetTarget)
SPY_WORDS(UiMsgParty)
SPY_WORDS(UiMsgPartyClient)
SPY_WORDS(UiMsgPartyCalledTarget)
SPY_WORDS(UiMsgPartyFlag)
SPY_WORDS(UiMsgPartyAgent)
SPY_WORDS(UiMsgPartyHeroRemoved)
SPY_WORDS(UiMsgPartyPlayerRemoved)
SPY_WORDS(UiMsgPartyLock)
SPY_WORDS(UiMsgPartyState)
SPY_WORDS(UiMsgPartyListRemoved)
SPY_WORDS(UiMsgPartyCount)
SPY_WORDS(UiMsgSearch)
SPY_WORDS(UiMsgGuild)
SPY_WORDS(UiMsgGuildRank)
SPY_WORDS(UiMsgValue)
SPY_WORDS(UiMsgIndex)
SPY_WORDS(UiMsgMap)
SPY_WORDS(UiMsgGuildFaction)
SPY_WORDS(UiMsgGuildNotice)
SPY_WORDS(UiMsgGuildStatus)
SPY_WORDS(UiMsgInventory)
SPY_WORDS(UiMsgBagAdded)
SPY_WORDS(UiMsgBagSlot)
SPY_WORDS(UiMsgBagSwap)
SPY_WORDS(UiMsgBagResized)
SPY_WORDS(UiMsgEquipSet)
SPY_WORDS(UiMsgGold)
SPY_WORDS(UiMsgItemSetMask)
SPY_WORDS(UiMsgEquippedItemRemoved)
SPY_WORDS(UiMsgBagItem)
SPY_WORDS(UiMsgEquippedItem)
SPY_WORDS(UiMsgEquipSetNotice)
SPY_WORDS(UiMsgItemToAgent)
SPY_WORDS(UiMsgItemMoveToBag)
SPY_WORDS(UiMsgItemToolUse)
SPY_WORDS(UiMsgDyeOpen)
SPY_WORDS(UiMsgValuePair)
SPY_WORDS(UiMsgMarketList)
SPY_WORDS(UiMsgSkillTome)
SPY_WORDS(UiMsgItemChoices)
SPY_WORDS(UiMsgCharCreateFailed)
SPY_WORDS(UiMsgRosterState)
SPY_WORDS(UiMsgSummaryRequest)
SPY_WORDS(UiMsgDistrict)
SPY_WORDS(UiMsgDisconnected)
SPY_WORDS(UiMsgConnecting)
SPY_WORDS(UiMsgProgressBar)
SPY_WORDS(UiMsgCounterIndex)
SPY_WORDS(UiMsgFeatureExpired)
SPY_WORDS(UiMsgTournamentRound)
SPY_WORDS(UiMsgTemplate)
SPY_WORDS(UiMsgTemplateType)
SPY_WORDS(UiMsgHero)
SPY_WORDS(UiMsgUnlockIndex)
SPY_WORDS(UiMsgAccountFeature)
SPY_WORDS(UiMsgAccountHero)
SPY_WORDS(UiMsgSkipCount)
SPY_WORDS(UiMsgCinematicStart)
SPY_WORDS(UiMsgCinematicBars)
SPY_WORDS(UiMsgHintShown)
SPY_WORDS(UiMsgFriendId)
SPY_WORDS(UiMsgTradeOpened)
SPY_WORDS(UiMsgCount)
SPY_WORDS(UiMsgCrValue)
SPY_WORDS(UiMsgGmViewAction)
SPY_WORDS(UiMsgSalvageTool)
#undef SPY_WORDS

template <class T, class = typename std::enable_if<SpyWords<T>::value>::type>
std::string Describe(const T* m) {
    // The array below has the size divided by four, rounded down. Were the struct not a whole
    // number of words, the copy would run past the array's end, so such a type must not compile.
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "a payload of words");
    uint32_t words[sizeof(T) / sizeof(uint32_t)];
    // Copied out so that the struct is never read through a pointer of another type. Padding would
    // be copied too and show as words, another reason to list only structs made of whole words.
    memcpy(words, m, sizeof(T));
    std::string s;
    for (uint32_t w : words)
        s += " " + std::to_string(w);
    return s;
}

// A coded text as its tree, "-" for none; the same in brackets.
std::string Tree(const wchar_t* coded) { return " " + (coded ? CodedTree(coded) : std::string("-")); }
// Tree puts a space in front, which is cut off here so that it does not end up inside the bracket;
// a missing text gives " [-]".
std::string Bracketed(const wchar_t* coded) { return " [" + Tree(coded).substr(1) + "]"; }

// The mission client's: the connection's answer by its result, the map by its file id.
std::string Describe(const wchar_t* coded) { return Bracketed(coded); }
// A web address as it is.
std::string Describe(const char* url) { return " " + std::string(url); }
std::string Describe(const UiMsgMissionConnectResult* m) { return Words({ m->result }); }
std::string Describe(const UiMsgMissionLoadMap* m) {
    // The map's file reference is turned back into its file id, so the line shows a number that a
    // test can state.
    return Words({ ExtractArchiveFileId(m->mapFile), m->mapId, m->mapKind });
}
std::string Describe(const UiMsgSkillFiles* m) {
    std::string s = Words({ m->count });
    for (uint32_t i = 0; i < m->count; ++i)
        s += Words({ m->fileIds[i] });
    return s;
}
std::string Describe(const UiMsgMissionClock* m) { return Words({ m->flag0, m->flag1 }) + Tree(m->codedText); }
std::string Describe(const UiMsgCounterSet* m) {
    // The numbers and the two coded texts sit in a separate record behind a pointer, which is
    // taken to be present; the texts may be missing and then show as dashes.
    const UiMsgCounterValues& v = *m->values;
    return Words({ m->index }) + " flags" + Words({ v.flags, v.value1 }) + Tree(v.codedText1) + Words({ v.value2 }) +
           Tree(v.codedText2) + Words({ v.value3, v.byte1, v.byte2 });
}
std::string Describe(const UiMsgScreenLabel* m) {
    char color[16];
    snprintf(color, sizeof(color), " %08X", m->value2);
    // The colour stands last, in hexadecimal, and the field before it is printed in its own type
    // so that a negative value keeps its sign.
    return Bracketed(m->codedText1) + Bracketed(m->text2) + Words({ m->value1 }) + " " + std::to_string(m->minusOne) + color;
}

// The payloads no test reads yet: their numbers, and texts as null, empty or text.
std::string Describe(const MapPoint* m) { return Float(m->x) + Float(m->y) + Words({ m->plane }); }
std::string Describe(const UiMsgAgentPlate* m) {
    return Words({ m->agent, m->full, (uint32_t)m->style, m->color, m->hover }) + TextOrNull(m->text) +
           TextOrNull(m->text2);
}
std::string Describe(const UiMsgPlateRecord* m) {
    return Words({ m->agent, m->background, m->clickable, (uint32_t)m->depth }) + Tree(m->name) + Tree(m->description);
}
std::string Describe(const UiMsgAgentFloatText* m) {
    return Words({ m->agent, m->kind, m->color, m->flags }) + Float(m->size) + TextOrNull(m->text);
}
std::string Describe(const UiMsgAgentFloatNumber* m) {
    return Words({ m->agent, m->flags, m->kind, m->skillId, m->display, m->sourceAgent }) + Float(m->amount) +
           TextOrNull(m->skillName);
}
std::string Describe(const UiMsgAgentFloatMessage* m) {
    return Words({ m->agent, m->kind, m->color }) + Float(m->size) + TextOrNull(m->text);
}
std::string Describe(const UiMsgMarkerFollowed* m) {
    return Words({ m->markerId }) + Float(m->x) + Float(m->y) + Words({ m->words[0], m->words[1] });
}
std::string Describe(const UiMsgSkillTiming* m) {
    return Words({ m->agent, m->skill }) + Float(m->hitTime) + Float(m->duration);
}
std::string Describe(const UiMsgScreenEffect* m) { return Float(m->strength) + Words({ m->value }); }
std::string Describe(const UiMsgChatLineAgent* m) {
    return Words({ m->channel, m->agent }) + TextOrNull(m->codedText) + TextOrNull(m->senderText);
}
std::string Describe(const UiMsgChatNameSet* m) { return Words({ m->units }); }
std::string Describe(const UiMsgChatText* m) { return m->text ? " " + Narrow(m->text) : " null"; }
std::string Describe(const UiMsgNpcDialogButton* m) {
    return Words({ m->icon, m->buttonId, m->value }) + TextOrNull(m->label);
}
std::string Describe(const UiMsgAgentSpeech* m) {
    return Words({ m->agent, m->value }) + TextOrNull(m->name) + TextOrNull(m->codedText);
}
std::string Describe(const UiMsgAgentText* m) { return Words({ m->agent }) + TextOrNull(m->codedText); }
std::string Describe(const UiMsgScoreSummary* m) {
    return Words({ m->a, m->b, m->c }) + TextOrNull(m->text1) + TextOrNull(m->text2);
}
std::string Describe(const UiMsgVote* m) { return Words({ m->value }) + TextOrNull(m->name); }
std::string Describe(const UiMsgViewPosition* m) {
    return Float(m->f1) + Float(m->f2) + Float(m->x) + Float(m->y) + Words({ m->plane });
}
std::string Describe(const UiMsgHeroOffer* m) { return Words({ m->value, m->count }); }
std::string Describe(const UiMsgAccumBoth* m) {
    return Words({ m->kind }) + List(m->count0, m->list0) + List(m->count1, m->list1);
}
// The second list comes first here, the other way round from UiMsgAccumBoth; each list goes with
// its own count.
std::string Describe(const UiMsgSkillCapture* m) { return List(m->count1, m->list1) + List(m->count0, m->list0); }
std::string Describe(const UiMsgCharCreated* m) { return " " + Narrow(m->name) + Words({ m->value, m->count }); }
std::string Describe(const UiMsgAccountPvpUnlock* m) {
    return Words({ m->unlockIndex, m->rowWord }) + TextOrNull(m->name) + TextOrNull(m->description);
}
// Nothing of this payload is printed, so the line holds the message's name alone.
std::string Describe(const UiMsgCameraQuery*) { return ""; }
std::string Describe(const UiMsgFrame* m) { return Words({ m->frameId }); }
std::string Describe(const UiMsgRetryDialog* m) { return Words({ m->value }) + Tree(m->text); }
std::string Describe(const UiMsgTravelKey* m) { return Words({ m->key[0] }); }
std::string Describe(const UiDistrict* m) {
    // Territory, language and instance are printed in their own types, so negative values stay
    // readable.
    return Words({ m->mapId }) + " " + std::to_string(m->territory) + " " + std::to_string(m->language) + " " +
           std::to_string(m->instance);
}
std::string Describe(const UiMsgDistrictCounts* m) { return Words({ m->mission }) + " " + std::to_string(m->territory); }

template <class T>
std::string DescribeAs(const void* payload) {
    // Gives every payload type the same signature, so that one table can hold them all. A message
    // sent without a payload reads "null" and the pointer is not followed.
    return payload ? Describe((const T*)payload) : " null";
}
// Messages declared to have no payload print nothing, even when the pointer is null; without this
// they would all end in "null".
template <>
std::string DescribeAs<UiMsgNone>(const void*) {
    return "";
}

// "GOLD_CHANGED" as "GoldChanged".
std::string SpyName(const char* rowName) {
    std::string name;
    // Set at the start and after each underscore: the next character then stays as written and the
    // others are lowered. The underscores themselves vanish.
    bool upper = true;
    for (const char* c = rowName; *c; ++c) {
        if (*c == '_') {
            upper = true;
            continue;
        }
        name += upper ? *c : (char)tolower((unsigned char)*c);
        upper = false;
    }
    return name;
}

}  // namespace

// Built on the first call and shared from then on, both by the recorder that subscribes to the ids
// and by the text lookup.
const std::vector<UiMsgRow>& UiMsgRows() {
    // The table file is included with UI_MSG_ROW defined to make one row from each entry: the id,
    // the name in mixed case and the DescribeAs for its payload type. A message added to the table
    // is thus recorded without a change here, provided that its payload has a Describe or is
    // listed in SPY_WORDS.
    static const std::vector<UiMsgRow> rows = {
#define UI_MSG_ROW(name, id, payload) { id, SpyName(#name), DescribeAs<payload> },
#include "vx/uimsg/uimsgtable.inc"
#undef UI_MSG_ROW
    };
    return rows;
}

std::string DescribeUiMsg(uint32_t msgId, const void* payload) {
    // A plain search in table order, so the first row wins should two share an id.
    for (const UiMsgRow& row : UiMsgRows()) {
        if (row.msgId == msgId)
            return std::string("ui ") + row.name + row.describe(payload);
    }
    char text[32];
    // An id without a row still gives a line, with the id in eight hexadecimal digits: 0x1A reads
    // "ui 0x0000001A". The payload is not touched, since its type is not known.
    snprintf(text, sizeof(text), "ui 0x%08X", msgId);
    return text;
}

UiRecorder* UiRecorder::s_current;

UiRecorder::UiRecorder(Record* record) : m_record(record) {
    // Set before the frame exists, so that Proc has its object from the first message the frame
    // receives.
    s_current = this;
    m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    // The frame hears of a message by subscribing to its id, so the table also decides which
    // messages are recorded.
    for (const UiMsgRow& row : UiMsgRows())
        FrameMsgSubscribe(m_frame, row.msgId);
}

UiRecorder::~UiRecorder() {
    // The frame goes while s_current is still set; the messages it gets while being destroyed find
    // a live recorder, and Proc ignores anything after that.
    FrameDestroy(m_frame);
    s_current = nullptr;
}

int32_t UiRecorder::Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
    // Ids below UI_MSG_BASE are not UI messages, and this frame's procedure receives those too;
    // they would clutter the record. The return value is 1 for a recorded message and 0 for a
    // passed one.
    if (!s_current || hdr->msgId < UI_MSG_BASE)
        return 0;
    s_current->m_record->Add(DescribeUiMsg(hdr->msgId, payload));
    return 1;
}

// ---- The fixture ----------------------------------------------------------------------

void GameTest::SetUp() {
    TestContextClock::SetUp();
    // Opened early, so that lines logged by the rest of the setup land in the queue that Log
    // reads.
    m_log = LogQueueOpen(0);
    client.Register(2, 5);
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });
    // The root has to be there before the UiRecorder below creates its frame.
    FrameRootCreate();
    server = new agt::Scripter();
    CharCliMsgRegister();
    // Links and UI recorder share one record, which is what lets a test check that a link was
    // called before or after a message was sent.
    links = new FakeLinks(&record);
    ui = new UiRecorder(&record);
}

void GameTest::TearDown() {
    // Agents go first, while the fakes still stand: views such as avCharDestroy may be called for
    // them and need a live FakeLinks.
    AgentClearAll(true);
    // The recorder's frame must go before the root is destroyed further down, and the links return
    // to their earlier table before the handlers are unregistered.
    delete ui;
    delete links;
    CharCliMsgUnregister();
    delete server;
    FrameRootDestroy();
    FrameReleaseIds();
    // Closed after everything that might still log has been torn down.
    LogQueueClose(m_log);
    TestContextClock::TearDown();
}

std::string GameTest::Log() { return TestDrainLog(m_log); }

// Sends a message that the client must turn down: the given text has to appear in the log and no
// event may be recorded. Events left over from earlier steps would count against it, so the record
// should be taken before the call.
void GameTest::SendRefused(const MsgBuilder& msg, const char* logged) {
    Send(msg);
    std::string log = Log();
    EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
    std::vector<std::string> events = record.Take();
    // The first event is read only when the expectation fails, as the streamed part is not
    // evaluated otherwise, so an empty list is not indexed. Take has emptied the record by then,
    // and a failure does not spill into the next check.
    EXPECT_TRUE(events.empty()) << logged << ": " << events[0];
    // Moves the clock on by the log's repeat interval, so that the next refusal with the same text
    // is logged again and not held back as a repeat.
    TimeAdvance(LOG_REPEAT_MS);
}

void GameTest::CreateCharacter(AgentId agent, uint32_t classWord, float x, float y) {
    // Starts from the scripter's standing agent at this place and replaces only the create data,
    // which carries the class word for a character.
    AgentMsgCreate m = agt::Scripter::Standing(agent, x, y);
    m.createData = classWord;
    server->Create(m);
}

void GameTest::MakeControlled(AgentId agent, uint32_t flags) {
    // Control is given the way the server does it, by a value message for the agent, so the
    // client's own handler runs and its effects reach the record.
    server->Send(AgentMsgValue{ AGENT_MSG_VALUE, agent, flags });
}

}  // namespace game
