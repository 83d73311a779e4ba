// Map exploration, markers, the marked position and the completion bits.
//
// The explored area arrives once as a run-length coded bitmap cut into
// pieces (server messages 138 and 137), then grows by the cells around the
// character (139).  The coded bitmap: height / 16 bands of 16 rows, each a
// u16 byte count and that many bytes of runs that alternate between cleared
// and set cells, cleared first.  A run length is a sum of bytes, 255 adding
// 255 and going on, the first byte below 255 ending it; the first run of a
// band has that length, every later one that length + 1.
//
// The dimensions are checked before anything is sized from them, a band's
// runs never write past the band, and a band whose byte count runs past the
// data ends with the data.
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

#include <math.h>
#include <string.h>

using namespace ICharCli;

namespace {

CharCliWorld* World() { return &Ctx()->world; }

// A width divisible by 32 makes each row a whole number of words, which the allocation and the
// band offsets in Decode count on. The area is multiplied in 64 bits so that it cannot wrap before
// the comparison.
bool DimsValid(uint32_t width, uint32_t height) {
    return width && height && !(width % 32) && width <= CHAR_MAP_DIM_MAX && height <= CHAR_MAP_DIM_MAX &&
           (uint64_t)width * height <= CHAR_MAP_CELLS_MAX;
}

// Writes the band's cells into its words as they fill; the bits of a last,
// partial word reach the map too (the cells past the runs are unexplored).
class BandWriter {
public:
    // The words are borrowed, not owned, and must have room for cellCount bits. Flush assigns
    // whole words instead of merging, so a band has to start on a word boundary.
    BandWriter(uint32_t* words, uint32_t cellCount) : m_words(words), m_cellCount(cellCount) {}

