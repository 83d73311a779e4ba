// Presence notices: a friend or a guild member coming online or going
// offline is gathered for two seconds, so that the friend name and the
// guild-member name reported for one character end up in one record, then
// dispatched and deleted.  The game-UI context makes, resets and ends the
// one context; the game view feeds it from the friend and guild messages
// and advances it every frame.
#pragma once

#include <stdint.h>

constexpr uint32_t PERSON_OFFLINE = 0, PERSON_ONLINE = 1;
constexpr uint32_t PERSON_NOTIFICATION_TYPES = 2;
constexpr float    PERSON_GATHER_SECONDS = 2.0f;

void PersonContextCreate();   // asserts "!Person::s_context"
void PersonContextDestroy();  // asserts "Person::s_context"
void PersonContextReset();    // deletes every record
bool PersonContextExists();

// Advances every record by seconds (not finite or negative: 0); a record
// whose time has run out is dispatched and deleted.
void PersonUpdate(float seconds);

// All names required; records match characters with A-Z folded.  A later
// report for the same character and type overwrites the name it carries.
void PersonFriendOffline(const wchar_t* friendName, const wchar_t* characterName);
void PersonFriendOnline(const wchar_t* friendName, const wchar_t* characterName);
void PersonGuildMemberOffline(const wchar_t* guildMemberName, const wchar_t* characterName);
void PersonGuildMemberOnline(const wchar_t* guildMemberName, const wchar_t* characterName);

// The waiting records in creation order (for the tests and a debugger).
struct PersonNotification {
    uint32_t       type;
    float          secondsUntilDispatch;
    const wchar_t* characterName;
    const wchar_t* friendName;       // "" when none
    const wchar_t* guildMemberName;  // "" when none
};
unsigned PersonGetCount();
bool     PersonGet(unsigned index, PersonNotification* out);
// Records dispatched since the context was made (for the tests).
unsigned PersonGetDispatched();
