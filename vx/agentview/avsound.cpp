// Agent sounds and the danger music: view events (a footstep, a hit, a hurt
// cry, a projectile passing) become 3-D sounds at the agent, chosen from the
// model's own sound lists or from fixed tables; and the music director that
// scans the fighting around the camera once a second and switches the music
// between its calm and its danger state.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "vx/const/tool/constcomposite.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

constexpr uint32_t PLAY_NO_HANDLE = 0x41;  // type 1, no handle
constexpr uint32_t PLAY_HANDLE = 0x1;
constexpr uint32_t PLAY_OWN = 0x2000;     // the player's own character
// Four slots of this length give a hit window of at most six seconds.
constexpr float    SLOT_SECONDS = 1.5f;
constexpr uint32_t SLOTS = 4;
constexpr uint32_t CROWD_TOTAL = 16;
constexpr uint32_t HIT_TYPES = 15;
// Twelve tile types with 20 keys each.
constexpr uint32_t FOOTSTEP_KEYS = 240;

// Hit sounds by hit sound type 1..7 and the struck material's bit 0..9.
const uint32_t s_hitFile[7][10] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// A 0 means there is no crowd sound for that hit type; the entries not listed are 0 as well.
const uint32_t s_crowdFile[HIT_TYPES] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
// Used for hit types 8 to 14. The zeros for the lower types mean silence when their material bit
// is outside the table above.
const uint32_t s_defaultFile[HIT_TYPES] = {0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742,
                                           111860};
const uint32_t s_eventKey[6] = {0x300F0AA8, 0xC0933155, 0x9D240AA8, 0x4FA575C2, 0x7F99CF5D, 0x3282286F};
// Two keys for each material bit, in order of preference: the second is tried only if the model
// has no file for the first.
const uint32_t s_materialKey[10][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D},
};
constexpr uint32_t MATERIAL_FALLBACK_KEY = 0x371374D6;
// Rows are sound sets, and the columns match s_foleyBits by position, so the two tables must
// change together.
const uint32_t s_foleyFile[2][4] = {{230139, 230040, 230106, 230073}, {230128, 230029, 230095, 230062}};
const uint32_t s_foleyBits[4] = {0x20, 0x02, 0x200, 0x40};

// The slots form a ring of hit counts that starts at oldest, and total is kept equal to their sum.
// That way AvSoundPlayHit reads the recent number of hits without adding up.
struct SoundState {
    TArray<const wchar_t*> files;  // scratch of one pick
    uint32_t slots[SLOTS] = {};
    uint32_t oldest = 0;
    double   oldestStart = 0.0;
    uint32_t total = 0;
};

SoundState& S() {
    static SoundState s_state;
    return s_state;
}

uint32_t Flags(uint32_t base, bool own) { return own ? base | PLAY_OWN : base; }

void PlayId(uint32_t fileId, uint32_t flags, const Vec3& position, float scale) {
    const AvFileName name = AvFileOfId(fileId);
    LinksGet<AvFxOps>().sndPlay3d(name.text, flags, position, scale);
}

// Plays a file with a handle, sets its script variables, and lets it go.
void PlayScripted(const wchar_t* file, bool own, const Vec3& position, float scale, uint32_t count,
                  const uint32_t (*vars)[2]) {
    const AvFxOps& o = LinksGet<AvFxOps>();
    HSound sound = o.sndPlay3d(file, Flags(PLAY_HANDLE, own), position, scale);
    // Without a handle there is nothing to set variables on or to close.
    if (!sound)
        return;
    for (uint32_t i = 0; i < count; ++i)
        o.sndSetScriptVar(sound, vars[i][0], vars[i][1]);
    o.sndDetach(sound);
    o.sndClose(sound);
}

