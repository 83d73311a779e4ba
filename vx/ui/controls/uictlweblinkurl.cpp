// The web link's page titles and addresses, apart from the control so the
// builder is fuzzed on its own.
#include "vx/ui/controls/uictlweblink.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"

namespace {

constexpr int URL_ID_WIKI = 20;
constexpr uint32_t MAP_TYPE_EXPLORABLE = 2;

// Returns false so that a refusal can empty the text and return in one statement. With no room at
// all nothing is written.
bool Empty(wchar_t* text, unsigned chars) {
    if (chars)
        text[0] = 0;
    return false;
}

// A name longer than the records hold, or none, comes from a bad message.
bool GuildTitle(const wchar_t* name, wchar_t* title, unsigned chars) {
    // A null name counts as length 0, so it is refused together with an empty one. 31 units pass,
    // 32 do not.
    const unsigned length = name ? StrLen(name) : 0;
    if (!length || length > UI_WEBLINK_GUILD_NAME_MAX) {
        LogMsg(LOG_WARNING, "Web link: guild name of %u units refused", length);
        return Empty(title, chars);
    }
    const int written = StrPrintf(title, chars, L"Guild:%s", name);
    // A count reaching chars - 1 is treated as cut, since a shortened name would lead to another
    // guild's page. The longest title, 6 + 31 = 37 units, is far below the 256 that
    // UiWebLinkBuildAddress gives. The subtraction needs chars above 0, which UiWebLinkBuildTitle
    // checks.
    if (written < 0 || (unsigned)written >= chars - 1)
        return Empty(title, chars);
    // "Guild:Red Fox" becomes "Guild:Red_Fox"; other characters stay as they are.
    for (wchar_t* c = title; *c; ++c)
        if (*c == L' ')
            *c = L'_';
    return true;
}

// A title naming a thing by its number, below its table's end.
bool Numbered(uint32_t value, uint32_t limit, const char* check, const wchar_t* format, wchar_t* title,
              unsigned chars) {
    // The limit itself is refused: quest 1439 gives "Lookup:Quest_1439", 1440 asserts.
    if (!ALWAYS_TEXT(value < limit, check))
        return false;
    StrPrintf(title, chars, format, value);
    return true;
}

}  // namespace

bool UiWebLinkBuildTitle(const UiWebLinkTarget& target, wchar_t* title, unsigned chars) {
    if (!ALWAYS(title) || !ALWAYS(chars))
        return false;
    // Emptied before the switch, so the checks below can return false without clearing it again.
    title[0] = 0;
    switch (target.type) {
    case UI_WEBLINK_URL:
        // Success here means a valid id with an empty title; the address needs nothing more.
        return ALWAYS_TEXT(target.value != URL_ID_NONE, "urlId != URL_ID_NONE") &&
               ALWAYS_TEXT(target.value < (uint32_t)URL_IDS, "urlId < URL_IDS");
    case UI_WEBLINK_QUEST:
        return Numbered(target.value, UI_WEBLINK_CHALLENGES, "challengeId < CHALLENGES", L"Lookup:Quest_%u", title,
                        chars);
    case UI_WEBLINK_GUILD:
        return GuildTitle(target.guildName, title, chars);
    case UI_WEBLINK_MAP: {
        // Both values are checked before the map id is used to fetch the mission's data.
        if (!ALWAYS_TEXT(target.value < MISSIONS, "mapId < MISSIONS") ||
            !ALWAYS_TEXT(target.missionMap < MISSION_MAPS, "missionMap < MISSION_MAPS"))
            return false;
        const wchar_t* kind = L"Outpost";
        // The map type matters only for MISSION_MAP_GAME; otherwise the page is the outpost's,
        // such as "Lookup:Outpost_55".
        if (target.missionMap == MISSION_MAP_GAME)
            kind = ConstMissionGetClientData(target.value)->mapType == MAP_TYPE_EXPLORABLE ? L"Explorable" : L"Mission";
        StrPrintf(title, chars, L"Lookup:%s_%u", kind, target.value);
        return true;
    }
    case UI_WEBLINK_SKILL:
        return Numbered(target.value, CONST_SKILLS, "skillId < SKILLS", L"Lookup:Skill_%u", title, chars);
    case UI_WEBLINK_PROFESSION:
        return Numbered(target.value, CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS",
                        L"Lookup:Skills_for_profession_%u", title, chars);
    default:
        // UI_WEBLINK_TYPES, the value for no link, ends here too.
        ALWAYS_TEXT(false, "LINK_TYPES != m_linkType");
        return false;
    }
}

bool UiWebLinkBuildAddress(const UiWebLinkTarget& target, wchar_t* address, unsigned chars) {
    if (!ALWAYS(address) || !ALWAYS(chars))
        return false;
    address[0] = 0;
    wchar_t title[UI_WEBLINK_TITLE_CHARS];
    if (!UiWebLinkBuildTitle(target, title, UI_WEBLINK_TITLE_CHARS))
        return false;
    // A URL target goes to its own id with the empty title; every other type goes to the one
    // encyclopaedia id, and the title picks the page.
    const int urlId = target.type == UI_WEBLINK_URL ? (int)target.value : URL_ID_WIKI;
    if (UrlBuildWhole(urlId, title, chars, address))
        return true;
    LogMsg(LOG_WARNING, "Web link: the address of URL id %d is longer than %u characters", urlId, chars - 1);
    return false;
}

void UiWebLinkTipText(const wchar_t* address, wchar_t* text, unsigned chars) {
    if (!ALWAYS(address) || !ALWAYS(text) || !ALWAYS(chars))
        return;
    static const wchar_t SCHEME[] = L"http://";
    // The array size counts the terminator, so 8 - 1 = 7 characters are compared and skipped.
    const unsigned schemeChars = (unsigned)(sizeof(SCHEME) / sizeof(SCHEME[0]) - 1);
    if (StrCmpI(address, SCHEME, schemeChars) == 0)
        address += schemeChars;
    StrCopy(text, address, chars);
    // Cut from the whole address: the host of an encyclopaedia page.
    if (StrStr(text, L"wiki."))
        for (wchar_t* c = text; *c; ++c)
            if (*c == L'/') {
                *c = 0;
                break;
            }
}
