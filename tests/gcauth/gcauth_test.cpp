// Authentication messages outside the transactions, against a fake host that
// records what leaves, what is posted and what archive file 10 holds.
#include "vxtest.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/exe/crc.h"
#include "net/login/gcauthmsg.h"
#include "net/msg/msgcatalog.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// The id is a copy of the first four bytes of the message, kept apart so that a test can tell
// messages apart before it knows which struct to copy the bytes into.
struct Sent {
    uint32_t             id;
    std::vector<uint8_t> bytes;  // the whole struct
};

// A missing file and an empty one are different states, so fileExists is kept beside the contents.
// The read and write counts let tests prove that the file was not touched, which the contents
// alone can't show.
struct FakeHost {
    std::vector<Sent>     sent;
    std::vector<unsigned> posted;
    uint32_t              lastStart = 0;
    bool                  fileExists = false;
    std::string           file;
    unsigned              reads = 0;
    unsigned              writes = 0;
};
// The post, read, write and describe callbacks get no context argument, so they reach the running
// test's fake through this pointer. It must be set before a callback can fire and is valid only
// between SetUp and TearDown.
FakeHost* s_fake;

void FakeSend(void*, uint32_t bytes, const void* msg) {
    Sent s;
    // Works for every message because each struct begins with its 32-bit id; a message shorter
    // than four bytes would be read past its end.
    memcpy(&s.id, msg, 4);
    s.bytes.assign(static_cast<const uint8_t*>(msg), static_cast<const uint8_t*>(msg) + bytes);
    s_fake->sent.push_back(s);
}
void FakePost(unsigned code, const void* data, unsigned bytes) {
    s_fake->posted.push_back(code);
    // Other codes, or a start value of another size, are still listed in posted but leave
    // lastStart as it was.
    if (code == GC_AUTH_CODE_SESSION_START && bytes == 4)
        memcpy(&s_fake->lastStart, data, 4);
}
bool FakeRead(void* buffer, uint32_t capacity, uint32_t* bytes) {
    ++s_fake->reads;
    // A file too big for the caller's buffer fails like a missing one, and the byte count is then
    // left unset.
    if (!s_fake->fileExists || s_fake->file.size() > capacity)
        return false;
    memcpy(buffer, s_fake->file.data(), s_fake->file.size());
    *bytes = static_cast<uint32_t>(s_fake->file.size());
    return true;
}
void FakeWrite(const void* data, uint32_t bytes) {
    ++s_fake->writes;
    // Writing zero bytes counts as deleting the file, which is how the "empty data deletes" case
    // ends with no file.
    s_fake->fileExists = bytes != 0;
    s_fake->file.assign(static_cast<const char*>(data), bytes);
}
void FakeDescribe(uint8_t out[GC_AUTH_SYSDESC_BYTES]) {
    // Counting from 1 makes each byte differ from a zeroed buffer and shows its position: the 92nd
    // byte is 92, which the account test looks for at desc[91].
    for (unsigned i = 0; i < GC_AUTH_SYSDESC_BYTES; ++i)
        out[i] = static_cast<uint8_t>(i + 1);
}

const uint8_t s_machineId[GC_AUTH_MACHINE_ID_BYTES] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16 };

class GcAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fake = &m_fake;
        const GcAuthHost host = { FakeSend, FakePost, FakeRead, FakeWrite, FakeDescribe };
        GcAuthSetHost(&host);
        m_link = GcAuthLinkCreate(nullptr, s_machineId);
    }
    void TearDown() override {
        // The link goes first, while the host is still installed, and s_fake is cleared last, so a
        // callback made during the teardown still finds its fake.
        GcAuthLinkDestroy(m_link);
        GcAuthSetHost(nullptr);
        s_fake = nullptr;
    }

    // Returns the crc the link reported, or 0xFFFFFFFF when the last message sent isn't a cache
    // crc. It looks at the whole record, so a caller expecting no message must clear sent first or
    // an older crc would be returned.
    uint32_t StartSession(bool newSession, uint32_t value = 0x1234, uint32_t start = 77) {
        GcAuthMsgSession msg = { GC_AUTH_RECV_SESSION, value, start, { 0, 0 } };
        EXPECT_EQ(1, GcAuthOnSession(m_link, &msg, newSession));
        if (m_fake.sent.empty() || m_fake.sent.back().id != GC_AUTH_SEND_CACHE_CRC)
            return 0xFFFFFFFF;
        GcAuthMsgCacheCrc crc;
        memcpy(&crc, m_fake.sent.back().bytes.data(), sizeof(crc));
        return crc.crc;
    }

    // The stream as the server sends it: {size, crc, block} in chunks.
    void SendStream(const std::string& stream, unsigned chunkBytes = GC_AUTH_CACHE_CHUNK_BYTES) {
        GcAuthMsgCacheChunk msg;
        msg.id = GC_AUTH_RECV_CACHE_CHUNK;
        // A 2500-byte stream with chunks of 1000 goes out as 1000, 1000 and 500 bytes. chunkBytes
        // must be above zero, or the loop never advances, and no larger than msg.data.
        for (size_t at = 0; at < stream.size(); at += chunkBytes) {
            msg.bytes = static_cast<uint32_t>(std::min<size_t>(chunkBytes, stream.size() - at));
            memcpy(msg.data, stream.data() + at, msg.bytes);
            ASSERT_EQ(1, GcAuthOnCacheChunk(m_link, &msg));
        }
        // A chunk of zero bytes marks the end, and the link judges the stream only then. An empty
        // stream consists of this message alone.
        msg.bytes = 0;
        ASSERT_EQ(1, GcAuthOnCacheChunk(m_link, &msg));
    }

    FakeHost    m_fake;
    GcAuthLink* m_link = nullptr;
};

