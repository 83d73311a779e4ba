// In-memory files behind the host's text files (textfile.cpp): a fuzz target
// places its input under a name, the parsers open it by that name, and what
// they write can be read back.  Names compare as exact UTF-16 units.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Replaces (or creates) the file's contents with a copy of the bytes.
void HostFileSet(const wchar_t* path, const void* data, size_t bytes);
// The file's contents, or null when there is no such file.
const uint8_t* HostFileGet(const wchar_t* path, size_t* bytes);
void HostFileRemoveAll();
