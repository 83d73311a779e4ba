/*
 * Gathers reports of people coming online or going offline into timed records, and counts each
 * record when its time runs out. A report has its names checked, finds or makes the record for its
 * type and character, and writes one name into it; the update runs the clocks down and removes
 * what has expired. Everything hangs off one global context, which has to be created before
 * reports or updates and destroyed before it can be created again.
 */
#include "vx/ui/game/gmperson.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <math.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Type and character name together are the key; the other two names stay empty until a report
// fills them.
struct Notification {
    uint32_t     type;
    float        secondsUntilDispatch;
    std::wstring characterName;
    std::wstring friendName;
    std::wstring guildMemberName;
};

struct Context {
    std::vector<std::unique_ptr<Notification>> records;  // creation order
    unsigned                                   dispatched = 0;
};
Context* s_context;

// Uses the context unchecked, so callers go through Ready first. A found record keeps its
// remaining time: reports at 0 and 1.5 seconds share one record that still ends at 2 seconds.
Notification* Find(uint32_t type, const wchar_t* characterName) {
    if (!ALWAYS_TEXT(type < PERSON_NOTIFICATION_TYPES, "notificationType < NOTIFICATION_TYPES"))
        return nullptr;
    for (const auto& record : s_context->records)
        if (record->type == type && StrCmpI(record->characterName.c_str(), characterName) == 0)
            return record.get();
    auto record = std::make_unique<Notification>();
    record->type = type;
    record->secondsUntilDispatch = PERSON_GATHER_SECONDS;
    record->characterName = characterName;
    s_context->records.push_back(std::move(record));
    return s_context->records.back().get();
}

// The character name must be neither null nor empty, while a friend or guild member name is only
// checked for null.
bool Ready(const wchar_t* characterName) {
    return ALWAYS_TEXT(s_context, "Person::s_context") && ALWAYS_TEXT(characterName && *characterName, "characterName");
}

void SetFriend(uint32_t type, const wchar_t* friendName, const wchar_t* characterName) {
    if (!ALWAYS_TEXT(friendName, "friendName") || !Ready(characterName))
        return;
    if (Notification* record = Find(type, characterName))
        record->friendName = friendName;
}

void SetGuildMember(uint32_t type, const wchar_t* guildMemberName, const wchar_t* characterName) {
    if (!ALWAYS_TEXT(guildMemberName, "guildMemberName") || !Ready(characterName))
        return;
    if (Notification* record = Find(type, characterName))
        record->guildMemberName = guildMemberName;
}

// Presence notices print nothing of their own yet; the record's end is the
// dispatch.
void Dispatch(const Notification& n) {
    ASSERT_TEXT(n.type < PERSON_NOTIFICATION_TYPES, "notification.type < NOTIFICATION_TYPES");
    ASSERT_TEXT(n.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
    ASSERT_TEXT(!n.characterName.empty(), "notification.characterName.Count()");
    ++s_context->dispatched;
}

}  // namespace

void PersonContextCreate() {
    if (!ALWAYS_TEXT(!s_context, "!Person::s_context"))
        return;
    s_context = new Context;
}

void PersonContextDestroy() {
    if (!ALWAYS_TEXT(s_context, "Person::s_context"))
        return;
    delete s_context;
    s_context = nullptr;
}

// Waiting records are dropped without being dispatched, and the dispatched count is kept.
void PersonContextReset() {
    if (ALWAYS_TEXT(s_context, "Person::s_context"))
        s_context->records.clear();
}

bool PersonContextExists() { return s_context != nullptr; }

void PersonUpdate(float seconds) {
    if (!ALWAYS_TEXT(s_context, "Person::s_context"))
        return;
    // Written as a negated comparison so that NaN fails it too; infinity would otherwise expire
    // every record at once.
    if (!(seconds >= 0) || !isfinite(seconds))
        seconds = 0;
    auto& records = s_context->records;
    // The index moves on only past a kept record, because erasing slot i brings the next record
    // into that same slot.
    for (size_t i = 0; i < records.size();) {
        Notification& record = *records[i];
        record.secondsUntilDispatch -= seconds;
        if (record.secondsUntilDispatch > 0) {
            ++i;
            continue;
        }
        // Dispatch comes before the erase, which frees the record behind this reference.
        Dispatch(record);
        records.erase(records.begin() + (ptrdiff_t)i);
    }
}

void PersonFriendOffline(const wchar_t* friendName, const wchar_t* characterName) {
    SetFriend(PERSON_OFFLINE, friendName, characterName);
}
void PersonFriendOnline(const wchar_t* friendName, const wchar_t* characterName) {
    SetFriend(PERSON_ONLINE, friendName, characterName);
}
void PersonGuildMemberOffline(const wchar_t* guildMemberName, const wchar_t* characterName) {
    SetGuildMember(PERSON_OFFLINE, guildMemberName, characterName);
}
void PersonGuildMemberOnline(const wchar_t* guildMemberName, const wchar_t* characterName) {
    SetGuildMember(PERSON_ONLINE, guildMemberName, characterName);
}

unsigned PersonGetCount() { return s_context ? (unsigned)s_context->records.size() : 0; }

// The name pointers handed out belong to the record, so they last only until it is erased or the
// name is overwritten.
bool PersonGet(unsigned index, PersonNotification* out) {
    if (!s_context || index >= s_context->records.size() || !ALWAYS(out))
        return false;
    const Notification& n = *s_context->records[index];
    *out = {n.type, n.secondsUntilDispatch, n.characterName.c_str(), n.friendName.c_str(), n.guildMemberName.c_str()};
    return true;
}

unsigned PersonGetDispatched() { return s_context ? s_context->dispatched : 0; }
