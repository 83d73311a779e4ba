// The friend list's operations, its answers from the login server (event
// 35) and its getters.
#include "vx/friend/friendtable.h"

#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/text/text.h"

#include <string.h>

using namespace IFriend;

namespace {

// Chat channel handed to commPrintCoded when the server refuses an add, remove or move.
constexpr uint32_t COMM_TYPE_FRIEND = 7;  // the chat channel of a refused request

// Event 35 records of the login connection (names in 20 units, maybe
// unterminated: they are copied bounded).
enum : uint32_t {
    CODE_FRIEND         = 38,
    CODE_FRIEND_RENAME  = 39,
    CODE_FRIEND_MAP     = 40,
    CODE_FRIEND_STATUS  = 44,
};
// Used for adds, category changes and removals alike. A non-zero result means the request was
// refused, and then only friendName is used, as the parameter of the error text.
struct EventFriend {  // 38
    uint32_t result;
    uint32_t category;
    uint8_t  guid[FRIEND_GUID_BYTES];
    wchar_t  characterName[FRIEND_NAME_CHARS];
    wchar_t  friendName[FRIEND_NAME_CHARS];
};
struct EventRename {  // 39
    uint32_t result;
    uint8_t  guid[FRIEND_GUID_BYTES];
    wchar_t  friendName[FRIEND_NAME_CHARS];
};
// Carries no GUID, so the contact can only be found by its friend name.
struct EventMap {  // 40
    wchar_t  friendName[FRIEND_NAME_CHARS];
    uint32_t mapId;
    uint32_t unused[3];
};
struct EventStatus {  // 44
    uint8_t  guid[FRIEND_GUID_BYTES];
    wchar_t  friendName[FRIEND_NAME_CHARS];
    wchar_t  characterName[FRIEND_NAME_CHARS];
    uint32_t status;
};
// Body copies sizeof(T) raw bytes over these structs, so their layout is the wire layout. With
// 2-byte units and a 16-byte GUID, code 38 is 4 + 4 + 16 + 40 + 40 = 104 bytes; a reordered or
// widened field would shift everything after it.
static_assert(sizeof(EventFriend) == 104 && sizeof(EventRename) == 60 && sizeof(EventMap) == 56 &&
                  sizeof(EventStatus) == 100,
              "event 35 records of the friend list");

// The table lives as long as the program; made on first use so that its
// arrays never depend on the order of start-up initialisers.
FriendTable& TableObject() {
    static FriendTable s_table;
    return s_table;
}

// Local contacts are added, moved between the local categories and removed in the table alone,
// with no request to the server.
bool IsLocal(uint32_t category) { return category == FRIEND_CATEGORY_LOCAL1 || category == FRIEND_CATEGORY_LOCAL2; }

// Categories 0 to 2 travel as they are; every other value as 3, so the
// local ones never reach the server.
uint32_t WireCategory(uint32_t category) { return category <= FRIEND_CATEGORY_IGNORED ? category : 3; }
// Bounds the status in both directions: the player's own before it is sent and a contact's when it
// arrives.
uint32_t WireStatus(uint32_t status) { return status < FRIEND_STATUSES ? status : FRIEND_STATUS_UNKNOWN; }

// The record already holds the new values when this runs, so callers must save the old category
// and status before they touch the node. The message lives on this stack frame, so a handler must
// not keep its address.
void BroadcastChanged(const FriendNode* node, uint32_t oldCategory, uint32_t oldStatus) {
    UiMsgFriendChanged msg = { &node->record, oldCategory, oldStatus };
    UiMsgBroadcast<UI_MSG_FRIEND_CHANGED>(&msg);
}

void RemoveWithMessage(FriendNode* node) {
    // The id is read first because the node must not be used once Remove has run; the message
    // therefore carries the id and not the record.
    uint32_t id = node->record.friendId;
    Table().Remove(id);
    UiMsgBroadcast<UI_MSG_FRIEND_REMOVED>({ id });
}

// A name field of a record: at most 19 units, terminated.
void CopyName(wchar_t (&out)[FRIEND_NAME_CHARS], const wchar_t* field) {
    // One unit longer than the field and zeroed, so a field that fills all 20 units still ends in
    // a terminator at raw[20]. StrCopy then cuts it to 19 units plus its own terminator.
    wchar_t raw[FRIEND_NAME_CHARS + 1] = {};
    memcpy(raw, field, FRIEND_NAME_CHARS * sizeof(wchar_t));
    StrCopy(out, raw, FRIEND_NAME_CHARS);
}

// Applies the server's verdict on an add, move or removal. The contact is looked up by friend name
// if there is one, otherwise by GUID; a known one is updated or removed, an unknown one is added
// if the category allows it.
void OnFriendAnswer(const EventFriend& e) {
    wchar_t friendName[FRIEND_NAME_CHARS], characterName[FRIEND_NAME_CHARS];
    CopyName(friendName, e.friendName);
    CopyName(characterName, e.characterName);
    if (e.result) {
        // A code without a text prints nothing, but the failure message below still goes out so
        // that the UI learns the request is over.
        if (uint32_t textId = LinksGet<FriendLinks>().commErrorTextId(e.result))
            LinksGet<FriendLinks>().commPrintCoded(COMM_TYPE_FRIEND, TextEncodeParams(textId, TEXT_PARAM_STR1, friendName, 0));
        UiMsgBroadcast<UI_MSG_FRIEND_REQUEST_FAILED>();
        return;
    }
    // 3 and above: the category is left as it is.
    const uint32_t category = e.category <= FRIEND_CATEGORY_IGNORED ? e.category : FRIEND_CATEGORIES;
    // A zero GUID means the record names none, and the one already stored is then kept.
    const bool hasGuid = !GuidIsZero(e.guid);
    FriendTable& table = Table();
    // An answer by id (remove, or a move between server categories) carries
    // the GUID and no friend name.
    FriendNode* node = friendName[0] ? table.FindByName(friendName) : hasGuid ? table.FindByGuid(e.guid) : nullptr;
    if (node) {
        // Saved before the setters below overwrite them; BroadcastChanged reports both.
        const uint32_t oldCategory = node->record.category, oldStatus = node->record.status;
        table.SetCharacterName(node, characterName);
        if (hasGuid)
            table.SetGuid(node, e.guid);
        if (category == FRIEND_CATEGORY_NONE) {
            RemoveWithMessage(node);
            return;
        }
        // FRIEND_CATEGORIES stands for "no change" here: an answer with category 3 was mapped to
        // it above, so only names and GUID are updated. A local category can never be set from an
        // answer.
        if (category < FRIEND_CATEGORIES)
            table.SetCategory(node, category);
        BroadcastChanged(node, oldCategory, oldStatus);
        return;
    }
    // The contact is not in the table, so a removal has nothing to remove and a category of 3 or
    // above gives nothing to file it under.
    if (category == FRIEND_CATEGORY_NONE || category >= FRIEND_CATEGORIES)
        return;
    if (!friendName[0]) {
        LogMsg(LOG_WARNING, "Friend: add of category %u without a friend name", category);
        return;
    }
    // The record carries no status, so the contact starts as unknown until a status record (code
    // 44) names it.
    FriendNode* added = table.Add(category, FRIEND_STATUS_UNKNOWN, e.guid, friendName, characterName);
    UiMsgBroadcast<UI_MSG_FRIEND_ADDED>(&added->record);
}

// Renames the contact with this GUID if the server agreed. The result message goes out in every
// case, also on refusal or when no contact matches, so whoever asked always gets an answer.
void OnRenameAnswer(const EventRename& e) {
    wchar_t friendName[FRIEND_NAME_CHARS];
    CopyName(friendName, e.friendName);
    FriendTable& table = Table();
    if (!e.result && friendName[0] && !GuidIsZero(e.guid)) {
        if (FriendNode* node = table.FindByGuid(e.guid)) {
            // An unchanged name skips the change message; the result message still follows.
            if (StrCmp(node->record.friendName, friendName)) {
                // Contacts are found by friend name, so two must not share one. The entry that
                // holds the new name gives way before this one takes it.
                if (FriendNode* other = table.FindByName(friendName))
                    RemoveWithMessage(other);
                const uint32_t oldCategory = node->record.category, oldStatus = node->record.status;
                table.SetFriendName(node, friendName);
                BroadcastChanged(node, oldCategory, oldStatus);
            }
        }
    }
    UiMsgFriendRenameResult msg = { friendName, e.result };
    UiMsgBroadcast<UI_MSG_FRIEND_RENAME_RESULT>(&msg);
}

void OnMap(const EventMap& e) {
    wchar_t friendName[FRIEND_NAME_CHARS];
    CopyName(friendName, e.friendName);
    FriendNode* node = friendName[0] ? Table().FindByName(friendName) : nullptr;
    if (!node)
        return;
    uint32_t mapId = e.mapId;
    // The record goes out to callers through the getters, so a map number outside the table of
    // missions is replaced by 0 before it is stored.
    if (mapId >= MISSIONS) {
        LogMsg(LOG_WARNING, "Friend: map %u of a contact is not a map", mapId);
        mapId = 0;
    }
    node->record.mapId = mapId;
    // Category and status did not change, so the current values are passed as the old ones.
    BroadcastChanged(node, node->record.category, node->record.status);
}

// Updates a contact found by friend name; a status for a name not in the table is dropped and
// never adds an entry.
void OnStatus(const EventStatus& e) {
    wchar_t friendName[FRIEND_NAME_CHARS], characterName[FRIEND_NAME_CHARS];
    CopyName(friendName, e.friendName);
    CopyName(characterName, e.characterName);
    FriendTable& table = Table();
    FriendNode* node = friendName[0] ? table.FindByName(friendName) : nullptr;
    if (!node)
        return;
    const uint32_t oldCategory = node->record.category, oldStatus = node->record.status;
    node->record.status = WireStatus(e.status);
    table.SetCharacterName(node, characterName);
    if (!GuidIsZero(e.guid))
        table.SetGuid(node, e.guid);
    BroadcastChanged(node, oldCategory, oldStatus);
}

// Copies a record out of the event into a typed local. A longer record is accepted and its tail
// ignored; a shorter one is refused whole, so a code 38 body of 100 bytes is logged and dropped
// because 104 are needed.
template <class T> bool Body(uint32_t bytes, const uint8_t* body, T* out) {
    if (bytes < sizeof(T)) {
        LogMsg(LOG_WARNING, "Friend: event record of %u bytes, %u expected", bytes, (unsigned)sizeof(T));
        return false;
    }
    MemCopy(out, body, sizeof(T));
    return true;
}

}  // namespace

