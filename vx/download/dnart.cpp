// The embedded pictures (see dnart.h).  tools/gen-dn-art.py draws them.
#include "vx/download/dnart.h"

#include "base/os/win32/ossysdesc.h"

namespace {

#include "vx/download/dnart.inc"

// Stored raw: a block as long as its output is its own data.
#define DN_RAW_PICTURE(name) {name##_WIDTH, name##_HEIGHT, sizeof name##_DATA, name##_DATA, sizeof name##_DATA}

const DnPicture s_shading   = DN_RAW_PICTURE(DN_ART_SHADING);
const DnPicture s_folder    = DN_RAW_PICTURE(DN_ART_FOLDER);
const DnPicture s_badge     = DN_RAW_PICTURE(DN_ART_BADGE);
const DnPicture s_logo      = DN_RAW_PICTURE(DN_ART_LOGO);
const DnPicture s_logoLarge = DN_RAW_PICTURE(DN_ART_LOGO_LARGE);

// Code page 950 and a Traditional Chinese user locale.
constexpr int CODE_PAGE_CLASS_950 = 3;
constexpr int LANGUAGE_CHINESE_TRADITIONAL = 6;

}  // namespace

const DnPicture& DnArtShading() { return s_shading; }
const DnPicture& DnArtFolder() { return s_folder; }
const DnPicture& DnArtBadge() { return s_badge; }

const DnPicture& DnArtLogoFor(int codePageClass, int userLanguage) {
    return codePageClass == CODE_PAGE_CLASS_950 && userLanguage == LANGUAGE_CHINESE_TRADITIONAL ? s_logoLarge
                                                                                               : s_logo;
}

const DnPicture& DnArtLogo() { return DnArtLogoFor(OsCodePageToLanguage(), OsGetUserLanguage()); }
