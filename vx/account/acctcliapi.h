// The account client: what the game server says about the player's account
// across characters (feature counts, heroes, skills and player-versus-player
// upgrades unlocked for the account) and the template store of the player's
// skill and equipment templates.  One context per property context (slot
// PROP_SLOT_ACCOUNT), changed only by the server's account messages and the
// template operations; windows read it through these getters and learn of
// changes by UI messages (vx/uimsg/uimsg.h).  Client event context only.
//
// Server data: a feature id at or above ACCOUNT_FEATURES, a skill id at or
// above CONST_SKILLS or an unlock index at or above ITEM_PVP_UNLOCK_COUNT is
// logged and changes nothing; every message is accepted.
//
// Templates report failure through their error value
// (ACCOUNT_TEMPLATE_ERROR_*, accttemplate.h), never by assertion; a null
// error pointer is allowed.  Misuse (an unknown id, a null name or record, a
// record of the other type) is an assertion.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "vx/account/accttemplate.h"
#include "vx/const/programmer/constaccount.h"  // ACCOUNT_FEATURES

#include <stdint.h>

enum : unsigned {
    ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
    ACCOUNT_TEMPLATE_STORES      = 1,
};

// The folders of the template types below the data folder.
#define ACCOUNT_TEMPLATE_DIR_SKILLS L"Templates/Skills"
#define ACCOUNT_TEMPLATE_DIR_EQUIP  L"Templates/Equipment"

// ---- The account's features and unlocks ------------------------------------

// Registers the server messages' handler (until unregistered).
void AccountCliMsgRegister();
void AccountCliMsgUnregister();

// A map server connection succeeded: nothing to do.
void AccountCliStart();
// Leaving the game server: the feature counts and a half-received unlock
// list are forgotten.  Unlocks, hero and skill sets and the template store
// stay (the templates are the player's files, not server state).
void AccountCliReset();

// 0 for a feature the server never sent.
uint32_t AccountCliFeatureGetTotal(uint32_t featureId);
// Total minus used while the total is larger, else 0.
uint32_t AccountCliFeatureGetRemaining(uint32_t featureId);

// Bit n: player-versus-player upgrade n is owned.
const CBitArray& AccountCliUnlockGetBits();
// True once the server sent its complete unlock list.
bool AccountCliUnlockIsComplete();
// The coded name and description of an upgrade (owned: with its own
// modifier words, else with its defaults); both outputs are cleared first.
// The index must be below ITEM_PVP_UNLOCK_COUNT.
void AccountCliUnlockGetText(uint32_t unlockIndex, uint32_t detailFlags, TArray<wchar_t>* name,
                             TArray<wchar_t>* description);
// Bit n: skill n is unlocked for the account.
const CBitArray& AccountCliSkillUnlockGetBits();

// Who composes an upgrade's texts: the item client's name builder, unless a
// test puts a procedure of its own in place (null restores the item client's).
typedef void (*AccountCliUnlockTextProc)(uint32_t unlockIndex, uint32_t detailFlags, uint32_t modifierCount,
                                         const uint32_t* modifiers, TArray<wchar_t>* name,
                                         TArray<wchar_t>* description);
AccountCliUnlockTextProc AccountCliSetUnlockTextProc(AccountCliUnlockTextProc proc);

// ---- Template codes ---------------------------------------------------------

// The code text, zero-terminated, replacing the string.
void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<wchar_t>* code);
void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<wchar_t>* code);
// True for a valid code of the kind; else the record is cleared and the
// error is ACCOUNT_TEMPLATE_ERROR_INVALID_CODE.
bool AccountCliTemplateSkillFromCode(const wchar_t* code, AccountTemplateDataSkill* skillData, uint32_t* error);
bool AccountCliTemplateEquipFromCode(const wchar_t* code, AccountTemplateDataEquip* equipData, uint32_t* error);
// ACCOUNT_TEMPLATE_TYPE_SKILL, _EQUIP, or ACCOUNT_TEMPLATE_TYPES for an invalid code.
unsigned AccountCliTemplateCodeGetType(const wchar_t* code);
void AccountCliTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data);
bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);

// ---- Template storage ---------------------------------------------------------
//
// One ".txt" file per template below the type's folder of the data folder,
// at any depth.  A template's name is its relative path without ".txt",
// starting with a backslash ("\Set1\Alpha"); a folder's name likewise
// ("\Set1").  Names are cleaned once, when saved or found on disk: the
// cleaned name is what the store lists, finds and compares (ASCII letters
// folded), and a template found on disk keeps its own file for reads and
// deletes ("v1.2.txt" is listed as "\v12" and still read).  A name that
// is empty after cleaning, names a device ("CON", "NUL", "COM1", ...) or
// does not fit in a path is refused (ACCOUNT_TEMPLATE_ERROR_INVALID_NAME).

// Finds the type's folders and files once; UI_MSG_TEMPLATES_LOADED follows.
void AccountCliTemplateLoad(unsigned type);
bool AccountCliTemplateIsReady(unsigned type);
// Forgets the type's records (UI_MSG_TEMPLATE_REMOVED for each template).
void AccountCliTemplateUnload(unsigned type);

// From *id (0 to start), the next record in id order whose name is the
// filter followed by one more name part ("\" lists the top level, "\Set1\"
// what is directly in Set1): true with its id, or false with 0 at the end.
bool AccountCliTemplateGetNext(unsigned type, const wchar_t* filter, uint32_t* templateId);
bool AccountCliTemplateDirGetNext(unsigned type, const wchar_t* filter, uint32_t* dirId);
const wchar_t* AccountCliTemplateDirGetName(uint32_t dirId);
// The display name: the part after the last backslash.
const wchar_t* AccountCliTemplateGetName(uint32_t templateId);
unsigned AccountCliTemplateGetStore(uint32_t templateId);
unsigned AccountCliTemplateGetType(uint32_t templateId);
// The type folder's full path (260 characters of room); false with an
// empty path when it does not fit.
bool AccountCliTemplateGetFolder(unsigned type, wchar_t* path, unsigned chars);

// The template's data, read from its file on first use.
bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error);
bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error);
// Writes the template's file (replacing it) and keeps the record:
// UI_MSG_TEMPLATE_ADDED for a new name, UI_MSG_TEMPLATE_CHANGED for a known one.
bool AccountCliTemplateSaveSkill(unsigned store, const wchar_t* name, const AccountTemplateDataSkill& data,
                                 uint32_t* error);
bool AccountCliTemplateSaveEquip(unsigned store, const wchar_t* name, const AccountTemplateDataEquip& data,
                                 uint32_t* error);
// Saves the template under the new name (never over an existing file), then
// deletes the old one; the error tells the outcome.  A template whose file
// cannot be read is not renamed.
void AccountCliTemplateRename(uint32_t templateId, const wchar_t* newName, uint32_t* error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);
