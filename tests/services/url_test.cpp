/*
 * Checks how addresses are built from a numbered table, how text is escaped into them, which
 * addresses may be opened, and how server names are formed. The language is state shared by the
 * whole process and must be set before an address is built, so the tests that build one set it
 * first, except where its absence is the point. Opening goes through a replaceable procedure,
 * which lets a test record the addresses instead of launching anything.
 */
#include "vxtest.h"
#include "base/services/url.h"

#include <string>
#include <vector>

// Returns the address as a string that can be compared. An address of 260 characters or more would
// come back cut, so expected texts must stay shorter.
static std::wstring Build(int id, const wchar_t* page = L"") {
    wchar_t buf[260];
    UrlBuild(id, page, 260, buf);
    return buf;
}

TEST(Url, AddressTable) {
    UrlSetLanguage(0);
    // Rows differ in how they spell the language: for language 0 this one has "en-us", row 4 has
    // "en" and row 18 has nothing.
    EXPECT_EQ(Build(13), L"https://support.vexholm.invalid/hc/en-us/blocked-region");
    EXPECT_EQ(Build(4), L"http://www.vexholm.invalid/en");
    EXPECT_EQ(Build(11), L"https://account.vexholm.invalid/password-reset");
    EXPECT_EQ(Build(12), L"https://account.vexholm.invalid/modals/change-pw");
    EXPECT_EQ(Build(10), L"https://account.vexholm.invalid");
    EXPECT_EQ(Build(15), L"https://help.vexholm.invalid/hc/en-us/articles/100000000015");
    // Row 3 has a default page, which a page name passed by the caller replaces.
    EXPECT_EQ(Build(3), L"http://wiki.vexholm.invalid/wiki/List_of_fansites");
    EXPECT_EQ(Build(3, L"Other_Page"), L"http://wiki.vexholm.invalid/wiki/Other_Page");
    EXPECT_EQ(Build(20), L"http://wiki.vexholm.invalid/wiki/Main_Page");
    EXPECT_EQ(Build(18), L"http://support.publisher.invalid/");
    EXPECT_EQ(Build(51), L"http://www.vexholm.invalid/news/default.php?id=23&lang=en");
    // This row drops a page name silently, whereas row 13 asserts on one.
    EXPECT_EQ(Build(40, L"ignored"), L"http://www.vexholm.invalid/news/default.php?id=11&lang=en");

    UrlSetLanguage(2);
    EXPECT_EQ(Build(13), L"https://support.vexholm.invalid/hc/fr/blocked-region");
    EXPECT_EQ(Build(4), L"http://www.vexholm.invalid/fr");
    EXPECT_EQ(Build(18), L"http://support.publisher.invalid/fr/");
    UrlSetLanguage(3);
    EXPECT_EQ(Build(24), L"http://www.vexholm.invalid/news/default.php?id=1&lang=de");

    // Out-of-range languages select "en".
    for (int bad : {11, -5}) {
        UrlSetLanguage(bad);
        // The language before 11 was 3, so "en" here proves a fallback and not a value kept from
        // the last call.
        EXPECT_EQ(Build(4), L"http://www.vexholm.invalid/en") << bad;
    }
}

TEST(Url, PageNamesAreEscapedAndSearchFillsTheWikiRow) {
    UrlSetLanguage(0);
    // Dots and slashes are escaped too, so a page name cannot climb out of the wiki folder or
    // start a query.
    EXPECT_EQ(Build(3, L"../../evil?x=1"), L"http://wiki.vexholm.invalid/wiki/%2E%2E%2F%2E%2E%2Fevil%3Fx%3D1");
    EXPECT_EQ(Build(5, L"Frost Hollow_2"), L"http://wiki.vexholm.invalid/wiki/Frost+Hollow_2");
    wchar_t buf[260];
    // The buffer holds nothing yet: the call writes the whole address, not just the search part.
    UrlAppendSearch(L"a b&c", 260, buf);
    EXPECT_STREQ(buf, L"http://wiki.vexholm.invalid/wiki/?search=a+b%26c");
    // Each accented letter becomes its two UTF-8 bytes, C3 A9, and each byte is escaped by itself.
    UrlAppendSearch(L"\u00e9t\u00e9", 260, buf);
    EXPECT_STREQ(buf, L"http://wiki.vexholm.invalid/wiki/?search=%C3%A9t%C3%A9");
}

