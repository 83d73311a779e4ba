/*
 * Turns a URL id into a web address, opens addresses through a replaceable procedure, and formats
 * the DNS names of servers. The id picks a row of a fixed table, the row's kind picks the format
 * in UrlBuildRaw, and the public builders escape a page name before handing it there. The UrlOpen
 * overloads all end in the wide-character one, which checks the scheme before it calls s_openProc.
 * The language index and the open procedure are shared by the whole process and set without a
 * lock. UrlSetLanguage has to run before an address containing a language is built, because
 * UrlLanguage asserts otherwise.
 */
#include "base/services/url.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <shellapi.h>

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

// Hosts are deployment configuration.  The defaults use the reserved
// ".invalid" domain, so nothing is reached until a build names real hosts.
static const wchar_t s_siteWeb[]        = L"http://www.vexholm.invalid";
static const wchar_t s_siteAccount[]    = L"https://account.vexholm.invalid";
static const wchar_t s_siteSupport[]    = L"https://support.vexholm.invalid";
static const wchar_t s_siteHelp[]       = L"https://help.vexholm.invalid";
static const wchar_t s_siteWiki[]       = L"http://wiki.vexholm.invalid";
static const wchar_t s_siteStore[]      = L"http://store.vexholm.invalid";
static const wchar_t s_sitePublisher[]  = L"https://secure.publisher.invalid";
static const wchar_t s_siteCompanion[]  = L"http://companion.vexholm.invalid";
static const wchar_t s_supportDefault[] = L"http://support.publisher.invalid/";
static const char* const s_dnsBaseNames[] = {"servers.vexholm.invalid", "platform.publisher.invalid"};

// The position is the index given to UrlSetLanguage. The cases in UrlSupportPage use the same
// numbers, so reordering these entries means changing those cases too.
static const wchar_t* const s_languageAbbrev[] = {L"en", L"kr", L"fr", L"de", L"it", L"es",
                                                  L"cht", L"chs", L"jpn", L"pl", L"ru"};
static int s_language = LANGUAGE_INVALID;

constexpr unsigned URL_PAGE_CHARS = 256;  // "?search=" and the escaped text
// Must stay the index of the wiki row with empty data in s_urls; inserting a row before it moves
// it.
constexpr int URL_ID_WIKI_SEARCH = 20;

// Only URL_WIKI puts the page name into the address. URL_NEWS_ANY gives the same address as
// URL_NEWS but tolerates a page name, which it leaves out.
enum UrlKind { URL_SITE_LANG, URL_ACCOUNT, URL_NEWS, URL_FIXED, URL_HELP, URL_WIKI, URL_SUPPORT, URL_NEWS_ANY };

namespace {
struct UrlData {
    int            type;
    const wchar_t* data;  // page data, or the fixed address's path
    const wchar_t* site;  // fixed addresses only
};
}  // namespace

