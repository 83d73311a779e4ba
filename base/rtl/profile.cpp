/*
 * Holds settings as sections of keys, each key with a list of text items, read from and written to
 * UTF-16 text. Added files are only opened and queued; UseProfile parses them when the profile is
 * next read, changed, saved or enumerated, so later sources are laid over earlier ones.
 * ProfileParse is a state machine that stores what it reads through the same find-or-create
 * helpers and SetItem that ProfileSetString uses. Numbers stay as text and are converted on each
 * read. Saving quotes items so that the parser reads them back, and enumerators hold a reference
 * that keeps the profile alive.
 */
#include "base/rtl/profile.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/textfile.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <stddef.h>

constexpr wchar_t  PROFILE_BOM = 0xFEFF;
constexpr unsigned PROFILE_INIT_SLOTS = 8;
constexpr unsigned PROFILE_SAVE_CHARS = 65536;
constexpr unsigned PROFILE_BUFFER_STEP = 64;

namespace {

// Owns its name and its item texts, and frees them when deleted.
struct ProfKey {
    CHashLink        m_hashLink;
    wchar_t*         m_name;
    TArray<wchar_t*> m_items;  // null: an empty item

    ~ProfKey() {
        for (wchar_t* item : m_items)
            MemFree(item);
        MemFree(m_name);
    }
};

struct ProfSection {
    CHashLink           m_hashLink;
    wchar_t*            m_name;
    THashTable<ProfKey> m_keys;

    ~ProfSection() {
        // The loop relies on a deleted key leaving the table through its hash link, so that Head()
        // moves on to the next one.
        while (ProfKey* key = m_keys.Head())
            delete key;
        MemFree(m_name);
    }
};

class CIProfile : public CHandleObject {
public:
    CIProfile() : m_sections(offsetof(ProfSection, m_hashLink), PROFILE_INIT_SLOTS) {}
    ~CIProfile() override {
        while (ProfSection* section = m_sections.Head())
            delete section;
        // Files still queued here were never needed, so they are closed without being parsed.
        for (TextFile* file : m_pending)
            TextFileClose(file);
    }

    THashTable<ProfSection> m_sections;
    TArray<TextFile*>       m_pending;  // opened, not yet parsed
};

// Walks the sections. m_cur is the section the next call will return, null at the end; the
// reference taken on the profile keeps that section alive between calls.
class CIProfSectionEnum : public CHandleObject {
public:
    explicit CIProfSectionEnum(CIProfile* profile) : m_profile(profile), m_cur(profile->m_sections.Head()) {
        m_profile->AddRef();
    }
    ~CIProfSectionEnum() override { m_profile->Release(); }

    CIProfile*   m_profile;
    ProfSection* m_cur;
};

// Walks the keys of one section. A null section leaves m_cur null as well, so a missing section
// simply enumerates as empty.
class CIProfKeyEnum : public CHandleObject {
public:
    CIProfKeyEnum(CIProfile* profile, ProfSection* section)
        : m_profile(profile), m_section(section), m_cur(section ? section->m_keys.Head() : nullptr) {
        m_profile->AddRef();
    }
    ~CIProfKeyEnum() override { m_profile->Release(); }

    CIProfile*   m_profile;
    ProfSection* m_section;  // sections and keys live as long as their profile
    ProfKey*     m_cur;
};

}  // namespace

