// Cinematic scripts as the server compiles them, written field by field from
// the script format (independent of the client's statement table): a format
// byte, then statements of a kind byte, [group byte], scene byte, u32 time
// in milliseconds and the kind's own fields.  Kinds 8 and 9 (position
// tokens) carry no group, scene or time.  Used by the game tests, the
// cinescript fuzz seeds and the cinematic benchmark.
#pragma once

#include <stdint.h>
#include <initializer_list>
#include <vector>

// Each call appends its fields to bytes and returns the writer, so a script is a chain of calls in
// stream order. Statements carry no length: a reader finds the next one only by knowing each
// kind's fields, so one field of the wrong width here shifts everything after it.
class CineScriptWriter {
public:
    // The format byte is written at once, so even a script without statements is one byte long and
    // gives one chunk.
    explicit CineScriptWriter(bool grouped = false) : m_grouped(grouped) { bytes.push_back(grouped ? 1 : 0); }

    // The common head of a statement; `group` is written only in a grouped script.
    CineScriptWriter& Head(uint8_t kind, uint8_t scene, uint32_t ms, uint8_t group = 0) {
        U8(kind);
        // The group sits between kind and scene. Head(1, 2, 500, 3) gives 01 03 02 F4 01 00 00 in
        // a grouped script and 01 02 F4 01 00 00 otherwise.
        if (m_grouped)
            U8(group);
        U8(scene);
        return U32(ms);
    }
    // Takes a full word and keeps the low 8 bits, which lets U16 and U32 pass shifted values
    // without masking them.
    CineScriptWriter& U8(uint32_t v) {
        bytes.push_back((uint8_t)v);
        return *this;
    }
    // Low byte first: 0x1234 becomes 34 12. U32 builds on this, so 0x12345678 becomes 78 56 34 12.
    CineScriptWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    CineScriptWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    // One 16-bit unit for each character and a zero unit at the end, with no length in front: "Hi"
    // is 48 00 69 00 00 00, and an empty text just 00 00.
    CineScriptWriter& Str(const wchar_t* text) {
        for (; *text; ++text)
            U16((uint16_t)*text);
        return U16(0);
    }

    // Group g of the statements that follow (grouped scripts only).
    CineScriptWriter& Group(uint8_t g) {
        // Holds for all later statements until the next call and starts at 0. It writes nothing
        // itself, and without the grouped format it has no effect on the bytes.
        m_group = g;
        return *this;
    }

    // Position tokens.
    CineScriptWriter& Position(uint8_t token, int32_t x, int32_t y, int32_t z) {
        // Calls U8 directly, not H, because this kind has no head; the statement is always 14
        // bytes. Negative coordinates go out in two's complement, so -1 is FF FF FF FF.
        return U8(8).U8(token).U32((uint32_t)x).U32((uint32_t)y).U32((uint32_t)z);
    }
    CineScriptWriter& PositionOnGround(uint8_t token, int32_t x, int32_t y) {
        return U8(9).U8(token).U32((uint32_t)x).U32((uint32_t)y);
    }

