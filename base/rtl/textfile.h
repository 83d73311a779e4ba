// Whole-file text for the profile and the command-line parser: the open by
// path, the text lock and the whole-file write they need of the file layer,
// and the process's command line.  Only textfile.cpp touches the platform;
// a host build supplies its own.
#pragma once

struct TextFile;

// Opens and reads the file at once; null when it cannot be opened or read
// (archive file ids need the archive, and files of 4 GiB or more are refused).
TextFile*      TextFileOpen(const wchar_t* path);
// The file as UTF-16 text: starts with the mark 0xFEFF, `chars` counts the
// mark, and a terminator follows the text.  UTF-16 in either byte order is
// taken as it is; anything else is text in the ANSI code page.
const wchar_t* TextFileLock(TextFile* file, unsigned* chars);
void           TextFileClose(TextFile* file);

// Replaces the file's contents; false when it cannot be opened or written.
bool           TextFileWrite(const wchar_t* path, const void* data, unsigned bytes);

const wchar_t* TextFileGetCommandLine();
