// Profiles: INI-like settings text in UTF-16.  Named sections hold keys, each
// key a list of comma-separated string items.  A profile is built from one or
// more files, parsed at its next use, and can be saved back.
//
// Section and key names match without regard to ASCII case and keep the
// order in which they were created.  All handles are closed with HandleClose;
// an enumerator keeps its profile alive until it is closed too.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

HProfile ProfileCreate();

// Opens the file for reading and queues it; it is parsed by the next other
// call.  Returns 1, or 0 when the file cannot be opened.
int ProfileAddFile(HProfile profile, const wchar_t* path);

// The item, or `def` when the section, key or item is missing or the item is
// empty.  The text belongs to the profile.
const wchar_t* ProfileGetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                                const wchar_t* def, unsigned index);
// Numbers: "0x" hexadecimal, a leading zero octal, else decimal.  An item with
// no number gives `def`; trailing text is logged and the number kept.
int      ProfileGetInt(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, int def, unsigned index);
unsigned ProfileGetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned def,
                            unsigned index);
float    ProfileGetFloat(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, float def,
                         unsigned index);

// Creates the section and key as needed; items below `index` that do not
// exist yet are added empty.  An empty value makes the item empty.
void ProfileSetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, const wchar_t* valuestr,
                      unsigned index);
void ProfileSetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned value,
                        unsigned index);

// Writes the profile as UTF-16 text with a byte-order mark.  Returns 1, or 0
// when the file cannot be written.
int ProfileSave(HProfile profile, const wchar_t* path);
// The text ProfileSave writes, byte-order mark first, into *text.
void ProfileSaveText(HProfile profile, TArray<wchar_t>* text);

HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);
// The current section's name, then advances; null at the end.
const wchar_t*   ProfileSectionEnumNext(HProfSectionEnum enumerator);
// Positioned at the section's first key; at the end when there is no such section.
HProfKeyEnum     ProfileKeyEnumOpen(HProfile profile, const wchar_t* sectionStr);
const wchar_t*   ProfileKeyEnumNext(HProfKeyEnum enumerator);

// The parse of one file's text (the loader feeds it; the tests and the
// fuzzer call it directly).  `text` starts with the mark 0xFEFF.
void ProfileParseText(HProfile profile, const wchar_t* text, unsigned chars);