// Builds a valid stream by default. crcDelta and sizeOverride falsify only the header and leave
// the block intact, so a test can break one check at a time; 0xFFFFFFFF means the true size.
std::string Stream(const std::string& data, uint32_t crcDelta = 0, uint32_t sizeOverride = 0xFFFFFFFF) {
    std::vector<uint8_t> block(data.size() + 1);
    unsigned blockBytes = 0;
    CmpCompress(block.data(), &blockBytes, data.data(), static_cast<unsigned>(data.size()), nullptr, 0, 0);
    // Both values describe the data before compression, so the receiver can check them only after
    // it has expanded the block.
    uint32_t header[2] = { sizeOverride != 0xFFFFFFFF ? sizeOverride : static_cast<uint32_t>(data.size()),
                           CrcCompute(0, data.data(), data.size()) + crcDelta };
    return std::string(reinterpret_cast<const char*>(header), 8) +
           std::string(reinterpret_cast<const char*>(block.data()), blockBytes);
}

// The same length gives the same text every time, so a test can build the expected contents again
// instead of keeping them. The last line is cut wherever the length falls.
std::string Text(size_t bytes) {
    std::string s;
    for (size_t i = 0; s.size() < bytes; ++i)
        s += "vexholm cache line " + std::to_string(i % 97) + "\n";
    s.resize(bytes);
    return s;
}

uint32_t SendDefBytes(bool receive, uint32_t id) {
    const MsgCatalogModule* module = MsgCatalogGetModule(MSG_MODULE_AUTH);
    const MsgCatalogDef* defs = receive ? module->recv : module->send;
    unsigned count = receive ? module->recvCount : module->sendCount;
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == id)
            return defs[i].structBytes;
    // No struct has size 0, so an id missing from the catalogue fails the comparison too.
    return 0;
}

TEST(GcAuthLayout, StructsMatchTheCatalogue) {
    EXPECT_EQ(sizeof(GcAuthMsgSysDesc), SendDefBytes(false, GC_AUTH_SEND_SYSDESC));
    EXPECT_EQ(sizeof(GcAuthMsgEmailChange), SendDefBytes(false, GC_AUTH_SEND_CHANGE_EMAIL));
    EXPECT_EQ(sizeof(GcAuthMsgPasswordChange), SendDefBytes(false, GC_AUTH_SEND_CHANGE_PASSWORD));
    EXPECT_EQ(sizeof(GcAuthMsgDataChunk), SendDefBytes(false, GC_AUTH_SEND_DATA_CHUNK));
    EXPECT_EQ(sizeof(GcAuthMsgDataStart), SendDefBytes(false, GC_AUTH_SEND_DATA_START));
    EXPECT_EQ(sizeof(GcAuthMsgCacheCrc), SendDefBytes(false, GC_AUTH_SEND_CACHE_CRC));
    EXPECT_EQ(sizeof(GcAuthMsgSession), SendDefBytes(true, GC_AUTH_RECV_SESSION));
    EXPECT_EQ(sizeof(GcAuthMsgCacheChunk), SendDefBytes(true, GC_AUTH_RECV_CACHE_CHUNK));
}

TEST_F(GcAuthTest, SessionStartSendsTheCacheCrcAndPostsTheStartValue) {
    EXPECT_EQ(0u, StartSession(true, 0xABCD, 4242));  // no file: 0
    EXPECT_EQ(0xABCDu, GcAuthLinkGetSessionValue(m_link));
    EXPECT_EQ(std::vector<unsigned>({ GC_AUTH_CODE_SESSION_START }), m_fake.posted);
    EXPECT_EQ(4242u, m_fake.lastStart);

    // A connection that is not the session only takes the value.
    m_fake.sent.clear();
    // The result is ignored: with sent cleared and nothing sent it would be 0xFFFFFFFF.
    StartSession(false, 0x5555);
    EXPECT_TRUE(m_fake.sent.empty());
    EXPECT_EQ(0x5555u, GcAuthLinkGetSessionValue(m_link));
}