    // Actions.
    CineScriptWriter& Wait(uint8_t scene, uint32_t ms) { return H(1, scene, ms).U32(0); }
    // The start time has 32 bits but the fade length only 16, so a fade lasts at most 65535 ms.
    CineScriptWriter& FadeIn(uint8_t scene, uint32_t ms, uint16_t fadeMs) { return H(10, scene, ms).U16(fadeMs); }
    CineScriptWriter& FadeOut(uint8_t scene, uint32_t ms, uint16_t fadeMs) { return H(11, scene, ms).U16(fadeMs); }
    CineScriptWriter& FadeOutPreset(uint8_t scene, uint32_t ms, uint16_t fadeMs, uint8_t preset) {
        return H(12, scene, ms).U16(fadeMs).U8(preset);
    }
    CineScriptWriter& SoundScale(uint8_t scene, uint32_t ms, uint8_t category, uint8_t volume, uint16_t fadeMs) {
        return H(13, scene, ms).U8(category).U8(volume).U16(fadeMs);
    }
    // Kinds 14, 16, 18.
    CineScriptWriter& Sound(uint8_t kind, uint8_t scene, uint32_t ms, uint32_t file, uint8_t volume) {
        // The kind is written as given and not checked; the caller must pass one that has these
        // fields.
        return H(kind, scene, ms).U32(file).U8(volume);
    }
    // Kinds 15, 17, 19: at a character or position token.
    CineScriptWriter& SoundAt(uint8_t kind, uint8_t scene, uint32_t ms, uint32_t token, uint32_t file, uint8_t volume) {
        // The token comes before the file and takes four bytes, although Position defines it with
        // one.
        return H(kind, scene, ms).U32(token).U32(file).U8(volume);
    }
    CineScriptWriter& EnvFade(uint8_t scene, uint32_t ms, uint16_t from, uint16_t to, uint16_t fadeMs) {
        return H(20, scene, ms).U16(from).U16(to).U16(fadeMs);
    }
    // The duration has 32 bits here, unlike the 16-bit fade lengths above.
    CineScriptWriter& EffectSet(uint8_t scene, uint32_t ms, uint8_t a, uint32_t effectMs) {
        return H(21, scene, ms).U8(a).U32(effectMs);
    }
    CineScriptWriter& EffectStart(uint8_t scene, uint32_t ms, uint8_t a, uint8_t b, uint32_t effectMs) {
        return H(22, scene, ms).U8(a).U8(b).U32(effectMs);
    }
    CineScriptWriter& HeightFrom(uint8_t scene, uint32_t ms, uint32_t token) { return H(27, scene, ms).U32(token); }
    CineScriptWriter& HeightReset(uint8_t scene, uint32_t ms) { return H(28, scene, ms); }
    // The length on screen is a single byte of whole seconds, not milliseconds as elsewhere: 5
    // means five seconds.
    CineScriptWriter& Subtitle(uint8_t scene, uint32_t ms, const wchar_t* text, uint8_t seconds) {
        return H(34, scene, ms).Str(text).U8(seconds);
    }
    CineScriptWriter& CharFade(uint8_t scene, uint32_t ms, uint32_t token, uint8_t percent, uint16_t fadeMs) {
        return H(37, scene, ms).U32(token).U8(percent).U16(fadeMs);
    }
    CineScriptWriter& Speak(uint8_t scene, uint32_t ms, uint32_t token, const wchar_t* line) {
        return H(40, scene, ms).U32(token).Str(line);
    }
    // Both lines stand back to back, so the second starts right after the zero unit of the first.
    // An empty one still needs its two bytes.
    CineScriptWriter& SpeakThen(uint8_t scene, uint32_t ms, uint32_t token, const wchar_t* line, const wchar_t* later) {
        return H(41, scene, ms).U32(token).Str(line).Str(later);
    }
    CineScriptWriter& HeldItems(uint8_t scene, uint32_t ms, uint32_t token, uint8_t flag) {
        return H(44, scene, ms).U32(token).U8(flag);
    }
    // Kinds 50, 51, 54 to 56, 58: token and one word (54 none).
    CineScriptWriter& CharWord(uint8_t kind, uint8_t scene, uint32_t ms, uint32_t token, uint32_t word) {
        H(kind, scene, ms).U32(token);
        // Kind 54 ends after the token and ignores word. Four more bytes would be read as the
        // start of the next statement.
        return kind == 54 ? *this : U32(word);
    }
    CineScriptWriter& AnimOffset(uint8_t kind, uint8_t scene, uint32_t ms, uint32_t token, uint32_t anim,
                                 uint32_t offset) {
        return H(kind, scene, ms).U32(token).U32(anim).U32(offset);
    }
    CineScriptWriter& SequenceValue(uint8_t scene, uint32_t ms, uint32_t token, uint32_t sequence, uint8_t percent) {
        return H(57, scene, ms).U32(token).U32(sequence).U8(percent);
    }
    CineScriptWriter& Title(uint8_t scene, uint32_t ms, const wchar_t* title, const wchar_t* subtitle, uint16_t showMs) {
        return H(76, scene, ms).Str(title).Str(subtitle).U16(showMs);
    }
    CineScriptWriter& PostRamp(uint8_t scene, uint32_t ms, uint16_t rampMs) { return H(82, scene, ms).U16(rampMs); }
    CineScriptWriter& PostTransition(uint8_t scene, uint32_t ms, uint8_t percent) { return H(83, scene, ms).U8(percent); }
    CineScriptWriter& PostRange(uint8_t scene, uint32_t ms, uint8_t a, uint8_t b) { return H(84, scene, ms).U8(a).U8(b); }
    CineScriptWriter& PostStrength(uint8_t scene, uint32_t ms, uint16_t value) { return H(85, scene, ms).U16(value); }
    CineScriptWriter& PostTint(uint8_t scene, uint32_t ms, uint8_t amount, uint8_t b, uint8_t preset) {
        return H(86, scene, ms).U8(amount).U8(b).U8(preset);
    }
    CineScriptWriter& TerrainUpdates(uint8_t scene, uint32_t ms, uint8_t on) { return H(89, scene, ms).U8(on); }
    CineScriptWriter& Repeat(uint8_t scene, uint32_t ms, uint8_t count) { return H(90, scene, ms).U8(count); }

