// The login portal library: taken from the data archive only with a valid
// signature (its companion file, FcSignCompanion of its id) for its id and of
// a release no older than the newest one this installation has loaded,
// written out beside the program, loaded by full path and bound by name.
// Offered an older release, the client keeps the library beside the program
// when that is the newest one's.  The login road calls it through the
// forwards below; without a loaded library they do nothing.
#pragma once

#include "vx/net/cli/gcportalabi.h"

#include <stdint.h>

constexpr uint32_t GC_PORTAL_FILE_ID   = 376457;
// Local archive file: the companion of the newest release loaded.  It lives
// and goes with the archive that holds the library: a rebuilt archive (a
// repair, a damaged file) starts again from the first release it loads, as
// it downloads the library again.  The program's own floor is its build, so
// a rebuild never lets an older program in.
constexpr uint32_t GC_PORTAL_KEPT_FILE_ID = 12;

// 1 when loaded and initialised.  needsElevation: the library could not be
// written for lack of rights (the start then fails).
bool GcPortalLoad(const wchar_t* portalText, bool* needsElevation);
void GcPortalUnload();
bool GcPortalIsLoaded();

void           GcPortalRegisterNotify(GcPortalNotifyProc proc);
void           GcPortalLogin(const wchar_t* accountName, const wchar_t* password, const wchar_t* language);
void           GcPortalListGameAccounts(const wchar_t* programTag);
void           GcPortalRequestGameToken(const wchar_t* programTag, const wchar_t* accountName);
void           GcPortalCancelLogin();
const uint8_t* GcPortalGetUserId();  // null without a library
bool           GcPortalGetGameAccountList(GcPortalAccountList* list);
void           GcPortalLoginSecondaryAuth(const void* data, uint32_t value);
void           GcPortalStartCleanup();
