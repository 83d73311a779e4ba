// A writer of effect tables ("AMET") for tests and fuzz seeds: keys with
// their layered records and binary entries, references by archive id or by
// path, parameter names, textures, colours and constant vectors.  Relative
// offsets count from the offset field itself.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace ametwriter {

// One layer of an effect. Build stores layers as five parallel arrays, one per field, not as
// consecutive structs.
struct Layer {
    uint32_t code = 0;       // file op code
    uint32_t texType = 0;    // 0 colour, 1 table texture, 2 none
    uint32_t texIndex = 0;
    uint32_t fileFlags = 0;
    int32_t  texArray = 0;
};

struct Param {
    uint32_t name = 0;       // index into the names
    uint32_t type = 3;       // 3 constant vector, 4 animated constant
    uint32_t value = 0;
};

// What an effect does for one reference, matched by position. Build writes either fileId or path,
// depending on the table's mode.
struct Entry {
    uint32_t     fileId = 0;        // id mode
    std::u16string path;              // path mode ("" none)
    std::vector<std::pair<uint32_t, uint32_t>> textures;   // type, index
    std::vector<Param> params;
};

struct Effect {
    uint32_t key = 0;
    uint32_t flags = 0;
    std::vector<Layer> layers;
    // A list shorter than the references is filled up with empty entries by Build; extra entries
    // are not written.
    std::vector<Entry> entries;     // one per reference
};

struct Table {
    // Selects the mode for references, entry files and textures together: ids are stored in place,
    // paths as offsets to strings. The lists of the other mode are ignored.
    bool ids = true;
    std::vector<uint32_t>     refIds;
    std::vector<std::u16string> refPaths;
    std::vector<Effect>       effects;
    std::vector<std::string>  names;
    std::vector<uint32_t>     textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t>     colors;
    std::vector<float>        vectors;   // four per vector

    std::vector<uint8_t> Build() const;
};

