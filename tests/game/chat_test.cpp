// The chat line's client end: the comm client through the game protocol's
// codec (message 98 out, 261 in, login message 17 forwarded through the
// login protocol's codec), the login server's chat events 45 to 50 as the
// login connection posts them, and the chat edit line's lasting state.
#include "gameharness.h"

#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctchatlinks.h"
#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctsocial.h"
#include "vx/chat/ctwhisper.h"
#include "vx/comm/commcli.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/net/cli/gcapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"

#include <map>
#include <string.h>

using namespace game;

namespace chat_test {

using Events = std::vector<std::string>;

// ---- The login protocol's server side, for message 17 -------------------------

const int s_loginServer = 0;
// Points at the running fixture's forwarded list between SetUp and TearDown, and is null outside a
// test. The receiver below stays registered for the whole process, so it reaches the current test
// through this pointer instead of keeping its own.
std::vector<std::wstring>* s_loginReceived;

// Reached when loginSend decodes a message on the server channel. The id is copied out with memcpy
// because msg carries no alignment promise, and the text is read from byte 4 up to its terminator.
// Ids other than 17 are accepted and ignored.
int LoginServerReceives(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    if (id == 17 && s_loginReceived)
        s_loginReceived->push_back((const wchar_t*)((const uint8_t*)msg + 4));
    return 1;
}

// The catalog outlives a single fixture, so the static flag keeps the second and later SetUp calls
// from registering the module and its peer again. The peer is identified by the address of
// s_loginServer, which loginSend must pass when it acquires the server channel.
void RegisterLoginProtocol() {
    static bool done;
    if (done)
        return;
    done = true;
    MsgCatalogRegister(MSG_MODULE_AUTH);
    MsgCatalogRegisterPeer(MSG_MODULE_AUTH, &s_loginServer, LoginServerReceives);
}

// ---- The fixture ---------------------------------------------------------------------

class ChatTest : public GameTest {
protected:
    // The order matters. s_current is set first because the link lambdas capture nothing and find
    // the fixture through it. The fake links and the frame come next, so that they are in place
    // when ChatStartup runs, and events is cleared last so that a test does not see what startup
    // recorded.
    void SetUp() override {
        GameTest::SetUp();
        s_current = this;
        RegisterLoginProtocol();
        s_loginReceived = &forwarded;
        m_comm.gameSend = [](uint32_t bytes, const void* msg) {
            // The client's side of the game protocol encodes it as it goes out.
            MsgChannel* client = MsgChannelAcquire(0, nullptr, nullptr);
            s_current->wire.push_back(agt::EncodeWith(client, msg, bytes));
            MsgChannelRelease(client);
        };
        // Runs the message through both halves of the login codec. Decoding on the server channel
        // hands the result to LoginServerReceives, so forwarded holds what survived encoding and
        // not the struct the client passed in.
        m_comm.loginSend = [](uint32_t bytes, const void* msg) {
            MsgChannel* client = MsgChannelAcquire(GC_PROTOCOL_AUTH, nullptr, nullptr);
            MsgChannel* server = MsgChannelAcquire(GC_PROTOCOL_AUTH, &s_loginServer, nullptr);
            agt::DecodeWith(server, agt::EncodeWith(client, msg, bytes));
            MsgChannelRelease(server);
            MsgChannelRelease(client);
        };
        // LinksSet gives back the table that was installed before, which TearDown puts back. The
        // table is a member and not a local because it has to stay alive as long as it is
        // installed.
        m_previousComm = LinksSet<CommCliLinks>(&m_comm);
        // flags is a set, so count gives exactly 1 for a preference that a test inserted and 0
        // otherwise.
        m_social.prefGetFlag = [](unsigned pref) -> uint32_t { return s_current->flags.count(pref); };
        m_social.prefGetChatFilterLevel = []() { return 2u; };
        // The word filter: "Grim" is masked anywhere, a line with "zorp" suppressed.
        m_social.filterApply = [](wchar_t* text, unsigned level) {
            EXPECT_EQ(level, 2u);
            // An empty text is how the filter reports suppression. Once the first unit is zero the
            // search for "Grim" below finds nothing, so a suppressed line stays empty.
            if (wcsstr(text, L"zorp"))
                text[0] = 0;
            // Overwrites four units in place, the length of "Grim", so the text keeps its length:
            // "Grim news" becomes "---- news". Only the first occurrence is masked.
            if (wchar_t* at = wcsstr(text, L"Grim"))
                wmemset(at, L'-', 4);
        };
        // Id 0 stands for "no such player", so tests must give their players ids other than 0.
        m_social.playerFindByName = [](const wchar_t* name) -> uint32_t {
            auto it = s_current->players.find(name);
            return it != s_current->players.end() ? it->second : 0;
        };
        // Null means that the player has no name yet. The returned pointer belongs to the map
        // entry and holds only while that entry is unchanged.
        m_social.playerGetContactName = [](uint32_t playerId) -> const wchar_t* {
            auto it = s_current->contactNames.find(playerId);
            return it != s_current->contactNames.end() ? it->second.c_str() : nullptr;
        };
        m_social.missionGetPlayerId = []() { return s_current->selfPlayer; };
        m_social.partyHasPlayer = [](uint32_t playerId) {
            for (const PartyPlayer& p : s_current->party)
                if (p.playerId == playerId)
                    return true;
            return false;
        };
        m_social.partyGetPlayer = [](unsigned index) -> const PartyPlayer* {
            return index < s_current->party.size() ? &s_current->party[index] : nullptr;
        };
        // category is written only when the name is found; on false the caller's value is left as
        // it was.
        m_social.friendFind = [](const wchar_t* name, uint32_t* category) {
            for (const Contact& c : s_current->contacts)
                if (c.name == name) {
                    *category = c.category;
                    return true;
                }
            return false;
        };
        // The cursor is a plain index into contacts, starting at 0 and moved on only when a
        // contact is returned. At the end the outputs are left untouched. The name points into the
        // vector's own string, so contacts must not change during a walk.
        m_social.friendGetNext = [](uint32_t* cursor, uint32_t* status, const wchar_t** name) {
            if (*cursor >= s_current->contacts.size())
                return false;
            const Contact& c = s_current->contacts[(*cursor)++];
            *status = c.status;
            *name = c.name.c_str();
            return true;
        };
        m_social.tradeIsPartnerName = [](const wchar_t* name) { return s_current->tradePartner == name; };
        m_social.guildGetOwnName = []() -> const wchar_t* {
            return s_current->ownName.empty() ? nullptr : s_current->ownName.c_str();
        };
        m_social.guildMemberGetNext = [](uint32_t* cursor) -> const GuildMember* {
            return *cursor < s_current->guild.size() ? &s_current->guild[(*cursor)++] : nullptr;
        };
        // Only ids whose first byte is 7 are known, which lets a test pick a hit or a miss by
        // changing one byte. "Quillon" and its terminator take 8 of the 20 units.
        m_social.loginFindEntryName = [](const uint8_t id[16], wchar_t (&name)[20]) {
            if (id[0] != 7)
                return false;
            wcscpy(name, L"Quillon");
            return true;
        };
        m_social.loginRelogin = []() { s_current->events.push_back("relogin"); };
        m_social.soundPlay = [](uint32_t fileId, uint32_t flags) {
            s_current->events.push_back("sound " + std::to_string(fileId) + " " + std::to_string(flags));
        };
        // Tells the chat's two handlers apart by address and records who was registered or
        // removed, so tests can check the order of the calls. Nothing is really registered; Post
        // calls the handlers directly.
        m_social.eventListen = [](EventHandler handler, bool on) {
            std::string who = handler == ChatLogOnLoginEvent ? "whispers" : handler == ChatEditOnEvent ? "edit" : "?";
            s_current->events.push_back((on ? "listen " : "unlisten ") + who);
        };
        m_previousSocial = LinksSet<ChatSocialLinks>(&m_social);
        // This frame stands in for the interface: it subscribes to the three messages the chat
        // sends out, and Proc turns them into entries that tests can compare.
        m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
        for (uint32_t msgId : { UI_MSG_CHAT_LINE, UI_MSG_SERVER_EVENT_NOTICE, UI_MSG_CHAT_NAME_SET })
            FrameMsgSubscribe(m_frame, msgId);
        // The chat log with this module's handlers; the events are handed to
        // them here, as there is no event context to register with.
        m_chat = { [](uint32_t commType, const wchar_t* text) { CommCliPrintCoded(commType, text); }, nullptr,
                   ChatEditStartup, ChatEditShutdown };
        m_previousChat = LinksSet<ChatLinks>(&m_chat);
        CommCliMsgRegister();
        CommCliClearHistory();
        ChatStartup();
        events.clear();
    }

