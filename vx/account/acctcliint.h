// The account client's context and records, for the module's own files (and
// the tests' inspection).
#pragma once

#include "vx/account/acctcliapi.h"

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"

#include <stddef.h>
#include <stdint.h>

// ---- acctclicontext.cpp -------------------------------------------------------

struct AcctFeature {
    uint32_t featureId;  // the sort key
    uint32_t total;
    uint32_t used;
};

// An owned (or staged) upgrade: its modifier words in the set's word array.
struct AcctPvpUnlock {
    uint32_t unlockIndex;  // the sort key
    uint32_t firstWord;
    uint32_t wordCount;
};

struct AcctPvpSet {
    TArray<uint32_t>      words;
    TArray<AcctPvpUnlock> records;  // sorted by unlock index
    CBitArray             bits;
    void Free() {
        words.Free();
        records.Free();
        bits.Free();
    }
};

// A folder below a type folder.
struct AcctTemplateDir {
    CHashLink        hashLink;
    uint32_t         id = 0;
    unsigned         type = 0;
    TArray<wchar_t>  name;  // cleaned, zero-terminated
};

struct AcctTemplate {
    CHashLink        hashLink;
    uint32_t         id = 0;
    unsigned         store = ACCOUNT_TEMPLATE_STORE_LOCAL;
    unsigned         type = 0;
    TArray<wchar_t>  name;  // cleaned, zero-terminated
    TArray<wchar_t>  file;  // its file's path below the type folder, zero-terminated
    // The data of its type, once read or saved.
    bool                     dataRead = false;
    AccountTemplateDataSkill skill = {};
    AccountTemplateDataEquip equip = {};
};

struct AcctTemplateStore {
    uint32_t state[ACCOUNT_TEMPLATE_TYPES] = {};  // ACCT_TEMPLATE_STATE_*
    TIdMgr<AcctTemplateDir>   dirIds;
    THashTable<AcctTemplateDir> dirs{ offsetof(AcctTemplateDir, hashLink) };
    TIdMgr<AcctTemplate>      templateIds;
    THashTable<AcctTemplate>  templates{ offsetof(AcctTemplate, hashLink) };
};

enum : uint32_t {
    ACCT_TEMPLATE_STATE_NONE    = 0,
    ACCT_TEMPLATE_STATE_LOADING = 1,
    ACCT_TEMPLATE_STATE_LOADED  = 2,
};

enum : uint32_t {
    ACCT_FLAG_UNLOCKS_COMPLETE = 0x1,
};

struct AccountCliContext {
    TArray<AcctFeature> features{ 21 };  // sorted by feature id
    AcctTemplateStore   templates;
    CBitArray           heroes;
    AcctPvpSet          owned;
    AcctPvpSet          staged;
    CBitArray           skills;
    uint32_t            flags = 0;
};

void* AccountCliContextCreate();
void  AccountCliContextDestroy(void* context);
AccountCliContext* AcctCtx();
// Destroys every template and folder record (no message: the context goes);
// both types become not loaded.
void AcctTemplateStoreClear(AcctTemplateStore* store);

// ---- acctcliunlock.cpp ------------------------------------------------------------

// The server's messages, their fields checked.
void AcctFeatureSet(uint32_t featureId, uint32_t total, uint32_t used);                          // 15
void AcctHeroSet(uint32_t heroId, bool unlocked);                                                 // 16, 23
void AcctHeroSetAll(unsigned count, const uint32_t* words);                                       // 24
void AcctSkillSet(uint32_t skillId, bool unlocked);                                               // 18, 28
void AcctSkillSetAll(unsigned count, const uint32_t* words);                                      // 29
void AcctUnlockRemove(uint32_t unlockIndex);                                                      // 17
void AcctUnlockAdd(uint32_t unlockIndex, bool silent, unsigned count, const uint32_t* words);     // 25
void AcctUnlockStage(uint32_t unlockIndex, unsigned count, const uint32_t* words);                // 26
void AcctUnlockCommit();                                                                          // 27
// The modifier words of an upgrade in a set, null when it has no record.
const AcctPvpUnlock* AcctUnlockFind(const AcctPvpSet& set, uint32_t unlockIndex);

// ---- acctclitemplate.cpp ------------------------------------------------------------

// Cleans a name into `out` (ACCT_TEMPLATE_NAME_CHARS of room): false when
// nothing is left, or it names a device.  The clean name starts with a
// backslash and has no empty part.
constexpr unsigned ACCT_TEMPLATE_NAME_CHARS = 260;
bool AcctTemplateNameClean(const wchar_t* name, wchar_t* out);
