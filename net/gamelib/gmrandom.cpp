// The process's random pool: 20 bytes stirred with the buffer of every fill,
// the clocks, two I/O counters and 20 bytes of the system's random source,
// then hashed.  The system's bytes are what makes the output unpredictable:
// the clocks alone are guessable to a few bits.
#include "net/gamelib/gamelib.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exetime.h"

#include <windows.h>
#include <string.h>

// advapi32's RtlGenRandom.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG bytes);

namespace {

// Fills buffers with random bytes from one shared pool. Each fill gathers fresh sources, then
// under s_lock folds the caller's buffer and those sources into s_pool, hashes the pool, and XORs
// the digest over the buffer and back into the pool, so that the next fill starts from another
// state. Replacing the source procedure and swapping the pool together make the output repeatable.
constexpr unsigned GM_POOL_BYTES = 20;
constexpr unsigned GM_POOL_WORDS = GM_POOL_BYTES / 4;

constinit SRWLOCK             s_lock = SRWLOCK_INIT;
constinit uint32_t            s_pool[GM_POOL_WORDS] = {};
constinit GmRandomSourcesProc s_sourcesProc = nullptr;

inline uint32_t Rotl1(uint32_t v) {
    return (v << 1) | (v >> 31);
}

void GmRandomSystemSources(GmRandomSources* sources) {
    sources->timeMs = ExeTimeGetMs();
    sources->fileTimeLow = (uint32_t)ExeTimeGetFileTime();
    sources->ioCounter4 = ExeIoGetPerfCounter(4);
    sources->ioCounter5 = ExeIoGetPerfCounter(5);
    if (!SystemFunction036(sources->system, sizeof(sources->system)))
        ErrAssertFail("RtlGenRandom", __FILE__, __LINE__);
}

}  // namespace

void GmRandomFill(unsigned bytes, void* buffer) {
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    uint8_t* buf = static_cast<uint8_t*>(buffer);
    // Short requests still run 20 steps so that the whole digest is used: for 4 bytes, buf[0]
    // takes d[0], d[4], d[8], d[12] and d[16]. Longer requests run one step per byte.
    unsigned steps = bytes <= GM_POOL_BYTES ? GM_POOL_BYTES : bytes;

    GmRandomSources sources;
    // Gathered before the lock is taken, so a slow source does not hold up other fills. A
    // replacement must set every field, as the struct is not initialised here.
    GmRandomSourcesProc proc = __atomic_load_n(&s_sourcesProc, __ATOMIC_ACQUIRE);
    (proc ? proc : GmRandomSystemSources)(&sources);

    AcquireSRWLockExclusive(&s_lock);
    uint8_t* pool = reinterpret_cast<uint8_t*>(s_pool);
    for (unsigned n = 0, i = 0, j = 0; n < steps; ++n) {
        // The buffer's old contents are input, so the caller must have initialised them.
        pool[j] ^= buf[i];
        j = j + 1 == GM_POOL_BYTES ? 0 : j + 1;
        i = i + 1 == bytes ? 0 : i + 1;
    }
    for (unsigned k = 0; k < GM_POOL_BYTES; ++k)
        pool[k] ^= sources.system[k];

    uint32_t* w = s_pool;
    w[0] ^= sources.timeMs;
    w[1] ^= Rotl1(w[0]);
    w[2] ^= sources.fileTimeLow;
    w[3] ^= Rotl1(w[0]);
    w[0] ^= sources.ioCounter5;
    w[1] ^= Rotl1(w[0]);
    w[2] ^= sources.ioCounter4;
    w[3] ^= Rotl1(w[0]);

    uint32_t digest[GM_POOL_WORDS];
    CryptDigest(CRYPT_ALG_SHA1, digest, GM_POOL_BYTES, pool);
    const uint8_t* d = reinterpret_cast<const uint8_t*>(digest);
    for (unsigned n = 0, i = 0, j = 0; n < steps; ++n) {
        buf[i] ^= d[j];
        j = j + 1 == GM_POOL_BYTES ? 0 : j + 1;
        i = i + 1 == bytes ? 0 : i + 1;
    }
    for (unsigned k = 0; k < GM_POOL_WORDS; ++k)
        w[k] ^= digest[k];
    ReleaseSRWLockExclusive(&s_lock);
    memset(&sources, 0, sizeof(sources));
    memset(digest, 0, sizeof(digest));
}

void GmRandomSeed(void* buffer4) {
    GmRandomFill(4, buffer4);
}

// Returns the earlier procedure so that the caller can put it back; null selects the system
// sources again.
GmRandomSourcesProc GmRandomSetSources(GmRandomSourcesProc proc) {
    return __atomic_exchange_n(&s_sourcesProc, proc, __ATOMIC_ACQ_REL);
}

// A second call with the same array puts the first pool back.
void GmRandomSwapPool(uint8_t pool[20]) {
    AcquireSRWLockExclusive(&s_lock);
    uint8_t held[GM_POOL_BYTES];
    memcpy(held, s_pool, GM_POOL_BYTES);
    memcpy(s_pool, pool, GM_POOL_BYTES);
    memcpy(pool, held, GM_POOL_BYTES);
    ReleaseSRWLockExclusive(&s_lock);
}
