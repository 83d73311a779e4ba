// Layer III decoding: frame search, side information, the bit reservoir,
// scale factors, Huffman decoding, requantization, stereo, alias reduction,
// the hybrid filter bank and polyphase synthesis, all in 32-bit floats with
// tables built once by Mp3Start.
#include "engine/sound/mp3/mp3int.h"

#include "base/rtl/err.h"

#include <math.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Decodes a Layer III stream held in memory to interleaved 16-bit PCM, one frame a call. Mp3Start
// must come first to build the shared tables; Mp3Open finds the first frame and Mp3Decode goes on
// from there. A frame's main data joins the reservoir, then DecodeGranule takes it from bits to
// Huffman values in work, to spectra in xr, to subband samples in hybrid and to PCM. The
// reservoir, the overlap of the transforms and the synthesis ring in Mp3Decoder carry over between
// frames, so frames must be decoded in stream order.
constexpr float    PI = 3.14159265358979f;
constexpr double   PI_D = 3.14159265358979323846;
// Bounds the search through data that holds no frame, so junk ends the stream instead of being
// scanned to its end.
constexpr unsigned SEARCH_LIMIT = 4096;
// The largest value is 15 plus 13 escape bits, 15 + 8191 = 8206, so the powers of 0..8206 are
// held.
constexpr unsigned POW43_SIZE = 8207;
// Cannot be taken for a leaf: the largest value, 255, is held as -256.
constexpr int16_t  NODE_UNSET = INT16_MIN;

bool     s_mp3Started;
// Set by the first Mp3Start or by Mp3SetCpuFeatures; Synthesize reads it to choose its kernels.
unsigned s_cpu;

// ---- Huffman decoding ----

// A binary tree (children >= 0 are nodes, < 0 are leaves holding -(value + 1))
// and a lookup by the next 8 bits: (length << 8) | value for codes of up to
// 8 bits, else 0x8000 | the node reached after those 8 bits.
struct HuffTable {
    int16_t  child[512][2];
    uint16_t lookup[256];
    uint16_t nodes;
};
HuffTable s_huff[MP3_CODE_TABLES];

// Pairs decode to (x << 4) | y; count1 quadruples to their index.
void HuffBuild(HuffTable* t, const Mp3CodeTable& src, bool quad) {
    // Builds the tree from the code lists, then derives the lookup from the tree. A table without
    // codes stays zero; HuffmanValues checks dim and does not decode with it.
    memset(t, 0, sizeof(*t));
    if (!src.dim)
        return;
    for (auto& c : t->child)
        c[0] = c[1] = NODE_UNSET;
    t->nodes = 1;
    const unsigned count = quad ? 16u : (unsigned)src.dim * src.dim;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned len = src.lengths[i];
        const unsigned code = src.codes[i];
        const unsigned value = quad ? i : ((i / src.dim) << 4) | (i % src.dim);
        unsigned node = 0;
        // Walks the code from its top bit, making nodes as needed, and stops before the last bit,
        // which places the leaf. For the code 01 of length 2 the 0 leads from the root to a new
        // node, and the 1 puts the leaf there.
        for (unsigned b = len; b-- > 1;) {
            const unsigned bit = (code >> b) & 1;
            int16_t& next = t->child[node][bit];
            if (next == NODE_UNSET || next < 0) {
                if (t->nodes >= 512)
                    return;
                next = (int16_t)t->nodes++;
            }
            node = (unsigned)next;
        }
        t->child[node][code & 1] = (int16_t)(-(int)value - 1);
    }
    // Tries every 8-bit prefix once. A code of 3 bits with value 0x12 gives the entry 0x0312 in
    // the 32 places that begin with it, whatever the 5 bits behind it.
    for (unsigned p = 0; p < 256; ++p) {
        unsigned node = 0;
        unsigned b = 0;
        for (; b < 8; ++b) {
            const int16_t next = t->child[node][(p >> (7 - b)) & 1];
            if (next == NODE_UNSET) {  // an incomplete code: reads as value 0
                t->lookup[p] = (uint16_t)((b + 1) << 8);
                break;
            }
            if (next < 0) {
                t->lookup[p] = (uint16_t)(((b + 1) << 8) | (unsigned)(-next - 1));
                break;
            }
            node = (unsigned)next;
        }
        if (b == 8)
            t->lookup[p] = (uint16_t)(0x8000 | node);
    }
}

// ---- Shared tables ----

float s_pow43[POW43_SIZE];
// By block type: normal, start, short and stop. The third row is filled but not used, as short
// blocks take s_winShort.
float s_winLong[4][36];
float s_winShort[12];
// Two zero columns pad the 18 outputs to 20, so the inner loop of ImdctLong runs over whole groups
// of four floats.
alignas(16) float s_cos36[18][20];  // by input, then outputs 0..8 and 18..26 of the 36-point transform
float s_cos12[12][6];
float s_cs[8], s_ca[8];
float s_isRatio[7][2];  // MPEG-1 intensity: left and right factors by position
alignas(16) float s_synthWindow[512];
// The levels take 16 + 8 + 4 + 2 + 1 = 31 entries.
float s_dctFactor[32];  // 1 / (2 cos) of the fast DCT, level by level
// Band scales 2^(q / 4) for the quarters q a granule's gain, subblock gain
// and scale factor give: global gain 0..255, subblock gain 0..7, scale
// factors 0..18 (doubled without scale factor scaling).
constexpr int SCALE_QUARTERS_LOW = -210 - 8 * 7 - 4 * 18;
constexpr int SCALE_QUARTERS_HIGH = 255 - 210;
float s_bandScale[SCALE_QUARTERS_HIGH - SCALE_QUARTERS_LOW + 1];

// Bit lengths of the MPEG-1 scale factors by scalefacCompress: the first row for the lower bands,
// the second for the upper.
const uint8_t s_slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                               {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
const uint8_t s_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// How many scale factors each of the four lengths covers, by the case ScalefactorsMpeg2 finds and
// by long, short or mixed blocks.
const uint8_t s_lsfBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
const uint32_t s_bitrates[2][15] = {
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000},
};
const uint32_t s_rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

