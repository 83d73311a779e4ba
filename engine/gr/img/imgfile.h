// Image files: the readers of BMP, DCX, DDS, PCX, PSD and TGA and the writers
// of those formats, JPEG and raw pixel dumps.  Every format is a codec of up
// to three functions with the shapes below.
//
// File bytes are untrusted.  A check reads only the bytes it is given, never
// asserts and accepts a file only when its decoder can read it within the data
// and within the image the check describes (non-zero dims of at most
// IMG_MAX_DIM, a level count no longer than the full chain).  A decoder then
// fills exactly the levels ImgMemAlloc lays out for that format, dims and
// level count; it must be given the bytes its check accepted.
//
// Writers size the output array themselves (its count afterwards is the
// file's size) and return false, writing nothing, for a format, level count
// or dims the file cannot hold.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgcalc.h"

typedef TArray<uint8_t> ImgFileBytes;

typedef bool (*ImgFileCheckProc)(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims,
                                 uint32_t* levels);
typedef void (*ImgFileReadProc)(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                                uint8_t* const* levelArray, uint32_t* palette);
typedef bool (*ImgFileWriteProc)(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format,
                                 Coord2u dims, uint32_t levels, ImgFileBytes* out);

// Reads levels `first` (below levels) to levels - 1 only, into a block laid
// out for that level's dims and levels - first levels.
typedef void (*ImgFileReadFromProc)(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims,
                                    uint32_t levels, uint32_t first, uint8_t* const* levelArray);

struct ImgFileCodec {
    const char*         name;  // "atex", "dds", "bmp", ...
    ImgFileCheckProc    check;
    ImgFileReadProc     read;
    ImgFileReadFromProc readFrom;  // null: the format decodes whole chains only
};

// The codec whose check accepts the data first, in the order of the loader:
// the texture file (ATEX, ATTX), DDS, BMP, DCX, PCX, PSD, TGA; null when none
// does.  The outputs are set only on success.
const ImgFileCodec* ImgFileFindCodec(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims,
                                     uint32_t* levels);

// The writer for a file name by the text after its last "." (the whole text
// when there is none), compared without case: atex, attx, bmp, rle, dcx, dds,
// jpg, pcx, psd, raw, tga.  Null for any other.
ImgFileWriteProc ImgFileFindWriter(const char* nameOrExtension);

// Level 0 as it lies in memory, no header; one level of an unpaletted format.
bool ImgRawWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

// Bytes of levels 0 to levels - 1 (ImgCalcLevelBytes summed in 64 bits).
uint64_t ImgCalcChainBytes(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);
// The same as u32; 0 when a level is refused or the sum reaches MAX_ALLOC.
uint32_t ImgCalcChainSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);

// The codecs, by format (the checks' and readers' contracts are those above).
bool ImgBmpCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgBmpRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
bool ImgBmpWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);
// 8-bit images run-length coded when that is smaller, else as ImgBmpWrite.
bool ImgBmpWriteRle(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                    uint32_t levels, ImgFileBytes* out);

bool ImgDcxCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgDcxRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
bool ImgDcxWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

bool ImgPcxCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgPcxRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
bool ImgPcxWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

bool ImgPsdCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgPsdRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
bool ImgPsdWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

bool ImgTgaCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgTgaRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
bool ImgTgaWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

// DDS: the check also gives the kind of file (IMG_DDS_*); ImgDdsRead takes its
// chain as a two-dimensional image (volume files too).
enum : uint32_t { IMG_DDS_PLAIN = 0, IMG_DDS_VOLUME = 1, IMG_DDS_CUBE = 2 };
bool ImgDdsCheckKind(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels,
                     uint32_t* kind);
bool ImgDdsCheck(const uint8_t* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);
void ImgDdsRead(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                uint8_t* const* levelArray, uint32_t* palette);
// Six chains of `levels` into the faces of an ImgMemAllocCube block; the
// check of a cube file accepts only as many levels as six chains hold.
void ImgDdsReadCube(const uint8_t* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                    uint8_t* const* const* faceLevelArrays);
bool ImgDdsWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                 uint32_t levels, ImgFileBytes* out);

// JPEG through the system's GDI+ (Windows only; XRGB 8888, one level).  The
// library is loaded from the system folder by full path on first use; when it
// is missing every later write fails without trying again.  A failed save
// leaves the output array empty.
bool ImgJpegWrite(const uint8_t* const* levelArray, const uint32_t* palette, GrFormat format, Coord2u dims,
                  uint32_t levels, ImgFileBytes* out);
