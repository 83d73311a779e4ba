// The chat log's two rewrite passes over decoded lines (a sender prefix,
// "<quote>" and a 138-unit body of everyday chat with a template group in
// one line of eight), with the program's word filter at its strictest
// level, per line, against one CtlTextMlAppendQuoted of the same bodies
// (the ratio): what the log pays to show other players' text as plain text
// with its links, over the plain quoting every markup text needs anyway.
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmarkup.h"
#include "vx/chat/ctfilter.h"
#include "vx/ui/game/gmchatlogtext.h"

#include "bench/benchchat.h"
#include "bench/benchtime.h"

#include <stdio.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned BODY = 138, LINES = 256;
uintptr_t s_sink;

// Codes of neither template type: the group stays plain after the check.
uint32_t NoTemplate(const wchar_t*, unsigned) { return GMCHAT_TEMPLATE_TYPES; }

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    unsigned count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    std::vector<std::wstring> listed;
    BenchChatFilterWords(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &listed);
    std::mt19937 rng(173);
    std::vector<std::wstring> bodies = BenchChatLines(BODY, LINES, listed, rng);
    for (unsigned i = 0; i < LINES; i += 8)
        bodies[i].replace(20, 16, L"[Fireward;OQBCA]");

    GmChatRewriteEnv env = {};
    env.filterLevel = 2;
    env.nameColor = 0xFFFFEAB8;
    env.templateType = NoTemplate;
    env.filter = ChatFilterApply;
    TArray<wchar_t>            text;
    TArray<GmChatTemplateLink> links;
    const std::wstring         prefix = L"<a=1>Ilsa Vantreed</a>: <quote>";
    const double rewrite = BenchSecondsPerCall([&](unsigned call) {
        const std::wstring line = prefix + bodies[call % LINES];
        text.Assign(line.c_str(), (unsigned)line.size() + 1);
        GmChatLogRewrite(1, &text, env, &links);
        s_sink += text.Count();
    });
    TArray<wchar_t> quoted;
    const double quote = BenchSecondsPerCall([&](unsigned call) {
        quoted.Clear();
        CtlTextMlAppendQuoted(&quoted, bodies[call % LINES].c_str());
        s_sink += quoted.Count();
    });
    printf("chat log rewrite of %u-unit lines (filter level 2): %7.3f us a line; CtlTextMlAppendQuoted of the same "
           "bodies: %7.3f us; ratio %.2f\n",
           BODY, rewrite * 1e6, quote * 1e6, quote > 0 ? rewrite / quote : 0);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