void BuildTables() {
    // The tables from 32 on are the quadruple codes of the count1 region.
    for (unsigned i = 0; i < MP3_CODE_TABLES; ++i)
        HuffBuild(&s_huff[i], s_mp3CodeTables[i], i >= 32);
    for (unsigned i = 0; i < POW43_SIZE; ++i)
        s_pow43[i] = (float)pow((double)i, 4.0 / 3.0);
    for (unsigned i = 0; i < 36; ++i) {
        const float normal = sinf(PI / 36 * (i + 0.5f));
        s_winLong[0][i] = s_winLong[2][i] = normal;
        // The start window falls over 6 samples and then stays zero, to overlap with the short
        // windows that follow; the stop window below is its mirror image.
        s_winLong[1][i] = i < 18 ? normal : i < 24 ? 1.0f : i < 30 ? sinf(PI / 12 * (i - 18 + 0.5f)) : 0.0f;
        s_winLong[3][i] = i < 6 ? 0.0f : i < 12 ? sinf(PI / 12 * (i - 6 + 0.5f)) : i < 18 ? 1.0f : normal;
    }
    for (unsigned i = 0; i < 12; ++i)
        s_winShort[i] = sinf(PI / 12 * (i + 0.5f));
    // Computes just 18 of the 36 outputs: the rest are mirror images, which ImdctLong fills in.
    for (unsigned r = 0; r < 18; ++r) {
        const unsigned i = r < 9 ? r : r + 9;
        for (unsigned k = 0; k < 18; ++k)
            s_cos36[k][r] = (float)cos(PI_D / 72 * (2 * i + 1 + 18) * (2 * k + 1));
    }
    for (unsigned i = 0; i < 12; ++i)
        for (unsigned k = 0; k < 6; ++k)
            s_cos12[i][k] = (float)cos(PI_D / 24 * (2 * i + 1 + 6) * (2 * k + 1));
    // Each pair satisfies cs * cs + ca * ca = 1, so the butterflies of AliasReduce are rotations
    // and keep the energy.
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (unsigned i = 0; i < 8; ++i) {
        const double sq = sqrt(1.0 + c[i] * c[i]);
        s_cs[i] = (float)(1.0 / sq);
        s_ca[i] = (float)(c[i] / sq);
    }
    for (unsigned p = 0; p < 7; ++p) {
        // Position 6 is tan(90 degrees), which has no finite value, so its factors are set
        // directly: everything left. Position 3 is tan(45 degrees) = 1 and gives 0.5 to both
        // sides.
        if (p == 6) {
            s_isRatio[p][0] = 1.0f;
            s_isRatio[p][1] = 0.0f;
        } else {
            const double t = tan(p * PI_D / 12);
            s_isRatio[p][0] = (float)(t / (1 + t));
            s_isRatio[p][1] = (float)(1 / (1 + t));
        }
    }
    // The standard's window, output in 16-bit units (x 32768 / 65536).  The
    // prototype filter is symmetric about 256 and the window alternates its
    // sign every 64 taps, so a mirrored tap changes sign except at the
    // multiples of 64.
    for (unsigned i = 0; i < 512; ++i) {
        const float v = i <= 256 ? (float)s_mp3Window[i] : (float)s_mp3Window[512 - i] * (i % 64 ? -1.0f : 1.0f);
        s_synthWindow[i] = v * 0.5f;
    }
    for (int q = SCALE_QUARTERS_LOW; q <= SCALE_QUARTERS_HIGH; ++q)
        s_bandScale[q - SCALE_QUARTERS_LOW] = exp2f(0.25f * (float)q);
    // Ordered as Dct walks it: the 16 factors of size 32, then the 8 of size 16 and so on down to
    // the single one of size 2.
    unsigned at = 0;
    for (unsigned n = 32; n >= 2; n /= 2)
        for (unsigned i = 0; i < n / 2; ++i)
            s_dctFactor[at++] = (float)(0.5 / cos((i + 0.5) * PI_D / n));
}

// ---- Bits ----

// Reads most significant bit first; bits past the limit read as 0.
struct BitReader {
    const uint8_t* data;
    uint32_t       limitBytes;
    uint32_t       pos;  // in bits

    // The limit on n comes from the word: up to 7 of its 32 bits are shifted out before the value
    // is taken. At pos 13, a 4-bit read loads from byte 1, shifts left by 5 and then right by 28.
    uint32_t Peek(unsigned n) const {  // n <= 24
        const uint32_t byte = pos >> 3;
        uint32_t word = 0;
        // Written as a subtraction so that it cannot overflow near the end of the range. The byte
        // swap assumes a little-endian machine.
        if (byte < limitBytes && limitBytes - byte >= 4) {
            memcpy(&word, data + byte, 4);
            word = __builtin_bswap32(word);
        } else {
            for (unsigned i = 0; i < 4; ++i)
                word = (word << 8) | (byte + i < limitBytes ? data[byte + i] : 0u);
        }
        // Zero bits are a case of their own, as a shift by 32 is undefined; scale factors of
        // length 0 come this way.
        return n ? (word << (pos & 7)) >> (32 - n) : 0;
    }
    // The position moves on past the limit too, which is how HuffmanValues notices that a code ran
    // over its end.
    uint32_t Read(unsigned n) {
        const uint32_t v = Peek(n);
        pos += n;
        return v;
    }
};

// Codes of up to 8 bits are settled by one lookup; longer ones go on bit by bit from the node
// stored there. The depth limit ends the walk after 32 bits at the latest, and a path without a
// code reads as 0.
unsigned HuffDecode(BitReader& br, const HuffTable& t) {
    const unsigned entry = t.lookup[br.Peek(8)];
    if (!(entry & 0x8000)) {
        br.pos += entry >> 8;
        return entry & 0xFF;
    }
    br.pos += 8;
    unsigned node = entry & 0x7FFF;
    for (unsigned depth = 8; depth < 32; ++depth) {
        const int16_t next = t.child[node][br.Read(1)];
        if (next == NODE_UNSET)
            return 0;
        if (next < 0)
            return (unsigned)(-next - 1);
        node = (unsigned)next;
    }
    return 0;
}

// ---- Frames ----

