// The receive table of the character protocol: one handler per server
// message, each reading the struct the codec decoded (every field a 32-bit
// slot, texts terminated in their full room, counted arrays as their count
// and their room) and calling the operation with the fields.  Counts were
// checked by the codec against their arrays' room.
#include "vx/char/cli/charmsg.h"

#include "vx/char/cli/chclictx.h"
#include "vx/char/chardata.h"
#include "vx/uimsg/uimsg.h"

#include "net/msg/msgcatalog.h"
#include "net/msg/msgcatalogbytes.h"

#include <algorithm>
#include <string.h>

using namespace ICharCli;

namespace {

// ---- The spy between handlers and operations ---------------------------------------------

CharMsgSpy s_spy;
// Handed back to the spy unchanged with each call it is shown.
void*      s_spyParam;
// Written by Sink just before it runs a handler and read by Call. A handler started directly from
// the table leaves the id of the last message that came through Sink.
uint32_t   s_msgId;  // the message being handled, for the spy

// An array the operation reads through a pointer: its elements are recorded.
template <class T> struct Elems {
    const T* ptr;
    unsigned count;
    operator const T*() const { return ptr; }
};
Elems<uint32_t> Words(const uint32_t* ptr, unsigned count) { return { ptr, count }; }

// Flattens the arguments of one call into a row of 32-bit words. The overload of Put is chosen by
// the argument's type, so an operation with a new kind of parameter needs a matching overload here
// before OP accepts it.
struct SpyCall : CharMsgCall {
    void Add(uint32_t word) {
        // Words beyond the room are dropped silently, so a record that is exactly full may have
        // been cut short.
        if (count < CHAR_MSG_CALL_WORDS)
            words[count++] = word;
    }
    void Put(uint32_t v) { Add(v); }
    void Put(int32_t v) { Add((uint32_t)v); }
    void Put(bool v) { Add(v); }
    void Put(float v) {
        // The bits are copied rather than converted, so the record tells apart values that compare
        // equal, such as 0 and -0, and keeps a NaN as it came.
        uint32_t bits;
        memcpy(&bits, &v, 4);
        Add(bits);
    }
    void Put(const wchar_t* text) {
        unsigned n = 0;
        while (text[n])
            ++n;
        // The length goes first so that two texts in a row stay distinguishable: "ab" is recorded
        // as 2, 0x61, 0x62. The loop above relies on the terminator the codec puts into each text.
        Add(n);
        for (unsigned i = 0; i < n; ++i)
            Add((uint16_t)text[i]);
    }
    // The pointer member, which Point sets to null, is left out of the record.
    void Put(const MapPoint& p) {
        Put(p.x);
        Put(p.y);
        Add(p.plane);
    }
    void Put(const Vec2& v) {
        Put(v.x);
        Put(v.y);
    }
    void Put(const Vec3& v) {
        Put(v.x);
        Put(v.y);
        Put(v.z);
    }
    // Call takes its arguments by reference, so a fixed array arrives here with its length in its
    // type. That length is the same for each call of the operation and is therefore not recorded.
    template <size_t N> void Put(const uint32_t (&a)[N]) {
        for (uint32_t w : a)
            Add(w);
    }
    // Records the elements only. Where the number varies, the call site passes the count as an
    // argument of its own, or includes it among the words as OnCompletionAll does.
    void Put(const Elems<uint32_t>& a) {
        for (unsigned i = 0; i < a.count; ++i)
            Add(a.ptr[i]);
    }
    // Each byte takes a whole word of the record, so 256 bytes use 256 words.
    void Put(const Elems<uint8_t>& a) {
        for (unsigned i = 0; i < a.count; ++i)
            Add(a.ptr[i]);
    }
    void Put(const Elems<CharHeroOfferEntry>& a) {
        for (unsigned i = 0; i < a.count; ++i)
            Put(a.ptr[i].value);
    }
    void Put(const CharHeroLook* look) {
        // A null look adds nothing, so message 114 leaves a shorter record than 115, with the same
        // words in front.
        if (!look)
            return;
        Add(look->playerLook);
        Put(look->looks);
        Put(look->dyes);
        Put(look->name);
    }
};

// Calls the operation, or shows the call to the spy in force.
template <class R, class... P, class... A> void Call(const char* name, R (*op)(P...), const A&... args) {
    // While a spy is set the operation does not run at all, so messages change no state through
    // this path. The parameter types P and the argument types A are deduced separately, which lets
    // arguments convert as in an ordinary call.
    if (s_spy) {
        SpyCall call;
        call.msgId = s_msgId;
        call.op = name;
        // Must be 0 before the first Put, since Add uses it as the write position. The fold over
        // the comma operator then runs from left to right and keeps the words in argument order.
        call.count = 0;
        (call.Put(args), ...);
        s_spy(call, s_spyParam);
        return;
    }
    op(args...);
}
// The macro supplies the operation's name as text together with the operation. __VA_OPT__ drops
// the comma when there are no arguments, as in OP(CharCliOptionClear).
#define OP(op, ...) Call(#op, op __VA_OPT__(, ) __VA_ARGS__)
// An operation reached through the program's links.
#define LINK(op, ...) Call(#op, LinksGet<CharCliLinks>().op __VA_OPT__(, ) __VA_ARGS__)

// Messages described by W hold floats as raw bits, and passing such a slot directly would convert
// the integer value instead. With F, 0x3F800000 becomes 1.0.
float F(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Builds a point from message fields; a message carries no value for the fourth member, so it is
// null.
MapPoint Point(float x, float y, uint32_t plane) { return MapPoint{ x, y, plane, nullptr }; }

// ---- Decoded structs -------------------------------------------------------------------------

// A message of N 32-bit slots (u8, u16 and u32 fields; floats as their bits).
template <unsigned N> struct W {
    uint32_t msgId;
    uint32_t v[N];
};
// C++ allows no array of length 0, so messages without fields need this specialisation.
template <> struct W<0> {
    uint32_t msgId;
};
// The array has its full room in the struct whatever the count says; only the first `count` words
// belong to the message.
template <unsigned N> struct WordArray {
    uint32_t msgId;
    uint32_t count;
    uint32_t words[N];
};
// This and the structs after it mirror what the codec writes, in the same order, with the id first
// because Sink reads it from there. The compile-time check at the end compares ids and total sizes
// only, so two members of equal size that change places would still compile.
struct MsgAccountName {  // 48
    uint32_t msgId;
    wchar_t  name[32];
    uint32_t values[CHAR_ACCOUNT_VALUES];
};
struct MsgText32 {  // 49, 174
    uint32_t msgId;
    wchar_t  text[32];
};
struct MsgText64 {  // 51
    uint32_t msgId;
    wchar_t  text[64];
};
struct MsgAttribAll {  // 58
    // The count covers three rows together, so 48 values are room for 16 attributes.
    uint32_t msgId, agent, count, values[48];
};
struct MsgScreenLabel {  // 60
    uint32_t msgId;
    wchar_t  text1[8];
    wchar_t  text2[128];
    uint32_t value1, value2;
};
struct MsgViewPosition {  // 70
    uint32_t msgId;
    // Declared as words but holding float bits; the table converts them with F, unlike x and y,
    // which are declared as floats.
    uint32_t f1, f2;
    float    x, y;
    uint32_t plane;
};
struct MsgQuest {  // 72
    uint32_t msgId;
    uint32_t questId;
    float    x, y;
    uint32_t plane, mapId, flags;
    wchar_t  name[8], secondText[8], thirdText[8];
    uint32_t detailValue;
};
struct MsgQuestDescription {  // 75
    uint32_t msgId;
    uint32_t questId;
    wchar_t  description[128];
    wchar_t  objectives[128];
};
struct MsgQuestPosition {  // 76, 80, 82
    uint32_t msgId;
    uint32_t questId;
    float    x, y;
    uint32_t plane, mapId;
};
struct MsgQuestUnplaced {  // 79
    uint32_t msgId;
    uint32_t questId, flags;
    wchar_t  name[8], secondText[8], thirdText[8];
    uint32_t detailValue;
};
struct MsgIdText128 {  // 83, 150, 188
    uint32_t msgId;
    uint32_t id;
    wchar_t  text[128];
};
struct MsgMonsterClass {  // 85
    uint32_t msgId;
    uint32_t index;
    // The five values and the two bytes are rearranged into a larger block by OnMonsterClass.
    uint32_t value[5];
    uint32_t byte1, byte2;
    wchar_t  name[8];
};
struct MsgMonsterComposite {  // 86
    uint32_t msgId;
    uint32_t index;
    uint32_t count;
    uint32_t ids[MONSTER_COMPOSITE_MAX_DWORDS];
};
struct MsgIdName {  // 87, 154, 179
    uint32_t msgId;
    uint32_t id;
    wchar_t  name[32];
};
struct MsgPlayerCharacter {  // 88
    uint32_t msgId;
    uint32_t playerId, agent, appearance, value1, value2, value3;
    wchar_t  name[32];
};
struct MsgPiece {  // 92, 127
    uint32_t msgId;
    // 122 characters of two bytes are 244 bytes, a multiple of four, so the struct gets no
    // padding. An odd number of characters would add two bytes and change its size.
    wchar_t  piece[122];
};
struct MsgChatAgent {  // 94
    uint32_t msgId;
    uint32_t agent, channel;
    wchar_t  sender[8];
};
struct MsgChatNamed {  // 95
    uint32_t msgId;
    uint32_t channel;
    wchar_t  name[32];
    wchar_t  extra[6];
};
struct MsgPoint {  // 102
    uint32_t msgId;
    float    x, y;
    uint32_t plane;
};
struct MsgAgentPoint {  // 101
    uint32_t msgId;
    uint32_t agent;
    float    x, y;
    uint32_t plane;
};
struct MsgHeroData {  // 114
    uint32_t msgId;
    uint32_t hero, level, primaryProf, secondaryProf, appearance, appearance2, flagByte, disabled;
};
// Starts with the whole of message 114's struct, so the id stays in front and OnHeroData can take
// the `data` member as it is.
struct MsgHeroDataLook {  // 115
    MsgHeroData data;
    uint32_t    playerLook;
    uint32_t    looks[CHAR_HERO_LOOKS];
    uint32_t    dyes[CHAR_HERO_LOOKS];
    wchar_t     name[32];
};
struct MsgHeroOffer {  // 119
    uint32_t           msgId;
    uint32_t           value;
    uint32_t           count;
    CharHeroOfferEntry entries[CHAR_HERO_OFFER_MAX];
};
struct MsgHint {  // 121
    uint32_t msgId;
    uint32_t hintId;
    wchar_t  text[8];
    uint32_t seconds, value1, value2;
};
struct MsgDialogButton {  // 125
    uint32_t msgId;
    uint32_t icon;
    wchar_t  label[128];
    uint32_t buttonId, value;
};
struct MsgMannequinLook {  // 134
    uint32_t msgId;
    uint32_t index;
    // Despite their names, the three arrays all use one 32-bit slot per element; the narrower
    // fields are widened when decoded.
    uint32_t words[7];
    uint32_t shorts[5];
    uint32_t bytes[5];
};
struct MsgMannequinPlace {  // 136
    uint32_t msgId;
    uint32_t index;
    Vec3     placement;
    Vec2     position;
};
struct MsgMarker {  // 140
    uint32_t msgId;
    uint32_t markerId;
    float    x, y;
    uint32_t plane, value1, value2, value3;
    wchar_t  name[8];
};
struct MsgCompassDraw {  // 144
    uint32_t msgId;
    uint32_t a, b;
    uint32_t knotCount;
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
};
struct MsgCompletionAll {  // 147
    uint32_t msgId;
    // Each array has its own count and its full room, so the next array begins at a fixed place
    // even when this one is partly used.
    struct {
        uint32_t count;
        uint32_t words[CHAR_COMPLETION_WORDS];
    } array[CHAR_COMPLETION_ARRAYS];
};
struct MsgReward {  // 151
    uint32_t msgId;
    uint32_t kind, value[3];
};
struct MsgSpeech {  // 157
    uint32_t msgId;
    uint32_t agent;
    wchar_t  name[32];
    uint32_t value;
    wchar_t  text[122];
};
struct MsgPointerAction {  // 160
    uint32_t msgId;
    float    x, y;
    uint32_t plane, agent, value1, value2, value3;
};
struct MsgAgentPosition {  // 163
    uint32_t msgId;
    uint32_t agent;
    float    x, y;
    uint32_t plane;
    uint32_t value[3];
    // Not passed on by the table, but it has to stay, since the struct must have the size the
    // catalogue states.
    uint32_t byte;
};
struct MsgAgentText {  // 164, 196 (a kind in place of the agent)
    uint32_t msgId;
    // Message 196 uses this slot for a kind, and the table passes it in that role to
    // CharCliServiceOfferList.
    uint32_t agent;
    wchar_t  text[122];
};
struct MsgSound {  // 167
    uint32_t msgId;
    float    x, y;
    uint32_t plane, fileId;
};
struct MsgPetAdd {  // 177
    uint32_t msgId;
    uint32_t agent, owner;
    wchar_t  name[32];
    uint32_t value1, value2, aiMode;
};
struct MsgPrefData {  // 180
    uint32_t msgId;
    uint32_t count;
    // Real bytes, not one slot per element, with the same room of 256 as CHAR_PREF_DATA_MAX_BYTES
    // allows for sending.
    uint8_t  bytes[256];
};
struct MsgOption {  // 184
    uint32_t msgId;
    wchar_t  text[128];
    uint32_t value;
};
struct MsgObjective {  // 186
    uint32_t msgId;
    uint32_t objectiveId, state;
    wchar_t  text[128];
};
struct MsgScoreSummary {  // 191
    uint32_t msgId;
    uint32_t a, b, c;
    wchar_t  text1[128];
    wchar_t  text2[128];
};
struct MsgKindValues {  // 198
    uint32_t msgId;
    uint32_t kind, value, count;
    uint32_t values[16];
};
struct MsgSkillbarSync {  // 217
    // The two lists carry separate counts that may differ; OnSkillbarSync brings them to one
    // length.
    uint32_t msgId, agent;
    uint32_t skillCount, skills[CHAR_SKILL_HOTKEYS];
    uint32_t copyCount, copies[CHAR_SKILL_HOTKEYS];
    uint32_t create;
};
struct MsgWhichArray {  // 223
    uint32_t msgId;
    uint32_t which, count, words[16];
};
struct MsgStats {  // 232
    uint32_t msgId;
    uint32_t value[CHAR_STATS];
};
struct MsgTitleTier {  // 242
    uint32_t msgId;
    uint32_t tier, flags, rank;
    wchar_t  name[8];
};
struct MsgTitle {  // 245
    uint32_t msgId;
    uint32_t title;
    uint32_t values[CHAR_TITLE_VALUES];
    wchar_t  name[8];
    wchar_t  description[8];
};
struct MsgVote {  // 252
    uint32_t msgId;
    wchar_t  name[32];
    uint32_t value;
};

// ---- Handlers needing more than the fields in order ----------------------------------------

void OnAttribAll(const MsgAttribAll& m) {
    // Three rows of n: ids, bases, effective values; a remainder is dropped.
    unsigned n = std::min<uint32_t>(m.count, 48) / 3;
    // With a count of 12, n is 4: the ids are values 0 to 3, the bases 4 to 7 and the effective
    // values 8 to 11.
    OP(CharCliAttribSetAll, m.agent, n, Words(m.values, n), Words(m.values + n, n), Words(m.values + 2 * n, n));
}

void OnMonsterClass(const MsgMonsterClass& m) {
    // The message has seven values for a block of eight words: word 6 has no source and is 0, and
    // byte2 goes to word 7. The order is fixed by the block's layout, not by the message.
    const uint32_t block[CHAR_CLASS_INFO_WORDS] = { m.value[0], m.value[1], m.value[2], m.value[3],
                                                    m.value[4], m.byte1,    0,          m.byte2 };
    OP(CharCliMonsterClassSet, m.index, Words(block, CHAR_CLASS_INFO_WORDS), m.name);
}

void OnMonsterComposite(const MsgMonsterComposite& m) {
    // The codec bounds the count by the definition's 8.
    ASSERT_TEXT(m.count <= MONSTER_COMPOSITE_MAX_DWORDS, "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    // The clamp repeats the asserted limit so that the copy below stays inside `ids` even if
    // execution continues after a failed assertion.
    unsigned count = std::min<uint32_t>(m.count, MONSTER_COMPOSITE_MAX_DWORDS);
    // Zeroed first, so the words after the count hold 0 and not leftovers from the stack.
    uint32_t ids[MONSTER_COMPOSITE_MAX_DWORDS] = {};
    memcpy(ids, m.ids, count * 4);
    OP(CharCliMonsterClassSetComposite, m.index, count, Words(ids, count));
}

void OnCompassDraw(const MsgCompassDraw& m) {
    // The codec bounds the count by the definition's 16.
    ASSERT_TEXT(m.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, "message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    // Clamped for the same reason as the composite count. The knots are not copied here; the
    // operation reads them straight from the message.
    unsigned count = std::min<uint32_t>(m.knotCount, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    OP(CharCliCompassDraw, m.a, m.b, count, Words(m.knots, count));
}

void OnPlayerCharacter(const MsgPlayerCharacter& m) {
    // The sixth field reaches no state.
    uint32_t block[CHAR_CLASS_INFO_WORDS] = {};
    // The block starts as zeros and only the named words are filled, so any other word reaches the
    // operation as 0.
    block[CHAR_INFO_APPEARANCE] = m.appearance;
    block[CHAR_INFO_FLAGS] = m.value2;
    // The primary profession has no field of its own in the message and is taken from the packed
    // appearance: slot 3 is four bits wide from bit 20, so 0x00500000 gives 5. The secondary one
    // comes as a separate value.
    block[CHAR_INFO_PRIMARY] = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m.appearance);
    block[CHAR_INFO_SECONDARY] = m.value1;
    OP(CharCliPlayerSetCharacter, m.playerId, m.agent, Words(block, CHAR_CLASS_INFO_WORDS), m.name);
}

// Shared by messages 114 and 115; a null look marks the one without look data.
void OnHeroData(const MsgHeroData& m, const CharHeroLook* look) {
    OP(HeroDataAdd, m.hero, m.level, m.primaryProf, m.secondaryProf, m.appearance, m.appearance2, m.flagByte,
       m.disabled, look);
}

void OnHeroDataLook(const MsgHeroDataLook& m) {
    // The look lives on the stack and its name points into the message, so both are valid only
    // until the operation returns. The arrays start empty and are copied in below.
    CharHeroLook look = { m.playerLook, {}, {}, m.name };
    memcpy(look.looks, m.looks, sizeof(look.looks));
    memcpy(look.dyes, m.dyes, sizeof(look.dyes));
    OnHeroData(m.data, &look);
}

void OnCompletionAll(const MsgCompletionAll& m) {
    // The operation wants one array of counts and one of pointers, so the interleaved arrays of
    // the message are split here. The pointers still refer to the message itself.
    unsigned counts[CHAR_COMPLETION_ARRAYS];
    const uint32_t* words[CHAR_COMPLETION_ARRAYS];
    for (unsigned n = 0; n < CHAR_COMPLETION_ARRAYS; ++n) {
        counts[n] = m.array[n].count;
        words[n] = m.array[n].words;
    }
    // The operation's parameters are arrays of counts and pointers, from which Put could not tell
    // how many words to record, so this handler builds the record itself rather than going through
    // OP.
    if (s_spy) {
        // Shown as the five arrays, each its count and elements.
        uint32_t flat[CHAR_COMPLETION_ARRAYS * (CHAR_COMPLETION_WORDS + 1)];
        // The buffer fits the worst case, each array full plus one word for its count. It relies
        // on the codec having bounded the counts.
        unsigned used = 0;
        for (unsigned n = 0; n < CHAR_COMPLETION_ARRAYS; ++n) {
            flat[used++] = counts[n];
            for (unsigned i = 0; i < counts[n]; ++i)
                flat[used++] = words[n][i];
        }
        // The null function pointer only lets the template deduce its types. It is not called,
        // because the test above has established that a spy is set and Call returns after showing
        // the record.
        Call("CharCliCompletionSetAll", (void (*)(Elems<uint32_t>))nullptr, Words(flat, used));
        return;
    }
    CharCliCompletionSetAll(counts, words);
}

void OnSkillbarSync(const MsgSkillbarSync& m) {
    // The skills' count serves both lists; copies the server left out are 0.
    unsigned count = std::min<uint32_t>(m.skillCount, CHAR_SKILL_HOTKEYS);
    // With four skills and two copies sent, the first two entries are copied and the other two
    // stay 0. Copies beyond the number of skills are ignored.
    uint32_t copies[CHAR_SKILL_HOTKEYS] = {};
    memcpy(copies, m.copies, std::min<uint32_t>(m.copyCount, count) * 4);
    // The comparison turns the slot into a bool, so the spy records 1 for any value other than 0.
    OP(CharCliSkillbarSync, m.agent, count, Words(m.skills, count), Words(copies, count), m.create != 0);
}

// Wraps the broadcast in a plain function so that OP can record it like an operation. Message 213
// calls it after the inventory replacement, so listeners are told once that call has returned.
void SkillReplacedNotify(uint32_t targetSkill) { UiMsgBroadcast<UI_MSG_SKILL_REPLACED>({ targetSkill }); }

void ObserverSetValue(uint32_t playerId, uint32_t value) {
    // The player entry is obtained by id and may be null, in which case the value is dropped.
    CharPlayer* player = PlayerGrow(playerId, "CharCliObserverSetValue");
    if (player)
        CharCliObserverSetValue(&player->observers, playerId, value);
}

// The controlled character's uses are counted when they are sent.
void SkillPendingAddOther(AgentId agent, uint32_t skill, uint32_t copy) {
    // The test sits inside the operation and not in the table, so a spy sees the call for the
    // controlled character too.
    if (agent != CharCliAgentGetControlled())
        CharCliSkillPendingAdd(agent, skill, copy);
}

// ---- The table ---------------------------------------------------------------------------

template <class T, void (*F)(const T&)> int Handle(const void* msg, void*) {
    // The cast depends on the table pairing each id with the struct the codec fills for it. The
    // sink's parameter is not used, and the result is 1 whatever the operation did.
    F(*static_cast<const T*>(msg));
    return 1;
}
// The lambda captures nothing, so the unary plus turns it into a function pointer that can serve
// as a template argument, giving each row its own handler. The body is variadic so that it may
// contain commas and several statements.
#define RECV(id, T, ...) { id, sizeof(T), Handle<T, +[]([[maybe_unused]] const T& m) { __VA_ARGS__; }> }

using W1 = W<1>;
using W2 = W<2>;
using W3 = W<3>;
using W4 = W<4>;
using W5 = W<5>;

// Rows must follow the catalogue's order; ids 78, 84 and 126 have none. Where a shorter message
// shares an operation with a longer one, the row supplies the absent argument, as 158 passes 0
// where 159 passes a field. Signed values are cast from their slot, as in 155 and 237. In rows
// with two operations the order counts: 182 sets the professions before it refreshes the
// attributes, and 171 selects the agent only after observing it, and only when the second field is
// not 0.
constexpr CharMsgRecvEntry s_recv[] = {
    // Account name, texts and values.
    RECV(48, MsgAccountName, OP(CharCliAccountNameCreate, m.name, m.values)),
    RECV(49, MsgText32, OP(CharCliAccountNameChange, m.text)),
    RECV(50, W<CHAR_ACCOUNT_VALUES>, OP(CharCliAccountValuesSet, m.v)),
    RECV(51, MsgText64, OP(CharCliAnnouncement, m.text)),
    RECV(52, W2, LINK(partySetCalledTarget, m.v[0], m.v[1])),
    RECV(53, W3, OP(CharCliAgentSetAttackTiming, m.v[0], F(m.v[1]), F(m.v[2]))),
    // Attributes.
    RECV(54, W2, OP(CharCliAttribConfirm, m.v[0], m.v[1])),
    RECV(55, W3, OP(CharCliAttribCreate, m.v[0], m.v[1], m.v[2])),
    RECV(56, W2, OP(CharCliAttribSetPointsFree, m.v[0], m.v[1])),
    RECV(57, W2, OP(CharCliAttribSetPointsTotal, m.v[0], m.v[1])),
    RECV(58, MsgAttribAll, OnAttribAll(m)),
    RECV(59, W4, OP(CharCliAttribSet, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(60, MsgScreenLabel, OP(CharCliScreenLabel, m.text1, m.text2, m.value1, m.value2)),
    RECV(61, W1, OP(CharCliAgentRemove, m.v[0])),
    // Buffs.
    RECV(62, W5, OP(BuffSourceAdd, m.v[0], m.v[1], m.v[2], m.v[3], m.v[4])),
    RECV(63, W2, OP(BuffSourceRemove, m.v[0], m.v[1])),
    RECV(64, W5, OP(BuffTargetAdd, m.v[0], m.v[1], m.v[2], m.v[3], m.v[4])),
    RECV(65, W5, OP(BuffTargetAddTimed, m.v[0], m.v[1], m.v[2], m.v[3], F(m.v[4]))),
    RECV(66, W4, OP(BuffTargetExtendTimed, m.v[0], m.v[1], m.v[2], F(m.v[3]))),
    RECV(67, W2, OP(BuffTargetRemove, m.v[0], m.v[1])),
    // View values.
    RECV(68, W2, OP(CharCliCinematicValues, F(m.v[0]), F(m.v[1]))),
    RECV(69, W3, OP(CharCliViewValues, F(m.v[0]), F(m.v[1]), m.v[2])),
    RECV(70, MsgViewPosition, OP(CharCliViewPosition, F(m.f1), F(m.f2), Point(m.x, m.y, m.plane))),
    RECV(71, W2, OP(CharCliAgentMsg71, m.v[0], m.v[1])),
    // Quests.
    RECV(72, MsgQuest,
         OP(CharCliQuestAdd, m.questId, Point(m.x, m.y, m.plane), m.mapId, m.flags, m.name, m.secondText,
            m.thirdText, m.detailValue)),
    RECV(73, W1, OP(CharCliQuestComplete, m.v[0])),
    RECV(74, WordArray<64>, OP(CharCliQuestSetCompletedBits, m.count, Words(m.words, m.count))),
    RECV(75, MsgQuestDescription, OP(CharCliQuestSetDescription, m.questId, m.description, m.objectives)),
    RECV(76, MsgQuestPosition, OP(CharCliQuestSetMarker, m.questId, Point(m.x, m.y, m.plane), m.mapId)),
    RECV(77, W3, OP(CharCliMissionNoticeA, m.v[0], m.v[1], m.v[2])),
    RECV(79, MsgQuestUnplaced,
         OP(CharCliQuestAddUnplaced, m.questId, m.flags, m.name, m.secondText, m.thirdText, m.detailValue)),
    RECV(80, MsgQuestPosition, OP(CharCliQuestMove, m.questId, Point(m.x, m.y, m.plane), m.mapId)),
    RECV(81, W1, OP(CharCliQuestRemove, m.v[0])),
    RECV(82, MsgQuestPosition, OP(CharCliQuestActivate, m.questId, Point(m.x, m.y, m.plane), m.mapId)),
    RECV(83, MsgIdText128, OP(CharCliQuestSetObjectivesText, m.id, m.text)),
    // Monster classes and players.
    RECV(85, MsgMonsterClass, OnMonsterClass(m)),
    RECV(86, MsgMonsterComposite, OnMonsterComposite(m)),
    RECV(87, MsgIdName, OP(CharCliPlayerSetName, m.id, m.name)),
    RECV(88, MsgPlayerCharacter, OnPlayerCharacter(m)),
    RECV(89, W1, OP(CharCliPlayerRemove, m.v[0])),
    RECV(90, W1, OP(CharCliClientFlagsSet, m.v[0])),
    RECV(91, W3, OP(CharCliControlledSetComboReaction, m.v[0], m.v[1], m.v[2])),
    // Coded texts and chat lines.
    RECV(92, MsgPiece, OP(CharCliCodedTextAppend, m.piece)),
    RECV(93, W2, OP(CharCliChatLine, m.v[0], m.v[1])),
    RECV(94, MsgChatAgent, OP(CharCliChatLineAgent, m.agent, m.sender, m.channel)),
    RECV(95, MsgChatNamed, OP(CharCliChatLineNamed, m.name, m.extra, m.channel)),
    RECV(96, W2, OP(CharCliChatLinePlayer, m.v[0], m.v[1])),
    // Heroes and pets are both offered the AI mode and the target.
    RECV(97, W2, OP(CharCliHeroSetAiMode, m.v[0], m.v[1]); OP(CharCliPetSetAiMode, m.v[0], m.v[1])),
    RECV(98, W2, OP(CharCliHeroSetTarget, m.v[0], m.v[1]); OP(CharCliPetSetTarget, m.v[0], m.v[1])),
    // Skill bars.
    RECV(99, W3, OP(CharCliSkillbarSetDisabled, m.v[0], m.v[1], m.v[2])),
    RECV(100, W2, OP(CharCliSkillbarSetDisabledMask, m.v[0], m.v[1])),
    RECV(101, MsgAgentPoint, OP(CommandMoveToPoint, m.agent, Point(m.x, m.y, m.plane))),
    RECV(102, MsgPoint, OP(CharCliMarkedPositionSet, Point(m.x, m.y, m.plane))),
    RECV(103, W3, OP(CharCliSkillbarSetActive, m.v[0], m.v[1], m.v[2])),
    RECV(104, W1, OP(CharCliSkillbarClearActive, m.v[0])),
    RECV(105, W1, OP(CharCliFileRequest, m.v[0])),
    RECV(106, W2, OP(CharCliScreenEffect, m.v[0], m.v[1])),
    RECV(107, W3, OP(CharCliMissionNoticeB, m.v[0], m.v[1], m.v[2])),
    // Equipment shown on an agent: two items from slot 0, all nine, or one at a slot.
    RECV(108, W3, OP(CharCliAgentEquip, m.v[0], 0u, 2u, Words(m.v + 1, 2))),
    RECV(109, W<1 + CHAR_DISPLAY_PARTS>, OP(CharCliAgentEquip, m.v[0], 0u, CHAR_DISPLAY_PARTS, Words(m.v + 1, CHAR_DISPLAY_PARTS))),
    RECV(110, W3, OP(CharCliAgentEquip, m.v[0], m.v[1], 1u, Words(m.v + 2, 1))),
    RECV(111, W1, OP(CharCliFormationSet, m.v[0])),
    RECV(112, W1, OP(CharCliHenchmanAdd, m.v[0])),
    // Heroes.
    RECV(113, W4, OP(HeroActivate, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(114, MsgHeroData, OnHeroData(m, nullptr)),
    RECV(115, MsgHeroDataLook, OnHeroDataLook(m)),
    RECV(116, W1, OP(HeroDeactivate, m.v[0])),
    RECV(117, W1, OP(HeroDisable, m.v[0])),
    RECV(118, W1, OP(HeroEnable, m.v[0])),
    RECV(119, MsgHeroOffer,
         OP(CharCliHeroOffer, m.value, m.count, Elems<CharHeroOfferEntry>{ m.entries, std::min<uint32_t>(m.count, CHAR_HERO_OFFER_MAX) })),
    RECV(120, W2, OP(CharCliHeroSetAppearance2, m.v[0], m.v[1])),
    // Hints, dialogues and windows.
    RECV(121, MsgHint, OP(CharCliHintShow, m.hintId, m.text, m.seconds, m.value1, m.value2)),
    RECV(122, W1, OP(CharCliHintHide, m.v[0])),
    RECV(123, W1, OP(CharCliValue123Set, m.v[0])),
    RECV(124, W1, OP(CharCliValue124Set, m.v[0])),
    RECV(125, MsgDialogButton, OP(CharCliNpcDialogButton, m.icon, m.label, m.buttonId, m.value)),
    RECV(127, MsgPiece, OP(CharCliDialogTextAppend, m.piece)),
    RECV(128, W1, OP(CharCliNpcDialogText, m.v[0])),
    RECV(129, W2, OP(CharCliSkillPlacePrompt, m.v[0], m.v[1])),
    RECV(130, W3, OP(CharCliOpenWindow, m.v[0], m.v[1], m.v[2])),
    // Service lists (131 and 214 share the first list, 215 and 248 the second).
    RECV(131, WordArray<16>, OP(CharCliAccumAppend, 0u, m.count, Words(m.words, m.count))),
    RECV(132, W1, OP(CharCliAccumDeliver0, m.v[0])),
    RECV(133, W1, OP(CharCliAccumDeliverPairs, m.v[0])),
    // Mannequins.
    RECV(134, MsgMannequinLook, LINK(avMannequinSetLook, m.index, m.words, m.shorts, m.bytes)),
    RECV(135, W1, LINK(avMannequinClear, m.v[0])),
    RECV(136, MsgMannequinPlace, LINK(avMannequinSetPlacement, m.index, m.placement, m.position)),
    // Exploration, markers, compass and completion.
    RECV(137, WordArray<64>, OP(CharCliMapInitData, m.count, Words(m.words, m.count))),
    RECV(138, W3, OP(CharCliMapInitBegin, m.v[0], m.v[1], m.v[2])),
    RECV(139, W2, OP(CharCliMapExplore, m.v[0], m.v[1])),
    RECV(140, MsgMarker,
         OP(CharCliMarkerSet, m.markerId, Point(m.x, m.y, m.plane), m.value1, m.value2, m.value3, m.name)),
    RECV(141, W1, OP(CharCliMarkerRemove, m.v[0])),
    RECV(142, W2, OP(CharCliMarkerSetFirstValue, m.v[0], m.v[1])),
    RECV(143, W2, OP(CharCliMarkerSetThirdValue, m.v[0], m.v[1])),
    RECV(144, MsgCompassDraw, OnCompassDraw(m)),
    RECV(145, W2, OP(CharCliCompassPoint, CharCliCompassUnpackX(m.v[0]), CharCliCompassUnpackY(m.v[0]), m.v[1])),
    RECV(146, W2, OP(CharCliAgentEffectDisplaySet, m.v[0], m.v[1])),
    RECV(147, MsgCompletionAll, OnCompletionAll(m)),
    RECV(148, W2, OP(CharCliCompletionSet, m.v[0], m.v[1])),
    RECV(149, W5, OP(CharCliMissionNoticeC, m.v)),
    RECV(150, MsgIdText128, OP(CharCliMedalNotice, m.id, m.text)),
    RECV(151, MsgReward, OP(CharCliRewardAdd, m.kind, m.value[0], m.value[1], m.value[2])),
    RECV(152, W2, OP(CharCliCompletionMark, m.v[0], m.v[1])),
    // Agents: names, morale, values and presentation.
    RECV(153, W2, OP(CharCliAgentSetScale, m.v[0], m.v[1])),
    RECV(154, MsgIdName, OP(CharCliAgentSetName, m.id, m.name)),
    RECV(155, W2, OP(CharCliMoraleSet, m.v[0], (int32_t)m.v[1])),
    RECV(156, W3, OP(CharCliAgentPoolSet, m.v[0], F(m.v[1]), F(m.v[2]))),
    RECV(157, MsgSpeech, OP(CharCliAgentSpeech, m.agent, m.name, m.value, m.text)),
    RECV(158, W3, OP(CharCliAgentValue, m.v[0], m.v[1], 0u, m.v[2])),
    RECV(159, W4, OP(CharCliAgentValue, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(160, MsgPointerAction,
         LINK(avPointerQueueAction, Point(m.x, m.y, m.plane), m.agent, m.value1, m.value2, m.value3)),
    RECV(161, W3, OP(CharCliAgentFloatValue, m.v[0], m.v[1], 0u, F(m.v[2]))),
    RECV(162, W4, OP(CharCliAgentFloatValue, m.v[0], m.v[1], m.v[2], F(m.v[3]))),
    RECV(163, MsgAgentPosition,
         OP(CharCliAgentMsg163, m.agent, Point(m.x, m.y, m.plane), m.value[0], m.value[1], m.value[2])),
    RECV(164, MsgAgentText, OP(CharCliAgentText, m.agent, m.text)),
    RECV(165, W3, OP(CharCliAgentSetProfessionsView, m.v[0], m.v[1], m.v[2])),
    RECV(166, W3, OP(CharCliAgentMsg166, m.v[0], m.v[1], m.v[2])),
    RECV(167, MsgSound, OP(CharCliSound3d, m.x, m.y, m.plane, m.fileId)),
    RECV(168, W2, OP(CharCliAgentPlayFile, m.v[0], m.v[1])),
    RECV(169, W3, OP(CharCliAgentDisplayAdd, m.v[0], m.v[1], m.v[2])),
    RECV(170, W<0>, OP(CharCliReportingInit)),
    // The observer.
    RECV(171, W2, OP(CharCliObserveAgent, m.v[0]); if (m.v[1]) LINK(avSelectSetManual, m.v[0])),
    RECV(172, W2, OP(CharCliObserveMarker, m.v[0]); LINK(avSelectSetManual, 0u)),
    RECV(173, W2, OP(CharCliAgentSetClassOverride, m.v[0], m.v[1])),
    RECV(174, MsgText32, OP(CharCliControlledNameSet, m.text)),
    RECV(175, W2, OP(ObserverSetValue, m.v[0], m.v[1])),
    RECV(176, W2, OP(CharCliPlayerSetWatched, m.v[0], m.v[1])),
    // Pets.
    RECV(177, MsgPetAdd, OP(PetAdd, m.agent, m.owner, m.name, m.value1, m.value2, m.aiMode)),
    RECV(178, W1, OP(PetRemove, m.v[0])),
    RECV(179, MsgIdName, OP(PetRename, m.id, m.name)),
    RECV(180, MsgPrefData, OP(CharCliPrefDataSet, m.count, Elems<uint8_t>{ m.bytes, m.count })),
    // Professions.
    RECV(181, W2, OP(CharCliProfessionsSetBits, m.v[0], m.v[1])),
    RECV(182, W4, OP(CharCliProfessionsSet, m.v[0], m.v[1], m.v[2], m.v[3] != 0); OP(CharCliAttribRefresh, m.v[0])),
    // Options, objectives and scores.
    RECV(183, W<0>, OP(CharCliServerEventNotice)),
    RECV(184, MsgOption, OP(CharCliOptionAdd, m.text, m.value)),
    RECV(185, W<0>, OP(CharCliOptionClear)),
    RECV(186, MsgObjective, OP(CharCliObjectiveAdd, m.objectiveId, m.state, m.text)),
    RECV(187, W1, OP(CharCliObjectiveDone, m.v[0])),
    RECV(188, MsgIdText128, OP(CharCliObjectiveSetText, m.id, m.text)),
    RECV(189, W1, OP(CharCliAgentLookRefresh, m.v[0])),
    RECV(190, WordArray<64>, OP(CharCliScoreValuesAppend, m.count, Words(m.words, m.count))),
    RECV(191, MsgScoreSummary, OP(CharCliScoreSummary, m.a, m.text1, m.b, m.text2, m.c)),
    RECV(192, W2, OP(CharCliScoreSetAllFromValues, m.v[0], m.v[1])),
    RECV(193, W2, OP(CharCliScoreAddSliceFromValues, m.v[0], m.v[1])),
    // Services and transactions.
    RECV(194, W2, OP(CharCliServiceOffer, m.v[0], m.v[1])),
    RECV(195, W1, OP(CharCliServiceAgentSet, m.v[0])),
    RECV(196, MsgAgentText, OP(CharCliServiceOfferList, m.agent, m.text)),
    RECV(197, W2, OP(CharCliTransactionResult, m.v[0], m.v[1])),
    RECV(198, MsgKindValues, OP(CharCliServiceOfferValues, m.kind, m.value, m.count, Words(m.values, m.count))),
    RECV(199, W3, OP(CharCliServiceOfferWords, m.v[0], 2u, Words(m.v + 1, 2))),
    RECV(200, W2, OP(CharCliServiceOfferWords, m.v[0], 1u, Words(m.v + 1, 1))),
    RECV(201, W2, OP(CharCliServiceOfferScaled, m.v[0], F(m.v[1]))),
    RECV(202, W1, OP(CharCliServiceSkillList, m.v[0])),
    RECV(203, W1, OP(CharCliTransactionDone, m.v[0])),
    RECV(204, W4, OP(CharCliServiceTradeQuote, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(205, W2, OP(CharCliUnlockItemValue, m.v[0], m.v[1])),
    // Adrenaline and the skill inventory.
    RECV(206, W2, OP(CharCliSkillAdrenalineGain, m.v[0], m.v[1])),
    RECV(207, W1, OP(CharCliSkillAdrenalineReset, m.v[0])),
    RECV(208, W4, OP(CharCliSkillAdrenalineSet, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(209, W3, OP(CharCliSkillAdrenalineSpend, m.v[0], m.v[1], m.v[2])),
    RECV(210, WordArray<128>, OP(CharCliSkillSetBits2, m.count, Words(m.words, m.count))),
    RECV(211, W<0>, OP(CharCliSkillCaptureLists)),
    RECV(212, W<0>, OP(CharCliSkillCaptureEnd)),
    RECV(213, W3, OP(CharCliSkillInventoryReplace, m.v[0], m.v[1], m.v[2]); OP(SkillReplacedNotify, m.v[0])),
    RECV(214, WordArray<8>, OP(CharCliAccumAppend, 0u, m.count, Words(m.words, m.count))),
    RECV(215, WordArray<4>, OP(CharCliAccumAppend, 1u, m.count, Words(m.words, m.count))),
    RECV(216, W4, OP(CharCliSkillbarSetHotKey, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(217, MsgSkillbarSync, OnSkillbarSync(m)),
    RECV(218, WordArray<128>, OP(CharCliSkillSetLearnedBits, m.count, Words(m.words, m.count))),
    RECV(219, W2, OP(CharCliSkillInventoryAdd, m.v[0], m.v[1])),
    RECV(220, W2, OP(CharCliSkillInventorySetCount, m.v[0], m.v[1])),
    RECV(221, W1, OP(CharCliSkillInventoryRemove, m.v[0])),
    RECV(222, W2, OP(CharCliSealedDeckStart, m.v[0], m.v[1])),
    RECV(223, MsgWhichArray, OP(CharCliAccumAppend, m.which, m.count, Words(m.words, m.count))),
    RECV(224, W1, OP(CharCliAccumDeliverBoth, m.v[0])),
    // Pending uses and recharges.
    RECV(225, W3, OP(CharCliSkillPendingRelease, m.v[0], m.v[1], m.v[2])),
    RECV(226, W3, OP(CharCliSkillPendingRelease, m.v[0], m.v[1], m.v[2])),
    RECV(227, W3, OP(SkillPendingAddOther, m.v[0], m.v[1], m.v[2])),
    RECV(228, W4, OP(CharCliSkillRechargeStart, m.v[0], m.v[1], m.v[2], m.v[3])),
    RECV(229, W3, OP(CharCliSkillRechargeEnd, m.v[0], m.v[1], m.v[2])),
    RECV(230, W3, OP(CharCliSkillRechargeDisable, m.v[0], m.v[1], m.v[2])),
    RECV(231, W5, OP(CharCliSkillRechargeTimed, m.v[0], m.v[1], m.v[2], m.v[3], F(m.v[4]))),
    // Statistics, flags and titles.
    RECV(232, MsgStats, OP(CharCliStatsSet, m.value)),
    RECV(233, W1, OP(CharCliFactionMax1Set, m.v[0])),
    RECV(234, W1, OP(CharCliFactionMax3Set, m.v[0])),
    RECV(235, W1, OP(CharCliFactionMax11Set, m.v[0])),
    RECV(236, W1, OP(CharCliFactionMax5Set, m.v[0])),
    RECV(237, W2, OP(CharCliStatAdd, m.v[0], (int32_t)m.v[1])),
    RECV(238, W2, OP(CharCliVisSet, m.v[0], m.v[1])),
    RECV(239, W2, OP(CharCliAgentServerFlagsSet, m.v[0], m.v[1], false)),
    RECV(240, W2, OP(CharCliAgentServerFlagsSet, m.v[0], m.v[1], true)),
    RECV(241, W1, OP(CharCliTeamTokenSet, m.v[0])),
    RECV(242, MsgTitleTier, OP(CharCliTitleTierSet, m.tier, m.flags, m.rank, m.name)),
    RECV(243, W2, OP(CharCliPlayerSetDisplayTitle, m.v[0], m.v[1])),
    RECV(244, W2, OP(CharCliTitleSetPoints, m.v[0], m.v[1])),
    RECV(245, MsgTitle, OP(CharCliTitleSet, m.title, m.values, m.name, m.description)),
    RECV(246, W2, OP(CharCliTradeQuoteReply, m.v[0], m.v[1])),
    RECV(247, W1, OP(CharCliAgentForget, m.v[0])),
    RECV(248, WordArray<16>, OP(CharCliAccumAppend, 1u, m.count, Words(m.words, m.count))),
    RECV(249, WordArray<32>, OP(CharCliCharFlagsSet, m.count, Words(m.words, m.count))),
    RECV(250, W3, OP(CharCliCharFlagSet, m.v[0], m.v[1], m.v[2])),
    RECV(251, W2, OP(CharCliEffectMonitorSet, m.v[0], m.v[1])),
    RECV(252, MsgVote, OP(CharCliVote, m.name, m.value)),
};

// A half-open range: 253 - 48 is 205 places for 202 messages, and the places of the three ids
// without a row stay null.
constexpr unsigned RECV_FIRST = 48, RECV_END = 253;

// The table holds the catalogue's receive definitions, in order, each with
// the struct the codec fills.
constexpr bool RecvTableMatchesCatalogue() {
    // Walks both lists in step, so a row that is absent, out of order or of the wrong size stops
    // the build.
    unsigned n = 0;
    for (const auto& e : IMsgCatalogBytes::kCharRecv) {
        // The length is tested first, so the table is not read past its end when the catalogue is
        // longer.
        if (n >= sizeof(s_recv) / sizeof(s_recv[0]) || s_recv[n].msgId != e.id || s_recv[n].structBytes != e.bytes)
            return false;
        ++n;
    }
    // Catches the opposite case, a table with rows left over after the last catalogue entry.
    return n == sizeof(s_recv) / sizeof(s_recv[0]);
}
// The number is written out on purpose as a second check. Adding or removing a row means changing
// it here, together with the index of the last row in the assertion on the id range.
static_assert(sizeof(s_recv) / sizeof(s_recv[0]) == 202, "202 server messages");
static_assert(RecvTableMatchesCatalogue(), "every struct has the catalogue's bytes, in the catalogue's order");
static_assert(s_recv[0].msgId == RECV_FIRST && s_recv[201].msgId == RECV_END - 1, "ids 48 to 252");

// By id, for the sink.
struct RecvIndex {
    // Null marks an id without a row; Sink tests for it before calling.
    MsgDispatchProc handler[RECV_END - RECV_FIRST] = {};
    constexpr RecvIndex() {
        // Filled while compiling, so an id outside the range would be an error in the build and
        // not a stray write at run time.
        for (const CharMsgRecvEntry& e : s_recv)
            handler[e.msgId - RECV_FIRST] = e.handler;
    }
};
constexpr RecvIndex s_index;

// Entry point for the module's decoded messages: it finds the handler by id in constant time and
// passes on the handler's result. The struct must start with the message id.
int Sink(unsigned, const void* msg, void* param) {
    // Subtracting RECV_FIRST without sign lets one comparison check both ends: id 47 wraps to
    // 0xFFFFFFFF, which is above 205, and id 253 gives exactly 205 and is turned away as well.
    uint32_t id;
    memcpy(&id, msg, 4);
    // The codec hands over only the module's own ids; any other is accepted.
    if (id - RECV_FIRST >= RECV_END - RECV_FIRST || !s_index.handler[id - RECV_FIRST])
        return 1;
    // Set before the handler runs, because Call copies it into the spy's record from within the
    // handler.
    s_msgId = id;
    return s_index.handler[id - RECV_FIRST](msg, param);
}

// Holds what registering replaced, for unregistering to put back. There is room for one, so the
// two calls have to come in pairs.
MsgModuleSink s_previous;

}  // namespace

// Gives read access to the static table, which stays valid for the life of the program. `count` is
// written without a test and must point to a variable.
const CharMsgRecvEntry* CharMsgRecvTable(unsigned* count) {
    *count = sizeof(s_recv) / sizeof(s_recv[0]);
    return s_recv;
}

// Installs a spy, or with null lets the operations run again. Only the previous function is
// returned, not its parameter, so a caller that wants to restore an earlier spy has to remember
// that parameter itself.
CharMsgSpy CharMsgSpySet(CharMsgSpy spy, void* param) {
    CharMsgSpy previous = s_spy;
    s_spy = spy;
    s_spyParam = param;
    return previous;
}

void CharCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_CHAR, Sink); }

void CharCliMsgUnregister() {
    // Restores the sink that was in force before registration, then clears the saved one so that
    // it is not kept beyond its use.
    MsgCatalogSetSink(MSG_MODULE_CHAR, s_previous);
    s_previous = nullptr;
}