TEST_F(GcAuthTest, StoredFileIsReadOnceAndAReceivedStreamReplacesItsCrc) {
    m_fake.fileExists = true;
    m_fake.file       = Text(1000);
    EXPECT_EQ(CrcCompute(0, m_fake.file.data(), 1000), StartSession(true));
    // The second start on the same link has to answer from memory, which the single read below
    // confirms.
    EXPECT_EQ(CrcCompute(0, m_fake.file.data(), 1000), StartSession(true));
    EXPECT_EQ(1u, m_fake.reads);

    const std::string fresh = Text(9000);
    SendStream(Stream(fresh), 1000);
    EXPECT_EQ(fresh, m_fake.file);
    // The new crc must come from the received data: the read count stays at 1 although the file
    // has changed.
    EXPECT_EQ(CrcCompute(0, fresh.data(), fresh.size()), StartSession(true));
    EXPECT_EQ(1u, m_fake.reads);
}

TEST_F(GcAuthTest, AccountInformationSendsTheDescriptionOncePerConnection) {
    EXPECT_FALSE(GcAuthLinkIsLoggedIn(m_link));
    EXPECT_EQ(1, GcAuthOnAccount(m_link));
    EXPECT_EQ(1, GcAuthOnAccount(m_link));
    EXPECT_TRUE(GcAuthLinkIsLoggedIn(m_link));
    ASSERT_EQ(1u, m_fake.sent.size());
    GcAuthMsgSysDesc msg;
    ASSERT_EQ(sizeof(msg), m_fake.sent[0].bytes.size());
    memcpy(&msg, m_fake.sent[0].bytes.data(), sizeof(msg));
    EXPECT_EQ(GC_AUTH_SEND_SYSDESC, msg.id);
    EXPECT_EQ(92u, msg.descBytes);
    EXPECT_EQ(1, msg.desc[0]);
    EXPECT_EQ(92, msg.desc[91]);
    EXPECT_EQ(0, memcmp(msg.machineId, s_machineId, sizeof(s_machineId)));

    // A new connection sends it again.
    GcAuthLink* other = GcAuthLinkCreate(nullptr, s_machineId);
    // Both links share one fake, so its record grows from one message to two.
    GcAuthOnAccount(other);
    GcAuthLinkDestroy(other);
    EXPECT_EQ(2u, m_fake.sent.size());
}

TEST_F(GcAuthTest, CacheStreams) {
    const std::string old = "old contents";
    const std::string full = Text(GC_AUTH_CACHE_MAX_BYTES);
    // Begins with a complete valid stream, so the link must not accept that part and ignore the
    // excess. The filler alone is as long as the limit, which puts the total over it.
    std::string overLong = Stream(Text(100)) + std::string(GC_AUTH_CACHE_STREAM_MAX_BYTES, 'x');
    struct Case {
        const char* what;
        std::string stream;
        bool        written;
        std::string file;
    } cases[] = {
        { "whole file", Stream(Text(5000)), true, Text(5000) },
        { "largest size", Stream(full), true, full },
        { "empty data deletes", Stream(""), true, "" },
        { "bad crc", Stream(Text(5000), 1), false, old },
        { "size above the cap", Stream(Text(100), 0, GC_AUTH_CACHE_MAX_BYTES + 1), false, old },
        { "size not what the block holds", Stream(Text(100), 0, 200), false, old },
        { "shorter than its header", "abcdefg", false, old },
        { "nothing", "", false, old },
        { "longer than any legal stream", overLong, false, old },
    };
    // The flag is asked for without a link, so it must start out false here even if another test
    // has already received a stream.
    EXPECT_FALSE(GcAuthIsCacheDone());
    // All cases run on one link, so each also shows that the stream before it left nothing behind.
    // The old file is put back each time, and a rejected stream must leave it unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fake.fileExists = true;
        m_fake.file       = old;
        m_fake.writes     = 0;
        m_fake.posted.clear();
        SendStream(c.stream);
        EXPECT_EQ(c.written ? 1u : 0u, m_fake.writes);
        EXPECT_EQ(c.file, m_fake.file);
        // Completion is posted exactly once for dropped streams as well, so whoever waits for it
        // is released either way.
        EXPECT_EQ(std::vector<unsigned>({ GC_AUTH_CODE_CACHE_DONE }), m_fake.posted);
        EXPECT_TRUE(GcAuthIsCacheDone());  // the message of the day is as the server last sent it
    }
    // A stream after a dropped one starts afresh.
    SendStream(Stream("after"));
    EXPECT_EQ("after", m_fake.file);
}

