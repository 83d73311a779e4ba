// The layer III decoder: its code tables, frame sizes, crafted frames and
// the lame-made fixtures against the reference PCM of mpg123.
#include "engine/sound/mp3/mp3int.h"
#include "mp3frames.h"

#include "vxtest.h"

#include <stdlib.h>
#include <string>
#include <vector>

namespace mp3_test {

using namespace mp3frames;

class Mp3 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Mp3Start(); }
};

// Decodes a whole stream; `results` gets every call's result.
std::vector<int16_t> DecodeAll(const std::string& data, std::vector<int>* results = nullptr,
                               SndWaveFormat* format = nullptr) {
    static Mp3Decoder mp;
    std::vector<int16_t> pcm;
    if (!Mp3Open(&mp, data.data(), (uint32_t)data.size(), format))
        return pcm;
    for (unsigned guard = 0; guard < 100000; ++guard) {
        int16_t frame[MP3_PCM_BYTES / 2];
        void* dst = frame;
        uint32_t room = sizeof(frame);
        const int r = Mp3Decode(&mp, &dst, &room);
        if (results)
            results->push_back(r);
        if (r == MP3_DECODE_END)
            break;
        if (r == MP3_DECODE_PCM)
            pcm.insert(pcm.end(), frame, frame + (sizeof(frame) - room) / 2);
    }
    return pcm;
}

TEST_F(Mp3, CodeTablesArePrefixFreeAndComplete) {
    for (unsigned t = 0; t < MP3_CODE_TABLES; ++t) {
        const Mp3CodeTable& c = s_mp3CodeTables[t];
        if (!c.dim)
            continue;
        const unsigned count = t >= 32 ? 16 : c.dim * c.dim;
        double kraft = 0;
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_GE(c.lengths[i], 1) << t;
            ASSERT_LE(c.lengths[i], 19) << t;
            ASSERT_LT(c.codes[i], 1u << c.lengths[i]) << "table " << t << " entry " << i;
            kraft += 1.0 / (double)(1u << c.lengths[i]);
            for (unsigned j = 0; j < i; ++j) {
                const unsigned short_ = c.lengths[i] < c.lengths[j] ? i : j;
                const unsigned long_ = short_ == i ? j : i;
                const unsigned shift = c.lengths[long_] - c.lengths[short_];
                EXPECT_NE(c.codes[short_], c.codes[long_] >> shift)
                    << "table " << t << ": entry " << short_ << " is a prefix of entry " << long_;
            }
        }
        EXPECT_DOUBLE_EQ(1.0, kraft) << "table " << t;
    }
}

TEST_F(Mp3, FrameBytesAndCraftedFrames) {
    EXPECT_EQ(4608u, Mp3GetFrameBytes(44100, 2, 2));
    EXPECT_EQ(2304u, Mp3GetFrameBytes(22050, 2, 2));
    EXPECT_EQ(1152u, Mp3GetFrameBytes(8000, 1, 2));
    EXPECT_EQ(2304u, Mp3GetFrameBytes(32000, 1, 2));

    const struct {
        Version  version;
        unsigned bitrateIndex, rateIndex, mode;
        bool     crc;
        unsigned pcmBytes, rate, channels;
    } rows[] = {
        {MPEG1, 9, 0, 0, false, 4608, 44100, 2},
        {MPEG1, 14, 1, 3, true, 2304, 48000, 1},
        {MPEG2, 8, 0, 1, false, 2304, 22050, 2},
        {MPEG2, 1, 2, 3, true, 1152, 16000, 1},
        {MPEG25, 2, 2, 3, false, 1152, 8000, 1},
        {MPEG25, 4, 0, 2, false, 2304, 11025, 2},
    };
    for (const auto& r : rows) {
        FrameParams f;
        f.version = r.version;
        f.bitrateIndex = r.bitrateIndex;
        f.rateIndex = r.rateIndex;
        f.mode = r.mode;
        f.crc = r.crc;
        const std::string frame = MakeFrame(f);
        SndWaveFormat format = {};
        std::vector<int> results;
        const std::vector<int16_t> pcm = DecodeAll(frame + frame + frame, &results, &format);
        EXPECT_EQ(3 * r.pcmBytes / 2, pcm.size()) << r.rate;
        EXPECT_EQ(std::vector<int>({1, 1, 1, 0}), results) << r.rate;
        EXPECT_EQ(r.rate, format.samplesPerSec);
        EXPECT_EQ(r.channels, format.channels);
        EXPECT_EQ(r.channels * 2, format.blockAlign);
        EXPECT_EQ(r.channels * 2 * r.rate, format.avgBytesPerSec);
        EXPECT_EQ(16, format.bitsPerSample);
        for (int16_t s : pcm)
            ASSERT_EQ(0, s);
    }
}

