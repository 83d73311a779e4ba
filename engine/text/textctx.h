// The text context: one per property context (slot PROP_SLOT_TEXT), holding
// what the text interface, the parser, the string cache, the decoder and the
// fix-ups keep between calls.  Only the thread that runs the property
// context uses it; nothing is locked.
#pragma once

#include "base/rtl/list.h"
#include "engine/text/text.h"
#include "engine/text/textcache.h"
#include "engine/text/textdecode.h"
#include "engine/text/textfixup.h"

#include <stddef.h>

constexpr unsigned TEXT_BUFFER_STEP = 128;

// A temporary coded-string buffer: handed out by TextBufferGet, valid until
// the next TextBufferRecycle, then kept (storage included) for reuse.
struct TextBuffer {
    TArray<wchar_t>   words{TEXT_BUFFER_STEP};
    TLink<TextBuffer> link;
};

struct TextContext {
    // Temporary buffers: handed out since the last recycle, and free.
    unsigned         bufferCount;
    TList<TextBuffer> buffers{offsetof(TextBuffer, link)};
    unsigned         freeCount;
    TList<TextBuffer> freeBuffers{offsetof(TextBuffer, link)};

    // The parser's debug data: set for exactly the duration of one pass.
    const wchar_t* parserDebugDataStart;
    const wchar_t* parserDebugDataTerm;
    TextId         parserDebugSubstituteId;
    const wchar_t* parserDebugSubstituteString;

    TextCache   cache;
    TextDecoder decoder;

    TArray<uint8_t> decipherBuffer{256};  // a string record's data, deciphered
    TArray<TextId>  decodeIdArray{64};    // ids that parser passes list
    TArray<wchar_t> decodedText{128};     // a string record's text

    uint32_t     feminine;  // 0 or 1, for the fix-ups
    TArray<TextFixupSpan> spanArray{16};  // one TextFixupApply call's spans
    TextLanguage language;

    // Ids that may not be encoded: bit i of encryptedMask[i / 32].
    uint32_t        strCount;
    const uint32_t* encryptedMask;
};

// The calling thread's text context (made on first use on a thread without a
// property context of its own).
TextContext* TextContextGet();
void*        TextContextCreate();
void         TextContextDestroy(void* context);

// A temporary buffer, emptied, listed until the next recycle.
TextBuffer* TextBufferGet();