    // Undoes SetUp with the chat going down first, while the fakes it may call are still
    // installed. s_current is cleared only after the old links are back, since the lambdas use it
    // without a null check.
    void TearDown() override {
        ChatShutdown();
        // Tests count on names being off at their start, as the whisper partner test checks with
        // its first call.
        ChatEditDisableNames();
        LinksSet<ChatLinks>(m_previousChat);
        CommCliClearHistory();
        CommCliMsgUnregister();
        FrameDestroy(m_frame);
        LinksSet<ChatSocialLinks>(m_previousSocial);
        LinksSet<CommCliLinks>(m_previousComm);
        s_loginReceived = nullptr;
        s_current = nullptr;
        GameTest::TearDown();
    }

    // Messages are copied into the fixture because the payload is not known to outlive the call.
    // Besides its own list, a message also adds a short entry to events, which is what shows the
    // order between lines, sounds and name broadcasts.
    static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
        if (!s_current)
            return 0;
        if (hdr->msgId == UI_MSG_CHAT_LINE) {
            const UiMsgChatLine* line = (const UiMsgChatLine*)payload;
            s_current->lines.push_back({ line->channel, line->codedText });
            s_current->events.push_back("line " + std::to_string(line->channel));
        } else if (hdr->msgId == UI_MSG_SERVER_EVENT_NOTICE) {
            const UiMsgServerEventNotice* m = (const UiMsgServerEventNotice*)payload;
            // The entry spells out both reserved words and shown, so "notice 0 0 1" also proves
            // that the reserved words were sent as zero.
            s_current->events.push_back("notice " + std::to_string(m->reserved[0]) + " " + std::to_string(m->reserved[1]) +
                                        " " + std::to_string(m->shown));
        } else if (hdr->msgId == UI_MSG_CHAT_NAME_SET) {
            const UiMsgChatNameSet* m = (const UiMsgChatNameSet*)payload;
            // The length is passed explicitly because the set holds several names with a
            // terminator after each; a copy up to the first terminator would keep only the first
            // name.
            s_current->nameSets.push_back(std::wstring(m->names ? m->names : L"", m->units));
            s_current->events.push_back("names");
        }
        return 1;
    }

