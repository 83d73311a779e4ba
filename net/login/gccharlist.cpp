/*
 * Holds the player's characters and server mail in two file-scope arrays that every function here
 * shares. The login, create, delete and rename handlers all reach their record through one lookup
 * by name, which adds the record when it is missing, so answers may come in any order. Readers get
 * copies, by index or name for characters and by identifier for mail. The lists are independent:
 * each lasts until its own free function clears it.
 */
#include "net/login/gccharlist.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

TArray<GcCharacterRecord132> s_characters;
TArray<GcMailRecord624>      s_mail;
GcCurrentNameProc            s_currentName;

// N is deduced from the destination array, so the bound follows the field's size if that changes.
// Null is stored as an empty text.
template <unsigned N> void CopyText(wchar_t (&field)[N], const wchar_t* text) {
    StrCopy(field, text ? text : L"", N);
}

// At most the field's room: a count from a message is never trusted.
uint32_t AppearanceBytes(uint32_t bytes) {
    return bytes < GC_WORLD_APPEARANCE_BYTES ? bytes : GC_WORLD_APPEARANCE_BYTES;
}

}  // namespace

// Linear search in insertion order. The pointer leads into the array itself, so finish with it
// before the next add or clear, as the handlers below do.
GcCharacterRecord132* GcCharacterFind(const wchar_t* name, bool add) {
    ASSERT(name);
    wchar_t key[GC_WORLD_NAME_CHARS];
    // The key is cut exactly as stored names are. A 25-unit name is therefore compared by its
    // first 19 units and finds the record it made earlier instead of adding another.
    CopyText(key, name);
    for (unsigned i = 0; i < s_characters.Count(); ++i) {
        if (!StrCmp(s_characters[i].name, key))
            return &s_characters[i];
    }
    if (!add)
        return nullptr;
    // Tested only after the search, so names already held can still be updated when the list is
    // full.
    if (s_characters.Count() >= GC_CHARACTER_LIST_MAX) {
        LogMsg(LOG_WARNING, "Character list: record refused, the list holds its %u records", GC_CHARACTER_LIST_MAX);
        return nullptr;
    }
    GcCharacterRecord132 rec = {};
    CopyText(rec.name, key);
    s_characters.Add(rec);
    return &s_characters.Last();
}

int GcGetCharacterByIndex(unsigned index, GcCharacterRecord132* out) {
    ASSERT(out);
    if (index >= s_characters.Count()) {
        MemZero(out, sizeof(*out));
        return 0;
    }
    *out = s_characters[index];
    return 1;
}

void GcGetCharacterInfo(const wchar_t* name, GcCharacterRecord132* out) {
    ASSERT(out);
    // Cleared before the lookup, so an unknown name, or null with no name procedure set, leaves
    // zeros. For the same reason name must not point into out.
    MemZero(out, sizeof(*out));
    wchar_t current[GC_WORLD_NAME_CHARS] = {};
    if (!name && s_currentName) {
        s_currentName(current, GC_WORLD_NAME_CHARS);
        name = current;
    }
    if (const GcCharacterRecord132* rec = name ? GcCharacterFind(name, false) : nullptr)
        *out = *rec;
}

void GcCharacterSetCurrentNameProc(GcCurrentNameProc proc) {
    s_currentName = proc;
}

unsigned GcCharacterCount() { return s_characters.Count(); }

void GcFreeCharacterList() { s_characters.Clear(); }

void GcCharacterOnLogin(const GcWorldMsgRecvCharacter* msg) {
    ASSERT(msg);
    GcCharacterRecord132* rec = GcCharacterFind(msg->name, true);
    if (!rec)
        return;
    rec->state = 0;
    // The clamped count is what gets stored: a message claiming 200 bytes copies 64 and records
    // 64.
    rec->appearanceBytes = AppearanceBytes(msg->appearanceBytes);
    MemCopy(rec->characterId, msg->characterId, sizeof(rec->characterId));
    // Clears the old appearance first, since a shorter new one would leave its tail behind.
    MemZero(rec->appearance, sizeof(rec->appearance));
    MemCopy(rec->appearance, msg->appearance, rec->appearanceBytes);
    rec->value = msg->value;
}

// The record is marked, not removed: it still counts and keeps its index. A later login or create
// answer for the same name sets the state back to 0.
void GcCharacterOnDeleted(const wchar_t* name) {
    if (GcCharacterRecord132* rec = GcCharacterFind(name, true))
        rec->state = GC_CHARACTER_DELETED;
}

// Leaves value alone: 0 in a new record, the earlier one in a record that already existed.
void GcCharacterOnCreated(const wchar_t* name, const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t appearanceBytes,
                          const void* appearance) {
    ASSERT(characterId);
    ASSERT(appearance || !appearanceBytes);
    GcCharacterRecord132* rec = GcCharacterFind(name, true);
    if (!rec)
        return;
    rec->state = 0;
    MemCopy(rec->characterId, characterId, sizeof(rec->characterId));
    rec->appearanceBytes = AppearanceBytes(appearanceBytes);
    MemZero(rec->appearance, sizeof(rec->appearance));
    if (rec->appearanceBytes)
        MemCopy(rec->appearance, appearance, rec->appearanceBytes);
}

// Changes the record in place, so its index, state, identifier and appearance survive the rename.
void GcCharacterOnRenamed(const wchar_t* oldName, const wchar_t* newName) {
    GcCharacterRecord132* rec = GcCharacterFind(oldName, true);
    if (!rec)
        return;
    CopyText(rec->name, newName);
    rec->value = 0;
}

// Identifiers are not compared with those held; a repeated one adds a second record, which
// GcGetMail never reaches.
bool GcMailAdd(const uint8_t id[GC_WORLD_ID_BYTES], uint32_t value, uint32_t packedDate, const wchar_t* name1,
               const wchar_t* name2, const wchar_t* text) {
    ASSERT(id);
    if (s_mail.Count() >= GC_MAIL_LIST_MAX) {
        LogMsg(LOG_WARNING, "Server mail: record refused, the list holds its %u records", GC_MAIL_LIST_MAX);
        return false;
    }
    GcMailRecord624 rec = {};
    MemCopy(rec.id, id, sizeof(rec.id));
    rec.value = value;
    CopyText(rec.name1, name1);
    CopyText(rec.name2, name2);
    rec.time = OsTimeFromPackedDate(packedDate);
    CopyText(rec.text, text);
    s_mail.Add(rec);
    return true;
}

int GcGetMail(const uint8_t id[GC_WORLD_ID_BYTES], GcMailRecord624* info) {
    ASSERT(info);
    ASSERT(id);
    for (unsigned i = 0; i < s_mail.Count(); ++i) {
        if (!MemCmp(s_mail[i].id, id, GC_WORLD_ID_BYTES)) {
            *info = s_mail[i];
            return 1;
        }
    }
    // Here info is left untouched, unlike the character getters, which zero their output.
    return 0;
}

unsigned GcMailRecordCount() { return s_mail.Count(); }

void GcMailFree() { s_mail.Clear(); }
