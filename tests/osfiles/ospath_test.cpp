/*
 * Exercises the path helpers from pure string work (splitting, joining, searching, relative paths)
 * up to calls that create, search and delete on disk or ask the system for folders. The string
 * tests are mostly tables of inputs and expected results. The disk tests share a fixture that
 * makes a scratch folder before each test and removes it afterwards, and each test builds its own
 * tree there. Output buffers are often filled with "junk" first, so that an empty string after a
 * failed call proves the call cleared them. The environment variables one test changes belong to
 * the whole process and are put back before its checks.
 */
#include "vxtest.h"
#include "base/rtl/ospath.h"
#include "base/rtl/log.h"

#include <windows.h>
#include <winioctl.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Expected pieces for one path. Put together in order they give the path back unchanged, because
// separators stay with the folder part and the dot stays with the extension.
struct SplitCase {
    const wchar_t* path;
    const wchar_t* drive;
    const wchar_t* dir;
    const wchar_t* fname;
    const wchar_t* ext;
};

TEST(PathSplit, Parts) {
    // A UNC drive is the server plus the share, and a server alone is all drive. The extension
    // starts at the last dot of the last component: "c.tar.gz" splits into "c.tar" and ".gz",
    // while the dot in "dir.d" belongs to a folder and leaves "file" without an extension. Slashes
    // keep the direction they came in.
    const SplitCase cases[] = {
        {L"\\\\server\\share\\folder\\name.ext", L"\\\\server\\share", L"\\folder\\", L"name", L".ext"},
        {L"X:file", L"X:", L"", L"file", L""},
        {L"C:\\dir.d\\file", L"C:", L"\\dir.d\\", L"file", L""},
        {L"a/b/c.tar.gz", L"", L"a/b/", L"c.tar", L".gz"},
        {L"\\\\server", L"\\\\server", L"", L"", L""},
        {L"", L"", L"", L"", L""},
    };
    for (const SplitCase& c : cases) {
        wchar_t drive[MAX_PATH], dir[MAX_PATH], fname[MAX_PATH], ext[256];
        PathSplit(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    // A null output means that piece is not wanted, so a caller can ask for the bare name alone.
    wchar_t fname[MAX_PATH];
    PathSplit(L"C:\\x\\only.name", nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ(fname, L"only");
}

TEST(PathSplit, OutputMustNotBeTheInput) {
    // One array serves as both the input and the folder output, which the function's assertion
    // rejects.
    wchar_t path[MAX_PATH] = L"C:\\a";
    EXPECT_ASSERTION(PathSplit(path, nullptr, path, nullptr, nullptr), "path != dir");
}

TEST(PathMake, JoinsWithBackslashesAndDot) {
    wchar_t dst[MAX_PATH];
    // Success is 0. Forward slashes turn into backslashes, and the backslash before "name" and the
    // dot before "txt" are added because the parts lack them.
    EXPECT_EQ(PathMake(dst, MAX_PATH, L"C:", L"/a/b", L"name", L"txt"), 0u);
    EXPECT_STREQ(dst, L"C:\\a\\b\\name.txt");
    // Separators already present are not doubled: "dir\" and "\f" meet in a single backslash, and
    // ".e" gets no second dot.
    EXPECT_EQ(PathMake(dst, MAX_PATH, nullptr, L"dir\\", L"\\f", L".e"), 0u);
    EXPECT_STREQ(dst, L"dir\\f.e");
    // Null parts add nothing, not even a separator, so a lone name stays a relative path.
    EXPECT_EQ(PathMake(dst, MAX_PATH, nullptr, nullptr, L"f", nullptr), 0u);
    EXPECT_STREQ(dst, L"f");
}

TEST(PathMake, TooLongGivesNoPath) {
    // "C:folder\name.ext" has 17 characters and cannot fit in 8. The result is then an error code
    // and an empty string, not a shortened path that could name another file.
    wchar_t dst[8];
    EXPECT_EQ(PathMake(dst, 8, L"C:", L"folder", L"name", L"ext"), (unsigned)ERROR_FILENAME_EXCED_RANGE);
    EXPECT_STREQ(dst, L"");
    EXPECT_EQ(PathMake(dst, 8, L"C:", L"ab", L"cd", nullptr), 0u);  // seven characters and the terminator
    // No backslash is put between drive and folder, so a drive-relative "C:ab" keeps that meaning.
    EXPECT_STREQ(dst, L"C:ab\\cd");
}

TEST(PathMake, DriveEndingInSlashAsserts) {
    wchar_t dst[MAX_PATH];
    // The slash after the drive has to come from the folder part, so a drive is passed as "C:" and
    // not as "C:\".
    EXPECT_ASSERTION(PathMake(dst, MAX_PATH, L"C:\\", L"a", L"b", nullptr), "!IsSlash(path[-1])");
}

TEST(PathFind, FileNameAndExtension) {
    const wchar_t* path = L"C:\\dir.d\\file";
    // With no extension the result points at the terminator, not null, so a caller can read it as
    // an empty string. The dot in "dir.d" does not count, as it stands before the last separator.
    EXPECT_EQ(PathFindExtension(path), path + wcslen(path));
    EXPECT_STREQ(PathFindFileName(path), L"file");
    EXPECT_STREQ(PathFindExtension(L"a/b.c/d.e"), L".e");
    // A drive colon ends the folder part just as a slash does.
    EXPECT_STREQ(PathFindFileName(L"X:name"), L"name");
    // The share belongs to the root of a UNC path and is not a file name. A name starts only after
    // the next backslash.
    EXPECT_STREQ(PathFindFileName(L"\\\\srv\\share"), L"");
    EXPECT_STREQ(PathFindFileName(L"\\\\srv\\share\\f"), L"f");
}

TEST(PathIsRelative, Cases) {
    // A path is relative when it has neither a leading slash nor a drive. "C:a" therefore counts
    // as not relative, although Windows resolves it against the current folder of that drive.
    EXPECT_TRUE(PathIsRelative(L""));
    EXPECT_TRUE(PathIsRelative(L"a\\b"));
    EXPECT_TRUE(PathIsRelative(L".\\b"));
    EXPECT_FALSE(PathIsRelative(L"\\a"));
    EXPECT_FALSE(PathIsRelative(L"/a"));
    EXPECT_FALSE(PathIsRelative(L"C:a"));
    EXPECT_FALSE(PathIsRelative(L"\\\\srv\\share"));
}

// One conversion: a result of 0 goes with an empty expected text, a result of 1 with the relative
// path.
struct RelativeCase {
    unsigned       fromFlags;
    const wchar_t* from;
    const wchar_t* to;
    unsigned       result;
    const wchar_t* expected;
};

TEST(PathMakeRelative, Cases) {
    // The shared leading components are dropped, each level left in `from` becomes "..", and the
    // rest of `to` follows. From C:\a\b to C:\a\c\f, C:\a is shared, b gives one "..", and c\f is
    // added. Without PATH_RELATIVE_IS_DIR the last component of `from` is a file and makes no
    // level. Matching ignores case but the output keeps the spelling of `to`, and a trailing slash
    // adds no level. With nothing shared, as between two drives, there is no result.
    const RelativeCase cases[] = {
        {PATH_RELATIVE_IS_DIR, L"C:\\a\\b", L"C:\\a\\c\\f", 1, L"..\\c\\f"},
        {PATH_RELATIVE_IS_DIR, L"C:\\a", L"C:\\a\\x", 1, L".\\x"},
        {PATH_RELATIVE_IS_DIR, L"C:\\a", L"D:\\a\\x", 0, L""},
        {PATH_RELATIVE_IS_DIR, L"C:\\a\\b\\c", L"C:\\x", 1, L"..\\..\\..\\x"},
        {PATH_RELATIVE_IS_DIR, L"c:\\A\\b\\", L"C:\\a\\X", 1, L"..\\X"},
        {0, L"C:\\a\\b\\file.txt", L"C:\\a\\c", 1, L"..\\c"},
        {0, L"C:\\a\\file.txt", L"C:\\a\\x", 1, L".\\x"},
        // `to` is a folder of `from` itself.
        {PATH_RELATIVE_IS_DIR, L"C:\\a\\b", L"C:\\a", 1, L".."},
        {PATH_RELATIVE_IS_DIR, L"C:\\a", L"C:\\a", 1, L"."},
        // Only whole components count as shared.
        {PATH_RELATIVE_IS_DIR, L"C:\\ab", L"C:\\abc\\d", 1, L"..\\abc\\d"},
        {PATH_RELATIVE_IS_DIR, L"\\\\srv\\share\\a", L"\\\\srv\\share\\b", 1, L"..\\b"},
        {PATH_RELATIVE_IS_DIR, L"a\\b", L"x\\y", 0, L""},
    };
    for (const RelativeCase& c : cases) {
        // Filled again for each row, so the failing rows show that the buffer was cleared and not
        // left alone.
        wchar_t dst[MAX_PATH] = L"junk";
        EXPECT_EQ(PathMakeRelative(dst, c.fromFlags, c.from, 0, c.to, MAX_PATH), c.result) << c.from << " " << c.to;
        EXPECT_STREQ(dst, c.expected) << c.from << " " << c.to;
    }
    // "..\c\f" needs six characters and the terminator, so five places are too few and the call
    // fails with an empty buffer.
    wchar_t small[5] = L"junk";
    EXPECT_EQ(PathMakeRelative(small, PATH_RELATIVE_IS_DIR, L"C:\\a\\b", 0, L"C:\\a\\c\\f", 5), 0u);
    EXPECT_STREQ(small, L"");
}

// A scratch folder below the test's data folder, removed again.
class PathDirTest : public ::testing::Test {
protected:
    // CreateDirectoryW makes one level at a time, so the data folder has to come before the
    // scratch folder. Failures are ignored because either may already exist. TestDataDir() ends in
    // a backslash, so "paths" is appended directly.
    void SetUp() override {
        m_root = TestDataDir() + L"paths";
        CreateDirectoryW(TestDataDir().c_str(), nullptr);
        CreateDirectoryW(m_root.c_str(), nullptr);
    }
    void TearDown() override { TestRemoveTree(m_root); }

    // Writes five bytes, the size the search test expects later. The return type has to be void
    // because ASSERT_NE leaves the function with a plain return.
    static void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(f, "12345", 5, &written, nullptr);
        CloseHandle(f);
    }
    static bool IsDir(const std::wstring& path) {
        DWORD a = GetFileAttributesW(path.c_str());
        // The failure value has all bits set, the directory bit included, so it must be ruled out
        // before that bit is tested.
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    // An empty `rel` gives the root with a trailing backslash, which the creation test uses as a
    // folder that exists.
    std::wstring P(const wchar_t* rel) const { return m_root + L"\\" + rel; }

    // Has no trailing backslash. P() adds one, and the search test skips one character more than
    // this length to get relative names.
    std::wstring m_root;
};

TEST_F(PathDirTest, CreateDirectoryResults) {
    MakeFile(P(L"file"));
    // Rows run in order on the same scratch folder. By default the result is a PATH_CREATE_ code;
    // with PATH_CREATE_SYSTEM_ERRORS it is a Windows error, 0 for success. A folder already there
    // is a success unless PATH_CREATE_MUST_BE_NEW is set, but a file of that name is a failure
    // either way.
    struct Case {
        const wchar_t* rel;
        unsigned       flags;
        unsigned       result;
    } cases[] = {
        {L"", 0, PATH_CREATE_OK},
        {L"", PATH_CREATE_MUST_BE_NEW, PATH_CREATE_EXISTS},
        {L"", PATH_CREATE_SYSTEM_ERRORS, 0},
        {L"", PATH_CREATE_SYSTEM_ERRORS | PATH_CREATE_MUST_BE_NEW, ERROR_ALREADY_EXISTS},
        {L"file", 0, PATH_CREATE_NOT_DIRECTORY},
        {L"file", PATH_CREATE_SYSTEM_ERRORS, ERROR_ALREADY_EXISTS},
        {L"missing\\deeper", 0, PATH_CREATE_FAILED},
        {L"missing\\deeper", PATH_CREATE_SYSTEM_ERRORS, ERROR_PATH_NOT_FOUND},
        {L"new", PATH_CREATE_MUST_BE_NEW, PATH_CREATE_OK},
        {L"x\\y/z\\", PATH_CREATE_ALL_LEVELS, PATH_CREATE_OK},
        {L"f\\g\\name.txt", PATH_CREATE_ALL_LEVELS | PATH_CREATE_FILE_PATH, PATH_CREATE_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathCreateDirectory(P(c.rel).c_str(), c.flags), c.result) << c.rel << " " << c.flags;
    // Mixed slashes and a trailing one still give three plain levels.
    EXPECT_TRUE(IsDir(P(L"x\\y\\z")));
    EXPECT_TRUE(IsDir(P(L"f\\g")));
    // PATH_CREATE_FILE_PATH marks the last component as a file name, so only the folders above it
    // are made.
    EXPECT_FALSE(IsDir(P(L"f\\g\\name.txt")));
    // Without PATH_CREATE_ALL_LEVELS a missing parent is an error, and the failed calls leave no
    // parent behind.
    EXPECT_FALSE(IsDir(P(L"missing")));
    // A path too long to be made full is an error, never 0.
    std::wstring tooLong = m_root + L"\\" + std::wstring(300, L'a');
    EXPECT_NE(PathCreateDirectory(tooLong.c_str(), PATH_CREATE_SYSTEM_ERRORS), 0u);
    EXPECT_EQ(PathCreateDirectory(tooLong.c_str(), 0), PATH_CREATE_FAILED);
}

TEST_F(PathDirTest, RemovalClimbsOnlyThroughCreatedLevels) {
    ASSERT_TRUE(CreateDirectoryW(P(L"before").c_str(), nullptr));  // not made through PathCreateDirectory
    ASSERT_EQ(PathCreateDirectory(P(L"before\\x\\y").c_str(), PATH_CREATE_ALL_LEVELS), PATH_CREATE_OK);
    // y and x were made through PathCreateDirectory, so the climb takes both. "before" is empty by
    // then and could be removed, but it stays because CreateDirectoryW made it.
    PathRemoveDirectory(P(L"before\\x\\y").c_str(), PATH_REMOVE_PARENTS);
    EXPECT_FALSE(IsDir(P(L"before\\x")));
    EXPECT_TRUE(IsDir(P(L"before")));
    EXPECT_TRUE(IsDir(m_root));

    // Asked to create a folder that was already there: a climbing removal keeps it.
    EXPECT_EQ(PathCreateDirectory(P(L"before").c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_SYSTEM_ERRORS), 0u);
    PathRemoveDirectory(P(L"before").c_str(), PATH_REMOVE_PARENTS);
    EXPECT_TRUE(IsDir(P(L"before")));
    // A plain removal does what it is told.
    PathRemoveDirectory(P(L"before").c_str(), 0);
    EXPECT_FALSE(IsDir(P(L"before")));

    // The climb stops at the first folder that cannot go (not empty).
    ASSERT_EQ(PathCreateDirectory(P(L"a\\b\\c").c_str(), PATH_CREATE_ALL_LEVELS), PATH_CREATE_OK);
    MakeFile(P(L"a\\keep.txt"));
    // PATH_REMOVE_FILE_PATH drops "file.dat", which need not exist, so the removal starts at c. It
    // takes c and b, then stops at a, which still holds keep.txt.
    PathRemoveDirectory(P(L"a\\b\\c\\file.dat").c_str(), PATH_REMOVE_PARENTS | PATH_REMOVE_FILE_PATH);
    EXPECT_FALSE(IsDir(P(L"a\\b")));
    EXPECT_TRUE(IsDir(P(L"a")));
}

TEST_F(PathDirTest, FindFiles) {
    ASSERT_EQ(PathCreateDirectory(P(L"sub\\deeper\\").c_str(), PATH_CREATE_ALL_LEVELS), PATH_CREATE_OK);
    ASSERT_EQ(PathCreateDirectory(P(L"hid").c_str(), 0), PATH_CREATE_OK);
    // The attribute is set afterwards because PathCreateDirectory takes no attributes.
    SetFileAttributesW(P(L"hid").c_str(), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(P(L"a.txt"));
    MakeFile(P(L"h.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(P(L"s.txt"), FILE_ATTRIBUTE_SYSTEM);
    MakeFile(P(L"other.dat"));
    MakeFile(P(L"sub\\b.txt"));
    MakeFile(P(L"sub\\deeper\\c.txt"));
    MakeFile(P(L"hid\\d.txt"));

    // Runs one search below the scratch folder and returns the paths relative to it. Entries carry
    // full paths, so the root and one backslash are cut off. A set is used so that the checks
    // don't depend on the order in which the system lists files.
    auto find = [&](const wchar_t* pattern, unsigned flags) {
        TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
        PathFindFiles(&found, P(pattern).c_str(), flags);
        std::set<std::wstring> names;
        for (const PathFindEntry& e : found)
            names.insert(std::wstring(e.path).substr(m_root.size() + 1));
        return names;
    };
    using Names = std::set<std::wstring>;
    // Hidden and system entries are left out unless their flags ask for them.
    EXPECT_EQ(find(L"*.txt", PATH_FIND_FILES), (Names{L"a.txt"}));
    EXPECT_EQ(find(L"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM),
              (Names{L"a.txt", L"h.txt", L"s.txt"}));
    // The "." and ".." entries that Windows lists for "*" are not reported.
    EXPECT_EQ(find(L"*", PATH_FIND_DIRS), (Names{L"sub"}));
    EXPECT_EQ(find(L"*", PATH_FIND_DIRS | PATH_FIND_HIDDEN), (Names{L"sub", L"hid"}));
    // The name pattern applies to files at each level, not to the folders on the way: "sub" is
    // entered although it doesn't match "*.txt". The hidden folder is not entered, so d.txt is
    // missing.
    EXPECT_EQ(find(L"*.txt", PATH_FIND_FILES | PATH_FIND_RECURSE),
              (Names{L"a.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt"}));
    // PATH_FIND_HIDDEN also opens hidden folders to the recursion, which brings in hid\d.txt.
    // s.txt stays out, as it needs PATH_FIND_SYSTEM.
    EXPECT_EQ(find(L"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_RECURSE),
              (Names{L"a.txt", L"h.txt", L"hid\\d.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt"}));
    // A final "**" searches the whole subtree without PATH_FIND_RECURSE. The forward slash in the
    // pattern comes back as a backslash in the results.
    EXPECT_EQ(find(L"sub/**", PATH_FIND_FILES | PATH_FIND_DIRS),
              (Names{L"sub\\b.txt", L"sub\\deeper", L"sub\\deeper\\c.txt"}));
    EXPECT_EQ(find(L"missing\\*", PATH_FIND_FILES), Names{});

    // A bad pattern (a wildcard in a folder) is logged with the pattern and
    // the error, which stays set.
    // A pattern of its own each run: the log drops a repeat of a recent line.
    static unsigned s_run = 0;
    const std::wstring pattern = P((L"*\\x" + std::to_wstring(++s_run)).c_str());
    LogQueueReader* reader = LogQueueOpen(LOG_QUEUE_FROM_FRONT);
    TArray<PathFindEntry> bad(PATH_FIND_GROWTH_STEP);
    PathFindFiles(&bad, pattern.c_str(), PATH_FIND_FILES);
    // Read directly after the search, since later system calls may overwrite the thread's last
    // error.
    DWORD error = GetLastError();
    EXPECT_EQ(bad.Count(), 0u);
    EXPECT_NE(error, 0u);
    wchar_t line[600];
    // Has to match the logged text exactly. An error of 123, for example, prints as 0x7b.
    swprintf(line, 600, L"PathFindFiles(%ls) failed %#x", pattern.c_str(), (unsigned)error);
    bool logged = false;
    unsigned severity;
    // Other lines may be in the queue, so the loop reads on until null and remembers whether one
    // line had both the right severity and the right text.
    while (const wchar_t* text = LogQueueRead(reader, &severity))
        logged = logged || (severity == LOG_WARNING && std::wstring(text) == line);
    LogQueueClose(reader);
    EXPECT_TRUE(logged) << line;

    TArray<PathFindEntry> one(PATH_FIND_GROWTH_STEP);
    // A pattern without wildcards finds the named file itself. Its size is the five bytes MakeFile
    // wrote.
    PathFindFiles(&one, P(L"a.txt").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(one.Count(), 1u);
    EXPECT_EQ(one[0].flags, PATH_ENTRY_FILE);
    EXPECT_EQ(one[0].size, 5u);
    EXPECT_GT(one[0].writeTime, 0u);
    TArray<PathFindEntry> flagged(PATH_FIND_GROWTH_STEP);
    // Naming a folder without a wildcard returns that folder, not its contents.
    PathFindFiles(&flagged, P(L"hid").c_str(), PATH_FIND_DIRS | PATH_FIND_HIDDEN);
    ASSERT_EQ(flagged.Count(), 1u);
    EXPECT_EQ(flagged[0].flags, PATH_ENTRY_DIR | PATH_ENTRY_HIDDEN);
}

// A mount-point reparse point (junction) at `link` leading to `target`.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    // A junction is an empty directory with reparse data attached, so the directory has to exist
    // first.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT makes the handle refer to the link itself and not to where it
    // leads.
    HANDLE dir = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    std::wstring sub = L"\\??\\" + target;
    USHORT subBytes = (USHORT)(sub.size() * 2);
    // Eight bytes of header, eight for the two name offsets and lengths, then the name and two
    // terminators. A name of 10 characters takes 20 bytes, giving 40 in all and a data length of
    // 32. The vector starts zeroed, which supplies the terminators and the reserved field h[1].
    std::vector<BYTE> buf(8 + 8 + subBytes + 2 + 2);
    DWORD* tag = (DWORD*)buf.data();
    tag[0] = IO_REPARSE_TAG_MOUNT_POINT;
    USHORT* h = (USHORT*)(buf.data() + 4);
    h[0] = (USHORT)(buf.size() - 8);  // data length
    h[2] = 0;                         // substitute name offset
    h[3] = subBytes;                  // substitute name length
    // Name offsets count from byte 16, where the names begin. The empty print name sits just
    // behind the terminator of the substitute name.
    h[4] = (USHORT)(subBytes + 2);    // print name offset
    h[5] = 0;                         // print name length
    memcpy(buf.data() + 16, sub.c_str(), subBytes);
    DWORD out;
    BOOL ok = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buf.data(), (DWORD)buf.size(), nullptr, 0, &out, nullptr);
    // Must come before the removal below: the handle was opened without sharing, so
    // RemoveDirectoryW would fail while it is open.
    CloseHandle(dir);
    if (!ok)
        RemoveDirectoryW(link.c_str());
    return ok != FALSE;
}

TEST_F(PathDirTest, FindFilesDoesNotEnterLinks) {
    ASSERT_EQ(PathCreateDirectory(P(L"tree\\inner").c_str(), PATH_CREATE_ALL_LEVELS), PATH_CREATE_OK);
    MakeFile(P(L"tree\\inner\\f.txt"));
    // A link back up the tree would make the search endless.
    if (!CreateSymbolicLinkW(P(L"tree\\inner\\loop").c_str(), P(L"tree").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        !MakeJunction(P(L"tree\\inner\\loop"), P(L"tree")))
        GTEST_SKIP() << "no directory links on this system";
    // Gives the attributes of the link, not of its target, so the reparse bit shows whether the
    // search can recognize it.
    DWORD a = GetFileAttributesW(P(L"tree\\inner\\loop").c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "links are not reported as reparse points";
    TArray<PathFindEntry> found(PATH_FIND_GROWTH_STEP);
    PathFindFiles(&found, P(L"tree\\*.txt").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    // Entering the link would find the same file again as tree\inner\loop\inner\f.txt, and so on.
    EXPECT_EQ(found.Count(), 1u);
    // Nor does a removal take a link away.
    PathRemoveDirectory(P(L"tree\\inner\\loop").c_str(), 0);
    EXPECT_NE(GetFileAttributesW(P(L"tree\\inner\\loop").c_str()), INVALID_FILE_ATTRIBUTES);
    // Deletes the link and leaves its target alone, so the fixture's tree removal doesn't meet the
    // loop.
    RemoveDirectoryW(P(L"tree\\inner\\loop").c_str());
}

TEST_F(PathDirTest, FilesExistAndDelete) {
    MakeFile(P(L"f.txt"));
    EXPECT_TRUE(PathFileExists(P(L"f.txt").c_str()));
    // A folder is not a file, even though the path exists.
    EXPECT_FALSE(PathFileExists(m_root.c_str()));
    EXPECT_TRUE(PathDeleteFile(P(L"f.txt").c_str()));
    EXPECT_FALSE(PathFileExists(P(L"f.txt").c_str()));
    EXPECT_FALSE(PathDeleteFile(P(L"f.txt").c_str()));
}

TEST_F(PathDirTest, FullRelativeLeavesCurrentDirectoryAlone) {
    wchar_t before[MAX_PATH], after[MAX_PATH], dst[MAX_PATH];
    // The current directory belongs to the whole process, so it is noted before the first call and
    // compared after the last, failing calls included.
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_EQ(PathCreateDirectory(P(L"base").c_str(), 0), PATH_CREATE_OK);

    // The path is resolved as text: x does not exist, and "x\.." still cancels out.
    EXPECT_EQ(PathGetFullRelative(dst, L"x\\..\\y.txt", MAX_PATH, P(L"base").c_str()), 1u);
    EXPECT_EQ(std::wstring(dst), P(L"base\\y.txt"));
    EXPECT_EQ(PathGetFullRelative(dst, L"C:\\abs\\f", MAX_PATH, P(L"base").c_str()), 1u);
    EXPECT_STREQ(dst, L"C:\\abs\\f");
    // A rooted path takes only the drive from the base folder, here the first two characters of
    // the scratch root.
    EXPECT_EQ(PathGetFullRelative(dst, L"\\rooted", MAX_PATH, P(L"base").c_str()), 1u);
    EXPECT_EQ(std::wstring(dst), m_root.substr(0, 2) + L"\\rooted");
    // A drive-relative path on the base folder's own drive resolves against the base, not against
    // the current directory of that drive.
    EXPECT_EQ(PathGetFullRelative(dst, (m_root.substr(0, 2) + L"sub").c_str(), MAX_PATH, P(L"base").c_str()), 1u);
    EXPECT_EQ(std::wstring(dst), P(L"base\\sub"));

    wcscpy(dst, L"junk");
    // The base folder has to exist. Otherwise the call returns 0 and clears the buffer.
    EXPECT_EQ(PathGetFullRelative(dst, L"y", MAX_PATH, P(L"missing").c_str()), 0u);
    EXPECT_STREQ(dst, L"");
    wchar_t small[8] = L"junk";
    EXPECT_EQ(PathGetFullRelative(small, L"y", 8, P(L"base").c_str()), 0u);
    EXPECT_STREQ(small, L"");

    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(before, after);
}

TEST(PathFromString, SameBufferAndFailure) {
    wchar_t buf[MAX_PATH] = L"C:\\a\\.\\b\\..\\c";
    // Input and output may be the same buffer. The "." is dropped and "b\.." cancels out.
    EXPECT_EQ(PathFromString(buf, buf, MAX_PATH), 1u);
    EXPECT_STREQ(buf, L"C:\\a\\c");
    wchar_t small[5] = L"junk";
    EXPECT_EQ(PathFromString(small, L"C:\\abcdef", 5), 0u);
    EXPECT_STREQ(small, L"");
    // An empty path is a failure and does not stand for the current directory.
    EXPECT_EQ(PathFromString(buf, L"", MAX_PATH), 0u);
    EXPECT_STREQ(buf, L"");
}

TEST(PathFolders, ProgramTempPersonal) {
    wchar_t program[MAX_PATH], module[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    // Compared without case, since the two sources may spell the same path differently.
    EXPECT_EQ(CompareStringOrdinal(program, -1, module, -1, TRUE), CSTR_EQUAL) << program;

    wchar_t temp[MAX_PATH];
    ASSERT_TRUE(PathGetTempDir(temp, MAX_PATH));
    EXPECT_EQ(temp[wcslen(temp) - 1], L'\\');
    wchar_t small[4] = L"jun";
    EXPECT_FALSE(PathGetTempDir(small, 4));
    EXPECT_STREQ(small, L"");

    wchar_t personal[MAX_PATH];
    unsigned n = GetPersonalDir(personal, MAX_PATH);
    // The return value is the length without the terminator.
    EXPECT_EQ(n, wcslen(personal));
    EXPECT_GT(n, 0u);
    DWORD a = GetFileAttributesW(personal);
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
}

TEST(PathFolders, NoFixedTempFallback) {
    // A temporary folder the system cannot hand over is no folder at all.
    wchar_t tmp[4096], tempVar[4096];
    DWORD hadTmp = GetEnvironmentVariableW(L"TMP", tmp, 4096);
    DWORD hadTemp = GetEnvironmentVariableW(L"TEMP", tempVar, 4096);
    std::wstring longDir = L"C:\\" + std::wstring(300, L't');
    // Windows looks at TMP before TEMP, so both get a path of 303 characters, too long for
    // MAX_PATH.
    SetEnvironmentVariableW(L"TMP", longDir.c_str());
    SetEnvironmentVariableW(L"TEMP", longDir.c_str());
    wchar_t dst[MAX_PATH] = L"junk";
    bool ok = PathGetTempDir(dst, MAX_PATH);
    // Restored before the checks, so a failure can't leave the changed values to later tests. A
    // null value deletes a variable that was not set before.
    SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", hadTemp ? tempVar : nullptr);
    EXPECT_FALSE(ok);
    EXPECT_STREQ(dst, L"");
}

TEST(PathFolders, PersonalDirNeedsFullBuffer) {
    wchar_t dst[100];
    EXPECT_ASSERTION(GetPersonalDir(dst, 100), "chars>=MAX_PATH");
}

TEST(PathFolders, DiskFreeSpace) {
    EXPECT_GT(OsGetDiskFreeSpace(TestDataDir().c_str()), 0u);
    std::wstring noSlash = TestDataDir();
    // Takes off the trailing backslash: both spellings of the folder must work.
    noSlash.pop_back();
    EXPECT_GT(OsGetDiskFreeSpace(noSlash.c_str()), 0u);
    // A folder that cannot be queried reports 0 bytes free.
    EXPECT_EQ(OsGetDiskFreeSpace(L"Q:\\no\\such\\folder"), 0u);
}

}  // namespace
