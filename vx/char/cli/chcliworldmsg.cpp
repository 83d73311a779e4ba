// The server's messages of the character client's world state (quests,
// exploration, markers, statistics, titles, texts), decoded by the game
// protocol's codec into the structs below, and the helpers those parts
// share.  Texts arrive terminated; counts are checked by the codec against
// the room of their arrays.
#include "vx/char/cli/chclictx.h"

#include "vx/ui/uimsg.h"

#include "base/rtl/log.h"
#include "engine/frame/frapi.h"
#include "engine/text/text.h"

#include <string.h>

using namespace ICharCli;

namespace {

struct MsgId {
    uint32_t msgId;
};
struct MsgWord {  // 73, 81, 105, 111, 122, 123, 124, 141, 187, 233 to 236
    uint32_t msgId;
    uint32_t value;
};
struct MsgWords2 {  // 93, 96, 106, 128 (agent), 129, 139, 142, 143, 145, 148, 152, 222, 237, 238, 244
    uint32_t msgId;
    uint32_t value[2];
};
struct MsgWords3 {  // 77, 107, 130, 138
    uint32_t msgId;
    uint32_t value[3];
};
struct MsgWords4 {  // 159, 162
    uint32_t msgId;
    uint32_t value[4];
};
struct MsgWords5 {  // 149
    uint32_t msgId;
    uint32_t value[5];
};
template <unsigned N> struct MsgWordArray {  // 74, 137, 249
    uint32_t msgId;
    uint32_t count;
    uint32_t words[N];
};
struct MsgQuest {  // 72
    uint32_t msgId;
    uint32_t questId;
    float    x, y;
    uint32_t plane;
    uint32_t mapId;
    uint32_t flags;
    wchar_t  name[8];
    wchar_t  secondText[8];
    wchar_t  thirdText[8];
    uint32_t detailValue;
};
struct MsgQuestUnplaced {  // 79
    uint32_t msgId;
    uint32_t questId;
    uint32_t flags;
    wchar_t  name[8];
    wchar_t  secondText[8];
    wchar_t  thirdText[8];
    uint32_t detailValue;
};
struct MsgQuestPosition {  // 76, 80, 82
    uint32_t msgId;
    uint32_t questId;
    float    x, y;
    uint32_t plane;
    uint32_t mapId;
};
struct MsgQuestDescription {  // 75
    uint32_t msgId;
    uint32_t questId;
    wchar_t  description[128];
    wchar_t  objectives[128];
};
struct MsgIdText128 {  // 83, 150, 188
    uint32_t msgId;
    uint32_t id;
    wchar_t  text[128];
};
struct MsgObjective {  // 186
    uint32_t msgId;
    uint32_t objectiveId;
    uint32_t state;
    wchar_t  text[128];
};
struct MsgReward {  // 151
    uint32_t msgId;
    uint32_t kind;
    uint32_t value[3];
};
struct MsgFlag {  // 250
    uint32_t msgId;
    uint32_t flagId;
    uint32_t value1, value2;
};
struct MsgPosition {  // 102
    uint32_t msgId;
    float    x, y;
    uint32_t plane;
};
struct MsgMarker {  // 140
    uint32_t msgId;
    uint32_t markerId;
    float    x, y;
    uint32_t plane;
    uint32_t value1, value2, value3;
    wchar_t  name[8];
};
struct MsgCompassDraw {  // 144
    uint32_t msgId;
    uint32_t a, b;
    uint32_t knotCount;
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
};
struct MsgCompletionAll {  // 147
    uint32_t msgId;
    struct {
        uint32_t count;
        uint32_t words[CHAR_COMPLETION_WORDS];
    } array[CHAR_COMPLETION_ARRAYS];
};
struct MsgStats {  // 232
    uint32_t msgId;
    uint32_t value[CHAR_STATS];
};
struct MsgTitleTier {  // 242
    uint32_t msgId;
    uint32_t tier, flags, rank;
    wchar_t  name[8];
};
struct MsgTitle {  // 245
    uint32_t msgId;
    uint32_t title;
    uint32_t values[CHAR_TITLE_VALUES];
    wchar_t  name[8];
    wchar_t  description[8];
};
struct MsgAccountName {  // 48
    uint32_t msgId;
    wchar_t  name[32];
    uint32_t values[CHAR_ACCOUNT_VALUES];
};
struct MsgText32 {  // 49
    uint32_t msgId;
    wchar_t  text[32];
};
struct MsgAccountValues {  // 50
    uint32_t msgId;
    uint32_t values[CHAR_ACCOUNT_VALUES];
};
struct MsgText64 {  // 51
    uint32_t msgId;
    wchar_t  text[64];
};
struct MsgScreenLabel {  // 60
    uint32_t msgId;
    wchar_t  text1[8];
    wchar_t  text2[128];
    uint32_t value1, value2;
};
struct MsgPiece {  // 92, 127
    uint32_t msgId;
    wchar_t  piece[122];
};
struct MsgChatAgent {  // 94
    uint32_t msgId;
    uint32_t agent;
    uint32_t channel;
    wchar_t  sender[8];
};
struct MsgChatNamed {  // 95
    uint32_t msgId;
    uint32_t channel;
    wchar_t  name[32];
    wchar_t  extra[6];
};
struct MsgHint {  // 121
    uint32_t msgId;
    uint32_t hintId;
    wchar_t  text[8];
    uint32_t seconds, value1, value2;
};
struct MsgDialogButton {  // 125
    uint32_t msgId;
    uint32_t icon;
    wchar_t  label[128];
    uint32_t buttonId, value;
};
struct MsgSpeech {  // 157
    uint32_t msgId;
    uint32_t agent;
    wchar_t  name[32];
    uint32_t value;
    wchar_t  text[122];
};
struct MsgAgentText {  // 164
    uint32_t msgId;
    uint32_t agent;
    wchar_t  text[122];
};
struct MsgPrefData {  // 180
    uint32_t msgId;
    uint32_t count;
    uint8_t  bytes[256];
};
struct MsgOption {  // 184
    uint32_t msgId;
    wchar_t  text[128];
    uint32_t value;
};
struct MsgScoreSummary {  // 191
    uint32_t msgId;
    uint32_t a, b, c;
    wchar_t  text1[128];
    wchar_t  text2[128];
};
struct MsgVote {  // 252
    uint32_t msgId;
    wchar_t  name[32];
    uint32_t value;
};

// The struct sizes of the catalogue's definitions.
static_assert(sizeof(MsgQuest) == 80, "message 72");
static_assert(sizeof(MsgWordArray<64>) == 264, "message 74");
static_assert(sizeof(MsgQuestDescription) == 520, "message 75");
static_assert(sizeof(MsgQuestPosition) == 24, "message 76");
static_assert(sizeof(MsgQuestUnplaced) == 64, "message 79");
static_assert(sizeof(MsgIdText128) == 264, "message 83");
static_assert(sizeof(MsgObjective) == 268, "message 186");
static_assert(sizeof(MsgWordArray<32>) == 136, "message 249");
static_assert(sizeof(MsgMarker) == 48, "message 140");
static_assert(sizeof(MsgCompassDraw) == 80, "message 144");
static_assert(sizeof(MsgCompletionAll) == 664, "message 147");
static_assert(sizeof(MsgStats) == 64, "message 232");
static_assert(sizeof(MsgTitleTier) == 32, "message 242");
static_assert(sizeof(MsgTitle) == 72, "message 245");
static_assert(sizeof(MsgAccountName) == 92, "message 48");
static_assert(sizeof(MsgScreenLabel) == 284, "message 60");
static_assert(sizeof(MsgPiece) == 248, "message 92");
static_assert(sizeof(MsgChatAgent) == 28, "message 94");
static_assert(sizeof(MsgChatNamed) == 84, "message 95");
static_assert(sizeof(MsgHint) == 36, "message 121");
static_assert(sizeof(MsgDialogButton) == 272, "message 125");
static_assert(sizeof(MsgSpeech) == 320, "message 157");
static_assert(sizeof(MsgAgentText) == 252, "message 164");
static_assert(sizeof(MsgPrefData) == 264, "message 180");
static_assert(sizeof(MsgOption) == 264, "message 184");
static_assert(sizeof(MsgScoreSummary) == 528, "message 191");
static_assert(sizeof(MsgVote) == 72, "message 252");

struct MsgEquipAll {  // 109
    uint32_t msgId;
    uint32_t agent;
    uint32_t items[CHAR_DISPLAY_PARTS];
};
struct MsgViewPosition {  // 70
    uint32_t msgId;
    uint32_t f1, f2;
    float    x, y;
    uint32_t plane;
};
struct MsgAgentPosition {  // 163
    uint32_t msgId;
    uint32_t agent;
    float    x, y;
    uint32_t plane;
    uint32_t value[3];
    uint32_t byte;
};
struct MsgSound {  // 167
    uint32_t msgId;
    float    x, y;
    uint32_t plane;
    uint32_t fileId;
};
struct MsgWhichArray {  // 223
    uint32_t msgId;
    uint32_t which;
    uint32_t count;
    uint32_t words[16];
};
struct MsgKindText {  // 196
    uint32_t msgId;
    uint32_t kind;
    wchar_t  text[122];
};
struct MsgKindValues {  // 198
    uint32_t msgId;
    uint32_t kind;
    uint32_t value;
    uint32_t count;
    uint32_t values[16];
};
struct MsgHeroOffer {  // 119
    uint32_t           msgId;
    uint32_t           value;
    uint32_t           count;
    CharHeroOfferEntry entries[CHAR_HERO_OFFER_MAX];
};
static_assert(sizeof(MsgWordArray<16>) == 72, "message 131");
static_assert(sizeof(MsgWhichArray) == 76, "message 223");
static_assert(sizeof(MsgKindText) == 252, "message 196");
static_assert(sizeof(MsgKindValues) == 80, "message 198");
static_assert(sizeof(MsgHeroOffer) == 652, "message 119");
static_assert(sizeof(MsgEquipAll) == 44, "message 109");
static_assert(sizeof(MsgViewPosition) == 24, "message 70");
static_assert(sizeof(MsgAgentPosition) == 36, "message 163");
static_assert(sizeof(MsgSound) == 20, "message 167");

template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// Floats travel as the bits of a u32.
float Float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

MapPoint Point(float x, float y, uint32_t plane) { return MapPoint{ x, y, plane, nullptr }; }

void OnQuestPosition(uint32_t msgId, const MsgQuestPosition& m) {
    MapPoint position = Point(m.x, m.y, m.plane);
    switch (msgId) {
        case 76: CharCliQuestSetMarker(m.questId, position, m.mapId); break;
        case 80: CharCliQuestMove(m.questId, position, m.mapId); break;
        default: CharCliQuestActivate(m.questId, position, m.mapId); break;
    }
}

void OnCompletionAll(const MsgCompletionAll& m) {
    unsigned counts[CHAR_COMPLETION_ARRAYS];
    const uint32_t* words[CHAR_COMPLETION_ARRAYS];
    for (unsigned n = 0; n < CHAR_COMPLETION_ARRAYS; ++n) {
        counts[n] = m.array[n].count;
        words[n] = m.array[n].words;
    }
    CharCliCompletionSetAll(counts, words);
}

}  // namespace

