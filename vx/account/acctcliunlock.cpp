// The account's feature counts and unlock sets: heroes, skills and the
// player-versus-player upgrades with their modifier words.
#include "vx/account/acctcliint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

namespace {

// Words left unused by updates and removals are dropped once they are this
// many and outnumber the words in use.
constexpr unsigned PVP_WORDS_COMPACT_AT = 1024;

// The item client composes the texts in its temporary buffers: kept here.
void ItemText(uint32_t unlockIndex, uint32_t detailFlags, uint32_t modifierCount, const uint32_t* modifiers,
              TArray<wchar_t>* name, TArray<wchar_t>* description) {
    // Both start as empty strings, so StrLen below has something valid to measure even if the call
    // sets neither.
    const wchar_t* itemName = L"";
    const wchar_t* itemDescription = L"";
    ItemCliPvpUnlockGetText(unlockIndex, detailFlags, modifierCount, modifiers, &itemName, &itemDescription);
    // The + 1 copies the terminator too, so the array can be used as a C string and its Count is
    // the length plus one: an empty text gives 1, not 0.
    name->Assign(itemName, StrLen(itemName) + 1);
    description->Assign(itemDescription, StrLen(itemDescription) + 1);
}

// The composer that AccountCliUnlockGetText calls through. It is never null, because
// AccountCliSetUnlockTextProc turns a null into ItemText.
AccountCliUnlockTextProc s_unlockTextProc = ItemText;

// The count is in 32-bit words but SetBytes takes bytes: 3 words go in as 12 bytes, room for ids 0
// to 95.
void SetFromWords(CBitArray* bits, unsigned count, const uint32_t* words) {
    ASSERT(words || !count);
    bits->SetBytes(words, count * 4);
}

// Rewrites the word array with only the words records point at.
void Compact(AcctPvpSet* set) {
    unsigned used = 0;
    for (const AcctPvpUnlock& record : set->records)
        used += record.wordCount;
    // Both conditions must hold before anything is copied. With 1500 words of which 700 are used,
    // 800 are unused and the array is rewritten; with 750 used it is left alone. The subtraction
    // cannot wrap, since each record has its own run inside the array.
    if (set->words.Count() < PVP_WORDS_COMPACT_AT || set->words.Count() - used <= used)
        return;
    TArray<uint32_t> words;
    words.SetAlloc(used, 0);
    // The copy goes into a separate array because the old runs are still being read. Each record's
    // firstWord is changed to its new place, so a pointer into the words taken before this call
    // must not be used after it.
    for (AcctPvpUnlock& record : set->records) {
        unsigned first = words.Count();
        words.AddRange(set->words.Ptr() + record.firstWord, record.wordCount);
        record.firstWord = first;
    }
    set->words = static_cast<TArray<uint32_t>&&>(words);
}

// Adds or updates the upgrade's record and words in the set.
void SetPut(AcctPvpSet* set, uint32_t unlockIndex, unsigned count, const uint32_t* words) {
    ASSERT(words || !count);
    // The bit and the record belong together: an upgrade has both or neither. AcctUnlockRemove
    // relies on this when it tests only the bit first.
    set->bits.Set(unlockIndex);
    unsigned at = 0;
    AcctPvpUnlock* record = set->records.SortedFind(unlockIndex, &at);
    // With an equal count the new words overwrite the old ones in place, so firstWord stays right
    // and no unused words are left behind.
    if (record && record->wordCount == count) {
        if (count)
            memcpy(set->words.Ptr() + record->firstWord, words, count * 4);
        return;
    }
    // The words go to the end of the array. When an existing record changes its count, its old run
    // stays there with nothing pointing at it.
    unsigned first = set->words.AddRange(words, count);
    if (record) {
        record->firstWord = first;
        record->wordCount = count;
        // Must come after the record has been pointed at its new run, as Compact copies only what
        // the records describe.
        Compact(set);
        return;
    }
    // SortedFind left the insertion place in at, which keeps the records ordered by index for
    // later searches. A new record leaves no unused words, so there is no need to compact.
    set->records.Insert(at, AcctPvpUnlock{ unlockIndex, first, count });
}

bool UnlockIndexValid(uint32_t unlockIndex, const char* operation) {
    if (unlockIndex < ITEM_PVP_UNLOCK_COUNT)
        return true;
    LogMsg(LOG_WARNING, "Account: %s of upgrade %u refused (not an upgrade)", operation, unlockIndex);
    return false;
}

}  // namespace

