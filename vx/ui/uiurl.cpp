// The web-page operations of uiapi.h.
#include "vx/ui/uiapi.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"

#include <string.h>

namespace {

// The address after the scheme, or null when it is neither http nor https.
const char* AfterScheme(const char* url) {
    static const char* const s_schemes[] = {"http://", "https://"};
    for (const char* scheme : s_schemes) {
        const unsigned length = (unsigned)strlen(scheme);
        // Just the scheme's length is compared, so the rest of the address plays no part.
        if (StrCmpI(url, scheme, length) == 0)
            return url + length;
    }
    return nullptr;
}

void Decline(const char* url, const char* why) {
    LogMsg(LOG_WARNING, "User interface: web address refused (%s): %.80s", why, url);
    UiMsgBroadcast<UI_MSG_URL_DECLINED>(url);
}

}  // namespace

bool UiUrlIsSafe(const char* url) {
    if (!ALWAYS(url))
        return false;
    for (const char* c = url; *c; ++c) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and refused as control characters.
        if ((unsigned char)*c <= ' ' || *c == 0x7F || *c == '\\')
            return false;
    }
    const char* authority = AfterScheme(url);
    if (!authority)
        return false;
    const char* end = authority + strcspn(authority, "/?#");
    // The host, without the user part and the port.
    const char* host = authority;
    for (const char* c = authority; c < end; ++c)
        if (*c == '@')
            host = c + 1;
    const char* hostEnd = end;
    for (const char* c = host; c < end; ++c)
        if (*c == ':')
            hostEnd = c;
    return hostEnd > host;
}

bool UiUrlIsWiki(const char* url) {
    if (!ALWAYS(url))
        return false;
    return StrStr(url, "wiki.") != nullptr;
}

void UiOpenUrlById(int urlId) {
    if (!ALWAYS_TEXT(urlId != URL_ID_NONE, "urlId != URL_ID_NONE") || !ALWAYS_TEXT(urlId < URL_IDS, "urlId < URL_IDS"))
        return;
    wchar_t wide[256];
    UrlBuild(urlId, L"", 256, wide);
    if (!ALWAYS_TEXT(wide[0], "url[0]"))
        return;
    UiOpenUrlW(wide);
}

void UiOpenUrl(const char* url) {
    if (!ALWAYS(url) || !ALWAYS_TEXT(url[0], "url[0]"))
        return;
    UiMsgBroadcast<UI_MSG_OPEN_URL>(url);
}

void UiOpenUrlW(const wchar_t* url) {
    if (!ALWAYS(url) || !ALWAYS_TEXT(url[0], "url[0]"))
        return;
    // The bound is on the address, not on a buffer sized from it.
    if (StrUtf8Bytes(url) - 1 > UI_URL_MAX_BYTES) {
        LogMsg(LOG_WARNING, "User interface: web address refused: longer than %u bytes", UI_URL_MAX_BYTES);
        return;
    }
    char narrow[UI_URL_MAX_BYTES + 1];
    StrWideToUtf8(narrow, url, sizeof(narrow));
    UiMsgBroadcast<UI_MSG_OPEN_URL>(narrow);
}

// Each refusal goes through Decline, which logs it and broadcasts UI_MSG_URL_DECLINED;
// UI_MSG_URL_OPENED follows only once the link has accepted the address. An empty or null address
// asserts and broadcasts nothing.
void UiLaunchUrl(const char* url) {
    if (!ALWAYS(url) || !ALWAYS_TEXT(url[0], "url[0]"))
        return;
    if (!UiUrlIsSafe(url)) {
        Decline(url, "not an http or https address with a host");
        return;
    }
    wchar_t wide[UI_URL_MAX_BYTES + 1];
    // UTF-8 never takes fewer bytes than the text has wide characters, so an address within the
    // byte limit fits the buffer with its terminator.
    if (strlen(url) > UI_URL_MAX_BYTES || !StrUtf8ToWide(wide, url, UI_URL_MAX_BYTES + 1)) {
        Decline(url, "too long");
        return;
    }
    // The device must exist before its mode is asked for. A fullscreen window is minimized before
    // the address is opened, and stays so if the opening then fails.
    if (GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        LinksGet<UiLinks>().windowMinimize();
    if (!LinksGet<UiLinks>().urlOpenAddress(wide)) {
        Decline(url, "the browser did not take it");
        return;
    }
    UiMsgBroadcast<UI_MSG_URL_OPENED>(url);
}
