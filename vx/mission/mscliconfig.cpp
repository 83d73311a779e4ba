// Named values by which the game server tunes the client (messages 386 to
// 388).  Names are the message's text in single-byte characters, compared
// case-sensitively; the tables survive map changes.
#include "vx/mission/msclictx.h"

#include "base/rtl/str.h"

#include <string.h>

using namespace IMissionCli;

namespace {

constexpr unsigned NAME_CHARS = 128;  // 127 and the terminator

// Units above 0x7F have no single-byte form here: they become '?', so a
// name can never smuggle bytes the other tables would read differently.
void Narrow(const wchar_t* name, char out[NAME_CHARS]) {
    unsigned i = 0;
    for (; name && name[i] && i < NAME_CHARS - 1; ++i)
        out[i] = name[i] < 0x80 ? (char)name[i] : '?';
    out[i] = 0;
}

uint32_t HashName(const char* name) { return HashBytes(name, strlen(name)); }

template <class T> T* Find(const THashTable<T>& table, const char* name) {
    return table.Find(HashName(name), [name](const T* n) { return strcmp(n->name, name) == 0; });
}

template <class T> void FreeAll(THashTable<T>& table) {
    while (T* node = table.Head()) {
        node->link.Unlink();
        delete node;
    }
}

}  // namespace

void IMissionCli::ConfigSetValue(unsigned table, const wchar_t* text, uint32_t value) {
    char name[NAME_CHARS];
    Narrow(text, name);
    MissionCliContext* c = Ctx();
    THashTable<MissionConfigValue>& values = table == 2 ? c->configValues2 : c->configValues1;
    MissionConfigValue* node = Find(values, name);
    if (!node) {
        node = new MissionConfigValue();
        memcpy(node->name, name, sizeof(name));
        values.Add(node, HashName(name));
    }
    node->value = value;
}

void IMissionCli::ConfigSetText(const wchar_t* text, const wchar_t* value) {
    char name[NAME_CHARS];
    Narrow(text, name);
    MissionCliContext* c = Ctx();
    MissionConfigText* node = Find(c->configTexts, name);
    if (!node) {
        node = new MissionConfigText();
        memcpy(node->name, name, sizeof(name));
        c->configTexts.Add(node, HashName(name));
    }
    StrCopy(node->value, value ? value : L"", 256);
}

void IMissionCli::ConfigFree(MissionCliContext* c) {
    FreeAll(c->configValues1);
    FreeAll(c->configValues2);
    FreeAll(c->configTexts);
}

uint32_t MissionCliConfigGetValue(const char* name, uint32_t defaultValue) {
    if (!name)
        return defaultValue;
    const MissionConfigValue* node = Find(Ctx()->configValues2, name);
    return node ? node->value : defaultValue;
}
