// Account and character preference blocks: a version word, then sections of
// {tag, u16 length, body}.  Preferences are stored by key, not by number,
// and windows only where they differ from a compact default.
//
// Received blocks come from the servers and are untrusted: every count,
// length and record is checked against its section before it is read.  Each
// section is decoded whole before anything of it is applied, and the first
// malformed section ends the block, so a bad block applies only whole
// sections that precede the damage.
#include "vx/pref/preflocal.h"

#include "base/compress/bitio.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/frame/frinput.h"
#include "vx/char/charcli.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constkey.h"
#include "vx/net/cli/gcaccount.h"

#include <string.h>

namespace {

// Tags are stored data: changing a letter makes that section in earlier blocks fall to the default
// case of ApplySection and be skipped. The writer emits K for the key map, while k is only
// accepted on reading.
enum : uint8_t {
    TAG_FLAGS      = 'f',
    TAG_KEYMAP     = 'K',
    TAG_KEYMAP_OLD = 'k',
    TAG_STRINGS    = 's',
    TAG_VALUES     = 'v',
    TAG_WINDOWS    = 'w',
};

// Head bits of an encoded window record.
enum : uint8_t {
    HEAD_OPEN     = 0x01,
    HEAD_ANCHOR_1 = 0x02,  // record flag 0x04
    HEAD_ANCHOR_4 = 0x04,  // record flag 0x08
    HEAD_ANCHOR_3 = 0x08,  // record flag 0x10
    HEAD_ANCHOR_2 = 0x10,  // record flag 0x20
    // Each axis picks its form on its own, so a record takes 5, 7 or 9 bytes: the head, then two
    // or four bytes for each pair.
    HEAD_H_BYTE   = 0x20,  // horizontal pair in 8-bit form
    HEAD_V_BYTE   = 0x40,  // vertical pair in 8-bit form
};

// A section's body inside the received block.
struct Body {
    // Points into the block being applied and owns nothing, so it must not outlive that block or
    // the upgraded copy of it.
    const uint8_t* data;
    uint32_t       bytes;
};

// A bounded reader over a body; every read checks the remaining bytes.
struct Reader {
    const uint8_t* p;
    uint32_t       left;

    // Hands out a pointer into the body instead of copying. On failure neither the position nor
    // *out changes. Asking for 0 bytes succeeds even at the end, which is how empty presence
    // arrays and zero-length strings get through.
    bool Bytes(uint32_t n, const uint8_t** out) {
        // Compared with what is left rather than by adding n to p, so a huge n cannot wrap around
        // and pass.
        if (n > left)
            return false;
        *out = p;
        p += n;
        left -= n;
        return true;
    }
    bool U8(uint32_t* out) {
        const uint8_t* b;
        if (!Bytes(1, &b))
            return false;
        *out = b[0];
        return true;
    }
    // Low byte first, matching PutU16: bytes 34 12 read as 0x1234.
    bool U16(uint32_t* out) {
        const uint8_t* b;
        if (!Bytes(2, &b))
            return false;
        *out = (uint32_t)b[0] | ((uint32_t)b[1] << 8);
        return true;
    }
};

// One bit per key, lowest bit first: key 37 is bit 5 of byte 4. Keys beyond the stored bytes count
// as absent, so a short array from a block with fewer keys needs no special case.
struct Presence {
    const uint8_t* bits;
    uint32_t       bytes;
    bool Has(unsigned key) const { return key / 8 < bytes && (bits[key / 8] >> (key % 8)) & 1; }
    unsigned Keys() const { return bytes * 8; }
};

// Decoded but not yet applied. Flags use it with a value of 0 or 1, values with the stored form
// that PrefValueStoreByStored takes.
struct KeyedValue {
    uint32_t key;
    uint32_t value;
};

struct KeyedWindow {
    uint32_t   key;
    PrefWindow record;
};

}  // namespace

//============================================================================
// Writing
//============================================================================

static void PutU16(TArray<uint8_t>* out, uint32_t value) {
    out->Add((uint8_t)value);
    out->Add((uint8_t)(value >> 8));
}

// Writes the tag and a zero length, and returns the index of that length for SectionEnd to fill
// in. An index is used rather than a pointer because the array keeps growing while the body is
// written.
static unsigned SectionBegin(TArray<uint8_t>* out, uint8_t tag) {
    out->Add(tag);
    unsigned lengthAt = out->Count();
    PutU16(out, 0);
    return lengthAt;
}