// Parses a header word; false for what the search passes over.
bool ParseHeader(uint32_t w, Mp3Header* h) {
    // The 11 sync bits must be set.
    if ((w & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const unsigned notMpeg25 = (w >> 20) & 1;
    const unsigned id = (w >> 19) & 1;
    h->layer = (uint8_t)((w >> 17) & 3);
    h->protection = (uint8_t)((w >> 16) & 1);
    h->bitrateIndex = (uint8_t)((w >> 12) & 15);
    h->rateIndex = (uint8_t)((w >> 10) & 3);
    h->padding = (uint8_t)((w >> 9) & 1);
    h->mode = (uint8_t)((w >> 6) & 3);
    h->modeExt = (uint8_t)((w >> 4) & 3);
    // Free format (index 0) has no frame length to find the next frame by.
    if (h->layer != 1 || h->bitrateIndex == 15 || h->bitrateIndex == 0 || h->rateIndex == 3 || (!notMpeg25 && id))
        return false;
    h->mpeg1 = (uint8_t)id;
    h->mpeg25 = (uint8_t)!notMpeg25;
    h->channels = h->mode == 3 ? 1 : 2;
    h->granules = h->mpeg1 ? 2 : 1;
    h->headerBytes = h->protection ? 4 : 6;
    h->sideBytes = h->mpeg1 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
    h->bitrate = s_bitrates[h->mpeg1][h->bitrateIndex];
    h->rate = s_rates[h->mpeg1 ? 0 : h->mpeg25 ? 2 : 1][h->rateIndex];
    // At 128000 bits a second and 44100 Hz this is 128000 * 144 / 44100 = 417 bytes, rounded down;
    // less a 4-byte header and 32 bytes of side information it leaves 381 bytes of main data, or
    // 382 with padding.
    h->frameBytes = h->bitrate * (h->mpeg1 ? 144 : 72) / h->rate;
    const int main = (int)h->frameBytes + h->padding - h->headerBytes - h->sideBytes;
    // A frame too small for its own header and side information counts as having no main data, not
    // a negative amount.
    h->mainBytes = main > 0 ? (uint32_t)main : 0;
    return true;
}

// Three sample rates each for MPEG-1, 2 and 2.5, in that order: 0 to 8.
unsigned BandIndex(const Mp3Header& h) { return (h.mpeg1 ? 0 : h.mpeg25 ? 6 : 3) + h.rateIndex; }

// The caller has checked that sideBytes bytes can be read. Fields must be read in this order,
// since each begins where the last ended. In MPEG-1 stereo, 9 + 3 + 8 bits and four times 59 make
// 256 bits, the 32 bytes of the header's sideBytes.
void ParseSide(Mp3Decoder* mp, const uint8_t* side) {
    const Mp3Header& h = mp->header;
    BitReader br = {side, h.sideBytes, 0};
    const unsigned nch = h.channels;
    if (h.mpeg1) {
        mp->mainDataBegin = (uint16_t)br.Read(9);
        br.Read(nch == 1 ? 5 : 3);
        for (unsigned ch = 0; ch < nch; ++ch)
            for (unsigned b = 0; b < 4; ++b)
                mp->scfsi[ch][b] = (uint8_t)br.Read(1);
    } else {
        mp->mainDataBegin = (uint16_t)br.Read(8);
        br.Read(nch == 1 ? 1 : 2);
    }
    for (unsigned gr = 0; gr < h.granules; ++gr) {
        for (unsigned ch = 0; ch < nch; ++ch) {
            Mp3GranuleInfo& g = mp->gr[gr][ch];
            memset(&g, 0, sizeof(g));
            g.part23Length = (uint16_t)br.Read(12);
            const unsigned bigValues = br.Read(9);
            // HuffmanValues writes two values for each of these into an array of 576, so the count
            // must not pass 288.
            g.bigValues = (uint16_t)(bigValues > 288 ? 288 : bigValues);  // 576 values at most
            g.globalGain = (uint16_t)br.Read(8);
            g.scalefacCompress = (uint16_t)br.Read(h.mpeg1 ? 4 : 9);
            g.windowSwitching = (uint8_t)br.Read(1);
            // Both branches take 22 bits. A switched window names two tables and three subblock
            // gains; the third table stays 0, and HuffmanValues leaves that region empty.
            if (g.windowSwitching) {
                g.blockType = (uint8_t)br.Read(2);
                g.mixedBlock = (uint8_t)br.Read(1);
                g.tableSelect[0] = (uint8_t)br.Read(5);
                g.tableSelect[1] = (uint8_t)br.Read(5);
                for (unsigned w = 0; w < 3; ++w)
                    g.subblockGain[w] = (uint8_t)br.Read(3);
                g.region0Count = g.blockType == 2 && !g.mixedBlock ? 8 : 7;
                g.region1Count = 36;
            } else {
                for (unsigned r = 0; r < 3; ++r)
                    g.tableSelect[r] = (uint8_t)br.Read(5);
                g.region0Count = (uint8_t)br.Read(4);
                g.region1Count = (uint8_t)br.Read(3);
            }
            // MPEG-2 has no such bit here; ScalefactorsMpeg2 derives the flag from
            // scalefacCompress.
            if (h.mpeg1)
                g.preflag = (uint8_t)br.Read(1);
            g.scalefacScale = (uint8_t)br.Read(1);
            g.count1Table = (uint8_t)br.Read(1);
        }
    }
}

// Finds the next frame from `start` and reads its header and side
// information; the read position ends behind the side information.
bool FindFrame(Mp3Decoder* mp, uint32_t start) {
    uint32_t window = 0;
    uint32_t pos = start;
    for (;;) {
        if (pos - start > SEARCH_LIMIT || pos >= mp->srcBytes)
            return false;
        window = (window << 8) | mp->src[pos++];
        if (pos - start < 4)
            continue;
        Mp3Header h;
        if (!ParseHeader(window, &h))
            continue;
        // The first header accepted fixes version, layer and sample rate for the whole stream.
        // Later words that differ are taken for chance matches inside other data and passed over;
        // bit rate and channel mode may change from frame to frame.
        if (mp->haveReference) {
            const Mp3Header& r = mp->reference;
            if (h.mpeg1 != r.mpeg1 || h.mpeg25 != r.mpeg25 || h.layer != r.layer || h.rateIndex != r.rateIndex)
                continue;
        } else {
            mp->reference = h;
            mp->haveReference = 1;
        }
        const uint32_t sideAt = pos + (h.protection ? 0u : 2u);  // the CRC is not checked
        if (sideAt > mp->srcBytes || mp->srcBytes - sideAt < h.sideBytes)
            return false;
        // Stored after the length check, so a frame cut short does not replace the current header.
        mp->header = h;
        ParseSide(mp, mp->src + sideAt);
        mp->srcPos = sideAt + h.sideBytes;
        return true;
    }
}

// ---- Scale factors ----

void ScalefactorsMpeg1(Mp3Decoder* mp, BitReader& br, unsigned gr, unsigned ch) {
    const Mp3GranuleInfo& g = mp->gr[gr][ch];
    const unsigned slen1 = s_slen[0][g.scalefacCompress & 15];
    const unsigned slen2 = s_slen[1][g.scalefacCompress & 15];
    uint8_t* l = mp->scalefacL[gr][ch];
    uint8_t(*s)[3] = mp->scalefacS[gr][ch];
    if (g.windowSwitching && g.blockType == 2) {
        unsigned first = 0;
        // A mixed block has 8 long bands for the lowest two subbands and goes on with short band
        // 3.
        if (g.mixedBlock) {
            for (unsigned b = 0; b < 8; ++b)
                l[b] = (uint8_t)br.Read(slen1);
            first = 3;
        }
        for (unsigned b = first; b < 12; ++b)
            for (unsigned w = 0; w < 3; ++w)
                s[b][w] = (uint8_t)br.Read(b < 6 ? slen1 : slen2);
        // The topmost band has no scale factor in the stream; zero leaves it to the gains alone.
        s[12][0] = s[12][1] = s[12][2] = 0;
        return;
    }
    static const uint8_t groupStart[5] = {0, 6, 11, 16, 21};
    for (unsigned grp = 0; grp < 4; ++grp) {
        const unsigned slen = grp < 2 ? slen1 : slen2;
        // With its scfsi bit set, a group of the second granule takes the first granule's factors
        // and reads no bits, so granule 0 must have been decoded before.
        for (unsigned b = groupStart[grp]; b < groupStart[grp + 1]; ++b)
            l[b] = gr == 1 && mp->scfsi[ch][grp] ? mp->scalefacL[0][ch][b] : (uint8_t)br.Read(slen);
    }
    l[21] = 0;
}

void ScalefactorsMpeg2(Mp3Decoder* mp, BitReader& br, unsigned ch) {
    Mp3GranuleInfo& g = mp->gr[0][ch];
    // The right channel of an intensity stereo frame carries positions in place of scale factors
    // and has its own division of scalefacCompress.
    const bool intensityRight = ch == 1 && mp->header.mode == 1 && (mp->header.modeExt & 1);
    unsigned slen[4] = {};
    unsigned blocknumber;
    unsigned sfc = g.scalefacCompress;
    g.preflag = 0;
    if (!intensityRight) {
        // The field packs four lengths in mixed radix. For 200, the upper part is 12 and gives 12
        // / 5 = 2 and 12 % 5 = 2; the lower part is 8 and gives 8 >> 2 = 2 and 8 & 3 = 0.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            blocknumber = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            blocknumber = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            g.preflag = 1;
            blocknumber = 2;
        }
    } else {
        // The lowest bit is not part of the lengths: IntensityFactors uses it to choose the step
        // of the ratios.
        sfc >>= 1;
        if (sfc < 180) {
            slen[0] = sfc / 36;
            slen[1] = (sfc % 36) / 6;
            slen[2] = (sfc % 36) % 6;
            blocknumber = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc % 64) >> 4;
            slen[1] = (sfc % 16) >> 2;
            slen[2] = sfc % 4;
            blocknumber = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            blocknumber = 5;
        }
    }
    const bool shortBlock = g.windowSwitching && g.blockType == 2;
    const unsigned type = shortBlock ? (g.mixedBlock ? 2 : 1) : 0;
    uint8_t values[45] = {};
    uint8_t illegal[45] = {};
    unsigned n = 0;
    for (unsigned part = 0; part < 4; ++part) {
        // The cases above give 5 bits at most, well within the cap that lets a value fit its byte.
        const unsigned len = slen[part] > 8 ? 8 : slen[part];
        for (unsigned i = 0; i < s_lsfBands[blocknumber][type][part] && n < 45; ++i, ++n) {
            values[n] = (uint8_t)br.Read(len);
            // The largest value of a field, all bits set, means "no intensity position" for its
            // band.
            illegal[n] = (uint8_t)((1u << len) - 1);
        }
    }
    uint8_t* l = mp->scalefacL[0][ch];
    uint8_t(*s)[3] = mp->scalefacS[0][ch];
    unsigned k = 0;
    if (!shortBlock) {
        for (unsigned b = 0; b < 21; ++b, ++k) {
            l[b] = values[k];
            if (intensityRight)
                mp->isIllegalL[b] = illegal[k];
        }
        l[21] = 0;
        // Band 21 has no position of its own; Stereo uses band 20's for it, so the mark is copied
        // too.
        if (intensityRight)
            mp->isIllegalL[21] = mp->isIllegalL[20];
        return;
    }
    unsigned first = 0;
    if (g.mixedBlock) {
        // Six long bands here, against eight in MPEG-1, then again short bands from 3.
        for (unsigned b = 0; b < 6; ++b, ++k)
            l[b] = values[k];
        first = 3;
    }
    for (unsigned b = first; b < 12; ++b) {
        for (unsigned w = 0; w < 3; ++w, ++k)
            s[b][w] = values[k];
        // The three windows of a band lie in the same part and share its length, so the mark of
        // the last one stands for them.
        if (intensityRight)
            mp->isIllegalS[b] = illegal[k - 1];
    }
    s[12][0] = s[12][1] = s[12][2] = 0;
    if (intensityRight)
        mp->isIllegalS[12] = mp->isIllegalS[11];
}