// ---- Features ----------------------------------------------------------------

void AcctFeatureSet(uint32_t featureId, uint32_t total, uint32_t used) {
    if (featureId >= ACCOUNT_FEATURES) {
        LogMsg(LOG_WARNING, "Account: feature %u refused (not a feature)", featureId);
        return;
    }
    AccountCliContext* context = AcctCtx();
    unsigned at = 0;
    if (AcctFeature* feature = context->features.SortedFind(featureId, &at)) {
        feature->total = total;
        feature->used = used;
    } else {
        context->features.Insert(at, AcctFeature{ featureId, total, used });
    }
    // Sent after the record is stored, so a receiver that asks for the totals gets the new ones.
    UiMsgAccountFeature payload = { featureId, total, used };
    UiMsgBroadcast<UI_MSG_ACCOUNT_UNLOCK_CHANGED>(&payload);
}

uint32_t AccountCliFeatureGetTotal(uint32_t featureId) {
    const AcctFeature* feature = AcctCtx()->features.SortedFind(featureId);
    return feature ? feature->total : 0;
}

uint32_t AccountCliFeatureGetRemaining(uint32_t featureId) {
    const AcctFeature* feature = AcctCtx()->features.SortedFind(featureId);
    // The used count may exceed the total, and the unsigned subtraction would then wrap: a total
    // of 4 with 6 used gives 0 here, not a huge number.
    return feature && feature->total > feature->used ? feature->total - feature->used : 0;
}

// ---- Heroes and skills ----------------------------------------------------------

void AcctHeroSet(uint32_t heroId, bool unlocked) {
    CBitArray& heroes = AcctCtx()->heroes;
    if (unlocked) {
        heroes.Set(heroId);
    } else {
        heroes.Clear(heroId);  // trailing zero words dropped
    }
}

void AcctHeroSetAll(unsigned count, const uint32_t* words) { SetFromWords(&AcctCtx()->heroes, count, words); }

void AcctSkillSet(uint32_t skillId, bool unlocked) {
    CBitArray& skills = AcctCtx()->skills;
    if (unlocked) {
        skills.Set(skillId);
    } else {
        skills.Clear(skillId);
    }
}

void AcctSkillSetAll(unsigned count, const uint32_t* words) { SetFromWords(&AcctCtx()->skills, count, words); }

const CBitArray& AccountCliSkillUnlockGetBits() { return AcctCtx()->skills; }

// ---- Player-versus-player upgrades ---------------------------------------------------

const AcctPvpUnlock* AcctUnlockFind(const AcctPvpSet& set, uint32_t unlockIndex) {
    // Null when the set has no such record. The result points into the records array, so it must
    // not be kept across an addition or removal.
    return set.records.SortedFind(unlockIndex);
}

void AcctUnlockRemove(uint32_t unlockIndex) {
    if (!UnlockIndexValid(unlockIndex, "removal"))
        return;
    AcctPvpSet& owned = AcctCtx()->owned;
    // Removing an upgrade that is not owned does nothing and sends no message.
    if (!owned.bits.Test(unlockIndex))
        return;
    owned.bits.Clear(unlockIndex);
    unsigned at = 0;
    const AcctPvpUnlock* record = owned.records.SortedFind(unlockIndex, &at);
    if (ALWAYS(record)) {
        owned.records.RemoveAt(at);
        // The removed record's words are still in the array; they go only when Compact finds
        // enough of them.
        Compact(&owned);
    }
    UiMsgBroadcast<UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED>({ unlockIndex });
}

