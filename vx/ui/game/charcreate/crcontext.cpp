// Character creation's context and its pacing of the preview requests.
#include "vx/ui/game/charcreate/crcontext.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Turns this screen's slot numbers into the equip slot numbers of the item calls. Slots 7 and 8
// hold 9, a mark for no equip slot: CrContextOnSlotItem won't match it, and CrSlotEquipSlot
// returns it for a slot out of range.
constexpr uint32_t SLOT_EQUIP[CR_SLOTS] = {4, 2, 3, 6, 5, 0, 1, 9, 9};
constexpr unsigned PREVIEW_SLOTS = 7;  // the slots whose colour goes with a profession request
constexpr uint32_t COLORS = 14;
constexpr unsigned PROP_FACE = 0, PROP_HAIR_STYLE = 2, PROP_SCALE = 5;
constexpr unsigned CPS_FACE_MALE = 11, CPS_FACE_FEMALE = 10, CPS_HAIR_MALE = 13, CPS_HAIR_FEMALE = 12;
constexpr unsigned PREF_FLAG_WEAPON_SET_1 = 13, PREF_FLAG_WEAPON_SET_2 = 14;
constexpr unsigned PREF_FLAG_WEAPON_SET_3 = 15, PREF_FLAG_WEAPON_SET_4 = 16;
constexpr uint32_t CHAPTER_LAST = 3;

// The 145 words, in their order.
struct Words {
    // One look for each campaign, sex and profession, so going back to an earlier combination
    // finds its look as it was left.
    uint32_t appearance[CR_WORDS];
    uint32_t nameOk;
    uint32_t creating;
    // Shared by profession and colour requests: while it is set, further changes of either kind
    // wait instead of being sent.
    uint32_t pending;
    uint32_t flags;
    // The chapter less one, so 0 to 2. It keeps its last value when the chapter goes back to 0.
    uint32_t campaignIndex;
    uint32_t scene;
    uint32_t sex;
    uint32_t state;
    uint32_t slotItem[CR_SLOTS];
    uint32_t slotRecord[CR_SLOTS][6];  // colour, four unused words, flags
    uint32_t changedMask;
    // Slots whose colour was sent and whose item has not come back yet. waitingMask holds those
    // changed but still unsent.
    uint32_t outstandingMask;
    uint32_t waitingMask;
    // Time of the last colour sent or put in waiting, so it measures quiet time as well as the gap
    // between sends. lastProfessionMs works the same way.
    uint32_t lastColorMs;
    uint32_t chapter;
    uint32_t profession;
    uint32_t lastProfessionMs;
    // CR_PROFESSION_NONE when nothing waits. A later choice overwrites an earlier one, so just the
    // newest is sent.
    uint32_t waitingProfession;
};
static_assert(sizeof(Words) == CR_CONTEXT_WORDS * 4, "the context's 145 words");

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// The composite data's list for a face or hair style of (campaign, sex, profession).
unsigned CrCpsChoices(unsigned property, unsigned campaign, unsigned sex, unsigned profession) {
    const unsigned type = property == PROP_FACE ? (sex ? CPS_FACE_FEMALE : CPS_FACE_MALE)
                                                : (sex ? CPS_HAIR_FEMALE : CPS_HAIR_MALE);
    unsigned count = 0;
    CpsDataGetTypeIds(type, campaign, profession, &count);
    return count;
}

}  // namespace

struct CrContext {
    Words w;
    // May be null, in which case Now() reads the system time. A supplied clock must count
    // milliseconds, as the pacing intervals do.
    uint32_t (*clock)();
    RandomLcg rng;