bool ICharCli::WorldMsgDispatch(const void* msg) {
    const uint32_t msgId = As<MsgId>(msg).msgId;
    const MsgWord& w = As<MsgWord>(msg);
    const MsgWords2& w2 = As<MsgWords2>(msg);
    const MsgWords3& w3 = As<MsgWords3>(msg);
    switch (msgId) {
        // Quests, objectives and notices.
        case 72: {
            const MsgQuest& m = As<MsgQuest>(msg);
            CharCliQuestAdd(m.questId, Point(m.x, m.y, m.plane), m.mapId, m.flags, m.name, m.secondText, m.thirdText,
                            m.detailValue);
            break;
        }
        case 73:  CharCliQuestComplete(w.value); break;
        case 74: {
            const MsgWordArray<64>& m = As<MsgWordArray<64>>(msg);
            CharCliQuestSetCompletedBits(m.count, m.words);
            break;
        }
        case 75: {
            const MsgQuestDescription& m = As<MsgQuestDescription>(msg);
            CharCliQuestSetDescription(m.questId, m.description, m.objectives);
            break;
        }
        case 76:
        case 80:
        case 82:  OnQuestPosition(msgId, As<MsgQuestPosition>(msg)); break;
        case 77:  CharCliMissionNoticeA(w3.value[0], w3.value[1], w3.value[2]); break;
        case 79: {
            const MsgQuestUnplaced& m = As<MsgQuestUnplaced>(msg);
            CharCliQuestAddUnplaced(m.questId, m.flags, m.name, m.secondText, m.thirdText, m.detailValue);
            break;
        }
        case 81:  CharCliQuestRemove(w.value); break;
        case 83:  CharCliQuestSetObjectivesText(As<MsgIdText128>(msg).id, As<MsgIdText128>(msg).text); break;
        case 107: CharCliMissionNoticeB(w3.value[0], w3.value[1], w3.value[2]); break;
        case 149: CharCliMissionNoticeC(As<MsgWords5>(msg).value); break;
        case 150: CharCliMedalNotice(As<MsgIdText128>(msg).id, As<MsgIdText128>(msg).text); break;
        case 151: {
            const MsgReward& m = As<MsgReward>(msg);
            CharCliRewardAdd(m.kind, m.value[0], m.value[1], m.value[2]);
            break;
        }
        case 186: {
            const MsgObjective& m = As<MsgObjective>(msg);
            CharCliObjectiveAdd(m.objectiveId, m.state, m.text);
            break;
        }
        case 187: CharCliObjectiveDone(w.value); break;
        case 188: CharCliObjectiveSetText(As<MsgIdText128>(msg).id, As<MsgIdText128>(msg).text); break;
        case 249: {
            const MsgWordArray<32>& m = As<MsgWordArray<32>>(msg);
            CharCliCharFlagsSet(m.count, m.words);
            break;
        }
        case 250: {
            const MsgFlag& m = As<MsgFlag>(msg);
            CharCliCharFlagSet(m.flagId, m.value1, m.value2);
            break;
        }

        // Exploration, markers and completion.
        case 102: {
            const MsgPosition& m = As<MsgPosition>(msg);
            CharCliMarkedPositionSet(Point(m.x, m.y, m.plane));
            break;
        }
        case 137: {
            const MsgWordArray<64>& m = As<MsgWordArray<64>>(msg);
            CharCliMapInitData(m.count, m.words);
            break;
        }
        case 138: CharCliMapInitBegin(w3.value[0], w3.value[1], w3.value[2]); break;
        case 139: CharCliMapExplore(w2.value[0], w2.value[1]); break;
        case 140: {
            const MsgMarker& m = As<MsgMarker>(msg);
            CharCliMarkerSet(m.markerId, Point(m.x, m.y, m.plane), m.value1, m.value2, m.value3, m.name);
            break;
        }
        case 141: CharCliMarkerRemove(w.value); break;
        case 142: CharCliMarkerSetFirstValue(w2.value[0], w2.value[1]); break;
        case 143: CharCliMarkerSetThirdValue(w2.value[0], w2.value[1]); break;
        case 144: {
            const MsgCompassDraw& m = As<MsgCompassDraw>(msg);
            CharCliCompassDraw(m.a, m.b, m.knotCount, m.knots);
            break;
        }
        case 145: CharCliCompassPoint(w2.value[0] & 0xFFFF, w2.value[0] >> 16, w2.value[1]); break;
        case 147: OnCompletionAll(As<MsgCompletionAll>(msg)); break;
        case 148: CharCliCompletionSet(w2.value[0], w2.value[1]); break;
        case 152: CharCliCompletionMark(w2.value[0], w2.value[1]); break;

        // Statistics and titles.
        case 232: CharCliStatsSet(As<MsgStats>(msg).value); break;
        case 233: CharCliFactionMax1Set(w.value); break;
        case 234: CharCliFactionMax3Set(w.value); break;
        case 235: CharCliFactionMax11Set(w.value); break;
        case 236: CharCliFactionMax5Set(w.value); break;
        case 237: CharCliStatAdd(w2.value[0], (int32_t)w2.value[1]); break;
        case 238: CharCliVisSet(w2.value[0], w2.value[1]); break;
        case 242: {
            const MsgTitleTier& m = As<MsgTitleTier>(msg);
            CharCliTitleTierSet(m.tier, m.flags, m.rank, m.name);
            break;
        }
        case 244: CharCliTitleSetPoints(w2.value[0], w2.value[1]); break;
        case 245: {
            const MsgTitle& m = As<MsgTitle>(msg);
            CharCliTitleSet(m.title, m.values, m.name, m.description);
            break;
        }

        // Account name, texts, dialogue and windows.
        case 48:  CharCliAccountNameCreate(As<MsgAccountName>(msg).name, As<MsgAccountName>(msg).values); break;
        case 49:  CharCliAccountNameChange(As<MsgText32>(msg).text); break;
        case 50:  CharCliAccountValuesSet(As<MsgAccountValues>(msg).values); break;
        case 51:  CharCliAnnouncement(As<MsgText64>(msg).text); break;
        case 60: {
            const MsgScreenLabel& m = As<MsgScreenLabel>(msg);
            CharCliScreenLabel(m.text1, m.text2, m.value1, m.value2);
            break;
        }
        case 92:  CharCliCodedTextAppend(As<MsgPiece>(msg).piece); break;
        case 93:  CharCliChatLine(w2.value[0], w2.value[1]); break;
        case 94: {
            const MsgChatAgent& m = As<MsgChatAgent>(msg);
            CharCliChatLineAgent(m.agent, m.sender, m.channel);
            break;
        }
        case 95: {
            const MsgChatNamed& m = As<MsgChatNamed>(msg);
            CharCliChatLineNamed(m.name, m.extra, m.channel);
            break;
        }
        case 96:  CharCliChatLinePlayer(w2.value[0], w2.value[1]); break;
        case 105: CharCliFileRequest(w.value); break;
        case 106: CharCliScreenEffect(w2.value[0], w2.value[1]); break;
        case 111: CharCliFormationSet(w.value); break;
        case 121: {
            const MsgHint& m = As<MsgHint>(msg);
            CharCliHintShow(m.hintId, m.text, m.seconds, m.value1, m.value2);
            break;
        }
        case 122: CharCliHintHide(w.value); break;
        case 123: CharCliValue123Set(w.value); break;
        case 124: CharCliValue124Set(w.value); break;
        case 125: {
            const MsgDialogButton& m = As<MsgDialogButton>(msg);
            CharCliNpcDialogButton(m.icon, m.label, m.buttonId, m.value);
            break;
        }
        case 127: CharCliDialogTextAppend(As<MsgPiece>(msg).piece); break;
        case 128: CharCliNpcDialogText(w.value); break;
        case 129: CharCliSkillPlacePrompt(w2.value[0], w2.value[1]); break;
        case 130: CharCliOpenWindow(w3.value[0], w3.value[1], w3.value[2]); break;
        case 157: {
            const MsgSpeech& m = As<MsgSpeech>(msg);
            CharCliAgentSpeech(m.agent, m.name, m.value, m.text);
            break;
        }
        case 164: CharCliAgentText(As<MsgAgentText>(msg).agent, As<MsgAgentText>(msg).text); break;
        case 170: CharCliReportingInit(); break;
        case 180: CharCliPrefDataSet(As<MsgPrefData>(msg).count, As<MsgPrefData>(msg).bytes); break;
        case 183: CharCliServerEventNotice(); break;
        case 184: CharCliOptionAdd(As<MsgOption>(msg).text, As<MsgOption>(msg).value); break;
        case 185: CharCliOptionClear(); break;
        case 191: {
            const MsgScoreSummary& m = As<MsgScoreSummary>(msg);
            CharCliScoreSummary(m.a, m.text1, m.b, m.text2, m.c);
            break;
        }
        case 222: CharCliSealedDeckStart(w2.value[0], w2.value[1]); break;
        case 252: CharCliVote(As<MsgVote>(msg).name, As<MsgVote>(msg).value); break;

        // Value channels and presentation.
        case 53:  CharCliAgentMsg53(w3.value[0], Float(w3.value[1]), Float(w3.value[2])); break;
        case 68:  CharCliCinematicValues(Float(w2.value[0]), Float(w2.value[1])); break;
        case 69:  CharCliViewValues(Float(w3.value[0]), Float(w3.value[1]), w3.value[2]); break;
        case 70: {
            const MsgViewPosition& m = As<MsgViewPosition>(msg);
            CharCliViewPosition(Float(m.f1), Float(m.f2), Point(m.x, m.y, m.plane));
            break;
        }
        case 71:  CharCliAgentMsg71(w2.value[0], w2.value[1]); break;
        case 91:  CharCliControlledMsg91(w3.value[0], w3.value[1], w3.value[2]); break;
        case 108: CharCliAgentEquip(w3.value[0], 0, 2, w3.value + 1); break;
        case 109: CharCliAgentEquip(As<MsgEquipAll>(msg).agent, 0, CHAR_DISPLAY_PARTS, As<MsgEquipAll>(msg).items); break;
        case 110: CharCliAgentEquip(w3.value[0], w3.value[1], 1, w3.value + 2); break;
        case 146: CharCliAgentEffectDisplaySet(w2.value[0], w2.value[1]); break;
        case 156: CharCliAgentPoolSet(w3.value[0], Float(w3.value[1]), Float(w3.value[2])); break;
        case 158: CharCliAgentValue(w3.value[0], w3.value[1], 0, w3.value[2]); break;
        case 159: {
            const MsgWords4& m = As<MsgWords4>(msg);
            CharCliAgentValue(m.value[0], m.value[1], m.value[2], m.value[3]);
            break;
        }
        case 161: CharCliAgentFloatValue(w3.value[0], w3.value[1], 0, Float(w3.value[2])); break;
        case 162: {
            const MsgWords4& m = As<MsgWords4>(msg);
            CharCliAgentFloatValue(m.value[0], m.value[1], m.value[2], Float(m.value[3]));
            break;
        }
        case 163: {
            const MsgAgentPosition& m = As<MsgAgentPosition>(msg);
            CharCliAgentMsg163(m.agent, Point(m.x, m.y, m.plane), m.value[0], m.value[1], m.value[2]);
            break;
        }
        case 165: CharCliAgentSetProfessionsView(w3.value[0], w3.value[1], w3.value[2]); break;
        case 166: CharCliAgentMsg166(w3.value[0], w3.value[1], w3.value[2]); break;
        case 167: {
            const MsgSound& m = As<MsgSound>(msg);
            CharCliSound3d(m.x, m.y, m.plane, m.fileId);
            break;
        }
        case 168: CharCliAgentPlayFile(w2.value[0], w2.value[1]); break;
        case 189: CharCliAgentLookRefresh(w.value); break;
        case 239:
        case 240: CharCliAgentServerFlagsSet(w2.value[0], w2.value[1], msgId == 240); break;
        case 251: CharCliEffectMonitorSet(w2.value[0], w2.value[1]); break;

        // Service data.
        case 131:
        case 214:
        case 215:
        case 248: {
            // Counted arrays of 16, 8, 4 and 16 words: the count is within its room.
            const MsgWordArray<16>& m = As<MsgWordArray<16>>(msg);
            CharCliAccumAppend(msgId == 215 || msgId == 248, m.count, m.words);
            break;
        }
        case 223: {
            const MsgWhichArray& m = As<MsgWhichArray>(msg);
            CharCliAccumAppend(m.which, m.count, m.words);
            break;
        }
        case 195: CharCliServiceAgentSet(w.value); break;
        case 194: CharCliServiceOffer(w2.value[0], w2.value[1]); break;
        case 196: CharCliServiceOfferList(As<MsgKindText>(msg).kind, As<MsgKindText>(msg).text); break;
        case 197: CharCliTransactionResult(w2.value[0], w2.value[1]); break;
        case 198: {
            const MsgKindValues& m = As<MsgKindValues>(msg);
            CharCliServiceOfferValues(m.kind, m.value, m.count, m.values);
            break;
        }
        case 199: CharCliServiceOfferWords(w3.value[0], 2, w3.value + 1); break;
        case 200: CharCliServiceOfferWords(w2.value[0], 1, w2.value + 1); break;
        case 201: CharCliServiceOfferScaled(w2.value[0], Float(w2.value[1])); break;
        case 202: CharCliServiceSkillList(w.value); break;
        case 203: CharCliTransactionDone(w.value); break;
        case 204: {
            const MsgWords4& m = As<MsgWords4>(msg);
            CharCliServiceTradeQuote(m.value[0], m.value[1], m.value[2], m.value[3]);
            break;
        }
        case 205: CharCliUnlockItemValue(w2.value[0], w2.value[1]); break;
        case 246: CharCliTradeQuoteReply(w2.value[0], w2.value[1]); break;
        case 119: {
            const MsgHeroOffer& m = As<MsgHeroOffer>(msg);
            CharCliHeroOffer(m.value, m.count, m.entries);
            break;
        }
        case 132: CharCliAccumDeliver0(w.value); break;
        case 133: CharCliAccumDeliverPairs(w.value); break;
        case 224: CharCliAccumDeliverBoth(w.value); break;
        case 211: CharCliSkillCaptureLists(); break;
        case 190: {
            const MsgWordArray<64>& m = As<MsgWordArray<64>>(msg);
            CharCliScoreValuesAppend(m.count, m.words);
            break;
        }
        case 192: CharCliScoreSetAllFromValues(w2.value[0], w2.value[1]); break;
        case 193: CharCliScoreAddSliceFromValues(w2.value[0], w2.value[1]); break;
        case 212: CharCliSkillCaptureEnd(); break;
        default:  return false;
    }
    return true;
}

