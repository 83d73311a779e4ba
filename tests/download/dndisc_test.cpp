// CDROM.ini descriptions: a value no disc series can have is a wrong disc,
// never a division by zero or a copy past the series.
#include "base/rtl/profile.h"
#include "vx/download/dndisc.h"
#include "vxtest.h"
#include <string>

namespace {

// Each description is wrapped in a [CDROM] section, parsed into a temporary profile and handed to
// DownloadDiscRead, whose verdict comes back with the caller's info filled in. The test runs a
// table of good and bad descriptions through this path, then checks the fields of one good one.
bool Read(const wchar_t* body, DownloadDiscInfo* info) {
    std::wstring text = std::wstring(1, (wchar_t)0xFEFF) + L"[CDROM]\r\n" + body;
    HProfile profile = ProfileCreate();
    // The length counts wide characters, the leading byte order mark included, not bytes.
    ProfileParseText(profile, text.c_str(), (unsigned)text.size());
    bool ok = DownloadDiscRead(profile, info);
    HandleClose(profile);
    return ok;
}

TEST(DownloadDisc, DescriptionsMustAddUp) {
    struct Case {
        const wchar_t* body;
        bool           taken;
    };
    // Each refused row spoils one value of an otherwise good description; the second and third
    // rows show that Chapter may be absent.
    const Case cases[] = {
        {L"Bytes=4000,10000\r\nDisc=1,2\r\nChapter=3\r\n", true},
        {L"Bytes=6000,10000\r\nDisc=2,2\r\n", true},
        {L"Bytes=5000000000,9000000000\r\nDisc=1,2\r\n", true},  // sizes past 32 bits
        {L"Bytes=4000,0\r\nDisc=1,2\r\n", false},                 // no series size
        {L"Bytes=0,10000\r\nDisc=1,2\r\n", false},
        {L"Bytes=12000,10000\r\nDisc=1,2\r\n", false},            // a disc larger than its series
        {L"Bytes=4000,10000\r\nDisc=0,2\r\n", false},
        {L"Bytes=4000,10000\r\nDisc=3,2\r\n", false},
        {L"Bytes=4000,10000\r\nDisc=1,0\r\n", false},
        {L"Bytes=4000,10000\r\nDisc=1,100\r\n", false},
        {L"Bytes=4k,10000\r\nDisc=1,2\r\n", false},
        {L"Bytes=-4000,10000\r\nDisc=1,2\r\n", false},
        {L"Bytes=4000\r\nDisc=1,2\r\n", false},
        {L"Bytes=4000,10000\r\nDisc=1,2\r\nChapter=x\r\n", false},
    };
    for (const Case& c : cases) {
        DownloadDiscInfo info;
        EXPECT_EQ(Read(c.body, &info), c.taken) << std::string(c.body, c.body + wcslen(c.body));
    }
    DownloadDiscInfo info;
    // Both sizes exceed 4294967295: cut to 32 bits they would read 705032704 and 410065408, a disc
    // larger than its series.
    ASSERT_TRUE(Read(L"Bytes=5000000000,9000000000\r\nDisc=1,2\r\nChapter=3\r\n", &info));
    EXPECT_EQ(info.discBytes, 5000000000ull);
    EXPECT_EQ(info.seriesBytes, 9000000000ull);
    EXPECT_EQ(info.disc, 1u);
    EXPECT_EQ(info.discs, 2u);
    EXPECT_EQ(info.chapter, 3u);
}

}  // namespace
