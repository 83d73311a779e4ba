// Mission notices and feat lists: the notice text the server sends piece by
// piece and ends as a notice line or a mission text, and the feat lists
// whose entries the feat windows show.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frapi.h"
#include "engine/text/text.h"

using namespace IMissionCli;

namespace {

constexpr uint32_t COLOR_RED   = 0xFFFF0000;
constexpr uint32_t COLOR_GREEN = 0xFF00FF00;

MissionDisplays& Displays() { return Ctx()->displays; }

void Broadcast(uint32_t msgId, const void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); }

void NoticeLineBroadcast(const wchar_t* codedText, const wchar_t* secondText, uint32_t color) {
    UiMsgScreenLabel msg = { codedText, secondText, 0, -1.0f, color };
    Broadcast(UI_MSG_SCREEN_LABEL, &msg);
}

// The collected notice text, terminated and checked: "" when empty or not
// a valid coded string.
const wchar_t* NoticeTextEnd() {
    TArray<wchar_t>& text = Displays().noticeText;
    text.Add(0);
    if (text.Count() > 1 && !TextValidateCoded(text.Ptr())) {
        LogMsg(LOG_WARNING, "Notice text: invalid coded text from the server");
        text.SetCount(1);
        text[0] = 0;
    }
    return text.Ptr();
}

void NoticeTextFree() { Displays().noticeText.Free(); }

// ---- Feat lists ----

uint32_t FeatKey(uint32_t listId, uint32_t subId) { return (listId << 16) | (subId & 0xFFFF); }

MissionFeatList* FeatFind(uint32_t listId, uint32_t subId) {
    return Displays().feats.Find(HashKeyVal(FeatKey(listId, subId)), [listId, subId](const MissionFeatList* list) {
        return list->listId == listId && list->subId == subId;
    });
}

}  // namespace

// ---- Notice text --------------------------------------------------------------------

void IMissionCli::NoticeAppend(const wchar_t* piece) {
    TArray<wchar_t>& text = Displays().noticeText;
    unsigned length = piece ? StrLen(piece) : 0;
    if (text.Count() + length > MISSION_NOTICE_TEXT_MAX) {
        LogMsg(LOG_WARNING, "Notice text: a text of more than %u units refused", MISSION_NOTICE_TEXT_MAX);
        return;
    }
    text.AddRange(piece, length);
}

void IMissionCli::NoticeLine(uint32_t good) {
    NoticeLineBroadcast(NoticeTextEnd(), nullptr, good ? COLOR_GREEN : COLOR_RED);
    NoticeTextFree();
}

void IMissionCli::NoticeMissionText() {
    Broadcast(UI_MSG_MISSION_TEXT, NoticeTextEnd());
    NoticeTextFree();
}

void IMissionCli::NoticeClear(MissionDisplays* d) {
    d->noticeText.Free();
    while (MissionFeatList* list = d->feats.Head()) {
        list->link.Unlink();
        delete list;
    }
    d->featCount = 0;
}

// ---- Feat lists ------------------------------------------------------------------------

void IMissionCli::FeatAdd(uint32_t listId, uint32_t value8, uint32_t subId, uint32_t index, uint32_t value,
                          const wchar_t* text, uint32_t stringCount, const wchar_t* const* strings) {
    if (index >= MISSION_FEAT_ENTRIES) {
        LogMsg(LOG_WARNING, "Feat list %u/%u: entry %u out of range", listId, subId, index);
        return;
    }
    MissionDisplays& d = Displays();
    MissionFeatList* list = FeatFind(listId, subId);
    if (!list) {
        if (d.featCount >= MISSION_FEAT_LISTS) {
            LogMsg(LOG_WARNING, "Feat list %u/%u: more than %u lists, dropped", listId, subId, MISSION_FEAT_LISTS);
            return;
        }
        list = new MissionFeatList();
        list->listId = listId;
        list->subId = subId;
        d.feats.Add(list, HashKeyVal(FeatKey(listId, subId)));
        ++d.featCount;
    } else if (list->expired) {
        list->entries.Clear();
        list->expired = false;
    }

    MissionFeatRecord* record = new MissionFeatRecord();
    MissionFeatEntry& e = record->entry;
    e.listId = listId;
    e.value8 = value8;
    e.subId = subId;
    e.index = index;
    e.value = value;
    e.stringCount = stringCount < MISSION_FEAT_STRINGS ? stringCount : MISSION_FEAT_STRINGS;
    // One buffer, text then strings, each terminated; the pointers are set
    // once it has stopped growing.
    unsigned offsets[1 + MISSION_FEAT_STRINGS];
    for (unsigned i = 0; i <= e.stringCount; ++i) {
        const wchar_t* s = i ? strings[i - 1] : text;
        s = s ? s : L"";
        offsets[i] = record->buffer.Count();
        record->buffer.AddRange(s, StrLen(s) + 1);
    }
    e.text = record->buffer.Ptr() + offsets[0];
    for (unsigned i = 0; i < e.stringCount; ++i)
        e.strings[i] = record->buffer.Ptr() + offsets[i + 1];

    TOwnedPtrArray<MissionFeatRecord>& entries = list->entries;
    while (entries.Count() <= index)
        entries.Add(nullptr);
    delete entries[index];
    entries[index] = record;
}

void IMissionCli::FeatExpire(uint32_t listId, uint32_t subId) {
    MissionFeatList* list = FeatFind(listId, subId);
    if (!list)
        return;
    if (list->expired)
        list->entries.Clear();
    list->expired = true;
    list->expiredAt = TimeGetMs();
    UiMsgWords2 msg = { { listId, subId } };
    Broadcast(UI_MSG_FEATURE_EXPIRED, &msg);
}

const MissionFeatEntry* MissionCliFeatGet(uint32_t listId, uint32_t subId, uint32_t index) {
    const MissionFeatList* list = FeatFind(listId, subId);
    if (!list || index >= list->entries.Count() || !list->entries[index])
        return nullptr;
    return &list->entries[index]->entry;
}

void MissionCliFeatRequest(uint32_t listId, uint32_t subId) {
    const MissionFeatList* list = FeatFind(listId, subId);
    if (list && list->expired && TimeGetMs() - list->expiredAt < MISSION_FEAT_EXPIRY_MS) {
        UiMsgWords2 msg = { { listId, subId } };
        Broadcast(UI_MSG_FEATURE_EXPIRED, &msg);
        return;
    }
    const uint32_t msg[3] = { 139, listId, subId };
    Links().gameSend(sizeof(msg), msg);
}