    // An event 35 as the login connection posts it, to the chat's handler.
    void Post(uint32_t code, const std::vector<uint8_t>& body) {
        // Builds one block with the EventAppMessage header first and the body right behind it, the
        // header carrying the code and the body's size. Malformed cases are made by passing a
        // short body, so the size in the header still matches the bytes that follow.
        std::vector<uint8_t> data(sizeof(EventAppMessage) + body.size());
        EventAppMessage head = { code, 0, (uint32_t)body.size() };
        memcpy(data.data(), &head, sizeof(head));
        // An empty vector may return a null data pointer, which must not go to memcpy even for
        // zero bytes.
        if (!body.empty())
            memcpy(data.data() + sizeof(head), body.data(), body.size());
        // Both handlers get the same stop word and have to leave it at 0. A handler that set it
        // would keep the event from later listeners.
        uint32_t stop = 0;
        EVENT_INFO info = { 0, EVENT_APP_MESSAGE, (uint32_t)data.size(), &stop, nullptr };
        ChatLogOnLoginEvent(&info, data.data());
        ChatEditOnEvent(&info, data.data());
        EXPECT_EQ(stop, 0u) << "the friend list sees the same events";
    }
    static void PutWord(std::vector<uint8_t>* out, uint32_t word) {
        out->insert(out->end(), (const uint8_t*)&word, (const uint8_t*)&word + 4);
    }
    // Writes exactly room units of 16 bits, filling up with zeros. "Orrin" in 20 units is 5
    // letters and 15 zeros. A text of room units or more is cut and gets no terminator, which is
    // how a caller can build an unterminated field.
    static void PutUnits(std::vector<uint8_t>* out, const wchar_t* text, unsigned room) {
        for (unsigned i = 0; i < room; ++i) {
            uint16_t unit = i < wcslen(text) ? (uint16_t)text[i] : 0;
            out->insert(out->end(), (const uint8_t*)&unit, (const uint8_t*)&unit + 2);
        }
    }
    // Code 45: value, the name's 20 units, the text with its terminator and a spare unit.
    void Whisper(const wchar_t* sender, const wchar_t* text, uint32_t value = 0) {
        std::vector<uint8_t> body;
        PutWord(&body, value);
        PutUnits(&body, sender, 20);
        PutUnits(&body, text, (unsigned)wcslen(text) + 2);
        Post(45, body);
    }
    // Code 46: the record of GcServerText.
    void ChatResult(uint32_t result, uint32_t value, const wchar_t* text1, const wchar_t* text2 = L"") {
        GcServerText record = {};
        record.value[0] = result;
        record.value[1] = value;
        wcscpy(record.text[0], text1);
        wcscpy(record.text[1], text2);
        Post(46, std::vector<uint8_t>((const uint8_t*)&record, (const uint8_t*)&record + sizeof(record)));
    }
    static std::vector<uint8_t> Word(uint32_t word) {
        std::vector<uint8_t> body;
        PutWord(&body, word);
        return body;
    }

    // Hands over the events so far and starts afresh, dropping the printed lines as well. Check
    // lines before calling it. wire, forwarded and nameSets are not touched and keep growing until
    // a test clears them.
    Events Take() {
        Events out;
        out.swap(events);
        lines.clear();
        return out;
    }

    struct Line {
        uint32_t     channel;
        std::wstring coded;
    };
    struct Contact {
        std::wstring name;
        uint32_t     category;
        uint32_t     status;
    };

    // What the servers were sent, the lines printed and what else happened.
    std::vector<std::vector<uint8_t>> wire;
    // The texts of message 17 as the login server's side decoded them, in order of arrival.
    std::vector<std::wstring>         forwarded;
    std::vector<Line>                 lines;
    std::vector<std::wstring>         nameSets;
    Events                            events;
    // The neighbours' answers.
    std::set<unsigned>                     flags;
    std::map<std::wstring, uint32_t>       players;
    std::map<uint32_t, std::wstring>       contactNames;
    uint32_t                               selfPlayer = 0;
    std::vector<PartyPlayer>               party;
    std::vector<Contact>                   contacts;
    std::wstring                           tradePartner;
    std::wstring                           ownName;
    std::vector<GuildMember>               guild;

    // The fixture now running. Proc returns early when it is null, but the link lambdas do not
    // check, so they may run only between SetUp and TearDown.
    static ChatTest* s_current;

private:
    CommCliLinks           m_comm = {};
    const CommCliLinks*    m_previousComm = nullptr;
    ChatLinks              m_chat = {};
    const ChatLinks*       m_previousChat = nullptr;
    ChatSocialLinks        m_social = {};
    const ChatSocialLinks* m_previousSocial = nullptr;
    FrameId                m_frame = 0;
};

ChatTest* ChatTest::s_current;

// Starts at position from within unit and wraps around, so texts made with different offsets can
// be told apart. Repeat(L"0123456789", 19, 16) starts at 16 % 10 = 6 and gives
// "6789012345678901234".
std::wstring Repeat(const wchar_t* unit, unsigned count, unsigned from = 0) {
    std::wstring s;
    for (unsigned i = 0; i < count; ++i)
        s += unit[(from + i) % wcslen(unit)];
    return s;
}

