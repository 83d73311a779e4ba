/*
 * Parses the command line once into three static tables, for flags, strings and values, and serves
 * them by id. s_options ties each option name to an id and a type; the parse walks those rows and
 * CopyOption stores each result at the id minus the first id of its range. Getters and setters
 * index the same tables, so a program-set parameter reads like a parsed one. Parsing should come
 * before such settings, because it overwrites the slot of every id that has a row. The tables have
 * no lock.
 */
#include "vx/param/param.h"

#include "base/rtl/err.h"
#include "base/rtl/cmd.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vx/const/const.h"

#include <string.h>

// Rows in the parser's order; the kind is the parser's value type.
static const CmdArgDef s_options[] = {
    {CMD_TYPE_STRING, L"authsrv", PARAM_STRING_AUTHSRV},
    {CMD_TYPE_FLAG, L"bmp", PARAM_FLAG_BMP},
    {CMD_TYPE_STRING, L"character", PARAM_STRING_CHARACTER},
    {CMD_TYPE_FLAG, L"diag", PARAM_FLAG_DIAG},
    {CMD_TYPE_FLAG, L"dsound", PARAM_FLAG_DSOUND},
    {CMD_TYPE_STRING, L"email", PARAM_STRING_EMAIL},
    {CMD_TYPE_FLAG, L"exit", PARAM_FLAG_EXIT},
    {CMD_TYPE_UNSIGNED, L"fps", PARAM_VALUE_FPS},
    {CMD_TYPE_FLAG, L"fqdn", PARAM_FLAG_FQDN},
    {CMD_TYPE_FLAG, L"lodfull", PARAM_FLAG_LODFULL},
    {CMD_TYPE_FLAG, L"image", PARAM_FLAG_IMAGE},
    {CMD_TYPE_STRING, L"map", PARAM_STRING_MAP},
    {CMD_TYPE_FLAG, L"mce", PARAM_FLAG_MCE},
    {CMD_TYPE_FLAG, L"mute", PARAM_FLAG_MUTE},
    {CMD_TYPE_FLAG, L"oldfov", PARAM_FLAG_OLDFOV},
    {CMD_TYPE_STRING, L"password", PARAM_STRING_PASSWORD},
    {CMD_TYPE_FLAG, L"perf", PARAM_FLAG_PERF},
    {CMD_TYPE_UNSIGNED, L"port", PARAM_VALUE_PORT},
    {CMD_TYPE_STRING, L"portal", PARAM_STRING_PORTAL},
    {CMD_TYPE_STRING, L"portaldll", PARAM_STRING_PORTALDLL},
    {CMD_TYPE_FLAG, L"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {CMD_TYPE_FLAG, L"repair", PARAM_FLAG_REPAIR},
    {CMD_TYPE_FLAG, L"resetmap", PARAM_FLAG_RESETMAP},
    {CMD_TYPE_FLAG, L"nofqdn", PARAM_FLAG_NOFQDN},
    {CMD_TYPE_FLAG, L"noshaders", PARAM_FLAG_NOSHADERS},
    {CMD_TYPE_FLAG, L"nosound", PARAM_FLAG_NOSOUND},
    {CMD_TYPE_FLAG, L"noui", PARAM_FLAG_NOUI},
    {CMD_TYPE_FLAG, L"sndasio", PARAM_FLAG_SNDASIO},
    {CMD_TYPE_FLAG, L"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {CMD_TYPE_FLAG, L"sndwinmm", PARAM_FLAG_SNDWINMM},
    {CMD_TYPE_FLAG, L"uninstall", PARAM_FLAG_UNINSTALL},
    {CMD_TYPE_FLAG, L"update", PARAM_FLAG_UPDATE},
    {CMD_TYPE_FLAG, L"windowed", PARAM_FLAG_WINDOWED},
};
// Adding or removing an option means changing this count too.
static_assert(arrsize(s_options) == 33, "one row per option");

// Slots are ids minus the range's first id: PARAM_STRING_EMAIL, 39, is string row 3, and
// PARAM_VALUE_FPS, 50, is value slot 2. Static storage starts zeroed, so reads before the parse
// give 0 or an empty string.
static uintptr_t s_flags[PARAM_FLAGS];
static wchar_t   s_strings[PARAM_STRINGS][PARAM_STRING_CHARS];
static uintptr_t s_values[PARAM_VALUES];
static bool      s_parsed;

// Texts handed to ASSERT_TEXT by the getters.
static const char s_flagRange[] = "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))";
static const char s_stringRange[] = "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))";
static const char s_valueRange[] = "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))";

// Stores one option's result, or 0 for a flag or number that was not given. The type picks the
// table, so a row's id must lie in the range of its type.
static void CopyOption(HCmdParser parser, const CmdArgDef* ptr) {
    const CmdArg* arg = CmdGetArg(parser, ptr->id);
    switch (ptr->flags & CMD_TYPE_MASK) {
        case CMD_TYPE_FLAG:
            if (ALWAYS(ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)))
                s_flags[ptr->id - PARAM_FLAG_FIRST] = arg ? arg->value : 0;
            break;
        case CMD_TYPE_STRING:
            if (ALWAYS(ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)))
                StrCopy(s_strings[ptr->id - PARAM_STRING_FIRST], CmdGetString(parser, ptr->id), PARAM_STRING_CHARS);
            break;
        case CMD_TYPE_UNSIGNED:
            if (ALWAYS(ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)))
                s_values[ptr->id - PARAM_VALUE_FIRST] = arg ? arg->uintVal : 0;
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
            break;
    }
}

