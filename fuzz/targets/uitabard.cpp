// Tabard records as the guild client hands them to the tabard control, with
// arbitrary owner words, control styles, colours and table indexes, through
// the tabard key and its checks.  The input is a run of 37-byte records,
// little endian (a short last record is dropped):
//   owner u32, styles u32, a byte whose bit 0 says a tabard record follows
//   (clear: the default tabard), the record's 7 u32 words.
// A key is accepted exactly when its pattern, shape and emblem index their
// tables, every accepted key reads only rows inside them, and the key's
// equality and hash agree with its words.
#include "base/rtl/err.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/uitabard.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr size_t RECORD_BYTES = 4 + 4 + 1 + UI_TABARD_WORDS * 4;

uint32_t Word(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UiTabardKey previous = {};
    bool havePrevious = false;
    for (size_t at = 0; at + RECORD_BYTES <= size; at += RECORD_BYTES) {
        const uint8_t* p = data + at;
        uint32_t words[UI_TABARD_WORDS];
        for (unsigned i = 0; i < UI_TABARD_WORDS; ++i)
            words[i] = Word(p + 9 + 4 * i);
        const bool present = p[8] & 1;
        const uint32_t styles = Word(p + 4);
        const UiTabardShow show = {Word(p), present ? words : nullptr};
        UiTabardKey key;
        const bool accepted = UiTabardKeyMake(show, styles, &key);
        const bool inRange = words[3] < ConstGuildGetTabardPatternCount() &&
                             words[4] < ConstGuildGetTabardShapeCount() && words[5] < ConstGuildGetEmblemCount();
        ASSERT_TEXT(accepted == (!present || inRange), "a key is refused exactly for indexes past the tables");
        if (!accepted)
            continue;
        ASSERT_TEXT(key.owner == show.owner, "the owner word is kept");
        ASSERT_TEXT(!(key.flags & ~(UI_TABARD_KEY_DEFAULT | UI_TABARD_KEY_FULL_SIZE | UI_TABARD_KEY_OVERLAY)),
                    "only the key's own flags");
        ASSERT_TEXT(((key.flags & UI_TABARD_KEY_DEFAULT) != 0) == !present, "the default flag says no record");
        // What the drawing reads of the tables.
        const TabardPattern* pattern = ConstGuildGetTabardPattern(key.tabard[3]);
        ASSERT_TEXT(pattern && pattern->baseFile, "a pattern row");
        (void)ConstGuildGetTabardShape(key.tabard[4]);
        (void)ConstGuildGetEmblemFile(key.tabard[5]);

        UiTabardKey copy;
        memcpy(&copy, &key, sizeof(copy));
        ASSERT_TEXT(UiTabardKeyEqual(key, copy) && UiTabardKeyHash(key) == UiTabardKeyHash(copy),
                    "equal keys hash alike");
        if (havePrevious) {
            const bool same = !memcmp(&previous, &key, sizeof(key));
            ASSERT_TEXT(UiTabardKeyEqual(previous, key) == same, "equality is word for word");
            ASSERT_TEXT(!same || UiTabardKeyHash(previous) == UiTabardKeyHash(key), "equal keys hash alike");
        }
        previous = key;
        havePrevious = true;
    }
    return 0;
}
