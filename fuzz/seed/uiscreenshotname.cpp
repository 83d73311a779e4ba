// "Screens" folders as the screenshots leave them: names written with the
// shot's own file name format, as bare names and as the full paths a folder
// listing gives, with a few strangers beside them.
#include "fuzz/seed/seednames.h"
#include "vx/ui/uiscreenshotint.h"

static_assert(UI_SCREENSHOT_NAME_CHARS == 16, "the listing's name buffer");

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedNames(dir, "few", UiScreenshotFormatName, {1, 5, 10}, L"");
    SeedNames(dir, "paths", UiScreenshotFormatName, {999, 2, 3}, L"C:\\Users\\p\\Documents\\Vexholm\\Screens\\",
              L"vx12a.jpg\nVX004.BMP");
    SeedNames(dir, "odd", UiScreenshotFormatName, {41}, L"x:/a.b/",
              L"vx-01.jpg\nvxabc.jpg\nvx1000.jpg\nvx.jpg\nvx000.jpg");
    return 0;
}