// ---- Shared helpers ---------------------------------------------------------------------

const wchar_t* ICharCli::CodedOrEmpty(const wchar_t* text) {
    if (!text || !*text)
        return L"";
    return TextValidateCoded(text) ? text : L"";
}

void ICharCli::UiBroadcast(uint32_t msgId, const void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); }

void ICharCli::GameSend(uint32_t bytes, const void* msg) { Links().gameSend(bytes, msg); }

bool ICharCli::ControlledExists() {
    AgentId agent = CharCliAgentGetControlled();
    AgentDef def = 0;
    void* object = nullptr;
    return agent && AgentGetObject(agent, &def, &object) && def == VX_AGENTDEF_CHAR;
}

bool ICharCli::ControlledAlive() {
    return ControlledExists() && !(CharCliAgentGetServerFlags(CharCliAgentGetControlled()) & CHAR_SERVER_FLAG_DEAD);
}

void ICharCli::WorldReset(CharCliWorld* world) {
    world->accumIntList[0].Free();
    world->accumIntList[1].Free();
    world->scoreValues.Free();
    QuestReset(world);
    MapReset(world);
    StatReset(world);
    TextReset(world);
    ValueReset(world);
}

// ---- Score values and small getters ---------------------------------------------------------

void CharCliScoreValuesAppend(unsigned count, const uint32_t* values) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    if (count > CHAR_SCORE_VALUES_MAX - list.Count()) {
        LogMsg(LOG_WARNING, "CharCliScoreValuesAppend: more than %u values; %u refused", CHAR_SCORE_VALUES_MAX, count);
        return;
    }
    list.AddRange(values, count);
}

void CharCliScoreSetAllFromValues(uint32_t sliceCount, uint32_t teamMask) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    Links().scoreSetAll(sliceCount, teamMask, list.Count(), list.Ptr());
    UiBroadcast(UI_MSG_SCORE_HISTORY_RESET, nullptr);
    list.Free();
}

void CharCliScoreAddSliceFromValues(uint32_t timeSlice, uint32_t teamMask) {
    TArray<uint32_t>& list = Ctx()->world.scoreValues;
    UiMsgWord payload = { Links().scoreAddSlice(timeSlice, teamMask, list.Count(), list.Ptr()) };
    UiBroadcast(UI_MSG_SCORE_SLICE_ADDED, &payload);
    list.Clear();
}