void ParamParseCommandLineText(const wchar_t* cmdLine) {
    if (s_parsed)
        return;
    // Set before the parser exists, so a failed creation is not retried and the tables keep what
    // they held.
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_options, arrsize(s_options));
    if (NEVER(!parser))
        return;
    // Unknown options and bad values are ignored: the client starts anyway.
    CmdParse(parser, nullptr, nullptr, cmdLine, nullptr);
    // Walks every row, given or not, so absent options are reset to 0 or empty. Ids without a row,
    // such as flags 6 and 10, are not touched.
    for (const CmdArgDef& row : s_options)
        CopyOption(parser, &row);
    // Closed last, because CopyOption reads the results out of the parser.
    HandleClose(parser);
}

void ParamParseCommandLine() { ParamParseCommandLineText(nullptr); }

// Also forgets whatever the setters stored, and lets the next parse run again.
void ParamResetForTest() {
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
    s_parsed = false;
}

uintptr_t ParamGetFlag(unsigned flag) {
    // The range is tested again below, so a bad id gives 0 if execution continues past the
    // assertion.
    ASSERT_TEXT(flag - PARAM_FLAG_FIRST < arrsize(s_flags), s_flagRange);
    return flag - PARAM_FLAG_FIRST < arrsize(s_flags) ? s_flags[flag - PARAM_FLAG_FIRST] : 0;
}

const wchar_t* ParamGetString(unsigned string) {
    // The subtraction is unsigned, so one comparison covers both ends: flag id 35 gives 35 - 36,
    // which wraps to 4294967295 and fails, as does 48, which gives 12.
    ASSERT_TEXT(string - PARAM_STRING_FIRST < arrsize(s_strings), s_stringRange);
    // Points into the table itself, so a later ParamSetString or ParamWipeString on this id
    // changes what the caller sees.
    return string - PARAM_STRING_FIRST < arrsize(s_strings) ? s_strings[string - PARAM_STRING_FIRST] : nullptr;
}

uintptr_t ParamGetValue(unsigned value) {
    ASSERT_TEXT(value - PARAM_VALUE_FIRST < arrsize(s_values), s_valueRange);
    return value - PARAM_VALUE_FIRST < arrsize(s_values) ? s_values[value - PARAM_VALUE_FIRST] : 0;
}

int ParamSetFlag(unsigned flag, uintptr_t value) {
    if (NEVER(flag - PARAM_FLAG_FIRST >= arrsize(s_flags)))
        return 0;
    // Stored as given, with no reduction to 0 or 1.
    s_flags[flag - PARAM_FLAG_FIRST] = value;
    return 1;
}

void ParamWipeString(unsigned string) {
    if (ALWAYS(string - PARAM_STRING_FIRST < arrsize(s_strings)))
        MemWipe(s_strings[string - PARAM_STRING_FIRST], sizeof(s_strings[0]));
}

int ParamSetString(unsigned string, const wchar_t* text) {
    if (NEVER(string - PARAM_STRING_FIRST >= arrsize(s_strings)))
        return 0;
    // Null clears the string; text beyond 259 units is cut.
    StrCopy(s_strings[string - PARAM_STRING_FIRST], text ? text : L"", PARAM_STRING_CHARS);
    return 1;
}