    uint32_t Now() const { return clock ? clock() : TimeGetMs(); }
    // Profession 0 has a word of its own and is kept; values past the last profession fall back to
    // 1, so the index stays inside the table.
    unsigned Index() const { return CrWordIndex(w.campaignIndex, w.sex, w.profession < CR_PROFESSIONS ? w.profession : 1); }
    bool     Busy() const { return w.creating || w.pending; }
    // Whether creation is possible depends on several fields, so the answer is taken before and
    // after the write and broadcast just when it flips.
    void     SetPending(bool pending) {
        const bool before = CrContextCanCreate(this);
        w.pending = pending;
        if (CrContextCanCreate(this) != before)
            UiMsgBroadcast<UI_MSG_CR_CAN_CREATE_CHANGED>();
    }
    // The caller must have checked that no request is pending. Pending is raised before the link
    // call, so a reply handled inside that call would clear the flag and not be overwritten
    // afterwards.
    void SendProfession(uint32_t profession) {
        ALWAYS_TEXT(!w.pending, "!m_netRequestPending");
        w.waitingProfession = CR_PROFESSION_NONE;
        w.lastProfessionMs = Now();
        SetPending(true);
        // A PvP character belongs to no campaign chapter, so 0 goes out whatever chapter is
        // stored.
        Links().charCreateRequest94((w.flags & CR_FLAG_PVP) ? 0 : w.chapter, profession);
        for (unsigned slot = 0; slot < PREVIEW_SLOTS; ++slot) {
            const uint32_t color = w.slotRecord[slot][0];
            Links().itemSetEquippedColor(SLOT_EQUIP[slot], color < COLORS ? color : 0);
        }
    }
    // The colour is read from the record at this moment, so several changes made while the slot
    // waited go out as one request with the last colour.
    void SendColor(unsigned slot) {
        w.outstandingMask |= 1u << slot;
        w.lastColorMs = Now();
        SetPending(true);
        Links().itemSetEquippedColor(SLOT_EQUIP[slot], w.slotRecord[slot][0]);
        // Clears the changed mark that CrContextSetSlotColor put on the record, since the stored
        // colour has now been sent.
        w.slotRecord[slot][5] = 0;
    }
    // Gives 0 to below - 1. An empty range gives 0, which avoids a division by zero when a value
    // table has no entries.
    uint32_t Random(uint32_t below) { return below ? (RandomLcgNext(&rng) - 1) % below : 0; }
    // A random look of one campaign, sex and profession; 0 when the composite
    // data offers no face or no hair style for it.
    // Faces count on from the lower campaigns'; colours and hair styles are
    // stored through the campaign's value tables (professions 1 to 10 have them).
    uint32_t RandomWord(unsigned c, unsigned s, unsigned p) {
        const unsigned faces = CrCpsChoices(PROP_FACE, c, s, p), hair = CrCpsChoices(PROP_HAIR_STYLE, c, s, p);
        if (!faces || !hair)
            return 0;
        const bool tabled = p >= 1 && p < CR_PROFESSIONS;
        uint32_t   face = Random(faces), style = Random(hair);
        // If campaign 0 offers 10 faces and campaign 1 draws its face 3, the stored value is 13.
        // CrContextGetChoice undoes this sum.
        for (unsigned lower = 0; lower < c; ++lower)
            face += CrCpsChoices(PROP_FACE, lower, s, p);
        if (tabled)
            style = ConstCharJoinHairStyle(style, c, p, s);
        uint32_t word = 0;
        word = CharDataAppearanceReplace(word, PROP_FACE, face);
        word = CharDataAppearanceReplace(word, PROP_HAIR_STYLE, style);
        // Gives a signed scale step from -8 to 7. The subtraction is done signed and then cast, so
        // -8 is passed as 0xFFFFFFF8.
        word = CharDataAppearanceReplace(word, PROP_SCALE, (uint32_t)((int32_t)Random(16) - 8));
        if (tabled) {
            const unsigned hairColors = ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_COLOR, c, p, s);
            const unsigned skins = ConstCharGetAppearanceCount(CHAR_APPEARANCE_SKIN_COLOR, c, p, s);
            word = CharDataAppearanceReplace(word, CHAR_APPEARANCE_HAIR_COLOR,
                                             ConstCharJoinHairColor(Random(hairColors), c, p));
            word = CharDataAppearanceReplace(word, CHAR_APPEARANCE_SKIN_COLOR,
                                             ConstCharJoinSkinColor(Random(skins), c, p));
        }
        word = CharDataAppearanceReplace(word, CHAR_APPEARANCE_PROFESSION, p);
        word = CharDataAppearanceReplace(word, CHAR_APPEARANCE_RACE, c);
        return CharDataAppearanceReplace(word, CHAR_APPEARANCE_SEX, s);
    }
};

// The music state of each profession 1..10 while its page is shown.
constexpr uint32_t MUSIC_SELECTOR = 4;
constexpr uint32_t PROFESSION_MUSIC[CR_PROFESSIONS - 1] = {0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
                                                           0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D};