// ---- Huffman data and requantization ----

// Decodes the granule's values of one channel into mp->work as signed
// magnitudes to the power 4/3; returns the count decoded.
unsigned HuffmanValues(Mp3Decoder* mp, BitReader& br, const Mp3GranuleInfo& g, uint32_t end) {
    float* out = mp->work;
    const Mp3BandTable& bands = s_mp3Bands[BandIndex(mp->header)];
    const unsigned bigEnd = g.bigValues * 2u;
    unsigned region1, region2;
    // Switched windows have fixed borders and no third region; the region counts from the side
    // information apply to normal blocks.
    if (g.windowSwitching) {
        region1 = g.blockType == 2 && !g.mixedBlock ? 3u * bands.s[3] : bands.l[8];
        region2 = 576;
    } else {
        const unsigned r1 = g.region0Count + 1u;
        const unsigned r2 = g.region0Count + g.region1Count + 2u;
        region1 = bands.l[r1 < 22 ? r1 : 22];
        region2 = bands.l[r2 < 22 ? r2 : 22];
    }
    // The borders are cut to the end of the big values and kept in order, so the loop below fills
    // from 0 to bigEnd without a gap or a step back.
    region1 = region1 < bigEnd ? region1 : bigEnd;
    region2 = region2 < bigEnd ? region2 : bigEnd;
    if (region2 < region1)
        region2 = region1;

    unsigned i = 0;
    for (unsigned region = 0; region < 3; ++region) {
        const unsigned stop = region == 0 ? region1 : region == 1 ? region2 : bigEnd;
        const unsigned table = g.tableSelect[region] & 31;
        const HuffTable& t = s_huff[table];
        const unsigned linbits = s_mp3CodeTables[table].linbits;
        // A table without codes stands for a region of zeros and uses up no bits.
        if (!s_mp3CodeTables[table].dim) {
            for (; i < stop; ++i)
                out[i] = 0.0f;
            continue;
        }
        for (; i < stop; i += 2) {
            const unsigned v = HuffDecode(br, t);
            unsigned xy[2] = {v >> 4, v & 15};
            // Escape bits and sign of the first value come before those of the second. The escape
            // adds to 15, and zero has no sign bit.
            for (unsigned j = 0; j < 2; ++j) {
                unsigned a = xy[j];
                if (linbits && a == 15)
                    a += br.Read(linbits);
                float f = s_pow43[a < POW43_SIZE ? a : POW43_SIZE - 1];
                if (a && br.Read(1))
                    f = -f;
                out[i + j] = f;
            }
        }
    }
    const HuffTable& quad = s_huff[32 + (g.count1Table & 1)];
    // Values of 0 or 1 in fours, as long as bits are left in the channel's part. The index bits
    // name the nonzero ones from the top: 5 means the second and the fourth, each with a sign bit
    // of its own.
    while (i + 4 <= 576 && br.pos < end) {
        const unsigned v = HuffDecode(br, quad);
        float q[4];
        for (unsigned j = 0; j < 4; ++j) {
            q[j] = 0.0f;
            if (v & (8u >> j))
                q[j] = br.Read(1) ? -1.0f : 1.0f;
        }
        if (br.pos > end)  // the code ran past the channel's bits: dropped
            break;
        for (unsigned j = 0; j < 4; ++j)
            out[i + j] = q[j];
        i += 4;
    }
    for (unsigned k = i; k < 576; ++k)
        out[k] = 0.0f;
    return i;
}

