// Guild names as the guild client keeps them (GuildRecord's name, at most 31
// units) and encyclopaedia titles as the web link formats them, in the
// uiweblink target's layout: mode, room, UTF-16 units.
#include "fuzz/seed/seed.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/controls/uictlweblink.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

static_assert(sizeof(GuildRecord{}.name) / sizeof(wchar_t) == UI_WEBLINK_GUILD_NAME_MAX + 1,
              "the web link takes the guild records' longest name");

void Write(const char* dir, const char* name, uint8_t mode, unsigned room, const std::u16string& text) {
    std::vector<uint8_t> bytes = {mode, (uint8_t)(room - 1), (uint8_t)((room - 1) >> 8)};
    for (char16_t unit : text) {
        bytes.push_back((uint8_t)unit);
        bytes.push_back((uint8_t)(unit >> 8));
    }
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

// A name in the record's field, as the guild client stores it.
std::u16string Recorded(const char16_t* name) {
    GuildRecord record = {};
    const size_t room = sizeof(record.name) / sizeof(record.name[0]);
    size_t i = 0;
    for (; name[i] && i + 1 < room; ++i)
        record.name[i] = (wchar_t)name[i];
    record.name[i] = 0;
    std::u16string out;
    for (size_t j = 0; record.name[j]; ++j)
        out += (char16_t)record.name[j];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "guild-blanks", 0, UI_WEBLINK_URL_CHARS, Recorded(u"Iron Oaks of the Vale"));
    Write(dir, "guild-reserved", 0, UI_WEBLINK_URL_CHARS, Recorded(u"\u00c9cu/?#&%+ [Tag]"));
    Write(dir, "guild-surrogates", 0, UI_WEBLINK_URL_CHARS, Recorded(u"\U0001F40D\xD83D\u4E2D\u6587"));
    Write(dir, "guild-longest", 0, UI_WEBLINK_URL_CHARS, Recorded(std::u16string(31, u'\uFFFF').c_str()));
    Write(dir, "guild-short-room", 0, 40, Recorded(u"Ash Wardens"));
    Write(dir, "title-skill", 1, 256, u"Lookup:Skill_3432");
    Write(dir, "title-profession", 1, 256, u"Lookup:Skills_for_profession_10");
    Write(dir, "title-long", 1, 300, std::u16string(40, u'\u00e9'));
    return 0;
}
