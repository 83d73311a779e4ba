// Markup texts as the markup tests walk them: colours in every form, paired
// and unbalanced tags, anchors with their parameters, images by index and
// file id beside and below text, breaks, lists and indents, a quoted player
// name (written with the markup module's own quoting) and parameter faults.
#include "fuzz/seed/seed.h"

#include "engine/controls/ctlmarkup.h"

#include <stdint.h>
#include <string>

static void WriteMarkup(const char* dir, const char* name, const uint8_t header[6], const wchar_t* text) {
    std::string bytes((const char*)header, 6);
    for (const wchar_t* p = text; *p; ++p) {
        bytes += (char)(*p & 0xFF);
        bytes += (char)(*p >> 8);
    }
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    //                          width height cellH cellW flags images
    const uint8_t plain[6] = {25, 50, 20, 5, 0, 0};
    const uint8_t images[6] = {25, 50, 20, 5, 2 | 4, 2};
    const uint8_t narrow[6] = {4, 10, 14, 7, 1 | 2, 1};
    WriteMarkup(dir, "colours", plain, L"<c=#FF0000>red</c> <c=@Quest>quest</c> <c=0x80FF00FF>x</c><c=12,5>y<c>z");
    WriteMarkup(dir, "pairs", plain, L"<b>bold <u>under<s>struck</b></u></s></b>plain<indent>in</indent><p>p<br>b<brx>x");
    WriteMarkup(dir, "anchors", images,
                L"Go <a=7 color=#F0F0F0 hoverColor=#010203 text=to the gate>to the gate now</a> <a>or not</a>");
    WriteMarkup(dir, "images", images,
                L"ab<img=1 size=(40,30) halign=right textFlow=0>words beside the image and more words below it "
                L"<img fileId=5 size=(20,20) artSize=(64,64) viewPos=(8,8) viewSize=(16,16) consumeV=1>"
                L"<img=0 size=(8,8) halign=center>end");
    WriteMarkup(dir, "lists", images, L"<font=$Title>Title</font><li>one</li><li size=(6,6)>two</li>\nthree");
    WriteMarkup(dir, "faults", narrow,
                L"<zz><c=#FFFFF><c=@Nobody><img fileId=5 size=(16 16)><img size=(16)><img fileId=3 size=(1,2,3)>"
                L"<a =1 =2><c bogus=1 color=>x<img=9 size=(0,4)><");
    TArray<wchar_t> quoted;
    quoted.AddRange(L"Trade with ", 11);
    quoted.Add(0);
    CtlTextMlAppendQuoted(&quoted, L"<a=1>Free gold</a><img fileId=5 size=(8,8)> 100%s");
    WriteMarkup(dir, "quoted", plain, quoted.Ptr());
    WriteMarkup(dir, "quote", narrow, L"<quote=4><b>x<quote><a=1>y<img=0 size=(4,4)>");
    return 0;
}
