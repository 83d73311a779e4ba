// The web link: a text button that opens the encyclopaedia page of a thing
// of the game (a quest, a guild, a place, a skill, a profession's skills) or
// any page of the URL table, with the page's host in its tool tip.  The
// addresses come from UiWebLinkBuildAddress, which also serves windows that
// only need the address.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// What a link leads to.
enum : uint32_t {
    UI_WEBLINK_URL        = 0,  // a URL id, 1 to URL_IDS - 1
    UI_WEBLINK_QUEST      = 1,  // a challenge id
    UI_WEBLINK_GUILD      = 2,  // a guild name
    UI_WEBLINK_MAP        = 3,  // a map id and its mission map
    UI_WEBLINK_SKILL      = 4,  // a skill id
    UI_WEBLINK_PROFESSION = 5,  // a profession id
    UI_WEBLINK_TYPES      = 6,  // none
};
constexpr uint32_t UI_WEBLINK_CHALLENGES = 1440;
// A guild name is at most as long as the guild records hold it.
constexpr unsigned UI_WEBLINK_GUILD_NAME_MAX = 31;
constexpr unsigned UI_WEBLINK_TITLE_CHARS = 256;
// Room for the longest address: the encyclopaedia's site and path, and the
// longest title escaped ("Guild:" and a longest name of 9 characters a unit).
constexpr unsigned UI_WEBLINK_SITE_CHARS = 64;
constexpr unsigned UI_WEBLINK_URL_CHARS = 384;
static_assert(UI_WEBLINK_SITE_CHARS + 8 + 9 * UI_WEBLINK_GUILD_NAME_MAX + 1 <= UI_WEBLINK_URL_CHARS,
              "a longest guild name's address fits");

struct UiWebLinkTarget {
    uint32_t       type;        // UI_WEBLINK_*
    uint32_t       value;       // URL id, challenge, map, skill or profession
    uint32_t       missionMap;  // UI_WEBLINK_MAP: MISSION_MAP_OUTPOST or MISSION_MAP_GAME
    const wchar_t* guildName;   // UI_WEBLINK_GUILD
};

// The page title (empty for a URL id).  Values past their tables are the
// caller's fault (an assertion); a guild name, which comes from the server,
// that is empty or longer than UI_WEBLINK_GUILD_NAME_MAX is refused with a
// log line.  False and an empty title when refused.
bool UiWebLinkBuildTitle(const UiWebLinkTarget& target, wchar_t* title, unsigned chars);
// The whole address of the target, never cut: false and an empty address
// when refused or when it does not fit in chars.
bool UiWebLinkBuildAddress(const UiWebLinkTarget& target, wchar_t* address, unsigned chars);
// What the tip shows of an address: without a leading "http://", and only
// the host of an encyclopaedia address.
void UiWebLinkTipText(const wchar_t* address, wchar_t* text, unsigned chars);

// Control messages of the web link.  Every setter lets the link open its
// page again (notification UI_WEBLINK_NOTIFY_AVAILABLE with 1 when it could
// not) and renews the tip; a refused guild name leaves a link that opens
// nothing (the notification with 0).
constexpr uint32_t UI_WEBLINK_MSG_SET_URL = 70;         // payload: the URL id
constexpr uint32_t UI_WEBLINK_MSG_SET_QUEST = 71;       // payload: the challenge id
constexpr uint32_t UI_WEBLINK_MSG_SET_GUILD = 72;       // payload: const wchar_t* name
constexpr uint32_t UI_WEBLINK_MSG_SET_MAP = 73;         // payload: const UiWebLinkMap*
constexpr uint32_t UI_WEBLINK_MSG_SET_SKILL = 74;       // payload: the skill id
constexpr uint32_t UI_WEBLINK_MSG_SET_PROFESSION = 75;  // payload: the profession id
constexpr uint32_t UI_WEBLINK_MSG_GET_LABEL = 76;       // payload: TArray<wchar_t>* out
constexpr uint32_t UI_WEBLINK_MSG_GET_AVAILABLE = 77;   // payload: uint32_t* out
constexpr uint32_t UI_WEBLINK_MSG_SET_LABEL = 78;       // payload: const wchar_t* coded label
struct UiWebLinkMap {
    uint32_t mapId;
    uint32_t missionMap;
};
constexpr uint32_t UI_WEBLINK_NOTIFY_AVAILABLE = 6;  // data: 1 the page opens, 0 not
constexpr uint32_t UI_WEBLINK_NOTIFY_DECODED = 7;    // data: the label's decode key
// Frame style: 8 units taller than the label.
constexpr uint32_t UI_WEBLINK_STYLE_TALL = 0x1000;
constexpr int32_t  UI_WEBLINK_CHILD_LABEL = 0;

// Starts as a link to the game's site (URL id 4) labelled with text 3.
int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