TEST_F(GcAuthTest, SaltedDigestsCarryTheirRandomValue) {
    uint8_t d1[GM_DIGEST_BYTES], d2[GM_DIGEST_BYTES], salted[GM_DIGEST_BYTES];
    GmLoginDigest(L"player@vexholm.test", L"old secret", d1);
    GmLoginDigest(L"player@vexholm.test", L"new secret", d2);

    GcAuthMsgPasswordChange pw;
    GcAuthBuildPasswordChange(31, 0xC0FFEE, d1, d2, &pw);
    EXPECT_EQ(GC_AUTH_SEND_CHANGE_PASSWORD, pw.id);
    EXPECT_EQ(31u, pw.transId);
    // The random value can't be predicted, so the test takes it from the message and repeats the
    // salting with the same session value, as a receiver could.
    GmSaltedDigest(pw.r, 0xC0FFEE, d1, salted);
    EXPECT_EQ(0, memcmp(salted, pw.salted, sizeof(salted)));
    EXPECT_EQ(0, memcmp(d2, pw.digest, sizeof(d2)));

    std::wstring longName(80, L'n');
    GcAuthMsgEmailChange mail;
    GcAuthBuildEmailChange(32, 7, d1, d2, longName.c_str(), &mail);
    GmSaltedDigest(mail.r, 7, d1, salted);
    EXPECT_EQ(0, memcmp(salted, mail.salted, sizeof(salted)));
    EXPECT_EQ(std::wstring(63, L'n'), std::wstring(mail.name));  // cut to the field with its terminator
}

TEST_F(GcAuthTest, AccountDataUploadsInChunks) {
    GcAuthData data;
    GcAuthDataInit(&data);
    std::string blob = Text(1300);
    // Returns 0 for refused, 1 for nothing to do and 2 for sent.
    EXPECT_EQ(0, GcAuthDataUpload(&data, m_link, 5, 1300, blob.data()));  // before the server's blob
    EXPECT_TRUE(m_fake.sent.empty());

    GcAuthDataSetFromServer(&data, 3, "abc");
    // 1300 bytes make two full chunks of 512 and one of 276; with the start message in front that
    // is four messages.
    EXPECT_EQ(2, GcAuthDataUpload(&data, m_link, 5, 1300, blob.data()));
    ASSERT_EQ(4u, m_fake.sent.size());
    GcAuthMsgDataStart start;
    memcpy(&start, m_fake.sent[0].bytes.data(), sizeof(start));
    EXPECT_EQ(GC_AUTH_SEND_DATA_START, start.id);
    EXPECT_EQ(5u, start.transId);
    EXPECT_EQ(1300u, start.totalBytes);
    std::string joined;
    const uint32_t sizes[] = { 512, 512, 276 };
    for (unsigned i = 0; i < 3; ++i) {
        GcAuthMsgDataChunk chunk;
        memcpy(&chunk, m_fake.sent[i + 1].bytes.data(), sizeof(chunk));
        EXPECT_EQ(GC_AUTH_SEND_DATA_CHUNK, chunk.id);
        EXPECT_EQ(5u, chunk.transId);
        EXPECT_EQ(sizes[i], chunk.bytes);
        joined.append(reinterpret_cast<const char*>(chunk.data), chunk.bytes);
    }
    EXPECT_EQ(blob, joined);

    // Success makes the uploaded blob the known one, so the same bytes under a new transaction id
    // need no upload.
    GcAuthDataComplete(&data, 0);
    m_fake.sent.clear();
    EXPECT_EQ(1, GcAuthDataUpload(&data, m_link, 6, 1300, blob.data()));  // the same again
    EXPECT_TRUE(m_fake.sent.empty());

    // A failed upload is sent again; an empty blob is one empty chunk.
    GcAuthDataComplete(&data, 9);
    EXPECT_EQ(2, GcAuthDataUpload(&data, m_link, 7, 1300, blob.data()));
    m_fake.sent.clear();
    // The start message is followed by a chunk even when there is no data, hence two messages.
    EXPECT_EQ(2, GcAuthDataUpload(&data, m_link, 8, 0, ""));
    ASSERT_EQ(2u, m_fake.sent.size());
    GcAuthMsgDataChunk chunk;
    memcpy(&chunk, m_fake.sent[1].bytes.data(), sizeof(chunk));
    EXPECT_EQ(0u, chunk.bytes);

    // One byte over the limit is a caller's error and asserts; it is not reported through the
    // return value.
    std::string tooLong(GC_AUTH_DATA_MAX_BYTES + 1, 'z');
    EXPECT_ASSERTION(GcAuthDataUpload(&data, m_link, 9, GC_AUTH_DATA_MAX_BYTES + 1, tooLong.data()),
                     "bytes <= sizeof(data->bytes)");
}

}  // namespace
