// The friend list's links in the program: the login connection's friend
// transactions and status message, the comm client's printed line and
// error texts, and the event system.
#include "vx/friend/friendapi.h"

#include "vx/comm/commcli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcworld.h"

#include "engine/event/event.h"

namespace {

void RequestAdd(const wchar_t* characterName, const wchar_t* friendName, uint32_t wireCategory) {
    GcFriendRequest(characterName, friendName, wireCategory);
}
void RequestById(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* characterName, uint32_t wireCategory) {
    GcFriendRequestById(guid, characterName, wireCategory);
}
void RequestRename(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* friendName) {
    GcFriendRename(guid, friendName);
}
void SendStatus(uint32_t wireStatus) { GcSetFriendStatus(wireStatus); }
void CommPrint(uint32_t channel, const wchar_t* text) { CommCliPrintCoded(channel, text); }
void EventListen(bool on) {
    if (on)
        EventRegister(EVENT_APP_MESSAGE, FriendOnEvent, 0);
    else
        EventUnregister(EVENT_APP_MESSAGE, FriendOnEvent);
}

}  // namespace

template <> const FriendLinks TLinks<FriendLinks>::program = {
    .requestAdd = RequestAdd,
    .requestById = RequestById,
    .requestRename = RequestRename,
    .sendStatus = SendStatus,
    .commPrintCoded = CommPrint,
    .commErrorTextId = CommCliGetErrorTextId,
    .eventListen = EventListen,
};
