// Finding line-break opportunities: the frame text's rule against ICU's
// line break iterator (Debian's libicu), natively built, over the same
// texts: a chat log of 1,000 lines of 80 characters and a Japanese text of
// ideographs, kana and punctuation of the same length.  Each side walks the
// whole text once and counts the positions where a line may break.
#include "engine/frame/frametextbreak.h"

#include "bench/benchtime.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <stdio.h>
#include <string>

static uint32_t s_state = 60;
static uint32_t Next(uint32_t range) {
    s_state = s_state * 1664525u + 1013904223u;
    return (s_state >> 16) % range;
}

static std::u16string ChatLog() {
    std::u16string log;
    for (unsigned l = 0; l < 1000; ++l) {
        std::u16string line;
        while (line.size() < 80) {
            unsigned length = 2 + Next(8);
            for (unsigned k = 0; k < length && line.size() < 80; ++k)
                line += (char16_t)(u'a' + Next(26));
            if (line.size() < 80)
                line += Next(6) ? u' ' : u',';
        }
        log += line + u'\n';
    }
    return log;
}

static std::u16string Japanese(size_t length) {
    std::u16string text;
    while (text.size() < length) {
        unsigned kind = Next(20);
        if (kind < 9)
            text += (char16_t)(0x4E00 + Next(0x5000));  // ideographs
        else if (kind < 17)
            text += (char16_t)(0x3041 + Next(0x52));  // hiragana, small kana among them
        else if (kind == 17)
            text += Next(2) ? u'\x3001' : u'\x3002';
        else
            text += Next(2) ? u'\x300C' : u'\x300D';
    }
    return text;
}

static void Compare(const char* name, const std::u16string& text) {
    const wchar_t* ours = (const wchar_t*)text.data();
    static_assert(sizeof(wchar_t) == 2, "built with -fshort-wchar");
    unsigned oursCount = 0, icuCount = 0;
    const double oursSeconds = BenchSecondsPerCall([&](unsigned) {
        unsigned count = 0;
        for (size_t p = 1; p < text.size(); ++p)
            count += FrameTextBreakAllowed(ours, ours + p);
        oursCount = count;
    });
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* iterator = icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status);
    if (U_FAILURE(status)) {
        printf("  ICU: no line break iterator (%s)\n", u_errorName(status));
        return;
    }
    const icu::UnicodeString unicode(false, text.data(), (int32_t)text.size());
    const double icuSeconds = BenchSecondsPerCall([&](unsigned) {
        iterator->setText(unicode);
        unsigned count = 0;
        for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next())
            ++count;
        icuCount = count;
    });
    delete iterator;
    const double chars = (double)text.size();
    printf("  %-28s %6zu characters: ours %7.1f M characters/s (%5u breaks)   ICU %6.1f M characters/s (%5u breaks)\n",
           name, text.size(), chars / oursSeconds / 1e6, oursCount, chars / icuSeconds / 1e6, icuCount);
}

int main() {
    printf("Line-break opportunities, the frame text's rule against ICU's line break iterator:\n");
    const std::u16string log = ChatLog();
    Compare("chat log, 1,000 x 80", log);
    Compare("Japanese text", Japanese(log.size()));
    return 0;
}
