// Error texts compared as trees of text ids (no string files): the general
// codes, each kind's own texts and details, suspensions, service sub-codes
// and the server addresses.
#include "uictxfixture.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/program.h"
#include "base/rtl/time.h"
#include "vx/mission/msclirecord.h"
#include "vx/ui/uierror.h"

#include <string.h>

namespace {

using game::CodedTree;

NetAddress Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    NetAddress address = {};
    address.family = 2;
    address.port = (uint16_t)((port >> 8) | (port << 8));
    // Each octet is widened before its shift, because a plain int shifted by 24 would overflow for
    // a d of 128 or more.
    address.address = (uint32_t)a | (uint32_t)b << 8 | (uint32_t)c << 16 | (uint32_t)d << 24;
    return address;
}

// Tests either call a lookup such as UiErrorGetCodeText directly, or go through Text(), which runs
// the whole choice by kind, with names, addresses and sub-codes taken from the record.
class UiErrorTest : public UiCtxTest {
protected:
    // All other fields start at zero, so detail is null and no address, name or diagnostics number
    // takes part until a test sets it.
    UiErrorRecord Record(uint32_t code) {
        UiErrorRecord record = {};
        record.code = code;
        return record;
    }
    // Returns the text as a tree: a text id, then its parameters in brackets, where n is a number,
    // s a literal string and c another coded text. 1241(c1=1255,c2=8(s1='x')) is thus text 1241
    // holding text 1255 and a literal wrapped in text 8. Texts joined one after the other are
    // separated by a plus sign.
    std::string Text(uint32_t kind, const UiErrorRecord& record, uint32_t* reported = nullptr) {
        // A start value that no test expects, so a call that leaves the reported code unwritten
        // fails the comparison instead of passing on a leftover.
        uint32_t code = 0xDEAD;
        std::string tree = CodedTree(UiErrorGetText(kind, &record, &code));
        if (reported)
            *reported = code;
        return tree;
    }
};

TEST_F(UiErrorTest, GeneralCodes) {
    // These codes share one text, unlike the table below, where a code has a text of its own or
    // falls back to 1272.
    const uint32_t plain[] = {3, 4, 10, 13, 15, 16, 19, 20, 24, 40, 42, 46, 48, 50, 56, 57, 72, 109, 127, 241};
    for (uint32_t code : plain)
        EXPECT_EQ(CodedTree(UiErrorGetCodeText(code)), "1262") << code;
    const struct {
        uint32_t    code;
        const char* tree;
    } cases[] = {
        {5, "1258"},     {6, "1255"},     {7, "1257"},     {9, "1283"},     {11, "1265"},    {12, "1256"},
        {17, "1279"},    {26, "1264"},    {34, "1302"},    {35, "1282"},    {41, "1266"},    {43, "1267"},
        {44, "1268"},    {45, "1271"},    {47, "1281"},    {49, "1263"},    {58, "1253"},    {93, "1284"},
        {94, "1299"},    {95, "1300"},    {102, "1244"},   {103, "1243"},   {104, "1246"},   {105, "1247"},
        {107, "1254"},   {116, "1288"},   {119, "1250"},   {120, "1248"},   {121, "1249"},   {122, "1251"},
        {125, "1297"},   {126, "1298"},   {128, "81872(c1=81862)"}, {133, "1245"}, {140, "1306"}, {141, "1305"},
        {164, "1259"},   {165, "1260"},   {167, "31413(c1=31412)"}, {180, "61773"}, {181, "41983"},
        {186, "47358"},  {207, "59815"},  {223, "81475"},  {247, "99707"},
        // Codes without a row, a server's any value among them.
        {0, "1272"},     {1, "1272"},     {8, "1272"},     {248, "1272"},   {0xFFFFFFFF, "1272"},
    };
    // Asks by code alone, without a record, so neither a kind's own text nor a server address can
    // change the result.
    for (const auto& c : cases)
        EXPECT_EQ(CodedTree(UiErrorGetCodeText(c.code)), c.tree) << c.code;
}

