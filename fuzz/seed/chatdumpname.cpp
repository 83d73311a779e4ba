// Dump folders as the chat log leaves them: names written with its own file
// name format, as bare names and as the full paths a folder listing gives.
#include "base/rtl/str.h"
#include "fuzz/seed/seednames.h"

static void DumpName(unsigned number, wchar_t (&name)[16]) { StrPrintf(name, 16, L"vx%03u.txt", number); }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedNames(dir, "few", DumpName, { 1, 2, 7 }, L"");
    SeedNames(dir, "paths", DumpName, { 1, 999, 3 }, L"C:\\Users\\p\\Documents\\Vexholm\\ChatDumps\\", L"vxabc.txt");
    SeedNames(dir, "odd", DumpName, { 41 }, L"x:/a.b/", L"vx12.txt\nvx.txt\nvx1234.txt");
    return 0;
}
