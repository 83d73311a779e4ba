// Where frame text may break a line: between words, and between wide
// (East Asian) characters except before closing punctuation and small kana
// and after opening brackets.  Free of the platform: the native benchmark
// builds it too.
#pragma once

// Whether a line that starts at lineStart may break before *pos (pos at or
// after lineStart; pos[-1] is read when pos is past the start).
bool FrameTextBreakAllowed(const wchar_t* lineStart, const wchar_t* pos);
