// What the mission context keeps for the displays the server drives: the
// mission clock, the counters, the progress bars (msclidisplay.cpp), the
// notice text and the feat lists (msclinotice.cpp).  Every table here has a
// fixed size or a fixed bound; a server index never grows one.
#pragma once

#include "vx/mission/mscli.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

#include <stdint.h>

// Clock flags: bits 0 and 1 are the server's, passed to the user interface.
constexpr uint32_t MISSION_CLOCK_FLAG_RUNNING = 1u << 2;
// Counter flags: the others are the server's.
constexpr uint32_t MISSION_COUNTER_FLAG_CLOCK   = 1u << 1;
constexpr uint32_t MISSION_COUNTER_FLAG_RUNNING = 1u << 3;

// A notice text longer than this is the server's fault: the piece that would
// pass it is dropped with a log line.
constexpr unsigned MISSION_NOTICE_TEXT_MAX = 4096;
// Feat lists the client keeps at once; a list past it is dropped with a log
// line (list ids and sub ids come from the server: up to 2^24 keys).
constexpr unsigned MISSION_FEAT_LISTS = 1024;
constexpr unsigned MISSION_FEAT_ENTRIES = 256;  // a u8 index on the wire

// An owned text: empty for none, else the units and the terminator.
typedef TArray<wchar_t> MissionText;

struct MissionClock {
    uint32_t    duration;  // ms; 0 counts up
    uint32_t    start;     // running: the local ms at zero; stopped: the elapsed ms
    uint32_t    flags;
    MissionText text;
};

struct MissionCounter {
    UiMsgCounterValues values;  // its texts point into text1 and text2
    MissionText        text1;
    MissionText        text2;
    uint32_t           start;  // as the clock's
};

struct MissionBar {
    MissionProgress values;  // its texts point into text1 and text2
    MissionText     text1;
    MissionText     text2;
};

struct MissionFeatRecord {
    MissionFeatEntry entry;   // its texts point into buffer
    TArray<wchar_t>  buffer;  // the text and the strings back to back
};

struct MissionFeatList {
    CHashLink                         link;
    uint32_t                          listId;
    uint32_t                          subId;
    TOwnedPtrArray<MissionFeatRecord> entries;  // by entry index, holes null
    bool                              expired;
    uint32_t                          expiredAt;  // TimeGetMs
};

struct MissionDisplays {
    MissionDisplays();
    ~MissionDisplays();
    MissionDisplays(const MissionDisplays&) = delete;
    MissionDisplays& operator=(const MissionDisplays&) = delete;

    MissionClock*   clock = nullptr;
    MissionCounter* counters[MISSION_COUNTERS] = {};
    MissionBar*     bars[MISSION_PROGRESS_BARS] = {};
    uint32_t        barOrder[MISSION_PROGRESS_BARS] = {};  // ids in creation order
    unsigned        barCount = 0;
    TArray<wchar_t> noticeText;  // pieces of message 430, unterminated
    THashTable<MissionFeatList> feats;
    unsigned        featCount = 0;
};

namespace IMissionCli {

// msclidisplay.cpp: the server's messages, their fields as decoded.
void ClockStart(const wchar_t* text, uint32_t flags, uint32_t elapsed, uint32_t duration);  // 383
void ClockCorrect(uint32_t elapsed);                                                        // 382
void ClockStop(uint32_t elapsed);                                                           // 384
void ClockText(const wchar_t* text, uint32_t flag);                                         // 385
void ClockRemove();                                                                         // 381
void CounterSet(uint32_t index, const UiMsgCounterValues& values);                          // 421
void CounterRemove(uint32_t index);                                                         // 422
void CounterStartClock(uint32_t index);                                                     // 423
void CounterStopClock(uint32_t index, uint32_t elapsed);                                    // 424
void BarAdd(uint32_t id, const wchar_t* text1, const wchar_t* text2, uint32_t kind, uint32_t rate, uint32_t value,
            uint32_t a, uint32_t b);                                                        // 415
void BarRemove(uint32_t id);                                                                // 416
void BarValues(uint32_t id, uint32_t kind, uint32_t rate, uint32_t value, uint32_t a, uint32_t b);  // 417
void BarTexts(uint32_t id, const wchar_t* text1, const wchar_t* text2);                     // 418
// The messages of this header's displays, as the codec decoded them.
void DisplaysReceive(uint32_t msgId, const void* msg);
// Frees the clock, the counters, the bars, the notice text and the feat lists.
void DisplaysClear(MissionDisplays* displays);
// A server's coded text kept as `out`: an empty or invalid one (logged,
// naming `what`) as none.
void TextStore(MissionText* out, const wchar_t* codedText, const char* what);
inline const wchar_t* TextOrNull(const MissionText& text) { return text.Count() ? text.Ptr() : nullptr; }

// msclinotice.cpp
void NoticeAppend(const wchar_t* piece);  // 430
void NoticeLine(uint32_t good);           // 377
void NoticeMissionText();                 // 378
void Notice(uint32_t type, uint32_t teamToken);  // 399
void FeatAdd(uint32_t listId, uint32_t value8, uint32_t subId, uint32_t index, uint32_t value, const wchar_t* text,
             uint32_t stringCount, const wchar_t* const* strings);  // 401
void FeatExpire(uint32_t listId, uint32_t subId);  // 402
void NoticeClear(MissionDisplays* displays);

}  // namespace IMissionCli