FriendTable& IFriend::Table() { return TableObject(); }


// ---- Life ------------------------------------------------------------------------

void FriendStartup() {
    // The table is emptied before listening starts, so that records arriving from then on are not
    // wiped.
    Table().Reset();
    LinksGet<FriendLinks>().eventListen(true);
}

void FriendShutdown() {
    // Order matters: the status goes out first, then listening stops, and only then is the table
    // emptied, so that no late record fills it again.
    FriendSetPlayerStatus(0);
    LinksGet<FriendLinks>().eventListen(false);
    Table().Reset();
}

// Empties the table only; nothing is sent to the server and listening goes on.
void FriendClear() { Table().Reset(); }

// ---- The player's changes ----------------------------------------------------------

void FriendAdd(const wchar_t* characterName, const wchar_t* friendName, uint32_t category) {
    ASSERT(characterName && *characterName);
    ASSERT(friendName && *friendName);
    // Repeats the asserts so that an empty name is turned away even where ASSERT does not stop the
    // program.
    if (!characterName || !*characterName || !friendName || !*friendName)
        return;
    if (IsLocal(category)) {
        // Cut to the stored length before the lookup: a 25-unit name is kept as 19 units, and
        // searching for the full one would miss the existing entry and add a duplicate.
        wchar_t name[FRIEND_NAME_CHARS];
        StrCopy(name, friendName, FRIEND_NAME_CHARS);
        if (Table().FindByName(name))
            return;
        static const uint8_t s_noGuid[FRIEND_GUID_BYTES] = {};
        FriendNode* node = Table().Add(category, 1, s_noGuid, name, characterName);
        UiMsgBroadcast<UI_MSG_FRIEND_ADDED>(&node->record);
        return;
    }
    // Nothing changes in the table yet; the contact appears when OnFriendAnswer handles the
    // server's answer.
    LinksGet<FriendLinks>().requestAdd(characterName, friendName, WireCategory(category));
}