// The position of a row is its URL id, so new rows belong at the end, with URL_IDS raised to
// match. A missing last row would be zero-filled, which reads as URL_SITE_LANG with a null data
// pointer.
static const UrlData s_urls[URL_IDS] = {
    {-1, nullptr, nullptr},
    {URL_HELP, L"3d-init-failure", nullptr},
    {URL_HELP, L"unsupported-hardware", nullptr},
    {URL_WIKI, L"List_of_fansites", nullptr},
    {URL_SITE_LANG, L"", nullptr},
    {URL_WIKI, L"Category:Guides", nullptr},
    {URL_HELP, L"graphics-driver-failure", nullptr},
    {URL_HELP, L"hardware-failure", nullptr},
    {URL_HELP, L"networknews", nullptr},
    {URL_HELP, L"new-player-faq", nullptr},
    {URL_FIXED, L"", s_siteAccount},
    {URL_ACCOUNT, L"password-reset", nullptr},
    {URL_FIXED, L"/modals/change-pw", s_siteAccount},
    {URL_HELP, L"blocked-region", nullptr},
    {URL_HELP, L"gold-buying", nullptr},
    {URL_FIXED, L"/hc/en-us/articles/100000000015", s_siteHelp},
    {URL_HELP, L"open-proxy", nullptr},
    {URL_FIXED, L"/hc", s_siteHelp},
    {URL_SUPPORT, L"", nullptr},
    {URL_WIKI, L"Game_updates", nullptr},
    {URL_WIKI, L"", nullptr},
    {URL_NEWS, L"2", nullptr},
    {URL_NEWS, L"4", nullptr},
    {URL_NEWS, L"5", nullptr},
    {URL_NEWS, L"1", nullptr},
    {URL_NEWS, L"3", nullptr},
    {URL_FIXED, L"/support/account_create-chs.html", s_siteWeb},
    {URL_FIXED, L"/support/account_create-jpn.html", s_siteWeb},
    {URL_FIXED, L"/support/account_create-kr.html", s_siteWeb},
    {URL_FIXED, L"", s_siteStore},
    {URL_FIXED, L"/support/account_create-cht.html", s_siteWeb},
    {URL_FIXED, L"/support/account_edit-chs.html", s_siteWeb},
    {URL_FIXED, L"/support/account_edit-jpn.html", s_siteWeb},
    {URL_FIXED, L"/cgi-bin/accountManagement.pl", s_sitePublisher},
    {URL_FIXED, L"/support/account_edit-kestrel.html", s_siteWeb},
    {URL_FIXED, L"/support/account_edit-cht.html", s_siteWeb},
    {URL_FIXED, L"/support/account_edit_password-cht.html", s_siteWeb},
    {URL_FIXED, L"/login", s_sitePublisher},
    {URL_FIXED, L"", s_siteCompanion},
    {URL_HELP, L"articles/100000000045-Error-Code-45", nullptr},
    {URL_NEWS_ANY, L"11", nullptr},
    {URL_NEWS_ANY, L"12", nullptr},
    {URL_NEWS_ANY, L"13", nullptr},
    {URL_NEWS_ANY, L"14", nullptr},
    {URL_NEWS_ANY, L"15", nullptr},
    {URL_NEWS_ANY, L"16", nullptr},
    {URL_NEWS_ANY, L"17", nullptr},
    {URL_NEWS_ANY, L"18", nullptr},
    {URL_FIXED, L"", s_siteStore},
    {URL_NEWS_ANY, L"20", nullptr},
    {URL_NEWS_ANY, L"21", nullptr},
    {URL_NEWS_ANY, L"23", nullptr},
};

static void UrlShellOpen(const wchar_t* url) {
    ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}
static UrlOpenProc s_openProc = UrlShellOpen;

// An index out of range falls back to 0, so 11 or -1 selects "en" and the language can't be made
// invalid again once set.
void UrlSetLanguage(int index) {
    s_language = (index >= 0 && index < (int)arrsize(s_languageAbbrev)) ? index : 0;
}

static const wchar_t* UrlLanguage() {
    ASSERT_TEXT(LANGUAGE_INVALID != s_language, "LANGUAGE_INVALID != language");
    ASSERT_TEXT((unsigned)s_language < arrsize(s_languageAbbrev), "(unsigned)language < arrsize(s_languageAbbrev)");
    return s_languageAbbrev[s_language];
}

// The publisher's support pages: five languages have their own.
static const wchar_t* UrlSupportPage() {
    // An unset language lands in the default case as well, so unlike UrlLanguage this doesn't
    // assert on it.
    switch (s_language) {
    case 2: return L"http://support.publisher.invalid/fr/";
    case 3: return L"http://support.publisher.invalid/de/";
    case 4: return L"http://support.publisher.invalid/it/";
    case 5: return L"http://support.publisher.invalid/es/";
    case 8: return L"http://support.publisher.invalid/jp/";
    default: return s_supportDefault;
    }
}