// Counts a hit in the slot for the current time, after dropping the slots that have left the
// window.
void HitWindowAdd() {
    SoundState& s = S();
    const double now = AvTriggerClock();
    // After 12 seconds the whole window is out of date, so it starts anew. This also keeps n below
    // 8 further down.
    if (now - s.oldestStart >= SLOT_SECONDS * 8) {
        memset(s.slots, 0, sizeof(s.slots));
        s.total = 0;
        s.oldest = 0;
        s.oldestStart = now;
        ++s.slots[s.oldest];
        ++s.total;
        return;
    }
    // Whole slots since the window's start. With a start of 0 and a clock of 7 seconds n is 4, so
    // one slot is dropped, the start moves to 1.5 and n becomes 3, the newest slot.
    uint32_t n = (uint32_t)floor((now - s.oldestStart) / SLOT_SECONDS);
    while (n > SLOTS - 1) {
        s.total -= s.slots[s.oldest];
        s.slots[s.oldest] = 0;
        s.oldestStart += SLOT_SECONDS;
        s.oldest = (s.oldest + 1) % SLOTS;
        --n;
    }
    ++s.slots[(s.oldest + n) % SLOTS];
    ++s.total;
}

}  // namespace

void AvSoundInitialize() {
    SoundState& s = S();
    memset(s.slots, 0, sizeof(s.slots));
    s.oldest = 0;
    s.oldestStart = AvTriggerClock();
    s.total = 0;
}

void AvSoundDestroy() { S().files.Free(); }

// Computes the key instead of storing 240 of them. Index 25 is tile 1 and position 5, which gives
// 0xD51A in the high half and 0x7425 + 2 * 0x211 + 0x8A = 0x78D1 in the low half. Index 225 gives
// the same key, because tile 11 is read as 1.
uint32_t AvSoundFootstepKey(uint32_t index) {
    // Keys of one tile type share their high half; tile type 12 uses 2's.
    uint32_t tile = index / 20;
    if (tile == 11)
        tile = 1;
    const uint32_t within = index % 20;
    return ((0xD519u + tile) << 16) | (0x7425u + within / 2 * 0x211u + within % 2 * 0x8Au);
}

// Copies one of the model's files for the key, chosen at random. On failure the buffer is left as
// it was, so a caller can go on to try another key.
bool AvSoundPickFile(HModel model, uint32_t key, wchar_t file[AV_FILE_CHARS]) {
    SoundState& s = S();
    // The list is shared scratch, so each way out has to leave it empty for the next call.
    ASSERT_TEXT(!s.files.Count(), "!s_reusableFileArray.Count()");
    s.files.Clear();
    if (!model)
        return false;
    ModelGetSoundFiles(model, key, &s.files);
    const uint32_t n = s.files.Count();
    bool found = false;
    if (n) {
        // A single file takes no random number.
        const wchar_t* pick = s.files[n == 1 ? 0 : RandomGet() % n];
        wcsncpy(file, pick, AV_FILE_CHARS - 1);
        // A name that fills the buffer gets no terminator from wcsncpy.
        file[AV_FILE_CHARS - 1] = 0;
        found = true;
    }
    s.files.Clear();
    return found;
}

void AvSoundPlayFile(const wchar_t* file, const Vec3& position, bool own) {
    if (file && *file)
        LinksGet<AvFxOps>().sndPlay3d(file, Flags(PLAY_NO_HANDLE, own), position, 0.0f);
}

void AvSoundPlayEffect(uint32_t effect, const Vec3& position, bool own) {
    if (NEVER(effect >= SOUND_EFFECTS))
        return;
    PlayId(230194, Flags(PLAY_NO_HANDLE, own), position, 0.0f);
}

void AvSoundPlayEvent(HModel model, uint32_t event, const Vec3& position, bool own) {
    wchar_t file[AV_FILE_CHARS];
    // An unknown event, a missing model or a model without such a sound all end in silence.
    if (event < 6 && AvSoundPickFile(model, s_eventKey[event], file))
        AvSoundPlayFile(file, position, own);
}

