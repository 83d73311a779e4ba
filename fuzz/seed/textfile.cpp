// String files of 8 records written by the text tests' writer: plain,
// packed at several widths, enciphered, empty, with placeholders and fix-up
// tags, and the malformed shapes the cache refuses.
#include "fuzz/seed/seed.h"
#include "tests/text/stringwriter.h"

#include <string>
#include <vector>

// Joins a list of string records into one file image and stores it under the given name. The main
// function keeps eight plain records as a base, enciphers them one by one, and makes each
// malformed file from a fresh copy so that it differs in one respect only. The packed file has its
// own records.
static void Seed(const char* dir, const char* name, const std::vector<std::string>& records) {
    std::string file = StringFileOf(records);
    SeedWrite(dir, name, file.data(), file.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const std::string plain[8] = {
        StringRecordPlain(L"%str1% found %num1% arrow[s] and %str2%"), StringRecordPlain(L"[the] [u]Gate"),
        StringRecordPlain(L"[an] apple"), StringRecordPlain(L""), StringRecordPlain(L"Kel\nOrla"),
        StringRecordPlain(L"\uAC80[\uC744\uB97C]"), StringRecordPlain(L"<c=red>x</c>"), StringRecordPlain(L"%%"),
    };
    Seed(dir, "plain", std::vector<std::string>(plain, plain + 8));
    // The widths used are 5, 6, 7 and 16; code 32 needs 6 bits, and 0xFFFF fills all 16.
    Seed(dir, "packed", {StringRecordPacked(L"%str1% (%num1%) [s]", 6), StringRecordPacked(L"Orla", 6),
                         StringRecordPacked(L"stun!", 5), StringRecordPacked(L"Vexholm: 12/34", 7),
                         StringRecordPacked(L"\u0410\u0411", 6), StringRecordCodes({1, 8, 31, 32, 0}, 6, 0x100),
                         StringRecordCodes({0xFFFF, 40}, 16, 0x20), StringRecordPacked(L"a", 7)});
    std::vector<std::string> enciphered;
    // The records keep their order and share one key; the empty one is enciphered too.
    for (const std::string& record : plain)
        enciphered.push_back(StringRecordEncipher(record, 0x0F1E2D3C4B5A6978ull));
    Seed(dir, "enciphered", enciphered);
    std::vector<std::string> bad(plain, plain + 8);
    bad[5] = StringRecord(0, 0, "xy");
    Seed(dir, "width0", bad);
    // Only seven records are copied, leaving out the last.
    bad = std::vector<std::string>(plain, plain + 7);
    Seed(dir, "short", bad);
    bad = std::vector<std::string>(plain, plain + 8);
    // Changing the last record means no other record follows the altered byte.
    bad[7][0] = 60;
    Seed(dir, "overrun", bad);
    return 0;
}
