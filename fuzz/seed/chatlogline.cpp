// Decoded chat lines as the chat log's text controls hand them over: a
// sender prefix, "<quote>", and bodies with template groups whose codes the
// account module's writer makes, brackets, paragraph marks and tags.
#include "fuzz/seed/seed.h"
#include "vx/account/accttemplate.h"

#include <string>

static void Seed(const char* dir, const char* name, uint8_t channel, uint8_t words, const std::u16string& text) {
    std::string data;
    data += (char)channel;
    data += (char)words;
    data += (char)1;
    for (char16_t c : text) {
        data += (char)(c & 0xFF);
        data += (char)(c >> 8);
    }
    SeedWrite(dir, name, data.data(), data.size());
}

static std::u16string Code(bool skill) {
    TArray<uint8_t> bytes;
    if (skill) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 3;
        AcctTemplateWriteSkill(data, &bytes);
    } else {
        AccountTemplateDataEquip data = {};
        AcctTemplateWriteEquip(data, &bytes);
    }
    TArray<wchar_t> text;
    AcctTemplateBytesToText(bytes.Ptr(), bytes.Count(), &text);
    return std::u16string((const char16_t*)text.Ptr());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const std::u16string head = u"<a=1>Orla</a>: <quote>";
    Seed(dir, "links", 2, 0, head + u"see [Fire;" + Code(true) + u"] and [Coat;" + Code(false) + u"]");
    Seed(dir, "malformed", 2, 0, head + u"[;x] [Fire;] [Fire;" + Code(true));
    Seed(dir, "paragraphs", 11, 0, head + u"one<p>two<p><b>three</b>");
    Seed(dir, "tags", 2, 0x1F, head + u"<a=1 color=@Quest>x</a> quote <quote=3>abc");
    Seed(dir, "unmarked", 2, 0, u"no marker [Fire;" + Code(true) + u"]");
    return 0;
}