// Gain 210 with the rest zero is 0 quarters, a scale of 1; gain 214 doubles it, and a scale factor
// of 2 halves it when scalefacScale is off. Factors above 18, which the 5-bit MPEG-2 fields can
// give, may fall below the table and take the direct formula.
float BandScale(const Mp3GranuleInfo& g, int sf, int subblock) {
    // The exponent is a whole number of quarters, exactly: within the
    // table's range its power is looked up, computed by the same exp2f.
    const int quarters = (int)g.globalGain - 210 - 8 * subblock - (g.scalefacScale ? 4 : 2) * sf;
    if (quarters >= SCALE_QUARTERS_LOW && quarters <= SCALE_QUARTERS_HIGH)
        return s_bandScale[quarters - SCALE_QUARTERS_LOW];
    const float mult = g.scalefacScale ? 1.0f : 0.5f;
    return exp2f(0.25f * ((int)g.globalGain - 210 - 8 * subblock) - mult * (float)sf);
}

// Turns mp->work into the channel's spectrum, band by band. Count is what HuffmanValues returned;
// from there on the output is set to zero without multiplying.
void Requantize(Mp3Decoder* mp, unsigned gr, unsigned ch, unsigned count) {
    const Mp3GranuleInfo& g = mp->gr[gr][ch];
    const Mp3BandTable& bands = s_mp3Bands[BandIndex(mp->header)];
    const float* in = mp->work;
    float* xr = mp->xr[ch];
    const uint8_t* l = mp->scalefacL[gr][ch];
    const uint8_t(*s)[3] = mp->scalefacS[gr][ch];
    const bool shortBlock = g.windowSwitching && g.blockType == 2;

    // The long part covers the whole granule, the lowest 36 lines (two subbands) of a mixed block,
    // or nothing.
    unsigned longEnd = shortBlock ? (g.mixedBlock ? 36u : 0u) : 576u;
    for (unsigned b = 0; b < 22 && bands.l[b] < longEnd; ++b) {
        const unsigned from = bands.l[b];
        const unsigned to = bands.l[b + 1] < longEnd ? bands.l[b + 1] : longEnd;
        const float scale = BandScale(g, l[b] + (g.preflag ? s_pretab[b] : 0), 0);
        // Cuts the band at count but not below its start: for a band 100..120, a count of 110
        // gives 110 and a count of 90 gives 100.
        const unsigned valued = to < count ? to : count > from ? count : from;
        for (unsigned i = from; i < valued; ++i)
            xr[i] = in[i] * scale;
        for (unsigned i = valued; i < to; ++i)
            xr[i] = 0.0f;
    }
    if (!shortBlock)
        return;
    // Short bands: stored window by window, placed frequency by frequency.
    unsigned first = 0;
    if (g.mixedBlock)
        while (first < 13 && 3u * bands.s[first] < 36)
            ++first;
    // Cleared first, because the loop below writes just the places that have a decoded value.
    for (unsigned i = longEnd; i < 576; ++i)
        xr[i] = 0.0f;
    unsigned n = 3u * bands.s[first];
    for (unsigned b = first; b < 13; ++b) {
        const unsigned width = bands.s[b + 1] - bands.s[b];
        for (unsigned w = 0; w < 3; ++w) {
            const float scale = BandScale(g, s[b][w], g.subblockGain[w]);
            for (unsigned f = 0; f < width; ++f, ++n) {
                // Interleaves the three windows, as ImdctShort reads them. In a band that starts
                // at 4 and is 4 wide, the first value of window 1 is read from 12 + 4 = 16 and
                // goes to 3 * 4 + 1 = 13.
                const unsigned at = 3u * (bands.s[b] + f) + w;
                if (n < count && at < 576)
                    xr[at] = in[n] * scale;
            }
        }
    }
}

// ---- Stereo ----

void IntensityBand(float* l, float* r, unsigned from, unsigned to, unsigned step, float kl, float kr) {
    // The left channel carries the shared signal; it is read before either side is written.
    for (unsigned i = from; i < to; i += step) {
        const float v = l[i];
        l[i] = v * kl;
        r[i] = v * kr;
    }
}

void MidSide(float* l, float* r, unsigned from, unsigned to, unsigned step) {
    // 1 / sqrt(2) keeps the energy of the pair unchanged.
    const float k = 0.70710678f;
    for (unsigned i = from; i < to; i += step) {
        const float m = l[i], s = r[i];
        l[i] = (m + s) * k;
        r[i] = (m - s) * k;
    }
}

// Intensity factors of a position; false where the position means none.
bool IntensityFactors(const Mp3Decoder* mp, unsigned pos, unsigned illegal, float* kl, float* kr) {
    if (mp->header.mpeg1) {
        if (pos >= 7)
            return false;
        *kl = s_isRatio[pos][0];
        *kr = s_isRatio[pos][1];
        return true;
    }
    if (pos == illegal)
        return false;
    // The step is 2^(-1/2) or 2^(-1/4). Odd positions lower the left side and even ones the right:
    // with the larger step, position 3 gives the left 0.7071 squared = 0.5 and the right 1.
    const float k = (mp->gr[0][1].scalefacCompress & 1) ? 0.70710678f : 0.84089642f;
    if (pos == 0) {
        *kl = *kr = 1.0f;
    } else if (pos & 1) {
        *kl = powf(k, (float)((pos + 1) / 2));
        *kr = 1.0f;
    } else {
        *kl = 1.0f;
        *kr = powf(k, (float)(pos / 2));
    }
    return true;
}

