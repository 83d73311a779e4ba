/*
 * Exercises the handle table through its public calls: creation under an access key, lookup,
 * duplication, closing, and the release of whole chunks of records. A small object that counts its
 * own destruction shows when the table has dropped the last reference. The counts of open handles
 * and chunks belong to the process, not to a test, so a test that checks them depends on earlier
 * ones having closed what they opened. The death tests provoke assertions and compare the reported
 * text, which makes the wording of those messages part of what is tested.
 */
#include "vxtest.h"
#include "base/rtl/handle.h"

#include <windows.h>

#include <vector>

namespace {
// The destructor adds one to the caller's counter, so 1 means destroyed once and 2 would reveal a
// double delete. The int must outlive the object.
class CTestObject : public CHandleObject {
public:
    explicit CTestObject(int* deleted) : m_deleted(deleted) {}
    ~CTestObject() override { ++*m_deleted; }
private:
    int* m_deleted;
};
}  // namespace

HANDLE_DECLARE(HTest);

static const uint32_t KEY_FILE = HandleKey("file");

// The test keeps no reference of its own to the new object, so closing the last handle is what
// destroys it.
static HTest TestCreate(int* deleted, uint32_t key = KEY_FILE) {
    return (HTest)HandleCreate(new CTestObject(deleted), "HTest", key);
}

TEST(Handle, KeysAreFourCharacterCodes) {
    // The first character lands in the highest byte: f is 0x66, i 0x69, l 0x6C, e 0x65.
    EXPECT_EQ(HandleKey("file"), 0x66696C65u);
    // Three characters leave the top byte zero and are not padded with a blank, so "cmd" and "cmd
    // " are different keys.
    EXPECT_EQ(HandleKey("cmd"), 0x00636D64u);
    EXPECT_EQ(HandleKey("mdl "), 0x6D646C20u);
}

TEST(Handle, AnyKeyHandleAnswersEveryKey) {
    int deleted = 0;
    HTest h = TestCreate(&deleted, HANDLE_KEY_ANY);
    EXPECT_NE(HandleGetObject(h, KEY_FILE), nullptr);
    EXPECT_NE(HandleGetObject(h, HandleKey("grtx")), nullptr);
    EXPECT_STREQ(HandleGetTypeName(h), "HTest");
    HandleClose(h);
    EXPECT_EQ(deleted, 1);
    // Null is accepted by these two calls, while plain HandleClose asserts on it.
    EXPECT_EQ(HandleGetObject(nullptr, KEY_FILE), nullptr);
    EXPECT_EQ(HandleCloseSafe(nullptr), 0);
}

TEST(Handle, DuplicateKeepsObjectUntilLastClose) {
    int deleted = 0;
    HTest a = TestCreate(&deleted);
    // A duplicate is a second handle to the same object and needs a close of its own.
    HTest b = (HTest)HandleDuplicate(a);
    EXPECT_NE(a, b);
    EXPECT_EQ(HandleGetObject(a, KEY_FILE), HandleGetObject(b, KEY_FILE));
    EXPECT_STREQ(HandleGetTypeName(b), "HTest");
    HandleClose(a);
    EXPECT_EQ(deleted, 0);
    HandleClose(b);
    EXPECT_EQ(deleted, 1);
}

TEST(Handle, ChunkBoundaryAndRelease) {
    // The chunk counts below only hold when starting from an empty table.
    ASSERT_EQ(HandleGetAllocCount(), 0u);
    int deleted = 0;
    std::vector<HTest> handles;
    // One chunk holds 256 records, so the 257th handle forces a second chunk.
    for (int i = 0; i < 256; ++i)
        handles.push_back(TestCreate(&deleted));
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    handles.push_back(TestCreate(&deleted));
    EXPECT_EQ(HandleGetChunkCount(), 2u);
    EXPECT_EQ(HandleGetAllocCount(), 257u);
    for (HTest h : handles)
        HandleClose(h);
    EXPECT_EQ(deleted, 257);
    EXPECT_EQ(HandleGetChunkCount(), 0u);
    // The next create allocates a fresh chunk.
    HTest h = TestCreate(&deleted);
    EXPECT_EQ(HandleGetChunkCount(), 1u);
    HandleClose(h);
}

