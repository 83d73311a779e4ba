// The chat edit line's lasting state: sent lines, whisper partners,
// fragments and the completion names.
#include "vx/chat/ctchatedit.h"

#include "vx/chat/ctsocial.h"
#include "vx/chat/ctwhisper.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

namespace {

// Sent lines, oldest first.  The cursor is the count of lines before it
// while browsing (the line shown is the one just before it), or -1.
TArray<wchar_t*> s_history;
int              s_cursor = -1;
// Borrowed from s_history and matched by pointer, not by text, so two equal lines stay distinct.
// It must be moved or cleared whenever its line is freed.
const wchar_t*   s_current;  // the line before the cursor at the last add, or the newest line

// Whisper partners, most recent first.
TArray<wchar_t*> s_partners;

struct Fragment {
    TArray<wchar_t> text;
    uint32_t        hadFocus;
};
Fragment s_fragmentMessage;
Fragment s_fragmentWhisperName;

TArray<wchar_t> s_names;
uint32_t        s_namesEnabled;

const ChatSocialLinks& Links() { return LinksGet<ChatSocialLinks>(); }

void FreeTexts(TArray<wchar_t*>* texts) {
    // The arrays own their strings, which StrDup made, so each is freed before the pointers are
    // dropped.
    for (wchar_t* text : *texts)
        MemFree(text);
    texts->Clear();
}

void Wipe() {
    FreeTexts(&s_partners);
    FreeTexts(&s_history);
    s_cursor = -1;
    s_current = nullptr;
    s_fragmentMessage.text.Clear();
    s_fragmentWhisperName.text.Clear();
}

void SetFragment(Fragment* fragment, const wchar_t* text, uint32_t hadFocus) {
    if (NEVER(!text))
        text = L"";
    // The terminator is stored too, so even an empty line has a count of 1. A count of 0 therefore
    // means never set, or wiped, which GetFragment relies on.
    fragment->text.Assign(text, StrLen(text) + 1);
    fragment->hadFocus = hadFocus;
}

// A fragment never set (a chat window made outside the chat's start-up and
// shutdown, as a game view on its own is) reads as an empty line.
void GetFragment(const Fragment& fragment, TArray<wchar_t>* text, uint32_t* hadFocus) {
    ASSERT(text);
    ASSERT(hadFocus);
    if (!text || !hadFocus)
        return;
    if (fragment.text.Count())
        text->Assign(fragment.text.Ptr(), fragment.text.Count());
    else
        text->Assign(L"", 1);
    *hadFocus = fragment.hadFocus;
}

// Links the cursor after the current entry, or at the newest end.
void LinkCursor() {
    // With lines A, B, C and B current, the cursor becomes 2: Prev then gives B and Next gives C.
    // With no current line it stays at 3, past the newest.
    s_cursor = (int)s_history.Count();
    for (unsigned i = 0; i < s_history.Count(); ++i)
        if (s_history[i] == s_current)
            s_cursor = (int)i + 1;
}

bool IsBlank(wchar_t ch) { return ch == L' ' || (ch >= 9 && ch <= 13); }

// Encoded into one scratch array: a rebuild encodes hundreds of names.
void AddName(TArray<wchar_t>* set, TArray<wchar_t>* scratch, const wchar_t* name) {
    const wchar_t* coded = TextEncodeParamsToBuffer(scratch, CHAT_EDIT_NAME_TEXT_ID, TEXT_PARAM_STR1, name, 0);
    // Each name goes in with its terminator, making the set one run of strings laid end to end. It
    // is copied at once because the next name reuses the scratch array.
    set->AddRange(coded, StrLen(coded) + 1);
}

bool IsOwn(const wchar_t* name, const wchar_t* own) { return !StrCmp(name, own); }

}  // namespace

void ChatEditStartup() {
    Wipe();
    ChatEditRebuildNames();
    Links().eventListen(ChatEditOnEvent, false);
    Links().eventListen(ChatEditOnEvent, true);
    // Set after Wipe, which leaves both fragments with a count of 0.
    SetFragment(&s_fragmentMessage, L"", 0);
    SetFragment(&s_fragmentWhisperName, L"", 0);
}

