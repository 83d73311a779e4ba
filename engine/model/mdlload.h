// Loading model files into the shared records of the cache.  Runs on the
// interactive context and reads synchronously.
//
// A file that fails (cannot be opened, is not a model container, or a chunk
// is refused) leaves empty or half-filled records in the cache, which the
// instance build turns into the fallback body; every failure is logged,
// none is fatal.
#pragma once

#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"

#include <stdint.h>

enum : unsigned {
    MDL_OPEN_NO_BLOAT = 2,  // a missing expanded stream is not expanded from the stored one
};

// Looks up or creates the records asked for and reads those created by this
// call.  The file out-pointer, when given, receives the still open drawing
// stream (or null); else the file is closed.  Counts nothing: callers take
// their own references.
void IMdlFileLoad(const wchar_t* name, CModelGeom** geom, CModelSkel** skel, HFile* file);
// Stream 2 of the name's archive file (expanding it from stream 0 when it is
// missing, unless MDL_OPEN_NO_BLOAT), or the file the path names; null with
// "Model: file '%S' could not be opened (%u)".
HFile IMdlFileOpenExpanded(const wchar_t* name, unsigned flags);
// Runs the expansion over stream 0 of the archive file (nothing when it has
// no stream 0).
void  IMdlFileRebloat(uint32_t fileId);
bool  IMdlFileIsCached(uint32_t kind, const wchar_t* name);
// A path a model file names (lineage, sounds, attachments): an archive id
// as it is; a name relative to the model file's folder, which it may not
// leave (out holds 260 characters).  False for anything else.
bool  IMdlFileRelativePath(const wchar_t* model, const wchar_t* name, wchar_t* out);
// "Model: load failed on '%S' (%u)", the name as its archive id or path.
void  IMdlFileReportFailure(const wchar_t* name, uint32_t code);

// The expansion the loader runs (tests put their own in place; null restores).
struct MdlBloatState;
typedef uint32_t (*MdlBloatProc)(uint32_t fileId, uint32_t dataBytes, const void* data, MdlBloatState** stateSlot);
void IMdlFileSetBloatProc(MdlBloatProc proc);
// Files the loader has opened so far (tests).
unsigned IMdlFileGetOpenCount();
