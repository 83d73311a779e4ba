// Material sources: the shared, reference-counted holders of one material's
// bytes, filled from a material file loaded lazily by name or from bytes
// embedded in another file.  Files are cached by exact name and read once
// while a material of that name lives; embedded bytes are shared by content.
//
// Names are archive file ids (as path strings) or relative names under the
// program folder: a drive, a leading separator or a ".." part is refused.
// An archive file that is not downloaded yet stays pending and is looked at
// again every frame until it arrives.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"

#include <stdint.h>

struct CIGrMaterialFile;

class CIGrMaterialSource : public CHandleObject {
public:
    CIGrMaterialSource();
    ~CIGrMaterialSource() override;

    const uint8_t* Data() const { return m_data.Ptr(); }
    uint32_t Bytes() const { return m_data.Count(); }

    TArray<uint8_t>   m_data;            // the whole file, header included; empty when none or failed
    CIGrMaterialFile* m_file = nullptr;  // the record that feeds it, or none
    uint32_t          m_preload[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    CHashLink         m_hashLink;        // the cache of embedded sources
};

// Whether a material file name may be opened: an archive file id, or a
// relative name that stays under the program folder.
bool IGrMaterialFileNameIsSafe(const wchar_t* name);

// The source of the cached record of that exact name, or a new empty source
// with a new record (*isNew set); the caller holds one reference.
CIGrMaterialSource* IGrMaterialSourceFromFile(const wchar_t* name, bool* isNew);
// A source holding a copy of the bytes, shared with an equal one.
CIGrMaterialSource* IGrMaterialSourceFromMemory(uint32_t bytes, const void* data);

// 1 when the file is loaded, loading or given up silently; 0 when it does
// not exist (the record is then destroyed and the source keeps no file).
// Blocking mode waits for a read that has started; an archive file that is
// not there yet never blocks.
int  IGrMaterialFileLoad(CIGrMaterialSource* source, bool blocking);
// Every pending record in non-blocking mode (once per frame).
void IGrMaterialFilePollAll();
// True while the source's archive file has not arrived yet.
bool IGrMaterialSourceIsWaiting(const CIGrMaterialSource* source);

// Loads the source's file in blocking mode first, then walks its chunks.
// The position of the chunk, or null; *bytesLeft gets the bytes from it to
// the end of the data.
const uint8_t* IGrMaterialFindChunk(CIGrMaterialSource* source, uint32_t chunkId, uint32_t* bytesLeft);

// The preload mask of a level 0 to 3; all textures for higher levels.
uint32_t IGrMaterialSourceGetValue(const CIGrMaterialSource* source, uint32_t level);
// The source's file name for messages ("" without file).
const wchar_t* IGrMaterialSourceGetName(const CIGrMaterialSource* source);

// Display name of a path: "%#08x" of its archive file id, else the path.
void FileNameInit(const wchar_t* path, wchar_t* out, unsigned outChars);

// Asked once for every archive file a material names that is not there yet.
typedef void (*GrMaterialDownloadFunc)(uint32_t fileId);
void GrMaterialSetDownloadFunc(GrMaterialDownloadFunc func);

// Counts for tests: file records alive, and reads started.
unsigned IGrMaterialFileGetRecordCount();
unsigned IGrMaterialFileGetOpenCount();