// One record serves all rows and only its code changes. Its detail is present but zeroed, which
// keeps the address suffix out of the trees, and diag0 is still 0, which keeps the diagnostics
// line out until the second half.
TEST_F(UiErrorTest, LoginKindShowsItsOwnTextsAndTheDiagnosticsLine) {
    UiErrorDetail detail = {};
    UiErrorRecord record = Record(0);
    // Ten characters and the terminator.
    memcpy(record.name, L"Orrin Vale", 11 * sizeof(wchar_t));
    record.detail = &detail;
    // Read by the row for code 45: 61 minutes round up to 2 hours and type 2 selects text 1321,
    // giving 1321(n1=2).
    record.banMinutes = 61;
    record.banType = 2;
    const struct {
        uint32_t    code;
        const char* tree;
    } cases[] = {
        {8, "1295(c1=2576,c2=17)"},  // territory 0: no address in the detail
        {18, "1280"},
        {21, "1277(s1='Orrin Vale')"},
        {32, "1261"},
        {45, "1321(n1=2)"},
        {128, "81872(c1=81862)"},
        {224, "81871"},
        {225, "81873(c1=81864)"},
        {226, "82873"},
        {227, "89055"},
        {244, "99708(s1='Orrin Vale')"},
        {249, "1272"},
        {6, "1255"},  // the general text otherwise
    };
    for (const auto& c : cases) {
        record.code = c.code;
        uint32_t reported = 0;
        EXPECT_EQ(Text(14, record, &reported), c.tree) << c.code;
        // Without a service sub-code the reported code is the record's own, even where the text is
        // the general fallback, as for 249.
        EXPECT_EQ(reported, c.code);
    }

    // A nonzero diag0 appends the four numbers as a literal after the error's text. The square
    // brackets are expected with a backslash before them.
    record.code = 32;
    record.diag0 = -1;
    record.diag1 = 2;
    record.diag2 = 3;
    record.diag3 = 4;
    EXPECT_EQ(Text(14, record), "1261 + 8(s1='\n\n\\[-1:2:3:4\\]')");
    record.diag0 = 0;  // the first number alone decides
    EXPECT_EQ(Text(14, record), "1261");
    // The extremes must keep their sign and size: 65535 may not come out as -1, nor -32768 as a
    // positive number. diag2 still holds the 3 set above.
    record.diag0 = -32768;
    record.diag1 = 65535;
    record.diag3 = -32768;
    EXPECT_EQ(Text(14, record), "1261 + 8(s1='\n\n\\[-32768:65535:3:-32768\\]')");
}

// Code 8 has a text with room for the server, so the address belongs inside it. Kind 14 takes the
// territory from the record (2 gives 2578), while kind 35 ignores that and takes it from the links
// (4 gives 2579).
TEST_F(UiErrorTest, TerritoryTextShowsTheServerOnce) {
    UiErrorDetail detail = {};
    detail.address = Address(10, 1, 2, 3, 6112);
    UiErrorRecord record = Record(8);
    record.territory = 2;
    record.detail = &detail;
    // Shown inside the territory text, so not added again at the end.
    EXPECT_EQ(Text(14, record), "1296(c1=2578,c2=8(s1='10.1.2.3:6112'),c3=17)");
    // Kind 35 names the account's home territory instead.
    links->homeTerritory = 4;
    EXPECT_EQ(Text(35, record), "1296(c1=2579,c2=8(s1='10.1.2.3:6112'),c3=17)");
    // Another code of the same kind gets the address at the end.
    record.code = 6;
    EXPECT_EQ(Text(35, record), "1241(c1=1255,c2=8(s1='10.1.2.3:6112'))");
    // Called directly without an address, the lookup uses the shorter text 1295 and must leave the
    // flag false. Territories outside the normal range still get a name text: -2 gives 2575 and 99
    // gives 100298.
    bool shown = false;
    EXPECT_EQ(CodedTree(UiErrorGetTerritoryText(-2, nullptr, &shown)), "1295(c1=2575,c2=17)");
    EXPECT_FALSE(shown);
    EXPECT_EQ(CodedTree(UiErrorGetTerritoryText(99, nullptr, &shown)), "1295(c1=100298,c2=17)");
}