// Builds the coded text expected for a line with two string parameters, mostly 1645 with sender
// and text. The closing 0 ends the parameter list and must stay.
std::wstring Literal2(uint32_t textId, const wchar_t* a, const wchar_t* b) {
    return TextEncodeParams(textId, TEXT_PARAM_STR1, a, TEXT_PARAM_STR1 + 1, b, 0);
}

// ---- The comm client ------------------------------------------------------------------

// Message 98 on the wire: u16 id, u32 target, u16 length, the units.
TEST_F(ChatTest, ALongLineGoesOutCutWhileItsHistorySlotKeepsItWhole) {
    // 200 units, longer than the 137 that go out, so the sent text and the stored one must differ.
    std::wstring line = Repeat(L"abcdefghij", 200);
    CommCliSendChat(line.c_str(), 4321);
    ASSERT_EQ(wire.size(), 1u);
    const std::vector<uint8_t>& bytes = wire[0];
    // 2 + 4 + 2 + 274 = 282 bytes. It is an ASSERT because the reads below index into the buffer
    // at fixed offsets.
    ASSERT_EQ(bytes.size(), 2u + 4 + 2 + 137 * 2);
    uint16_t id, length;
    uint32_t target;
    memcpy(&id, &bytes[0], 2);
    memcpy(&target, &bytes[2], 4);
    memcpy(&length, &bytes[6], 2);
    EXPECT_EQ(id, 98u);
    EXPECT_EQ(target, 4321u);
    EXPECT_EQ(length, 137u);
    std::wstring sent;
    // The units are put together from two bytes, low byte first, instead of being copied into
    // wchar_t, whose size is not 16 bits on every platform.
    for (unsigned i = 0; i < length; ++i)
        sent += (wchar_t)(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8);
    EXPECT_EQ(sent, line.substr(0, 137));
    EXPECT_EQ(std::wstring(CommCliGetHistory(0)), line);
    // The server's side of the game protocol takes it.
    MsgChannel* server = MsgChannelAcquire(0, agt::ServerSide(), nullptr);
    agt::DecodeWith(server, bytes);
    MsgChannelRelease(server);
}

// The game server names a slot (message 261 through the codec); the slot's
// text goes to the login server as message 17, cut to the 255 units its
// field holds (the encoder would end the program on a longer one).
TEST_F(ChatTest, MessageTwoSixtyOneForwardsTheNamedSlotCutToTheLoginField) {
    // Seventeen sends into sixteen slots. Length and starting digit change with i, so a slot's
    // text shows which send filled it: the last, i = 16, wraps to slot 0 with 3 + 16 = 19 units
    // starting at digit 6. The long line that follows lands in slot 1.
    for (unsigned i = 0; i < 17; ++i)
        CommCliSendChat(Repeat(L"0123456789", 3 + i, i).c_str(), 0);
    std::wstring long300 = Repeat(L"xyz", 300);
    CommCliSendChat(long300.c_str(), 0);  // slot 1
    Send(MsgBuilder(261).U32(0));
    Send(MsgBuilder(261).U32(1));
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(forwarded[0], Repeat(L"0123456789", 19, 16)) << "the 17th send replaced slot 0";
    EXPECT_EQ(forwarded[1], long300.substr(0, 255));
    // The cut is made on the way out; forwarding must not shorten the stored line.
    EXPECT_EQ(std::wstring(CommCliGetHistory(1)), long300);

    // Slots 16 and beyond, and empty slots, do nothing.
    Send(MsgBuilder(261).U32(16));
    // The largest slot number would pass a signed upper bound check as -1, so it is tried besides
    // 16, the first one out of range.
    Send(MsgBuilder(261).U32(0xFFFFFFFF));
    CommCliClearHistory();
    Send(MsgBuilder(261).U32(0));
    EXPECT_EQ(forwarded.size(), 2u);
    // These requests are ignored silently, unlike the refused login events, which leave a log
    // line.
    EXPECT_EQ(Log(), "");
}

TEST_F(ChatTest, ClearingStartsAtSlotZeroAgainWhileFreeingKeepsTheNextSlot) {
    for (const wchar_t* text : { L"one", L"two", L"three" })
        CommCliSendChat(text, 0);
    // Three lines fill slots 0 to 2. Freeing empties the slots but leaves the next position at 3,
    // so "four" lands there. Clearing also moves the position back, so "five" lands in slot 0.
    CommCliFreeHistory();
    for (uint32_t slot = 0; slot < COMM_HISTORY_SLOTS; ++slot)
        EXPECT_EQ(CommCliGetHistory(slot), nullptr);
    CommCliSendChat(L"four", 0);
    EXPECT_EQ(std::wstring(CommCliGetHistory(3)), L"four");
    CommCliClearHistory();
    CommCliSendChat(L"five", 0);
    EXPECT_EQ(std::wstring(CommCliGetHistory(0)), L"five");
}

