// The guild client's requests (client messages 177 to 189): each carries the
// caller's tag first and is guarded by the player's rank, compared as a
// signed number; a refusal broadcasts UI_MSG_GUILD_NOTICE {tag, code} and
// sends nothing.
#include "vx/guild/cli/guclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/str.h"

#include <string.h>

using namespace IGuildCli;

namespace {

// The name is the only payload; what it refers to depends on the message id.
struct MsgTagName {  // 177, 178, 182, 184, 187
    uint32_t msgId;
    uint32_t tag;
    wchar_t  name[20];
};
// As long as MsgTagKindText, but with the kind after the text, so the size checks would not catch
// a mix-up of the two.
struct MsgTagText {  // 179
    uint32_t msgId;
    uint32_t tag;
    wchar_t  text[32];
    uint32_t kind;
};
struct MsgTagGuid {  // 180, 181
    uint32_t msgId;
    uint32_t tag;
    uint8_t  guid[16];
    uint32_t kind;
};
// 183 sends the whole struct. 185 and 186 send only its first 8 bytes, leaving out the value.
struct MsgTagWord {  // 183, 185, 186
    uint32_t msgId;
    uint32_t tag;
    uint32_t value;
};
struct MsgTagAnnouncement {  // 188
    uint32_t msgId;
    uint32_t tag;
    wchar_t  text[256];
};
struct MsgTagKindText {  // 189
    uint32_t msgId;
    uint32_t tag;
    uint32_t kind;
    wchar_t  text[32];
};

// With two-byte characters, 177 is 4 + 4 + 20 * 2 = 48 bytes.
static_assert(sizeof(MsgTagName) == 48, "message 177");
static_assert(sizeof(MsgTagText) == 76, "message 179");
static_assert(sizeof(MsgTagGuid) == 28, "message 180");
static_assert(sizeof(MsgTagAnnouncement) == 520, "message 188");
static_assert(sizeof(MsgTagKindText) == 76, "message 189");

// Uses the same UI message as server message 305, so a listener matches local refusals and server
// replies by tag in the same way.
void Notice(uint32_t tag, uint32_t result) {
    UiMsgGuildNotice msg = { tag, result };
    UiMsgBroadcast<UI_MSG_GUILD_NOTICE>(&msg);
}

// The rank test: at least `rank`, or exactly it.
bool RankAllows(uint32_t tag, int32_t rank, bool exact = false) {
    int32_t own = (int32_t)Ctx()->rank;
    // With an own rank of 5, a test for 4 passes and an exact test for 4 fails. After leaving a
    // guild the rank is 0, which fails the tests for 4 and 5 used below.
    if (exact ? own == rank : own >= rank)
        return true;
    Notice(tag, GUILD_RESULT_RANK);
    return false;
}

bool SendName(uint32_t msgId, const wchar_t* name, uint32_t tag) {
    // The empty braces zero the name, so the characters after its end are defined when the whole
    // struct is sent. A null name is sent as an empty one.
    MsgTagName msg = { msgId, tag, {} };
    StrCopy(msg.name, name ? name : L"", 20);
    Send(sizeof(msg), &msg);
    return true;
}

// The caller supplies the rank needed for its kind: 5 for kind 0 and 4 for kinds 1 and 2.
bool SendText(const wchar_t* text, uint32_t tag, uint32_t kind, int32_t rank) {
    if (!RankAllows(tag, rank))
        return false;
    MsgTagText msg = { 179, tag, {}, kind };
    StrCopy(msg.text, text ? text : L"", 32);
    Send(sizeof(msg), &msg);
    return true;
}

bool SendKindText(const wchar_t* text, uint32_t tag, uint32_t kind) {
    if (!RankAllows(tag, 4))
        return false;
    MsgTagKindText msg = { 189, tag, kind, {} };
    StrCopy(msg.text, text ? text : L"", 32);
    Send(sizeof(msg), &msg);
    return true;
}

// No rank is needed, as the player answers as the one invited. The server gets the guild's guid
// and the kind, not the local index. The invitation stays in the table; server message 291 removes
// it.
bool InviteAnswer(uint32_t msgId, uint32_t index, uint32_t tag) {
    const GuildInvite* invite = GuildCliInviteGet(index);
    if (!invite) {
        Notice(tag, GUILD_RESULT_NO_INVITE);
        return false;
    }
    MsgTagGuid msg = { msgId, tag, {}, invite->kind };
    memcpy(msg.guid, invite->guid, 16);
    Send(sizeof(msg), &msg);
    return true;
}

// The byte count decides whether the value goes out: 12 includes it, 8 stops after the tag.
bool SendWord(uint32_t msgId, uint32_t tag, uint32_t value, uint32_t bytes) {
    MsgTagWord msg = { msgId, tag, value };
    Send(bytes, &msg);
    return true;
}

}  // namespace

// A refused rank test ends the expression, so nothing is sent and the caller gets false.
bool GuildCliRequest177(const wchar_t* name, uint32_t tag) {
    return RankAllows(tag, 5) && SendName(177, name, tag);
}

// The exact test: a rank above 5 would be refused too, unlike in GuildCliRequest177.
bool GuildCliRequest178(const wchar_t* name, uint32_t tag) {
    return RankAllows(tag, 5, true) && SendName(178, name, tag);
}

bool GuildCliSendText0(const wchar_t* text, uint32_t tag) { return SendText(text, tag, 0, 5); }
bool GuildCliSendText1(const wchar_t* text, uint32_t tag) { return SendText(text, tag, 1, 4); }
bool GuildCliSendText2(const wchar_t* text, uint32_t tag) { return SendText(text, tag, 2, 4); }

bool GuildCliInviteAnswer1(uint32_t index, uint32_t tag) { return InviteAnswer(180, index, tag); }
bool GuildCliInviteAnswer2(uint32_t index, uint32_t tag) { return InviteAnswer(181, index, tag); }

bool GuildCliRequest182(const wchar_t* name, uint32_t tag) {
    return RankAllows(tag, 4) && SendName(182, name, tag);
}

bool GuildCliRequest183(uint32_t value, uint32_t tag) {
    return RankAllows(tag, 5) && SendWord(183, tag, value, 12);
}

bool GuildCliRequest184(const wchar_t* name, uint32_t tag) {
    return RankAllows(tag, 4) && SendName(184, name, tag);
}

// Open to any rank.
bool GuildCliRequest185(uint32_t tag) { return SendWord(185, tag, 0, 8); }

// Refused for the guild that leads the alliance. This returns false without a notice, so the
// caller has to react to the result itself.
bool GuildCliRequest186(uint32_t tag) {
    return Ctx()->ownGuildId != GuildCliGetAllianceLeader() && SendWord(186, tag, 0, 8);
}

bool GuildCliRequest187(const wchar_t* name, uint32_t tag) {
    return RankAllows(tag, 4) && SendName(187, name, tag);
}

// A null text is sent as an empty one. The local copy is not touched here; it changes when server
// message 302 arrives.
bool GuildCliSetAnnouncement(const wchar_t* text, uint32_t tag) {
    if (!RankAllows(tag, 4))
        return false;
    MsgTagAnnouncement msg = { 188, tag, {} };
    StrCopy(msg.text, text ? text : L"", 256);
    Send(sizeof(msg), &msg);
    return true;
}

// Sends message 189, which needs rank 4 even for kind 0, whereas GuildCliSendText0 asks for 5.
bool GuildCliSendKindText0(const wchar_t* text, uint32_t tag) { return SendKindText(text, tag, 0); }
bool GuildCliSendKindText2(const wchar_t* text, uint32_t tag) { return SendKindText(text, tag, 2); }
