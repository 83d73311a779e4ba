/*
 * Picks the text id and parameters for a failed connection and returns them as one coded string.
 * UiErrorGetText is the main path: the kind selects a special text and perhaps a server address,
 * the general code table fills in when no special text was chosen, and UiErrorAddServerInfo wraps
 * the result last. The service kinds branch off to UiErrorGetServiceText, which may also change
 * the reported code. Lookups are linear scans over constant tables, and a miss falls back to a
 * more general text. The code keeps no state of its own between calls, but code 7 also reads the
 * reconnect record through the links.
 */
#include "vx/ui/uierror.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uilinks.h"

#include <string.h>

namespace {

// Text ids of the string files' wrappers and of the texts built here.
enum : TextId {
    TEXT_LITERAL             = 8,   // shows its literal parameter as it is
    TEXT_SERVER_WORD         = 17,
    TEXT_WITH_SERVER         = 1241,
    TEXT_TERRITORY           = 1295,
    TEXT_TERRITORY_SERVER    = 1296,
    TEXT_WITH_TWO_SERVERS    = 38864,
    // The same id as the general text of code 45, so a suspension without a length reads as that
    // code does elsewhere.
    TEXT_BAN_NOT_TIMED       = 1271,
    TEXT_BAN_PERMANENT       = 1310,
    TEXT_BAN_HOURS           = 1323,
};

constexpr unsigned ADDRESS_CHARS = 32;  // "255.255.255.255:65535" and room

struct CodeText {
    uint32_t code;
    TextId   text;
    // Only code 128 and code 167 have one here; TextWithNested encodes it first and passes it into
    // the outer text.
    TextId   nested;  // parameter 10, or 0
};

// The general texts of the codes (sorted by code).
const CodeText s_codeTexts[] = {
    {3, 1262, 0},     {4, 1262, 0},     {5, 1258, 0},     {6, 1255, 0},     {7, 1257, 0},
    {9, 1283, 0},     {10, 1262, 0},    {11, 1265, 0},    {12, 1256, 0},    {13, 1262, 0},
    {15, 1262, 0},    {16, 1262, 0},    {17, 1279, 0},    {19, 1262, 0},    {20, 1262, 0},
    {24, 1262, 0},    {26, 1264, 0},    {34, 1302, 0},    {35, 1282, 0},    {40, 1262, 0},
    {41, 1266, 0},    {42, 1262, 0},    {43, 1267, 0},    {44, 1268, 0},    {45, 1271, 0},
    {46, 1262, 0},    {47, 1281, 0},    {48, 1262, 0},    {49, 1263, 0},    {50, 1262, 0},
    {56, 1262, 0},    {57, 1262, 0},    {58, 1253, 0},    {72, 1262, 0},    {93, 1284, 0},
    {94, 1299, 0},    {95, 1300, 0},    {102, 1244, 0},   {103, 1243, 0},   {104, 1246, 0},
    {105, 1247, 0},   {107, 1254, 0},   {109, 1262, 0},   {116, 1288, 0},   {119, 1250, 0},
    {120, 1248, 0},   {121, 1249, 0},   {122, 1251, 0},   {125, 1297, 0},   {126, 1298, 0},
    {127, 1262, 0},   {128, 81872, 81862}, {133, 1245, 0}, {140, 1306, 0},  {141, 1305, 0},
    {164, 1259, 0},   {165, 1260, 0},   {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0},  {207, 59815, 0},  {223, 81475, 0},  {241, 1262, 0},   {247, 99707, 0},
};

// Service sub-codes: first .. last map one to one onto text ids from text.
struct SubCodeRow {
    uint32_t first;
    uint32_t last;
    // Id of the first sub-code; the rest follow by offset. Sub-code 1010 lies in 1009 .. 1021, so
    // its id is 39388 + (1010 - 1009) = 39389. Sub-codes between rows, such as 1034, have no text
    // here.
    TextId   text;
};
const SubCodeRow s_subCodes[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// Suspension texts by type.
struct BanText {
    uint32_t type;
    TextId   text;
    TextId   nested;  // parameter 10, or 0
};
// Used from UI_ERROR_BAN_PERMANENT_HOURS on. UiErrorGetBanText reads only text from these rows, so
// a nested id entered here would not be shown.
const BanText s_banPermanent[] = {
    {4, 1315, 0},  {5, 1309, 0},  {6, 1308, 0},     {7, 1307, 0},     {16, 1311, 0},    {17, 1312, 0},
    {18, 1313, 0}, {19, 1314, 0}, {20, 81870, 0},   {26, 81875, 0},   {27, 81874, 0},   {29, 88053, 0},
    {30, 88053, 0},
};
// Used for shorter suspensions; the texts receive the hour count as a number. The types differ
// from the permanent table: type 1 is only here and type 20 only there, and each falls back to the
// general text of the other case.
const BanText s_banHours[] = {
    {1, 1319, 0},  {2, 1321, 0},  {4, 1322, 0},  {5, 1318, 0},  {6, 1317, 0},  {7, 1316, 0},
    {10, 1320, 0}, {12, 1324, 0}, {13, 1325, 0}, {14, 1326, 0}, {15, 1327, 0}, {16, 1328, 0},
    {17, 1329, 0}, {18, 1330, 0}, {19, 1331, 0}, {21, 1333, 0}, {22, 1334, 0}, {25, 79423, 81877},
    {28, 85985, 0}, {29, 88053, 0}, {30, 88053, 0},
};

// A code's text of a kind's own table, named by (code, text id) pairs.
struct KindText {
    uint32_t code;
    TextId   text;
};

// A name of the record in its room, terminated.
struct Name {
    // One character more than the room, so a name that fills all 64 still gets its terminator.
    wchar_t text[UI_ERROR_NAME_CHARS + 1];
    explicit Name(const wchar_t* room) {
        unsigned n = 0;
        // The bound is tested before the character is read, so a room without a terminator is
        // never read past its end. A null room leaves n at 0 and yields an empty name.
        if (room)
            while (n < UI_ERROR_NAME_CHARS && room[n])
                ++n;
        // Skipped for an empty name, which also keeps a null room away from memcpy.
        if (n)
            memcpy(text, room, n * sizeof(wchar_t));
        text[n] = 0;
    }
};

bool AddressIsSet(const NetAddress* address) {
    if (!address)
        return false;
    // Static storage starts zeroed, padding included, so the bytewise compare has a defined
    // reference. A single non-zero byte in address is enough to count as set.
    static const NetAddress s_zero = {};
    return memcmp(address, &s_zero, sizeof(NetAddress)) != 0;
}

// Text 8 with the address and port.
const wchar_t* AddressText(const NetAddress* address) {
    // Starts as an empty string, so the parameter is terminated even if nothing is written to it.
    // Callers pass an address that AddressIsSet has accepted, hence no null check.
    wchar_t buffer[ADDRESS_CHARS];
    buffer[0] = 0;
    AddrToString(address, buffer, ADDRESS_CHARS, ADDR_FORMAT_ADDRESS_PORT);
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, buffer, 0);
}

const wchar_t* WithName(TextId text, const wchar_t* room) {
    Name name(room);
    return TextEncodeParams(text, TEXT_PARAM_STR1, name.text, 0);
}

// The record's name on the text of a table row; null when code has no row.
const wchar_t* NamedText(const KindText* table, unsigned count, uint32_t code, const wchar_t* room) {
    // Null is a normal result, not an error: UiErrorGetText then goes on to the general text of
    // the code.
    for (unsigned i = 0; i < count; ++i)
        if (table[i].code == code)
            return WithName(table[i].text, room);
    return nullptr;
}

// A nested id of 0 means none, and the text is then encoded without parameters.
const wchar_t* TextWithNested(TextId text, TextId nested) {
    if (!nested)
        return TextEncode(text);
    return TextEncodeParams(text, TEXT_PARAM_CODED1, TextEncode(nested), 0);
}

const BanText* FindBan(const BanText* table, unsigned count, uint32_t type) {
    for (unsigned i = 0; i < count; ++i)
        if (table[i].type == type)
            return &table[i];
    return nullptr;
}

// Kind 14's line of the four diagnostic numbers, after an empty line.
const wchar_t* AppendDiagnostics(const wchar_t* text, const UiErrorRecord* record) {
    // The longest line has 29 characters, with -32768 for both signed numbers and 65535 for both
    // unsigned ones, so 64 leaves room. Widening the format needs this sum done again.
    wchar_t line[64];
    StrPrintf(line, 64, L"\n\n[%d:%u:%u:%d]", (int)record->diag0, (unsigned)record->diag1, (unsigned)record->diag2,
              (int)record->diag3);
    return TextConcatParams(text, TEXT_LITERAL, TEXT_PARAM_STR1, line, 0);
}

// Code 68 of this kind is missing because its text takes no name; the switch in UiErrorGetText
// handles it.
const KindText s_kind18[] = {{21, 1277}, {67, 1278}};
const KindText s_kind37[] = {{25, 1273}, {29, 1274}, {31, 1275}};
// Repeats the rows of kind 37 and adds two, so a change to a shared code has to be made in both
// tables.
const KindText s_kind203[] = {{25, 1273}, {29, 1274}, {31, 1275}, {232, 88054}, {235, 87738}};

}  // namespace