static void SectionEnd(TArray<uint8_t>* out, unsigned lengthAt) {
    // The length counts the body only. With the tag at index 2 the length sits at 3 and 4; if the
    // array ends at count 10, the body is 10 - (3 + 2) = 5 bytes.
    unsigned length = out->Count() - (lengthAt + 2);
    ASSERT(length <= 0xFFFF);
    (*out)[lengthAt] = (uint8_t)length;
    (*out)[lengthAt + 1] = (uint8_t)(length >> 8);
}

// Presence bits over the keys, in whole 32-bit words.
static void PutPresence(TArray<uint8_t>* out, const uint32_t* keys, unsigned count) {
    // The highest key fixes the size, so keys may come in any order here. Key 37 gives 37 / 32 + 1
    // = 2 words, or 8 bytes; no keys at all gives a lone count byte of 0.
    unsigned words = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (keys[i] / 32 + 1 > words)
            words = keys[i] / 32 + 1;
    }
    unsigned n = words * 4;
    // The byte count is stored in 8 bits and is a multiple of 4, so at most 252 bytes fit and the
    // highest key that can be stored is 2015.
    ASSERT(n <= 0xFF);
    out->Add((uint8_t)n);
    unsigned at = out->Count();
    for (unsigned i = 0; i < n; ++i)
        out->Add(0);
    for (unsigned i = 0; i < count; ++i)
        (*out)[at + keys[i] / 8] |= (uint8_t)(1u << (keys[i] % 8));
}

// Writes two bit arrays of equal size: which keys the block knows, and their values. Both are
// needed so that a flag that is off can be told from one the block says nothing about; the reader
// stores the first and leaves the second alone.
static void WriteFlags(unsigned location, TArray<uint8_t>* out) {
    uint32_t keys[PREF_FLAGS];
    uint32_t set[PREF_FLAGS];
    unsigned count = 0;
    unsigned setCount = 0;
    for (unsigned i = 0; i < PREF_FLAGS; ++i) {
        if (g_prefFlagRows[i].location != location)
            continue;
        keys[count++] = g_prefFlagRows[i].key;
        if (PrefGetFlag(i))
            set[setCount++] = g_prefFlagRows[i].key;
    }
    unsigned at = SectionBegin(out, TAG_FLAGS);
    PutPresence(out, keys, count);
    // The value bits: an array as large as the presence bits.
    unsigned start = out->Count();
    // The count byte lies at at + 2 and the presence bits start at at + 3. With at = 3 and start =
    // 14, the presence array is 14 - 6 = 8 bytes, and as many value bytes follow. DecodeFlags
    // relies on the two sizes being equal.
    unsigned bytes = start - (at + 3);
    for (unsigned i = 0; i < bytes; ++i)
        out->Add(0);
    for (unsigned i = 0; i < setCount; ++i)
        (*out)[start + set[i] / 8] |= (uint8_t)(1u << (set[i] % 8));
    SectionEnd(out, at);
}

// Stores only the keys whose mapping differs from the default. The count is not known until the
// loop ends, so two bytes are held for it and filled in afterwards.
static void WriteKeyMap(TArray<uint8_t>* out) {
    const uint32_t* map = PrefGetKeyMap();
    const uint32_t* def = ConstKeyGetDefaultMap();
    unsigned at = SectionBegin(out, TAG_KEYMAP);
    unsigned countAt = out->Count();
    PutU16(out, 0);
    unsigned count = 0;
    for (unsigned i = 0; i < KEYS; ++i) {
        if (map[i] == def[i])
            continue;
        PutU16(out, i);
        PutU16(out, map[i] & 0xFFFF);
        ++count;
    }
    (*out)[countAt] = (uint8_t)count;
    (*out)[countAt + 1] = (uint8_t)(count >> 8);
    SectionEnd(out, at);
}

// Strings carry no key: the reader matches them to the rows of this location by order alone.
// Reordering the string rows, or inserting one before the last, would therefore shift the texts of
// stored blocks onto other preferences.
static void WriteStrings(unsigned location, TArray<uint8_t>* out) {
    unsigned at = SectionBegin(out, TAG_STRINGS);
    for (unsigned i = 0; i < PREF_STRINGS; ++i) {
        if (g_prefStringRows[i].location != location)
            continue;
        const wchar_t* text = PrefGetString(i);
        unsigned units = StrLen(text);
        if (units > PREF_STRING_MAX_CHARS)
            units = PREF_STRING_MAX_CHARS;
        // The count includes the terminator, so an empty string goes out as count 1 and one zero
        // unit. A count of 0 means something else to the reader: leave the string as it is.
        out->Add((uint8_t)(units + 1));
        for (unsigned k = 0; k <= units; ++k)
            PutU16(out, k < units ? (uint16_t)text[k] : 0);
    }
    SectionEnd(out, at);
}