// Needs both channels requantized, and works in place. Intensity applies to the bands above the
// right channel's last nonzero value; the bands below, and those whose position means none, are
// mid/side when that is on and otherwise stay as they are.
void Stereo(Mp3Decoder* mp, unsigned gr) {
    const Mp3Header& h = mp->header;
    if (h.channels != 2 || h.mode != 1)
        return;
    const bool ms = (h.modeExt & 2) != 0;
    const bool is = (h.modeExt & 1) != 0;
    float* l = mp->xr[0];
    float* r = mp->xr[1];
    if (!is) {
        if (ms)
            MidSide(l, r, 0, 576, 1);
        return;
    }
    const Mp3GranuleInfo& g = mp->gr[gr][1];
    const Mp3BandTable& bands = s_mp3Bands[BandIndex(h)];
    if (g.windowSwitching && g.blockType == 2) {
        unsigned first = 0;
        if (g.mixedBlock) {
            while (first < 13 && 3u * bands.s[first] < 36)
                ++first;
            if (ms)
                MidSide(l, r, 0, 3u * bands.s[first], 1);
        }
        // A window's lines lie three apart, so each window has its own bound and is handled with a
        // step of 3.
        for (unsigned w = 0; w < 3; ++w) {
            // The bound: the band above the right channel's last value in this window.
            unsigned bound = first;
            for (unsigned b = 13; b-- > first;) {
                bool nonzero = false;
                for (unsigned f = bands.s[b]; f < bands.s[b + 1] && !nonzero; ++f)
                    nonzero = r[3 * f + w] != 0.0f;
                if (nonzero) {
                    bound = b + 1;
                    break;
                }
            }
            for (unsigned b = first; b < 13; ++b) {
                const unsigned from = 3u * bands.s[b] + w, to = 3u * bands.s[b + 1];
                // Band 12 has no position in the stream and borrows that of band 11.
                const unsigned sb = b < 12 ? b : 11;
                float kl, kr;
                if (b >= bound && IntensityFactors(mp, mp->scalefacS[gr][1][sb][w], mp->isIllegalS[sb], &kl, &kr))
                    IntensityBand(l, r, from, to, 3, kl, kr);
                else if (ms)
                    MidSide(l, r, from, to, 3);
            }
        }
        return;
    }
    unsigned bound = 0;
    // Searched from the top, so the first band with a value gives the bound; with an empty right
    // channel it stays 0 and intensity may apply to the whole range.
    for (unsigned b = 22; b-- > 0;) {
        bool nonzero = false;
        for (unsigned i = bands.l[b]; i < bands.l[b + 1] && !nonzero; ++i)
            nonzero = r[i] != 0.0f;
        if (nonzero) {
            bound = b + 1;
            break;
        }
    }
    for (unsigned b = 0; b < 22; ++b) {
        const unsigned sb = b < 21 ? b : 20;
        float kl, kr;
        if (b >= bound && IntensityFactors(mp, mp->scalefacL[gr][1][sb], mp->isIllegalL[sb], &kl, &kr))
            IntensityBand(l, r, bands.l[b], bands.l[b + 1], 1, kl, kr);
        else if (ms)
            MidSide(l, r, bands.l[b], bands.l[b + 1], 1);
    }
}

// ---- Alias reduction and the hybrid filter bank ----

void AliasReduce(float* xr, unsigned boundaries) {
    // Rotates 8 pairs of lines mirrored about each border between subbands. The caller passes at
    // most 31, since 32 subbands have 31 borders.
    for (unsigned sb = 1; sb <= boundaries; ++sb) {
        float* a = xr + 18 * sb;
        for (unsigned i = 0; i < 8; ++i) {
            const float bu = a[-1 - (int)i], bd = a[i];
            a[-1 - (int)i] = bu * s_cs[i] - bd * s_ca[i];
            a[i] = bd * s_cs[i] + bu * s_ca[i];
        }
    }
}

void ImdctLong(const float* in, const float* win, float* overlap, float* out) {
    // Summed input by input, so that the 18 outputs advance together.
    float sums[20] = {};
    for (unsigned k = 0; k < 18; ++k)
        for (unsigned r = 0; r < 20; ++r)
            sums[r] += in[k] * s_cos36[k][r];
    float x[36];
    for (unsigned r = 0; r < 18; ++r) {
        const float sum = sums[r];
        // Unfolds the 18 sums to 36: outputs 0..8 are mirrored with a changed sign into 17..9, and
        // 18..26 with the same sign into 35..27.
        if (r < 9) {
            x[r] = sum;
            x[17 - r] = -sum;
        } else {
            x[r + 9] = sum;
            x[44 - r] = sum;
        }
    }
    // The first half completes what the previous granule left; the second half waits in overlap
    // for the next one. A granule left out would break this chain.
    for (unsigned i = 0; i < 18; ++i) {
        out[i] = x[i] * win[i] + overlap[i];
        overlap[i] = x[i + 18] * win[i + 18];
    }
}

void ImdctShort(const float* in, float* overlap, float* out) {
    float y[36] = {};
    for (unsigned w = 0; w < 3; ++w) {
        for (unsigned i = 0; i < 12; ++i) {
            float sum = 0.0f;
            for (unsigned k = 0; k < 6; ++k)
                sum += in[3 * k + w] * s_cos12[i][k];
            // The three 12-point transforms start at 6, 12 and 18 and overlap by half, so they
            // fill places 6 to 29 of the 36.
            y[6 + 6 * w + i] += sum * s_winShort[i];
        }
    }
    for (unsigned i = 0; i < 18; ++i) {
        out[i] = y[i] + overlap[i];
        overlap[i] = y[i + 18];
    }
}