// Line ends count as space, which is why a ";" at the start of a line opens a comment.
static bool IsSpace(wchar_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static bool IsLineEnd(wchar_t c) { return c == '\r' || c == '\n'; }

static ProfSection* FindSection(CIProfile* profile, const wchar_t* name) {
    return profile->m_sections.FindStringI(name, [](const ProfSection* s) { return s->m_name; });
}

// A section that exists is returned as it is, so a header repeated in one text or in several files
// goes on filling the same section.
static ProfSection* FindOrCreateSection(CIProfile* profile, const wchar_t* name) {
    if (ProfSection* section = FindSection(profile, name))
        return section;
    ProfSection* section = new ProfSection;
    section->m_name = StrDup(name);
    section->m_keys.Init(offsetof(ProfKey, m_hashLink), PROFILE_INIT_SLOTS);
    // The hash has to be the one FindStringI searches by, or the section would not be found again.
    profile->m_sections.Add(section, StrHashI(name));
    return section;
}

static ProfKey* FindKey(ProfSection* section, const wchar_t* name) {
    return section->m_keys.FindStringI(name, [](const ProfKey* k) { return k->m_name; });
}

// A repeated key is reused together with its items. As the parser numbers items from 0 for each
// value, "k=1,2,3" followed by "k=9" leaves 9,2,3.
static ProfKey* FindOrCreateKey(ProfSection* section, const wchar_t* name) {
    if (ProfKey* key = FindKey(section, name))
        return key;
    ProfKey* key = new ProfKey;
    key->m_name = StrDup(name);
    section->m_keys.Add(key, StrHashI(name));
    return key;
}

// Items missing below index are added empty; an empty text makes the item empty.
static void SetItem(ProfKey* key, unsigned index, const wchar_t* text) {
    unsigned count = key->m_items.Count();
    if (index >= count) {
        // Setting index 3 of a key with one item makes the count 4. The new slots are nulled first
        // because the old item is freed below, and a slot must not hold garbage by then.
        key->m_items.SetCount(index + 1);
        for (unsigned i = count; i <= index; ++i)
            key->m_items[i] = nullptr;
    }
    // Taken after SetCount, since growing the array may move its storage.
    wchar_t*& item = key->m_items[index];
    MemFree(item);
    item = *text ? StrDup(text) : nullptr;
}

namespace {

// Text being collected by the parser, as long as it needs to be.
class ParseBuffer {
public:
    ParseBuffer() : m_chars(PROFILE_BUFFER_STEP) {}
    void Clear() { m_chars.SetCount(0); }
    void Add(wchar_t c) { m_chars.Add(c); }
    unsigned Count() const { return m_chars.Count(); }
    // Cuts trailing whitespace, but not below keep.
    void CutSpace(unsigned keep) {
        unsigned n = m_chars.Count();
        // For an item read from "a " in quotes with two blanks after it, the count is 4 and keep
        // is 2: the outer blanks go and the quoted one stays.
        while (n > keep && IsSpace(m_chars[n - 1]))
            --n;
        m_chars.SetCount(n);
    }
    // The text, terminated.
    const wchar_t* Text() {
        // The terminator is written and then dropped from the count, so adding can go on where the
        // text ended. The pointer holds only until the buffer changes.
        m_chars.Add(0);
        m_chars.SetCount(m_chars.Count() - 1);
        return m_chars.Ptr();
    }

private:
    TArray<wchar_t> m_chars;
};

// PARSE_LINE is the state between entries, where blanks and line ends are skipped.
enum ParseState { PARSE_LINE, PARSE_COMMENT, PARSE_SECTION, PARSE_KEY, PARSE_VALUE };

// What the parser carries from one character to the next. key is valid only while a value is being
// read, since EndKey sets it on the way into PARSE_VALUE.
struct ProfileParser {
    CIProfile*   profile;
    ProfSection* section = nullptr;  // current section; none before the first header
    ProfKey*     key = nullptr;      // the key whose value is being read
    ParseBuffer  name;               // section or key name
    ParseBuffer  item;
    unsigned     itemKeep = 0;       // item characters taken inside quotes are never cut
    unsigned     itemIndex = 0;
    bool         quoted = false;

    void EndKey(bool cutSpace) {
        if (cutSpace)
            name.CutSpace(0);
        // Created on demand, so a text that begins with a header gets no extra section.
        if (!section)
            section = FindOrCreateSection(profile, L"");
        // The key is made before any item is read, so a name without "=" still exists, with no
        // items.
        key = FindOrCreateKey(section, name.Text());
    }
    void EndItem(bool cutSpace) {
        if (cutSpace)
            item.CutSpace(itemKeep);
        // An empty buffer is stored as an empty item and still takes an index, so "1,,3" puts the
        // 3 at index 2.
        SetItem(key, itemIndex++, item.Text());
        item.Clear();
        itemKeep = 0;
    }
};
}  // namespace

// Reads a text into the profile, adding to what is already there. For "[A]", then "k = 1, "x, y" ;
// note" on the next line, section A gets key k with item 0 "1" and item 1 "x, y": the blank after
// k is cut, blanks before an item are skipped, the quoted comma is text, and the ";" after a blank
// ends the value.
static void ProfileParse(CIProfile* profile, const wchar_t* text, unsigned chars) {
    // A text without the mark is refused whole, leaving the profile as it was.
    if (!chars || text[0] != PROFILE_BOM) {
        LogMsg(LOG_WARNING, L"Profile: Invalid unicode file");
        return;
    }
    ProfileParser p;
    p.profile = profile;
    ParseState state = PARSE_LINE;
    // Starts after the mark, so index 1 is the first character of the text.
    for (unsigned i = 1; i < chars; ++i) {
        wchar_t c = text[i];
        // ";" starts a comment only first in the text or after whitespace.
        bool commentStart = c == ';' && (i == 1 || IsSpace(text[i - 1]));
        switch (state) {
        case PARSE_LINE:
            if (commentStart) {
                state = PARSE_COMMENT;
            } else if (c == '[') {
                p.name.Clear();
                state = PARSE_SECTION;
            } else if (!IsSpace(c)) {
                p.name.Clear();
                p.name.Add(c);
                state = PARSE_KEY;
            }
            break;
        case PARSE_COMMENT:
            if (IsLineEnd(c))
                state = PARSE_LINE;
            break;
        case PARSE_SECTION:
            // A line end closes a header too. The name is taken with its blanks, and after "]" the
            // rest of the line is read as a new entry, so "[A] k=1" works.
            if (c == ']' || IsLineEnd(c)) {
                p.section = FindOrCreateSection(profile, p.name.Text());
                state = PARSE_LINE;
            } else {
                p.name.Add(c);
            }
            break;
        case PARSE_KEY:
            // A ";" inside a name, as in "a;b", is part of it because no whitespace comes before
            // it.
            if (commentStart) {
                p.EndKey(true);
                state = PARSE_COMMENT;
            } else if (IsLineEnd(c)) {
                p.EndKey(true);
                state = PARSE_LINE;
            } else if (c == '=') {
                p.EndKey(true);
                p.item.Clear();
                p.itemKeep = 0;
                p.itemIndex = 0;
                // A value starts outside quotes, whatever the one before it ended in.
                p.quoted = false;
                state = PARSE_VALUE;
            } else {
                p.name.Add(c);
            }
            break;
        case PARSE_VALUE:
            if (c == '"' && p.quoted && i + 1 < chars && text[i + 1] == '"') {
                // A doubled quote inside quotes is one quote of the item.
                p.item.Add(c);
                p.itemKeep = p.item.Count();
                // Skips the second quote, which would otherwise close the quoted run: "a""b" gives
                // a"b.
                ++i;
            } else if (c == '"') {
                p.quoted = !p.quoted;
            } else if (p.quoted) {
                // Quoted text may span lines. The CR is dropped and the LF kept, so a CR LF pair
                // becomes one LF in the item.
                if (c != '\r') {
                    p.item.Add(c);
                    p.itemKeep = p.item.Count();
                }
            } else if (commentStart || IsLineEnd(c)) {
                // Nothing is stored for an empty last item: "k=" gives no items and "k=1," gives
                // one.
                if (p.item.Count())
                    p.EndItem(true);
                state = commentStart ? PARSE_COMMENT : PARSE_LINE;
            } else if (c == ',') {
                p.EndItem(true);
            } else if (!IsSpace(c) || p.item.Count()) {
                p.item.Add(c);
            }
            break;
        }
    }
    // The text ended without a line end.
    if (state == PARSE_KEY)
        p.EndKey(false);
    else if (state == PARSE_VALUE && p.item.Count())
        p.EndItem(false);
}

// Resolves the handle without parsing queued files, for ProfileAddFile, which must not trigger
// that work; the other calls go through UseProfile.
static CIProfile* GetProfile(HProfile profile) {
    CIProfile* prof = HandleGet<CIProfile>(profile, HANDLE_KEY_ANY);
    ASSERT_TEXT(prof, "profile");
    return prof;
}

// Every use first parses the files queued so far, in the order added.
static CIProfile* UseProfile(HProfile profile) {
    CIProfile* prof = GetProfile(profile);
    if (prof->m_pending.Count()) {
        // The queue is moved out before parsing, so each file is read once.
        TArray<TextFile*> files(std::move(prof->m_pending));
        for (TextFile* file : files) {
            unsigned chars;
            const wchar_t* text = TextFileLock(file, &chars);
            ProfileParse(prof, text, chars);
            // Closed only after parsing, as the text belongs to the file; the profile keeps its
            // own copies of names and items.
            TextFileClose(file);
        }
    }
    return prof;
}

HProfile ProfileCreate() {
    return (HProfile)HandleCreate(new CIProfile, "HProfile", HANDLE_KEY_ANY);
}

// Returns 1 once the file is open, which says nothing about its contents: a file without the mark
// is only reported in the log when it is parsed.
int ProfileAddFile(HProfile profile, const wchar_t* path) {
    CIProfile* prof = GetProfile(profile);
    ASSERT(path);
    TextFile* file = TextFileOpen(path);
    if (!file)
        return 0;
    prof->m_pending.Add(file);
    return 1;
}

void ProfileParseText(HProfile profile, const wchar_t* text, unsigned chars) {
    // Files queued earlier are parsed first, so this text overrides them where both set the same
    // item.
    CIProfile* prof = UseProfile(profile);
    ASSERT(text || !chars);
    ProfileParse(prof, text, chars);
}

// The item, or null when the section, key or item is missing or the item is empty.
static const wchar_t* FindItem(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                               unsigned index) {
    CIProfile* prof = UseProfile(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ProfSection* section = FindSection(prof, sectionStr);
    ProfKey* key = section ? FindKey(section, keyStr) : nullptr;
    // A key may have fewer items than asked for, even none, so the index is checked before the
    // array is read.
    if (!key || index >= key->m_items.Count())
        return nullptr;
    return key->m_items[index];
}

// An empty item counts as missing: with "k=1,,3", index 1 gives def. A returned item points into
// the profile and stays valid until that item is set again or the profile is destroyed.
const wchar_t* ProfileGetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                                const wchar_t* def, unsigned index) {
    const wchar_t* item = FindItem(profile, sectionStr, keyStr, index);
    return item ? item : def;
}

// Reads a number from the item with convert(text, end); logs when there is no
// number (and returns false) or when text other than whitespace follows it.
template <class T, class Convert>
static T GetNumber(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, T def, unsigned index,
                   const wchar_t* typeName, Convert convert) {
    const wchar_t* item = FindItem(profile, sectionStr, keyStr, index);
    if (!item)
        return def;
    // Starts at the item, so a converter that finds no number and leaves end alone is recognised
    // below.
    const wchar_t* end = item;
    T value = convert(item, &end);
    if (end == item) {
        LogMsg(LOG_WARNING, L"The profile string [%s]:%s:'%s' is not a valid %s.", sectionStr, keyStr, item,
               typeName);
        return def;
    }
    // For "12 px" the blank is passed over and the "p" is logged, but 12 is still returned.
    while (IsSpace(*end))
        ++end;
    if (*end)
        LogMsg(LOG_NOTE, L"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
               sectionStr, keyStr, item);
    return value;
}

int ProfileGetInt(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, int def, unsigned index) {
    return GetNumber(profile, sectionStr, keyStr, def, index, L"integer",
                     [](const wchar_t* text, const wchar_t** end) { return StrToInt(text, end, 0); });
}

unsigned ProfileGetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned def,
                            unsigned index) {
    return GetNumber(profile, sectionStr, keyStr, def, index, L"unsigned integer",
                     [](const wchar_t* text, const wchar_t** end) { return StrToUnsigned(text, end, 0); });
}