TEST_F(ChatTest, PrintedLinesNamePlayersAndRefuseBrokenTextsAndChannels) {
    Send(charmsg::PlayerName(5, L"Brannoc"));
    // The coded text carries only the id 5. The name has to be put in when the line is printed,
    // which is why the player's name is sent first and why the check on coded itself expects no
    // name.
    std::wstring coded = TextEncodeParams(1645, TEXT_PARAM_SUBST1, 5, 0);
    EXPECT_TRUE(CommCliPrintCoded(COMM_TYPE_WHISPER, coded.c_str()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, COMM_TYPE_WHISPER);
    EXPECT_NE(lines[0].coded.find(L"Brannoc"), std::wstring::npos) << "player 5's name in place of its id";
    EXPECT_EQ(coded.find(L"Brannoc"), std::wstring::npos);
    Take();

    // A text cut inside a parameter, and a channel past the last.
    std::wstring broken = coded.substr(0, coded.size() - 1);
    EXPECT_FALSE(CommCliPrintCoded(0, broken.c_str()));
    // COMM_TYPES is the first channel out of range, 15 as the log line shows. The text is intact
    // here, so the channel alone causes the refusal.
    EXPECT_FALSE(CommCliPrintCoded(COMM_TYPES, coded.c_str()));
    EXPECT_FALSE(CommCliPrintCoded(0xFFFFFFFF, coded.c_str()));
    EXPECT_TRUE(Take().empty());
    std::string log = Log();
    EXPECT_NE(log.find("comm type 15 ignored"), std::string::npos) << log;
}

// Two codes may share a text, as 2 and 118 do, and a code without a text gives 0. Code 119 makes
// sure that the neighbour of a known code is not caught with it.
TEST_F(ChatTest, ResultCodesMapToTheirTextIds) {
    static const uint32_t cases[][2] = {
        { 2, 1646 }, { 118, 1646 }, { 23, 501 }, { 65, 1924 }, { 123, 1294 }, { 231, 83574 },
        { 1, 0 },    { 0, 0 },      { 119, 0 },  { 0xFFFFFFFF, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommCliGetErrorTextId(c[0]), c[1]) << "code " << c[0];
}

// ---- Whispers --------------------------------------------------------------------------

TEST_F(ChatTest, AWhisperRingsForANewSenderAndAgainAfterThreeQuietMinutes) {
    ChatLogEnableWhispers();
    ChatEditEnableNames();
    Take();
    Whisper(L"Orrin", L"hello");
    EXPECT_EQ(Take(), (Events{ "sound 152357 64", "names", "line 14" }));
    // 179 seconds is just inside the three minutes, so Orrin's next line comes without a sound,
    // while Maelis rings as a new sender. The later step of 181 seconds is just past the limit.
    TimeAdvance(179000);
    Whisper(L"Orrin", L"still there?");
    Whisper(L"Maelis", L"hi");
    EXPECT_EQ(Take(), (Events{ "line 14", "sound 152357 64", "names", "line 14" }));
    TimeAdvance(181000);
    Whisper(L"Orrin", L"again");
    // Orrin rings again, but there is no "names" entry because he is already a known partner.
    // events is read directly here since Take would also drop the line checked below.
    EXPECT_EQ(events, (Events{ "sound 152357 64", "line 14" }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].coded, Literal2(1645, L"Orrin", L"again"));
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Orrin");
}

TEST_F(ChatTest, WhispersBeforeThePlayerIsPlacedAreHeldInOrderAndBounded) {
    Whisper(L"Orrin", L"first");
    Whisper(L"Maelis", L"second");
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ChatWhisperHeldCount(), 2u);
    // Enabling prints the held whispers at once, oldest first; only then can "third" print
    // directly. If the order were reversed, a new whisper would appear before older ones.
    ChatLogEnableWhispers();
    Whisper(L"Orrin", L"third");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].coded, Literal2(1645, L"Orrin", L"first"));
    EXPECT_EQ(lines[1].coded, Literal2(1645, L"Maelis", L"second"));
    EXPECT_EQ(lines[2].coded, Literal2(1645, L"Orrin", L"third"));
    Take();

    // Held again from log-out; a flood keeps the newest CHAT_WHISPERS_HELD.
    ChatLogHoldWhispers();
    // Six more than the limit, with their numbers as text. Whispers 0 to 5 are dropped, so the
    // first line shown afterwards is "6".
    for (unsigned i = 0; i < CHAT_WHISPERS_HELD + 6; ++i)
        Whisper(L"Orrin", std::to_wstring(i).c_str());
    EXPECT_EQ(ChatWhisperHeldCount(), CHAT_WHISPERS_HELD);
    EXPECT_NE(Log().find("whispers held, the oldest dropped"), std::string::npos);
    ChatLogEnableWhispers();
    ASSERT_EQ(lines.size(), CHAT_WHISPERS_HELD);
    EXPECT_EQ(lines[0].coded, Literal2(1645, L"Orrin", L"6"));
    EXPECT_EQ(ChatWhisperHeldCount(), 0u);

    // Destroying the log frees what it holds, unshown.
    Take();
    // With whispers held again, "lost" waits inside the log. After destroying and creating the
    // log, enabling has nothing to print, which shows that held whispers do not carry over.
    ChatLogHoldWhispers();
    Whisper(L"Orrin", L"lost");
    ChatLogDestroy();
    ChatLogCreate();
    ChatLogEnableWhispers();
    EXPECT_TRUE(lines.empty());
}