void Hybrid(Mp3Decoder* mp, unsigned gr, unsigned ch, unsigned limit) {
    const Mp3GranuleInfo& g = mp->gr[gr][ch];
    const unsigned blockType = g.windowSwitching ? g.blockType : 0;
    for (unsigned sb = 0; sb < 32; ++sb) {
        float out[18];
        float* overlap = mp->overlap[ch][sb];
        // These subbands hold no values, so no transform is needed, but the last granule's second
        // half must still be played out and then cleared.
        if (sb >= limit) {
            for (unsigned i = 0; i < 18; ++i) {
                out[i] = overlap[i];
                overlap[i] = 0.0f;
            }
        } else {
            // A mixed block keeps its lowest two subbands long, with the normal window.
            const unsigned bt = g.mixedBlock && g.windowSwitching && sb < 2 ? 0 : blockType;
            if (bt == 2)
                ImdctShort(mp->xr[ch] + 18 * sb, overlap, out);
            else
                ImdctLong(mp->xr[ch] + 18 * sb, s_winLong[bt], overlap, out);
        }
        // Odd time slots of odd subbands change sign, because the polyphase bank has the
        // frequencies of odd subbands reversed.
        for (unsigned ts = 0; ts < 18; ++ts)
            mp->hybrid[ch][ts][sb] = (sb & ts & 1) ? -out[ts] : out[ts];
    }
}

// ---- Polyphase synthesis ----

// Unscaled DCT-II in place: v[k] = sum of v[n] cos((2n + 1) k pi / 2N), by
// halving (sums and scaled differences) down to single values.
template <unsigned N> inline void Dct(float* v, float* tmp, const float* factor) {
    constexpr unsigned half = N / 2;
    for (unsigned i = 0; i < half; ++i) {
        const float x = v[i], y = v[N - 1 - i];
        tmp[i] = x + y;
        tmp[i + half] = (x - y) * factor[i];
    }
    // The two buffers change roles at each level, so the halves end in tmp with v as their scratch
    // space. Even outputs come from the sums; an odd one is two neighbours of the other half
    // added.
    Dct<half>(tmp, v, factor + half);
    Dct<half>(tmp + half, v, factor + half);
    for (unsigned i = 0; i + 1 < half; ++i) {
        v[2 * i] = tmp[i];
        v[2 * i + 1] = tmp[i + half] + tmp[i + half + 1];
    }
    v[N - 2] = tmp[half - 1];
    v[N - 1] = tmp[N - 1];
}
// A single value is its own transform, which ends the recursion.
template <> inline void Dct<1>(float*, float*, const float*) {}

// Makes 18 slots of 32 samples for one channel from mp->hybrid, interleaved into out. Each slot
// moves the start of the ring back by 64 places, so the last 16 slots stay in reach of the window.
void Synthesize(Mp3Decoder* mp, unsigned ch, unsigned channels, int16_t* out) {
    float* ring = mp->synth[ch];
    const bool sse = (s_cpu & MP3_CPU_SSE) != 0;
    // With SSE the transforms of four slots run together, ahead of their
    // windowing; the slots still enter the ring one by one.
    float slots[4][32];
    for (unsigned ts = 0; ts < 18; ++ts) {
        const unsigned pos = (mp->synthPos[ch] - 64u) & 1023u;
        mp->synthPos[ch] = pos;
        float* x = slots[ts & 3];
        // True for the slots of complete groups of four, which are 0 to 15; slots 16 and 17 take
        // the plain transform. The group is transformed at its first slot, and the copy relies on
        // the rows of hybrid lying one behind the other.
        if (sse && ts + 4 - (ts & 3) <= 18) {
            if (!(ts & 3)) {
                memcpy(slots, mp->hybrid[ch][ts], sizeof(slots));
                Mp3DctSse(slots, s_dctFactor);
            }
        } else {
            float tmp[32];
            memcpy(x, mp->hybrid[ch][ts], sizeof(slots[0]));
            Dct<32>(x, tmp, s_dctFactor);
        }
        float* v = ring + pos;
        // The 64 ring values follow from the 32 transform outputs by the symmetry of the cosine:
        // 16..31 as they are, a zero, 31..1 negated, then 0..15 negated.
        for (unsigned i = 0; i < 16; ++i)
            v[i] = x[i + 16];
        v[16] = 0.0f;
        for (unsigned i = 17; i < 48; ++i)
            v[i] = -x[48 - i];
        for (unsigned i = 48; i < 64; ++i)
            v[i] = -x[i - 48];
        int16_t* dst = out + ts * 32 * channels + ch;
        if (sse)
            Mp3WindowSse(ring, pos, s_synthWindow, dst, channels);
        else
            Mp3WindowPlain(ring, pos, s_synthWindow, dst, channels);
    }
}

// ---- One frame ----

void DecodeGranule(Mp3Decoder* mp, unsigned gr, BitReader& br, int16_t* pcm) {
    const Mp3Header& h = mp->header;
    const unsigned nch = h.channels;
    for (unsigned ch = 0; ch < nch; ++ch) {
        const Mp3GranuleInfo& g = mp->gr[gr][ch];
        const uint32_t start = br.pos;
        const uint32_t end = start + g.part23Length;
        if (h.mpeg1)
            ScalefactorsMpeg1(mp, br, gr, ch);
        else
            ScalefactorsMpeg2(mp, br, ch);
        const unsigned count = HuffmanValues(mp, br, g, end);
        mp->counts[ch] = (uint16_t)count;
        Requantize(mp, gr, ch, count);
        // The stated length decides where the next part begins, whether the Huffman data fell
        // short of it or ran past.
        br.pos = end;
    }
    Stereo(mp, gr);
    if (nch == 2 && h.mode == 1) {
        // Joint stereo may spread values of one channel into the other, so both count as reaching
        // as far as the longer one.
        const uint16_t most = mp->counts[0] > mp->counts[1] ? mp->counts[0] : mp->counts[1];
        mp->counts[0] = mp->counts[1] = most;
    }
    unsigned limit = 0;
    bool anyShort = false;
    for (unsigned ch = 0; ch < nch; ++ch) {
        const Mp3GranuleInfo& g = mp->gr[gr][ch];
        // Rounded up: 100 values reach into (100 + 17) / 18 = 6 subbands.
        const unsigned bands = (mp->counts[ch] + 17u) / 18u;  // subbands holding values
        if (g.windowSwitching && g.blockType == 2) {
            anyShort = true;
            if (g.mixedBlock)
                AliasReduce(mp->xr[ch], 1);
        } else {
            AliasReduce(mp->xr[ch], bands < 31 ? bands : 31);
        }
        // The butterflies spread one subband further.
        const unsigned used = bands + 1 < 32 ? bands + 1 : 32;
        limit = used > limit ? used : limit;
    }
    // Interleaving the short windows can move values beyond the decoded count, so the limit does
    // not hold for them.
    if (anyShort)
        limit = 32;
    for (unsigned ch = 0; ch < nch; ++ch) {
        Hybrid(mp, gr, ch, limit);
        Synthesize(mp, ch, nch, pcm);
    }
}

}  // namespace

