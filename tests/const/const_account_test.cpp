// Account, store and login tables.
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "consttest.h"
#include "vx/const/constcredits.h"
#include "vx/const/consteula.h"
#include "vx/const/constmanifest.h"
#include "vx/const/conststore.h"
#include "vx/const/programmer/constaccount.h"
#include "vx/const/programmer/constcountry.h"
#include "vx/const/programmer/constguild.h"
#include "vx/const/programmer/constkey.h"
#include "vxtest.h"

#include <sstream>

using ConstAccount = ConstChecks;

// Index 6 is in range but has no text, so it yields CONST_TEXT_NONE quietly. Index 132 yields the
// same value but must also raise the bounds check. EXPECT_CHECKS covers both halves: the quoted
// check fires, and the inner expectation pins what the call still returns.
TEST_F(ConstAccount, FeaturesAndPromotions) {
    EXPECT_EQ(ConstAccountGetFeatureText(44), 2074u);
    EXPECT_EQ(ConstAccountGetFeatureText(45), 2075u);
    EXPECT_EQ(ConstAccountGetFeatureText(36), 78987u);
    EXPECT_EQ(ConstAccountGetFeatureText(6), CONST_TEXT_NONE);
    EXPECT_CHECKS(EXPECT_EQ(ConstAccountGetFeatureText(132), CONST_TEXT_NONE), "accountFeature < ACCOUNT_FEATURES");

    EXPECT_EQ(ConstAccountGetPromotionType(7), 326477u);
    // Promotion 12 is beyond the bound, yet kind 79 has a title for it without a check. The text
    // lookup for the same pair raises the check and still returns 82766, while kind 78 with
    // promotion 10 gets CONST_TEXT_NONE.
    EXPECT_EQ(ConstAccountGetPromotionTitle(12, 79), 82764u);  // no check for kind 79
    EXPECT_EQ(ConstAccountGetPromotionTitle(2, 80), 51763u);
    EXPECT_CHECKS(EXPECT_EQ(ConstAccountGetPromotionText(12, 79), 82766u), "promotion < ACCOUNT_PROMOTIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstAccountGetPromotionTitle(10, 78), CONST_TEXT_NONE),
                  "promotion < ACCOUNT_PROMOTIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstAccountGetPromotionType(10), 0u), "promotion < ACCOUNT_PROMOTIONS");
    // The text depends on the kind as well as the promotion: promotion 8 has a different one for
    // each of 81, 82 and 83.
    EXPECT_EQ(ConstAccountGetPromotionText(8, 81), 88083u);
    EXPECT_EQ(ConstAccountGetPromotionText(8, 82), 88082u);
    EXPECT_EQ(ConstAccountGetPromotionText(8, 83), 73491u);

    // Kinds 77 and 98 sit just outside the listed ones and show the fallback: message 81955 and
    // number 0. Only 78 has its own countdown and notice; the others share 81953 and 81954.
    struct Row { unsigned kind; uint32_t message, countdown, notice, number; } rows[] = {
        {78, 82404, 82799, 82800, 0},      {79, 82405, 81953, 81954, 345011}, {80, 82405, 81953, 81954, 344388},
        {81, 82405, 81953, 81954, 359267}, {82, 82405, 81953, 81954, 359265}, {83, 82405, 81953, 81954, 0},
        {97, 82405, 81953, 81954, 0},      {98, 81955, 81953, 81954, 0},      {77, 81955, 81953, 81954, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ConstAccountGetPromotionMessage(r.kind), r.message) << r.kind;
        EXPECT_EQ(ConstAccountGetPromotionCountdown(r.kind), r.countdown) << r.kind;
        EXPECT_EQ(ConstAccountGetPromotionNotice(r.kind), r.notice) << r.kind;
        EXPECT_EQ(ConstAccountGetPromotionNumber(r.kind), r.number) << r.kind;
    }
}

// Turns a category's run of row pointers into row ids, keeping the order of the index rather than
// that of the store table.
static std::vector<unsigned> CategoryRows(unsigned category) {
    StoreCategory run = ConstStoreGetCategory(category);
    std::vector<unsigned> rows;
    // The run is inclusive: last points at the final entry, hence <=. A null first, as an
    // out-of-range category gives, ends the loop at once and leaves the list empty.
    for (const StoreData* const* p = run.first; p && p <= run.last; ++p)
        rows.push_back((*p)->id);
    return rows;
}

// The two lists hold 36 and 64 ids and together name each row from 0 to 99 exactly once. A new
// store row therefore has to be added to one of them.
TEST_F(ConstAccount, StoreCategoriesInIndexOrder) {
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    std::vector<unsigned> category0 = {33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                       18, 43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35};
    std::vector<unsigned> category1 = {29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51, 52, 53, 54, 55,
                                       56, 57, 58, 59, 60, 61, 62, 22, 42, 20, 19, 50};
    for (unsigned r = 68; r <= 99; ++r)
        category1.push_back(r);
    EXPECT_EQ(CategoryRows(0), category0);
    EXPECT_EQ(CategoryRows(1), category1);
    StoreCategory none;
    EXPECT_CHECKS(none = ConstStoreGetCategory(2), "category < s_categories");
    EXPECT_EQ(none.first, nullptr);
}

TEST_F(ConstAccount, StoreRowsAndVariants) {
    // The region is not a plain offset of the second argument: with 2 as the first, 3 gives 5 but
    // 4 gives 4. The six results cover 1 to 6, the range the variant loop below walks.
    EXPECT_EQ(ConstStoreGetRegion(2, 3), 5u);
    EXPECT_EQ(ConstStoreGetRegion(2, 2), 3u);
    EXPECT_EQ(ConstStoreGetRegion(2, 4), 4u);
    EXPECT_EQ(ConstStoreGetRegion(2, 5), 6u);
    EXPECT_EQ(ConstStoreGetRegion(2, 0), 2u);
    EXPECT_EQ(ConstStoreGetRegion(1, 3), 1u);
    // Each product of several variants is offered exactly once in every variant.
    for (unsigned variant = 1; variant <= 6; ++variant) {
        unsigned offered[5] = {};
        // First rows of five groups: the first two span 7 rows (0-6 and 7-13), the others 6
        // (31-36, 37-42 and 43-48).
        const unsigned firsts[5] = {0, 7, 31, 37, 43};
        for (unsigned row = 0; row < STORE_ROWS; ++row) {
            const StoreData* s = ConstStoreGet(row);
            // Ids must equal row positions, because CategoryRows reports ids and the expected
            // lists are read as row numbers.
            ASSERT_EQ(s->id, row);
            // Variant 0 means the row is offered in every variant, so it is never skipped.
            if (s->variant && s->variant != variant)
                continue;
            // The range test adds 0 or 1. For variant 3, the group at 0 counts its own row plus
            // row 6, giving 2, while the group at 31 counts one.
            for (unsigned p = 0; p < 5; ++p)
                offered[p] += row >= firsts[p] && row < firsts[p] + (p < 2 ? 7 : 6);
        }
        for (unsigned p = 0; p < 5; ++p)
            EXPECT_EQ(offered[p], p < 2 ? 2u : 1u) << variant;  // rows 6 and 13 are offered everywhere
    }
    EXPECT_EQ(ConstStoreGet(19)->quantity, 26u);
    EXPECT_EQ(ConstStoreGet(59)->quantity, 250u);
    EXPECT_EQ(ConstStoreGet(61)->quantity, 4u);
    EXPECT_EQ(ConstStoreGet(88)->quantity, 8u);
    EXPECT_EQ(ConstStoreGet(28)->kind, 3u);
    // Rows 43-48 must repeat rows 31-36 byte for byte from the category field to the end of the
    // struct. The id differs between them, so it has to stay ahead of category; a field moved
    // there drops out of the comparison.
    for (unsigned row = 43; row <= 48; ++row)
        EXPECT_EQ(memcmp(&ConstStoreGet(row)->category, &ConstStoreGet(row - 12)->category,
                         sizeof(StoreData) - offsetof(StoreData, category)), 0);
    EXPECT_CHECKS(EXPECT_EQ(ConstStoreGet(100), nullptr), "index < arrsize(s_store)");
}

// Joins all codes with single spaces, in index order. The getter's null return is the only thing
// that stops the loop. Each wide character is narrowed to a char, which suits plain ASCII codes.
static std::string Codes(const wchar_t* (*get)(unsigned)) {
    std::string all;
    for (unsigned i = 0; const wchar_t* code = get(i); ++i)
        all += (all.empty() ? "" : " ") + std::string(code, code + wcslen(code));
    return all;
}

TEST_F(ConstAccount, CountriesAndStates) {
    // Order matters, since the index also selects the name. AU, AN and PF occur twice, so a code
    // alone does not identify one index.
    EXPECT_EQ(Codes(ConstCountryGetCode),
              "AF AL DZ AD AR AU AT BY BE BA BR BG CA CL CN CO CR HR CY CZ DK EC EG SV EE FO FI FR DE GI GR GL HK HU "
              "IS IN ID IE IL IT JP JO KP KR LV LB LI LT LU MK MY MT MX MD MC MA NL NZ NO PK PE PH PL PT PR RO RU SM "
              "SA RS SG SK SI ZA ES SE CH TW TH TR UM UA AE GB US VA VE ME AO AG AM AW AZ BS BH BD BB BZ BJ BM BO BW "
              "BN BF BI KH CM CV KY TD CG CU DJ DM DO ET FK FJ GF PF GA GM GH GD GP GT GN GY HT AN HN IR IQ CI JM KZ "
              "KE KW KG LA LS LY MO MG MW MV MQ MR MU YT MN MZ MM NA NP AN NC NI NE NG OM PA PG PY QA RW LC SV SN SC "
              "SK SO LK KN LC VC SD SR PF TJ TZ AU TG TO TT TN TM TV UG UY UZ VU VN YE ZM ZW");
    EXPECT_EQ(Codes(ConstStateGetCode),
              "AL AK AS AZ AR CA CZ CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MP MD MA MI MN MS MO MT NE NV NH "
              "NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VI VA WA WV WI WY AE AA AP Ot");
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstStateGetCode(61), nullptr);
    // Text ids do not follow from one base: 203 + 59 would be 262, but index 59 has 263. Index 195
    // is the last entry, and 196 gives CONST_TEXT_NONE without a check.
    EXPECT_EQ(ConstCountryGetNameText(0), 203u);
    EXPECT_EQ(ConstCountryGetNameText(59), 263u);
    EXPECT_EQ(ConstCountryGetNameText(88), 33913u);
    EXPECT_EQ(ConstCountryGetNameText(147), 40158u);
    EXPECT_EQ(ConstCountryGetNameText(195), 40206u);
    EXPECT_EQ(ConstCountryGetNameText(196), CONST_TEXT_NONE);
    EXPECT_EQ(ConstStateGetNameText(60), 40460u);
}

