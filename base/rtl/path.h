// Path building over UTF-16 paths, on top of the OS layer's PathSplit and
// PathMake.  dst may be one of the inputs (except ext).  A result that does
// not fit dstChars, or an input longer than a path can be, leaves dst empty
// and returns false: a cut path could name another file.
#pragma once

// dir + '\' + fname.
bool PathCombine(wchar_t* dst, const wchar_t* dir, const wchar_t* fname, unsigned dstChars);
// Drive and directory of the program file, ending in '\'.
bool PathGetProgramDir(wchar_t* dst, unsigned dstChars);
// File name and extension of src.
bool PathGetFilename(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// src without its extension.
bool PathRemoveExtension(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// Drive and directory of src.
bool PathRemoveFilename(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// src with its extension replaced by ext (with or without its dot; empty removes it).
bool PathSetExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars);
// src with ext added only when src has no extension.
bool PathSetDefaultExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars);
