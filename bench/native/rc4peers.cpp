// The message connections' RC4 stream natively against OpenSSL's RC4 (the
// assembly routine `openssl speed -evp rc4` times) on 16384-byte blocks, in
// turns: each round times ours, then theirs, for a tenth of a second of this
// thread's processor time each (a busy machine's wall clock counts the time
// others ran), so both see the same load; the ratio of each round is printed
// as min, median and max.  Both streams are checked equal first.
// bench_msgconn times ours under Wine.
#include "base/crypt/cptrc4.h"
#include "bench/native/threadtime.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <vector>

#if __has_include(<openssl/rc4.h>)
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>
#define HAVE_OPENSSL 1
#endif

namespace {

constexpr unsigned ROUNDS = 15;

// MB/s of `step` over `bytes` per call, for about a tenth of a second.
template <class Step> double Rate(size_t bytes, Step step) {
    unsigned calls = 0;
    const double start = BenchThreadSeconds();
    double seconds;
    do {
        for (unsigned i = 0; i < 16; ++i)
            step();
        calls += 16;
        seconds = BenchThreadSeconds() - start;
    } while (seconds < 0.1);
    return (double)bytes * calls / seconds / 1e6;
}

}  // namespace

int main() {
    const unsigned char key[] = {'V', 'e', 'x', 'h', 'm'};
    std::vector<uint8_t> in(16384), ours(16384);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (uint8_t)(i * 7);
    CryptRc4State state;
    CryptRc4Key(&state, sizeof(key), key);
#ifdef HAVE_OPENSSL
    std::vector<uint8_t> theirs(16384);
    RC4_KEY theirKey;
    RC4_set_key(&theirKey, sizeof(key), key);
    // Odd lengths first, so that both carry a stream across calls.
    for (unsigned n : {1u, 7u, 8u, 13u, 16384u}) {
        CryptRc4Apply(&state, n, in.data(), ours.data());
        RC4(&theirKey, n, in.data(), theirs.data());
        if (memcmp(ours.data(), theirs.data(), n)) {
            printf("rc4peers: the streams differ\n");
            return 1;
        }
    }
    std::vector<double> ourRates, theirRates, ratios;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        double o = Rate(in.size(), [&] { CryptRc4Apply(&state, (unsigned)in.size(), in.data(), ours.data()); });
        double t = Rate(in.size(), [&] { RC4(&theirKey, in.size(), in.data(), theirs.data()); });
        ourRates.push_back(o);
        theirRates.push_back(t);
        ratios.push_back(o / t);
    }
    std::sort(ourRates.begin(), ourRates.end());
    std::sort(theirRates.begin(), theirRates.end());
    std::sort(ratios.begin(), ratios.end());
    const unsigned mid = ROUNDS / 2, last = ROUNDS - 1;
    printf("rc4 (16384-byte blocks, %u rounds in turns): ours %.0f/%.0f/%.0f MB/s, OpenSSL %.0f/%.0f/%.0f MB/s; "
           "ours : OpenSSL %.2f/%.2f/%.2fx (min/median/max; goal >= 0.8)\n",
           ROUNDS, ourRates[0], ourRates[mid], ourRates[last], theirRates[0], theirRates[mid], theirRates[last],
           ratios[0], ratios[mid], ratios[last]);
#else
    double o = Rate(in.size(), [&] { CryptRc4Apply(&state, (unsigned)in.size(), in.data(), ours.data()); });
    printf("rc4 (16384-byte blocks): ours %.0f MB/s; OpenSSL's headers are not installed (tools/deps.sh bench): "
           "no comparison\n",
           o);
#endif
    return 0;
}
