// Codec figures: compression ratio and speed of mode 0 beside zlib level 6,
// and decompression speed beside zlib's inflate, on the same corpus; then the
// cost of one call on small buffers (messages, records, archive files of a
// few hundred bytes), where the set-up of a call outweighs its bytes.
#include "bench/benchtime.h"
#include "base/compress/cmpapi.h"
#include "base/rtl/exe/crc.h"
#include "tests/compress/corpus.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <string.h>

#include <vector>

typedef std::chrono::steady_clock Clock;

static double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs `step` until at least half a second has passed; returns seconds per step.
template <class F> static double SecondsPerStep(F step) {
    unsigned runs = 0;
    Clock::time_point start = Clock::now();
    double elapsed;
    do {
        step();
        ++runs;
    } while ((elapsed = Seconds(start)) < 0.5 && !BenchQuick());
    return elapsed / runs;
}

// MB/s of `bytes` per step.
template <class F> static double Rate(size_t bytes, F step) { return (double)bytes / SecondsPerStep(step) / 1e6; }

static size_t ZlibDeflate(const Bytes& src, Bytes* out) {
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);  // raw: no header, no checksum
    out->resize(deflateBound(&z, (uLong)src.size()));
    z.next_in = (Bytef*)src.data();
    z.avail_in = (uInt)src.size();
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    deflate(&z, Z_FINISH);
    size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

static bool ZlibInflate(const uint8_t* block, size_t blockBytes, uint8_t* out, size_t outBytes) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = (Bytef*)block;
    z.avail_in = (uInt)blockBytes;
    z.next_out = out;
    z.avail_out = (uInt)outBytes;
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END && z.total_out == outBytes;
}

static Bytes ProgramImage() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    Bytes b;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return b;
    b.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, b.data(), (DWORD)b.size(), &got, nullptr);
    CloseHandle(f);
    b.resize(got);
    return b;
}

template <class F> static double MicrosPerCall(F step) { return SecondsPerStep(step) * 1e6; }

// Goal: a call on a buffer of 1 KB or less costs about what its bytes cost,
// not a fixed set-up of tables: under 50 us for mode 0 and under 100 us for
// mode 1 on a machine of this kind.
static bool SmallBuffers() {
    std::mt19937 rng(7);
    printf("\nsmall buffers  %8s %12s %12s %14s\n", "bytes", "pack us", "delta us", "unpack us");
    bool ok = true;
    for (unsigned n : {64u, 256u, 1024u, 4096u}) {
        Bytes src = TextLike(rng, n), old = src, block(n), back(n);
        for (unsigned e = 0; e < n / 50 + 1; ++e)
            old[rng() % n] ^= 0x11;
        unsigned blockBytes = 0, deltaBytes = 0;
        double pack = MicrosPerCall([&] { CmpCompress(block.data(), &blockBytes, src.data(), n, nullptr, 0, 0); });
        double unpack = MicrosPerCall([&] {
            ok &= CmpDecompress(back.data(), n, block.data(), blockBytes, nullptr, 0) == 1;
        });
        ok &= back == src;
        double delta = MicrosPerCall([&] {
            CmpCompress(block.data(), &deltaBytes, src.data(), n, old.data(), n, 0);
        });
        printf("%-14s %8u %12.1f %12.1f %14.1f\n", "", n, pack, delta, unpack);
    }
    return ok;
}