// Keeps rows in ascending key order: streams follow the keys upward.
static void InsertByKey(uint32_t* keys, unsigned* rows, unsigned* count, uint32_t key, unsigned row) {
    unsigned k = (*count)++;
    while (k && keys[k - 1] > key) {
        keys[k] = keys[k - 1];
        rows[k] = rows[k - 1];
        --k;
    }
    keys[k] = key;
    rows[k] = row;
}

// The values follow the presence bits with no keys of their own, so they have to be written in
// ascending key order: DecodeValues walks the bits upward and takes the next value for each one
// set.
static void WriteValues(unsigned location, TArray<uint8_t>* out) {
    unsigned rows[PREF_VALUES];
    uint32_t keys[PREF_VALUES];
    unsigned count = 0;
    for (unsigned i = 0; i < PREF_VALUES; ++i) {
        if (g_prefValueRows[i].location != location)
            continue;
        InsertByKey(keys, rows, &count, g_prefValueRows[i].key, i);
    }
    unsigned at = SectionBegin(out, TAG_VALUES);
    PutPresence(out, keys, count);
    BitWriter writer;
    BitWriterInit(&writer, out);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t value = PrefGetStoredValue(rows[i]);
        unsigned bits = MathHighBitPos(value) + 1;
        // The 2-bit code selects a field of 4 << code bits, that is 4, 8, 16 or 32. DecodeValues
        // computes the width from the code in the same way, so the two must change together.
        unsigned code = bits <= 3 ? 0 : bits <= 7 ? 1 : bits <= 15 ? 2 : 3;
        BitWriterWrite(&writer, 2, code);
        BitWriterWrite(&writer, 4u << code, value);
    }
    // Must come before SectionEnd, which takes the length from the array's count; bits still held
    // by the writer would otherwise be missing from the section.
    BitWriterFlush(&writer);
    SectionEnd(out, at);
}

// Takes 64-bit input so that the sums and differences of two 32-bit coordinates in EncodePair
// cannot overflow before they are clamped.
static int32_t ClampInt(int64_t v, int64_t lo, int64_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }

// One axis: position and extent from the two coordinates and the anchors.
static void EncodePair(TArray<uint8_t>* out, int32_t p, int32_t q, bool lowAnchor, bool highAnchor, bool* small) {
    int64_t pos;
    int64_t ext;
    // The low anchor wins when both are set, and DecodePair tests in the same order. For p = 20, q
    // = 50 it stores position 20, extent 30. With only the high anchor, p = 50 and q = 20 store 20
    // and 30, and decoding adds them to get p back.
    if (lowAnchor) {
        pos = p;
        ext = (int64_t)q - p;
    } else if (highAnchor) {
        pos = q;
        ext = (int64_t)p - q;
    } else {
        // With neither anchor the extent is the sum, not the difference: p = 10, q = 30 stores 10
        // and 40, and DecodePair recovers q as 40 - 10.
        pos = p;
        ext = (int64_t)p + q;
    }
    // Out-of-range coordinates are pulled to the nearest storable value, so they do not survive a
    // round trip; a negative extent becomes 0.
    int32_t position = ClampInt(pos, -32768, 32767);
    int32_t extent = ClampInt(ext, 0, 65535);
    *small = extent <= 254 && position >= -126 && position <= 126;
    if (*small) {
        out->Add((uint8_t)(int8_t)position);
        out->Add((uint8_t)extent);
    } else {
        PutU16(out, (uint16_t)(int16_t)position);
        PutU16(out, (uint16_t)extent);
    }
}

