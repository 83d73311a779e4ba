/*
 * Checks how paths are split, given extensions and joined, by running a table of inputs through
 * the functions. Results use backslashes even when the input has forward slashes. Calls report
 * success as a bool, and the failing calls whose output is examined leave an empty string. The
 * cases also fix which arguments may share a buffer with the destination.
 */
#include "vxtest.h"
#include "base/rtl/path.h"
#include "base/rtl/ospath.h"

#include <string>

TEST(Path, PartsOfPaths) {
    struct Case {
        const wchar_t* src;
        const wchar_t* filename;
        const wchar_t* noExtension;
        const wchar_t* noFilename;
        const wchar_t* setExt;      // with "dat"
        const wchar_t* defaultExt;  // with ".dat"
    };
    // An extension starts at the last dot after the last separator, so the dot in dir.d does not
    // count and a.b.c loses only .c. A bare trailing dot counts as an extension: name. keeps it
    // when a default is offered, but loses it on removal.
    const Case cases[] = {
        {L"C:\\dir\\name.ext", L"name.ext", L"C:\\dir\\name", L"C:\\dir\\", L"C:\\dir\\name.dat", L"C:\\dir\\name.ext"},
        {L"rel/dir/name", L"name", L"rel\\dir\\name", L"rel\\dir\\", L"rel\\dir\\name.dat", L"rel\\dir\\name.dat"},
        {L"\\\\server\\share\\f\\a.b.c", L"a.b.c", L"\\\\server\\share\\f\\a.b", L"\\\\server\\share\\f\\",
         L"\\\\server\\share\\f\\a.b.dat", L"\\\\server\\share\\f\\a.b.c"},
        {L"C:name.txt", L"name.txt", L"C:name", L"C:", L"C:name.dat", L"C:name.txt"},
        {L"dir.d\\file", L"file", L"dir.d\\file", L"dir.d\\", L"dir.d\\file.dat", L"dir.d\\file.dat"},
        {L"name.", L"name.", L"name", L"", L"name.dat", L"name."},
        {L"", L"", L"", L"", L".dat", L".dat"},
    };
    for (const Case& c : cases) {
        wchar_t dst[MAX_PATH];
        EXPECT_TRUE(PathGetFilename(dst, c.src, MAX_PATH));
        EXPECT_STREQ(dst, c.filename) << c.src;
        EXPECT_TRUE(PathRemoveExtension(dst, c.src, MAX_PATH));
        EXPECT_STREQ(dst, c.noExtension) << c.src;
        EXPECT_TRUE(PathRemoveFilename(dst, c.src, MAX_PATH));
        EXPECT_STREQ(dst, c.noFilename) << c.src;
        EXPECT_TRUE(PathSetExtension(dst, c.src, L"dat", MAX_PATH));
        EXPECT_STREQ(dst, c.setExt) << c.src;
        EXPECT_TRUE(PathSetDefaultExtension(dst, c.src, L".dat", MAX_PATH));
        EXPECT_STREQ(dst, c.defaultExt) << c.src;

        // The destination may be the source.
        wchar_t same[MAX_PATH];
        wcscpy(same, c.src);
        EXPECT_TRUE(PathSetExtension(same, same, L"dat", MAX_PATH));
        EXPECT_STREQ(same, c.setExt) << c.src;
    }
    wchar_t dst[MAX_PATH];
    // An empty extension removes the old one together with its dot.
    EXPECT_TRUE(PathSetExtension(dst, L"a\\b.txt", L"", MAX_PATH));
    EXPECT_STREQ(dst, L"a\\b");
}

TEST(Path, Combine) {
    struct Case { const wchar_t* dir; const wchar_t* fname; const wchar_t* result; };
    // Exactly one backslash joins the parts, whether neither or both supply one. An empty
    // directory adds none, while an empty name leaves the directory with its trailing backslash.
    const Case cases[] = {
        {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
        {L"C:\\a\\", L"\\b.txt", L"C:\\a\\b.txt"},
        {L"x/y", L"z", L"x\\y\\z"},
        {L"", L"b", L"b"},
        {L"C:\\a", L"", L"C:\\a\\"},
    };
    for (const Case& c : cases) {
        wchar_t dst[MAX_PATH];
        EXPECT_TRUE(PathCombine(dst, c.dir, c.fname, MAX_PATH));
        EXPECT_STREQ(dst, c.result) << c.dir;
    }
    wchar_t buf[MAX_PATH] = L"C:\\dir";
    EXPECT_TRUE(PathCombine(buf, buf, L"f", MAX_PATH));  // dst is the directory
    EXPECT_STREQ(buf, L"C:\\dir\\f");
    wcscpy(buf, L"name.txt");
    // The name has to be read before the directory is written, since both use buf.
    EXPECT_TRUE(PathCombine(buf, L"D:\\data", buf, MAX_PATH));  // dst is the file name
    EXPECT_STREQ(buf, L"D:\\data\\name.txt");
}

TEST(Path, ResultsThatDoNotFitAreEmpty) {
    wchar_t dst[8];
    EXPECT_FALSE(PathCombine(dst, L"C:\\abc", L"def", 8));  // needs 11 characters
    EXPECT_STREQ(dst, L"");
    EXPECT_TRUE(PathCombine(dst, L"C:\\ab", L"d", 8));  // 7 characters and the terminator
    EXPECT_STREQ(dst, L"C:\\ab\\d");
    // The result abcd.longer needs 12 characters with its terminator. dst still holds the previous
    // path, so the next check proves that failure clears it.
    EXPECT_FALSE(PathSetExtension(dst, L"abcd.e", L"longer", 8));
    EXPECT_STREQ(dst, L"");

    // An input longer than any path is refused rather than split short.
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'a') + L".txt";
    // The buffer is large enough for either result, so these refusals come from the input's length
    // and not from the destination.
    wchar_t big[1024];
    EXPECT_FALSE(PathRemoveExtension(big, tooLong.c_str(), 1024));
    EXPECT_STREQ(big, L"");
    EXPECT_FALSE(PathCombine(big, tooLong.c_str(), L"x", 1024));
    EXPECT_STREQ(big, L"");
}

TEST(Path, ProgramDir) {
    wchar_t file[MAX_PATH], dir[MAX_PATH], name[MAX_PATH], joined[MAX_PATH];
    PathGetProgramFile(file, MAX_PATH);
    ASSERT_TRUE(PathGetProgramDir(dir, MAX_PATH));
    ASSERT_TRUE(PathGetFilename(name, file, MAX_PATH));
    EXPECT_STREQ(name, L"test_maths.exe");
    // The directory keeps its trailing backslash, and joining it with the file name must give back
    // the full program path.
    EXPECT_EQ(dir[wcslen(dir) - 1], L'\\');
    ASSERT_TRUE(PathCombine(joined, dir, name, MAX_PATH));
    EXPECT_STREQ(joined, file);
    EXPECT_FALSE(PathGetProgramDir(dir, 3));
}

TEST(PathDeath, ArgumentsAreAsserted) {
    wchar_t buf[16] = L"txt";
    // The destination may be the source path but not the extension, which would be overwritten
    // while still needed.
    EXPECT_ASSERTION(PathSetExtension(buf, L"a.b", buf, 16), "dst != ext");
    EXPECT_ASSERTION(PathSetDefaultExtension(buf, L"a", buf, 16), "dst != ext");
    EXPECT_ASSERTION(PathGetFilename(buf, nullptr, 16), "src");
    // With no capacity there is not even room for the terminator of an empty result.
    EXPECT_ASSERTION(PathRemoveFilename(buf, L"a", 0), "dstChars");
}
