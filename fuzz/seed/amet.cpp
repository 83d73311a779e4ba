// Effect tables written by the table writer of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/ametwriter.h"

using namespace ametwriter;

// Saves three effect tables as seeds: the tests' small table, a second one switched from ids to
// paths with one effect's entries replaced, and a default-constructed one. Save calls Build at
// that moment, so a table's fields must be set before it.
static void Save(const char* dir, const char* name, const Table& table) {
    std::vector<uint8_t> bytes = table.Build();
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "ids", SmallTable());
    Table paths = SmallTable();
    paths.ids = false;
    paths.refPaths = {u"props\\lamp.amat", u"props\\post.amat"};
    paths.texturePaths = {u"fx\\glow.dds"};
    paths.effects[0].entries = {Entry{0, u"fx\\lamp_glow.amat", {{1, 0}, {2, 0}}, {{0, 3, 1}, {1, 4, 0}}}};
    Save(dir, "paths", paths);
    Save(dir, "empty", Table());
    return 0;
}
