/*
 * Splits a command line into arguments and stores each, converted to its type, in the entry the
 * caller's table sets up for it. CmdParserCreate builds the entries and two index arrays once;
 * CmdParse then runs ParseArgs, which sends option arguments to ParseOptions, response files back
 * into itself through ParseResponseFile, and the rest to the positional entries or the caller's
 * extra procedure. AssignValue does the conversions. Nested calls share one CmdParseState, so a
 * waiting option and the positional count carry over from file to file.
 */
#include "base/rtl/cmd.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/textfile.h"
#include "base/rtl/err.h"

constexpr uint32_t CMD_ACCESS_KEY = HandleKey("cmd");
constexpr unsigned CMD_NO_ENTRY = (unsigned)-1;
constexpr unsigned CMD_TEXT_STEP = 128;
constexpr unsigned CMD_TEXT_CHARS = 260;
constexpr unsigned CMD_PATH_CHARS = 260;
constexpr unsigned CMD_MESSAGE_EXTRA = 256;
// Response files may name response files; a file that names itself must not
// recurse without end.
constexpr unsigned CMD_RESPONSE_DEPTH = 16;
constexpr wchar_t  CMD_BOM = 0xFEFF;

static const wchar_t s_argSeparators[] = L" \"\t\r\n\x1A";
// Adds the characters that end a name inside an option, so "-port=6112" is one argument for
// ParseArgs but yields "port" as its first part in ParseOptions.
static const wchar_t s_partSeparators[] = L" \"\t\r\n\x1A-/=:+";

namespace {

// A command line can carry a secret (a password): no copy of its text is
// freed without being wiped.
void FreeText(wchar_t* text) {
    if (text)
        MemWipe(text, StrLen(text) * sizeof(wchar_t));
    MemFree(text);
}

// Must be declared after the arrays it names: destructors run in reverse order, so the wipe
// happens while both buffers are still allocated. It covers the capacity rather than the count,
// because SetCount(0) between arguments can leave a longer earlier text beyond a shorter later
// one.
struct WipeOnExit {
    TArray<wchar_t>& a;
    TArray<wchar_t>& b;
    ~WipeOnExit() {
        for (TArray<wchar_t>* t : {&a, &b})
            if (t->Capacity())
                MemWipe(t->Ptr(), (size_t)t->Capacity() * sizeof(wchar_t));
    }
};

class CICmdParser : public CHandleObject {
public:
    ~CICmdParser() override {
        for (CmdArg& arg : m_args)
            FreeText(arg.buffer);
    }

    TArray<CmdArg>   m_args;        // one per definition, in table order
    TArray<unsigned> m_idMap;       // entry index by id, for small ids
    TArray<unsigned> m_positional;  // required ones, then optional ones
    unsigned         m_required = 0;
};

// One instance serves a whole CmdParse. An option that ends a response file still waits when the
// file is done and takes the argument after "@path" as its value.
struct CmdParseState {
    CICmdParser*    parser;
    CmdExtraArgProc extraProc;
    CmdErrorProc    errorProc;
    void*           param;
    CmdArg*         waiting;  // an option whose value is the next argument
    unsigned        filled;   // positional entries given
    unsigned        depth;    // response files open
};

}  // namespace

static unsigned ArgRole(const CmdArg& arg) { return arg.flags & CMD_ROLE_MASK; }
static unsigned ArgType(const CmdArg& arg) { return arg.flags & CMD_TYPE_MASK; }

static CICmdParser* GetParser(HCmdParser parser) {
    CICmdParser* ptr = HandleGet<CICmdParser>(parser, CMD_ACCESS_KEY);
    ASSERT(ptr);
    return ptr;
}

static void ReportError(CmdParseState* state, unsigned code, const wchar_t* arg1 = L"", const wchar_t* arg2 = L"") {
    static const wchar_t* const s_messages[] = {
        L"Invalid argument: %s",
        L"Invalid file: %s",
        L"Argument %s invalid value: %s",
        L"Too few arguments",
        L"Too many arguments: %s",
    };
    if (!state->errorProc)
        return;
    unsigned chars = StrLen(arg1) + StrLen(arg2) + CMD_MESSAGE_EXTRA;
    wchar_t* message = (wchar_t*)MEM_ALLOC(chars * sizeof(wchar_t), 0);
    StrPrintf(message, chars, s_messages[code], arg1, arg2);
    state->errorProc(message, code, arg1, arg2, state->param);
    MemFree(message);
}