float ProfileGetFloat(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, float def,
                      unsigned index) {
    return GetNumber(profile, sectionStr, keyStr, def, index, L"float",
                     [](const wchar_t* text, const wchar_t** end) { return StrToFloat(text, end); });
}

void ProfileSetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, const wchar_t* valuestr,
                      unsigned index) {
    // Parsing queued files first keeps them from overwriting the new value later; a file added
    // after this call still can.
    CIProfile* prof = UseProfile(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    // Missing sections and keys are created, whereas the getters leave the profile's structure
    // alone.
    ProfKey* key = FindOrCreateKey(FindOrCreateSection(prof, sectionStr), keyStr);
    SetItem(key, index, valuestr);
}

void ProfileSetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned value,
                        unsigned index) {
    // The largest 32-bit value, 4294967295, takes 10 characters and a terminator.
    wchar_t text[16];
    StrPrintf(text, 16, L"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

// Items the reader would change are written in quotes: those with a comma, a
// line end, a double quote (doubled inside the quotes), a ";" after
// whitespace, or whitespace at either end.  (A CR cannot be written at all.)
static bool ItemNeedsQuotes(const wchar_t* item) {
    unsigned len = StrLen(item);
    if (!len)
        return false;
    if (IsSpace(item[0]) || IsSpace(item[len - 1]))
        return true;
    for (unsigned i = 0; i < len; ++i) {
        wchar_t c = item[i];
        // "a ;b" needs quotes and "a;b" does not. A ";" in first place needs none either, because
        // it is written right after "=" or ",", where the parser does not see a comment.
        if (c == ',' || c == '"' || IsLineEnd(c) || (c == ';' && i && IsSpace(item[i - 1])))
            return true;
    }
    return false;
}

static void Append(TArray<wchar_t>* out, const wchar_t* text) { out->AddRange(text, StrLen(text)); }

// Replaces the contents of text with the whole profile. The result has no terminator; its length
// is the array's count.
void ProfileSaveText(HProfile profile, TArray<wchar_t>* text) {
    CIProfile* prof = UseProfile(profile);
    ASSERT(text);
    TArray<wchar_t>& out = *text;
    out.SetCount(0);
    out.SetAlloc(PROFILE_SAVE_CHARS, 0);
    // ProfileParse refuses a text that does not begin with this mark.
    out.Add(PROFILE_BOM);
    for (ProfSection* s = prof->m_sections.Head(); s; s = prof->m_sections.Next(s)) {
        Append(&out, L"[");
        Append(&out, s->m_name);
        Append(&out, L"]\r\n");
        for (ProfKey* k = s->m_keys.Head(); k; k = s->m_keys.Next(k)) {
            Append(&out, k->m_name);
            Append(&out, L"=");
            for (unsigned i = 0; i < k->m_items.Count(); ++i) {
                if (i)
                    Append(&out, L",");
                const wchar_t* item = k->m_items[i];
                // The comma is already written, so an empty item keeps its place: items 1, empty,
                // 3 become "1,,3" and read back at the same indexes.
                if (!item)
                    continue;
                if (!ItemNeedsQuotes(item)) {
                    Append(&out, item);
                    continue;
                }
                Append(&out, L"\"");
                for (const wchar_t* c = item; *c; ++c) {
                    // Doubles each quote, the form the parser turns back into one: a"b is written
                    // as "a""b".
                    if (*c == '"')
                        out.Add(L'"');
                    out.Add(*c);
                }
                Append(&out, L"\"");
            }
            Append(&out, L"\r\n");
        }
        Append(&out, L"\r\n");
    }
}

int ProfileSave(HProfile profile, const wchar_t* path) {
    ASSERT(path);
    TArray<wchar_t> out;
    ProfileSaveText(profile, &out);
    // The size is passed in bytes, two for each UTF-16 character.
    return TextFileWrite(path, out.Ptr(), out.Count() * sizeof(wchar_t)) ? 1 : 0;
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile profile) {
    // Queued files are parsed before the enumerator takes the first section, so their sections are
    // included.
    CIProfile* prof = UseProfile(profile);
    return (HProfSectionEnum)HandleCreate(new CIProfSectionEnum(prof), "HProfSectionEnum", HANDLE_KEY_ANY);
}

const wchar_t* ProfileSectionEnumNext(HProfSectionEnum enumerator) {
    CIProfSectionEnum* e = HandleGet<CIProfSectionEnum>(enumerator, HANDLE_KEY_ANY);
    ASSERT_TEXT(e, "enumerator");
    // m_cur stays null once the end is reached, so further calls go on returning null.
    if (!e->m_cur)
        return nullptr;
    // Read before m_cur moves on. The name belongs to the profile, not to the caller.
    const wchar_t* name = e->m_cur->m_name;
    e->m_cur = e->m_profile->m_sections.Next(e->m_cur);
    return name;
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const wchar_t* sectionStr) {
    CIProfile* prof = UseProfile(profile);
    ASSERT(sectionStr);
    // Looks the section up without creating it, so asking for the keys of an unknown section does
    // not add one.
    return (HProfKeyEnum)HandleCreate(new CIProfKeyEnum(prof, FindSection(prof, sectionStr)), "HProfKeyEnum",
                                      HANDLE_KEY_ANY);
}

const wchar_t* ProfileKeyEnumNext(HProfKeyEnum enumerator) {
    CIProfKeyEnum* e = HandleGet<CIProfKeyEnum>(enumerator, HANDLE_KEY_ANY);
    ASSERT_TEXT(e, "enumerator");
    if (!e->m_cur)
        return nullptr;
    const wchar_t* name = e->m_cur->m_name;
    // m_section cannot be null here, because m_cur is set only from an existing section.
    e->m_cur = e->m_section->m_keys.Next(e->m_cur);
    return name;
}
