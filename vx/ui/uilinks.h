// The interface's calls that act outside it: every window reaches the
// alerts, the browser, the connection layer and the other modules it changes
// through this one table, so that a test can record what a window did (and
// script what the player answers) without a modal window or a network.
// Getters are called directly.  Later windows add their rows here.
#pragma once

struct UiLinks {
    // AlertShow: the message, a link to the page of urlId and "OK".
    void (*alertShow)(const char* message, int urlId);
    // AlertShowChoice: 1 for "Yes", 0 for "No".
    int (*alertShowChoice)(const char* message, const char* question, int urlId);
    // UrlOpen of a URL id: false when the page could not be opened.
    bool (*urlOpen)(int urlId);
};

// The table in use: the program's own calls unless a test set its own.
const UiLinks* UiLinksGet();
// Replaces the table (it must outlive its use); null restores the program's.
void UiLinksSet(const UiLinks* links);
// The program's own table.
const UiLinks* UiLinksGetDefault();
