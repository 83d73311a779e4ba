// MPEG audio layer III decoding of an in-memory stream into 16-bit PCM
// (MPEG-1, MPEG-2 and MPEG-2.5; free-format streams are refused).
//
// The data is outside data: bad headers are passed over as noise, field
// values are bounded before use, reads never leave the given byte range and
// the bit reservoir, and a damaged frame decodes to whatever its bits give
// (clipped samples, silence), never to a fault.
//
// Use: Mp3Start once; per stream Mp3Open, then Mp3Decode until it gives
// MP3_DECODE_END.  MP3_DECODE_SKIPPED is a frame that made no PCM (its
// reservoir data lies before the stream's start, as for a stream cut mid-way):
// call again.  A caller that loops by re-opening should stop when a whole pass
// gave no PCM.  Offer at least Mp3GetFrameBytes of room per call.
#pragma once

#include "engine/sound/snddevice.h"

#include <stdint.h>

enum Mp3DecodeResult : int {
    MP3_DECODE_NO_ROOM = -2,  // the frame's PCM did not fit; its samples are lost
    MP3_DECODE_END     = 0,   // end of data, or no further frame within reach
    MP3_DECODE_PCM     = 1,   // PCM written
    MP3_DECODE_SKIPPED = 2,   // a frame without PCM; more may follow
};

constexpr unsigned MP3_RESERVOIR_BYTES = 8192;
constexpr unsigned MP3_PCM_BYTES = 4608;  // 2 granules x 576 samples x 2 channels x 16 bits

// Side information of one granule and channel.
struct Mp3GranuleInfo {
    uint16_t part23Length;
    uint16_t bigValues;
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t  windowSwitching;
    uint8_t  blockType;
    uint8_t  mixedBlock;
    uint8_t  tableSelect[3];
    uint8_t  subblockGain[3];
    uint8_t  region0Count;
    uint8_t  region1Count;
    uint8_t  preflag;
    uint8_t  scalefacScale;
    uint8_t  count1Table;
};

struct Mp3Header {
    uint8_t  mpeg1;
    uint8_t  mpeg25;
    uint8_t  layer;  // the field: 1 is layer III
    uint8_t  protection;
    uint8_t  bitrateIndex;
    uint8_t  rateIndex;
    uint8_t  padding;
    uint8_t  mode;
    uint8_t  modeExt;
    uint8_t  channels;
    uint8_t  granules;
    uint8_t  headerBytes;
    uint8_t  sideBytes;
    uint32_t bitrate;
    uint32_t rate;
    uint32_t frameBytes;
    uint32_t mainBytes;
};

// One stream's state: a plain record the caller owns; no heap memory.
struct Mp3Decoder {
    const uint8_t* src;
    uint32_t       srcBytes;
    uint32_t       srcPos;

    Mp3Header header;
    Mp3Header reference;
    uint8_t   haveReference;

    uint16_t       mainDataBegin;
    uint8_t        scfsi[2][4];
    Mp3GranuleInfo gr[2][2];

    alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES];
    uint32_t fill;
    int32_t  bitPos;

    uint8_t  frameReady;  // Mp3Open found the first frame

    uint8_t  scalefacL[2][2][22];     // granule, channel, long band
    uint8_t  scalefacS[2][2][13][3];  // granule, channel, short band, window
    uint8_t  isIllegalL[22];          // MPEG-2 intensity positions that mean none
    uint8_t  isIllegalS[13];
    uint16_t counts[2];               // decoded values per channel (at most 576)

    alignas(16) float xr[2][576];
    alignas(16) float overlap[2][32][18];
    alignas(16) float hybrid[2][18][32];  // time slot, subband
    alignas(16) float work[576];
    alignas(16) float synth[2][1024];     // 16 slots of 64 values
    uint32_t synthPos[2];

    alignas(16) uint8_t pcm[MP3_PCM_BYTES];
    uint32_t pcmWrite;
    uint32_t pcmRead;
};

void Mp3Start();
void Mp3Stop();
// Opens the stream at its first frame.  `format`, when given, gets the
// first frame's PCM format.  Gives 1, or 0 when no frame is found.
int  Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, SndWaveFormat* format);
// Decodes the next frame to *dstPtr; on MP3_DECODE_PCM the pointer moves past
// the samples and *dstBytes shrinks by their size.
int  Mp3Decode(Mp3Decoder* mp, void** dstPtr, uint32_t* dstBytes);
uint32_t Mp3GetFrameBytes(uint32_t rate, unsigned channels, unsigned bytesPerSample);
