// The quest log's texts: objectives as the log's tests decode them and
// coded region texts from the text module's encoder, some regions twice
// and under both region kinds.  (Texts stay 16-bit unit arrays: the host's
// wide strings assume a 32-bit wchar_t.)
#include "fuzz/seed/seed.h"

#include "engine/text/text.h"

#include <vector>

namespace {

using Text = std::vector<wchar_t>;

Text Copy(const wchar_t* s) {
    Text t;
    for (; s && *s; ++s)
        t.push_back(*s);
    return t;
}

void Seed(const char* dir, const char* name, uint8_t kind, const wchar_t* objectives, const std::vector<Text>& regions) {
    std::vector<uint8_t> bytes{kind};
    auto put = [&bytes](const Text& s) {
        for (wchar_t c : s) {
            bytes.push_back((uint8_t)c);
            bytes.push_back((uint8_t)(c >> 8));
        }
    };
    put(Copy(objectives));
    for (const Text& r : regions) {
        bytes.push_back(0);
        bytes.push_back(0);
        put(r);
    }
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const Text  a = Copy(TextEncode(7001)), b = Copy(TextEncode(7002));
    Text        aCoded = a;
    aCoded.push_back(0);
    const Text named = Copy(TextEncodeParams(1125, 10, aCoded.data(), 0));
    const Text none;
    Seed(dir, "tasks", 2, L"{1}A{0}B", {a, a, b});
    Seed(dir, "leading", 1, L"{{1}A{", {a, b, a, b, named});
    Seed(dir, "plain", 0, L"plain{1}done{12}x{1", {none, a, none});
    Seed(dir, "kinds", 3, L"{1}{0}y", {a, a, a, a, a, b, b, b, b, b});
    return 0;
}
