// The template store: the player's template files below the data folder,
// their records with numeric ids, and the reads, saves, renames and deletes
// of the template windows.
#include "vx/account/acctcliint.h"

#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "vx/uimsg/uimsg.h"

#include <windows.h>

namespace {

// Nothing past the longest code is read of a template file.
constexpr unsigned TEMPLATE_FILE_READ_BYTES = ACCOUNT_TEMPLATE_CODE_MAX_CHARS;
const wchar_t s_extension[] = L".txt";
// The length of s_extension without its terminator; the two must change together, since
// LoadTemplates cuts this many characters off each file name.
constexpr unsigned EXTENSION_CHARS = 4;

// Indexed by template type, so the order must follow the ACCOUNT_TEMPLATE_TYPE_* values. The paths
// carry no closing slash, because every name joined to them starts with a backslash.
const wchar_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = { ACCOUNT_TEMPLATE_DIR_SKILLS,
                                                              ACCOUNT_TEMPLATE_DIR_EQUIP };

// Names the system keeps for devices, in any case and as any path part.
const wchar_t* const s_deviceNames[] = { L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$" };

// Fetched from the current context at each call; AcctCtx asserts that there is one.
AcctTemplateStore& Store() { return AcctCtx()->templates; }

void CheckType(unsigned type) { ASSERT(type < ACCOUNT_TEMPLATE_TYPES); }

// A backslash is not dropped, as it separates the parts of a name, and blanks are kept inside a
// part. Dropping dots also empties a ".." part, so a cleaned name cannot lead out of the type
// folder: "\Set1\..\X" becomes "\Set1\X".
bool IsDropped(wchar_t ch) {
    if (ch < 32)
        return true;
    switch (ch) {
        case L'.': case L'*': case L':': case L'/': case L'<': case L'>': case L'|': case L'"': case L'?':
            return true;
        default:
            return false;
    }
}

// The part is not zero-terminated at its end, so the length is compared before the letters:
// "CONTROL" has 7 characters and is no match for "CON", while "con" is.
bool IsDeviceName(const wchar_t* part, unsigned chars) {
    for (const wchar_t* device : s_deviceNames)
        if (StrLen(device) == chars && !StrCmpI(part, device, chars))
            return true;
    // COM0 to COM9 and LPT0 to LPT9, also with a superscript digit.
    if (chars == 4 && (!StrCmpI(part, L"COM", 3) || !StrCmpI(part, L"LPT", 3))) {
        wchar_t digit = part[3];
        return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

// The hash ignores letter case because the finds compare with StrCmpI; a hash that kept case would
// miss "\alpha" when "\Alpha" is stored. Adding the type spreads equal names of the two types, but
// the finds still compare the type, as different names can share a hash.
uint32_t NameHash(const wchar_t* name, unsigned type) { return StrHashI(name) + type; }

// Expects a cleaned name, the form in which records are stored and hashed. The store is not part
// of the hash, so it is compared here.
AcctTemplate* FindTemplate(const wchar_t* name, unsigned store, unsigned type) {
    return Store().templates.Find(NameHash(name, type), [&](const AcctTemplate* t) {
        return t->store == store && t->type == type && !StrCmpI(t->name.Ptr(), name);
    });
}

AcctTemplateDir* FindDir(const wchar_t* name, unsigned type) {
    return Store().dirs.Find(NameHash(name, type),
                             [&](const AcctTemplateDir* d) { return d->type == type && !StrCmpI(d->name.Ptr(), name); });
}

// The length includes the terminator, so Ptr() can be used directly as a zero-terminated text.
void SetText(TArray<wchar_t>* text, const wchar_t* value) { text->Assign(value, StrLen(value) + 1); }

// Zero is never a valid id; it means "start" or "end" to the GetNext functions. Callers still test
// the result for null after the assertions here.
AcctTemplate* TemplateLookup(uint32_t templateId) {
    ASSERT_TEXT(templateId, "templateId");
    AcctTemplate* record = Store().templateIds.Lookup(templateId);
    ASSERT_TEXT(record, "m_templateIdManager.Validate(templateId)");
    return record;
}

// The name is the filter followed by one more part.
bool FilterMatches(const wchar_t* name, const wchar_t* filter) {
    // With the filter "\Set1\", the name "\Set1\Alpha" leaves "Alpha" and matches. "\Set1\B\Gamma"
    // leaves a backslash in the rest and does not, and neither does a name equal to the filter,
    // which leaves nothing.
    unsigned chars = StrLen(filter);
    if (StrCmpI(name, filter, chars))
        return false;
    const wchar_t* rest = name + chars;
    return *rest && !StrChr(rest, L'\\');
}

// The type folder's path joined with a path below it; false when it does not fit.
bool FolderJoin(unsigned type, const wchar_t* below, wchar_t* path, unsigned chars) {
    if (!AccountCliTemplateGetFolder(type, path, chars))
        return false;
    unsigned used = StrLen(path);
    unsigned more = StrLen(below);
    // The terminator needs a place too: with room for 260, 250 + 9 characters fit and 250 + 10 do
    // not. On failure the path is emptied, so no folder path is left behind that could be taken
    // for the file's.
    if (used + more >= chars) {
        path[0] = 0;
        return false;
    }
    StrCopy(path + used, below, chars - used);
    return true;
}

void TemplateDestroy(AcctTemplate* record, bool notify) {
    // The id is copied first because the message needs it after the record is gone. By the time
    // windows hear of the removal, neither the id nor the name finds the template any more.
    uint32_t id = record->id;
    Store().templateIds.Remove(id);
    delete record;  // unlinks itself from the table
    if (notify)
        UiMsgBroadcast<UI_MSG_TEMPLATE_REMOVED>({ id });
}

void DirDestroy(AcctTemplateDir* record) {
    Store().dirIds.Remove(record->id);
    delete record;
}

// The store owns the new record from here until TemplateDestroy or AcctTemplateStoreClear deletes
// it. Nothing here looks for a duplicate: both callers call FindTemplate first, and must, or two
// records would share one name.
AcctTemplate* TemplateCreate(const wchar_t* name, const wchar_t* file, unsigned store, unsigned type) {
    AcctTemplate* record = new AcctTemplate();
    record->store = store;
    record->type = type;
    SetText(&record->name, name);
    SetText(&record->file, file);
    record->id = Store().templateIds.Add(record);
    // Hashed by the cleaned name, not the file, since FindTemplate searches by that name.
    Store().templates.Add(record, NameHash(name, type));
    return record;
}

// The relative path of a found entry (below the type folder), without its
// extension when it has one; false when it does not lie below the folder.
bool RelativeName(const wchar_t* path, unsigned folderChars, unsigned dropChars, wchar_t* out, unsigned chars) {
    unsigned length = StrLen(path);
    // The first test keeps the unsigned subtraction in the second from wrapping, and also refuses
    // an entry with nothing left to name.
    if (length <= folderChars + dropChars || length - folderChars - dropChars >= chars)
        return false;
    // For a folder of 20 characters and the file "\Set1\Alpha.txt" below it, the path has 35.
    // Dropping 4 leaves 35 - 20 - 4 = 11, "\Set1\Alpha", and the 1 added is room for the
    // terminator. The leading backslash stays because the folder path has none at its end.
    StrCopy(out, path + folderChars, length - folderChars - dropChars + 1);
    return true;
}

// The entries matching the pattern at any depth below the type folder.
void FindBelow(unsigned type, const wchar_t* pattern, unsigned flags, TArray<PathFindEntry>* found) {
    wchar_t path[MAX_PATH];
    // When the pattern does not fit in a path, the list simply stays empty and the load goes on
    // without entries.
    if (FolderJoin(type, pattern, path, MAX_PATH))
        PathFindFiles(found, path, flags | PATH_FIND_RECURSE);
}

void LoadDirs(unsigned type, const wchar_t* folder) {
    TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
    FindBelow(type, L"\\*", PATH_FIND_DIRS, &found);
    unsigned folderChars = StrLen(folder);
    for (const PathFindEntry& entry : found) {
        wchar_t relative[MAX_PATH], name[ACCT_TEMPLATE_NAME_CHARS];
        // Folders whose names clean to the same text share one record: with "v1.2" and "v12" on
        // disk, the first one found makes "\v12" and the other is passed over.
        if (!RelativeName(entry.path, folderChars, 0, relative, MAX_PATH) || !AcctTemplateNameClean(relative, name) ||
            FindDir(name, type))
            continue;
        AcctTemplateDir* record = new AcctTemplateDir();
        record->type = type;
        SetText(&record->name, name);
        // Folder ids come from a manager of their own, so a folder and a template can have the
        // same number.
        record->id = Store().dirIds.Add(record);
        Store().dirs.Add(record, NameHash(name, type));
    }
}

void LoadTemplates(unsigned type, const wchar_t* folder) {
    TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
    FindBelow(type, L"\\*.txt", PATH_FIND_FILES, &found);
    unsigned folderChars = StrLen(folder);
    for (const PathFindEntry& entry : found) {
        // The pattern also matches by short names ("a.txtx" as "A~1.TXT").
        const wchar_t* extension = PathFindExtension(entry.path);
        if (StrCmpI(extension, s_extension))
            continue;
        wchar_t relative[MAX_PATH], file[MAX_PATH], name[ACCT_TEMPLATE_NAME_CHARS];
        // Two forms of the path are kept. For "\v1.2.txt", relative is "\v1.2" and cleans to the
        // name "\v12", while file stays "\v1.2.txt" for opening and deleting. The extension must
        // go before cleaning, or the name would end in "txt" with its dot dropped. A second file
        // that cleans to a known name is not listed.
        if (!RelativeName(entry.path, folderChars, EXTENSION_CHARS, relative, MAX_PATH) ||
            !RelativeName(entry.path, folderChars, 0, file, MAX_PATH) || !AcctTemplateNameClean(relative, name) ||
            FindTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            continue;
        TemplateCreate(name, file, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

// The whole file, at most `room` bytes of it; -1 when it cannot be read.
int ReadFileStart(const wchar_t* path, char* buffer, unsigned room) {
    // Sharing for reading and writing lets the file be opened while another program holds it for
    // writing, provided that program shares it as well.
    HANDLE file = OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD read = 0;
    BOOL ok = ReadFile(file, buffer, room, &read, nullptr);
    CloseHandle(file);
    // An empty file gives 0, not -1, so TemplateRead goes on to decode it instead of reporting a
    // file error.
    return ok ? (int)read : -1;
}

// A template saved again replaces its file only once the new text is wholly
// written beside it: a write that fails (a full disk) leaves the player's old
// template as it was.
bool WriteWholeFile(const wchar_t* path, const char* data, unsigned bytes, bool overwrite) {
    wchar_t temp[MAX_PATH];
    const wchar_t* target = path;
    // From here overwrite means that there is a file to replace. Without one, even a normal save
    // writes directly to the path, with CREATE_NEW.
    overwrite = overwrite && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
    if (overwrite) {
        StrCopy(temp, path, MAX_PATH);
        // Four characters for ".new" and one for the terminator must fit: a path of 255 characters
        // passes, one of 256 is refused.
        if (StrLen(path) + 4 >= MAX_PATH) {
            LogMsg(LOG_WARNING, L"Templates: no room beside %s for its replacement", path);
            return false;
        }
        StrCat(temp, L".new", MAX_PATH);
        target = temp;
    }
    // CREATE_ALWAYS empties a ".new" file left from an earlier attempt. CREATE_NEW fails if the
    // file exists, which is how a rename never writes over another template.
    HANDLE file = OsCreateFile(target, GENERIC_WRITE, 0, overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        LogMsg(LOG_WARNING, L"Templates: creating %s failed %#x", target, (unsigned)GetLastError());
        return false;
    }
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as a failure, even when the call itself
    // succeeds.
    BOOL ok = WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
    // CloseHandle stands first so that it runs whatever ok holds. The file was opened without
    // sharing, so it must be closed before it can be moved or deleted below.
    ok = CloseHandle(file) && ok;
    if (ok && overwrite)
        ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        LogMsg(LOG_WARNING, L"Templates: writing %s failed %#x", path, (unsigned)GetLastError());
        // After a failed replacement only the temporary file goes and the old template stays. The
        // path itself is deleted only when CREATE_NEW made it in this call, so a file that was
        // there before is never lost.
        if (overwrite)
            DeleteFileW(temp);
        else
            DeleteFileW(path);  // a new file that did not fill: no half template left listed
    }
    return ok != FALSE;
}

// Reads the record's file into its data (of its type); false with the error.
bool TemplateRead(AcctTemplate* record, uint32_t* error) {
    ASSERT_TEXT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL, "record->store == ACCOUNT_TEMPLATE_STORE_LOCAL");
    wchar_t path[MAX_PATH];
    char text[TEMPLATE_FILE_READ_BYTES];
    // A path that does not fit and a file that cannot be read both give -1 and end as the same
    // file error.
    int bytes = FolderJoin(record->type, record->file.Ptr(), path, MAX_PATH) ? ReadFileStart(path, text, sizeof(text))
                                                                             : -1;
    if (bytes < 0) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    TArray<uint8_t> code;
    // The text has no terminator, so its length goes along with it.
    AcctTemplateTextToBytes(text, (unsigned)bytes, &code);
    record->skill = {};
    record->equip = {};
    // dataRead becomes true only when the file holds a code of the record's own type. After a
    // failure it stays false, so the next request reads the file again, and a file mended in the
    // meantime is picked up.
    record->dataRead = AcctTemplateRead(code.Ptr(), code.Count(), record->type, &record->skill, &record->equip) ==
                       record->type;
    if (!record->dataRead)
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID_CODE;
    return record->dataRead;
}

bool TemplateGet(uint32_t templateId, unsigned type, AccountTemplateDataSkill* skill, AccountTemplateDataEquip* equip,
                 uint32_t* error) {
    AcctTemplate* record = TemplateLookup(templateId);
    if (!record) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        ASSERT_TEXT(record->type == type, "record->type == ACCOUNT_TEMPLATE_TYPE_SKILL");
    else
        ASSERT_TEXT(record->type == type, "record->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    // The file is read on the first request only; later ones are answered from the record. A
    // change made to the file by another program is not seen until the type is unloaded and loaded
    // again, or the template saved.
    if (record->type != type || (!record->dataRead && !TemplateRead(record, error)))
        return false;
    if (skill)
        *skill = record->skill;
    if (equip)
        *equip = record->equip;
    return true;
}

// Writes the template's file and keeps its record.
bool TemplateSave(unsigned store, unsigned type, const wchar_t* name, const AccountTemplateDataSkill* skill,
                  const AccountTemplateDataEquip* equip, bool overwrite, uint32_t* error) {
    // Shared by the two save functions and rename. The record pointer of the given type must be
    // set, the other may be null, and error must not be null, which ErrorOut sees to. The order is
    // clean the name, encode, write the file, and only then touch the store.
    ASSERT(store < ACCOUNT_TEMPLATE_STORES);
    CheckType(type);
    ASSERT_TEXT(name, "name");
    wchar_t clean[ACCT_TEMPLATE_NAME_CHARS];
    if (!AcctTemplateNameClean(name, clean)) {
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID_NAME;
        return false;
    }

    TArray<uint8_t> bytes;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AcctTemplateWriteSkill(*skill, &bytes);
    else
        AcctTemplateWriteEquip(*equip, &bytes);
    TArray<wchar_t> code;
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), &code);
    TArray<char> text;
    // Count includes the terminator, which stays out of the file: a code of 10 characters has a
    // count of 11 and adds 10. Written as i + 1 < Count, the test also holds for an empty array,
    // where Count - 1 would wrap.
    for (unsigned i = 0; i + 1 < code.Count(); ++i)
        text.Add((char)code[i]);

    // A known name keeps its own file (one found on disk may be named
    // otherwise than its cleaned name).
    AcctTemplate* record = FindTemplate(clean, store, type);
    wchar_t file[MAX_PATH], path[MAX_PATH];
    if (record) {
        // Saving "\v12" again thus writes to "\v1.2.txt" if that is where it was found, and makes
        // no second file.
        StrCopy(file, record->file.Ptr(), MAX_PATH);
    } else {
        StrCopy(file, clean, MAX_PATH);
        StrCat(file, s_extension, MAX_PATH);
    }
    // For a new name the copies above may have been cut at MAX_PATH, so the lengths are tested
    // before file is used: a clean name of 256 characters plus 4 is refused, and 255 still has to
    // fit behind the folder.
    if (StrLen(clean) + EXTENSION_CHARS >= MAX_PATH || !FolderJoin(type, file, path, MAX_PATH)) {
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID_NAME;  // no room for it in a path: never written cut short
        return false;
    }
    // The folders come first because a name such as "\Set1\Alpha" may be the first in its set. The
    // store is untouched until both steps succeed, so a failed save adds no record and keeps the
    // data of a known one.
    if (PathCreateDirectory(path, PATH_CREATE_ALL_LEVELS | PATH_CREATE_FILE_PATH) != PATH_CREATE_OK ||
        !WriteWholeFile(path, text.Ptr(), text.Count(), overwrite)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }

    // Noted before record is filled in, as afterwards a new and a known template look the same.
    const bool added = !record;
    if (added)
        record = TemplateCreate(clean, file, store, type);
    record->skill = skill ? *skill : AccountTemplateDataSkill{};
    record->equip = equip ? *equip : AccountTemplateDataEquip{};
    // The record now holds what was written, so the next get does not read the file back.
    record->dataRead = true;
    const UiMsgTemplate msg = { record->id };
    UiMsgBroadcastAs(added ? UI_MSG_TEMPLATE_ADDED : UI_MSG_TEMPLATE_CHANGED, &msg);
    return true;
}

// Gives the callers an error pointer that is never null, so the code below them can write through
// it without a test. The local must live as long as the pointer is used. It also resets the error,
// which leaves success as ACCOUNT_TEMPLATE_ERROR_NONE.
uint32_t* ErrorOut(uint32_t* error, uint32_t* local) {
    uint32_t* out = error ? error : local;
    *out = ACCOUNT_TEMPLATE_ERROR_NONE;
    return out;
}

}  // namespace

// Works part by part: drop characters, trim blanks, refuse devices, append behind a backslash. "
// Set 1\\Al:pha \" becomes "\Set 1\Alpha". Failure leaves out empty, whatever had been appended
// before.
bool AcctTemplateNameClean(const wchar_t* name, wchar_t* out) {
    ASSERT(name && out);
    out[0] = 0;
    while (*name && *name <= 32)
        ++name;
    while (*name == L'.')
        ++name;
    // The kept characters, by path part: blanks around each part go (the
    // system drops trailing ones itself), empty parts and device names are
    // refused, and the result always starts with a backslash.
    unsigned length = 0;
    while (*name) {
        // A run of backslashes counts as one separator, and one at the end of the name adds
        // nothing.
        while (*name == L'\\')
            ++name;
        if (!*name)
            break;
        wchar_t part[ACCT_TEMPLATE_NAME_CHARS];
        unsigned chars = 0;
        for (; *name && *name != L'\\'; ++name) {
            if (IsDropped(*name))
                continue;
            if (chars + 1 >= ACCT_TEMPLATE_NAME_CHARS) {
                out[0] = 0;
                return false;  // longer than any path
            }
            part[chars++] = *name;
        }
        unsigned start = 0;
        // Trimming comes after dropping, so a blank that stood behind a dropped character goes
        // too: ": Alpha" gives "Alpha".
        while (start < chars && part[start] <= 32)
            ++start;
        while (chars > start && part[chars - 1] <= 32)
            --chars;
        // A part with nothing left is skipped and the rest of the name still counts; the name
        // fails only if no part remains.
        if (chars == start)
            continue;
        // Tested on the cleaned part, since dropping characters can produce a device name: "C.ON"
        // becomes "CON".
        if (IsDeviceName(part + start, chars - start)) {
            out[0] = 0;
            return false;
        }
        // Counts the backslash, the part and room for the terminator: after 200 characters a part
        // of 58 fits (259), one of 59 does not (260).
        if (length + 1 + chars - start >= ACCT_TEMPLATE_NAME_CHARS) {
            out[0] = 0;
            return false;
        }
        out[length++] = L'\\';
        for (unsigned i = start; i < chars; ++i)
            out[length++] = part[i];
    }
    out[length] = 0;
    return length != 0;
}

bool AccountCliTemplateGetFolder(unsigned type, wchar_t* path, unsigned chars) {
    CheckType(type);
    ASSERT(path && chars);
    wchar_t data[MAX_PATH];
    ExeGetDataDir(MAX_PATH, data);
    unsigned used = StrLen(data);
    // The slash is added only when missing and when it and the terminator fit. An empty data
    // folder gets none, as a slash there would turn the result into a path from the root.
    if (used && !PathIsSlash(data[used - 1]) && used + 1 < MAX_PATH) {
        data[used++] = L'\\';
        data[used] = 0;
    }
    if (used + StrLen(s_directory[type]) >= chars) {
        path[0] = 0;
        return false;
    }
    StrCopy(path, data, chars);
    StrCat(path, s_directory[type], chars);
    return true;
}

void AccountCliTemplateLoad(unsigned type) {
    CheckType(type);
    AcctTemplateStore& store = Store();
    // Loading happens once until the type is unloaded. A call during or after it returns without a
    // second UI_MSG_TEMPLATES_LOADED.
    if (store.state[type] != ACCT_TEMPLATE_STATE_NONE)
        return;
    store.state[type] = ACCT_TEMPLATE_STATE_LOADING;
    wchar_t folder[MAX_PATH];
    // If the folder path does not fit, the type still becomes loaded, with no records, and the
    // message is sent, so a window waiting for it is not left waiting.
    if (AccountCliTemplateGetFolder(type, folder, MAX_PATH)) {
        LoadDirs(type, folder);
        LoadTemplates(type, folder);
    }
    // Set before the broadcast, so AccountCliTemplateIsReady already says true to whoever handles
    // the message.
    store.state[type] = ACCT_TEMPLATE_STATE_LOADED;
    UiMsgBroadcast<UI_MSG_TEMPLATES_LOADED>({ type });
}

bool AccountCliTemplateIsReady(unsigned type) {
    CheckType(type);
    return Store().state[type] == ACCT_TEMPLATE_STATE_LOADED;
}

void AccountCliTemplateUnload(unsigned type) {
    CheckType(type);
    AcctTemplateStore& store = Store();
    for (AcctTemplateDir* dir = store.dirs.Head(); dir;) {
        // Taken before the record is destroyed, because deleting it unlinks it from the table.
        AcctTemplateDir* next = store.dirs.Next(dir);
        if (dir->type == type)
            DirDestroy(dir);
        dir = next;
    }
    for (AcctTemplate* record = store.templates.Head(); record;) {
        // This pointer is held while UI_MSG_TEMPLATE_REMOVED goes out, so a handler of that
        // message must not delete templates itself.
        AcctTemplate* next = store.templates.Next(record);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            TemplateDestroy(record, true);
        record = next;
    }
    // Only the records are gone, the files stay; the next load finds them again, and ids held from
    // before must not be used.
    store.state[type] = ACCT_TEMPLATE_STATE_NONE;
}

bool AccountCliTemplateGetNext(unsigned type, const wchar_t* filter, uint32_t* templateId) {
    CheckType(type);
    ASSERT(filter && templateId);
    AcctTemplateStore& store = Store();
    // The id passed in must still name a template of this type. A caller that deletes while it
    // lists therefore fetches the next id before deleting the current one.
    if (*templateId) {
        const AcctTemplate* record = store.templateIds.Lookup(*templateId);
        ASSERT_TEXT(record, "m_templateIdManager.Validate(templateId)");
        ASSERT_TEXT(!record || record->type == type, "record->type == type");
        ASSERT_TEXT(!record || record->store == ACCOUNT_TEMPLATE_STORE_LOCAL, "record->store == store");
    }
    // Ids of removed templates leave gaps that Lookup answers with null. Starting from 0 with
    // templates 1, 2 and 5 that match, the calls give 1, 2, 5 and then false with 0.
    for (uint32_t id = *templateId + 1; id < store.templateIds.Bound(); ++id) {
        const AcctTemplate* record = store.templateIds.Lookup(id);
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            FilterMatches(record->name.Ptr(), filter)) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

bool AccountCliTemplateDirGetNext(unsigned type, const wchar_t* filter, uint32_t* dirId) {
    CheckType(type);
    ASSERT(filter && dirId);
    AcctTemplateStore& store = Store();
    if (*dirId) {
        const AcctTemplateDir* record = store.dirIds.Lookup(*dirId);
        ASSERT_TEXT(record, "m_templateDirIdManager.Validate(dirId)");
        ASSERT_TEXT(!record || record->type == type, "record->type == type");
    }
    // The same walk over the folder ids; an id from the template list has no meaning here.
    for (uint32_t id = *dirId + 1; id < store.dirIds.Bound(); ++id) {
        const AcctTemplateDir* record = store.dirIds.Lookup(id);
        if (record && record->type == type && FilterMatches(record->name.Ptr(), filter)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

const wchar_t* AccountCliTemplateDirGetName(uint32_t dirId) {
    const AcctTemplateDir* record = Store().dirIds.Lookup(dirId);
    ASSERT_TEXT(record, "m_templateDirIdManager.Validate(dirId)");
    // The whole cleaned name, such as "\Set1\Sub", where the template's getter returns the last
    // part only. The text belongs to the record and lasts until the type is unloaded.
    return record ? record->name.Ptr() : L"";
}

const wchar_t* AccountCliTemplateGetName(uint32_t templateId) {
    const AcctTemplate* record = TemplateLookup(templateId);
    if (!record)
        return L"";
    const wchar_t* last = StrRChr(record->name.Ptr(), L'\\');
    // Points into the record's own name, "Alpha" for "\Set1\Alpha", so it must not be kept beyond
    // the template's removal.
    return last ? last + 1 : record->name.Ptr();
}

unsigned AccountCliTemplateGetStore(uint32_t templateId) {
    const AcctTemplate* record = TemplateLookup(templateId);
    // Without a record the result is the count of stores, which is no valid store; the type getter
    // below does likewise.
    return record ? record->store : ACCOUNT_TEMPLATE_STORES;
}

unsigned AccountCliTemplateGetType(uint32_t templateId) {
    const AcctTemplate* record = TemplateLookup(templateId);
    return record ? record->type : ACCOUNT_TEMPLATE_TYPES;
}

bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error) {
    ASSERT_TEXT(data, "data");
    uint32_t local;
    error = ErrorOut(error, &local);
    *data = {};
    // The output was cleared above and is filled only on success, so a failed read leaves an empty
    // record, not the caller's old data.
    return TemplateGet(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, nullptr, error);
}

bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error) {
    ASSERT_TEXT(data, "data");
    uint32_t local;
    error = ErrorOut(error, &local);
    *data = {};
    return TemplateGet(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, data, error);
}

bool AccountCliTemplateSaveSkill(unsigned store, const wchar_t* name, const AccountTemplateDataSkill& data,
                                 uint32_t* error) {
    uint32_t local;
    error = ErrorOut(error, &local);
    // Overwriting is allowed here, unlike in a rename: saving under a known name replaces its
    // file.
    return TemplateSave(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, &data, nullptr, true, error);
}

bool AccountCliTemplateSaveEquip(unsigned store, const wchar_t* name, const AccountTemplateDataEquip& data,
                                 uint32_t* error) {
    uint32_t local;
    error = ErrorOut(error, &local);
    return TemplateSave(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, nullptr, &data, true, error);
}

void AccountCliTemplateRename(uint32_t templateId, const wchar_t* newName, uint32_t* error) {
    ASSERT_TEXT(newName, "newName");
    uint32_t local;
    error = ErrorOut(error, &local);
    AcctTemplate* record = TemplateLookup(templateId);
    if (!record) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return;
    }
    // Saved as held: a template never read is read first, so its file is
    // never replaced by an empty one.
    if (!record->dataRead && !TemplateRead(record, error))
        return;
    wchar_t clean[ACCT_TEMPLATE_NAME_CHARS];
    // The comparison ignores case, so a new name that differs from the old only in its letters'
    // case also ends here. A name that cannot be cleaned passes on to TemplateSave, which reports
    // it as invalid.
    if (AcctTemplateNameClean(newName, clean) && FindTemplate(clean, record->store, record->type) == record) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;  // its own name: saving would be deleting
        return;
    }
    // Copies, so the data handed to TemplateSave does not depend on the old record while windows
    // react to its message.
    AccountTemplateDataSkill skill = record->skill;
    AccountTemplateDataEquip equip = record->equip;
    bool isSkill = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    // With overwrite off, a file already under the new name makes the save fail with a file error,
    // and the old template stays as it was.
    if (!TemplateSave(record->store, record->type, newName, isSkill ? &skill : nullptr, isSkill ? nullptr : &equip,
                      false, error))
        return;
    // Deleted only after the new file is written, so the data is on disk at every moment. If the
    // delete fails, both templates exist and the error says so. The renamed template has a new id:
    // windows see one added and one removed, not a change.
    AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    uint32_t local;
    error = ErrorOut(error, &local);
    AcctTemplate* record = TemplateLookup(templateId);
    if (!record) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // The file goes first. If it cannot be deleted the record stays, so the list keeps showing
    // what is still on disk.
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        wchar_t path[MAX_PATH];
        if (!FolderJoin(record->type, record->file.Ptr(), path, MAX_PATH) || !PathDeleteFile(path)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    TemplateDestroy(record, true);
    return true;
}
