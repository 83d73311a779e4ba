/*
 * Hands out the string-file row of a language, the mask of encrypted text ids and the embedded
 * texts. For an embedded text, ConstTextEmbGet asks the OS layer for the code-page class and the
 * user's language, ConstTextEmbVariant turns the pair into a variant number, and
 * ConstTextEmbGetVariant reads the English table for variant 0 or the translated table for the
 * rest.
 */
#include "vx/const/consttext.h"

#include "base/os/win32/ossysdesc.h"
#include "vx/const/const.h"

namespace {

const wchar_t* const s_fileId[][CONST_TEXT_FILES] = {
#include "vx/const/gen/consttextfiledata.inc"
};
static_assert(arrsize(s_fileId) == CONST_TEXT_FILE_LANGUAGES, "one row per language");

const uint32_t s_encryptedMask[] = {
#include "vx/const/gen/consttextmaskdata.inc"
};
static_assert(arrsize(s_encryptedMask) == CONST_TEXT_MASK_WORDS, "mask words");
static_assert(CONST_TEXT_MASK_WORDS * 32 >= CONST_TEXT_MASK_IDS, "the mask covers every id");

const char* const s_textEmbEnglish[] = {
#include "vx/const/consttextemben.inc"
};
static_assert(arrsize(s_textEmbEnglish) == TEXTEMBS, "embedded texts");

// Languages 1 to 10.
const char* const s_textEmbTranslated[][TEXTEMB_VARIANTS - 1] = {
#include "vx/const/gen/consttextembdata.inc"
};
static_assert(arrsize(s_textEmbTranslated) == TEXTEMBS, "embedded texts");

// Code-page classes of the OS layer.
enum : int {
    CODE_PAGE_WESTERN = 1,
    CODE_PAGE_KOREAN,
    CODE_PAGE_BIG5,
    CODE_PAGE_SIMPLIFIED_CHINESE,
    CODE_PAGE_JAPANESE,
    CODE_PAGE_CENTRAL_EUROPEAN,
    CODE_PAGE_CYRILLIC,
};

}  // namespace

const wchar_t* const* ConstTextGetFileIds(unsigned language) {
    // An unknown language still gets a real row, so the result is never null.
    if (!CONST_CHECK_TEXT(language < arrsize(s_fileId), "index < arrsize(s_fileId)"))
        return s_fileId[11];  // a row without files
    return s_fileId[language];
}

const uint32_t* ConstTextGetEncryptedMask() { return s_encryptedMask; }

// A language counts only together with its own code-page class: class 1 with language 3 gives
// variant 3, while class 1 with language 8 gives 0, English.
unsigned ConstTextEmbVariant(int codePageClass, int language) {
    switch (codePageClass) {
    case CODE_PAGE_WESTERN: return language >= 2 && language <= 5 ? (unsigned)language : 0;
    case CODE_PAGE_KOREAN: return language == 1 ? 1 : 0;
    case CODE_PAGE_BIG5: return language == 6 ? 6 : 0;
    case CODE_PAGE_SIMPLIFIED_CHINESE: return language == 7 ? 7 : 0;
    case CODE_PAGE_JAPANESE: return language == 8 ? 8 : 0;
    case CODE_PAGE_CENTRAL_EUROPEAN: return language == 9 ? 9 : 0;
    case CODE_PAGE_CYRILLIC: return language == 10 ? 10 : 0;
    default: return 0;
    }
}

const char* ConstTextEmbGetVariant(unsigned textEmb, unsigned variant) {
    if (!CONST_CHECK_TEXT(textEmb < TEXTEMBS, "textEmb < TEXTEMBS") || !CONST_CHECK(variant < TEXTEMB_VARIANTS))
        return "";
    // The translated table has no English column, so variant 1 sits in column 0 and variant 10 in
    // column 9.
    return variant ? s_textEmbTranslated[textEmb][variant - 1] : s_textEmbEnglish[textEmb];
}

const char* ConstTextEmbGet(unsigned textEmb) {
    return ConstTextEmbGetVariant(textEmb, ConstTextEmbVariant(OsCodePageToLanguage(), OsGetUserLanguage()));
}
