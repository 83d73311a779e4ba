// Dependency lists of map chunks: the file names a kind depends on.  In the
// payload, zero-terminated UTF-16 names back to back after a signature and a
// version; in memory, the same strings followed by one empty string.
//
// A name must be an archive file id or a relative name under the program's
// folder: a drive, a root, a network path or a ".." part is refused, so map
// data cannot point the client at files of its choosing.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;
constexpr uint32_t MAP_PATH_VERSION = 1;
constexpr uint32_t MAP_PATH_MAX_CHARS = 260;  // a name holds 1 to 259 characters

// Appends the payload's names (without the terminating empty string); false,
// with a log line and the list as it was, when the payload is malformed.
bool MapPathRead(uint32_t bytes, const void* data, TArray<wchar_t>* names);
// Writes a list of names (ending in an empty string) as a payload.
void MapPathWrite(const wchar_t* names, TArray<uint8_t>* out);
// Whether a name may appear in map data.
bool MapPathNameIsSafe(const wchar_t* name, uint32_t chars);