// ---- Kernels ----

void Mp3WindowPlain(const float* ring, unsigned pos, const float* window, int16_t* out, unsigned stride) {
    // Each sample sums 16 products: two from each of 8 steps of 128 through the ring, whose index
    // wraps at 1024. Stride is the channel count, so the other channel's samples are left alone.
    for (unsigned j = 0; j < 32; ++j) {
        float sum = 0.0f;
        for (unsigned i = 0; i < 8; ++i) {
            sum += ring[(pos + 128 * i + j) & 1023] * window[64 * i + j];
            sum += ring[(pos + 128 * i + 96 + j) & 1023] * window[64 * i + 32 + j];
        }
        const float clipped = sum > 32767.0f ? 32767.0f : sum >= -32768.0f ? sum : -32768.0f;  // NaN: the low end
        out[j * stride] = (int16_t)lrintf(clipped);
    }
}

// Reads the processor's feature bits; other processors than x86 report none. Without MMX the
// result is 0 and the rest is not looked at.
unsigned Mp3DetectCpuFeatures() {
    unsigned bits = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (!(d & (1u << 23)))
        return 0;
    bits |= MP3_CPU_MMX;
    if (d & (1u << 25))
        bits |= MP3_CPU_SSE;
    // The extended leaf may be queried only if the processor says it has it, hence the test of the
    // highest one first.
    if ((unsigned)__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d) &&
        (d & (1u << 31)))
        bits |= MP3_CPU_3DNOW;
#endif
    return bits;
}

unsigned Mp3GetCpuFeatures() { return s_cpu; }
// Bits are taken as given: naming SSE on a processor without it would make Synthesize run
// instructions it does not have.
void Mp3SetCpuFeatures(unsigned bits) { s_cpu = bits; }

// ---- API ----

void Mp3Start() {
    // A second start changes nothing, so features set by hand in between stay set.
    if (s_mp3Started)
        return;
    s_cpu = Mp3DetectCpuFeatures();
    BuildTables();
    s_mp3Started = true;
}

void Mp3Stop() {
    // The tables are static: nothing to give back, and a later Mp3Start
    // finds them built.
}

// Clears the decoder and finds the first frame; 0 means none was found, as with null data. The
// decoder keeps a pointer to the data and does not copy it, so the data must outlive its use.
int Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, SndWaveFormat* format) {
    ASSERT(s_mp3Started);
    if (NEVER(!mp))
        return 0;
    memset(mp, 0, sizeof(*mp));
    mp->src = static_cast<const uint8_t*>(data);
    mp->srcBytes = data ? bytes : 0;
    if (!FindFrame(mp, 0))
        return 0;
    // The first frame's header is already read; this tells Mp3Decode not to search past it.
    mp->frameReady = 1;
    if (format) {
        const unsigned channels = mp->header.channels;
        format->formatTag = 1;
        format->channels = (uint16_t)channels;
        format->samplesPerSec = mp->header.rate;
        format->blockAlign = (uint16_t)(channels * 2);
        format->avgBytesPerSec = channels * mp->header.rate * 2;
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return 1;
}

// Takes one frame from the stream on each successful search. On entry *dstBytes is the room at
// *dstPtr; on MP3_DECODE_PCM the pointer has moved behind the new samples and the count is what
// room remains.
int Mp3Decode(Mp3Decoder* mp, void** dstPtr, uint32_t* dstBytes) {
    ASSERT(s_mp3Started);
    if (NEVER(!mp) || NEVER(!dstPtr) || NEVER(!dstBytes))
        return MP3_DECODE_END;
    if (mp->frameReady)
        mp->frameReady = 0;
    else if (!FindFrame(mp, mp->srcPos))
        return MP3_DECODE_END;
    const Mp3Header& h = mp->header;
    mp->pcmWrite = mp->pcmRead = 0;

    // The bit reservoir: this frame's main data goes behind what is held.
    if (mp->fill + h.mainBytes >= MP3_RESERVOIR_BYTES - 4) {
        memmove(mp->reservoir, mp->reservoir + 4096, 4096);
        mp->fill -= 4096;
    }
    const uint32_t oldFill = mp->fill;
    const uint32_t have = mp->srcBytes - mp->srcPos;
    const uint32_t take = have < h.mainBytes ? have : h.mainBytes;
    memcpy(mp->reservoir + oldFill, mp->src + mp->srcPos, take);
    // Where the stream ends inside the frame, the missing bytes read as zero.
    memset(mp->reservoir + oldFill + take, 0, h.mainBytes - take);
    mp->srcPos += take;
    mp->fill = oldFill + h.mainBytes;
    // Main data may begin in earlier frames: with 1000 bytes held and a mainDataBegin of 200,
    // reading starts at byte 800, bit 6400.
    mp->bitPos = ((int32_t)oldFill - (int32_t)mp->mainDataBegin) * 8;
    // The start lies in frames that were not seen, as after entering a stream midway. The frame
    // gives no sound, but its bytes stay in the reservoir for those that follow.
    if (mp->bitPos < 0)
        return MP3_DECODE_SKIPPED;

    BitReader br = {mp->reservoir, mp->fill, (uint32_t)mp->bitPos};
    int16_t* pcm = reinterpret_cast<int16_t*>(mp->pcm);
    for (unsigned gr = 0; gr < h.granules; ++gr)
        DecodeGranule(mp, gr, br, pcm + gr * 576 * h.channels);
    mp->bitPos = (int32_t)br.pos;
    mp->pcmWrite = h.granules * 576u * h.channels * 2u;

    // The frame is decoded by now and the stream has moved on, so a caller should offer at least
    // the bytes Mp3GetFrameBytes names.
    if (mp->pcmWrite > *dstBytes)
        return MP3_DECODE_NO_ROOM;
    memcpy(*dstPtr, mp->pcm, mp->pcmWrite);
    *dstPtr = static_cast<uint8_t*>(*dstPtr) + mp->pcmWrite;
    *dstBytes -= mp->pcmWrite;
    mp->pcmRead = mp->pcmWrite;
    return MP3_DECODE_PCM;
}

uint32_t Mp3GetFrameBytes(uint32_t rate, unsigned channels, unsigned bytesPerSample) {
    ASSERT(channels==1 || channels==2);
    ASSERT(bytesPerSample == 2);
    // Rates below 32000 Hz are MPEG-2 and 2.5 with one granule of 576 samples, the others MPEG-1
    // with two: 44100 Hz in stereo gives 1152 * 2 * 2 = 4608 bytes.
    return (rate < 32000 ? 576u : 1152u) * channels * bytesPerSample;
}