TEST_F(ChatTest, FriendsOnlyWhispersComeFromThePartyFriendsAndTheTradePartner) {
    flags.insert(CHAT_PREF_FLAG_WHISPER_FRIENDS_ONLY);
    // Tamsin is allowed through two steps: her name gives player id 12, and that id is found in
    // the party. She has no contact entry, so no other rule lets her in.
    players[L"Tamsin"] = 12;
    party.push_back(PartyPlayer{ 12, 0, 1 });
    contacts = { { L"Ivo", 1, 1 }, { L"Sorrel", 2, 1 }, { L"Wend", 3, 1 }, { L"Pell", 4, 1 }, { L"Brisk", 4, 1 } };
    tradePartner = L"Pell";
    ChatLogEnableWhispers();
    static const struct {
        const wchar_t* sender;
        bool           shown;
    } cases[] = {
        { L"Tamsin", true },   // party member, no contact
        { L"Ivo", true },      // friend
        { L"Sorrel", false },  // ignored
        { L"Wend", true },     // first local category
        { L"Pell", true },     // second local category, the trade partner
        { L"Brisk", false },   // second local category, no trade
        { L"Stranger", false },
    };
    for (const auto& c : cases) {
        Whisper(c.sender, L"psst");
        EXPECT_EQ(lines.size(), c.shown ? 1u : 0u) << Narrow(c.sender);
        if (!c.shown) {
            // A refused whisper must leave no trace at all; a sound or a new reply name would
            // still tell the player that someone wrote.
            EXPECT_TRUE(events.empty()) << Narrow(c.sender) << ": no sound, no reply name";
        }
        Take();
    }
    flags.clear();
    Whisper(L"Stranger", L"psst");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ChatTest, TheWordFilterDropsSuppressedWhispersButNeverMasksTheSender) {
    ChatLogEnableWhispers();
    ChatEditEnableNames();
    Take();
    Whisper(L"Orrin", L"a zorp line");
    // The sender's name goes through the filter too: a suppressed name drops the whisper even
    // though its text is fine. For a name that is merely masked, the unmasked form is what gets
    // printed and remembered, as Grimwald shows.
    Whisper(L"zorpman", L"fine line");
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
    Whisper(L"Grimwald", L"Grim news");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].coded, Literal2(1645, L"Grimwald", L"---- news"));
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Grimwald");
}

TEST_F(ChatTest, ChatResultsPrintTheirTextsAndActOnTheirCodes) {
    ChatEditEnableNames();
    Take();
    ChatResult(2, 0, L"Orrin", L"hi there");  // the echo of the player's own whisper
    EXPECT_EQ(Take(), (Events{ "names", "line 10" }));
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Orrin");

    // Code 118 prints two lines: first text 1917 with the name, then its result text 1646 with the
    // number and both strings, the second one empty. The name also becomes the one to reply to.
    ChatResult(118, 3, L"Maelis");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].coded, std::wstring(TextEncodeParams(1917, TEXT_PARAM_STR1, L"Maelis", 0)));
    EXPECT_EQ(lines[1].coded, std::wstring(TextEncodeParams(1646, TEXT_PARAM_NUM1, 3, TEXT_PARAM_STR1, L"Maelis",
                                                            TEXT_PARAM_STR1 + 1, L"", 0)));
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Maelis");
    Take();

    // Code 123 starts a new login and prints nothing, although the result table has a text id for
    // it.
    ChatResult(123, 0, L"");
    EXPECT_EQ(Take(), (Events{ "relogin" }));
    ChatResult(231, 0, L"");
    EXPECT_EQ(Take(), (Events{ "notice 0 0 1", "line 10" }));
    // Code 1 maps to text id 0, so neither a line nor a reply name comes of it, even with a name
    // in the record.
    ChatResult(1, 0, L"Orrin");
    EXPECT_TRUE(Take().empty()) << "a result without a text prints nothing";
}

TEST_F(ChatTest, LoginNoticesPrintByTheirCodes) {
    Post(47, Word(0));
    EXPECT_TRUE(Take().empty());
    Post(47, Word(5));
    EXPECT_EQ(events, (Events{ "line 13" }));
    EXPECT_EQ(lines[0].coded, std::wstring(TextEncode(1925)));
    Take();

    std::vector<uint8_t> entry(16, 0);
    entry[0] = 7;
    Post(48, entry);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].coded, std::wstring(TextEncodeParams(1891, TEXT_PARAM_STR1, L"Quillon", 0)));
    Take();
    entry[0] = 8;
    Post(48, entry);
    EXPECT_TRUE(Take().empty()) << "no such entry";

    // Code 49: the result, then the text from byte 44.
    auto reply = [this](uint32_t result, const wchar_t* text) {
        // The result takes 4 bytes and the resize adds 40 zero bytes, so the text starts at byte
        // 44. Result 0 prints text 1890, result 2 the text 1646, and result 1 nothing, so three
        // replies leave two lines.
        std::vector<uint8_t> body = Word(result);
        body.resize(44);
        PutUnits(&body, text, (unsigned)wcslen(text) + 1);
        Post(49, body);
    };
    reply(0, L"Vexholm Keep");
    reply(2, L"Orrin");
    reply(1, L"nothing");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].coded, std::wstring(TextEncodeParams(1890, TEXT_PARAM_STR1, L"Vexholm Keep", 0)));
    EXPECT_EQ(lines[1].coded, std::wstring(TextEncodeParams(1646, TEXT_PARAM_STR1, L"Orrin", 0)));
    Take();

    Post(50, Word(29));
    EXPECT_EQ(Take(), (Events{ "line 10" }));
    // Value 30 prints one line more than 29: the second line is text 1926. events is compared
    // without Take because lines is still needed.
    Post(50, Word(30));
    EXPECT_EQ(events, (Events{ "line 10", "line 10" }));
    EXPECT_EQ(lines[1].coded, std::wstring(TextEncode(1926)));
    Take();

    // Codes the friend list owns are not the chat's.
    Post(38, std::vector<uint8_t>(104, 0));
    Post(51, Word(1));
    EXPECT_EQ(Take(), Events{});
}

