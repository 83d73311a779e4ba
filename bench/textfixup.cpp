// Language fix-ups: display-text throughput on a 10 KB tag-dense text, and
// its cost against a plain copy of the same text.
#include "engine/text/textctx.h"
#include "engine/text/textfixup.h"

#include "bench/benchtime.h"

#include <stdio.h>

// Measures TextFixupApply for four languages, each on its own text of repeated sample pieces. For
// each sample, main wraps the text as a coded literal, times the fix-ups on it, then times copying
// the same characters, the baseline the ratio is read against. Output sizes go into s_sink so that
// the timed work counts as used.
static uintptr_t s_sink;

struct Sample {
    TextLanguage   language;
    const wchar_t* piece;
};

int main() {
    // Articles, plural endings, markers, separators, escapes and markup, one
    // sample per rule family.
    const Sample samples[] = {
        {0, L"[the] [p]sword[s] and [an] apple, 12[sep]345[plur] arrow[s] [lbracket]x[rbracket] <c=red>[b]</c>. "},
        {3, L"[der] [f]Klinge, [einen] [m]Schild, [dem] [p]Schwert[er]n, [ein] [p]Schwerter, 1[sep]000[plur] Pfeil[e]. "},
        {4, L"[il] [m]zaino, [un] [f]amica, [il] [pm]amici, [p]libro[i], [un] [m]libro, 3[plur] spad[e]. "},
        {1, L"\uAC80[\uC744\uB97C] \uC18C[\uC740\uB294] \uAC80[\uACFC\uC640] 3[\uC774\uAC00] abc[\uC73C\uB85C\uB85C]. "},
    };
    TextContextGet();  // the context exists before the clock runs
    printf("Fix-ups on a 10 KB tag-dense text, against a plain copy of it\n");
    for (const Sample& sample : samples) {
        TArray<wchar_t> coded;
        coded.Add(CONCAT_LITERAL);
        unsigned pieceChars = 0;
        while (sample.piece[pieceChars])
            ++pieceChars;
        // Only whole pieces are added, so no tag is cut. The leading CONCAT_LITERAL counts toward
        // the limit: a 100-character piece would fit 102 times, leaving Count at 10,201.
        while (coded.Count() + pieceChars <= 10 * 1024)
            coded.AddRange(sample.piece, pieceChars);
        coded.Add(TERM_INTERMEDIATE);
        coded.Add(TERM_FINAL);
        // Takes off the leading CONCAT_LITERAL and the two terminators, leaving the text alone.
        unsigned chars = coded.Count() - 3;

        TArray<wchar_t> output;
        double fixup = BenchSecondsPerCall([&](unsigned) {
            TextFixupApply(&output, coded.Ptr(), sample.language, 0);
            s_sink += output.Count();
        });
        TArray<wchar_t> copy;
        double plain = BenchSecondsPerCall([&](unsigned) {
            // Without this reset each call would append to the last one's copy, and the array
            // would keep growing.
            copy.SetCount(0);
            copy.AddRange(coded.Ptr() + 1, chars);
            copy.Add(0);
            s_sink += copy.Count();
        });
        printf("language %2u  %5u chars  %8.1f M chars/s  (copy %8.1f M chars/s, fix-ups %.0fx its time)\n",
               sample.language, chars, chars / fixup / 1e6, chars / plain / 1e6, fixup / plain);
    }
    printf("(%u)\n", (unsigned)(s_sink & 1));
    return 0;
}
