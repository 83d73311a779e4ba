// The tabard key: built from a record the server sent, so every index it
// carries into a table is checked here, before anything draws it.
#include "vx/ui/uitabard.h"

#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "vx/const/programmer/constguild.h"

#include <string.h>

static_assert(sizeof(UiTabardKey) == 36, "the tabard key is nine words");

namespace {

// The record's words, in the composite's order.
enum : unsigned {
    WORD_PATTERN = 3,
    WORD_SHAPE = 4,
    WORD_EMBLEM = 5,
};

}  // namespace

bool UiTabardKeyMake(const UiTabardShow& show, uint32_t styles, UiTabardKey* key) {
    if (!ALWAYS(key))
        return false;
    memset(key, 0, sizeof(*key));
    key->owner = show.owner;
    key->flags = (show.tabard ? 0 : UI_TABARD_KEY_DEFAULT) |
                 ((styles & UI_TABARD_STYLE_FULL_SIZE) ? UI_TABARD_KEY_FULL_SIZE : 0) |
                 ((styles & UI_TABARD_STYLE_OVERLAY) ? UI_TABARD_KEY_OVERLAY : 0);
    if (!show.tabard)
        return true;
    memcpy(key->tabard, show.tabard, sizeof(key->tabard));
    const uint32_t pattern = key->tabard[WORD_PATTERN], shape = key->tabard[WORD_SHAPE],
                   emblem = key->tabard[WORD_EMBLEM];
    if (pattern >= ConstGuildGetTabardPatternCount() || shape >= ConstGuildGetTabardShapeCount() ||
        emblem >= ConstGuildGetEmblemCount()) {
        LogMsg(LOG_WARNING, "Tabard: pattern %u, shape %u or emblem %u refused", pattern, shape, emblem);
        return false;
    }
    return true;
}

uint32_t UiTabardKeyHash(const UiTabardKey& key) {
    // Word by word: the hash never reads a byte that is not a field.
    uint32_t h = HashBytesContinue(HASH_BYTES_SEED, &key.owner, sizeof(key.owner));
    h = HashBytesContinue(h, &key.flags, sizeof(key.flags));
    for (const uint32_t& word : key.tabard)
        h = HashBytesContinue(h, &word, sizeof(word));
    return h;
}

bool UiTabardKeyEqual(const UiTabardKey& a, const UiTabardKey& b) {
    if (a.owner != b.owner || a.flags != b.flags)
        return false;
    for (unsigned i = 0; i < UI_TABARD_WORDS; ++i)
        if (a.tabard[i] != b.tabard[i])
            return false;
    return true;
}
