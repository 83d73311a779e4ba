// Web addresses of the client's pages and DNS names of its servers.
#pragma once

#include <stdint.h>

constexpr int URL_ID_NONE = 0;
constexpr int URL_IDS = 52;
constexpr int LANGUAGE_INVALID = -1;

// Address of a page by URL id, cut to chars; the page name may be empty.
void UrlBuild(int urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer);
void UrlBuild(int urlId, unsigned chars, wchar_t* buffer);
// As UrlBuild, but never cut: the whole address with the page name escaped
// (up to 9 characters a UTF-16 unit), or false and an empty buffer when it
// does not fit in chars.
bool UrlBuildWhole(int urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer);
// The wiki search address for a search text.
void UrlAppendSearch(const wchar_t* searchText, unsigned chars, wchar_t* buffer);

// A space becomes "+", 0-9 A-Z a-z "_" stay, every other byte "%XX".
void     UrlEscape(char* buffer, const char* text, unsigned chars);
unsigned UrlEscapedSize(const char* text);

// Opens an address in the user's browser.  Only http and https addresses are
// opened: the address may come from text the program did not write.
bool UrlOpen(int urlId);
bool UrlOpen(const char* url);
bool UrlOpen(const wchar_t* url);

// The shell call behind UrlOpen, replaceable so tests never open a browser.
typedef void (*UrlOpenProc)(const wchar_t* url);
UrlOpenProc UrlSetOpenProc(UrlOpenProc proc);

// 0..10 into "en" "kr" "fr" "de" "it" "es" "cht" "chs" "jpn" "pl" "ru"; others select 0.
void UrlSetLanguage(int index);

enum : unsigned {
    DNS_NAME_FQDN         = 1,  // end with "."
    DNS_NAME_ALWAYS_INDEX = 2,  // write the index part even for index 1
};
void DnsNameFormat(unsigned dnsBase, const char* baseName, unsigned number, int index, unsigned chars, char* buffer,
                   unsigned flags);
