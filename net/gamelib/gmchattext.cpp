#include "net/gamelib/gmname.h"

#include "base/rtl/err.h"
#include "base/services/charclass.h"

namespace {

constexpr int      CHAT_RANGE_IDEOGRAPHS = 11;
constexpr unsigned CHAT_TERRITORIES      = 8;
constexpr uint32_t CHAT_ALL              = 0xFFFFFFFF;

struct ChatPermission {
    uint32_t ranges;  // bit per range index of CharRangeIndex
    uint8_t  ideographs;  // class bits of CharCjkClass
};
const ChatPermission s_chat[CHAT_TERRITORIES] = {
    { 0x1E, 0 },    { 0x17C76, 0x03 }, { 0x1E, 0 },    { 0x16A76, 0x10 },
    { 0x1E9FE, 0x0C }, { 0x16856, 0xC0 }, { 0x16856, 0xC0 }, { CHAT_ALL, 0xFF },
};

}  // namespace

// Earlier clients kept the last unit and its range between calls; that saves
// one short search and would be shared by every thread, so it is not kept.
unsigned GmChatTextValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, int territory,
                            unsigned unrestricted, unsigned* failureFlags) {
    ASSERT(dst);
    ASSERT(maxDstChars);
    ASSERT(src);
    ASSERT(failureFlags);
    const ChatPermission& allowed =
        unrestricted ? s_chat[CHAT_TERRITORIES - 1] : s_chat[(unsigned)territory < CHAT_TERRITORIES ? territory : 0];
    unsigned flags = 0;
    unsigned i = 0;
    for (; i < maxDstChars && src[i]; ++i) {
        wchar_t c = src[i];
        int     range = CharRangeIndex(c);
        if (range <= 0) {
            c = L'#';
            flags |= GM_CHAT_FAIL_CONTROL;
        } else if (range == CHAT_RANGE_IDEOGRAPHS ? !(CharCjkClass(c) & allowed.ideographs)
                                                  : !(allowed.ranges & (1u << range))) {
            c = L'#';
            flags |= GM_CHAT_FAIL_TERRITORY;
        }
        dst[i] = c;
    }
    if (i == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        flags |= GM_CHAT_FAIL_CUT;
    } else {
        dst[i] = 0;
    }
    *failureFlags = flags;
    return flags ? GM_CHAT_TEXT_INVALID : 0;
}