void FriendRemove(uint32_t friendId) {
    FriendNode* node = Table().Get(friendId);
    if (!node)
        return;
    if (IsLocal(node->record.category)) {
        RemoveWithMessage(node);
        return;
    }
    // A server contact stays in the table until the answer with FRIEND_CATEGORY_NONE removes it.
    LinksGet<FriendLinks>().requestById(node->record.guid, node->record.characterName, FRIEND_CATEGORY_NONE);
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendNode* node = Table().Get(friendId);
    if (!node)
        return;
    // Done at once for local and server contacts alike, without waiting for an answer or sending a
    // message of its own.
    if (category == FRIEND_CATEGORY_IGNORED)
        node->record.mapId = 0;
    if (IsLocal(node->record.category) && IsLocal(category)) {
        // Between the two local categories: the server would answer category
        // 3, which adds nothing, and the entry would be lost.
        const uint32_t oldCategory = node->record.category, oldStatus = node->record.status;
        Table().SetCategory(node, category);
        BroadcastChanged(node, oldCategory, oldStatus);
        return;
    }
    if (IsLocal(node->record.category)) {
        // The server's answer adds the contact back under its category.
        LinksGet<FriendLinks>().requestAdd(node->record.characterName, node->record.friendName, WireCategory(category));
        // Must follow the request, which reads both names out of this node.
        RemoveWithMessage(node);
        return;
    }
    // The entry keeps its old category until the answer arrives. A local target category travels
    // as 3.
    LinksGet<FriendLinks>().requestById(node->record.guid, node->record.characterName, WireCategory(category));
}