// Gives an entry its value text; a bad value is reported and parsing goes on.
static void AssignValue(CmdParseState* state, CmdArg* arg, const wchar_t* text) {
    arg->given = true;
    const wchar_t* end = L"";  // what follows the value; anything is an error
    unsigned argType = ArgType(*arg);
    switch (argType) {
    case CMD_TYPE_FLAG:
        // A bare flag flips the default: 0 for one that is on by default, 1 otherwise. "+" and "-"
        // set 1 and 0 whatever the default; other text leaves the value alone and is reported
        // below.
        if (!text[0])
            arg->value = (arg->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
        else if (!StrCmp(text, L"+"))
            arg->value = 1;
        else if (!StrCmp(text, L"-"))
            arg->value = 0;
        else
            end = text;
        break;
    case CMD_TYPE_FLOAT:
        arg->floatVal = StrToFloat(text, &end);
        break;
    case CMD_TYPE_INT:
        arg->intVal = StrToInt(text, &end, 0);
        break;
    case CMD_TYPE_UNSIGNED:
        arg->uintVal = StrToUnsigned(text, &end, 0);
        break;
    case CMD_TYPE_STRING:
        FreeText(arg->buffer);
        arg->buffer = StrDup(text);
        arg->strVal = arg->buffer;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'argType'");
    }
    // given stays true and a number keeps whatever the conversion returned, so the report is the
    // only sign of a bad value.
    if (*end)
        ReportError(state, CMD_ERROR_INVALID_VALUE, arg->name ? arg->name : L"", text);
}

static bool NameEqual(const CmdArg& arg, const wchar_t* name, const wchar_t* text, unsigned chars) {
    return (arg.flags & CMD_FLAG_CASE_SENSITIVE) ? !StrCmp(name, text, chars) : !StrCmpI(name, text, chars);
}

// The named entry whose name is the first `keep` characters of `prefix`
// followed by a non-empty prefix of text[0..chars): the longest, the first of
// equals; one that takes all of the text ends the search.
static CmdArg* MatchFrom(CICmdParser* parser, const wchar_t* prefix, unsigned keep, const wchar_t* text,
                         unsigned chars, unsigned* taken) {
    CmdArg* best = nullptr;
    unsigned bestChars = 0;
    for (CmdArg& arg : parser->m_args) {
        unsigned n = arg.nameChars;
        // Names no longer than keep would take no text, names that need more than chars cannot
        // fit, and ones not longer than the best so far lose, which is why the first of equals
        // stays.
        if (ArgRole(arg) != CMD_ROLE_NAMED || n <= keep || n - keep > chars || n <= bestChars)
            continue;
        if (keep && !NameEqual(arg, arg.name, prefix, keep))
            continue;
        if (!NameEqual(arg, arg.name + keep, text, n - keep))
            continue;
        best = &arg;
        bestChars = n;
        if (n - keep == chars)
            break;
    }
    *taken = bestChars - keep;
    return best;
}

// Right after a flag (combined flags) a name may also repeat the flag's first
// characters: "-nosoundmusic" gives nosound and nomusic.  The most repeated
// characters win.
static CmdArg* MatchName(CICmdParser* parser, const CmdArg* afterFlag, const wchar_t* text, unsigned chars,
                         unsigned* taken) {
    if (!afterFlag)
        return MatchFrom(parser, nullptr, 0, text, chars, taken);
    // In "-nosoundmusic" the flag nosound leaves "music". keep counts down from 7 and at 2 finds
    // "no" plus "music", so nomusic matches with 5 characters taken. Zero is tested before the
    // decrement because keep is unsigned.
    for (unsigned keep = afterFlag->nameChars;; --keep) {
        if (CmdArg* arg = MatchFrom(parser, afterFlag->name, keep, text, chars, taken))
            return arg;
        if (!keep)
            return nullptr;
    }
}

// The text of an option argument after its prefix; false when a part names
// no option (reported).
static bool ParseOptions(CmdParseState* state, const wchar_t* text, TArray<wchar_t>* part) {
    const wchar_t* cursor = text;
    for (;;) {
        part->SetCount(0);
        if (!StrTokenArray(&cursor, part, s_partSeparators))
            return true;
        const wchar_t* rest = part->Ptr();
        unsigned chars = StrLen(rest);
        unsigned taken;
        CmdArg* arg = MatchName(state->parser, nullptr, rest, chars, &taken);
        // Each match takes at least one character, so the loop ends. A flag with text left over is
        // set as bare and the rest matched again; an option with a value stops here and keeps the
        // rest as its value.
        while (arg) {
            rest += taken;
            chars -= taken;
            if (ArgType(*arg) != CMD_TYPE_FLAG || !chars)
                break;
            AssignValue(state, arg, L"");
            arg = MatchName(state->parser, arg, rest, chars, &taken);
        }
        if (!arg) {
            ReportError(state, CMD_ERROR_INVALID_ARGUMENT, rest);
            return false;
        }
        // cursor rests on the separator that ended the part. Everything after "=" or ":" is the
        // value, further separators included, so "-path=a-b:c" gives path the text "a-b:c".
        if (*cursor == '=' || *cursor == ':') {
            AssignValue(state, arg, cursor + 1);
            return true;
        }
        if (ArgType(*arg) != CMD_TYPE_FLAG) {
            // With "-port6112" the leftover "6112" is the value; with a plain "-port" the value
            // comes from the next argument ParseArgs reads.
            if (chars)
                AssignValue(state, arg, rest);
            else
                state->waiting = arg;
        } else if (*cursor == '+' || *cursor == '-') {
            // Stepping over the sign keeps it out of the next part: "-a-b" turns a off, then
            // treats b as a bare flag.
            wchar_t sign[2] = {*cursor++, 0};
            AssignValue(state, arg, sign);
        } else {
            AssignValue(state, arg, L"");
        }
    }
}

static bool ParseArgs(CmdParseState* state, const wchar_t* text);

// "@path": the file's arguments in place of this one.  A file that does not
// open stops the parse.
static bool ParseResponseFile(CmdParseState* state, const wchar_t* path) {
    TextFile* file = state->depth < CMD_RESPONSE_DEPTH ? TextFileOpen(path) : nullptr;
    if (!file) {
        ReportError(state, CMD_ERROR_INVALID_FILE, path);
        return false;
    }
    unsigned chars;
    const wchar_t* data = TextFileLock(file, &chars);
    ASSERT_TEXT(chars && *data == CMD_BOM, "*data == UNICODE_BOM");
    ++state->depth;
    bool result = ParseArgs(state, data + 1);
    --state->depth;
    TextFileClose(file);
    return result;
}

// The arguments of a command line or response file; false when the parse stops.
static bool ParseArgs(CmdParseState* state, const wchar_t* text) {
    TArray<wchar_t> arg(CMD_TEXT_STEP), part(CMD_TEXT_STEP);
    arg.SetAlloc(CMD_TEXT_CHARS, 0);
    part.SetAlloc(CMD_TEXT_CHARS, 0);
    WipeOnExit wipe{arg, part};
    CICmdParser* parser = state->parser;
    const wchar_t* cursor = text;
    for (;;) {
        arg.SetCount(0);
        if (!StrTokenArray(&cursor, &arg, s_argSeparators))
            return true;
        const wchar_t* argText = arg.Ptr();
        // Tested before the prefixes, so a waiting option takes whatever comes next, even "-5" or
        // "@x".
        if (CmdArg* waiting = state->waiting) {
            state->waiting = nullptr;
            AssignValue(state, waiting, argText);
            continue;
        }
        if (argText[0] == '-' || argText[0] == '/') {
            // After a failed option the argument does not end here: its whole text goes on to the
            // positional entries and the extra procedure below.
            if (ParseOptions(state, argText + 1, &part))
                continue;
        } else if (argText[0] == '@') {
            if (!ParseResponseFile(state, argText + 1))
                return false;
            continue;
        }
        // m_positional lists the required entries first, so a final count below m_required means
        // that a required one is missing.
        if (state->filled < parser->m_positional.Count()) {
            AssignValue(state, &parser->m_args[parser->m_positional[state->filled++]], argText);
            continue;
        }
        if (state->extraProc && state->extraProc(argText, state->param))
            continue;
        ReportError(state, CMD_ERROR_TOO_MANY, argText);
        return false;
    }
}

// Names are kept as pointers to the caller's strings, which must outlive the parser. m_args gets
// its final size here; the waiting option and the results of CmdGetArg point into it.
HCmdParser CmdParserCreate(const CmdArgDef* defs, unsigned count) {
    ASSERT(defs || !count);
    CICmdParser* parser = new CICmdParser;
    parser->m_args.SetCount(count);
    uint32_t maxId = 0;
    for (unsigned loop = 0; loop < count; ++loop) {
        const CmdArgDef& def = defs[loop];
        unsigned role = def.flags & CMD_ROLE_MASK;
        bool flagged = role == CMD_ROLE_NAMED;
        ASSERT_TEXT(flagged || !def.name, "flagged || !def[loop].name");
        CmdArg& arg = parser->m_args[loop];
        arg.flags = def.flags;
        arg.name = def.name;
        arg.id = def.id;
        arg.value = 0;
        arg.buffer = nullptr;
        arg.nameChars = def.name ? StrLen(def.name) : 0;
        arg.given = false;
        unsigned argType = def.flags & CMD_TYPE_MASK;
        switch (argType) {
        case CMD_TYPE_FLAG:
            arg.value = (def.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
            break;
        case CMD_TYPE_FLOAT:
        case CMD_TYPE_INT:
        case CMD_TYPE_UNSIGNED:
            break;
        case CMD_TYPE_STRING:
            arg.strVal = L"";
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'argType'");
        }
        if (role == CMD_ROLE_REQUIRED)
            ++parser->m_required;
        if (def.id > maxId)
            maxId = def.id;
    }
    for (unsigned role : {CMD_ROLE_REQUIRED, CMD_ROLE_OPTIONAL})
        for (unsigned loop = 0; loop < count; ++loop)
            if (ArgRole(parser->m_args[loop]) == role)
                parser->m_positional.Add(loop);

    // Later rows with the same id win; larger ids are searched for.
    unsigned mapSize = maxId >= 2 * count ? 2 * count : maxId + 1;
    // The map is capped at twice the row count: ids 1, 2 and 40 in three rows give six places, and
    // 40 is left to the search in CmdGetArg. With ids 1, 2 and 3 the map has four places.
    parser->m_idMap.SetCount(mapSize);
    for (unsigned& entry : parser->m_idMap)
        entry = CMD_NO_ENTRY;
    for (unsigned loop = 0; loop < count; ++loop)
        if (defs[loop].id < mapSize)
            parser->m_idMap[defs[loop].id] = loop;
    return (HCmdParser)HandleCreate(parser, "HCmdParser", CMD_ACCESS_KEY);
}

bool CmdParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc, const wchar_t* cmdLine,
              void* param) {
    // Only the parse state starts fresh; entries keep values from an earlier parse. A true result
    // does not mean that nothing was reported, since bad values are reported without stopping the
    // parse.
    CmdParseState state = {GetParser(parser), extraProc, errorProc, param, nullptr, 0, 0};
    if (!cmdLine) {
        // The process's own command line starts with the program's path.
        cmdLine = TextFileGetCommandLine();
        wchar_t program[CMD_PATH_CHARS];
        StrToken(&cmdLine, program, CMD_PATH_CHARS, s_argSeparators);
        while (*cmdLine == ' ')
            ++cmdLine;
    }
    if (!ParseArgs(&state, cmdLine))
        return false;
    if (state.filled < state.parser->m_required) {
        ReportError(&state, CMD_ERROR_TOO_FEW);
        return false;
    }
    return true;
}

const CmdArg* CmdGetArg(HCmdParser parser, uint32_t id) {
    CICmdParser* ptr = GetParser(parser);
    const CmdArg* arg = nullptr;
    if (id < ptr->m_idMap.Count()) {
        unsigned index = ptr->m_idMap[id];
        if (index != CMD_NO_ENTRY)
            arg = &ptr->m_args[index];
    } else {
        for (unsigned i = ptr->m_args.Count(); i-- > 0 && !arg;)
            if (ptr->m_args[i].id == id)
                arg = &ptr->m_args[i];
    }
    ASSERT(arg);
    return arg;
}

// For string entries only: the type is not checked, and another type's bits would be read as a
// pointer. The text belongs to the parser and lasts until the option is assigned again or the
// parser is destroyed.
const wchar_t* CmdGetString(HCmdParser parser, uint32_t id) { return CmdGetArg(parser, id)->strVal; }