// A checksum of the blocks written for many sizes, kinds and old versions,
// called one after another as a program would: a change meant only to make
// the writer faster must leave it as it was (stored files depend on the
// bytes).  Returns false when a block does not decode back.
static bool BlockDigest() {
    std::mt19937 rng(11);
    uint32_t crc = 0, blocks = 0, bytes = 0;
    bool ok = true;
    const CorpusGenerator kinds[] = {TextLike, BinaryLike, Repetitive, RandomBytes};
    for (unsigned n : {0u, 1u, 3u, 7u, 16u, 100u, 700u, 4096u, 20000u, 32769u, 70000u, 300000u}) {
        for (CorpusGenerator kind : kinds) {
            Bytes src = kind(rng, n), block(n), back(n);
            // No old version, an edited one, a shorter one and a longer one.
            Bytes edited = src, shorter, longer = src;
            for (unsigned e = 0; e < n / 64 + 1 && n; ++e)
                edited[rng() % n] ^= (uint8_t)(1 + rng() % 255);
            shorter.assign(src.begin() + n / 3, src.end());
            longer.insert(longer.begin() + n / 2, src.begin(), src.begin() + n / 3);
            const Bytes* olds[] = {nullptr, &edited, &shorter, &longer};
            for (const Bytes* old : olds) {
                unsigned blockBytes = 0;
                CmpCompress(block.data(), &blockBytes, src.data(), n, old ? old->data() : nullptr,
                            old ? (unsigned)old->size() : 0, 0);
                crc = CrcCompute(crc, block.data(), blockBytes);
                crc = CrcCompute(crc, &blockBytes, sizeof(blockBytes));
                ok &= CmpDecompress(back.data(), n, block.data(), blockBytes, old ? old->data() : nullptr,
                                    old ? (unsigned)old->size() : 0) == 1 &&
                      back == src;
                ++blocks;
                bytes += blockBytes;
            }
        }
    }
    printf("\nblock digest %08x over %u blocks of %u bytes%s\n", crc, blocks, bytes, ok ? "" : "  MISMATCH");
    return ok;
}

int main() {
    std::mt19937 rng(2024);
    struct Sample {
        const char* name;
        Bytes data;
    } corpus[] = {
        {"text", TextLike(rng, BenchQuick() ? 256 << 10 : 4 << 20)},
        {"records", BinaryLike(rng, BenchQuick() ? 256 << 10 : 4 << 20)},
        {"repetitive", Repetitive(rng, BenchQuick() ? 256 << 10 : 4 << 20)},
        {"program", ProgramImage()},
        {"random", RandomBytes(rng, BenchQuick() ? 64 << 10 : 1 << 20)},
    };
    printf("%-11s %8s | %7s %8s %9s | %7s %8s %9s | %s | %s\n", "corpus", "KB", "ratio", "pack MB/s", "unpack",
           "zlib6", "pack MB/s", "inflate", "unpack / inflate", "pack / zlib6 (goal >= 1)");
    size_t total = 0, ours = 0, theirs = 0;
    double ourTime = 0, theirTime = 0;
    bool allOk = true;
    for (Sample& s : corpus) {
        const Bytes& src = s.data;
        size_t n = src.size();
        Bytes block(n), back(n), zblock;
        unsigned blockBytes = 0;
        // The writers take turns, three rounds each, so that a busy
        // machine's load falls on both: the medians are compared.
        size_t zBytes = 0;
        std::vector<double> packs, zpacks;
        for (unsigned round = 0; round < (BenchQuick() ? 1u : 3u); ++round) {
            packs.push_back(
                Rate(n, [&] { CmpCompress(block.data(), &blockBytes, src.data(), (unsigned)n, nullptr, 0, 0); }));
            zpacks.push_back(Rate(n, [&] { zBytes = ZlibDeflate(src, &zblock); }));
        }
        std::sort(packs.begin(), packs.end());
        std::sort(zpacks.begin(), zpacks.end());
        const double pack = packs[packs.size() / 2], zpack = zpacks[zpacks.size() / 2];
        bool ok = true;
        double unpack = Rate(n, [&] {
            ok &= CmpDecompress(back.data(), (unsigned)n, block.data(), blockBytes, nullptr, 0) == 1;
        });
        ok &= back == src;
        memset(back.data(), 0, n);
        double inflate = Rate(n, [&] { ok &= ZlibInflate(zblock.data(), zBytes, back.data(), n); });
        ok &= back == src;
        allOk &= ok;
        printf("%-11s %8u | %7.3f %8.1f %9.1f | %7.3f %8.1f %9.1f | %16.2f | %.2f%s\n", s.name, (unsigned)(n >> 10),
               (double)blockBytes / n, pack, unpack, (double)zBytes / n, zpack, inflate, unpack / inflate,
               pack / zpack, ok ? "" : "  MISMATCH");
        total += n;
        ours += blockBytes;
        theirs += zBytes;
        if (blockBytes < n) {  // raw blocks are a copy, not a decoder figure
            ourTime += n / unpack;
            theirTime += n / inflate;
        }
    }
    printf("all: ratio %.3f (zlib level 6: %.3f); decompression of compressed blocks %.2fx zlib's inflate\n",
           (double)ours / total, (double)theirs / total, theirTime / ourTime);
    allOk &= SmallBuffers();
    allOk &= BlockDigest();
    return allOk ? 0 : 1;
}