// The detail and the record carry different names and addresses, so each tree reveals which one a
// kind read: Kestrel and port 9112 come from the detail, Brand and port 6112 from the record.
TEST_F(UiErrorTest, EachKindsTextsAndAddress) {
    UiErrorDetail detail = {};
    memcpy(detail.name, L"Kestrel", 8 * sizeof(wchar_t));
    detail.address = Address(127, 0, 0, 5, 9112);
    UiErrorRecord record = Record(0);
    memcpy(record.name, L"Brand", 6 * sizeof(wchar_t));
    record.address = Address(127, 0, 0, 6, 6112);
    record.detail = &detail;
    // The tail of a wrapped tree: the first closing bracket ends text 8, the second ends the 1241
    // that the row itself opens.
    const std::string onDetail = "c2=8(s1='127.0.0.5:9112'))";
    const std::string onRecord = "c2=8(s1='127.0.0.6:6112'))";
    // The same code can differ by kind: 232 is the fallback 1272 under kind 37 but 88054 with the
    // name under kind 203. Flags matter in the pair for kind 29 and code 19, where 0 gives 1289
    // and 1 gives 1290.
    const struct {
        uint32_t    kind;
        uint32_t    code;
        uint32_t    flags;
        std::string tree;
    } cases[] = {
        {13, 22, 0, "1241(c1=1270(s1='Kestrel')," + onDetail},
        {13, 5, 0, "1241(c1=1258," + onDetail},
        {16, 22, 0, "1270(s1='Kestrel')"},
        {16, 70, 0, "1252"},
        {16, 5, 0, "1258"},
        {18, 21, 0, "1277(s1='Brand')"},
        {18, 67, 0, "1278(s1='Brand')"},
        {18, 68, 0, "1269"},
        {18, 12, 0, "1256"},
        {22, 5, 0, "1241(c1=1258," + onRecord},
        {30, 12, 0, "1241(c1=1256," + onRecord},
        {29, 19, 0, "1241(c1=1289," + onDetail},
        {29, 19, 1, "1241(c1=1290," + onDetail},
        {29, 33, 0, "1241(c1=1291," + onDetail},
        {37, 25, 0, "1273(s1='Brand')"},
        {37, 29, 0, "1274(s1='Brand')"},
        {37, 31, 0, "1275(s1='Brand')"},
        {37, 232, 0, "1272"},
        {203, 31, 0, "1275(s1='Brand')"},
        {203, 232, 0, "88054(s1='Brand')"},
        {203, 235, 0, "87738(s1='Brand')"},
        {203, 5, 0, "1258"},
        {1, 22, 0, "1272"},  // a kind without texts of its own
        {0xFFFFFFFF, 5, 0, "1258"},
    };
    for (const auto& c : cases) {
        // Both fields are set on each pass because the record is shared; otherwise the flag of 1
        // from the kind 29 row would carry into the rows after it.
        record.code = c.code;
        record.flags = c.flags;
        EXPECT_EQ(Text(c.kind, record), c.tree) << c.kind << " " << c.code;
    }
}

TEST_F(UiErrorTest, MissingDetailAndUnterminatedNames) {
    // Record() leaves detail null. The name then reads as empty, and the 1241 wrapper that kinds
    // 13 and 29 put around an address disappears as well.
    UiErrorRecord record = Record(22);
    // Kinds that read the detail give their text without it.
    EXPECT_EQ(Text(13, record), "1270(s1='')");
    EXPECT_EQ(Text(16, record), "1270(s1='')");
    record.code = 8;
    EXPECT_EQ(Text(14, record), "1295(c1=2576,c2=17)");
    EXPECT_EQ(Text(35, record), "1295(c1=2576,c2=17)");
    record.code = 19;
    EXPECT_EQ(Text(29, record), "1289");

    // A name that fills its room is read to the room's end and no further.
    for (unsigned i = 0; i < UI_ERROR_NAME_CHARS; ++i)
        record.name[i] = (wchar_t)('a' + i % 26);
    // A nonzero value here makes an overrun visible: a zero word would act as the missing
    // terminator and hide a read past the name, while 0x55 would add a character to it.
    record.flags = 0x55;  // the word after the name
    record.code = 21;
    // Built by the same rule as the name, wrapping to 'a' after 26 letters, and exactly
    // UI_ERROR_NAME_CHARS long, so a character too few or too many fails.
    std::string name(UI_ERROR_NAME_CHARS, ' ');
    for (unsigned i = 0; i < UI_ERROR_NAME_CHARS; ++i)
        name[i] = (char)('a' + i % 26);
    EXPECT_EQ(Text(18, record), "1277(s1='" + name + "')");
}