void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t tileType, const Vec3& position,
                         bool own) {
    if (NEVER(!tileType))
        return;
    if (!profession)
        profession = 2;
    // Tile types and professions count from 1, and profession 0 is played as 2. Tile type 2,
    // profession 3 and foot 1 give 20 + 4 + 1 = 25.
    const uint32_t index = (tileType - 1) * 20 + (profession - 1) * 2 + foot;
    if (index >= FOOTSTEP_KEYS)
        return;
    wchar_t file[AV_FILE_CHARS];
    if (AvSoundPickFile(model, AvSoundFootstepKey(index), file))
        AvSoundPlayFile(file, position, own);
}

void AvSoundPlayFoley(uint32_t soundSet, uint32_t materialMask, const Vec3& position, bool own) {
    const int quality = LinksGet<AvFxOps>().sndGetQuality();
    // At quality 1 only the player's own character is heard; from 2 on the others are too.
    if (quality < 1 || (!own && quality < 2) || soundSet > 1)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        // The order of s_foleyBits is the priority, and one sound at most is played: a mask of
        // 0x60 plays the first column.
        if (materialMask & s_foleyBits[i]) {
            PlayId(s_foleyFile[soundSet][i], Flags(PLAY_NO_HANDLE, own), position, 0.0f);
            return;
        }
    }
}

void AvSoundPlayHit(HModel attacker, uint32_t hitType, uint32_t materialMask, const Vec3& position,
                    float distanceScale, bool scriptFlag1, bool scriptFlag2, bool own) {
    // Comes before all the early returns, so a hit that stays silent still counts towards the
    // crowd.
    HitWindowAdd();
    if (hitType >= HIT_TYPES)
        hitType = 3;
    // From 16 hits in the window on, about one hit in six also plays a crowd sound. The random
    // number is drawn last, only when the other conditions hold.
    if (S().total >= CROWD_TOTAL && s_crowdFile[hitType] && RandomGet() % 6 == 0)
        PlayId(s_crowdFile[hitType], PLAY_NO_HANDLE, position, distanceScale);
    if (NEVER(!materialMask))
        return;
    // One set bit, chosen uniformly.
    uint32_t mask = materialMask;
    // Clearing the lowest set bit r times, with r below the count, leaves at least one bit. For
    // the mask 1011 in binary and r = 2, bits 0 and 1 go and bit 3 is chosen.
    const uint32_t count = (uint32_t)__builtin_popcount(mask);
    if (count > 1)
        for (uint32_t r = RandomGet() % count; r; --r)
            mask &= mask - 1;
    const uint32_t bit = mask & (0u - mask);
    // The bit is never 0 here, which __builtin_ctz requires. Its index can be 10 or more, so the
    // table lookups below test it.
    const uint32_t position10 = (uint32_t)__builtin_ctz(bit);
    wchar_t file[AV_FILE_CHARS] = {};
    bool found = false;
    // Type 0 takes the sound from the attacker's own model: first the two material keys, then the
    // general key, and last the fixed file of hit type 3.
    if (hitType == 0) {
        if (position10 < 10)
            found = AvSoundPickFile(attacker, s_materialKey[position10][0], file) ||
                    AvSoundPickFile(attacker, s_materialKey[position10][1], file);
        found = found || AvSoundPickFile(attacker, MATERIAL_FALLBACK_KEY, file);
        if (!found && position10 < 10) {
            wcscpy(file, AvFileOfId(s_hitFile[2][position10]).text);
            found = true;
        }
    } else {
        // Types 1 to 7 choose by material, the higher ones have a single file whatever the
        // material. An id of 0 plays nothing.
        const uint32_t id = hitType <= 7 && position10 < 10 ? s_hitFile[hitType - 1][position10] : s_defaultFile[hitType];
        if (id) {
            wcscpy(file, AvFileOfId(id).text);
            found = true;
        }
    }
    if (!found)
        return;
    // Only the flags that are set take an entry, so n is 0, 1 or 2 and the entries have no gap.
    uint32_t vars[2][2];
    uint32_t n = 0;
    if (scriptFlag1) {
        vars[n][0] = 0xD2064289;
        vars[n++][1] = 1;
    }
    if (scriptFlag2) {
        vars[n][0] = 0xD204D98E;
        vars[n++][1] = 1;
    }
    PlayScripted(file, own, position, distanceScale, n, vars);
}