TEST_F(Mp3, TheSearchPassesOverWhatIsNotLayerThree) {
    FrameParams good;
    const std::string frame = MakeFrame(good);
    FrameParams bad[5];
    bad[0].bitrateIndex = 15;
    bad[1].rateIndex = 3;
    bad[2].layer = 3;  // layer I
    bad[3].layer = 2;  // layer II
    bad[4].bitrateIndex = 0;  // free format: refused
    for (const FrameParams& b : bad) {
        std::vector<int> results;
        const std::string data = MakeFrame(b).substr(0, 4) + std::string(50, '\0') + frame;
        EXPECT_EQ(4608u / 2, DecodeAll(data, &results).size());
        EXPECT_EQ(std::vector<int>({1, 0}), results);
    }
    // A frame of another sampling rate in mid-stream is noise.
    FrameParams other;
    other.rateIndex = 1;
    std::vector<int> results;
    EXPECT_EQ(2 * 4608u / 2, DecodeAll(frame + MakeFrame(other) + frame, &results).size());
    // Noise: more than 4096 bytes before the first frame is too far.
    EXPECT_EQ(4608u / 2, DecodeAll(std::string(4000, 'x') + frame).size());
    EXPECT_TRUE(DecodeAll(std::string(4100, 'x') + frame).empty());
    EXPECT_TRUE(DecodeAll("").empty());
    EXPECT_TRUE(DecodeAll(frame.substr(0, 20)).empty());  // the side information is cut
}

TEST_F(Mp3, FramesWithoutTheirReservoirAreSkippedNotTheEnd) {
    FrameParams first;
    first.mainDataBegin = 300;  // the stream was cut after the frames it borrows from
    FrameParams rest;
    rest.mainDataBegin = 100;
    std::vector<int> results;
    const std::vector<int16_t> pcm = DecodeAll(MakeFrame(first) + MakeFrame(rest) + MakeFrame(rest), &results);
    EXPECT_EQ(std::vector<int>({MP3_DECODE_SKIPPED, MP3_DECODE_PCM, MP3_DECODE_PCM, MP3_DECODE_END}), results);
    EXPECT_EQ(2 * 4608u / 2, pcm.size());

    // No room: the frame's samples are lost and decoding goes on.
    Mp3Decoder* mp = new Mp3Decoder;
    const std::string data = MakeFrame(FrameParams()) + MakeFrame(rest);
    ASSERT_TRUE(Mp3Open(mp, data.data(), (uint32_t)data.size(), nullptr));
    uint8_t buffer[4608];
    void* dst = buffer;
    uint32_t room = 4607;
    EXPECT_EQ(MP3_DECODE_NO_ROOM, Mp3Decode(mp, &dst, &room));
    EXPECT_EQ(buffer, dst);
    EXPECT_EQ(4607u, room);
    room = 4608;
    EXPECT_EQ(MP3_DECODE_PCM, Mp3Decode(mp, &dst, &room));
    EXPECT_EQ(buffer + 4608, dst);
    EXPECT_EQ(0u, room);
    // A re-open starts again at the first frame.
    ASSERT_TRUE(Mp3Open(mp, data.data(), (uint32_t)data.size(), nullptr));
    dst = buffer;
    room = 4608;
    EXPECT_EQ(MP3_DECODE_PCM, Mp3Decode(mp, &dst, &room));
    delete mp;
}

TEST_F(Mp3, HostileGranuleFieldsStayInBounds) {
    // Every field at its largest, over main data of all ones: decodes to
    // clipped noise without reading outside the frame.
    FrameParams f;
    f.part23Length = 4095;
    f.bigValues = 511;
    f.globalGain = 255;
    f.mainData.assign(300, 0xFF);
    f.mainDataBegin = 0;
    const std::string frame = MakeFrame(f);
    std::vector<int> results;
    const std::vector<int16_t> pcm = DecodeAll(frame + frame + frame.substr(0, 200), &results);
    EXPECT_EQ(3 * 4608u / 2, pcm.size());
}