void ChatEditShutdown() {
    Wipe();
    ChatEditRebuildNames();
    Links().eventListen(ChatEditOnEvent, false);
}

// ---- Sent lines -------------------------------------------------------------------

void ChatEditHistoryAdd(const wchar_t* text) {
    if (NEVER(!text))
        return;
    // While browsing, the line shown becomes the current one. If it is sent unchanged nothing is
    // added, and after a reset browsing resumes around it instead of at the newest end.
    s_current = s_cursor > 0 ? s_history[(unsigned)s_cursor - 1] : nullptr;
    if (s_current && !StrCmp(s_current, text))
        return;  // the recalled line sent again unchanged
    ASSERT_TEXT(*text, "length");
    s_history.Add(StrDup(text));
    if (s_history.Count() > CHAT_EDIT_HISTORY_LINES) {
        MemFree(s_history[0]);
        s_history.RemoveAt(0);
        // Removing the oldest line moves the others down by one, so the cursor follows: 5, showing
        // index 4, becomes 4, showing index 3, which is the same line.
        if (s_cursor > 0)
            --s_cursor;
    }
    // Set after the removal above, which may have freed the line s_current pointed to.
    s_current = s_history.Last();
}

const wchar_t* ChatEditHistoryPrev() {
    if (s_cursor < 0)
        LinkCursor();
    else if (s_cursor >= 2)
        --s_cursor;
    return s_cursor > 0 ? s_history[(unsigned)s_cursor - 1] : nullptr;
}

const wchar_t* ChatEditHistoryNext() {
    if (s_cursor < 0)
        LinkCursor();
    if ((unsigned)s_cursor >= s_history.Count())
        return nullptr;
    // Returns the line at the cursor and steps past it, which keeps the shown line just before the
    // cursor. At the newest end the result is null and the cursor stays.
    return s_history[(unsigned)s_cursor++];
}

void ChatEditHistoryReset() { s_cursor = -1; }

// ---- Whisper partners ---------------------------------------------------------------

void ChatEditAddWhisperName(const wchar_t* name) {
    if (NEVER(!name) || !s_namesEnabled)
        return;
    for (unsigned i = 0; i < s_partners.Count(); ++i) {
        if (StrCmp(s_partners[i], name, CHAT_NAME_CHARS))
            continue;
        // A known partner moves to the front with its string reused: A, B, C becomes C, A, B when
        // C is added. The same partners remain, so the name set is not rebuilt here.
        wchar_t* partner = s_partners[i];
        s_partners.RemoveAt(i);
        s_partners.Insert(0, partner);
        return;
    }
    // The last entry is the least recent, so it makes room for the new one.
    if (s_partners.Count() >= CHAT_EDIT_WHISPER_NAMES) {
        MemFree(s_partners.Last());
        s_partners.RemoveAt(s_partners.Count() - 1);
    }
    s_partners.Insert(0, StrDup(name));
    ChatEditRebuildNames();
}

// The list keeps ownership of the string, which lives until the partner is pushed out or the state
// is wiped.
const wchar_t* ChatEditGetLastWhisperName() { return s_partners.Count() ? s_partners[0] : nullptr; }

// ---- Fragments -----------------------------------------------------------------------

void ChatEditGetMessageFragment(TArray<wchar_t>* text, uint32_t* hadFocus) {
    GetFragment(s_fragmentMessage, text, hadFocus);
}

void ChatEditGetWhisperNameFragment(TArray<wchar_t>* text, uint32_t* hadFocus) {
    GetFragment(s_fragmentWhisperName, text, hadFocus);
}

void ChatEditSetMessageFragment(const wchar_t* text, uint32_t hadFocus) {
    SetFragment(&s_fragmentMessage, text, hadFocus);
}

void ChatEditSetWhisperNameFragment(const wchar_t* text, uint32_t hadFocus) {
    SetFragment(&s_fragmentWhisperName, text, hadFocus);
}

// ---- Completion names ---------------------------------------------------------------

void ChatEditGetNameSet(TArray<wchar_t>* packedEncodedTextSet) {
    if (ALWAYS(packedEncodedTextSet))
        packedEncodedTextSet->Assign(s_names.Ptr(), s_names.Count());
}

void ChatEditEnableNames() {
    s_namesEnabled = 1;
    // Rebuilds are skipped while names are disabled, so the set has to catch up here.
    ChatEditRebuildNames();
}

