// The chat log's rewrite of a decoded line before it is shown.  A decoded
// line is "prefix<quote>body": the prefix (time stamp, sender) is the
// client's own markup, the body is another player's text.  The rewrite
// leaves the prefix alone and turns the body into markup that shows it as
// it is: every body character ends up inside a "<quote=n>" span or inside
// a template link the rewrite made.  The word filter runs over the body
// before it is wrapped, never over finished markup.
//
// Channel 11 lines first lose each "<p>" of their body; then template
// groups "[name;code]" whose code reads as a skill or equipment template
// become links 2, 3, ... (link 1 is the sender's name in the prefix),
// except on channels 3 and 12.  A malformed group, or a code of neither
// type, ends the scan: it and the rest stay plain text.  A text without
// "<quote>" is left as it is.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t GMCHAT_TEMPLATE_TYPES = 2;  // 0 skill, 1 equipment
constexpr uint32_t GMCHAT_LINK_FIRST_TEMPLATE = 2;

struct GmChatTemplateLink {
    uint32_t        id;
    uint32_t        type;
    TArray<wchar_t> code;  // terminated
    TArray<wchar_t> name;  // terminated, filtered
};

struct GmChatRewriteEnv {
    unsigned filterLevel;
    uint32_t nameColor;                                   // the channel's text colour
    const wchar_t* disclaimers[GMCHAT_TEMPLATE_TYPES];    // decoded, or null while pending
    // The template type of a code of `chars` characters: 0, 1, or 2 invalid.
    uint32_t (*templateType)(const wchar_t* code, unsigned chars);
    // The word filter, in place; a suppressed text is left empty.
    void (*filter)(wchar_t* text, unsigned level);
};

// Rewrites `text` (terminated, or empty) in place; the template links made
// replace `links`.
void GmChatLogRewrite(uint32_t channel, TArray<wchar_t>* text, const GmChatRewriteEnv& env,
                      TArray<GmChatTemplateLink>* links);
