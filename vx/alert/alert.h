// The alert window: a small modal message of the program's own, with a web
// link and OK or Yes/No, for what must reach the user when the game's own
// interface cannot show it (an unsupported video card, 3D output that cannot
// start, a failed graphics driver).  Drawn in software on a plain window; the
// call runs its own message loop on the calling thread, which must own the
// plain windows, and returns when a button closed the alert.
#pragma once

// Shows the message with a link to the page of the URL id and "OK".
void AlertShow(const char* message, int urlId);
// Shows the message, the link and the question with "Yes" and "No": 1 for
// "Yes", 0 for "No" or when no plain window was left to pump.
int AlertShowChoice(const char* message, const char* question, int urlId);