const wchar_t* UiErrorGetCodeText(uint32_t code) {
    // Scans all rows and does not rely on the sorting; with a duplicate code the first row would
    // win. Code 0 has no row, so callers without a record pass 0 to get the default text.
    for (const CodeText& row : s_codeTexts)
        if (row.code == code)
            return TextWithNested(row.text, row.nested);
    return TextEncode(UI_ERROR_CODE_DEFAULT_TEXT);
}

const wchar_t* UiErrorGetBanText(uint32_t minutes, uint32_t type) {
    // Handled first, as zero minutes would otherwise become a text with 0 hours.
    if (!minutes)
        return TextEncode(TEXT_BAN_NOT_TIMED);
    // Hours begun, rounded up without the overflow of (minutes + 59) / 60.
    uint32_t hours = minutes / 60 + (minutes % 60 != 0);
    // The comparison uses the rounded hours: 525540 minutes are 8759 hours and still counted,
    // while 525541 round up to 8760 and are permanent.
    if (hours >= UI_ERROR_BAN_PERMANENT_HOURS) {
        const BanText* row = FindBan(s_banPermanent, arrsize(s_banPermanent), type);
        return TextEncode(row ? row->text : TEXT_BAN_PERMANENT);
    }
    const BanText* row = FindBan(s_banHours, arrsize(s_banHours), type);
    // An unknown type still shows its length, through the general text for hours.
    if (!row)
        return TextEncodeParams(TEXT_BAN_HOURS, TEXT_PARAM_NUM1, hours, 0);
    if (row->nested)
        return TextEncodeParams(row->text, TEXT_PARAM_NUM1, hours, TEXT_PARAM_CODED1, TextEncode(row->nested), 0);
    return TextEncodeParams(row->text, TEXT_PARAM_NUM1, hours, 0);
}

