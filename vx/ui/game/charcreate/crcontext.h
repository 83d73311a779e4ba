// Character creation's context: every choice of the wizard (campaign,
// profession, sex, the appearance of every campaign, sex and profession,
// item colours, the name) and the preview character the game server keeps
// in step with them.  Requests to the server are paced: one profession
// request per 50 ms (the last choice wins), one colour request per slot per
// 500 ms, and never while a preview request is outstanding; creation waits
// until the server has answered them all.  Every change is announced with a
// UI message of the second space (UI_MSG_CR_*).
//
// Answers from the server are outside data: a profession outside 1..10 is
// ignored with a log line (it would index the 66 appearance words).
#pragma once

#include "engine/frame/frtree.h"
#include "vx/pref/pref.h"

#include <stdint.h>

struct CrContext;

constexpr unsigned CR_CAMPAIGNS = 3;
constexpr unsigned CR_SEXES = 2;
constexpr unsigned CR_PROFESSIONS = 11;
constexpr unsigned CR_WORDS = CR_CAMPAIGNS * CR_SEXES * CR_PROFESSIONS;  // 66
constexpr unsigned CR_SLOTS = 9;
constexpr unsigned CR_CONTEXT_WORDS = 145;
constexpr uint32_t CR_PROFESSION_NONE = 11;
constexpr uint32_t CR_PROFESSION_MS = 50, CR_COLOR_MS = 500;
constexpr uint32_t CR_FLAG_SHOW_HEAD = 1, CR_FLAG_PVP = 2;

enum : uint32_t {
    CR_STATE_CHAPTER = 0,
    CR_STATE_PROFESSION = 1,
    CR_STATE_SEX = 2,
    CR_STATE_APPEARANCE = 3,
    CR_STATE_BODY = 4,
    CR_STATE_NAME = 5,
    CR_STATES = 6,  // none yet
};

// The index of an appearance word: campaign index c, sex s, profession p.
constexpr unsigned CrWordIndex(unsigned c, unsigned s, unsigned p) { return c * 22 + s * 11 + p; }

// The equipment slot of a creation slot (9: none).
uint32_t CrSlotEquipSlot(unsigned slot);

// The context of a scene frame, with a random generator seeded by seed;
// clock gives milliseconds (null: TimeGetMs).
CrContext* CrContextCreate(FrameId scene, uint32_t seed, uint32_t (*clock)());
void       CrContextDestroy(CrContext* context);

uint32_t CrContextGetState(const CrContext* c);
void     CrContextSetState(CrContext* c, uint32_t state);
uint32_t CrContextGetWord(const CrContext* c);
uint32_t CrContextGetWordAt(const CrContext* c, unsigned index);  // 0 past the 66
// The word of the current campaign and profession for the other sex too.
uint32_t CrContextGetWordFor(const CrContext* c, uint32_t sex);
uint32_t CrContextGetProperty(const CrContext* c, unsigned property);
// Face, hair colour, hair style and skin colour are picked by choice index:
// the context turns a choice into the value the word stores (faces count on
// from the lower campaigns', colours and hair styles through the campaign's
// value table) and back.  Other properties store the choice itself.
void     CrContextSetProperty(CrContext* c, unsigned property, uint32_t choice);
uint32_t CrContextGetChoiceValue(const CrContext* c, unsigned property, uint32_t choice);
uint32_t CrContextGetChoice(const CrContext* c, unsigned property);
// The choices the current campaign, sex and profession offer: faces and hair
// styles as the composite data lists them, colours as their lists hold.
// The composite data is downloaded: a count past CR_CHOICES_MAX (the
// pickers' cells) is cut there; *listed (optional) gets the count before.
constexpr uint32_t CR_CHOICES_MAX = 16;
uint32_t CrContextGetChoiceCount(const CrContext* c, unsigned property, uint32_t* listed = nullptr);
uint32_t CrContextGetSex(const CrContext* c);
void     CrContextSetSex(CrContext* c, uint32_t sex);
uint32_t CrContextGetChapter(const CrContext* c);
void     CrContextSetChapter(CrContext* c, uint32_t chapter);
uint32_t CrContextGetProfession(const CrContext* c);
void     CrContextRequestProfession(CrContext* c, uint32_t profession);
bool     CrContextIsProfessionOffered(const CrContext* c, uint32_t profession);
void     CrContextSetNameOk(CrContext* c, bool ok);
bool     CrContextCanCreate(const CrContext* c);
uint32_t CrContextGetSlotColor(const CrContext* c, unsigned slot);
void     CrContextSetSlotColor(CrContext* c, unsigned slot, uint32_t color);
uint32_t CrContextGetSlotItem(const CrContext* c, unsigned slot);
bool     CrContextIsSlotBusy(const CrContext* c, unsigned slot);
void     CrContextSetFlags(CrContext* c, uint32_t bits);
void     CrContextClearFlags(CrContext* c, uint32_t bits);
bool     CrContextTestFlags(const CrContext* c, uint32_t bits);
bool     CrContextIsPvp(const CrContext* c);
void     CrContextSetPvp(CrContext* c, bool pvp);
FrameId  CrContextGetSceneFrame(const CrContext* c);
bool     CrContextIsCreating(const CrContext* c);
bool     CrContextIsRequestPending(const CrContext* c);

// The pacing step, once a frame: a waiting profession, else one waiting colour.
void CrContextStep(CrContext* c);
// The server's answers: the player's primary profession (ends the preview
// request), an item delivered to or taken from an equipment slot.
void CrContextOnProfession(CrContext* c, uint32_t primary);
void CrContextOnSlotItem(CrContext* c, uint32_t equipSlot, uint32_t item);
// An item taken away: the slot that held it empties (the first one).
void CrContextOnSlotItemRemoved(CrContext* c, uint32_t item);
// The creation request went out (the context stops asking the server).
void CrContextSetCreating(CrContext* c);

// The 145 words, for tests.
void CrContextGetWords(const CrContext* c, uint32_t out[CR_CONTEXT_WORDS]);

// SlotOrder with the new character's byte (slot + 1) at its alphabetical
// place among the listed names (sorted), built within the preference.
void CrSlotOrderInsert(const wchar_t* stored, const wchar_t* const* sortedNames, uint32_t count, const wchar_t* name,
                       uint32_t slot, wchar_t out[PREF_STRING_CHARS]);