void AcctUnlockAdd(uint32_t unlockIndex, bool silent, unsigned count, const uint32_t* words) {
    if (!UnlockIndexValid(unlockIndex, "addition"))
        return;
    // Stored before the text is composed, because AccountCliUnlockGetText takes the modifier words
    // from the owned set.
    SetPut(&AcctCtx()->owned, unlockIndex, count, words);
    if (silent)
        return;
    TArray<wchar_t> name, description;
    AccountCliUnlockGetText(unlockIndex, 1, &name, &description);
    const ItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
    // The text arrays can be empty if the installed composer fills nothing, hence the fallback to
    // L"". The payload points into these local arrays, so a receiver that wants the texts later
    // has to copy them.
    UiMsgAccountPvpUnlock payload = { unlockIndex, name.Count() ? name.Ptr() : L"",
                                      description.Count() ? description.Ptr() : L"", row ? row->modelKey : 0 };
    UiMsgBroadcast<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(&payload);
}

// The server sends its list in increasing order; records are placed in
// order anyway, so a list out of order (or with an upgrade twice) still
// leaves every record findable and one record per upgrade.
void AcctUnlockStage(uint32_t unlockIndex, unsigned count, const uint32_t* words) {
    if (!UnlockIndexValid(unlockIndex, "staging"))
        return;
    // Staged upgrades stay out of the owned set and its getters until AcctUnlockCommit, and no
    // message is sent for them.
    SetPut(&AcctCtx()->staged, unlockIndex, count, words);
}

// Replaces the owned set as a whole: an upgrade that was owned but not staged is gone afterwards,
// and committing with nothing staged leaves the set empty. The staged set ends up empty, ready for
// another list. The flag is set before the broadcast, so receivers already see the list as
// complete.
void AcctUnlockCommit() {
    AccountCliContext* context = AcctCtx();
    context->owned.Free();
    context->owned.words = static_cast<TArray<uint32_t>&&>(context->staged.words);
    context->owned.records = static_cast<TArray<AcctPvpUnlock>&&>(context->staged.records);
    context->owned.bits = static_cast<CBitArray&&>(context->staged.bits);
    context->staged.Free();
    context->flags |= ACCT_FLAG_UNLOCKS_COMPLETE;
    UiMsgBroadcast<UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED>();
}

const CBitArray& AccountCliUnlockGetBits() { return AcctCtx()->owned.bits; }

bool AccountCliUnlockIsComplete() { return (AcctCtx()->flags & ACCT_FLAG_UNLOCKS_COMPLETE) != 0; }

void AccountCliUnlockGetText(uint32_t unlockIndex, uint32_t detailFlags, TArray<wchar_t>* name,
                             TArray<wchar_t>* description) {
    ASSERT(name && description);
    name->Clear();
    description->Clear();
    // The outputs are cleared before this check, so an index out of range gives two empty arrays
    // and not the caller's old texts.
    if (NEVER(unlockIndex >= ITEM_PVP_UNLOCK_COUNT))
        return;
    const AcctPvpSet& owned = AcctCtx()->owned;
    const AcctPvpUnlock* record = owned.bits.Test(unlockIndex) ? AcctUnlockFind(owned, unlockIndex) : nullptr;
    uint32_t count = 0;
    const uint32_t* words = nullptr;
    // An owned upgrade is described with its own modifier words, any other with the list from its
    // constant row. With neither, the composer gets a count of 0 and a null pointer.
    if (record) {
        count = record->wordCount;
        words = owned.words.Ptr() + record->firstWord;
    } else if (const ItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex)) {
        count = row->listCount;
        words = row->list;
    }
    s_unlockTextProc(unlockIndex, detailFlags, count, words, name, description);
}

// Null brings back ItemText. The return value can be passed in again later to restore the earlier
// composer.
AccountCliUnlockTextProc AccountCliSetUnlockTextProc(AccountCliUnlockTextProc proc) {
    AccountCliUnlockTextProc previous = s_unlockTextProc;
    s_unlockTextProc = proc ? proc : ItemText;
    return previous;
}
