// Tabard records in the uitabard target's layout, shaped as the guild client
// keeps them (GuildRecord's tabard words, in the composite's field order):
// the default tabard, guild tabards with and without overlays and team
// colours under the control's styles, and records whose indexes run past
// the tables.
#include "fuzz/seed/seed.h"
#include "vx/composite/cpsapi.h"
#include "vx/guild/cli/gucliapi.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

static_assert(sizeof(CpsTabard) == GUILD_TABARD_VALUES * 4, "the guild client's tabard words");

struct Writer {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (unsigned i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void Record(uint32_t owner, uint32_t styles, const CpsTabard* tabard) {
        U32(owner);
        U32(styles);
        bytes.push_back(tabard ? 1 : 0);
        uint32_t words[GUILD_TABARD_VALUES] = {};
        if (tabard)
            memcpy(words, tabard, sizeof(words));
        for (uint32_t w : words)
            U32(w);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Colours packed as the guild client receives them (colour id high nibble).
    const CpsTabard lantern = {0x21, 0x43, 0x65, 1, 2, 3, 2};
    const CpsTabard oath = {0x10, 0x20, 0x30, 8, 31, 173, 13};
    const CpsTabard plain = {0, 0, 0, 0, 0, 0, 0};
    {
        Writer w;
        w.Record(0, 0, nullptr);
        w.Record(3, 0x4000, nullptr);
        SeedWrite(dir, "default", w.bytes.data(), w.bytes.size());
    }
    {
        Writer w;
        w.Record(0, 0x1000, &lantern);
        w.Record(0, 0x1000, &lantern);
        w.Record(5, 0x2000 | 0x4000, &oath);
        w.Record(0, 0, &plain);
        SeedWrite(dir, "guilds", w.bytes.data(), w.bytes.size());
    }
    {
        CpsTabard pattern = lantern, shape = lantern, emblem = oath, colours = oath;
        pattern.pattern = 9;
        shape.shape = 32;
        emblem.emblem = 174;
        colours.backgroundColor = 0x1FF;
        colours.overlay = 14;
        Writer w;
        for (const CpsTabard* t : {&pattern, &shape, &emblem, &colours})
            w.Record(7, 0x4000, t);
        SeedWrite(dir, "past-tables", w.bytes.data(), w.bytes.size());
    }
    return 0;
}