// Records shorter than their layout, or texts that run past the record, are
// refused with a log line and change nothing.
TEST_F(ChatTest, MalformedLoginEventsAreRefused) {
    ChatLogEnableWhispers();
    std::vector<uint8_t> unterminated = Word(0);
    PutUnits(&unterminated, L"Orrin", 20);
    // Adds six letters and no terminator after a complete name field, 4 + 40 + 12 = 56 bytes. The
    // record is long enough, so only the search for the terminator can refuse it.
    for (char c : std::string("no end"))
        unterminated.insert(unterminated.end(), { (uint8_t)c, 0 });
    std::vector<uint8_t> noText = Word(0);
    PutUnits(&noText, L"Orrin", 20);
    std::vector<uint8_t> shortReply = Word(0);
    shortReply.resize(44);
    // One message for each Post below. The sizes sit at the edge: 44 bytes end exactly where the
    // text of codes 45 and 49 would begin, and 2055, 3 and 15 are one byte short of the record,
    // the word and the entry id.
    static const char* const logged[] = {
        "event 45 of 0 bytes too short", "event 45 text not terminated", "event 45 of 44 bytes too short",
        "event 46 of 2055 bytes", "event 47 of 3 bytes too short", "event 48 of 15 bytes too short",
        "event 49 of 44 bytes too short", "event 50 of 0 bytes too short",
    };
    Post(45, {});
    Post(45, unterminated);
    Post(45, noText);
    Post(46, std::vector<uint8_t>(sizeof(GcServerText) - 1, 0));
    Post(47, { 1, 0, 0 });
    Post(48, std::vector<uint8_t>(15, 7));
    Post(49, shortReply);
    Post(50, {});
    EXPECT_TRUE(Take().empty());
    std::string log = Log();
    for (const char* text : logged)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

// ---- The chat edit line ---------------------------------------------------------------

TEST_F(ChatTest, TheHistoryKeepsFiftyLinesAndBrowsesBetweenItsEnds) {
    for (unsigned i = 1; i <= 51; ++i)
        ChatEditHistoryAdd(std::to_wstring(i).c_str());
    std::wstring shown;
    // More steps back than there are lines. Going past the oldest returns it again and not null,
    // so the edit line keeps showing "2".
    for (unsigned i = 0; i < 60; ++i)
        shown = ChatEditHistoryPrev();
    EXPECT_EQ(shown, L"2") << "line 1 is gone; browsing stops at the oldest";
    for (unsigned i = 3; i <= 51; ++i) {
        const wchar_t* next = ChatEditHistoryNext();
        ASSERT_TRUE(next);
        EXPECT_EQ(std::wstring(next), std::to_wstring(i));
    }
    // Going past the newest line gives null, unlike the other end.
    EXPECT_EQ(ChatEditHistoryNext(), nullptr);
    ChatEditHistoryReset();
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"51");
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"50");
}

TEST_F(ChatTest, ARecalledLineSentUnchangedIsNotAddedTwiceButATypedOneIs) {
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    EXPECT_EQ(ChatEditHistoryNext(), nullptr);
    ChatEditHistoryReset();
    ChatEditHistoryAdd(L"hail");
    ChatEditHistoryAdd(L"well met");
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"well met");
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"hail");
    // The line equals the one the browsing position stands on, so nothing is added and the
    // position stays. The next step forward therefore still reaches "well met".
    ChatEditHistoryAdd(L"hail");  // recalled and sent again
    EXPECT_EQ(std::wstring(ChatEditHistoryNext()), L"well met");
    EXPECT_EQ(ChatEditHistoryNext(), nullptr) << "still two lines";
    ChatEditHistoryReset();
    // After the reset no line counts as recalled, so the same text is added although it equals the
    // newest line. The history is now "hail", "well met", "well met".
    ChatEditHistoryAdd(L"well met");  // typed afresh
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"well met");
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"well met");
    EXPECT_EQ(std::wstring(ChatEditHistoryPrev()), L"hail");
}

TEST_F(ChatTest, WhisperPartnersKeepTheEightMostRecent) {
    ChatEditAddWhisperName(L"Orrin");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr) << "names are off until the game view exists";
    ChatEditEnableNames();
    const wchar_t* names[] = { L"A1", L"B2", L"C3", L"D4", L"E5", L"F6", L"G7", L"H8", L"I9" };
    for (const wchar_t* name : names)
        ChatEditAddWhisperName(name);
    ASSERT_FALSE(nameSets.empty());
    std::wstring expected;
    // Walks from I9 down to B2, eight names with the newest first. A1 at index 0 is the ninth and
    // is missing, and so is Orrin, who was added while names were off.
    for (int i = 8; i >= 1; --i) {
        std::wstring coded = TextEncodeParams(8, TEXT_PARAM_STR1, names[i], 0);
        expected += coded + L'\0';
    }
    EXPECT_EQ(nameSets.back(), expected) << "A1 replaced by I9, most recent first";
    Take();
    // Take does not empty nameSets, so it is cleared by hand.
    nameSets.clear();
    ChatEditAddWhisperName(L"C3");
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"C3");
    EXPECT_TRUE(Take().empty()) << "a repeated partner moves to the front without a rebuild";
}