// A growing byte buffer addressed by offsets. Positions are kept as offsets because a pointer into
// b may dangle after the next Reserve.
class Out {
public:
    std::vector<uint8_t> b;
    uint32_t Here() const { return (uint32_t)b.size(); }
    // Appends n zero bytes and returns where they start, so that a table can be laid down first
    // and filled once its targets are known.
    uint32_t Reserve(uint32_t n) {
        uint32_t at = Here();
        b.resize(b.size() + n, 0);
        return at;
    }
    void Set(uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
    // Stores the distance from the field to the target. The keys directly follow the 76-byte
    // header, so the field at 20 holds 76 - 20 = 56.
    void Rel(uint32_t field, uint32_t target) { Set(field, target - field); }
    // An empty list adds nothing and returns the current end, so its offset points at whatever
    // comes next; only the count stored beside it says that there is nothing to read.
    uint32_t Words(const std::vector<uint32_t>& w) {
        uint32_t at = Reserve((uint32_t)w.size() * 4);
        if (!w.empty())
            memcpy(&b[at], w.data(), w.size() * 4);
        return at;
    }
    uint32_t Wide(const std::u16string& s) {
        // Rounds to a multiple of four bytes and leaves at least one zero unit as terminator: 3
        // units take 8 bytes, 8 units take 20, and an empty string takes 4.
        uint32_t at = Reserve(((uint32_t)s.size() + 2) * 2 & ~3u);
        for (size_t i = 0; i < s.size(); ++i) {
            b[at + 2 * i] = (uint8_t)s[i];
            b[at + 2 * i + 1] = (uint8_t)(s[i] >> 8);
        }
        return at;
    }
    uint32_t Narrow(const std::string& s) {
        // The same padding for single bytes: 7 characters take 8 bytes and 8 take 12, so a
        // terminator is always present.
        uint32_t at = Reserve(((uint32_t)s.size() + 4) & ~3u);
        memcpy(&b[at], s.data(), s.size());
        return at;
    }
};

// Lays out the header first, then appends each section and patches the offset that leads to it.
// Sections are multiples of four bytes, which keeps every word aligned within the file.
inline std::vector<uint8_t> Table::Build() const {
    Out o;
    const uint32_t n = (uint32_t)effects.size();
    const uint32_t refs = (uint32_t)(ids ? refIds.size() : refPaths.size());
    const uint32_t texCount = (uint32_t)(ids ? textureIds.size() : texturePaths.size());
    o.Reserve(76);
    // In little-endian order these bytes spell AMET.
    o.Set(0, 0x54454D41);
    o.Set(4, 1);
    o.Set(8, 0);
    o.Set(12, ids ? 1 : 0);
    o.Set(16, n);
    o.Set(32, refs);
    o.Set(52, texCount);
    o.Set(60, (uint32_t)colors.size());
    std::vector<uint32_t> keys;
    for (const Effect& e : effects)
        keys.push_back(e.key);
    o.Rel(20, o.Words(keys));
    // Reserved in one piece because the table must be contiguous, while its records are appended
    // one by one in the effect loop below.
    uint32_t layeredTable = o.Reserve(4 * n);
    o.Rel(28, layeredTable);
    uint32_t refTable = o.Reserve(4 * refs);
    o.Rel(36, refTable);
    for (uint32_t i = 0; i < refs; ++i) {
        if (ids)
            o.Set(refTable + 4 * i, refIds[i]);
        else
            o.Rel(refTable + 4 * i, o.Wide(refPaths[i]));
    }
    uint32_t nameTable = o.Reserve(4 * (uint32_t)names.size());
    o.Rel(48, nameTable);
    for (size_t i = 0; i < names.size(); ++i)
        o.Rel(nameTable + 4 * (uint32_t)i, o.Narrow(names[i]));
    uint32_t texTable = o.Reserve(4 * texCount);
    o.Rel(56, texTable);
    for (uint32_t i = 0; i < texCount; ++i) {
        if (ids)
            o.Set(texTable + 4 * i, textureIds[i]);
        else
            o.Rel(texTable + 4 * i, o.Wide(texturePaths[i]));
    }
    o.Rel(64, o.Words(colors));
    uint32_t entryTable = o.Reserve(4 * n);
    o.Rel(40, entryTable);
    for (uint32_t k = 0; k < n; ++k) {
        const Effect& e = effects[k];
        // The record is the flags, the layer count and five array offsets: 8 + 5 * 4 = 28 bytes.
        uint32_t r = o.Reserve(28);
        o.Rel(layeredTable + 4 * k, r);
        o.Set(r, e.flags);
        o.Set(r + 4, (uint32_t)e.layers.size());
        std::vector<uint32_t> a[5];
        for (const Layer& l : e.layers) {
            a[0].push_back(l.code);
            a[1].push_back(l.texType);
            a[2].push_back(l.texIndex);
            a[3].push_back(l.fileFlags);
            a[4].push_back((uint32_t)l.texArray);
        }
        for (uint32_t i = 0; i < 5; ++i)
            o.Rel(r + 8 + 4 * i, o.Words(a[i]));
        // All entries of an effect are reserved together, eight words each, so that entry i sits
        // at 32 * i; their strings and arrays follow behind the block.
        uint32_t entries = o.Reserve(32 * refs);
        o.Rel(entryTable + 4 * k, entries);
        for (uint32_t i = 0; i < refs; ++i) {
            Entry none;
            const Entry& en = i < e.entries.size() ? e.entries[i] : none;
            uint32_t at = entries + 32 * i;
            // In path mode an empty path still gets an offset, which leads to an empty string.
            if (ids)
                o.Set(at, en.fileId);
            else
                o.Rel(at, o.Wide(en.path));
            o.Set(at + 4, (uint32_t)en.textures.size());
            std::vector<uint32_t> types, indices, pn, pt, pv;
            for (auto& t : en.textures) {
                types.push_back(t.first);
                indices.push_back(t.second);
            }
            for (const Param& p : en.params) {
                pn.push_back(p.name);
                pt.push_back(p.type);
                pv.push_back(p.value);
            }
            o.Rel(at + 8, o.Words(types));
            o.Rel(at + 12, o.Words(indices));
            o.Set(at + 16, (uint32_t)en.params.size());
            o.Rel(at + 20, o.Words(pn));
            o.Rel(at + 24, o.Words(pt));
            o.Rel(at + 28, o.Words(pv));
        }
    }
    // Floats are copied as their bit patterns, and the guard avoids indexing past the end of the
    // buffer when there are none.
    uint32_t vectorsAt = o.Reserve((uint32_t)vectors.size() * 4);
    if (!vectors.empty())
        memcpy(&o.b[vectorsAt], vectors.data(), vectors.size() * 4);
    o.Rel(72, vectorsAt);
    return o.b;
}

// A small table in id mode: effect 0x05 appends a colour layer to layered
// materials and replaces binary material 0x1234's file by 0x2345 with one
// table texture, the material's own texture 0 and a constant; effect 0x0509
// (ids 9 and 5) has layers only, with flag bits 0 and 1, and an empty entry.
inline Table SmallTable() {
    Table t;
    t.refIds = {0x1234};
    t.names = {"vxGlint", "vxPulse"};
    t.textureIds = {0x3456};
    t.colors = {0xFF102030};
    t.vectors = {0.25f, 0.5f, 0.75f, 1.0f, 2, 3, 4, 5};
    Effect a;
    a.key = 0x05;
    a.layers = {{3, 0, 0, 0, 0}};
    Entry e;
    e.fileId = 0x2345;
    e.textures = {{1, 0}, {2, 0}};
    e.params = {{0, 3, 1}, {1, 4, 0}};
    a.entries = {e};
    Effect b;
    b.key = 0x0509;
    b.flags = 3;
    b.layers = {{1, 1, 0, 0, -1}, {2, 2, 0, 0, 0}};
    // Effect b has no entry list, so Build supplies the empty entry for the single reference.
    t.effects = {a, b};
    return t;
}

}  // namespace ametwriter