// The named results are all 8 or above, so in AvSoundPlayHit they select a fixed file regardless
// of material. Everything else becomes 3 and is chosen by material.
uint32_t AvSoundHitType(uint32_t damageType) {
    switch (damageType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7: return 10;
    case 8: return 14;
    case 11: return 11;
    case 13: return 10;
    default: return 3;
    }
}

void AvSoundPlayFlyby(float flightTime, const Vec3& launch, const Vec3& end, bool own) {
    // The sound is placed nine tenths of the way along the flight, close to its end.
    const Vec3 at = {launch.x + 0.9f * (end.x - launch.x), launch.y + 0.9f * (end.y - launch.y),
                     launch.z + 0.9f * (end.z - launch.z)};
    // The script gets the flight time less 0.22 seconds: half a second gives about 280 ms. Short
    // flights, also those under 0.22 seconds, are raised to 100 ms.
    int32_t ms = (int32_t)((flightTime - 0.22f) * 1000.0f);
    if (ms < 100)
        ms = 100;
    const uint32_t vars[1][2] = {{0xF604410C, (uint32_t)ms}};
    PlayScripted(AvFileOfId(301114).text, own, at, 0.0f, 1, vars);
}

void AvSoundPlayStrike(uint32_t weaponSoundType, uint32_t materialMask, uint32_t result, const Vec3& position,
                       bool own) {
    // A mask of 0 has no highest bit: 0 serves.
    const uint32_t vars[3][2] = {
        {0x590BA63D, weaponSoundType}, {0x590BC47E, result}, {0x590BC668, MathHighBitPos(materialMask)}};
    PlayScripted(AvFileOfId(276806).text, own, position, 0.0f, 3, vars);
}

// ---- the music director ----

namespace {

constexpr uint32_t MUSIC_CALLBACK_KEY = 0x4F262824;
constexpr uint32_t CUE_KINDS = 7;
// Seven kinds with four cues each, so a free entry exists as long as the kind being added to is
// not full.
constexpr uint32_t CUE_POOL = 28;
constexpr uint32_t CUE_PER_KIND = 4;
constexpr float    CUE_SECONDS = 12.0f;
constexpr float    CALM_SECONDS = 30.0f;
constexpr uint32_t PARTY_FILTER = 0x1F981;
constexpr uint32_t THREAT_FILTER = 0x1F808;

// The expiry is measured on Music::cueClock, which stands still outside the cue states.
struct Cue {
    AgentId  agent;
    uint32_t kind;
    float    expiry;
    bool     used;
};

// A pool entry is marked used exactly while one kind's order list holds its index. CueDrop and
// AvMusicAddCue change both sides together.
struct Music {
    float    tick = 0.0f;
    float    danger = 0.0f;
    bool     dangerOn = false;
    // Seconds since the last AvMusicResetCalm. It starts at the full 30, so danger music cannot
    // begin before the first reset.
    float    calm = CALM_SECONDS;
    float    cueClock = 0.0f;
    Cue      pool[CUE_POOL] = {};
    // Per kind, pool indices oldest first.
    uint8_t  order[CUE_KINDS][CUE_PER_KIND] = {};
    uint32_t count[CUE_KINDS] = {};
};

Music& Mu() {
    static Music s_music;
    return s_music;
}

// The entry is freed before the shift, which overwrites its index. Moving the rest down keeps the
// list oldest first.
void CueDrop(uint32_t kind, uint32_t at) {
    Music& m = Mu();
    m.pool[m.order[kind][at]].used = false;
    for (uint32_t i = at + 1; i < m.count[kind]; ++i)
        m.order[kind][i - 1] = m.order[kind][i];
    --m.count[kind];
}

void CueClearAll() {
    Music& m = Mu();
    for (Cue& c : m.pool)
        c.used = false;
    memset(m.count, 0, sizeof(m.count));
}

bool CueState(uint32_t state) { return state == 1 || state == 3; }

// Sets the danger to the summed level of nearby threats divided by the party's. The boss flag is
// only ever raised here, so the caller has to clear it beforehand.
void Scan(bool* boss) {
    Music& m = Mu();
    uint32_t party = 0, threat = 0;
    const Vec3 eye = AvGetCameraEye();
    for (uint32_t id = 0; id < ManagerGetViewCount(); ++id) {
        CCharAgent* view = (CCharAgent*)ManagerFindCharAgent(id);
        if (!view || !id)
            continue;
        float priority;
        // An unknown level counts as 0 rather than as its marker value.
        const uint32_t level = view->m_dataVisible.level == AV_CHAR_LEVEL_NONE ? 0 : view->m_dataVisible.level;
        if ((view->m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER) && view->MatchesFilter(PARTY_FILTER, &priority))
            party += level;
        if (!view->MatchesFilter(THREAT_FILTER, &priority))
            continue;
        const Vec3& p = view->GetPosition();
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
        if (distance >= 2400.0f)
            continue;
        uint32_t add = level;
        // The factor is applied before the integer division: a glowing threat of level 20 at 1500
        // units adds 80 / 3 = 26.
        if (view->m_viewFlags & AV_CHAR_FLAG_GLOW) {
            add *= 4;
            *boss = true;
        }
        if (distance > 1200.0f)
            add /= 3;
        threat += add;
    }
    // Dividing by at least 1 covers a party sum of 0. A threat of 26 against a party of 60 gives
    // 0.43, not enough to start the danger music.
    m.danger = (float)threat / (float)(party <= 1 ? 1 : party);
}

}  // namespace