// Runs on entering the profession page and again when a profession is confirmed while that page is
// up. Outside 1 to 10 the music is left as it is.
void PlayProfessionMusic(const CrContext* c) {
    if (c->w.profession >= 1 && c->w.profession < CR_PROFESSIONS)
        Links().sndSetMusicState(MUSIC_SELECTOR, PROFESSION_MUSIC[c->w.profession - 1]);
}

uint32_t CrSlotEquipSlot(unsigned slot) { return slot < CR_SLOTS ? SLOT_EQUIP[slot] : 9; }

// The caller owns the result and releases it with CrContextDestroy. The same seed and the same
// data tables give the same sex, looks and dye.
CrContext* CrContextCreate(FrameId scene, uint32_t seed, uint32_t (*clock)()) {
    CrContext* c = new CrContext;
    MemZero(&c->w, sizeof(c->w));
    c->clock = clock;
    RandomLcgSeed(&c->rng, seed);
    c->w.scene = scene;
    // One past the last valid state, so the first CrContextSetState with a valid state differs
    // from it and is broadcast.
    c->w.state = CR_STATES;
    c->w.profession = 1;
    c->w.waitingProfession = CR_PROFESSION_NONE;
    c->w.sex = c->Random(2);
    // The sex was written directly, without CrContextSetSex, so the text option that goes with it
    // has to be set here.
    Links().textSetDecodeOption(c->w.sex == 1);
    PrefSetFlag(PREF_FLAG_WEAPON_SET_1, 1);
    PrefSetFlag(PREF_FLAG_WEAPON_SET_3, 0);
    PrefSetFlag(PREF_FLAG_WEAPON_SET_4, 0);
    for (unsigned camp = 0; camp < CR_CAMPAIGNS; ++camp)
        for (unsigned s = 0; s < CR_SEXES; ++s)
            for (unsigned p = 0; p < CR_PROFESSIONS; ++p)
                c->w.appearance[CrWordIndex(camp, s, p)] = c->RandomWord(camp, s, p);
    // Drawn once and shared, so all slots start in the same colour.
    const uint32_t color = UI_CH_STARTER_DYES[c->Random(8)];
    for (auto& record : c->w.slotRecord)
        record[0] = color;
    return c;
}

void CrContextDestroy(CrContext* c) { delete c; }

uint32_t CrContextGetState(const CrContext* c) { return c->w.state; }

// The new state is stored before the broadcast, so a listener that asks for the state gets the new
// one.
void CrContextSetState(CrContext* c, uint32_t state) {
    if (!ALWAYS_TEXT(state < CR_STATES, "state < CREATE_STATES") || state == c->w.state)
        return;
    c->w.state = state;
    UiMsgBroadcast<UI_MSG_CR_STATE_CHANGED>();
    if (state == CR_STATE_PROFESSION)
        PlayProfessionMusic(c);
}

uint32_t CrContextGetWord(const CrContext* c) { return c->w.appearance[c->Index()]; }

uint32_t CrContextGetWordAt(const CrContext* c, unsigned index) {
    return index < CR_WORDS ? c->w.appearance[index] : 0;
}

// Lets a caller read the look of the other sex without switching to it, using the current campaign
// and profession.
uint32_t CrContextGetWordFor(const CrContext* c, uint32_t sex) {
    if (sex >= CR_SEXES)
        return 0;
    const uint32_t p = c->w.profession < CR_PROFESSIONS ? c->w.profession : 1;
    return CrContextGetWordAt(c, CrWordIndex(c->w.campaignIndex, sex, p));
}

uint32_t CrContextGetProperty(const CrContext* c, unsigned property) {
    return CharDataAppearanceDecode(property, CrContextGetWord(c));
}

namespace {

// The colour and hair style tables start at profession 1, so profession 0 is looked up as 1 here,
// unlike in Index().
unsigned CrChoiceProfession(const CrContext* c) {
    const uint32_t p = CrContextGetProfession(c);
    return p >= 1 && p < CR_PROFESSIONS ? p : 1;
}

}  // namespace