// The name is itself a coded text, nested as the first parameter. Both forms also carry the server
// word, as the third parameter with an address and as the second without.
const wchar_t* UiErrorGetTerritoryText(int32_t territory, const NetAddress* address, bool* addressShown) {
    const wchar_t* name = TextEncode(UiTerritoryGetNameTextId(territory));
    if (AddressIsSet(address)) {
        // Tells the caller that the address is already part of the text, so that it is not added a
        // second time.
        if (addressShown)
            *addressShown = true;
        return TextEncodeParams(TEXT_TERRITORY_SERVER, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                AddressText(address), TEXT_PARAM_CODED1 + 2, TextEncode(TEXT_SERVER_WORD), 0);
    }
    return TextEncodeParams(TEXT_TERRITORY, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                            TextEncode(TEXT_SERVER_WORD), 0);
}

const wchar_t* UiErrorAddServerInfo(uint32_t code, const NetAddress* address, const wchar_t* text) {
    // Without a text there is nothing to wrap, so the default text is returned without any server.
    if (!ALWAYS(text))
        return TextEncode(UI_ERROR_CODE_DEFAULT_TEXT);
    // first and second fill in order, so a lone server is always in first. For code 7 with address
    // A: reconnect A shows A once, reconnect B shows A then B, and with no address given B alone
    // becomes first.
    const wchar_t* first = nullptr;
    const wchar_t* second = nullptr;
    bool           given = AddressIsSet(address);
    if (given)
        first = AddressText(address);
    if (code == UI_ERROR_CODE_DISCONNECTED) {
        // The reconnect record names the server the player was sent back to.
        NetAddress reconnect = {};
        LinksGet<UiLinks>().missionReconnectGetServer(&reconnect);
        // Testing given first matters: address may be null when it is false, and memcmp must not
        // see it then.
        if (AddressIsSet(&reconnect) && (!given || memcmp(&reconnect, address, sizeof(NetAddress)) != 0)) {
            if (first)
                second = AddressText(&reconnect);
            else
                first = AddressText(&reconnect);
        }
    }
    if (first && second)
        return TextEncodeParams(TEXT_WITH_TWO_SERVERS, TEXT_PARAM_CODED1, text, TEXT_PARAM_CODED1 + 1, first,
                                TEXT_PARAM_CODED1 + 2, second, 0);
    if (first)
        return TextEncodeParams(TEXT_WITH_SERVER, TEXT_PARAM_CODED1, text, TEXT_PARAM_CODED1 + 1, first, 0);
    return text;
}