    void Run(uint32_t length, bool set) {
        // A run longer than the rest of the band is cut here, which keeps m_cell from passing
        // m_cellCount.
        uint32_t room = m_cellCount - m_cell;
        if (length > room)
            length = room;
        while (length) {
            unsigned bit = m_cell % 32;
            // Each pass stops at a word boundary. A set run of 5 at cell 30 takes 2 cells, filling
            // bits 30 and 31 and flushing, then 3 more as bits 0 to 2 of the next word.
            unsigned take = 32 - bit < length ? 32 - bit : length;
            // Shifting a 32-bit value by 32 is undefined in C++, so a full word gets its mask
            // directly.
            if (set)
                m_word |= (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << bit;
            m_cell += take;
            length -= take;
            if (!(m_cell % 32))
                Flush();
        }
    }
    bool Full() const { return m_cell >= m_cellCount; }
    void Finish() {
        // A band that stopped on a word boundary was already written by Run; only a started word
        // is still waiting.
        if (m_cell % 32)
            Flush();
    }

private:
    void Flush() {
        // m_cell has already moved past the cells just gathered, hence the - 1: at cell 32 the
        // word is 0, at cell 37 it is 1. Both callers flush only after at least one cell, so this
        // does not go below zero.
        m_words[(m_cell - 1) / 32] = m_word;
        m_word = 0;
    }

    uint32_t* m_words;
    uint32_t  m_cellCount;
    // The next cell to fill, counted from the start of the band.
    uint32_t  m_cell = 0;
    // Bits gathered for the current word since the last flush.
    uint32_t  m_word = 0;
};

// One run length from [*p, end): false when the data ends inside it.
bool ReadRunLength(const uint8_t** p, const uint8_t* end, uint32_t* length) {
    uint32_t sum = 0;
    while (*p < end) {
        uint8_t byte = *(*p)++;
        // Bytes 255, 255, 10 give 520, and an exact 255 is coded as 255, 0. A band has at most
        // 65535 bytes, so the sum stays far below the 32-bit limit.
        sum += byte;
        if (byte < 255) {
            *length = sum;
            return true;
        }
    }
    // The pointer has reached the end by now and *length is untouched, so the caller must not use
    // it.
    return false;
}

// Called once all announced bytes are in, or at once when none were announced. It replaces the
// previous map completely.
void Decode(CharCliWorld* world) {
    const uint32_t width = world->mapInitDims.x, height = world->mapInitDims.y;
    world->mapDims = world->mapInitDims;
    world->mapBits.Free();
    world->mapBits.SetCount(width / 32 * height);
    // Whatever the data does not cover stays unexplored: absent bands, and rows left over when the
    // height is not a multiple of 16.
    memset(world->mapBits.Ptr(), 0, world->mapBits.Count() * 4);

    const uint8_t* p = world->mapInitData.Ptr();
    const uint8_t* end = p + world->mapInitData.Count();
    const uint32_t bandCells = width * CHAR_MAP_BAND_ROWS;
    // A band needs its two count bytes, so a single trailing byte ends the loop.
    for (uint32_t band = 0; band < height / CHAR_MAP_BAND_ROWS && end - p >= 2; ++band) {
        uint32_t length = p[0] | (uint32_t)p[1] << 8;
        p += 2;
        const uint8_t* bandEnd = (uint32_t)(end - p) < length ? end : p + length;
        // For a width of 64 a band is 1024 cells or 32 words, so band 2 starts at word 64.
        BandWriter writer(world->mapBits.Ptr() + band * bandCells / 32, bandCells);
        bool set = false;
        // Becomes 1 after the first run, since only that one may be empty, as when a band begins
        // with a set cell. Bytes 3, 0, 9 mean three cleared cells, one set and ten cleared.
        uint32_t extra = 0;
        uint32_t run = 0;
        while (!writer.Full() && ReadRunLength(&p, bandEnd, &run)) {
            writer.Run(run + extra, set);
            set = !set;
            extra = 1;
        }
        writer.Finish();
        // The next band starts where the byte count says, not where reading stopped, so bytes left
        // over from a band that filled early cannot shift the bands after it.
        p = bandEnd;
    }
}

// Marks cells within one row; the caller has to clip the span to the map. Cells are numbered row
// by row with the lowest bit first, the same layout BandWriter produces.
void MarkSpan(CharCliWorld* world, uint32_t x, uint32_t y, uint32_t markSpanCount) {
    ASSERT_TEXT(x + markSpanCount <= world->mapDims.x, "x + markSpanCount <= context->mapDims.x");
    ASSERT_TEXT(y < world->mapDims.y, "y < context->mapDims.y");
    ASSERT(markSpanCount);
    uint32_t first = y * world->mapDims.x + x;
    ASSERT_TEXT((first + markSpanCount - 1) / 32 < world->mapBits.Count(), "targetCurr < context->mapBits.Term()");
    // The span may cross into another word, so the word is worked out for each bit. Bits are only
    // added, and marking a cell again changes nothing.
    for (uint32_t bit = first; bit < first + markSpanCount; ++bit)
        world->mapBits[bit / 32] |= 1u << (bit % 32);
}

CharMarkerRecord* MarkerFind(uint32_t markerId) {
    TArray<CharMarkerRecord>& markers = World()->markers;
    // A marker's id is its index, and a slot whose stored id is 0 is empty. Id 0 needs its own
    // test because an empty slot 0 would otherwise match it.
    if (markerId >= markers.Count() || markers[markerId].markerId != markerId || !markerId)
        return nullptr;
    return &markers[markerId];
}

void MarkerChanged(uint32_t markerId) { UiMsgBroadcast<UI_MSG_MARKER_CHANGED>({ markerId }); }

void MarkerOut(const CharMarkerRecord& record, CharMarker* marker) {
    *marker = { record.markerId, record.position, record.value1, record.value2, record.value3, TextOf(record.name) };
}

// Numbering starts at 1 and is not checked here; callers pass constants or a number they have
// already limited.
CBitArray& Completion(unsigned n) { return World()->completion[n - 1]; }

void BitWrite(CBitArray* bits, uint32_t index, bool set) {
    if (set)
        bits->Set(index);
    else
        bits->Clear(index);
}

}  // namespace

// ---- Getters ---------------------------------------------------------------------------

CharMapDims CharCliMapGetDims() { return World()->mapDims; }

const TArray<uint32_t>& CharCliMapGetBits() { return World()->mapBits; }

// The caller starts the iterator at 0 and calls until 0 is returned. As slots are indexed by id,
// markers come out in ascending id order, with the empty slots skipped.
int CharCliMarkerEnum(unsigned* iterator, CharMarker* marker) {
    ASSERT(iterator && marker);
    if (!iterator || !marker)
        return 0;
    const TArray<CharMarkerRecord>& markers = World()->markers;
    while (*iterator < markers.Count()) {
        const CharMarkerRecord& record = markers[(*iterator)++];
        if (record.markerId) {
            MarkerOut(record, marker);
            return 1;
        }
    }
    return 0;
}

int CharCliMarkerGet(uint32_t markerId, CharMarker* marker) {
    if (NEVER(!marker))
        return 0;
    const CharMarkerRecord* record = MarkerFind(markerId);
    if (!record) {
        *marker = {};
        return 0;
    }
    MarkerOut(*record, marker);
    return 1;
}

void CharCliMarkedPositionGet(MapPoint* position) {
    if (ALWAYS(position))
        *position = Ctx()->markedPos;
}

uint32_t CharCliMissionGetCompletion(uint32_t mapId) {
    // The first array of the pair gives 2 and the second gives 1, the reverse of the flag values
    // CharCliCompletionSet takes.
    return (Completion(3).Test(mapId) ? 2 : 0) + (Completion(4).Test(mapId) ? 1 : 0);
}

uint32_t CharCliMissionGetCompletionAlt(uint32_t mapId) {
    return (Completion(1).Test(mapId) ? 2 : 0) + (Completion(2).Test(mapId) ? 1 : 0);
}

const CBitArray& CharCliCompletionBitsGet(unsigned n) {
    ASSERT(n >= 1 && n <= CHAR_COMPLETION_ARRAYS);
    // The range is tested again so that a bad number still yields a real array, the fifth, if
    // execution goes on past the assertion.
    return Completion(n >= 1 && n <= CHAR_COMPLETION_ARRAYS ? n : 5);
}

const CBitArray& CharCliCharFlagsGet() { return World()->charFlags; }

// ---- Exploration ------------------------------------------------------------------------

void CharCliMapInitBegin(uint32_t width, uint32_t height, uint32_t bytes) {
    CharCliWorld* world = World();
    // A half-received map is dropped before the new one is judged. After a refusal the buffer is
    // empty, so pieces that follow are turned away, while the map already decoded stays in use.
    world->mapInitData.Free();
    world->mapInitOffset = 0;
    world->mapInitDims = {};
    if (!DimsValid(width, height) || bytes > CHAR_MAP_INIT_BYTES_MAX) {
        LogMsg(LOG_WARNING, "CharCliMapInitBegin: map of %u x %u cells in %u bytes refused", width, height, bytes);
        return;
    }
    world->mapInitDims = { width, height };
    world->mapInitData.SetAlloc(bytes, bytes);
    // With no bytes to come no piece would ever trigger the decoding, so it happens here and gives
    // a wholly unexplored map.
    if (!bytes) {
        Decode(world);
        world->mapInitDims = {};
    }
}

void CharCliMapInitData(unsigned wordCount, const uint32_t* words) {
    CharCliWorld* world = World();
    uint32_t count = world->mapInitData.Count();
    // With no transfer under way both values are 0, so this one test also catches pieces that
    // arrive without a beginning.
    if (world->mapInitOffset >= count) {
        LogMsg(LOG_WARNING, "CharCliMapInitData: %u words without a map being received", wordCount);
        return;
    }
    uint32_t missing = count - world->mapInitOffset;
    // Pieces come in whole words but the total need not be a multiple of four. With 10 bytes
    // announced and 8 received, one more word supplies 2 bytes and the rest of it is ignored.
    uint32_t bytes = wordCount * 4 < missing ? wordCount * 4 : missing;
    memcpy(world->mapInitData.Ptr() + world->mapInitOffset, words, bytes);
    world->mapInitOffset += bytes;
    if (world->mapInitOffset == count) {
        // Decode reads both the buffer and mapInitDims, so they are reset only afterwards.
        Decode(world);
        world->mapInitData.Free();
        world->mapInitOffset = 0;
        world->mapInitDims = {};
    }
}

void CharCliMapExplore(uint32_t x, uint32_t y) {
    CharCliWorld* world = World();
    // Until a map has been decoded there is nothing to extend, and the cell is dropped without a
    // log line.
    if (world->mapBits.IsEmpty())
        return;
    const uint32_t width = world->mapDims.x, height = world->mapDims.y;
    if (x >= width || y >= height) {
        LogMsg(LOG_WARNING, "CharCliMapExplore: cell %u, %u outside the map of %u x %u", x, y, width, height);
        return;
    }
    // The block is three by three cells, clipped at the edges. The edge is tested before
    // subtracting because the values are unsigned: x = 0 in a width of 64 gives left 0, right 1
    // and a span of 2.
    uint32_t left = x ? x - 1 : 0;
    uint32_t right = x + 1 < width ? x + 1 : width - 1;
    uint32_t top = y ? y - 1 : 0;
    uint32_t bottom = y + 1 < height ? y + 1 : height - 1;
    for (uint32_t row = top; row <= bottom; ++row)
        MarkSpan(world, left, row, right - left + 1);
    UiMsgBroadcast<UI_MSG_MAP_EXPLORED>();
}

// ---- Markers and the compass ------------------------------------------------------------

void CharCliMarkerSet(uint32_t markerId, const MapPoint& position, uint32_t value1, uint32_t value2, uint32_t value3,
                      const wchar_t* name) {
    // Id 0 marks an empty slot, so it cannot be a marker. The upper limit also bounds the array,
    // which grows to markerId + 1 entries.
    if (!markerId || markerId >= CHAR_MARKER_ID_LIMIT) {
        LogMsg(LOG_WARNING, "CharCliMarkerSet: marker id %u refused (limit %u)", markerId, CHAR_MARKER_ID_LIMIT);
        return;
    }
    TArray<CharMarkerRecord>& markers = World()->markers;
    if (markerId >= markers.Count())
        markers.SetCount(markerId + 1);
    CharMarkerRecord& record = markers[markerId];
    record.markerId = markerId;
    // The fourth member is set to null instead of being taken from the caller, so no foreign
    // pointer is kept in the stored record.
    record.position = MapPoint{ position.x, position.y, position.plane, nullptr };
    record.value1 = value1;
    record.value2 = value2;
    record.value3 = value3;
    TextSet(&record.name, CodedOrEmpty(name));
    MarkerChanged(markerId);
}

void CharCliMarkerRemove(uint32_t markerId) {
    CharMarkerRecord* record = MarkerFind(markerId);
    if (!record)
        return;
    record->name.Free();
    *record = CharMarkerRecord();
    // The slot remains, with its id back at 0, because closing the gap would move later markers
    // away from the index that is their id.
    MarkerChanged(markerId);
}

void CharCliMarkerSetFirstValue(uint32_t markerId, uint32_t value) {
    if (CharMarkerRecord* record = MarkerFind(markerId)) {
        record->value1 = value;
        MarkerChanged(markerId);
    }
}

void CharCliMarkerSetThirdValue(uint32_t markerId, uint32_t value) {
    if (CharMarkerRecord* record = MarkerFind(markerId)) {
        record->value3 = value;
        MarkerChanged(markerId);
    }
}

uint32_t CharCliCompassPack(int32_t x, int32_t y) {
    // Clamping comes before masking so that a far value stops at the edge instead of wrapping:
    // 40000 becomes 32767. For x = -2, y = 3 the word is 0x0003FFFE.
    x = x < -32767 ? -32767 : x > 32767 ? 32767 : x;
    y = y < -32767 ? -32767 : y > 32767 ? 32767 : y;
    return (uint32_t)(y & 0xFFFF) << 16 | (uint32_t)(x & 0xFFFF);
}
// The cast to a signed 16-bit type restores the sign, so 0xFFFE reads as -2 again.
int32_t CharCliCompassUnpackX(uint32_t word) { return (int16_t)(word & 0xFFFF); }
int32_t CharCliCompassUnpackY(uint32_t word) { return (int16_t)(word >> 16); }

void CharCliCompassDraw(uint32_t a, uint32_t b, unsigned knotCount, const uint32_t* knots) {
    // The check protects the fixed array below, which is filled by this count.
    if (knotCount > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) {
        LogMsg(LOG_WARNING, "CharCliCompassDraw: %u knots refused", knotCount);
        return;
    }
    UiMsgCompassKnot points[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (unsigned i = 0; i < knotCount; ++i)
        points[i] = { CharCliCompassUnpackX(knots[i]), CharCliCompassUnpackY(knots[i]) };
    // The payload points at the local array, so a receiver that wants the knots after the
    // broadcast has to copy them.
    UiMsgCompassDraw payload = { a, b, knotCount, points };
    UiMsgBroadcast<UI_MSG_COMPASS_DRAW>(&payload);
}

void CharCliCompassPoint(int32_t x, int32_t y, uint32_t value) {
    UiMsgCompassPoint payload = { x, y, value };
    UiMsgBroadcast<UI_MSG_COMPASS_POINT>(&payload);
}

void CharCliMarkedPositionSet(const MapPoint& position) {
    MapPoint& marked = Ctx()->markedPos;
    marked = MapPoint{ position.x, position.y, position.plane, nullptr };
    UiMsgBroadcast<UI_MSG_POSITION_MARKED>(&marked);
}

// ---- Completion ------------------------------------------------------------------------------

void CharCliCompletionSetAll(const unsigned (&wordCounts)[CHAR_COMPLETION_ARRAYS],
                             const uint32_t* const (&words)[CHAR_COMPLETION_ARRAYS]) {
    // All the sizes are checked before the first array is written, so a refused message cannot
    // leave old and new completion bits mixed.
    for (unsigned n = 0; n < CHAR_COMPLETION_ARRAYS; ++n) {
        if (wordCounts[n] > CHAR_COMPLETION_WORDS) {
            LogMsg(LOG_WARNING, "CharCliCompletionSetAll: array %u of %u words refused", n + 1, wordCounts[n]);
            return;
        }
    }
    for (unsigned n = 0; n < CHAR_COMPLETION_ARRAYS; ++n)
        Completion(n + 1).SetBytes(words[n], wordCounts[n] * 4);
    UiMsgBroadcast<UI_MSG_COMPLETION_CHANGED>();
}

void CharCliCompletionSet(uint32_t mapId, uint32_t flags) {
    if (mapId > 0xFFFF) {
        LogMsg(LOG_WARNING, "CharCliCompletionSet: map id %u refused", mapId);
        return;
    }
    // Flag 4 selects arrays 3 and 4, otherwise 1 and 2. Flags 5 set the map's bit in array 3 and
    // clear it in array 4, which CharCliMissionGetCompletion then reports as 2.
    unsigned first = flags & 4 ? 3 : 1;
    // Both bits are written each time, so a flag that is absent clears what was stored before.
    BitWrite(&Completion(first), mapId, flags & 1);
    BitWrite(&Completion(first + 1), mapId, flags & 2);
    UiMsgBroadcast<UI_MSG_COMPLETION_CHANGED>();
}

void CharCliCompletionMark(uint32_t mapId, uint32_t value) {
    if (mapId > 0xFFFF) {
        LogMsg(LOG_WARNING, "CharCliCompletionMark: map id %u refused", mapId);
        return;
    }
    // This array is only added to here, and value is not stored: it reaches the receivers through
    // the payload alone.
    Completion(5).Set(mapId);
    UiMsgCompletionMarked payload = { mapId, value };
    UiMsgBroadcast<UI_MSG_COMPLETION_MARKED>(&payload);
}

// ---- Reset --------------------------------------------------------------------------------

void ICharCli::MapReset(CharCliWorld* world) {
    // Drops a transfer in progress along with the markers. The decoded map, its dimensions and the
    // completion bits are not touched here.
    world->mapInitData.Free();
    world->mapInitDims = {};
    world->mapInitOffset = 0;
    world->markers.Free();
}