    // Camera keyframes: degrees as the server writes them (signed 16- and 8-bit).
    CineScriptWriter& Angle(uint8_t scene, uint32_t ms, uint16_t distance, int16_t yawDeg, int8_t pitchDeg,
                            uint8_t interpolation) {
        // Yaw takes two bytes and pitch one, both in two's complement: a yaw of -90 is A6 FF and a
        // pitch of -10 is F6.
        return H(23, scene, ms).U16(distance).U16((uint16_t)yawDeg).U8((uint8_t)pitchDeg).U8(interpolation);
    }
    CineScriptWriter& AngleStart(uint8_t scene, uint32_t ms, uint8_t interpolation) {
        return H(24, scene, ms).U8(interpolation);
    }
    // One signed byte, so the value ranges from -128 to 127 degrees.
    CineScriptWriter& Fov(uint8_t scene, uint32_t ms, int8_t degrees, uint8_t interpolation) {
        return H(25, scene, ms).U8((uint8_t)degrees).U8(interpolation);
    }
    CineScriptWriter& FovStart(uint8_t scene, uint32_t ms, uint8_t interpolation) {
        return H(26, scene, ms).U8(interpolation);
    }
    CineScriptWriter& LookChar(uint8_t scene, uint32_t ms, uint8_t token, uint8_t interpolation) {
        // Camera statements write the token as one byte, where actions such as CharFade and Speak
        // use four.
        return H(29, scene, ms).U8(token).U8(interpolation);
    }
    CineScriptWriter& LookPosition(uint8_t scene, uint32_t ms, uint8_t token, uint8_t interpolation) {
        return H(30, scene, ms).U8(token).U8(interpolation);
    }
    CineScriptWriter& LookPositionRaised(uint8_t scene, uint32_t ms, uint8_t token, uint8_t interpolation,
                                        uint8_t charToken) {
        // The character token follows the interpolation byte, so the first two fields are the same
        // as in LookPosition.
        return H(31, scene, ms).U8(token).U8(interpolation).U8(charToken);
    }
    CineScriptWriter& LookStart(uint8_t scene, uint32_t ms, uint8_t interpolation) {
        return H(32, scene, ms).U8(interpolation);
    }
    CineScriptWriter& Follow(uint8_t scene, uint32_t ms, uint8_t token) { return H(33, scene, ms).U8(token); }

    // The 259 chunks of at most 1024 bytes that carry the script.
    std::vector<std::vector<uint8_t>> Chunks(size_t room = 1024) const {
        std::vector<std::vector<uint8_t>> chunks;
        // Cuts by size alone, so a statement may be split between two chunks. 2500 bytes give
        // 1024, 1024 and 452; 2048 give two full chunks and no empty third. room must not be 0, or
        // the loop would never advance.
        for (size_t at = 0; at < bytes.size(); at += room)
            chunks.emplace_back(bytes.begin() + at, bytes.begin() + (at + room < bytes.size() ? at + room : bytes.size()));
        return chunks;
    }

    // Public, so a caller can read the finished script or change single bytes. The first byte is
    // the format.
    std::vector<uint8_t> bytes;

private:
    // Passes on the group set by Group. Calling Head directly does not: its group is 0 unless
    // given.
    CineScriptWriter& H(uint8_t kind, uint8_t scene, uint32_t ms) { return Head(kind, scene, ms, m_group); }
    // Must agree with the format byte already in bytes, so it is set only in the constructor.
    bool    m_grouped;
    uint8_t m_group = 0;
};