// Turns a position in the current list into the value kept in the appearance word;
// CrContextGetChoice goes the other way. Properties without a list pass through unchanged.
uint32_t CrContextGetChoiceValue(const CrContext* c, unsigned property, uint32_t choice) {
    const unsigned campaign = c->w.campaignIndex < CR_CAMPAIGNS ? c->w.campaignIndex : 0;
    const unsigned p = CrChoiceProfession(c), sex = c->w.sex;
    switch (property) {
    case PROP_FACE: {
        uint32_t value = choice;
        for (unsigned lower = 0; lower < campaign; ++lower)
            value += CrCpsChoices(PROP_FACE, lower, sex, p);
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR: return ConstCharJoinHairColor(choice, campaign, p);
    case CHAR_APPEARANCE_HAIR_STYLE: return ConstCharJoinHairStyle(choice, campaign, p, sex);
    case CHAR_APPEARANCE_SKIN_COLOR: return ConstCharJoinSkinColor(choice, campaign, p);
    default: return choice;
    }
}

uint32_t CrContextGetChoice(const CrContext* c, unsigned property) {
    const uint32_t value = CrContextGetProperty(c, property);
    const unsigned campaign = c->w.campaignIndex < CR_CAMPAIGNS ? c->w.campaignIndex : 0;
    const unsigned p = CrChoiceProfession(c), sex = c->w.sex;
    unsigned       entry = value, chapter = campaign;
    switch (property) {
    case PROP_FACE:
        // Takes off the face counts of the lower campaigns: with counts of 10 and 8, a stored 21
        // becomes 11 and then 3. A value below a count, as in a word left at 0, ends at 0 instead
        // of wrapping round.
        for (unsigned lower = 0; lower < campaign; ++lower) {
            const unsigned n = CrCpsChoices(PROP_FACE, lower, sex, p);
            entry = entry >= n ? entry - n : 0;
        }
        return entry;
    case CHAR_APPEARANCE_HAIR_COLOR: ConstCharSplitHairColor(value, p, &entry, &chapter); return entry;
    case CHAR_APPEARANCE_HAIR_STYLE: ConstCharSplitHairStyle(value, p, &entry, &chapter, sex); return entry;
    case CHAR_APPEARANCE_SKIN_COLOR: ConstCharSplitSkinColor(value, p, &entry, &chapter); return entry;
    default: return value;
    }
}

// The return value is capped at CR_CHOICES_MAX, while listed, if given, receives the full count.
// Properties without a list give 0.
uint32_t CrContextGetChoiceCount(const CrContext* c, unsigned property, uint32_t* listed) {
    const unsigned campaign = c->w.campaignIndex < CR_CAMPAIGNS ? c->w.campaignIndex : 0;
    const unsigned p = CrChoiceProfession(c), sex = c->w.sex;
    unsigned       count = 0;
    if (property == PROP_FACE || property == CHAR_APPEARANCE_HAIR_STYLE)
        count = CrCpsChoices(property, campaign, sex, p);
    else if (property == CHAR_APPEARANCE_HAIR_COLOR || property == CHAR_APPEARANCE_SKIN_COLOR)
        count = ConstCharGetAppearanceCount(property, campaign, p, sex);
    if (listed)
        *listed = count;
    return count < CR_CHOICES_MAX ? count : CR_CHOICES_MAX;
}

void CrContextSetProperty(CrContext* c, unsigned property, uint32_t choice) {
    // These three fields name the word's own place in the table. Changing them here would make a
    // word disagree with its index, so they have their own paths.
    if (!ALWAYS(property < CHAR_APPEARANCES) ||
        !ALWAYS_TEXT(property != CHAR_APPEARANCE_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION") ||
        !ALWAYS_TEXT(property != CHAR_APPEARANCE_SEX, "property != CHAR_APPEARANCE_SEX") ||
        !ALWAYS_TEXT(property != CHAR_APPEARANCE_RACE, "property != CHAR_APPEARANCE_RACE"))
        return;
    uint32_t& word = c->w.appearance[c->Index()];
    // The packed words are compared, so choosing the current value again causes no broadcast.
    const uint32_t next = CharDataAppearanceReplace(word, property, CrContextGetChoiceValue(c, property, choice));
    if (next == word)
        return;
    word = next;
    UiMsgBroadcast<UI_MSG_CR_APPEARANCE_CHANGED>({property});
}

uint32_t CrContextGetSex(const CrContext* c) { return c->w.sex; }

// Nothing is sent to the server: the other sex's word simply becomes current. The text option is
// set before the broadcast, so listeners that rebuild their text already use it.
void CrContextSetSex(CrContext* c, uint32_t sex) {
    if (!ALWAYS(sex < CR_SEXES) || sex == c->w.sex)
        return;
    c->w.sex = sex;
    Links().textSetDecodeOption(sex == 1);
    UiMsgBroadcast<UI_MSG_CR_SEX_CHANGED>();
}

uint32_t CrContextGetChapter(const CrContext* c) { return c->w.chapter; }

void CrContextSetChapter(CrContext* c, uint32_t chapter) {
    if (!ALWAYS_TEXT(chapter <= CHAPTER_LAST, "chapter != CHAPTER_4"))
        return;
    c->w.chapter = chapter;
    if (chapter) {
        // The index has to move before the word is fetched, or the race would be written into the
        // old campaign's look.
        c->w.campaignIndex = chapter - 1;
        uint32_t& word = c->w.appearance[c->Index()];
        word = CharDataAppearanceReplace(word, CHAR_APPEARANCE_RACE, c->w.campaignIndex);
        // A profession of another campaign, or of every campaign, gives way to profession 1.
        const uint32_t p = ConstCharGetProfessionChapter(c->w.profession) == chapter ? c->w.profession : 1;
        // No minimum interval is checked here: with no request under way the profession goes out
        // at once, even if unchanged, because the request also carries the chapter.
        if (c->Busy()) {
            c->w.waitingProfession = p;
            c->w.lastProfessionMs = c->Now();
        } else {
            c->SendProfession(p);
        }
    } else {
        c->w.waitingProfession = CR_PROFESSION_NONE;
    }
    UiMsgBroadcast<UI_MSG_CR_CHAPTER_CHANGED>({chapter});
}

uint32_t CrContextGetProfession(const CrContext* c) { return c->w.profession; }

// Sends or queues the choice but leaves the current profession alone; that changes when
// CrContextOnProfession gets the reply.
void CrContextRequestProfession(CrContext* c, uint32_t profession) {
    if (!ALWAYS(profession >= 1 && profession < CR_PROFESSIONS))
        return;
    const uint32_t now = c->Now();
    // Unsigned subtraction keeps the interval right when the clock wraps: 5 - 0xFFFFFFFB is 10.
    // Each choice made inside the interval restarts it, so fast clicking sends one request after
    // it stops.
    if (c->Busy() || now - c->w.lastProfessionMs < CR_PROFESSION_MS) {
        const bool before = CrContextCanCreate(c);
        c->w.waitingProfession = profession;
        c->w.lastProfessionMs = now;
        if (CrContextCanCreate(c) != before)
            UiMsgBroadcast<UI_MSG_CR_CAN_CREATE_CHANGED>();
        return;
    }
    c->SendProfession(profession);
}

bool CrContextIsProfessionOffered(const CrContext* c, uint32_t profession) {
    if (profession < 1 || profession >= CR_PROFESSIONS)
        return false;
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // Chapter 0 marks a profession that belongs to every campaign.
    return chapter == 0 || chapter == c->w.chapter;
}

void CrContextSetNameOk(CrContext* c, bool ok) {
    const bool before = CrContextCanCreate(c);
    c->w.nameOk = ok;
    if (CrContextCanCreate(c) != before)
        UiMsgBroadcast<UI_MSG_CR_CAN_CREATE_CHANGED>();
}

// Worked out on demand from the name, the pending request and both waiting queues, so a queued
// change blocks creation just as a sent one does.
bool CrContextCanCreate(const CrContext* c) {
    return c->w.nameOk && !c->w.pending && !c->w.waitingMask && c->w.waitingProfession == CR_PROFESSION_NONE;
}

uint32_t CrContextGetSlotColor(const CrContext* c, unsigned slot) {
    return ALWAYS_TEXT(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS") ? c->w.slotRecord[slot][0] : 0;
}

void CrContextSetSlotColor(CrContext* c, unsigned slot, uint32_t color) {
    if (!ALWAYS_TEXT(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS") || !ALWAYS(color < COLORS) ||
        c->w.slotRecord[slot][0] == color)
        return;
    const bool before = CrContextCanCreate(c);
    c->w.slotRecord[slot][5] |= 1;
    c->w.slotRecord[slot][0] = color;
    const uint32_t bit = 1u << slot;
    // In PvP an empty slot has no item to dye, so the colour is just stored and any waiting bit
    // dropped. Otherwise it is sent or queued.
    if (c->w.slotItem[slot] || !(c->w.flags & CR_FLAG_PVP)) {
        const uint32_t now = c->Now();
        if (c->Busy() || now - c->w.lastColorMs < CR_COLOR_MS) {
            c->w.waitingMask |= bit;
            // Restarts the interval, so dragging through colours sends one request once the choice
            // settles.
            c->w.lastColorMs = now;
        } else {
            c->SendColor(slot);
        }
        c->w.changedMask |= bit;
    } else {
        c->w.waitingMask &= ~bit;
    }
    if (CrContextCanCreate(c) != before)
        UiMsgBroadcast<UI_MSG_CR_CAN_CREATE_CHANGED>();
}

uint32_t CrContextGetSlotItem(const CrContext* c, unsigned slot) {
    return ALWAYS_TEXT(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS") ? c->w.slotItem[slot] : 0;
}

// True from the moment a colour is queued until its item arrives or is removed.
bool CrContextIsSlotBusy(const CrContext* c, unsigned slot) {
    return ALWAYS_TEXT(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS") &&
           ((c->w.waitingMask | c->w.outstandingMask) & (1u << slot)) != 0;
}

void CrContextSetFlags(CrContext* c, uint32_t bits) {
    if ((c->w.flags | bits) == c->w.flags)
        return;
    c->w.flags |= bits;
    UiMsgBroadcast<UI_MSG_CR_FLAGS_CHANGED>();
}

void CrContextClearFlags(CrContext* c, uint32_t bits) {
    if (!(c->w.flags & bits))
        return;
    c->w.flags &= ~bits;
    UiMsgBroadcast<UI_MSG_CR_FLAGS_CHANGED>();
}

// True if any of the given bits is set, not just when all are.
bool CrContextTestFlags(const CrContext* c, uint32_t bits) { return (c->w.flags & bits) != 0; }
bool CrContextIsPvp(const CrContext* c) { return (c->w.flags & CR_FLAG_PVP) != 0; }

// Besides the flag this sets the second weapon set's preference and goes back to the chapter page;
// CrContextSetFlags would change the bit alone.
void CrContextSetPvp(CrContext* c, bool pvp) {
    c->w.flags = pvp ? c->w.flags | CR_FLAG_PVP : c->w.flags & ~CR_FLAG_PVP;
    PrefSetFlag(PREF_FLAG_WEAPON_SET_2, pvp ? 1 : 0);
    if (c->w.state != CR_STATE_CHAPTER) {
        c->w.state = CR_STATE_CHAPTER;
        UiMsgBroadcast<UI_MSG_CR_STATE_CHANGED>();
    }
}

FrameId CrContextGetSceneFrame(const CrContext* c) { return c->w.scene; }
bool    CrContextIsCreating(const CrContext* c) { return c->w.creating != 0; }
bool    CrContextIsRequestPending(const CrContext* c) { return c->w.pending != 0; }
// From here on Busy() holds, so CrContextStep sends nothing and new choices are queued.
void    CrContextSetCreating(CrContext* c) { c->w.creating = 1; }

// Has to be called regularly, since queued changes leave through here. At most one request goes
// out per call.
void CrContextStep(CrContext* c) {
    if (c->Busy())
        return;
    const uint32_t now = c->Now();
    if (c->w.waitingProfession != CR_PROFESSION_NONE) {
        if (now - c->w.lastProfessionMs >= CR_PROFESSION_MS)
            c->SendProfession(c->w.waitingProfession);
        // A waiting profession holds back the colours even while its own interval is still
        // running.
        return;
    }
    if (c->w.waitingMask && now - c->w.lastColorMs >= CR_COLOR_MS) {
        // The lowest waiting slot goes first; the mask is known to be nonzero, so the loop ends.
        // With 0b10100, slot 2 is sent and 0b10000 stays for a later step, after the reply and
        // another CR_COLOR_MS.
        unsigned slot = 0;
        while (!(c->w.waitingMask & (1u << slot)))
            ++slot;
        c->w.waitingMask &= ~(1u << slot);
        c->SendColor(slot);
    }
}

void CrContextOnProfession(CrContext* c, uint32_t primary) {
    // It picks one of the 66 words: outside 1..10 it is the server's fault.
    if (primary < 1 || primary >= CR_PROFESSIONS) {
        LogMsg(LOG_WARNING, "CharCreate: profession %u from the server ignored", primary);
        return;
    }
    // No word needs rewriting, as each look is filed under its profession: this assignment alone
    // makes another one current. Pending is cleared after the broadcasts, so listeners have the
    // new profession before creation is announced as possible.
    c->w.profession = primary;
    UiMsgBroadcast<UI_MSG_CR_PROFESSION_CHANGED>();
    UiMsgBroadcast<UI_MSG_CR_APPEARANCE_CHANGED>({CHAR_APPEARANCE_PROFESSION});
    c->SetPending(false);
    if (c->w.state == CR_STATE_PROFESSION)
        PlayProfessionMusic(c);
}

void CrContextOnSlotItem(CrContext* c, uint32_t equipSlot, uint32_t item) {
    for (unsigned slot = 0; slot < CR_SLOTS; ++slot)
        if (SLOT_EQUIP[slot] == equipSlot && equipSlot < 9) {
            c->w.slotItem[slot] = item;
            c->w.outstandingMask &= ~(1u << slot);
            UiMsgBroadcast<UI_MSG_CR_SLOT_ITEM_CHANGED>({slot});
            break;
        }
    // Runs even when no slot matched, since the reply ends the request either way.
    c->SetPending(false);
}

void CrContextOnSlotItemRemoved(CrContext* c, uint32_t item) {
    // Item 0 means an empty slot and would match the first one found, so the search is skipped for
    // it.
    for (unsigned slot = 0; item && slot < CR_SLOTS; ++slot)
        if (c->w.slotItem[slot] == item) {
            c->w.slotItem[slot] = 0;
            c->w.outstandingMask &= ~(1u << slot);
            UiMsgBroadcast<UI_MSG_CR_SLOT_ITEM_CHANGED>({slot});
            break;
        }
    c->SetPending(false);
}

void CrContextGetWords(const CrContext* c, uint32_t out[CR_CONTEXT_WORDS]) { MemCopy(out, &c->w, sizeof(c->w)); }

// Adds a slot to a saved order that runs parallel to the sorted names. Each character packs two
// entries, low byte first, and each entry is a slot number plus one. Stored 0x0201, 0x0003 reads
// as 1, 2, 3; putting slot 3 at position 1 gives 1, 4, 2, 3, written as 0x0401, 0x0302.
void CrSlotOrderInsert(const wchar_t* stored, const wchar_t* const* sortedNames, uint32_t count, const wchar_t* name,
                       uint32_t slot, wchar_t out[PREF_STRING_CHARS]) {
    // Clearing the whole buffer supplies the terminator and lets the packing loop at the end OR
    // its bytes in.
    MemZero(out, PREF_STRING_CHARS * sizeof(wchar_t));
    uint8_t  old[PREF_STRING_MAX_CHARS * 2];
    uint32_t length = 0;
    for (uint32_t u = 0; stored && u < PREF_STRING_MAX_CHARS && stored[u]; ++u) {
        old[length++] = (uint8_t)(stored[u] & 0xFF);
        old[length++] = (uint8_t)((uint16_t)stored[u] >> 8);
    }
    // An odd number of entries leaves the last high byte zero, so the first zero byte marks the
    // true end.
    for (uint32_t i = 0; i < length; ++i)
        if (!old[i]) {
            length = i;
            break;
        }
    uint32_t at = 0;
    // Equal names are passed over, so the new one lands after them. A null name sorts as an empty
    // string, and without a name list the position is 0.
    while (at < count && sortedNames && StrCmp(sortedNames[at], name ? name : L"") <= 0)
        ++at;
    // The listed characters bound the old bytes taken; the preference bounds the write.
    const uint32_t taken = length < count ? length : count;
    const uint32_t room = PREF_STRING_MAX_CHARS * 2;
    uint8_t        bytes[PREF_STRING_MAX_CHARS * 2];
    uint32_t       n = 0;
    // If the old order is shorter than the position, the copy stops at its end and the new entry
    // follows directly, leaving no gap.
    for (uint32_t i = 0; i < taken && i < at && n < room; ++i)
        bytes[n++] = old[i];
    // The plus one keeps slot 0 apart from the zero that ends the list. Slot 126 is stored as 127;
    // slot 127 is left out and the old entries are still copied.
    if (n < room && slot + 1 < 128)
        bytes[n++] = (uint8_t)(slot + 1);
    // When the preference is already full, an entry added in the middle pushes the last old one
    // out.
    for (uint32_t i = at; i < taken && n < room; ++i)
        bytes[n++] = old[i];
    for (uint32_t i = 0; i < n; ++i)
        out[i / 2] = (wchar_t)(out[i / 2] | (i & 1 ? (uint32_t)bytes[i] << 8 : bytes[i]));
}