// Only stops updates: the last set built can still be read, and the partners are kept.
void ChatEditDisableNames() { s_namesEnabled = 0; }

// Gathers partners, party, friends and guild in that order, leaving out the player's own name.
// Duplicates are not removed, so a partner who is also a friend appears twice.
void ChatEditRebuildNames() {
    if (!s_namesEnabled)
        return;
    const ChatSocialLinks& links = Links();
    const wchar_t* own = links.guildGetOwnName();
    if (!own)
        own = L"";
    TArray<wchar_t> set, scratch;
    for (const wchar_t* partner : s_partners)
        if (!IsOwn(partner, own))
            AddName(&set, &scratch, partner);
    uint32_t self = links.missionGetPlayerId();
    for (unsigned i = 0; const PartyPlayer* member = links.partyGetPlayer(i); ++i) {
        // The player is recognised by id here, not by name as in the other sources.
        if (!(member->flags & 1) || member->playerId == self)
            continue;
        const wchar_t* contactName = links.playerGetContactName(member->playerId);
        if (!contactName)
            continue;  // not named by the server yet
        wchar_t name[CHAT_NAME_CHARS];
        // Cuts a bracketed suffix off the contact name, so the bare name is what gets encoded.
        ChatNameCopy(name, contactName, CHAT_NAME_CHARS);
        AddName(&set, &scratch, name);
    }
    uint32_t cursor = 0, status = 0;
    const wchar_t* contact = nullptr;
    while (links.friendGetNext(&cursor, &status, &contact))
        if (status && contact && !IsOwn(contact, own))
            AddName(&set, &scratch, contact);
    // The friend walk has advanced the cursor, so the guild walk needs it back at the start.
    cursor = 0;
    while (const GuildMember* member = links.guildMemberGetNext(&cursor))
        if (member->online && !IsOwn(member->characterName, own))
            AddName(&set, &scratch, member->characterName);
    // Compared before the move below replaces the old set. Equal counts come first, so MemCmp
    // stays within both arrays, and two empty sets match without it.
    bool same = set.Count() == s_names.Count() &&
                (!set.Count() || !MemCmp(set.Ptr(), s_names.Ptr(), set.Count() * sizeof(wchar_t)));
    s_names = std::move(set);
    if (!same) {
        // The payload points into s_names, already replaced, so a listener calling
        // ChatEditGetNameSet gets the same new set.
        UiMsgChatNameSet payload = { s_names.Ptr(), s_names.Count() };
        UiMsgBroadcast<UI_MSG_CHAT_NAME_SET>(&payload);
    }
}

void ChatEditOnEvent(const EVENT_INFO* info, const void* data) {
    if (!info || info->id != EVENT_APP_MESSAGE || info->bytes < sizeof(EventAppMessage))
        return;
    EventAppMessage head;
    // The size was checked above, and copying the head out avoids relying on the alignment of
    // data.
    MemCopy(&head, data, sizeof(head));
    if (head.code == 38 || head.code == 44)
        ChatEditRebuildNames();
}

// ---- Names -----------------------------------------------------------------------------

void ChatNameCopy(wchar_t* dest, const wchar_t* source, unsigned destCharCount) {
    ASSERT(dest);
    ASSERT(source);
    if (!dest || NEVER(!destCharCount))
        return;
    unsigned n = 0;
    if (source) {
        const wchar_t* p = source;
        while (IsBlank(*p))
            ++p;
        while (*p && n + 1 < destCharCount) {
            const wchar_t* word = p;
            while (IsBlank(*word))
                ++word;
            // Only a bracket that starts a word ends the name: "Red Fox (x)" gives "Red Fox",
            // while "Fox(x)" is kept whole.
            if (!*word || *word == L'(' || *word == L'[')
                break;
            // Copies the blanks before the word along with it, so inner spacing is kept but blanks
            // before a bracket or the end are not. The n + 1 test reserves room for the
            // terminator: a size of 4 turns "Red Fox" into "Red".
            for (; *p && (p < word || !IsBlank(*p)) && n + 1 < destCharCount; ++p)
                dest[n++] = *p;
        }
    }
    dest[n] = 0;
}