void FriendRename(uint32_t friendId, const wchar_t* friendName) {
    FriendNode* node = Table().Get(friendId);
    ASSERT(friendName && *friendName);
    if (!node || !friendName || !*friendName)
        return;
    // Contacts of other categories, the local ones included, are skipped silently. The stored name
    // changes only in OnRenameAnswer.
    if (node->record.category == FRIEND_CATEGORY_FRIEND || node->record.category == FRIEND_CATEGORY_IGNORED)
        LinksGet<FriendLinks>().requestRename(node->record.guid, friendName);
}

void FriendSetPlayerStatus(uint32_t status) {
    ASSERT(status < FRIEND_STATUSES);
    Table().ownStatus = status;
    LinksGet<FriendLinks>().sendStatus(WireStatus(status));
}

uint32_t FriendGetPlayerStatus() { return Table().ownStatus; }

// ---- Getters -----------------------------------------------------------------------

const FriendRecord* FriendGet(uint32_t friendId) {
    // The pointer leads into the table itself: it shows later changes and must not be kept past
    // the contact's removal or a Reset. The same holds for the other getters that return a record.
    FriendNode* node = Table().Get(friendId);
    return node ? &node->record : nullptr;
}

// The caller owns the cursor and passes the same one on each call until null marks the end.
const FriendRecord* FriendGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    FriendNode* node = Table().Next(cursor);
    return node ? &node->record : nullptr;
}

const FriendRecord* FriendFindByName(const wchar_t* friendName) {
    if (!friendName)
        return nullptr;
    FriendNode* node = Table().FindByName(friendName);
    return node ? &node->record : nullptr;
}

const FriendRecord* FriendFindByCharacterName(const wchar_t* characterName) {
    if (!characterName)
        return nullptr;
    FriendNode* node = Table().FindByCharacterName(characterName);
    return node ? &node->record : nullptr;
}

const FriendRecord* FriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]) {
    if (!guid)
        return nullptr;
    FriendNode* node = Table().FindByGuid(guid);
    return node ? &node->record : nullptr;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT(category < FRIEND_CATEGORIES);
    return category < FRIEND_CATEGORIES ? Table().CategoryCount(category) : 0;
}

// Matches the character name, not the friend name. A null or unknown name counts as not ignored.
bool FriendIsIgnored(const wchar_t* characterName) {
    const FriendRecord* record = FriendFindByCharacterName(characterName);
    return record && record->category == FRIEND_CATEGORY_IGNORED;
}

// ---- The login server's answers ------------------------------------------------------

void FriendOnEvent(const EVENT_INFO* info, const void* data) {
    EventAppMessage head;
    const uint8_t* body;
    // Only messages with key 0 belong here; the rest are left alone, as are codes the switch does
    // not name.
    if (!EventAppMessageParse(info, data, &head, &body) || head.key != 0)
        return;
    switch (head.code) {
        case CODE_FRIEND: {
            EventFriend e;
            if (Body(head.bytes, body, &e))
                OnFriendAnswer(e);
            break;
        }
        case CODE_FRIEND_RENAME: {
            EventRename e;
            if (Body(head.bytes, body, &e))
                OnRenameAnswer(e);
            break;
        }
        case CODE_FRIEND_MAP: {
            EventMap e;
            if (Body(head.bytes, body, &e))
                OnMap(e);
            break;
        }
        case CODE_FRIEND_STATUS: {
            EventStatus e;
            if (Body(head.bytes, body, &e))
                OnStatus(e);
            break;
        }
        default: break;
    }
}