TEST_F(ChatTest, TheNameSetListsPartnersPartyContactsAndGuildOnline) {
    ownName = L"Selda";
    selfPlayer = 3;
    // Only player 4 gets into the set from here: 3 is the player's own id, 5 differs from the
    // others in its last field and is left out despite having a name, and 6 has no contact name.
    party = { { 3, 0, 1 }, { 4, 0, 1 }, { 5, 0, 0 }, { 6, 0, 1 } };
    contactNames = { { 3, L"Selda" }, { 4, L"Tamsin [VX]" }, { 5, L"Hidden" } };  // 6 not named yet
    contacts = { { L"Ivo", 1, 1 }, { L"Sleeper", 1, 0 }, { L"Selda", 1, 1 } };
    GuildMember online = {}, offline = {}, self = {};
    wcscpy(online.characterName, L"Garrow");
    online.online = 1;
    wcscpy(offline.characterName, L"Absent");
    wcscpy(self.characterName, L"Selda");
    self.online = 1;
    guild = { online, offline, self };
    ChatEditEnableNames();
    ChatEditAddWhisperName(L"Orrin");
    // The player's own name is placed in all four sources, as partner, party member, contact and
    // guild member, and must be left out of each. A name that passed one of them would show up in
    // the expected string.
    ChatEditAddWhisperName(L"Selda");
    ASSERT_FALSE(nameSets.empty());
    std::wstring expected;
    for (const wchar_t* name : { L"Orrin", L"Tamsin", L"Ivo", L"Garrow" })
        expected += std::wstring(TextEncodeParams(8, TEXT_PARAM_STR1, name, 0)) + L'\0';
    EXPECT_EQ(nameSets.back(), expected);
    TArray<wchar_t> set;
    ChatEditGetNameSet(&set);
    EXPECT_EQ(std::wstring(set.Ptr(), set.Count()), expected);

    // Unchanged sources broadcast nothing; a contact event rebuilds.
    Take();
    ChatEditRebuildNames();
    EXPECT_TRUE(Take().empty());
    // Sleeper goes from status 0 to 2 and so joins the set. Without a real change the rebuild
    // started by code 44 would broadcast nothing, as the step before shows.
    contacts[1].status = 2;
    Post(44, std::vector<uint8_t>(100, 0));
    EXPECT_EQ(Take(), (Events{ "names" }));

    // Disabled names keep the set as it was.
    ChatEditDisableNames();
    // The source is emptied before the rebuild, so a rebuild that ran in spite of disabled names
    // would change the set.
    contacts.clear();
    ChatEditRebuildNames();
    ChatEditGetNameSet(&set);
    EXPECT_NE(std::wstring(set.Ptr(), set.Count()), L"");
}

TEST_F(ChatTest, ANameCopiesItsLeadingWordsWithoutASuffix) {
    // size counts the terminator, so 5 leaves room for 4 units: "Ann  Lee" gives "Ann " with its
    // blank, and size 1 gives an empty text. Leading white space is skipped, a part starting with
    // a bracket ends the name, and blanks before that end are dropped.
    static const struct {
        const wchar_t* source;
        unsigned       size;
        const wchar_t* copied;
    } cases[] = {
        { L"Ann  Lee", 5, L"Ann " },
        { L"   [VX] Ann", 20, L"" },
        { L"Ann Lee (dead)", 20, L"Ann Lee" },
        { L"\t Ann\nLee [VX]", 20, L"Ann\nLee" },
        { L"Ann Lee   ", 20, L"Ann Lee" },
        { L"Annabel", 4, L"Ann" },
        { L"Ann", 1, L"" },
        { L"", 8, L"" },
    };
    for (const auto& c : cases) {
        wchar_t dest[32];
        // The fill makes sure that a terminator found in dest was written by the call.
        wmemset(dest, L'#', 32);
        ChatNameCopy(dest, c.source, c.size);
        EXPECT_EQ(std::wstring(dest), c.copied) << Narrow(c.source) << " into " << c.size;
    }
}

TEST_F(ChatTest, FragmentsOutliveTheWindowAndStartupWipesEverything) {
    TArray<wchar_t> text;
    // Starts at 7, a value the call would not return by itself, so reading 0 afterwards proves
    // that it was written even with no fragment stored.
    uint32_t hadFocus = 7;
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(std::wstring(text.Ptr()), L"");
    EXPECT_EQ(hadFocus, 0u);
    ChatEditSetMessageFragment(L"half a thou", 1);
    ChatEditSetWhisperNameFragment(L"Orr", 0);
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(std::wstring(text.Ptr()), L"half a thou");
    // The count includes the terminator: 11 units of text and one more.
    EXPECT_EQ(text.Count(), 12u);
    EXPECT_EQ(hadFocus, 1u);
    ChatEditGetWhisperNameFragment(&text, &hadFocus);
    EXPECT_EQ(std::wstring(text.Ptr()), L"Orr");
    EXPECT_EQ(hadFocus, 0u);

    ChatEditEnableNames();
    ChatEditAddWhisperName(L"Orrin");
    ChatEditHistoryAdd(L"line");
    Take();
    // Startup is called a second time on filled state. Emptying the name set is broadcast, and the
    // handler is removed before it is added again, so a repeated startup does not leave it
    // registered twice.
    ChatEditStartup();
    EXPECT_EQ(Take(), (Events{ "names", "unlisten edit", "listen edit" }));
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(std::wstring(text.Ptr()), L"");
}

}  // namespace chat_test
