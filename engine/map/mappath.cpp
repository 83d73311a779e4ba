/*
 * Checks, reads and writes the lists of file names kept in map chunks. Reading decodes the payload
 * one 16-bit unit at a time into a fixed buffer and puts each finished name through the name check
 * before it joins the caller's list. Writing emits the current signature, the version and the
 * names byte by byte, low byte first, so the result does not depend on the machine's byte order.
 */
#include "engine/map/mappath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"

bool MapPathNameIsSafe(const wchar_t* name, uint32_t chars) {
    // The limit is exclusive: 259 characters pass and 260 are refused. An empty name is refused
    // too.
    if (!chars || chars >= MAP_PATH_MAX_CHARS)
        return false;
    if (ExtractArchiveFileId(name))
        return true;
    if (name[0] == L'\\' || name[0] == L'/')
        return false;
    // A part of "..", or a colon anywhere (drives, streams, device names).
    uint32_t partStart = 0;
    // One extra step past the end acts as a closing backslash, so a last part is tested like the
    // others: in "a\.." the part starts at 2 and ends at 4, a length of 2.
    for (uint32_t i = 0; i <= chars; ++i) {
        wchar_t c = i < chars ? name[i] : L'\\';
        if (c == L':')
            return false;
        if (c == L'\\' || c == L'/') {
            if (i - partStart == 2 && name[partStart] == L'.' && name[partStart + 1] == L'.')
                return false;
            partStart = i + 1;
        }
    }
    return true;
}

bool MapPathRead(uint32_t bytes, const void* data, TArray<wchar_t>* names) {
    if (bytes < 5) {
        LogMsg(LOG_WARNING, "MapPath: Invalid size");
        return false;
    }
    MapReader in(data, bytes);
    uint32_t signature = in.U32();
    uint32_t version = in.U8();
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(LOG_WARNING, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return false;
    }
    if (version != MAP_PATH_VERSION) {
        LogMsg(LOG_WARNING, "MapPath: Invalid version (found %u, expected %u)", version, MAP_PATH_VERSION);
        return false;
    }
    // A bad name late in the payload must also drop the good ones before it, so the old count is
    // kept.
    unsigned before = names->Count();
    wchar_t name[MAP_PATH_MAX_CHARS + 1];
    uint32_t chars = 0;
    // Bytes after the last complete name are ignored.
    while (in.Left() >= 2) {
        wchar_t c = (wchar_t)in.U16();
        if (c) {
            if (chars < MAP_PATH_MAX_CHARS)
                name[chars] = c;
            // The count stops at 261, so a name of any length neither overruns the buffer nor
            // wraps back into the accepted range.
            if (chars <= MAP_PATH_MAX_CHARS)
                ++chars;  // past the limit: refused at the terminator
            continue;
        }
        name[chars < MAP_PATH_MAX_CHARS ? chars : MAP_PATH_MAX_CHARS] = 0;
        if (!MapPathNameIsSafe(name, chars)) {
            LogMsg(LOG_WARNING, L"MapPath: Invalid filename '%s'", name);
            names->SetCount(before);
            return false;
        }
        names->AddRange(name, chars + 1);
        chars = 0;
    }
    return true;
}

void MapPathWrite(const wchar_t* names, TArray<uint8_t>* out) {
    const uint8_t header[5] = {(uint8_t)MAP_PATH_SIGNATURE, (uint8_t)(MAP_PATH_SIGNATURE >> 8),
                               (uint8_t)(MAP_PATH_SIGNATURE >> 16), (uint8_t)(MAP_PATH_SIGNATURE >> 24),
                               (uint8_t)MAP_PATH_VERSION};
    out->AddRange(header, 5);
    for (const wchar_t* name = names; *name; name += StrLen(name) + 1) {
        unsigned chars = StrLen(name);
        ASSERT_TEXT(chars >= 1 && chars < MAP_PATH_MAX_CHARS, "pathValid");
        for (unsigned i = 0; i <= chars; ++i) {
            const uint8_t unit[2] = {(uint8_t)name[i], (uint8_t)((uint16_t)name[i] >> 8)};
            out->AddRange(unit, 2);
        }
    }
}