TEST(Handle, ClosedRecordIsReusedLate) {
    int deleted = 0;
    HTest keep = TestCreate(&deleted);  // keeps the chunk alive
    HTest closed = TestCreate(&deleted);
    HandleClose(closed);
    // The allocation list still holds free records: the closed one is not next.
    for (int i = 0; i < 200; ++i) {
        HTest h = TestCreate(&deleted);
        EXPECT_NE(h, closed) << i;
        HandleClose(h);
        if (h == closed)
            break;
    }
    HandleClose(keep);
}

static DWORD WINAPI HandleChurn(void* param) {
    int* deleted = (int*)param;
    std::vector<HTest> mine;
    for (int round = 0; round < 2000; ++round) {
        mine.push_back(TestCreate(deleted));
        // Closes in batches of three, at rounds 2, 5, 8 and so on up to 1997. Rounds 1998 and 1999
        // leave two handles for the loop at the end.
        if (round % 3 == 2) {
            for (HTest h : mine) {
                if (HandleGetObject(h, KEY_FILE) == nullptr)
                    return 1;
                HandleClose(h);
            }
            mine.clear();
        }
    }
    for (HTest h : mine)
        HandleClose(h);
    return 0;
}

TEST(Handle, ThreadsCreateAndCloseWithoutLosingRecords) {
    const int kThreads = 4;
    // One counter per thread, because the destructor's increment is not atomic; only the handle
    // table itself is shared.
    int deleted[kThreads] = {};
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
        threads[i] = CreateThread(nullptr, 0, HandleChurn, &deleted[i], 0, nullptr);
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (int i = 0; i < kThreads; ++i) {
        // HandleChurn returns 0 or 1, so 99 shows that no exit code was read.
        DWORD code = 99;
        GetExitCodeThread(threads[i], &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(threads[i]);
        EXPECT_EQ(deleted[i], 2000);
    }
    EXPECT_EQ(HandleGetAllocCount(), 0u);
    EXPECT_EQ(HandleGetChunkCount(), 0u);
}

// Leaves its handles open.
TEST(HandleDeath, KeyMismatchReportsBothKeys) {
    int deleted = 0;
    EXPECT_ASSERTION_EXIT(
        {
            HTest h = TestCreate(&deleted);
            HandleGetObject(h, HandleKey("grtx"));
        },
        "Assertion: accessKey (0x67727478) != rec->accessKey (0x66696c65),  recObject (0x");
}

// Leaves its handles open.
TEST(HandleDeath, ClosedHandleIsReported) {
    int deleted = 0;
    EXPECT_ASSERTION_EXIT(
        {
            HTest keep = TestCreate(&deleted);
            HTest h = TestCreate(&deleted);
            HandleClose(h);
            HandleGetObject(h, KEY_FILE);
            HandleClose(keep);
        },
        "Assertion: rec->object");
    EXPECT_ASSERTION(HandleClose(nullptr), "Assertion: handle");
    EXPECT_ASSERTION(HandleCreate(nullptr, "HTest", KEY_FILE), "Assertion: object");
}

TEST(HandleDeath, ReleasingTooOftenAsserts) {
    int deleted = 0;
    // A new object starts without a reference, so a Release with no AddRef before it has nothing
    // to give back.
    EXPECT_ASSERTION(
        {
            CTestObject* o = new CTestObject(&deleted);
            o->Release();
        },
        "Assertion: prevCount");
}

// The table's counter checks report under the table's own names.
TEST(HandleDeath, CloseOfARecordNeverHandedOutAsserts) {
    int deleted = 0;
    // Needs the handle table of a fresh process.
    EXPECT_ASSERTION_EXIT(
        {
            HandleRecord stray = {};
            stray.object = new CTestObject(&deleted);
            stray.object->AddRef();
            HandleClose(&stray);  // nothing is open: the in-use count is 0
        },
        "Assertion: s_allocCount");
}