// Builds the address; pageName is put in as given (already escaped).
static void UrlBuildRaw(int urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT_TEXT(urlId < (int)arrsize(s_urls), "urlId < arrsize(s_urls)");
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
    case URL_SITE_LANG:
        if (urlData.data[0])
            StrPrintf(buffer, chars, L"%s/%s/%s", s_siteWeb, urlData.data, UrlLanguage());
        else
            StrPrintf(buffer, chars, L"%s/%s", s_siteWeb, UrlLanguage());
        break;
    case URL_ACCOUNT:
        StrPrintf(buffer, chars, L"%s/%s", s_siteAccount, urlData.data);
        break;
    case URL_NEWS:
    case URL_NEWS_ANY:
        if (urlData.type == URL_NEWS)
            ASSERT(!pageName[0]);
        // Id 21 in language 2 ends in "/news/default.php?id=2&lang=fr"; the id in the query comes
        // from the row's data, not from urlId.
        StrPrintf(buffer, chars, L"%s/news/default.php?id=%s&lang=%s", s_siteWeb, urlData.data, UrlLanguage());
        break;
    case URL_FIXED:
        ASSERT(!pageName[0]);
        StrPrintf(buffer, chars, L"%s%s", urlData.site, urlData.data);
        break;
    case URL_HELP:
        ASSERT(!pageName[0]);
        // The help site's path wants "en-us" where the table has "en"; the other languages use
        // their table entry, so id 13 in language 2 ends in "/hc/fr/blocked-region".
        StrPrintf(buffer, chars, L"%s/hc/%s/%s", s_siteSupport, s_language == 0 ? L"en-us" : UrlLanguage(),
                  urlData.data);
        break;
    case URL_WIKI:
        // The caller's page wins over the row's own. With no page name, id 19 gives
        // "/wiki/Game_updates" and id 20, whose data is empty, "/wiki/Main_Page".
        StrPrintf(buffer, chars, L"%s/wiki/%s", s_siteWiki,
                  pageName[0] ? pageName : (urlData.data[0] ? urlData.data : L"Main_Page"));
        break;
    case URL_SUPPORT:
        StrCopy(buffer, UrlSupportPage(), chars);
        break;
    default:
        ErrAssertFail("No valid case for switch variable 'urlData.type'", __FILE__, __LINE__);
    }
}

// Page names are escaped: the text may come from outside and must not add
// path segments, queries or schemes of its own.
void UrlBuild(int urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer) {
    ASSERT(pageName);
    if (!pageName[0]) {
        UrlBuildRaw(urlId, pageName, chars, buffer);
        return;
    }
    // A UTF-16 unit needs at most three bytes in UTF-8, hence the factor. The escaped name is then
    // bounded by page, which is smaller than escaped.
    char utf8[URL_PAGE_CHARS * 3];
    char escaped[URL_PAGE_CHARS * 3];
    wchar_t page[URL_PAGE_CHARS];
    StrWideToUtf8(utf8, pageName, sizeof(utf8));
    UrlEscape(escaped, utf8, sizeof(escaped));
    StrUtf8ToWide(page, escaped, URL_PAGE_CHARS);
    UrlBuildRaw(urlId, page, chars, buffer);
}

void UrlBuild(int urlId, unsigned chars, wchar_t* buffer) { UrlBuild(urlId, L"", chars, buffer); }

bool UrlBuildWhole(int urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer) {
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    // Cleared first so that both failing returns below leave an empty string.
    buffer[0] = 0;
    // Sized from the name itself, so no escape is ever cut in two.
    TArray<char> utf8, escaped;
    utf8.SetCount(StrUtf8Bytes(pageName));
    StrWideToUtf8(utf8.Ptr(), pageName, utf8.Count());
    escaped.SetCount(UrlEscapedSize(utf8.Ptr()));
    UrlEscape(escaped.Ptr(), utf8.Ptr(), escaped.Count());
    const unsigned escapedChars = StrLen(escaped.Ptr());
    // The terminator needs a place too, so a name of exactly chars characters is already too long.
    // This refuses before the address is built, whatever the row's kind.
    if (escapedChars >= chars)
        return false;
    TArray<wchar_t> page, address;
    page.SetCount(escapedChars + 1);
    StrUtf8ToWide(page.Ptr(), escaped.Ptr(), page.Count());
    // One character more than the caller's room tells a cut address.
    address.SetCount(chars + 1);
    UrlBuildRaw(urlId, page.Ptr(), address.Count(), address.Ptr());
    // With chars 20, address has room for 20 characters and the terminator. A length of 19 fits
    // the caller's buffer; a length of 20 means the address is too long or was cut.
    if (StrLen(address.Ptr()) >= chars)
        return false;
    StrCopy(buffer, address.Ptr(), chars);
    return true;
}

