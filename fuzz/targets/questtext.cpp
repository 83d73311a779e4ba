// The quest log's text handling over hostile texts: a quest's decoded
// objectives cut into task lines, and region texts keyed into groups.
// Input: byte 0 picks the first region's kind (kinds run on from it, one
// past the last kind included), then UTF-16LE units: the objectives text,
// and after each zero unit one more region text.
#include "base/rtl/err.h"
#include "vx/ui/game/quest/questtext.h"

#include <map>
#include <stdint.h>
#include <stddef.h>
#include <utility>
#include <vector>

// Texts as 16-bit units with their terminator: the host's wide strings
// assume 32-bit wchar_t, which this build does not have.
using Text = std::vector<wchar_t>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    const unsigned firstKind = data[0];
    std::vector<Text> texts(1);
    for (size_t i = 1; i + 1 < size; i += 2) {
        const wchar_t unit = (wchar_t)(data[i] | (data[i + 1] << 8));
        if (unit)
            texts.back().push_back(unit);
        else
            texts.emplace_back();
    }
    for (Text& t : texts)
        t.push_back(0);

    std::vector<QuestTaskLine> lines;
    QuestTaskLinesSplit(texts[0].data(), &lines);
    const size_t length = texts[0].size() - 1;
    size_t       after = 0;
    for (const QuestTaskLine& line : lines) {
        ASSERT_TEXT(line.length > 0, "no empty line");
        ASSERT_TEXT(line.start >= after && line.start + line.length <= length, "lines in order inside the text");
        for (unsigned i = 0; i < line.length; ++i)
            ASSERT_TEXT(texts[0][line.start + i] != L'{', "a line holds no separator");
        after = line.start + line.length;
    }

    QuestGroupKeys                                       keys;
    std::map<std::pair<uint32_t, Text>, int32_t> model;
    std::map<int32_t, std::pair<uint32_t, Text>> owners;
    for (size_t i = 1; i < texts.size(); ++i) {
        const uint32_t kind = (uint32_t)((firstKind + i) % (QUEST_GROUP_KINDS + 1));
        const int32_t  code = keys.Insert(kind, texts[i].data());
        if (kind >= QUEST_GROUP_KINDS) {
            ASSERT_TEXT(code == -1, "no group past the kinds");
            continue;
        }
        if (kind < QUEST_GROUP_KIND_2) {
            ASSERT_TEXT(code == (int32_t)kind, "kinds 0 and 1 are one group each");
            continue;
        }
        ASSERT_TEXT(code >= (int32_t)QUEST_GROUP_KIND_2, "region groups take codes from 2");
        const auto key = std::make_pair(kind, texts[i]);
        const auto found = model.find(key);
        if (found != model.end()) {
            ASSERT_TEXT(found->second == code, "one region one group");
        } else {
            ASSERT_TEXT(!owners.count(code), "a code is never given twice");
            model[key] = code;
            owners[code] = key;
        }
        ASSERT_TEXT(keys.Find(kind, texts[i].data()) == code, "found where inserted");
    }
    ASSERT_TEXT(keys.Count() == model.size(), "one key a group");
    // Every second group goes; the rest are still found.
    bool drop = true;
    for (const auto& entry : model) {
        if (drop)
            keys.Remove(entry.second);
        const int32_t found = keys.Find(entry.first.first, entry.first.second.data());
        ASSERT_TEXT(found == (drop ? -1 : entry.second), "removed alone");
        drop = !drop;
    }
    return 0;
}