static void EncodeWindow(TArray<uint8_t>* out, const PrefWindow& w) {
    // The head comes first in the record, but its two size bits are known only after both pairs
    // are encoded. A zero byte holds the place until the end.
    unsigned headAt = out->Count();
    uint8_t head = 0;
    if (w.flags & PREF_WINDOW_OPEN)
        head |= HEAD_OPEN;
    if (w.flags & PREF_WINDOW_ANCHOR_1)
        head |= HEAD_ANCHOR_1;
    if (w.flags & PREF_WINDOW_ANCHOR_4)
        head |= HEAD_ANCHOR_4;
    if (w.flags & PREF_WINDOW_ANCHOR_3)
        head |= HEAD_ANCHOR_3;
    if (w.flags & PREF_WINDOW_ANCHOR_2)
        head |= HEAD_ANCHOR_2;
    out->Add(0);
    bool small;
    // Coordinates are stored as whole numbers, so any fraction is lost here. The horizontal pair
    // is a and c under anchors 1 and 3; the vertical pair below is b and d under anchors 4 and 2.
    // DecodeWindow must keep the same pairing and order.
    EncodePair(out, MathRoundToInt(w.a), MathRoundToInt(w.c), w.flags & PREF_WINDOW_ANCHOR_1,
               w.flags & PREF_WINDOW_ANCHOR_3, &small);
    if (small)
        head |= HEAD_H_BYTE;
    EncodePair(out, MathRoundToInt(w.b), MathRoundToInt(w.d), w.flags & PREF_WINDOW_ANCHOR_4,
               w.flags & PREF_WINDOW_ANCHOR_2, &small);
    if (small)
        head |= HEAD_V_BYTE;
    (*out)[headAt] = head;
}

// A window is left out only when it has both the open flag and anchor 0; lacking either one is
// enough to have it written. The coordinates play no part.
static bool WindowIsWritten(const PrefWindow& w) {
    return (w.flags & (PREF_WINDOW_OPEN | PREF_WINDOW_ANCHOR_0)) != (PREF_WINDOW_OPEN | PREF_WINDOW_ANCHOR_0);
}

// Records have no keys and different sizes, so they must follow the ascending order of the
// presence bits, as the values do. The reader leaves a window that is absent here as it was.
static void WriteWindows(unsigned location, TArray<uint8_t>* out) {
    unsigned rows[PREF_WINDOWS];
    uint32_t keys[PREF_WINDOWS];
    unsigned count = 0;
    for (unsigned i = 0; i < PREF_WINDOWS; ++i) {
        PrefWindow w;
        PrefGetWindow(i, &w);
        if (g_prefWindowRows[i].location != location || !WindowIsWritten(w))
            continue;
        InsertByKey(keys, rows, &count, g_prefWindowRows[i].key, i);
    }
    unsigned at = SectionBegin(out, TAG_WINDOWS);
    PutPresence(out, keys, count);
    for (unsigned i = 0; i < count; ++i) {
        PrefWindow w;
        PrefGetWindow(rows[i], &w);
        EncodeWindow(out, w);
    }
    SectionEnd(out, at);
}

// Replaces whatever out held. An invalid location leaves it empty, without even a version word.
// The key map belongs to the account, so character blocks have no K section.
void PrefBuildData(unsigned location, TArray<uint8_t>* out) {
    ASSERT_TEXT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
                "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    out->Clear();
    if (location != PREF_LOCATION_ACCT && location != PREF_LOCATION_CHAR)
        return;
    PutU16(out, location == PREF_LOCATION_ACCT ? PREF_DATA_VERSION_ACCT : PREF_DATA_VERSION_CHAR);
    WriteFlags(location, out);
    if (location == PREF_LOCATION_ACCT)
        WriteKeyMap(out);
    WriteStrings(location, out);
    WriteValues(location, out);
    WriteWindows(location, out);
}

void PrefSendData(unsigned location) {
    ASSERT_TEXT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
                "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    if (location != PREF_LOCATION_ACCT && location != PREF_LOCATION_CHAR)
        return;
    TArray<uint8_t> block;
    // None of these zeros are sent: PrefBuildData clears the array before it writes.
    block.SetCount(256, 0);
    PrefBuildData(location, &block);
    if (location == PREF_LOCATION_ACCT)
        GcSetAuthData(block.Count(), block.Ptr());
    else
        CharCliSendPrefData(block.Count(), block.Ptr());
}

//============================================================================
// Reading
//============================================================================

static bool ReadPresence(Reader* r, Presence* out) {
    uint32_t n;
    if (!r->U8(&n) || !r->Bytes(n, &out->bits))
        return false;
    out->bytes = n;
    return true;
}

static bool DecodeFlags(Body body, TArray<KeyedValue>* out) {
    Reader r = {body.data, body.bytes};
    Presence present;
    const uint8_t* values;
    if (!ReadPresence(&r, &present) || !r.Bytes(present.bytes, &values))
        return false;
    // Bits whose presence is clear are passed over even if their value bit is set. Keys without a
    // row in this build are still collected; ApplySection finds no match for them and drops them.
    for (unsigned key = 0; key < present.Keys(); ++key) {
        if (present.Has(key))
            out->Add(KeyedValue{key, (uint32_t)((values[key / 8] >> (key % 8)) & 1)});
    }
    return true;
}

