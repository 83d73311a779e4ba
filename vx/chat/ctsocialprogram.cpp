// The program's links of the whisper handler and the chat edit line (the
// fuzz build has a table of its own).
#include "vx/chat/ctsocial.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/sound/sndapi.h"
#include "net/login/gccharlist.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/chat/ctfilter.h"
#include "vx/friend/friendapi.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/trade/cli/trdcliapi.h"

namespace {

bool PartyHasPlayer(uint32_t playerId) { return PartyCliFindPlayer(0, playerId); }
// The count is checked first, so a caller can walk from 0 until null: with three players, index 2
// is still looked up and index 3 gives null.
const PartyPlayer* PartyPlayerAt(unsigned index) {
    return index < PartyCliGetPlayerCount(0) ? PartyCliGetPlayer(0, index) : nullptr;
}
// On a miss `category` stays as the caller set it, so the caller needs a start value of its own.
bool ContactFind(const wchar_t* characterName, uint32_t* category) {
    const FriendRecord* record = FriendFindByCharacterName(characterName);
    if (!record)
        return false;
    *category = record->category;
    return true;
}
// The cursor belongs to FriendGetNext and is passed through untouched. The name goes out as a
// pointer into the friend data, not as a copy, and past the last contact neither output is
// written.
bool ContactNext(uint32_t* cursor, uint32_t* status, const wchar_t** characterName) {
    const FriendRecord* record = FriendGetNext(cursor);
    if (!record)
        return false;
    *status = record->status;
    *characterName = record->characterName;
    return true;
}

bool EntryName(const uint8_t id[16], wchar_t (&name)[20]) {
    // One buffer serves every call, so the name has to be copied out before the next lookup
    // overwrites it.
    static GcMailRecord624 s_entry;  // large; client context only
    if (!GcGetMail(id, &s_entry))
        return false;
    StrCopy(name, s_entry.name1, 20);
    return true;
}

void Relogin() { GcLogin(nullptr, nullptr, nullptr); }

void SoundPlay(uint32_t fileId, uint32_t flags) {
    // Three units cannot hold an id such as 152357 in digits: the path is a short coded form of
    // the id, not a readable file name.
    wchar_t path[3];
    FileIdToPath(fileId, path);
    // A one-shot sound plays on after its handle is closed.
    if (HSound sound = SndPlay(path, flags))
        HandleClose(sound);
}

// Both branches must name the same event and handler, or a handler that was switched on would stay
// registered.
void EventListen(EventHandler handler, bool on) {
    if (on)
        EventRegister(EVENT_APP_MESSAGE, handler, 0);
    else
        EventUnregister(EVENT_APP_MESSAGE, handler);
}

}  // namespace

// Designated initializers have to follow the order of the members in ChatSocialLinks. A member
// left out would be null, and the whisper handler calls through the table without checking.
template <> const ChatSocialLinks TLinks<ChatSocialLinks>::program = {
    .prefGetFlag = PrefGetFlag,
    .prefGetChatFilterLevel = PrefGetChatFilterLevel,
    .filterApply = ChatFilterApply,
    .playerFindByName = CharCliPlayerFindByName,
    .playerGetContactName = CharCliPlayerGetContactName,
    .missionGetPlayerId = MissionCliGetPlayerId,
    .partyHasPlayer = PartyHasPlayer,
    .partyGetPlayer = PartyPlayerAt,
    .friendFind = ContactFind,
    .friendGetNext = ContactNext,
    .tradeIsPartnerName = TradeCliIsPartnerName,
    .guildGetOwnName = GuildCliGetOwnName,
    .guildMemberGetNext = GuildCliMemberGetNext,
    .loginFindEntryName = EntryName,
    .loginRelogin = Relogin,
    .soundPlay = SoundPlay,
    .eventListen = EventListen,
};
