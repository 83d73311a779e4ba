// Speech as the bubble's tests and the chat's links write it, in the
// bubbletext target's layout: the option byte, then UTF-16 units.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <vector>

namespace {

void Write(const char* dir, const char* name, uint8_t options, const char16_t* text) {
    std::vector<uint8_t> bytes = {options};
    for (const char16_t* c = text; *c; ++c) {
        bytes.push_back((uint8_t)*c);
        bytes.push_back((uint8_t)(*c >> 8));
    }
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "link", 0, u"Hello [Sword;AbCd] there");
    Write(dir, "links", 1, u"[a;b] and [c;d] and [e;]");
    Write(dir, "paragraphs", 0, u"<p>one<p>two<b>x<p>y");
    Write(dir, "words", 2, u"a xylophone and a fox");
    Write(dir, "suppressed", 3 | 4, u"buzz off, this line is long enough to be shortened");
    Write(dir, "long", 4, u"0123456789012345678901234567890123456789");
    Write(dir, "edge", 4, u"0123456789012345678901234567890");
    return 0;
}
