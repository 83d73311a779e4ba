// The cinematic script: its bytes parsed into statements by scene, its
// tokens, and the player that turns a scheduled scene into camera keyframes
// and timed actions and runs the actions as the script clock passes them.
#include "vx/cinematic/cli/ciclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

#include <math.h>
#include <string.h>

// ScriptText casts the text buffer to wchar_t and counts its offset in those units. With a
// four-byte wchar_t an offset would land at twice the intended distance.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "script strings are UTF-16 units");

using namespace ICinematicCli;

namespace {

constexpr TextId CINE_TEXT_SPEAKER_LINE = 754;
// How long a speaker's line stays up, both when it is shown at once and when the sound callback
// shows it later. Plain subtitles of kind 34 bring their own duration.
constexpr uint32_t CINE_SUBTITLE_MS = 10000;

// Statement slots are 32-bit words, and some hold the bits of a float: 0x3F800000 gives 1.0. Going
// through memcpy avoids the aliasing trouble of a pointer cast.
float Float(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Slots as used here: 0 is the kind, 1 the repeat group, 2 the scene, 3 the time, and the operands
// begin at 4. The time is in seconds from the moment the scene, or the repeat, starts.
float StatementTime(const CinematicStatement& s) { return Float(s.slot[3]); }

// Fade colours of kinds 12 and 86: {R, G, B, A, mode}.
const uint8_t s_colorPresets[10][5] = {
    { 0, 0, 0, 255, 7 },      { 0, 24, 3, 140, 7 },   { 0, 0, 0, 85, 7 },      { 40, 140, 255, 35, 4 },
    { 0, 5, 30, 70, 7 },      { 255, 85, 0, 20, 4 },  { 240, 0, 80, 90, 4 },   { 94, 38, 18, 255, 7 },
    { 255, 255, 255, 240, 4 }, { 255, 255, 255, 255, 4 },
};

// Sound type of each sound category of kind 13.
const unsigned s_categoryType[CINE_SOUND_CATEGORIES] = { 0, 1, 3, 4 };

// Kinds that become timed actions when their scene is scheduled.
bool IsActionKind(uint32_t kind) {
    // A new kind needs an entry here and a case in RunAction: without the first, ScriptSchedule
    // passes over it silently, and without the second it is queued and then does nothing.
    switch (kind) {
        case 1: case 27: case 28: case 34: case 37: case 40: case 41: case 44: case 76: case 89: case 90: return true;
        default:
            return (kind >= 10 && kind <= 22) || (kind >= 50 && kind <= 58) || (kind >= 82 && kind <= 86);
    }
}

// Kinds a repeat schedules again.
bool IsRepeatKind(uint32_t kind) {
    // Repeat inserts without asking IsActionKind, so what is listed here must be an action kind as
    // well. Kind 90 is included, which lets a repeat schedule its own next pass.
    switch (kind) {
        case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51: case 76: case 89: case 90:
            return true;
        default: return kind >= 54 && kind <= 58;
    }
}

// Works in three passes: decode the bytes into statements and positions, derive the statement
// range of each scene, then index the statements by repeat group. A decoding failure ends only the
// first pass, so what was read before it is still indexed and can be scheduled, with parseFailed
// set.
void Parse(CinematicScript* script, const uint8_t* data, uint32_t size) {
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    if (size < 1) {
        LogMsg(LOG_WARNING, "Invalid cinematic script received");
        script->parseFailed = true;
        return;
    }
    // The first byte is not part of a statement. Reduced to 0 or 1, it tells the decoder how to
    // read the statements that follow.
    int withGroup = *cursor++ != 0;
    while (cursor < end) {
        CinematicStatement s;
        // An unknown kind byte or a statement cut short ends the script.
        if (!CineStatementDecode(withGroup, &cursor, end, &s, &script->text)) {
            LogMsg(LOG_WARNING, "Invalid cinematic script received");
            script->parseFailed = true;
            break;
        }
        uint32_t kind = s.slot[0];
        // These two kinds define a named point instead of something to play. They are consumed
        // here and never reach the statement list, so their scene and time have no effect.
        if (kind == 8 || kind == 9) {
            CinePositionToken token = { s.slot[4], { Float(s.slot[5]), Float(s.slot[6]), Float(s.slot[7]) } };
            // Kind 9 ignores the height in the script and takes the terrain's. It is asked once,
            // during parsing, so later terrain changes do not move the point.
            if (kind == 9)
                token.point.z = LinksGet<CinematicCliLinks>().mapGetAltitude(token.point.x, token.point.y);
            CinePositionToken* known = nullptr;
            for (CinePositionToken& p : script->positions)
                if (p.token == token.token)
                    known = &p;
            // A token defined twice keeps only its last point, so the lookup by token finds a
            // single entry.
            if (known)
                *known = token;
            else
                script->positions.Add(token);
            continue;
        }
        script->statements.Add(s);
        uint32_t scene = s.slot[2];  // a byte: at most 256 scenes
        // Scene numbers may skip values. With 2 scenes known and a statement of scene 5, the list
        // grows to 6 and entries 2 to 5 are zeroed; a scene without statements thus has count 0
        // and schedules nothing from the script.
        if (scene >= script->scenes.Count()) {
            unsigned count = script->scenes.Count();
            script->scenes.SetCount(scene + 1);
            memset(script->scenes.Ptr() + count, 0, (scene + 1 - count) * sizeof(CineScene));
        }
    }
    // Each run of one scene's statements names that scene's range; a later
    // run replaces an earlier one.
    const TArray<CinematicStatement>& statements = script->statements;
    // Scenes 2, 2, 3, 2 in script order give scene 2 first the range {0, 2}, then scene 3 {2, 1},
    // and finally scene 2 {3, 1}: its first two statements are no longer reached by scheduling,
    // though a repeat can still find them by group.
    for (unsigned i = 0; i < statements.Count();) {
        unsigned first = i;
        uint32_t scene = statements[i].slot[2];
        while (i < statements.Count() && statements[i].slot[2] == scene)
            ++i;
        script->scenes[scene] = { first, i - first };
    }
    // Statements by repeat group, in script order within a group.
    uint32_t counts[CINE_GROUPS] = {};
    // A counting sort. Groups 0, 2, 0 give counts of 2 for group 0 and 1 for group 2, groupStart
    // begins 0, 2, 2, 3, and groupOrder becomes 0, 2, 1. The mask keeps the index inside the array
    // and needs CINE_GROUPS to be a power of two.
    for (const CinematicStatement& s : statements)
        ++counts[s.slot[1] & (CINE_GROUPS - 1)];
    // Group g owns the entries from groupStart[g] up to but not including groupStart[g + 1], so
    // the array needs one element more than there are groups.
    script->groupStart[0] = 0;
    for (unsigned g = 0; g < CINE_GROUPS; ++g)
        script->groupStart[g + 1] = script->groupStart[g] + counts[g];
    // A moving write position per group. It is a copy because groupStart must keep its values for
    // Repeat.
    uint32_t fill[CINE_GROUPS];
    memcpy(fill, script->groupStart, sizeof(fill));
    script->groupOrder.SetCount(statements.Count());
    for (unsigned i = 0; i < statements.Count(); ++i)
        script->groupOrder[fill[statements[i].slot[1] & (CINE_GROUPS - 1)]++] = i;
}

// Shows the line that kind 41 stored in the context. The line is left in place afterwards, so a
// second call broadcasts it again.
void SoundCallback(uintptr_t) {
    CinematicCliContext* context = Ctx();
    if (context->pendingLine.IsEmpty())
        return;
    UiMsgCinematicSubtitle ui = { context->pendingLine.Ptr(), CINE_SUBTITLE_MS };
    UiMsgBroadcast<UI_MSG_CINEMATIC_SUBTITLE>(&ui);
}

// The agent of a bound character token, 0 when unbound.
AgentId CharAgent(const CinematicScript* script, uint32_t token) {
    // A token bound to agent 0 looks the same as an unbound one. The callers in RunAction test for
    // 0 and skip the action.
    const CineCharBinding* binding = ScriptFindChar(script, token);
    return binding ? binding->agent : 0;
}

// An agent takes precedence over a position, and with neither the sound plays unplaced. The volume
// is in percent. A sound that did start is recorded in the script, which is how ScriptDestroy can
// end it.
void PlaySound(CinematicScript* script, uint32_t fileId, uint32_t volume, uint32_t flags, AgentId agent,
               const Vec3* position, bool attach) {
    // File id 0 is passed over quietly; another id without a path is worth a warning.
    if (!FileIdHasPath(fileId)) {
        if (fileId)
            LogMsg(LOG_WARNING, "Cinematic: sound file id %#x names no file", fileId);
        return;
    }
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    flags |= 0x2000;
    // Only an agent's sound with neither of the two low bits set gets the extra bit: kind 19
    // passes 4 and ends up with 0x12004, while kind 15 passes 1 and stays at 0x2001.
    if (agent && !(flags & 3))
        flags |= 0x10000;
    Vec3 at;
    bool placed = false;
    if (agent) {
        // When the agent is gone the sound is dropped, not played without a place.
        if (!links.avValidate(agent))
            return;
        links.avGetPosition(agent, &at);
        placed = true;
    } else if (position) {
        at = *position;
        placed = true;
    }
    HSound sound = placed ? links.sndPlay3d(fileId, flags, at) : links.sndPlay(fileId, flags);
    if (!sound)
        return;
    // A volume of 100 or more leaves the sound as it started; 50 sets 0.5.
    if (volume < 100)
        links.sndSetVolume(sound, (float)volume / 100.0f);
    // The script keeps the handle until ScriptDestroy stops it, since the stop link is also what
    // closes it.
    script->sounds.Add(sound);
    if (attach && agent) {
        links.avAttachSound(agent, sound);
        bool known = false;
        // An agent is listed once however many sounds it was given, so ScriptDestroy releases it
        // once.
        for (AgentId a : script->soundChars)
            known |= a == agent;
        if (!known)
            script->soundChars.Add(agent);
    }
}

// The preset's bytes are packed as alpha, red, green, blue: preset 1 gives 0x8C001803 with mode 7.
// An index of 10 or more falls back to opaque black in mode 7, which equals preset 0.
void FadeOut(float seconds, uint32_t preset) {
    uint32_t argb = 0xFF000000, mode = 7;
    if (preset < 10) {
        const uint8_t* c = s_colorPresets[preset];
        argb = (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
        mode = c[4];
    }
    UiMsgCinematicFadeOut ui = { seconds, argb, mode };
    UiMsgBroadcast<UI_MSG_CINEMATIC_FADE_OUT>(&ui);
}

// A speaker's line: text 754 with the speaker's name and the line.
const wchar_t* SpeakerLine(const CinematicScript* script, uint32_t token, uint32_t textOffset) {
    // An unbound token yields an empty name, not a null one. The result lives in a text buffer
    // that is soon recycled, so a caller who needs it beyond the current frame has to copy it.
    const CineCharBinding* binding = ScriptFindChar(script, token);
    return TextEncodeParams(CINE_TEXT_SPEAKER_LINE, TEXT_PARAM_CODED1, binding ? binding->name : L"",
                            TEXT_PARAM_CODED1 + 1, ScriptText(script, textOffset), 0);
}

// Queues the group's repeatable statements again, timed from this action. If the group holds its
// own kind 90 at 4 seconds with count 3, and the scene began at 0, passes start at 4, 8 and 12;
// the repeat due at 16 carries count 0 and ends the chain.
void Repeat(CinematicScript* script, const CineAction& action) {
    uint32_t count = action.w[0];
    if (!count)
        return;
    uint32_t group = action.group & (CINE_GROUPS - 1);
    // The index covers the whole script, so a group spread over several scenes is repeated in
    // full, whichever scene queued the repeat.
    for (uint32_t i = script->groupStart[group]; i < script->groupStart[group + 1]; ++i) {
        const CinematicStatement& s = script->statements[script->groupOrder[i]];
        if (!IsRepeatKind(s.slot[0]))
            continue;
        CineAction copy = { action.time + StatementTime(s), s.slot[0], s.slot[1], { s.slot[4], s.slot[5], s.slot[6] } };
        // The script's count is replaced by what remains, otherwise a repeat inside its own group
        // would go on forever. The count is at least 1 here, so the subtraction cannot wrap.
        if (copy.kind == 90)
            copy.w[0] = count - 1;
        // Repeats within repeats could double the list each time: past the
        // bound the rest of this repeat is dropped.
        if (!script->actions.Insert(copy, CINE_ACTIONS_MAX)) {
            LOG_AT(LOG_WARNING, "Cinematic repeat of group %u beyond %u actions dropped", group,
                   (unsigned)CINE_ACTIONS_MAX);
            return;
        }
    }
}

// The words w[0] to w[2] are the statement's first three operands, whole numbers that are scaled
// here: 1500 milliseconds become 1.5 seconds and 50 percent becomes 0.5. Where a character token
// is unbound the action is skipped, with a warning only for kind 27.
void RunAction(CinematicScript* script, const CineAction& a) {
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    switch (a.kind) {
        case 1: break;
        case 10: {
            UiMsgCinematicFadeIn ui = { (float)a.w[0] / 1000.0f };
            UiMsgBroadcast<UI_MSG_CINEMATIC_FADE_IN>(&ui);
            break;
        }
        case 11: FadeOut((float)a.w[0] * 0.001f, 0); break;
        case 12: FadeOut((float)a.w[0] * 0.001f, a.w[1]); break;
        case 13: {
            uint32_t category = a.w[0], volume = a.w[1];
            // The category comes from the script and indexes s_categoryType, so it must be checked
            // first. Category 2 at volume 50 sets sound type 3 to 0.5.
            if (category >= CINE_SOUND_CATEGORIES || volume > 100) {
                LOG_AT(LOG_WARNING, "Cinematic sound category %u volume %u out of range", category, volume);
                break;
            }
            links.sndSetTypeScale(s_categoryType[category], (float)volume / 100.0f, a.w[2]);
            script->flags |= CINE_SCRIPT_VOLUME_CHANGED;
            break;
        }
        case 14: PlaySound(script, a.w[0], a.w[1], 1, 0, nullptr, false); break;
        case 16: PlaySound(script, a.w[0], a.w[1], 3, 0, nullptr, false); break;
        case 18: PlaySound(script, a.w[0], a.w[1], 4, 0, nullptr, false); break;
        case 15:
        // Only kind 19 attaches its sound to the agent. Kind 15 merely starts at the agent's
        // position, and its agent is not added to the list of those to release.
        case 19:
            if (AgentId agent = CharAgent(script, a.w[0]))
                PlaySound(script, a.w[1], a.w[2], a.kind == 15 ? 1 : 4, agent, nullptr, a.kind == 19);
            break;
        case 17:
            if (const CinePositionToken* p = ScriptFindPosition(script, a.w[0]))
                PlaySound(script, a.w[1], a.w[2], 1, 0, &p->point, false);
            break;
        case 20: links.mapEnvFade(a.w[0], a.w[1], (float)a.w[2] / 1000.0f); break;
        case 21: {
            UiMsgCinematicValues ui = { (float)a.w[0] * 0.32f, (float)a.w[1] / 1000.0f };
            UiMsgBroadcast<UI_MSG_CAMERA_EFFECT_SET>(&ui);
            break;
        }
        case 22: {
            UiMsgCameraEffect ui = { (float)a.w[0], (float)a.w[1] * 0.01f, (float)a.w[2] / 1000.0f };
            UiMsgBroadcast<UI_MSG_CAMERA_EFFECT_START>(&ui);
            break;
        }
        case 27: {
            AgentId agent = CharAgent(script, a.w[0]);
            // On failure the earlier height offset stays in force; only kind 28 or a valid agent
            // changes it here.
            if (!agent || !links.avValidate(agent)) {
                LOG_AT(LOG_WARNING, "Character token %d invalid agent", (int)a.w[0]);
                break;
            }
            // The offset is the difference from a height of 80: an agent 95 high gives 15, a
            // smaller one of 60 gives -20.
            script->heightOffset = links.avGetHeight(agent) - 80.0f;
            break;
        }
        case 28: script->heightOffset = 0; break;
        case 34: {
            // This duration is written in whole seconds and the message takes milliseconds, so 5
            // becomes 5000.
            UiMsgCinematicSubtitle ui = { ScriptText(script, a.w[0]), a.w[1] * 1000 };
            UiMsgBroadcast<UI_MSG_CINEMATIC_SUBTITLE>(&ui);
            break;
        }
        case 37:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avFadeTo(agent, (float)a.w[1] / 100.0f, a.w[2]);
            break;
        case 40:
        case 41: {
            // Without a bound speaker nothing is shown, and a line stored by an earlier kind 41
            // remains pending.
            if (!CharAgent(script, a.w[0]))
                break;
            if (a.kind == 41) {
                // The line a sound script shows later; copied, the text
                // buffers are recycled every frame.
                const wchar_t* line = SpeakerLine(script, a.w[0], a.w[2]);
                TArray<wchar_t>& pending = Ctx()->pendingLine;
                // The extra unit copies the terminator, which SoundCallback relies on when it
                // passes the array's pointer on as a string.
                pending.Assign(line, StrLen(line) + 1);
            }
            UiMsgCinematicSubtitle ui = { SpeakerLine(script, a.w[0], a.w[1]), CINE_SUBTITLE_MS };
            UiMsgBroadcast<UI_MSG_CINEMATIC_SUBTITLE>(&ui);
            break;
        }
        case 44:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avSetHeldItems(agent, a.w[1]);
            break;
        case 50:
        case 51:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avPlayAnimation(agent, a.w[1], a.kind == 51, 0);
            break;
        case 52:
        case 53:
            // The warning does not stop the action: the animation is still played with offset 0.
            if (!a.w[2])
                LOG_AT(LOG_WARNING, a.kind == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                                 : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avPlayAnimation(agent, a.w[1], a.kind == 53, a.w[2]);
            break;
        case 54:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avStopAnimation(agent);
            break;
        case 55:
        case 58:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avPlaySequence(agent, a.w[1], a.kind == 58);
            break;
        case 56:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avStopSequence(agent, a.w[1]);
            break;
        case 57:
            if (AgentId agent = CharAgent(script, a.w[0]))
                links.avSetSequenceValue(agent, a.w[1], (float)a.w[2] / 100.0f);
            break;
        case 76: {
            UiMsgCinematicTitle ui = { ScriptText(script, a.w[0]), ScriptText(script, a.w[1]), a.w[2] };
            UiMsgBroadcast<UI_MSG_CINEMATIC_TITLE>(&ui);
            break;
        }
        case 82: links.ppRampEffectStrength((float)a.w[0] / 1000.0f); break;
        case 83: links.ppBeginTransition((float)a.w[0] / 100.0f); break;
        case 84: links.ppSetRange((float)a.w[0] / 100.0f, (float)a.w[1] / 100.0f); break;
        case 85: links.ppSetEffectStrength((float)a.w[0] / 1000.0f); break;
        case 86: {
            // The tint wants blue first, so the preset's bytes are reversed: preset 3, {40, 140,
            // 255}, is passed as 255, 140, 40. Its alpha and mode are not used, and an index of 10
            // or more leaves black.
            uint8_t bgr[3] = {};
            if (a.w[2] < 10) {
                const uint8_t* c = s_colorPresets[a.w[2]];
                bgr[0] = c[2];
                bgr[1] = c[1];
                bgr[2] = c[0];
            }
            links.ppSetTint((float)a.w[0] / 100.0f, bgr, (float)a.w[1] / 100.0f);
            break;
        }
        case 89: links.mapTerrainEnableUpdates(a.w[0]); break;
        case 90: Repeat(script, a); break;
        default: break;
    }
}

// A keyframe of a scheduled statement, or a start keyframe of a scene.
void AddKey(CineQueue<CineKeyframe>* queue, const CineKeyframe& key) {
    // The queue sorts by time itself, so keys may be added in whatever order the script has them.
    // When the queue is full the new key is the one lost.
    if (!queue->Insert(key, CINE_ACTIONS_MAX))
        LOG_AT(LOG_WARNING, "Cinematic keyframe of kind %u beyond %u dropped", key.kind, (unsigned)CINE_ACTIONS_MAX);
}

}  // namespace

// Consuming only advances head, which keeps a pop cheap; the storage behind it is reclaimed now
// and then. That can move the remaining items, so a pointer to an item must not be kept across
// this call.
template <class T>
void CineQueue<T>::Pop() {
    if (head >= items.Count())
        return;
    ++head;
    // Drop what was consumed once it is the larger part.
    if (head >= 64 && head * 2 >= items.Count()) {
        // With 100 items and head at 64, the last 36 move to the front and head returns to 0. They
        // are moved as raw bytes, so T must stay trivially copyable.
        unsigned left = items.Count() - head;
        memmove((void*)items.Ptr(), items.Ptr() + head, left * sizeof(T));
        items.SetCount(left);
        head = 0;
    }
}

// Keeps the items that are still waiting sorted by time and returns false, leaving the queue
// unchanged, once the limit is reached.
template <class T>
bool CineQueue<T>::Insert(const T& item, unsigned limit) {
    if (Count() >= limit)
        return false;
    // The search begins at head, so an item that is already overdue becomes the next one instead
    // of landing among those consumed. Equal times go after the existing ones: inserting 2 into 1,
    // 2, 2, 3 yields index 3, which preserves script order among simultaneous items.
    unsigned lo = head, hi = items.Count();
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        if (items[mid].time <= item.time)
            lo = mid + 1;
        else
            hi = mid;
    }
    items.Insert(lo, item);
    return true;
}

// The template bodies are in this source file, so other files can link against them only for the
// types instantiated here.
template struct CineQueue<CineKeyframe>;
template struct CineQueue<CineAction>;

// Also registers the sound callback and sets the sound variable to 1. Both are undone by
// ScriptDestroy, not by ScriptFree.
CinematicScript* ICinematicCli::ScriptCreateEmpty() {
    CinematicScript* script = new CinematicScript();
    LinksGet<CinematicCliLinks>().sndRegisterCallback(SoundCallback, CINE_SOUND_CALLBACK_KEY);
    LinksGet<CinematicCliLinks>().sndSetVariable(CINE_SOUND_VARIABLE, 1);
    return script;
}

// Returns a script even if the bytes were bad. The caller has to look at parseFailed to learn of
// it.
CinematicScript* ICinematicCli::ScriptCreate(const uint8_t* data, uint32_t size) {
    CinematicScript* script = ScriptCreateEmpty();
    Parse(script, data, size);
    return script;
}

// Frees the memory and makes no link call of its own, so it does not stop sounds, restore
// characters or unregister the callback. ScriptDestroy is the one that ends a played script.
void ICinematicCli::ScriptFree(CinematicScript* script) { delete script; }

// Undoes what the script did to its surroundings before freeing it, because the lists of sounds,
// agents and bindings live in the script. A null script is accepted and changes nothing.
void ICinematicCli::ScriptDestroy(CinematicScript* script) {
    if (!script)
        return;
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    for (AgentId agent : script->soundChars)
        links.avReleaseSounds(agent);
    // Gives up the handles PlaySound collected, fading each sound over 500 milliseconds.
    for (HSound sound : script->sounds)
        links.sndStop(sound, 500);
    links.sndSetVariable(CINE_SOUND_VARIABLE, 0);
    links.sndUnregisterCallback(CINE_SOUND_CALLBACK_KEY);
    // The characters the script may have faded: every token it bound.
    for (const CineCharBinding& binding : script->bound)
        if (binding.agent && links.avValidate(binding.agent))
            links.avFadeTo(binding.agent, 1.0f, 0);
    Ctx()->pendingLine.Clear();
    links.ppSetEffectStrength(0);
    // Goes through every sound type, not only those kind 13 can reach, and eases the scale back to
    // 1.
    for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type)
        links.sndSetTypeScale(type, 1.0f, 250);
    delete script;
}

// Binding a known token again replaces its agent and name, which works even when the list is full;
// only a new token can be refused. A longer name is cut to CINE_NAME_CHARS.
void ICinematicCli::ScriptBind(CinematicScript* script, uint32_t token, AgentId agent, const wchar_t* name) {
    CineCharBinding* binding = nullptr;
    for (CineCharBinding& b : script->bound)
        if (b.token == token)
            binding = &b;
    if (!binding) {
        if (script->bound.Count() >= CINE_CHAR_TOKENS_MAX) {
            LogMsg(LOG_WARNING, "Cinematic character token %u beyond %u tokens refused", token,
                   (unsigned)CINE_CHAR_TOKENS_MAX);
            return;
        }
        // The pointer is taken after the add, because growing the list can move its elements.
        binding = &script->bound[script->bound.Add(CineCharBinding())];
        binding->token = token;
    }
    binding->agent = agent;
    StrCopy(binding->name, name, CINE_NAME_CHARS + 1);
}

// The result points into the binding list, so use it before another ScriptBind can move the
// entries.
const CineCharBinding* ICinematicCli::ScriptFindChar(const CinematicScript* script, uint32_t token) {
    for (const CineCharBinding& b : script->bound)
        if (b.token == token)
            return &b;
    return nullptr;
}

const CinePositionToken* ICinematicCli::ScriptFindPosition(const CinematicScript* script, uint32_t token) {
    for (const CinePositionToken& p : script->positions)
        if (p.token == token)
            return &p;
    return nullptr;
}

// The result is never null: an offset past the buffer, or a script without text, gives an empty
// string. Otherwise it points into the script's own buffer and must not outlive the script.
const wchar_t* ICinematicCli::ScriptText(const CinematicScript* script, uint32_t offset) {
    // Offsets come from the parser, always at a string's start.
    if (offset >= script->text.Count())
        return L"";
    return (const wchar_t*)script->text.Ptr() + offset;
}

// Notes each sound type's volume and puts its scale at 1 at once, so that scales left by something
// earlier do not colour the script. The camera's start is taken before the camera is moved to it.
void ICinematicCli::ScriptStart(CinematicScript* script) {
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    script->flags |= CINE_SCRIPT_STARTED;
    for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type) {
        script->savedVolumes[type] = links.sndGetTypeVolume(type);
        links.sndSetTypeScale(type, 1.0f, 0);
    }
    CameraTakeStart(script);
    CameraToStart(script);
}