void UrlAppendSearch(const wchar_t* searchText, unsigned chars, wchar_t* buffer) {
    ASSERT(searchText[0]);
    ASSERT(chars);
    char utf8[URL_PAGE_CHARS * 3];
    char escaped[URL_PAGE_CHARS];
    wchar_t page[URL_PAGE_CHARS];
    StrWideToUtf8(utf8, searchText, sizeof(utf8));
    // The 8 held back is the length of "?search=". At most 247 escaped characters come out, and
    // 247 + 8 + the terminator just fill the 256 of page.
    UrlEscape(escaped, utf8, sizeof(escaped) - 8);
    StrPrintf(page, URL_PAGE_CHARS, L"?search=%S", escaped);
    // Goes straight to UrlBuildRaw because UrlBuild would escape the "?" and "=" of the query into
    // "%3F" and "%3D".
    UrlBuildRaw(URL_ID_WIKI_SEARCH, page, chars, buffer);
}

// The worst case, every byte escaped, plus the terminator: two bytes need 3 * 2 + 1 = 7.
unsigned UrlEscapedSize(const char* text) { return 3 * StrLen(text) + 1; }

void UrlEscape(char* buffer, const char* text, unsigned chars) {
    ASSERT(buffer);
    ASSERT(chars);
    unsigned out = 0;
    // Read as unsigned so that bytes from 0x80 up don't turn negative in the shift below.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        unsigned need = (plain || c == ' ') ? 1 : 3;
        // Stops before a character that wouldn't fit whole together with the terminator, so the
        // output never ends inside an escape. With chars 4, one "%XX" fits and a second is
        // dropped.
        if (out + need >= chars)
            break;
        if (plain)
            buffer[out++] = (char)c;
        else if (c == ' ')
            buffer[out++] = '+';
        else {
            buffer[out++] = '%';
            buffer[out++] = StrHexDigit(c >> 4);
            // The whole byte is passed here, so this relies on StrHexDigit using only the low four
            // bits.
            buffer[out++] = StrHexDigit(c);
        }
    }
    buffer[out] = 0;
}

// Null puts the shell call back. The returned procedure is never null, so a caller can pass it in
// again to restore the earlier state.
UrlOpenProc UrlSetOpenProc(UrlOpenProc proc) {
    UrlOpenProc old = s_openProc;
    s_openProc = proc ? proc : UrlShellOpen;
    return old;
}

static bool UrlHasScheme(const wchar_t* url, const wchar_t* scheme) { return !StrCmpI(url, scheme, StrLen(scheme)); }

bool UrlOpen(const wchar_t* url) {
    ASSERT(url[0]);
    if (!UrlHasScheme(url, L"http://") && !UrlHasScheme(url, L"https://")) {
        LogMsg(LOG_WARNING, L"UrlOpen: refused address that is not http or https: %.80s", url);
        return false;
    }
    // The procedure returns nothing, so true means the address was handed over, not that a browser
    // opened.
    s_openProc(url);
    return true;
}

bool UrlOpen(const char* url) {
    ASSERT(url[0]);
    wchar_t wide[2048];
    // The length -1 makes the terminator part of the conversion. An address that doesn't fit in
    // 2048 characters makes the call return 0, so it is refused and not opened cut short.
    if (!MultiByteToWideChar(CP_ACP, 0, url, -1, wide, (int)arrsize(wide))) {
        LogMsg(LOG_WARNING, "UrlOpen: address too long");
        return false;
    }
    return UrlOpen(wide);
}

bool UrlOpen(int urlId) {
    wchar_t url[256];
    UrlBuild(urlId, L"", arrsize(url), url);
    return UrlOpen(url);
}

void DnsNameFormat(unsigned dnsBase, const char* baseName, unsigned number, int index, unsigned chars, char* buffer,
                   unsigned flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(buffer);
    ASSERT(chars);
    // Room for the dot, two digits and the terminator, so an index should stay within 0 to 99.
    char indexPart[4] = "";
    // Index 1 is normally left out: base name "Auth", number 3, dnsBase 0 gives
    // "Auth3.servers.vexholm.invalid", while index 2 gives "Auth3.2.servers.vexholm.invalid".
    if (index != 1 || (flags & DNS_NAME_ALWAYS_INDEX))
        StrPrintf(indexPart, sizeof(indexPart), ".%d", index);
    StrPrintf(buffer, chars, "%s%u%s.%s%s", baseName, number, indexPart, s_dnsBaseNames[dnsBase],
              (flags & DNS_NAME_FQDN) ? "." : "");
}