void AvMusicInitialize() {
    Music& m = Mu();
    m.tick = 0.0f;
    m.danger = 0.0f;
    m.dangerOn = false;
    m.calm = CALM_SECONDS;
    m.cueClock = 0.0f;
    CueClearAll();
    LinksGet<AvFxOps>().sndRegisterCallback(AvMusicCallback, MUSIC_CALLBACK_KEY, 0);
}

void AvMusicDestroy() {
    // The same key that AvMusicInitialize registered with.
    LinksGet<AvFxOps>().sndUnregisterCallback(MUSIC_CALLBACK_KEY);
    CueClearAll();
}

float AvMusicGetDanger() { return Mu().danger; }
bool  AvMusicIsDangerOn() { return Mu().dangerOn; }
uint32_t AvMusicCueCount(uint32_t kind) { return kind < CUE_KINDS ? Mu().count[kind] : 0; }
// Opens the 30 seconds in which AvMusicUpdate may turn the danger on.
void  AvMusicResetCalm() { Mu().calm = 0.0f; }

void AvMusicUpdate(float elapsed) {
    Music& m = Mu();
    const AvFxOps& o = LinksGet<AvFxOps>();
    bool boss = false;
    m.tick += elapsed;
    // On this map kind nothing is scanned, and the danger is held at 0.
    if (MapKind() == 0) {
        m.danger = 0.0f;
    } else if (m.tick >= 1.0f) {
        m.tick = 0.0f;
        Scan(&boss);
    }
    m.calm += elapsed;
    const bool alert = ManagerIsAlert();
    // The limits for on and off lie apart, so the music does not flicker. It starts at 0.5 while
    // alert and ends at 0.1 once 5 seconds have passed since the last reset; in between it keeps
    // its state. Without an alert it also ends after 30 seconds.
    if (m.dangerOn) {
        if ((!alert && m.calm >= CALM_SECONDS) || (m.danger <= 0.1f && m.calm >= 5.0f))
            m.dangerOn = false;
    } else if (alert && m.calm < CALM_SECONDS && m.danger >= 0.5f) {
        m.dangerOn = true;
    }
    const uint32_t state = o.sndGetMusicVar();
    // Switches only from the opposite state, 0 or 2, so music in any other state is not
    // interrupted.
    if (m.dangerOn && state == 0) {
        o.sndSetVariable(0xCCBDD8BD, 0);
        o.sndSetVariable(0x44F40CE5, 0);
        o.sndSetMusicState(2, 0);
    } else if (!m.dangerOn && state == 2) {
        o.sndSetVariable(0xCCBDD8BD, boss ? 1 : 0);
        o.sndSetVariable(0x44F40CE5, m.danger >= 1.5f ? 1 : 0);
        o.sndSetMusicState(0, 0);
    }
    o.sndSetVariable(0x8F249BB0, m.dangerOn ? 1 : 0);

    // Read again because the switch above may have changed the state.
    const uint32_t now = o.sndGetMusicVar();
    if (CueState(now)) {
        m.cueClock += elapsed;
        // All cues last the same 12 seconds on a clock that only runs forward, so the oldest of a
        // kind expires first and checking the front of the list is enough.
        for (uint32_t k = 0; k < CUE_KINDS; ++k)
            while (m.count[k] && m.pool[m.order[k][0]].expiry <= m.cueClock)
                CueDrop(k, 0);
    } else {
        bool any = false;
        for (uint32_t k = 2; k < CUE_KINDS; ++k)
            any = any || m.count[k];
        if (any)
            CueClearAll();
    }
}

