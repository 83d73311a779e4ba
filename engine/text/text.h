// The text interface: the one place where coded strings (codedstr.h) are
// built, and where their display text is asked for.
//
// Temporary results.  Every function below that returns `const wchar_t*`
// without taking the caller's array hands out a buffer of the text context
// that stays valid, with its contents, until the next TextBufferRecycle (once
// per frame, from the root frame's update).  Callers never free it and never
// keep it across frames or hand it to another thread.
//
// Parameters.  "..." is a run of (code, value) pairs ended by a code 0: the
// code an unsigned 1 to 15; the value an unsigned number for codes 1 to 6
// and 13 to 15, a `const wchar_t*` zero-terminated text for 7 to 9 and a
// `const wchar_t*` coded string for 10 to 12.  Pass numbers as 32-bit
// integers and texts as pointers: the value is read by the code's kind.
//
//     TextEncodeParams(1234, TEXT_PARAM_NUM1, count, TEXT_PARAM_STR1, name, 0);
//
// Outside data.  Coded strings from servers and files are checked with
// TextValidateCoded before use; nothing here asserts on them.  A coded string
// handed to a join, an append, TextAddParams or TextSubstituteParams that is
// not valid is refused with one log line and stands as text id 0 (a harmless
// text) in the result.  A literal text parameter is copied with its
// characters below 10 dropped and "[", "\", "]", "<" and ">" escaped, so it
// shows as plain text.  Misuse by the program (null pointers, an array that
// does not end in TERM_FINAL, an out-of-range parameter code) is an assertion.
#pragma once

#include "engine/text/codedstr.h"

#include <stdarg.h>
#include <stdint.h>

// Text languages 0 to 17; only 0 to 10 and 17 have string files.
typedef uint32_t TextLanguage;
constexpr TextLanguage TEXT_LANGUAGES = 18;

// Turns a number (a name's id) into a coded string, or null (TextSubstituteParams).
typedef const wchar_t* (*TextSubstituteFunc)(uint32_t value);
// Receives a decoded display text, valid only during the call.
typedef void (*TextResultFunc)(void* param, const wchar_t* text);
// Asks the download service for one archive file (TextSetDownloadFunc).
typedef void (*TextDownloadFunc)(uint32_t fileId);

// One coded segment: the id (text id 0 instead when the encrypted mask
// forbids it) and the parameters, as a temporary string.
const wchar_t* TextEncode(TextId id);
const wchar_t* TextEncodeParams(TextId id, ...);
const wchar_t* TextEncodeParamsV(TextId id, va_list params);

// The same into the caller's array (emptied first); return its data.
const wchar_t* TextEncodeToBuffer(TArray<wchar_t>* buffer, TextId id);
const wchar_t* TextEncodeParamsToBuffer(TArray<wchar_t>* buffer, TextId id, ...);

// Joins a new coded segment, or a whole coded string, to the array's coded
// string.  An empty array, or one holding only TERM_FINAL, simply receives it.
const wchar_t* TextAppendToBuffer(TArray<wchar_t>* buffer, TextId id);
const wchar_t* TextAppendParamsToBuffer(TArray<wchar_t>* buffer, TextId id, ...);
const wchar_t* TextAppendCodedToBuffer(TArray<wchar_t>* buffer, const wchar_t* codedString);

// A temporary copy of codedString ("" allowed: the result is the new segment
// alone) with a new segment or a second coded string joined.
const wchar_t* TextConcat(const wchar_t* codedString, TextId id);
const wchar_t* TextConcatParams(const wchar_t* codedString, TextId id, ...);
const wchar_t* TextConcatCoded(const wchar_t* codedString, const wchar_t* codedString2);

// The leading id (and key) of codedString with new parameters; the source's
// own parameters and further segments are dropped.
const wchar_t* TextAddParams(const wchar_t* codedString, ...);

// A copy in which each numeric parameter with a code in [firstCode, lastCode]
// goes through func: its result becomes nested string 10 + (code - firstCode),
// null an empty literal text 7 + (code - firstCode).  A result that is not
// valid gives text id 0.
const wchar_t* TextSubstituteParams(const wchar_t* codedString, unsigned firstCode, unsigned lastCode,
                                    TextSubstituteFunc func);

// True when codedString begins with a text id and is valid to its end.
// Never asserts; a refusal writes one log line.
bool TextValidateCoded(const wchar_t* codedString);
// The same for words [data, term) received from outside (term just past the
// final 0, which must be the last word).
bool TextValidateCodedRange(const wchar_t* data, const wchar_t* term);

// Refused (false, logged) for a language whose string files are not set
// (TextSetLanguageFiles).
bool         TextSetLanguage(TextLanguage language);
TextLanguage TextGetLanguage();
// The feminine flag of the fix-ups (0 or 1); decode requests take it when they start.
void         TextSetDecodeOption(uint32_t feminine);
uint32_t     TextGetDecodeOption();

// The ids that may not be encoded: bit i of mask[i / 32] for id i below
// count.  The mask is referred to, not copied; a second call must give the
// same count.
void TextSetEncryptedMask(uint32_t count, const uint32_t* mask);

// The string cache's download callback and its strings per file, and the
// archive file ids of a language's string files (kept until the context ends).
void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile);
void TextSetLanguageFiles(TextLanguage language, uint32_t fileCount, const uint32_t* fileIds);

// Once per frame: the string cache's frame step, then the recycling.
void TextUpdate(uint32_t elapsedMs);
// Returns every temporary buffer; at most TEXT_BUFFERS_KEPT stay allocated.
void TextBufferRecycle();
constexpr unsigned TEXT_BUFFERS_KEPT = 16;