// Turns the statements of one scene into queued keys and actions, which ScriptStep later consumes.
// A scene the script does not have is ignored before anything changes, clock included.
void ICinematicCli::ScriptSchedule(CinematicScript* script, uint32_t scene) {
    if (scene >= script->scenes.Count())
        return;
    // Scene 1 restarts the clock, and must do so before the current time is read below, so that
    // its statements count from 0. The start field of view is set ahead of CameraToStart so that
    // the constant is in place when it runs.
    if (scene == 1) {
        script->time = 0;
        CameraTakeStart(script);
        script->startFov = CINE_START_FOV;
        CameraToStart(script);
        script->flags |= CINE_SCRIPT_FIRST_SCENE;
    }
    float now = script->time;
    if (scene != 0) {
        // Every scene starts from where the camera is.
        const CineCameraAngle& a = script->angle;
        // These keys go in before the scene's own. Since equal times keep their insertion order, a
        // statement at time 0 sorts behind its start key and not in front of it. Scene 0 adds no
        // such keys.
        AddKey(&script->angleKeys, { now, 23, 0, { a.distance, a.yaw, a.pitch }, a.plane, 0 });
        AddKey(&script->fovKeys, { now, 25, 0, { script->fov, 0, 0 }, 0, 0 });
        AddKey(&script->lookKeys,
               { now, 30, CINE_KEY_PREPARED, { script->lookAt.x, script->lookAt.y, script->lookAt.z }, 0, 0 });
    }
    const CineScene& range = script->scenes[scene];
    for (uint32_t i = range.first; i < range.first + range.count; ++i) {
        const CinematicStatement& s = script->statements[i];
        uint32_t kind = s.slot[0];
        // Script times are relative to the scene: one scheduled at 12.5 with a statement at 2
        // yields 14.5 on the script clock.
        float time = now + StatementTime(s);
        const uint32_t* w = &s.slot[4];
        // Camera kinds are split over three queues, for angle, field of view and look-at, so each
        // can advance on its own. Kinds 23 and 24 carry their flags in the fourth operand, the
        // others in the second, except kind 33, whose flags are fixed here. A kind that is neither
        // a camera key nor an action is passed over.
        switch (kind) {
            case 23: AddKey(&script->angleKeys, { time, 23, KeyAngleFlags(w[3]), { Float(w[0]), Float(w[1]), Float(w[2]) }, 0, 0 }); break;
            case 24: AddKey(&script->angleKeys, { time, 24, KeyAngleFlags(w[3]), {}, 0, 0 }); break;
            case 25: AddKey(&script->fovKeys, { time, 25, KeyFlags(w[1]), { Float(w[0]), 0, 0 }, 0, 0 }); break;
            case 26: AddKey(&script->fovKeys, { time, 26, KeyFlags(w[1]), {}, 0, 0 }); break;
            case 29: AddKey(&script->lookKeys, { time, 29, KeyFlags(w[1]) | CINE_KEY_CHARACTER, {}, w[0], 0 }); break;
            case 30: AddKey(&script->lookKeys, { time, 30, KeyFlags(w[1]), {}, w[0], 0 }); break;
            case 31: AddKey(&script->lookKeys, { time, 31, KeyFlags(w[1]), {}, w[0], w[2] }); break;
            case 32: AddKey(&script->lookKeys, { time, 32, KeyFlags(w[1]), {}, 0, 0 }); break;
            case 33: AddKey(&script->lookKeys, { time, 33, CINE_KEY_CHARACTER | CINE_KEY_RESOLVE, {}, w[0], 0 }); break;
            default:
                if (IsActionKind(kind)) {
                    // The group travels with the action because Repeat needs it to find the
                    // statements again.
                    CineAction action = { time, kind, s.slot[1], { w[0], w[1], w[2] } };
                    if (!script->actions.Insert(action, CINE_ACTIONS_MAX))
                        LOG_AT(LOG_WARNING, "Cinematic action of kind %u beyond %u dropped", kind,
                               (unsigned)CINE_ACTIONS_MAX);
                }
                break;
        }
    }
}

// The clock moves first, so the camera and the actions work with the same new time. An action is
// run once its time is reached, even if one long step jumps over several of them.
void ICinematicCli::ScriptStep(CinematicScript* script, float elapsedSeconds) {
    script->time += elapsedSeconds;
    CameraStep(script);
    // Actions run in list order; one may add more (a repeat) that are
    // already due: repeats within repeats could keep one update busy for
    // long, so an update runs a bounded number and leaves the rest due.
    for (unsigned run = 0; run < CINE_ACTIONS_PER_STEP; ++run) {
        CineAction* head = script->actions.Current();
        if (!head || head->time > script->time)
            break;
        // Copied before the pop, since both Pop and a repeat's inserts can move the storage that
        // head points into.
        CineAction action = *head;
        script->actions.Pop();
        RunAction(script, action);
    }
}