void AvMusicPlayCue(uint32_t cue) {
    if (cue >= CONST_MUSIC)
        return;
    uint32_t state, key;
    ConstMusicGet(cue, &state, &key);
    LinksGet<AvFxOps>().sndSetMusicState(state, key);
}

// Can end the danger music earlier than AvMusicUpdate does: it accepts a danger of 0.2 and asks
// neither for the alert nor for the calm time.
void AvMusicCallback(uintptr_t) {
    Music& m = Mu();
    const AvFxOps& o = LinksGet<AvFxOps>();
    if (m.dangerOn && o.sndGetMusicVar() == 2 && m.danger <= 0.2f) {
        m.dangerOn = false;
        o.sndSetMusicState(0, 0);
    }
}

// Stops at the first match, which is sufficient because AvMusicAddCue removes an agent's old cue
// before adding a new one.
void AvMusicRemoveCue(AgentId agent) {
    Music& m = Mu();
    for (uint32_t k = 0; k < CUE_KINDS; ++k)
        for (uint32_t i = 0; i < m.count[k]; ++i)
            if (m.pool[m.order[k][i]].agent == agent) {
                CueDrop(k, i);
                return;
            }
}

void AvMusicAddCue(AgentId agent, const Vec3& position, uint32_t key) {
    Music& m = Mu();
    // Outside the cue states the clock stands still, so a cue added then would not expire.
    if (!CueState(LinksGet<AvFxOps>().sndGetMusicVar()))
        return;
    uint32_t kind;
    // Two keys share kind 2; unknown keys are ignored.
    switch (key) {
    case 0x363540B9: kind = 0; break;
    case 0x303BDCAA: kind = 1; break;
    case 0x31939CBB:
    case 0x43394F1D: kind = 2; break;
    case 0x36B83630: kind = 3; break;
    case 0x31D95054: kind = 4; break;
    case 0xBD7C136B: kind = 5; break;
    case 0x9D210D0E: kind = 6; break;
    default: return;
    }
    const Vec3 eye = AvGetCameraEye();
    const float dx = position.x - eye.x, dy = position.y - eye.y, dz = position.z - eye.z;
    // Compares squares, which saves the root. Cues more than 1800 units from the camera are
    // dropped.
    if (dx * dx + dy * dy + dz * dz > 1800.0f * 1800.0f)
        return;
    // A full kind gives up its oldest cue, which keeps the write into the order list below in
    // bounds.
    if (m.count[kind] == CUE_PER_KIND)
        CueDrop(kind, 0);
    AvMusicRemoveCue(agent);
    for (uint32_t i = 0; i < CUE_POOL; ++i) {
        if (m.pool[i].used)
            continue;
        // With the cue clock at 3 the cue expires at 15.
        m.pool[i] = {agent, kind, m.cueClock + CUE_SECONDS, true};
        m.order[kind][m.count[kind]++] = (uint8_t)i;
        return;
    }
}