const wchar_t* UiErrorGetServiceText(const UiErrorRecord* record, uint32_t* code) {
    ASSERT(record);
    ASSERT(code);
    if (!record)
        return UiErrorGetCodeText(0);
    uint32_t value = record->code;
    // Stored before any lookup, so every later return leaves at least the record's own code in
    // place.
    if (code)
        *code = value;
    // Code 7 is the only one that adds a server without an address, so this call and the next
    // return their text unwrapped.
    if (value == 173)
        return UiErrorAddServerInfo(value, nullptr, TextEncode(40825));
    if (value == 174)
        return UiErrorAddServerInfo(value, nullptr, TextEncode(41252));
    if (value == UI_ERROR_CODE_SERVICE || value == UI_ERROR_CODE_SERVICE_ALT) {
        uint32_t sub = record->subCode;
        for (const SubCodeRow& row : s_subCodes)
            if (sub >= row.first && sub <= row.last) {
                // Code 175 with sub-code 1010 is reported as 1751010. The scale exceeds the
                // largest sub-code in the table, 1346, so the two parts stay apart in decimal. An
                // unmatched sub-code leaves the plain code.
                if (code)
                    *code = value * UI_ERROR_SUBCODE_SCALE + sub;
                return TextEncode(row.text + (sub - row.first));
            }
    }
    return UiErrorGetCodeText(value);
}

const wchar_t* UiErrorGetText(uint32_t kind, const UiErrorRecord* record, uint32_t* code) {
    ASSERT(code);
    if (!ALWAYS(record))
        return UiErrorGetCodeText(0);
    const uint32_t value = record->code;
    if (code)
        *code = value;

    const UiErrorDetail* detail = record->detail;
    // address and text stay null unless the kind sets them. A null text selects the general one
    // after the switch, and a null address adds no server there.
    const NetAddress*    address = nullptr;
    const wchar_t*       text = nullptr;
    bool                 addressShown = false;
    switch (kind) {
    case 13:
        address = detail ? &detail->address : nullptr;
        if (value == 22)
            text = WithName(1270, detail ? detail->name : nullptr);
        break;
    case 14:
        address = detail ? &detail->address : nullptr;
        // Each case here sets text, the default included, because AppendDiagnostics below needs a
        // text to append to.
        switch (value) {
        case 8: text = UiErrorGetTerritoryText(record->territory, address, &addressShown); break;
        case 18: text = TextEncode(1280); break;
        case 21: text = WithName(1277, record->name); break;
        case 32: text = TextEncode(1261); break;
        case 45: text = UiErrorGetBanText(record->banMinutes, record->banType); break;
        case 128: text = TextWithNested(81872, 81862); break;
        case 224: text = TextEncode(81871); break;
        case 225: text = TextWithNested(81873, 81864); break;
        case 226: text = TextEncode(82873); break;
        case 227: text = TextEncode(89055); break;
        case 244: text = WithName(99708, record->name); break;
        case 249: text = TextEncode(UI_ERROR_CODE_DEFAULT_TEXT); break;
        default: text = UiErrorGetCodeText(value); break;
        }
        // diag0 alone decides: when it is 0 the line is left out, even if the other three numbers
        // are set.
        if (record->diag0)
            text = AppendDiagnostics(text, record);
        break;
    // Takes the name from detail but leaves address null, so unlike kind 13 it does not show the
    // detail's server.
    case 16:
        if (value == 22)
            text = WithName(1270, detail ? detail->name : nullptr);
        else if (value == 70)
            text = TextEncode(1252);
        break;
    case 18:
        text = NamedText(s_kind18, arrsize(s_kind18), value, record->name);
        // No row of s_kind18 has code 68, so this replaces a null and not a text that was found.
        if (value == 68)
            text = TextEncode(1269);
        break;
    case 22:
    case 30:
        // These kinds carry the server in the record itself, so it is there without a detail;
        // their text is the general one.
        address = &record->address;
        break;
    case 29:
        address = detail ? &detail->address : nullptr;
        if (value == 19)
            text = TextEncode(record->flags ? 1290 : 1289);
        else if (value == 33)
            text = TextEncode(1291);
        break;
    case 35:
        address = detail ? &detail->address : nullptr;
        // Uses the home territory from the links, where kind 14 takes the territory from the
        // record for the same code.
        if (value == 8)
            text = UiErrorGetTerritoryText(LinksGet<UiLinks>().gcGetHomeTerritory(), address, &addressShown);
        break;
    case 37:
        text = NamedText(s_kind37, arrsize(s_kind37), value, record->name);
        break;
    case 55:
    case 59:
    case 60:
        // Returns directly: service texts get neither the detail's address nor the wrapping below.
        return UiErrorGetServiceText(record, code);
    case 203:
        text = NamedText(s_kind203, arrsize(s_kind203), value, record->name);
        break;
    default:
        break;
    }
    if (!text)
        text = UiErrorGetCodeText(value);
    // Reached by every kind but the service ones, so code 7 may gain the reconnect server even for
    // kinds that set no address. An address already inside a territory text is withheld here.
    return UiErrorAddServerInfo(value, addressShown ? nullptr : address, text);
}