// Minutes are rounded up to whole hours, and 8760 hours or more count as permanent. 525540 minutes
// are exactly 8759 hours and still a number; one minute more begins hour 8760 and switches to the
// permanent text. Zero minutes give 1271, whatever a length would have said.
TEST_F(UiErrorTest, SuspensionLengths) {
    // The last rows guard the rounding: adding 59 before dividing by 60 would wrap a 32-bit count
    // from 0xFFFFFFC5 upwards, turning the longest suspensions into almost none.
    const struct {
        uint32_t    minutes;
        uint32_t    type;
        const char* tree;
    } cases[] = {
        {0, 1, "1271"},
        {1, 1, "1319(n1=1)"},
        {60, 1, "1319(n1=1)"},
        {61, 1, "1319(n1=2)"},
        {61, 25, "79423(n1=2,c1=81877)"},
        {61, 3, "1323(n1=2)"},
        {61, 30, "88053(n1=2)"},
        {525540, 22, "1334(n1=8759)"},
        {525541, 22, "1310"},  // 8760 hours begun: permanent
        {525600, 4, "1315"},
        {525600, 29, "88053"},
        {525600, 3, "1310"},
        // The longest lengths stay permanent, never one hour.
        {0xFFFFFFFF, 7, "1307"},
        {0xFFFFFFC5, 1, "1310"},
        {0xFFFFFFFF, 20, "81870"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodedTree(UiErrorGetBanText(c.minutes, c.type)), c.tree) << c.minutes << " " << c.type;
    // Pairs each type's hours text with its permanent text. Types may share one and differ in the
    // other: 26 and 27 both use 1323 for hours but 81875 and 81874 when permanent. Type 29 uses
    // 88053 for both, told apart by the number parameter.
    const struct {
        uint32_t type;
        TextId   hours;
        TextId   permanent;
    } types[] = {{1, 1319, 1310}, {2, 1321, 1310}, {4, 1322, 1315}, {5, 1318, 1309}, {6, 1317, 1308},
                 {7, 1316, 1307}, {10, 1320, 1310}, {12, 1324, 1310}, {13, 1325, 1310}, {14, 1326, 1310},
                 {15, 1327, 1310}, {16, 1328, 1311}, {17, 1329, 1312}, {18, 1330, 1313}, {19, 1331, 1314},
                 {21, 1333, 1310}, {22, 1334, 1310}, {26, 1323, 81875}, {27, 1323, 81874}, {28, 85985, 1310},
                 {29, 88053, 88053}, {0, 1323, 1310}};
    for (const auto& t : types) {
        // 120 minutes divide evenly, so rounding up must give 2 and not 3.
        EXPECT_EQ(CodedTree(UiErrorGetBanText(120, t.type)), std::to_string(t.hours) + "(n1=2)") << t.type;
        EXPECT_EQ(CodedTree(UiErrorGetBanText(0xFFFFFFFF, t.type)), std::to_string(t.permanent)) << t.type;
    }
}

// A sub-code with a text of its own replaces the general text and is folded into the reported
// code. One without leaves both the fallback 1272 and the plain code.
TEST_F(UiErrorTest, ServiceSubCodes) {
    // The rows sit at the edges of runs and in the gaps between them, such as 1346 with a text and
    // 1347 without, so a lookup shifted by one entry fails.
    const struct {
        uint32_t sub;
        TextId   text;  // 0: the general text of the code
    } cases[] = {
        {1001, 39379}, {1008, 39386}, {1009, 39388}, {1021, 39400}, {1022, 38529}, {1023, 39401},
        {1032, 39410}, {1033, 0},     {1035, 0},     {1036, 39411}, {1049, 39424}, {1050, 0},
        {1051, 39425}, {1071, 39445}, {1072, 40463}, {1078, 39451}, {1079, 38534}, {1080, 38535},
        {1083, 39372}, {1087, 39376}, {1090, 39377}, {1093, 39378}, {1110, 39474}, {1111, 39387},
        {1125, 39488}, {1126, 40833}, {1127, 0},     {1128, 0},     {1129, 78168}, {1130, 0},
        {1131, 38529}, {1132, 77601}, {1133, 77643}, {1134, 0},     {1174, 0},     {1175, 58887},
        {1176, 0},     {1186, 0},     {1187, 68153}, {1189, 81086}, {1190, 81326}, {1203, 81339},
        {1239, 81089}, {1240, 81090}, {1272, 81402}, {1339, 81087}, {1340, 81466}, {1346, 81472},
        {1347, 0},     {1000, 0},     {0, 0},        {0xFFFFFFFF, 0},
    };
    // Both service codes must give the same texts; they differ only in the reported number.
    for (uint32_t code : {UI_ERROR_CODE_SERVICE, UI_ERROR_CODE_SERVICE_ALT})
        for (const auto& c : cases) {
            UiErrorRecord record = Record(code);
            record.subCode = c.sub;
            uint32_t    reported = 0;
            std::string tree = Text(55, record, &reported);
            if (c.text) {
                EXPECT_EQ(tree, std::to_string(c.text)) << code << " " << c.sub;
                // Multiplying by 10000 leaves four decimal digits for the sub-code, so 1001
                // appears unchanged at the end of the reported number.
                EXPECT_EQ(reported, code * 10000 + c.sub) << c.sub;
            } else {
                EXPECT_EQ(tree, "1272") << code << " " << c.sub;
                EXPECT_EQ(reported, code) << c.sub;
            }
        }

    // Codes 173 and 174 have texts under kinds 59 and 60 without any sub-code; another code under
    // kind 60 falls back to the general text.
    UiErrorRecord record = Record(173);
    EXPECT_EQ(Text(59, record), "40825");
    record.code = 174;
    EXPECT_EQ(Text(60, record), "41252");
    record.code = 5;
    EXPECT_EQ(Text(60, record), "1258");
    // Service kinds never add an address: their record has none to show.
    record.address = Address(127, 0, 0, 9, 6112);
    EXPECT_EQ(Text(55, record), "1258");
}

// The steps build on one record and vary the reconnect server in the links. Kind 13 contributes
// the detail's address and kind 16 contributes none, which together cover no server, one server
// and two.
TEST_F(UiErrorTest, DisconnectShowsTheReconnectServer) {
    UiErrorDetail detail = {};
    detail.address = Address(127, 0, 0, 7, 6112);
    UiErrorRecord record = Record(UI_ERROR_CODE_DISCONNECTED);
    record.detail = &detail;
    // No reconnect record: the server the request reached.
    EXPECT_EQ(Text(13, record), "1241(c1=1257,c2=8(s1='127.0.0.7:6112'))");
    // The record names another server: both.
    links->reconnectServer = Address(127, 0, 0, 8, 7112);
    // Text 38864 has room for two servers: the one the request reached comes first, the reconnect
    // server second.
    EXPECT_EQ(Text(13, record), "38864(c1=1257,c2=8(s1='127.0.0.7:6112'),c3=8(s1='127.0.0.8:7112'))");
    // No address of the request's own: the reconnect server alone.
    EXPECT_EQ(Text(16, record), "1241(c1=1257,c2=8(s1='127.0.0.8:7112'))");
    // The same server is shown once.
    links->reconnectServer = detail.address;
    EXPECT_EQ(Text(13, record), "1241(c1=1257,c2=8(s1='127.0.0.7:6112'))");
    // Other codes never look at the reconnect record.
    record.code = 5;
    // Set back to a server unlike the request's, and asked through kind 16, which adds no address
    // itself, so any use of the reconnect record would show up as a 1241 wrapper.
    links->reconnectServer = Address(127, 0, 0, 8, 7112);
    EXPECT_EQ(Text(16, record), "1258");
}

// In the program the reconnect server comes from the mission client's record
// in the archive.
class UiErrorProgramTest : public uih::UiStartTest {};

// Runs the disconnect text twice with the same error, before and after a mission record is written
// to the archive, so the file alone accounts for the second server.
TEST_F(UiErrorProgramTest, TheReconnectServerComesFromTheMissionRecord) {
    ASSERT_EQ(Start(), 1);
    LinksSet<UiLinks>(nullptr);  // the program's own table
    UiErrorDetail detail = {};
    detail.address = Address(127, 0, 0, 7, 6112);
    UiErrorRecord error = {};
    error.code = UI_ERROR_CODE_DISCONNECTED;
    error.detail = &detail;
    uint32_t code = 0;
    // The baseline: with no record in the archive only the request's own server is named.
    EXPECT_EQ(CodedTree(UiErrorGetText(13, &error, &code)), "1241(c1=1257,c2=8(s1='127.0.0.7:6112'))");

    MissionRecord record = {};
    record.stay = 1;
    const NetAddress server = Address(127, 0, 0, 8, 7112);
    // The record stores the server as the raw bytes of a NetAddress, so the bytes must be in the
    // layout that Address() builds.
    memcpy(record.serverKey, &server, sizeof(server));
    record.minutes = TimeGetMinutes();
    uint8_t installKey[16];
    // The key comes from the program's own links and the build from the program itself, so the
    // file is encoded with the values the running program supplies.
    LinksProgram<MissionCliLinks>().installKey(installKey);
    uint8_t bytes[MISSION_RECORD_BYTES];
    MissionRecordEncode(record, ProgramGetBuild(), installKey, bytes);
    unsigned fileError = 0;
    HFile    file = FileOpen(MISSION_ARCHIVE_FILE_RECORD, FILE_OPEN_WRITE, &fileError);
    ASSERT_TRUE(file) << fileError;
    FileWrite(file, bytes, sizeof(bytes));
    // Closed before the next lookup, which has to find the finished record in the archive.
    HandleClose(file);
    // The program was not restarted in between, so the earlier lookup's empty result must not have
    // been remembered.
    EXPECT_EQ(CodedTree(UiErrorGetText(13, &error, &code)),
              "38864(c1=1257,c2=8(s1='127.0.0.7:6112'),c3=8(s1='127.0.0.8:7112'))");
    // Removes the file written above, so the reconnect server does not outlast this test.
    MissionCliReconnectRecordDelete();
    Stop();
}

}  // namespace
