// The chat word filter: cleans a line of other players' text in place before
// it is shown, in three stages: the built-in filter at the player's level
// (ChatFilterText), the player's own list "ChatFilter.ini" of the data folder,
// and at a level above 0 the list of the "ChatFilter" section of the message
// of the day.  Censor entries mask what they match with "-"; suppress entries
// empty the whole line.  Client context only.
#pragma once

#include <stdint.h>

// Filters text (modified in place) at filter level `level` (0 off, else 1 to
// 3).  A suppressed line is left empty.
void ChatFilterApply(wchar_t* text, unsigned level);