// Looks up the territory's row, picks the document for the language and reduces that reference to
// its file id, so the tests can compare plain numbers.
static uint32_t DocumentId(unsigned territory, unsigned language) {
    return ExtractArchiveFileId(ConstEulaGetDocument(ConstEulaGet(territory), language));
}

TEST_F(ConstAccount, Agreements) {
    EXPECT_EQ(ConstEulaGet(2)->version, 23u);
    EXPECT_EQ(DocumentId(2, 9), 276452u);
    EXPECT_EQ(DocumentId(2, 12), 144742u);  // read as language 0
    EXPECT_EQ(DocumentId(2, 10), 331960u);
    EXPECT_EQ(DocumentId(0, 2), 151419u);
    EXPECT_EQ(DocumentId(0, 5), 156337u);
    EXPECT_EQ(DocumentId(1, 7), 350944u);
    EXPECT_EQ(DocumentId(6, 0), 144741u);
    EXPECT_EQ(ConstEulaGet(5)->version, 0u);
    // Territories run from 0 to 6; 7 is the first to raise the check and return null.
    EXPECT_CHECKS(EXPECT_EQ(ConstEulaGet(7), nullptr), "index < arrsize(s_eula)");
}

TEST_F(ConstAccount, Credits) {
    unsigned cursor = 0;
    const CreditsRow* row = ConstCreditsEnum(3, &cursor);
    ASSERT_NE(row, nullptr);
    // The cursor is left one past the row just returned, so the index of the first match is cursor
    // - 1.
    unsigned first = cursor - 1, count = 1;
    while (ConstCreditsEnum(3, &cursor))
        ++count;
    EXPECT_EQ(first, 41u);
    EXPECT_EQ(count, 85u);
    // 41 + 85 = 126, so the rows of category 3 lie together at 41 to 125. The call that finds
    // nothing more leaves the cursor there.
    EXPECT_EQ(cursor, 126u);
    EXPECT_EQ(ConstCreditsEnum(3, &cursor), nullptr);  // stays at the end
    unsigned counts[6] = {};
    for (unsigned category = 0; category < 6; ++category) {
        // The cursor carries the position between calls, so each category has to restart from 0 or
        // it would miss earlier rows.
        cursor = 0;
        while (ConstCreditsEnum(category, &cursor))
            ++counts[category];
    }
    EXPECT_EQ(counts[2], 41u);
    EXPECT_EQ(counts[4], 83u);
    EXPECT_EQ(counts[0] + counts[1] + counts[5], 0u);
}

