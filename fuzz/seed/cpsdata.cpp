// Seeds of the composite data file's fuzz target: files of the tests' writer.
#include "tests/model/cpswriter.h"
#include "fuzz/seed/seed.h"

namespace {

// Builds composite files with the tests' writer and saves them. The main file object is never
// reset, so each later seed holds everything of the one before it plus what was added since.
void Write(const char* dir, const char* name, const cpswriter::File& file) {
    std::vector<uint8_t> bytes = file.Build();
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    using cpswriter::MakeRecord;
    cpswriter::File f;
    f.races = 1;
    f.records.push_back(cpswriter::Record());
    f.records.push_back(MakeRecord(1, 0, {{0, 0x100}}));
    f.List(0, 0, 1) = {1};
    Write(dir, "one-skeleton", f);

    // The two records and the list from above stay, so this seed ends with five records and four
    // lists.
    f.races = 3;
    f.records.push_back(MakeRecord(3, 0, {{0, 0x200}, {1, 0x202}, {2, 0x204}, {3, 0x206}, {4, 0x208}, {5, 0x210}}));
    f.records.push_back(MakeRecord(15, 7, {{10, 0x300}, {6, 0x302}, {9, 0x304}}, 1u << 11 | 1u << 14));
    f.records.push_back(MakeRecord(16, 7, {{10, 0x400}}, 1u << 17));
    f.List(0, 0, 3) = {2};
    f.List(1, 7, 15) = {3, 4};
    f.List(2, 10, 19) = {3, 3, 2};
    Write(dir, "three-races", f);
    f.trailer = {1, 2, 3};
    Write(dir, "trailer", f);

    // A fresh object, so nothing of the larger file gets into the seed without races.
    cpswriter::File empty;
    empty.races = 0;
    empty.records.push_back(cpswriter::Record());
    Write(dir, "no-races", empty);
    return 0;
}