// K: u16 count of {u16 index, u16 value}; k: u8 count of byte pairs.
static bool DecodeKeyMap(Body body, bool wide, uint32_t* map) {
    Reader r = {body.data, body.bytes};
    uint32_t count;
    if (!(wide ? r.U16(&count) : r.U8(&count)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        uint32_t value;
        if (!(wide ? r.U16(&index) && r.U16(&value) : r.U8(&index) && r.U8(&value)))
            return false;
        // The index comes from the block and is used to write into the map, which has KEYS
        // entries; one bad index rejects the whole section.
        if (index >= KEYS)
            return false;
        map[index] = value;
    }
    return true;
}

// The text stays in the block as raw byte pairs and is copied out only once the whole section has
// been checked. The count includes the terminator.
struct StringEntry {
    unsigned       pref;
    const uint8_t* units;  // null: leave the string as it is
    uint32_t       count;
};

static bool DecodeStrings(unsigned location, Body body, TArray<StringEntry>* out) {
    Reader r = {body.data, body.bytes};
    // Running out of data between two strings is not an error: the remaining rows keep their text,
    // so rows added at the end of the table do not invalidate shorter sections. Running out inside
    // a string is.
    for (unsigned i = 0; i < PREF_STRINGS && r.left; ++i) {
        if (g_prefStringRows[i].location != location)
            continue;
        uint32_t units;
        const uint8_t* text = nullptr;
        if (!r.U8(&units) || !r.Bytes(units * 2, &text))
            return false;
        // The text must carry its terminator.
        if (units && (text[units * 2 - 2] | text[units * 2 - 1]))
            return false;
        out->Add(StringEntry{i, units ? text : nullptr, units});
    }
    return true;
}

static bool DecodeValues(Body body, TArray<KeyedValue>* out) {
    Reader r = {body.data, body.bytes};
    Presence present;
    if (!ReadPresence(&r, &present))
        return false;
    BitReader bits;
    // The bit stream starts right after the presence bytes, where the reader now stands, and takes
    // the rest of the body.
    BitReaderInit(&bits, r.p, r.left);
    for (unsigned key = 0; key < present.Keys(); ++key) {
        if (!present.Has(key))
            continue;
        unsigned code = BitReaderRead(&bits, 2);
        uint32_t value = BitReaderRead(&bits, 4u << code);
        // Checked after both reads and before the pair is added, so a value cut short never gets
        // into the list.
        if (bits.m_endFlag)
            return false;
        out->Add(KeyedValue{key, value});
    }
    return true;
}

// Inverse of EncodePair. ok is shared by both axes of a window: once a read fails, later calls
// read nothing and leave their coordinates unset, so the record may be used only if ok is still
// true.
static void DecodePair(Reader* r, bool small, bool lowAnchor, bool highAnchor, float* p, float* q, bool* ok) {
    uint32_t a = 0;
    uint32_t b = 0;
    *ok = *ok && (small ? r->U8(&a) && r->U8(&b) : r->U16(&a) && r->U16(&b));
    if (!*ok)
        return;
    // The position is signed and has to be narrowed before it is widened: byte 0xF6 is -10 in the
    // short form, not 246. The extent is unsigned in both forms.
    int32_t position = small ? (int8_t)(uint8_t)a : (int16_t)(uint16_t)a;
    int32_t extent = (int32_t)b;
    if (lowAnchor) {
        *p = (float)position;
        *q = (float)(position + extent);
    } else if (highAnchor) {
        *q = (float)position;
        *p = (float)(position + extent);
    } else {
        *p = (float)position;
        *q = (float)(extent - position);
    }
}

// Rebuilds the flags from the head alone. Callers also use it just to step over a record, since
// its size is known only from the head.
static bool DecodeWindow(Reader* r, PrefWindow* w) {
    uint32_t head;
    if (!r->U8(&head))
        return false;
    w->flags = 0;
    if (head & HEAD_OPEN)
        w->flags |= PREF_WINDOW_OPEN;
    if (head & HEAD_ANCHOR_1)
        w->flags |= PREF_WINDOW_ANCHOR_1;
    if (head & HEAD_ANCHOR_4)
        w->flags |= PREF_WINDOW_ANCHOR_4;
    if (head & HEAD_ANCHOR_3)
        w->flags |= PREF_WINDOW_ANCHOR_3;
    if (head & HEAD_ANCHOR_2)
        w->flags |= PREF_WINDOW_ANCHOR_2;
    bool ok = true;
    DecodePair(r, head & HEAD_H_BYTE, w->flags & PREF_WINDOW_ANCHOR_1, w->flags & PREF_WINDOW_ANCHOR_3, &w->a,
               &w->c, &ok);
    DecodePair(r, head & HEAD_V_BYTE, w->flags & PREF_WINDOW_ANCHOR_4, w->flags & PREF_WINDOW_ANCHOR_2, &w->b,
               &w->d, &ok);
    return ok;
}

static bool DecodeWindows(Body body, TArray<KeyedWindow>* out) {
    Reader r = {body.data, body.bytes};
    Presence present;
    if (!ReadPresence(&r, &present))
        return false;
    for (unsigned key = 0; key < present.Keys(); ++key) {
        if (!present.Has(key))
            continue;
        KeyedWindow entry = {key, {}};
        if (!DecodeWindow(&r, &entry.record))
            return false;
        out->Add(entry);
    }
    return true;
}

// Decodes one section and applies it whole; false when it is malformed.
static bool ApplySection(unsigned location, uint8_t tag, Body body) {
    switch (tag) {
        case TAG_FLAGS: {
            TArray<KeyedValue> flags;
            if (!DecodeFlags(body, &flags))
                return false;
            for (const KeyedValue& f : flags) {
                for (unsigned i = 0; i < PREF_FLAGS; ++i) {
                    if (g_prefFlagRows[i].location == location && g_prefFlagRows[i].key == f.key)
                        PrefFlagStore(i, f.value, false);
                }
            }
            return true;
        }
        case TAG_KEYMAP:
        case TAG_KEYMAP_OLD: {
            uint32_t map[KEYS];
            // Decoding works on a copy, so a section that turns out to be bad halfway leaves the
            // live map untouched.
            memcpy(map, PrefGetKeyMap(), sizeof(map));
            if (!DecodeKeyMap(body, tag == TAG_KEYMAP, map))
                return false;
            // Tested only after decoding: a key map in a character block is never applied, but a
            // malformed one still ends the block.
            if (location == PREF_LOCATION_ACCT)
                PrefKeyMapStore(map, false);
            return true;
        }
        case TAG_STRINGS: {
            TArray<StringEntry> strings;
            if (!DecodeStrings(location, body, &strings))
                return false;
            for (const StringEntry& s : strings) {
                if (!s.units)
                    continue;
                wchar_t text[PREF_STRING_CHARS];
                // A text longer than the buffer is cut to fit, and the terminator is then forced
                // into the last unit kept. The count is at least 1 here, because entries with 0
                // have null units and were skipped above.
                unsigned units = s.count < PREF_STRING_CHARS ? s.count : PREF_STRING_CHARS;
                for (unsigned k = 0; k < units; ++k)
                    text[k] = (wchar_t)(s.units[2 * k] | (s.units[2 * k + 1] << 8));
                text[units - 1] = 0;
                PrefStringStore(s.pref, text, false);
            }
            return true;
        }
        case TAG_VALUES: {
            TArray<KeyedValue> values;
            if (!DecodeValues(body, &values))
                return false;
            for (const KeyedValue& v : values) {
                for (unsigned i = 0; i < PREF_VALUES; ++i) {
                    if (g_prefValueRows[i].location == location && g_prefValueRows[i].key == v.key)
                        PrefValueStoreByStored(i, v.value, false);
                }
            }
            return true;
        }
        case TAG_WINDOWS: {
            TArray<KeyedWindow> windows;
            if (!DecodeWindows(body, &windows))
                return false;
            for (const KeyedWindow& w : windows) {
                for (unsigned i = 0; i < PREF_WINDOWS; ++i) {
                    if (g_prefWindowRows[i].location == location && g_prefWindowRows[i].key == w.key)
                        PrefWindowStore(i, w.record, false);
                }
            }
            return true;
        }
        default:
            return true;  // unknown sections are skipped by their length
    }
}

//============================================================================
// Upgrades
//============================================================================

// Account version 3 had no section lengths: each body is measured by its
// own layout.  Every count is checked against what is left.
static bool MeasureV3Section(uint8_t tag, Reader* r, const uint8_t** body, uint32_t* bytes) {
    const uint8_t* start = r->p;
    const uint8_t* skip;
    uint32_t n;
    switch (tag) {
        case TAG_FLAGS:
            if (!r->U8(&n) || !r->Bytes(2 * n, &skip))
                return false;
            break;
        case TAG_KEYMAP_OLD:
            if (!r->U8(&n) || !r->Bytes(2 * n, &skip))
                return false;
            break;
        case TAG_STRINGS:
            // Nothing marks the end of the strings, so exactly one entry is expected for each
            // account row, unlike DecodeStrings, which may stop early.
            for (unsigned i = 0; i < PREF_STRINGS; ++i) {
                if (g_prefStringRows[i].location != PREF_LOCATION_ACCT)
                    continue;
                if (!r->U8(&n) || !r->Bytes(2 * n, &skip))
                    return false;
            }
            break;
        case TAG_WINDOWS: {
            Presence present;
            if (!ReadPresence(r, &present))
                return false;
            for (unsigned key = 0; key < present.Keys(); ++key) {
                PrefWindow w;
                if (present.Has(key) && !DecodeWindow(r, &w))
                    return false;
            }
            break;
        }
        default:
            return false;
    }
    *body = start;
    *bytes = (uint32_t)(r->p - start);
    // The body is about to get a 16-bit length in the version 4 layout, so a longer one cannot be
    // converted.
    return *bytes <= 0xFFFF;
}

// Clears the open bit of the records of windows 44 to 72 in a w body.
static void CloseOldWindows(uint8_t* body, uint32_t bytes) {
    Reader r = {body, bytes};
    Presence present;
    if (!ReadPresence(&r, &present))
        return;
    for (unsigned key = 0; key < present.Keys(); ++key) {
        if (!present.Has(key))
            continue;
        // Taken before DecodeWindow moves the reader past the record. Going through body gives a
        // writable pointer to the byte the reader sees as const.
        uint8_t* head = body + (r.p - body);
        PrefWindow w;
        if (!DecodeWindow(&r, &w))
            return;
        for (unsigned i = 44; i <= 72; ++i) {
            if (g_prefWindowRows[i].key == key && g_prefWindowRows[i].location == PREF_LOCATION_ACCT)
                *head &= (uint8_t)~HEAD_OPEN;
        }
    }
}

// Copies each section and adds the length version 4 needs. The caller guarantees at least the two
// version bytes; a failure at any section drops the whole block, as nothing has been applied yet.
static bool UpgradeAcct3(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out) {
    out->Clear();
    PutU16(out, 4);
    Reader r = {data + 2, bytes - 2};
    while (r.left) {
        uint32_t tag;
        const uint8_t* body;
        uint32_t length;
        if (!r.U8(&tag) || !MeasureV3Section((uint8_t)tag, &r, &body, &length))
            return false;
        unsigned at = SectionBegin(out, (uint8_t)tag);
        unsigned bodyAt = out->Count();
        out->AddRange(body, length);
        // Works on the copy in out, after the bytes are in place; the source block is const and
        // stays as it was.
        if (tag == TAG_WINDOWS)
            CloseOldWindows(out->Ptr() + bodyAt, length);
        SectionEnd(out, at);
    }
    return true;
}

// Account version 2: an f section of two presence bytes and two value
// bytes, and the old key map, neither with a length.  Version 3 gives the f
// section its byte count.
static bool UpgradeAcct2(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out) {
    out->Clear();
    PutU16(out, 3);
    Reader r = {data + 2, bytes - 2};
    while (r.left) {
        uint32_t tag;
        uint32_t count;
        const uint8_t* body;
        if (!r.U8(&tag))
            return false;
        out->Add((uint8_t)tag);
        if (tag == TAG_FLAGS) {
            if (!r.Bytes(4, &body))
                return false;
            // The four bytes are already two presence and two value bytes, so putting the count 2
            // in front gives the version 3 layout without touching them.
            out->Add(2);
            out->AddRange(body, 4);
        } else if (tag == TAG_KEYMAP_OLD) {
            if (!r.U8(&count) || !r.Bytes(2 * count, &body))
                return false;
            out->Add((uint8_t)count);
            out->AddRange(body, 2 * count);
        } else {
            return false;
        }
    }
    return true;
}

// Runs the converters from the stored version up to the current one; false
// when a step is missing.
static bool Upgrade(unsigned location, unsigned version, const uint8_t* data, uint32_t bytes,
                    TArray<uint8_t>* out) {
    if (location != PREF_LOCATION_ACCT)
        return false;  // character blocks before version 5 are not read
    out->Assign(data, bytes);
    if (version == 2) {
        TArray<uint8_t> upgraded;
        if (!UpgradeAcct2(out->Ptr(), out->Count(), &upgraded))
            return false;
        *out = std::move(upgraded);
        version = 3;
    }
    if (version == 3) {
        TArray<uint8_t> upgraded;
        if (!UpgradeAcct3(out->Ptr(), out->Count(), &upgraded))
            return false;
        *out = std::move(upgraded);
        version = 4;
    }
    if (version < 4)
        return false;  // versions 0 and 1 are not read
    (*out)[0] = (uint8_t)PREF_DATA_VERSION_ACCT;
    (*out)[1] = 0;
    return true;
}

//============================================================================
// Applying
//============================================================================

void PrefApplyData(unsigned location, uint32_t bytes, const void* data) {
    uint16_t version;
    switch (location) {
        case PREF_LOCATION_ACCT:
            version = PREF_DATA_VERSION_ACCT;
            break;
        case PREF_LOCATION_CHAR:
            version = PREF_DATA_VERSION_CHAR;
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'location'");
            return;
    }
    if (bytes < 2 || !data)
        return;
    const uint8_t* block = (const uint8_t*)data;
    unsigned storedVersion = block[0] | (block[1] << 8);
    // A block from a newer version is left alone without a message, since its sections may not
    // mean what they do here.
    if (storedVersion > version)
        return;
    TArray<uint8_t> upgraded;
    if (storedVersion < version) {
        if (!Upgrade(location, storedVersion, block, bytes, &upgraded)) {
            LOG_AT(LOG_WARNING, "Pref: ignored a preference block of version %u", storedVersion);
            return;
        }
        // From here on the block lies in upgraded, which must stay alive until the last section is
        // applied, because the section bodies point into it.
        block = upgraded.Ptr();
        bytes = upgraded.Count();
    }

    Reader r = {block + 2, bytes - 2};
    while (r.left) {
        uint32_t tag;
        uint32_t length;
        const uint8_t* body;
        // The length is checked before the section is looked at, so even an unknown tag cannot
        // carry the reader past the end. Sections applied before a failure stay applied, and the
        // resets below are then not reached.
        if (!r.U8(&tag) || !r.U16(&length) || !r.Bytes(length, &body) ||
            !ApplySection(location, (uint8_t)tag, Body{body, length})) {
            LOG_AT(LOG_WARNING, "Pref: malformed preference block; the rest is ignored");
            return;
        }
    }

    if (location == PREF_LOCATION_ACCT) {
        // Rows to put back to their defaults, by the version the block was stored with;
        // storedVersion keeps that number through an upgrade. Where only one window is meant its
        // number is repeated, and storing the same default twice changes nothing. This comes after
        // the sections, which would otherwise overwrite it.
        static const struct {
            unsigned version;
            unsigned windows[2];
        } s_resets[] = {{4, {18, 56}}, {5, {7, 7}}, {6, {73, 73}}, {7, {55, 55}}};
        for (const auto& reset : s_resets) {
            if (reset.version != storedVersion)
                continue;
            for (unsigned w : reset.windows)
                PrefWindowStore(w, PrefWindowGetDefault(w), false);
        }
    }
}

void PrefSetAccountData(uint32_t bytes, const void* data) {
    if (!PrefIsInitialized()) {
        ASSERT(PrefIsInitialized());
        return;
    }
    ASSERT(bytes || !data);
    PrefApplyData(PREF_LOCATION_ACCT, bytes, data);
    // Runs even when the block was empty, null or rejected, so the frame gets the map as it now
    // stands in any case.
    FrameSetKeyRemap(KEYS, PrefGetKeyMap());
}

void PrefSetCharacterData(uint32_t bytes, const void* data) {
    if (!PrefIsInitialized()) {
        ASSERT(PrefIsInitialized());
        return;
    }
    ASSERT(bytes || !data);
    // The character window is closed before the block is applied, so a record in the block can
    // open it again. Done afterwards, this would undo the stored state.
    PrefWindow w;
    PrefGetWindow(PREF_WINDOW_CHARACTER, &w);
    w.flags &= ~PREF_WINDOW_OPEN;
    PrefWindowStore(PREF_WINDOW_CHARACTER, w, false);
    PrefApplyData(PREF_LOCATION_CHAR, bytes, data);
}