TEST_F(ConstAccount, Manifests) {
    struct Want { unsigned count; uint32_t first, last; } want[] = {
        {4711, 8292, 379423}, {3659, 8398, 381174}, {109, 98034, 375966}};
    for (unsigned type = 0; type < 3; ++type) {
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(type, &count);
        // Asserted rather than expected, because ids[count - 1] and the loop below depend on the
        // count being right.
        ASSERT_EQ(count, want[type].count);
        EXPECT_EQ(ids[0], want[type].first);
        EXPECT_EQ(ids[count - 1], want[type].last);
        // Strictly ascending: this rules out duplicates as well as disorder.
        for (unsigned i = 1; i < count; ++i)
            ASSERT_LT(ids[i - 1], ids[i]);
    }
    unsigned count = 0;
    const uint32_t* ids;
    // An unknown type raises the check but still hands out a list, the one of type 2: 109 ids
    // starting at 98034.
    EXPECT_CHECKS(ids = ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_EQ(count, 109u);
    EXPECT_EQ(ids[0], 98034u);
    EXPECT_EQ(ConstManifestGetBuild(), 381390u);
    EXPECT_EQ(ConstProgramFileId(), ConstManifestGetBuild());
}

TEST_F(ConstAccount, DefaultKeyMap) {
    const char* listed =
        "137, 148, 208, 160, 147, 5, 6, 7, 8, 175, 158, 11, 12, 149, 195, 192, 174, 161, 190, 19, 136, 128, 149, 23, "
        "24, 25, 26, 27, 172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181, 184, 228, 141, 135, 116, 116, "
        "116, 116, 48, 164, 165, 166, 167, 168, 169, 170, 171, 57, 116, 116, 116, 116, 116, 116, 116, 162, 194, 147, "
        "163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159, 182, 188, 173, 177, "
        "253, 144, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, "
        "116, 187, 116, 187, 116";
    // The map is compared as one string, so a missing or extra entry fails too, and the separator
    // must match the listing exactly.
    std::ostringstream got;
    const uint32_t* map = ConstKeyGetDefaultMap();
    for (unsigned k = 0; k < CONST_KEY_MAP_SIZE; ++k)
        got << (k ? ", " : "") << map[k];
    EXPECT_EQ(got.str(), listed);
}

// Names come as coded strings of the text interface, on a text context of the test's own.
class ConstCodedNames : public TestContextClock {};

// Building a wstring from null is undefined, so null becomes visible text. Two nulls would compare
// equal here, which is why the out-of-range cases test for nullptr directly.
static std::wstring Str(const wchar_t* s) { return s ? s : L"(null)"; }

TEST_F(ConstCodedNames, CountryStateAndTournamentTexts) {
    EXPECT_EQ(Str(ConstCountryGetName(0)), Str(TextEncode(203)));
    EXPECT_EQ(Str(ConstCountryGetName(195)), Str(TextEncode(40206)));
    EXPECT_EQ(ConstCountryGetName(196), nullptr);
    EXPECT_EQ(Str(ConstStateGetName(60)), Str(TextEncode(40460)));
    EXPECT_EQ(ConstStateGetName(61), nullptr);
    // The first argument selects the text, 73496 for 7 and 73504 for 0; the other two become its
    // first and second number parameters.
    EXPECT_EQ(Str(ConstTournamentGetStateText(7, 3, 12)),
              Str(TextEncodeParams(73496, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, 12u, 0)));
    EXPECT_EQ(Str(ConstTournamentGetStateText(0, 1, 2)),
              Str(TextEncodeParams(73504, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 2u, 0)));
}