TEST(Url, AddressIsCutToTheBuffer) {
    UrlSetLanguage(0);
    wchar_t buf[12];
    UrlBuild(13, L"", 12, buf);
    // 12 counts the terminator, so 11 characters remain.
    EXPECT_STREQ(buf, L"https://sup");
}

TEST(Url, Escape) {
    char out[64];
    UrlEscape(out, "a b&c", sizeof(out));
    EXPECT_STREQ(out, "a+b%26c");
    UrlEscape(out, "Az09_-./\xC3\xA9", sizeof(out));
    EXPECT_STREQ(out, "Az09_%2D%2E%2F%C3%A9");
    // Room for the worst case, whatever the text holds: 3 characters for each of 3 bytes, plus the
    // terminator, is 10.
    EXPECT_EQ(UrlEscapedSize("abc"), 10u);
    // Never a partial escape at the end of a short buffer.
    UrlEscape(out, "ab&", 5);
    // "ab", "%26" and the terminator need 6 characters, one more than the buffer has, so the
    // escape is left out whole.
    EXPECT_STREQ(out, "ab");
}

// File-level because the open procedure is a plain function with no context argument.
static std::vector<std::wstring> s_opened;
static void RecordOpen(const wchar_t* url) { s_opened.push_back(url); }

TEST(Url, OpenOnlyWebAddresses) {
    UrlOpenProc old = UrlSetOpenProc(RecordOpen);
    UrlSetLanguage(0);
    s_opened.clear();
    EXPECT_TRUE(UrlOpen(13));
    // The scheme matches in any case, and the address is passed on as written.
    EXPECT_TRUE(UrlOpen("HTTPS://example.invalid/x"));
    EXPECT_TRUE(UrlOpen(L"http://example.invalid/"));
    for (const wchar_t* bad : {L"file:///c:/windows/system32/calc.exe", L"\\\\server\\share\\run.exe",
                               L"c:\\windows\\notepad.exe", L"javascript:alert(1)", L"httpx://a", L"http:/a"})
        EXPECT_FALSE(UrlOpen(bad)) << bad;
    // The refused addresses must be missing here as well: returning false is not enough if the
    // procedure was still called.
    EXPECT_EQ(s_opened, (std::vector<std::wstring>{L"https://support.vexholm.invalid/hc/en-us/blocked-region",
                                                   L"HTTPS://example.invalid/x", L"http://example.invalid/"}));
    // The procedure outlives the test, so the old one must go back.
    UrlSetOpenProc(old);
}

TEST(Url, DnsNames) {
    char name[128];
    // The second number is left out when it is 1, unless DNS_NAME_ALWAYS_INDEX asks for it.
    // DNS_NAME_FQDN adds the final dot.
    DnsNameFormat(0, "Auth", 1, 1, sizeof(name), name, 0);
    EXPECT_STREQ(name, "Auth1.servers.vexholm.invalid");
    DnsNameFormat(0, "File", 3, 2, sizeof(name), name, DNS_NAME_FQDN);
    EXPECT_STREQ(name, "File3.2.servers.vexholm.invalid.");
    DnsNameFormat(1, "File", 1, 1, sizeof(name), name, DNS_NAME_ALWAYS_INDEX);
    EXPECT_STREQ(name, "File1.1.platform.publisher.invalid");
}

TEST(UrlDeath, LanguageNotSet) {
    // The child process starts afresh: no language has been set there.
    // Needs a fresh process, where no language is set yet.
    EXPECT_ASSERTION_EXIT(Build(4), "Assertion: LANGUAGE_INVALID != language");
}

TEST(UrlDeath, Misuse) {
    EXPECT_ASSERTION(Build(URL_ID_NONE), "Assertion: urlId != URL_ID_NONE");
    // Row 51 builds and 52 asserts, so the table has exactly 52 rows; a new row moves this limit.
    EXPECT_ASSERTION(Build(52), "Assertion: urlId < arrsize(s_urls)");
    UrlSetLanguage(0);
    // The language is set first so that the page name is the only thing wrong.
    EXPECT_ASSERTION(Build(13, L"page"), "Assertion: !pageName[0]");
    EXPECT_ASSERTION(UrlOpen(L""), "Assertion: url[0]");
    char name[16];
    EXPECT_ASSERTION(DnsNameFormat(2, "Auth", 1, 1, sizeof(name), name, 0), "Assertion: (unsigned)dnsBase < arrsize(s_dnsBaseNames)");
}