TEST_F(Mp3, MixedBlocksReduceAliasingBetweenTheirTwoLongSubbands) {
    // One value of 1 on the last line of subband 0, coded with table 1
    // (eight pairs "1", then "001" and a plus sign) in each granule.  As a
    // mixed block its two long subbands pass through the butterfly between
    // them as in a long block, so both frames give the same samples.
    FrameParams longBlock;
    longBlock.mode = 3;
    longBlock.part23Length = 12;
    longBlock.bigValues = 9;
    longBlock.globalGain = 210;
    longBlock.tableSelect0 = 1;
    longBlock.region0Count = 15;
    longBlock.mainData = {0xFF, 0x2F, 0xF2};
    FrameParams mixed = longBlock;
    mixed.windowSwitching = true;
    mixed.blockType = 2;
    mixed.mixed = true;
    const std::vector<int16_t> a = DecodeAll(MakeFrame(longBlock) + MakeFrame(longBlock));
    const std::vector<int16_t> b = DecodeAll(MakeFrame(mixed) + MakeFrame(mixed));
    ASSERT_EQ(2 * 1152u, a.size());
    ASSERT_EQ(a.size(), b.size());
    int loudest = 0, worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        loudest = std::max(loudest, abs(a[i]));
        worst = std::max(worst, abs(a[i] - b[i]));
    }
    EXPECT_GT(loudest, 1000);
    EXPECT_LE(worst, 1);
}

TEST_F(Mp3, ACodeThatRunsPastItsChannelsBitsIsCut) {
    // One count1 quadruple of table A, all four values +1: the code "000001"
    // and four sign bits.  A granule whose bits end inside the code or its
    // signs keeps none of it: silence, where the whole quadruple is sound.
    const struct {
        unsigned part23Length;
        bool     sound;
    } rows[] = {{10, true}, {9, false}, {7, false}, {6, false}, {3, false}};
    for (const auto& r : rows) {
        FrameParams f;
        f.version = MPEG2;
        f.bitrateIndex = 8;
        f.mode = 3;
        f.globalGain = 210;
        f.part23Length = r.part23Length;
        f.mainData = {0x04, 0x00};
        const std::vector<int16_t> pcm = DecodeAll(MakeFrame(f) + MakeFrame(f));
        ASSERT_EQ(2 * 576u, pcm.size()) << r.part23Length;
        int loudest = 0;
        for (int16_t v : pcm)
            loudest = std::max(loudest, abs(v));
        if (r.sound)
            EXPECT_GT(loudest, 1000) << r.part23Length;
        else
            EXPECT_EQ(loudest, 0) << r.part23Length;
    }
}

std::string Fixture(const char* name, const char* ext) {
    const std::string path = std::string(VX_SOUND_FILES) + "/" + name + ext;
    return TestReadFile(std::wstring(path.begin(), path.end()));
}

TEST_F(Mp3, LameFixturesMatchTheReferenceDecoder) {
    const char* names[] = {"m1_sweep_js",   "m1_noise_st",   "m1_trans_mono",  "m1_vbr_js",  "m2_sweep_st",
                           "m2_trans_mono", "m2_vbr_js",     "m25_noise_mono", "m25_mix_js", "m25_sweep_st"};
    const unsigned features = Mp3GetCpuFeatures();
    for (const char* name : names) {
        const std::string mp3 = Fixture(name, ".mp3");
        const std::string ref = Fixture(name, ".pcm");
        ASSERT_FALSE(mp3.empty() || ref.empty()) << name;
        Mp3SetCpuFeatures(features);
        const std::vector<int16_t> pcm = DecodeAll(mp3);
        Mp3SetCpuFeatures(0);
        const std::vector<int16_t> plain = DecodeAll(mp3);
        Mp3SetCpuFeatures(features);
        ASSERT_EQ(ref.size() / 2, pcm.size()) << name;
        ASSERT_EQ(pcm.size(), plain.size()) << name;
        const int16_t* expect = reinterpret_cast<const int16_t*>(ref.data());
        int worst = 0, worstKernel = 0;
        size_t at = 0;
        for (size_t i = 0; i < pcm.size(); ++i) {
            const int d = abs(pcm[i] - expect[i]);
            if (d > worst) {
                worst = d;
                at = i;
            }
            worstKernel = std::max(worstKernel, abs(pcm[i] - plain[i]));
        }
        EXPECT_LE(worst, 2) << name << " at sample " << at << " of " << pcm.size();
        EXPECT_LE(worstKernel, 1) << name;
    }
}

}  // namespace mp3_test
