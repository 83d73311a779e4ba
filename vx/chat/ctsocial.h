// What the whisper handler and the chat edit line ask of their neighbours
// (preferences, the word filter, the character, party, mission, friend,
// trade and guild clients, the login connection, sound and the event
// system), through one table: the program row (ctsocialprogram.cpp) binds
// what exists and answers as an empty world for the rest; tests put a
// recording table in its place (base/rtl/links.h).
#pragma once

#include "base/rtl/links.h"

#include "engine/event/event.h"

#include <stdint.h>

struct PartyPlayer;
struct GuildMember;

struct ChatSocialLinks {
    // Preferences: a flag preference and the chat filter level (0 off).
    uint32_t (*prefGetFlag)(unsigned pref);
    unsigned (*prefGetChatFilterLevel)();
    // The word filter, in place; an emptied text was suppressed.
    void (*filterApply)(wchar_t* text, unsigned level);
    // The character client: a player id by exact name (0 none), a player's
    // contact name (null none); the mission client's own player id.
    uint32_t (*playerFindByName)(const wchar_t* name);
    const wchar_t* (*playerGetContactName)(uint32_t playerId);
    uint32_t (*missionGetPlayerId)();
    // The player's own party: its players (null past the end).
    bool (*partyHasPlayer)(uint32_t playerId);
    const PartyPlayer* (*partyGetPlayer)(unsigned index);
    // The friend list: the category of a contact by character name (false:
    // no such contact) and the contacts in order (false past the last; the
    // cursor starts at 0).
    bool (*friendFind)(const wchar_t* characterName, uint32_t* category);
    bool (*friendGetNext)(uint32_t* cursor, uint32_t* status, const wchar_t** characterName);
    // The trade session: whether the name is the current partner's.
    bool (*tradeIsPartnerName)(const wchar_t* name);
    // The guild client: the player's own name there (null none) and its
    // members in order (null past the last; the cursor starts at 0).
    const wchar_t* (*guildGetOwnName)();
    const GuildMember* (*guildMemberGetNext)(uint32_t* cursor);
    // The login connection: the first name of the stored entry with this id
    // (false: none), and a new login with the stored account.
    bool (*loginFindEntryName)(const uint8_t id[16], wchar_t (&name)[20]);
    void (*loginRelogin)();
    // A sound of the archive.
    void (*soundPlay)(uint32_t fileId, uint32_t flags);
    // The client context's event 35 handlers.
    void (*eventListen)(EventHandler handler, bool on);
};

template <> const ChatSocialLinks TLinks<ChatSocialLinks>::program;
