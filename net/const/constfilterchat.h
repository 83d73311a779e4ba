// The built-in chat word filter: masks the words of its list in chat text
// that reaches the player, at one of three levels.
#pragma once

constexpr int CHAT_FILTER_LEVELS = 3;

// Filters the zero-terminated text in place at `level` (1 to 3; 0 and 4 or
// more leave it alone).  Every unit of a matched word becomes "-"; blanks and
// punctuation stay, so the text keeps its length.  Case, full- and half-width
// forms and the two kana scripts are folded before matching.
void ChatFilterText(wchar_t* text, int level);
