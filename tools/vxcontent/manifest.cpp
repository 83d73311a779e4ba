// The manifest: plain text, one entry a line, '#' starts a comment.
//
//   file    ID PATH                       bytes of a file beside the manifest
//   staged  ID NAME                       bytes of a file the build staged
//                                         (a build output, such as a library)
//   range   ID NAME first=C term=C cell=H [font=F size=S]
//                                         a glyph range staged by the font tool
//   texture ID tga|atex|tile W H ART [key=value ...]
//                                         art drawn by the tool (tile: a
//                                         terrain tile texture, 256 x 256)
//   strings ID [records=N]                a string file, one "record" a line,
//     "text"                              up to `end`; a record may start
//     171 "text"                          with its index (skipped ones are
//   end                                   empty); records=N pads the file
//                                         with empty records to N
//   profile ID                            profile text ([Section] and
//     [Section]                           Key = item, item ...) up to `end`
//     Key = 1, 2, LT
//   end
//   map ID                                a map centred on the origin, in
//     terrain CX CY                       world units: CX x CY terrain chunks
//     hill X Y RADIUS RISE                of 3072 units; rounded rises and
//     ridge X0 Y0 X1 Y1 WIDTH RISE        straight ridges (steep ones are
//     start X Y                           walls); ground start points of
//     mesh                                the path data (one at least); the
//     tile TEX                            outside path library's mesh too;
//     tile TEX above RISE                 the ground's tile textures: the
//     tile TEX around X Y RADIUS          first everywhere, each later one
//   end                                   where its rule holds, drawn over
//   silence ID MS                         a sound: MS milliseconds of silent
//                                         MPEG audio (the demo has no music)
//   effects ID                            a material effect table with no
//                                         effects (the client's effect words
//                                         change no material)
//   figures ID first=ID cube=ID           composite data with a figure for
//                                         every campaign, sex and profession;
//                                         its skeleton, parts and textures
//                                         take ids from first= up, the stock
//                                         environment cube its own id
//   model ID texture=TEX                  a model of boxes (z down: a body
//     box X0 Y0 Z0 X1 Y1 Z1               rises toward negative z), every
//     point KEY X Y Z                     face showing texture TEX whole,
//     sequence ID MS                      attach points by key, and still
//   end                                   sequences of MS milliseconds
#include "tools/vxcontent/content.h"

#include "base/rtl/profile.h"
#include "engine/map/map.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>

namespace {

// Turns manifest text into a list of checked entries, stopping at the first fault. ContentParse
// walks the lines: outside a block a line becomes a new entry, and inside one it goes to the line
// reader for that block's kind until `end`. The readers share one Parser, whose line number
// ContentParse advances, so a fault found at any depth is reported as name, line and reason. File
// ids are collected across the whole manifest to catch duplicates. ContentProfileBytes works
// later, from a parsed profile entry, and writes it out as UTF-16 text.
struct Parser {
    // Both the name and the error string are borrowed from ContentParse's caller and must outlive
    // the Parser.
    const std::string& name;
    std::string*       error;
    unsigned           line = 0;

    // Always returns false, so a reader can report a fault and give up in one statement. Callers
    // pass that false on without calling Fail again, which would overwrite the more exact message.
    bool Fail(const std::string& what) {
        *error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

// The carriage return counts as space, so lines ending in CR LF read the same as those ending in
// LF. The line feed is left out because ContentParse has already split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Text of nothing but spaces gives an empty string: the first loop brings a up to b, and the
// second then has nothing to do.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a]))
        ++a;
    while (b > a && IsSpace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool Widen(const std::string& s, ContentText* out) {
    out->clear();
    for (size_t i = 0; i < s.size();) {
        // The lead byte's high bits tell how many bytes follow, and its low bits start the code
        // point. For E2 82 AC, 0xE2 leaves 2 with two bytes to come; adding six bits at a time
        // gives 0x82 and then 0x20AC, the euro sign.
        uint8_t c = (uint8_t)s[i];
        uint32_t cp, extra;
        if (c < 0x80)
            cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, extra = 3;
        else
            return false;
        for (uint32_t k = 1; k <= extra; ++k) {
            // The length is tested before the byte is read, so a sequence cut off by the end of
            // the text fails instead of reading past it.
            if (i + k >= s.size() || ((uint8_t)s[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | ((uint8_t)s[i + k] & 0x3F);
        }
        i += extra + 1;
        // Surrogate values are not characters of their own, and UTF-16 cannot express anything
        // from 0x110000 up, so both are refused.
        if (cp >= 0x110000 || (cp >= 0xD800 && cp < 0xE000))
            return false;
        if (cp >= 0x10000) {
            // Characters above 0xFFFF take two units of ten bits each. U+1F600 becomes 0xF600
            // here, which splits into 0x3D and 0x200 and is stored as D83D DE00.
            cp -= 0x10000;
            *out += (char16_t)(0xD800 + (cp >> 10));
            *out += (char16_t)(0xDC00 + (cp & 0x3FF));
        } else {
            *out += (char16_t)cp;
        }
    }
    return true;
}

// A quoted record: "text" with \n \t \" \\ and \uXXXX.
bool Quoted(Parser& p, const std::string& s, ContentText* out) {
    // The size is tested first because front() and back() need a character, and because a lone
    // quote would otherwise serve as both the opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return p.Fail("a string record is one quoted text");
    std::string body = s.substr(1, s.size() - 2), plain;
    ContentText wide;
    out->clear();
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        // An escaped quote is consumed together with its backslash further down, so a quote seen
        // here is a bare one.
        if (c == '"')
            return p.Fail("a quote inside a record must be written \\\"");
        if (c != '\\') {
            plain += c;
            continue;
        }
        // This also catches a record whose closing quote was escaped by mistake: "abc\" leaves a
        // body that ends in the backslash.
        if (++i >= body.size())
            return p.Fail("a record ends in a lone backslash");
        char e = body[i];
        if (e == 'n' || e == 't' || e == '"' || e == '\\') {
            plain += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        if (e != 'u')
            return p.Fail("unknown escape in a record");
        // substr returns fewer than four characters near the end of the body, which the size test
        // catches. Each digit is tested separately because strtoul alone would accept a sign, a
        // space or a 0x prefix.
        std::string digits = body.substr(i + 1, 4);
        bool hex = digits.size() == 4;
        for (char d : digits)
            hex = hex && isxdigit((unsigned char)d);
        if (!hex)
            return p.Fail("\\u takes four hexadecimal digits");
        uint32_t v = (uint32_t)strtoul(digits.c_str(), nullptr, 16);
        // Halves of surrogate pairs are refused, so a character above 0xFFFF has to be written
        // directly in UTF-8. A zero is refused as well.
        if (!v || (v >= 0xD800 && v < 0xE000))
            return p.Fail("\\u names no character");
        if (!Widen(plain, &wide))
            return p.Fail("text that is not UTF-8");
        *out += wide + (char16_t)v;
        plain.clear();
        // i stands on the u. Adding 4 moves it to the last digit, and the loop's own step goes
        // past it.
        i += 4;
    }
    if (!Widen(plain, &wide))
        return p.Fail("text that is not UTF-8");
    *out += wide;
    return true;
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        // Trailing spaces leave i equal to start, so no empty word is added. Callers rely on this
        // when they look at a word's first character without testing its length.
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Reads an unsigned number between lo and hi inclusive, and leaves *value alone on failure. Base 0
// accepts 0x for hexadecimal and also makes a leading zero octal, so "010" is 8.
bool Number(const std::string& s, uint32_t lo, uint32_t hi, uint32_t* value) {
    // strtoull would accept a minus sign and wrap the value round to a large positive number, so
    // signs are refused beforehand.
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    char* end = nullptr;
    unsigned long long v = strtoull(s.c_str(), &end, 0);
    // A character left at `end` means trailing junk, or no number at all. On overflow strtoull
    // returns its largest value, which lies above every 32-bit hi.
    if (!end || *end || v < lo || v > hi)
        return false;
    *value = (uint32_t)v;
    return true;
}

// v & (v - 1) clears the lowest set bit, so nothing remains when there was just one: 64 & 63 is 0,
// while 96 & 95 is 64. Zero has no bit set and is excluded separately.
bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// key=value words after the fixed ones.
bool Params(Parser& p, const std::vector<std::string>& words, size_t from, ContentEntry* e) {
    for (size_t i = from; i < words.size(); ++i) {
        // The split is at the first '=', so a value may contain more of them. Neither side may be
        // empty. Key names are not checked here, so an unknown or repeated key is stored like any
        // other.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || !eq || eq + 1 == words[i].size())
            return p.Fail("'" + words[i] + "' is not key=value");
        e->params.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    return true;
}

// A name in the staging folder: no separators, so it stays inside it.
bool StagedName(const std::string& name) {
    // "." and ".." consist of allowed characters and would pass the loop below, yet they name
    // folders, so they are refused by name.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Reads a glyph range from first up to but not including term: first=32 term=127 covers 95
// characters. Other keys, such as font= and size=, stay in the entry's params without being
// checked here.
bool RangeEntry(Parser& p, const std::vector<std::string>& w, ContentEntry* e) {
    if (w.size() < 3)
        return p.Fail("range ID NAME first=C term=C cell=H");
    e->path = w[2];
    if (!Params(p, w, 3, e))
        return false;
    const std::string *first = ContentParam(*e, "first"), *term = ContentParam(*e, "term"), *cell = ContentParam(*e, "cell");
    if (!first || !term || !cell)
        return p.Fail("a range needs first=, term= and cell=");
    // Both numbers are stored before they are compared. The order of term and first is tested
    // ahead of the subtraction, which is unsigned and would wrap if term were the smaller. term
    // may be 0x10000 so that 0xFFFF can be the last character.
    if (!Number(*first, 0, 0xFFFF, &e->first) || !Number(*term, 1, 0x10000, &e->term) || e->term <= e->first ||
        e->term - e->first > 0x1000)
        return p.Fail("a range covers 1 to 4096 characters below 0x10000");
    if (!Number(*cell, 1, 128, &e->cellHeight))
        return p.Fail("a cell is 1 to 128 pixels high");
    if (!StagedName(e->path))
        return p.Fail("a staged name is letters, digits, '-', '_' and '.'");
    return true;
}

// Checks the format and the size. The art's name and its parameters are stored as written, without
// a check here that such an art exists.
bool TextureEntry(Parser& p, const std::vector<std::string>& w, ContentEntry* e) {
    if (w.size() < 6)
        return p.Fail("texture ID tga|atex W H ART [key=value ...]");
    e->format = w[2];
    if (e->format != "tga" && e->format != "atex" && e->format != "tile")
        return p.Fail("a texture is tga, atex or tile");
    if (!Number(w[3], 4, 1024, &e->width) || !Number(w[4], 4, 1024, &e->height) || !IsPowerOfTwo(e->width) ||
        !IsPowerOfTwo(e->height))
        return p.Fail("texture sides are powers of two from 4 to 1024");
    if (e->format == "tile" && (e->width != kContentTileSide || e->height != kContentTileSide))
        return p.Fail("a tile texture is " + std::to_string(kContentTileSide) + " x " +
                      std::to_string(kContentTileSide));
    e->art = w[5];
    return Params(p, w, 6, e);
}

// A signed decimal within +-limit.
bool Coordinate(const std::string& s, double limit, float* value) {
    // strtod leaves `end` at the terminator for an empty string and returns 0, so without this
    // test nothing at all would read as zero.
    if (s.empty())
        return false;
    char* end = nullptr;
    const double v = strtod(s.c_str(), &end);
    // The range test is written in the negative so that a NaN, which fails every comparison, is
    // refused too. The character search turns away hexadecimal floats and the words for NaN and
    // infinity, while an exponent such as 1e3 is still accepted.
    if (!end || *end || !(v >= -limit && v <= limit) || s.find_first_of("xXnN") != std::string::npos)
        return false;
    *value = (float)v;
    return true;
}

// Applies to the numbers of hill, ridge and start lines and of tile rules. Rises pass this test
// first and then a narrower one against kContentMapMaxRise.
constexpr double kMapCoordinateLimit = 131000;
// Hills and ridges count together towards kMapMaxShapes.
constexpr size_t kMapMaxShapes = 256, kMapMaxStarts = 1024;

// tile TEX (the first), then tile TEX above RISE or tile TEX around X Y RADIUS.
bool TileLine(Parser& p, const std::vector<std::string>& w, ContentMap* map) {
    ContentMapTile tile = {0, CONTENT_TILE_GROUND, 0, 0, 0, 0};
    if (w.size() < 2 || !Number(w[1], 1, 0xFFFFFFFF, &tile.texture))
        return p.Fail("tile TEX: a tile names its texture's non-zero id");
    // Left empty when the line has just the texture id, which is how the ground tile is told from
    // the ruled ones.
    const std::string rule = w.size() > 2 ? w[2] : std::string();
    std::vector<float> v;
    for (size_t i = 3; i < w.size(); ++i) {
        v.push_back(0);
        if (!Coordinate(w[i], kMapCoordinateLimit, &v.back()))
            return p.Fail("'" + w[i] + "' is not a number of world units");
    }
    // Two mistakes are caught by one comparison: a first tile that has a rule, and a later tile
    // that has none. Order in the file matters because the tiles are kept in the order given.
    if (map->tiles.empty() != rule.empty())
        return p.Fail("the first tile covers the ground (tile TEX); later ones say where (above or around)");
    // A rise may be negative, down to minus the limit. A plain "tile TEX" matches neither rule and
    // passes the last test as well, keeping CONTENT_TILE_GROUND from the initial value.
    if (rule == "above" && v.size() == 1 && fabs(v[0]) <= kContentMapMaxRise) {
        tile.rule = CONTENT_TILE_ABOVE;
        tile.rise = v[0];
    } else if (rule == "around" && v.size() == 3 && v[2] > 0) {
        tile.rule = CONTENT_TILE_AROUND;
        tile.x = v[0];
        tile.y = v[1];
        tile.radius = v[2];
    } else if (!rule.empty() || w.size() != 2) {
        return p.Fail("tile TEX above RISE or tile TEX around X Y RADIUS (a positive radius)");
    }
    if (map->tiles.size() >= kContentMapMaxTiles)
        return p.Fail("a map has at most " + std::to_string(kContentMapMaxTiles) + " tiles");
    map->tiles.push_back(tile);
    return true;
}

// The text must hold at least one word, because w[0] is read straight away. ContentParse skips
// blank lines before it calls this.
bool MapLine(Parser& p, const std::string& text, ContentMap* map) {
    const std::vector<std::string> w = Words(text);
    const std::string& kind = w[0];
    // One slot for each argument actually given, so the coordinate loop can fill v before the
    // branches below check how many the line should have.
    std::vector<float> v(w.size() - 1);
    const bool numbers = kind == "hill" || kind == "ridge" || kind == "start";
    if (kind == "tile")
        return TileLine(p, w, map);
    for (size_t i = 1; numbers && i < w.size(); ++i)
        if (!Coordinate(w[i], kMapCoordinateLimit, &v[i - 1]))
            return p.Fail("'" + w[i] + "' is not a number of world units");
    if (kind == "terrain") {
        uint32_t cx, cy;
        if (w.size() != 3 || !Number(w[1], 1, kContentMapMaxChunks, &cx) || !Number(w[2], 1, kContentMapMaxChunks, &cy))
            return p.Fail("terrain CX CY: 1 to " + std::to_string(kContentMapMaxChunks) + " chunks each way");
        // chunksX doubles as the mark that a terrain line was seen, since a valid count is at
        // least 1. MapEnd relies on the same rule.
        if (map->chunksX)
            return p.Fail("a map has one terrain line");
        map->chunksX = cx;
        map->chunksY = cy;
    } else if (kind == "hill" || kind == "ridge") {
        const bool hill = kind == "hill";
        if (v.size() != (hill ? 4u : 6u))
            return p.Fail(hill ? "hill X Y RADIUS RISE" : "ridge X0 Y0 X1 Y1 WIDTH RISE");
        // Both shapes end in a size and a rise, so one check serves both: a hill's are v[2] and
        // v[3], a ridge's v[4] and v[5]. The count has to be checked first, or these indices could
        // fall outside v.
        const float size = v[v.size() - 2], rise = v.back();
        if (!(size > 0) || !(fabs(rise) <= kContentMapMaxRise))
            return p.Fail("a radius or width is positive and a rise at most " +
                          std::to_string((int)kContentMapMaxRise) + " units either way");
        if (map->hills.size() + map->ridges.size() >= kMapMaxShapes)
            return p.Fail("a map has at most " + std::to_string(kMapMaxShapes) + " hills and ridges");
        if (hill)
            map->hills.push_back({v[0], v[1], v[2], v[3]});
        else
            map->ridges.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    } else if (kind == "mesh") {
        if (w.size() != 1)
            return p.Fail("mesh stands alone");
        map->mesh = true;
    } else if (kind == "start") {
        if (v.size() != 2)
            return p.Fail("start X Y");
        if (map->starts.size() >= kMapMaxStarts)
            return p.Fail("a map has at most " + std::to_string(kMapMaxStarts) + " start points");
        map->starts.push_back({v[0], v[1]});
    } else {
        return p.Fail("a map line is terrain, hill, ridge, start, mesh or tile");
    }
    return true;
}

// At the map's end: the terrain is given and every start point lies on it.
bool MapEnd(Parser& p, const ContentMap& map) {
    if (!map.chunksX)
        return p.Fail("a map needs its terrain line");
    if (map.starts.empty())
        return p.Fail("a map needs a start point");
    // The start points are tested at the end because the terrain line may come after them, and the
    // rectangle is not known before it.
    const MapRect rect = ContentMapRect(map);
    // The comparisons are strict, so a point exactly on the terrain's edge counts as off it.
    for (const auto& s : map.starts)
        if (!(s.first > rect.x0 && s.first < rect.x1 && s.second > rect.y0 && s.second < rect.y1))
            return p.Fail("start point (" + std::to_string((int)s.first) + ", " + std::to_string((int)s.second) +
                          ") lies off the terrain");
    return true;
}

// Like MapLine, expects a line with at least one word. The whole-model rule, that there is at
// least one box, is checked in ContentParse at `end`.
bool ModelLine(Parser& p, const std::string& text, ContentModel* model) {
    const std::vector<std::string> w = Words(text);
    const std::string& kind = w[0];
    if (kind == "box") {
        ContentModelBox b;
        if (w.size() != 7)
            return p.Fail("box X0 Y0 Z0 X1 Y1 Z1");
        // Words 1 to 3 fill the low corner and words 4 to 6 the high one.
        for (int i = 0; i < 6; ++i)
            if (!Coordinate(w[1 + i], kContentModelMaxExtent, i < 3 ? &b.lo[i] : &b.hi[i - 3]))
                return p.Fail("'" + w[1 + i] + "' is not a number of model units");
        // Equal values fail too, so a box cannot be flat on any axis. The corners are not swapped
        // when given the wrong way round.
        for (int i = 0; i < 3; ++i)
            if (!(b.lo[i] < b.hi[i]))
                return p.Fail("a box's first corner is below its second on every axis");
        if (model->boxes.size() >= kContentModelMaxBoxes)
            return p.Fail("a model has at most " + std::to_string(kContentModelMaxBoxes) + " boxes");
        model->boxes.push_back(b);
    } else if (kind == "point") {
        ContentModelPoint point;
        if (w.size() != 5 || !Number(w[1], 1, 0xFFFFFFFF, &point.key))
            return p.Fail("point KEY X Y Z, a non-zero key");
        for (int i = 0; i < 3; ++i)
            if (!Coordinate(w[2 + i], kContentModelMaxExtent, &point.at[i]))
                return p.Fail("'" + w[2 + i] + "' is not a number of model units");
        // Keys are unique within one model; another model may use the same key again. Sequence ids
        // below follow the same rule.
        for (const ContentModelPoint& q : model->points)
            if (q.key == point.key)
                return p.Fail("attach point " + w[1] + " is given twice");
        model->points.push_back(point);
    } else if (kind == "sequence") {
        ContentModelSequence q;
        if (w.size() != 3 || !Number(w[1], 1, 0xFFFFFFFF, &q.id) || !Number(w[2], 1, kContentModelMaxSequenceMs, &q.ms))
            return p.Fail("sequence ID MS, a non-zero id and 1 to " + std::to_string(kContentModelMaxSequenceMs) + " ms");
        for (const ContentModelSequence& o : model->sequences)
            if (o.id == q.id)
                return p.Fail("sequence " + w[1] + " is given twice");
        if (model->sequences.size() >= kContentModelMaxSequences)
            return p.Fail("a model has at most " + std::to_string(kContentModelMaxSequences) + " sequences");
        model->sequences.push_back(q);
    } else {
        return p.Fail("a model line is box, point or sequence");
    }
    return true;
}

// Reads one profile line. A [Name] line replaces *section, which the caller keeps between lines,
// and later keys are filed under it. The text arrives trimmed and not empty, so front() and back()
// have a character to return.
bool ProfileLine(Parser& p, const std::string& text, ContentText* section, ContentEntry* e) {
    ContentText wide;
    if (!Widen(text, &wide))
        return p.Fail("text that is not UTF-8");
    if (wide.front() == u'[') {
        // The length test refuses "[]", a section without a name.
        if (wide.back() != u']' || wide.size() < 3)
            return p.Fail("a section is [Name]");
        *section = wide.substr(1, wide.size() - 2);
        return true;
    }
    size_t eq = wide.find(u'=');
    if (section->empty())
        return p.Fail("a key before the first section");
    if (eq == ContentText::npos)
        return p.Fail("a profile line is [Section] or Key = items");
    ContentProfileKey key;
    key.section = *section;
    key.line = p.line;
    // Key and items are cut from the UTF-8 text because Trim works on bytes. '=' and ',' are ASCII
    // and cannot occur inside a multibyte character, so the pieces remain valid UTF-8 and the
    // results of these Widen calls need no check.
    std::string narrow = Trim(text.substr(0, text.find('=')));
    Widen(narrow, &key.key);
    if (key.key.empty())
        return p.Fail("a key has a name");
    // The comparison is exact, so names that differ in case count as different. A section may be
    // opened again later in the block, but its earlier keys still count as duplicates.
    for (const ContentProfileKey& k : e->keys)
        if (k.section == key.section && k.key == key.key)
            return p.Fail("a key appears twice in its section");
    // Cuts at the first '=', so any further ones belong to the items.
    std::string rest = text.substr(text.find('=') + 1);
    size_t at = 0;
    // Empty items are kept, because an item's position becomes its index in ContentProfileBytes.
    // "1, 2, LT" gives three items, "1,,2" three with an empty middle one, and "Key =" a single
    // empty one.
    while (true) {
        size_t comma = rest.find(',', at);
        ContentText item;
        Widen(Trim(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at)), &item);
        if (item.find(u'"') != ContentText::npos)
            return p.Fail("profile items are written without quotes");
        key.items.push_back(item);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    e->keys.push_back(key);
    return true;
}

}  // namespace

// Returns the first match, or null when the key is absent. The pointer leads into the entry
// itself, so it holds only while that entry and its params stay unchanged.
const std::string* ContentParam(const ContentEntry& entry, const char* key) {
    for (const auto& kv : entry.params)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// Returns false at the first fault, with the message in *error. The manifest is emptied at the
// start and filled as lines are read, so after a failure it holds the entries up to that point.
bool ContentParse(const std::string& name, const std::string& text, ContentManifest* manifest, std::string* error) {
    Parser p{name, error};
    manifest->name = name;
    manifest->entries.clear();
    std::set<uint32_t> ids;
    ContentEntry* block = nullptr;  // a strings or profile entry up to `end`
    ContentText section;
    size_t at = 0;
    // The bound includes text.size() so that empty text, or the empty piece after a final newline,
    // still makes one pass. The last piece sets `at` to size + 1, which ends the loop.
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string raw = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++p.line;
        std::string s = Trim(raw);
        // Applies inside blocks too. A '#' starts a comment only as the first character of the
        // trimmed line; later in a line it is part of the text.
        if (s.empty() || s[0] == '#')
            continue;
        if (block) {
            // Tested before the block's own readers, so they do not see `end`. A string record
            // with that text is still possible because it is written in quotes.
            if (s == "end") {
                if (block->kind == CONTENT_MAP && !MapEnd(p, block->map))
                    return false;
                if (block->kind == CONTENT_MODEL && block->model.boxes.empty())
                    return p.Fail("a model needs a box");
                // Fills up with empty records: three texts under records=10 give ten. A count
                // equal to kContentMaxStringRecords is not padded.
                if (block->kind == CONTENT_STRINGS && block->records != kContentMaxStringRecords)
                    block->strings.resize(block->records);
                block = nullptr;
                continue;
            }
            if (block->kind == CONTENT_MAP) {
                if (!MapLine(p, s, &block->map))
                    return false;
            } else if (block->kind == CONTENT_MODEL) {
                if (!ModelLine(p, s, &block->model))
                    return false;
            } else if (block->kind == CONTENT_STRINGS) {
                std::string quoted = s;
                if (s[0] != '"') {
                    // An index places the record and may not go back over earlier ones. After
                    // three records, 171 "text" grows the list to 171, leaving 3 to 170 empty, and
                    // the push below lands at 171.
                    size_t space = s.find_first_of(" \t");
                    uint32_t index = 0;
                    if (space == std::string::npos ||
                        !Number(s.substr(0, space), 0, kContentMaxStringRecords - 1, &index))
                        return p.Fail("a string record is \"text\" or INDEX \"text\"");
                    if (index < block->strings.size())
                        return p.Fail("record " + std::to_string(index) + " comes after a later one");
                    block->strings.resize(index);
                    quoted = Trim(s.substr(space));
                }
                ContentText record;
                if (!Quoted(p, quoted, &record))
                    return false;
                if (record.size() > 0x7FFF - 3)
                    return p.Fail("a record is too long for its header");
                // Runs after an index has grown the list, so it also catches an index that is too
                // high: with records=10, index 10 has already made the size 10.
                if (block->strings.size() >= block->records)
                    return p.Fail("more records than records=" + std::to_string(block->records));
                block->strings.push_back(record);
            } else if (!ProfileLine(p, s, &section, block)) {
                return false;
            }
            continue;
        }
        std::vector<std::string> w = Words(s);
        ContentEntry e;
        e.line = p.line;
        if (w.size() < 2 || !Number(w[1], 1, 0xFFFFFFFF, &e.fileId))
            return p.Fail("an entry is KIND ID ... with a non-zero id");
        // The id is claimed before the kind is examined, so the rule covers all kinds alike. The
        // figures branch adds the ids of the files it makes to the same set.
        if (!ids.insert(e.fileId).second)
            return p.Fail("file id " + w[1] + " is used twice");
        const std::string& kind = w[0];
        if (kind == "file") {
            e.kind = CONTENT_FILE;
            // Any ".." is refused, even inside a name such as a..b, and a colon shuts out drive
            // letters. w[2][0] can be read because Words yields no empty words.
            if (w.size() != 3 || w[2].find("..") != std::string::npos || w[2][0] == '/' || w[2][0] == '\\' ||
                w[2].find(':') != std::string::npos)
                return p.Fail("file ID PATH, a path inside the manifest's folder");
            e.path = w[2];
        } else if (kind == "staged") {
            e.kind   = CONTENT_FILE;
            e.staged = true;
            if (w.size() != 3 || !StagedName(w[2]))
                return p.Fail("staged ID NAME, a name of letters, digits, '-', '_' and '.'");
            e.path = w[2];
        } else if (kind == "range") {
            e.kind = CONTENT_RANGE;
            if (!RangeEntry(p, w, &e))
                return false;
        } else if (kind == "texture") {
            e.kind = CONTENT_TEXTURE;
            if (!TextureEntry(p, w, &e))
                return false;
        } else if (kind == "silence") {
            e.kind = CONTENT_SILENCE;
            if (w.size() != 3 || !Number(w[2], 1, 600000, &e.milliseconds))
                return p.Fail("silence ID MS, 1 to 600000 milliseconds");
        } else if (kind == "effects") {
            e.kind = CONTENT_EFFECTS;
            if (w.size() != 2)
                return p.Fail("effects ID stands alone");
        } else if (kind == "model") {
            e.kind = CONTENT_MODEL;
            // compare returns non-zero when the word does not begin with the eight characters of
            // "texture=", and the id is what follows them. Whether that id belongs to a texture
            // entry is not checked here.
            if (w.size() != 3 || w[2].compare(0, 8, "texture=") ||
                !Number(w[2].substr(8), 1, 0xFFFFFFFF, &e.model.texture))
                return p.Fail("model ID texture=ID, then its box and point lines up to end");
        } else if (kind == "figures") {
            // Every file the line makes takes its id here, so a clash with
            // another entry is named on this line.
            const std::string *first = nullptr, *cube = nullptr;
            uint32_t firstId = 0, cubeId = 0;
            if (!Params(p, w, 2, &e))
                return false;
            first = ContentParam(e, "first"), cube = ContentParam(e, "cube");
            // Exactly four words with both keys found leaves no room for an unknown or repeated
            // one: first=1 first=2 fails for want of cube=.
            if (w.size() != 4 || !first || !cube || !Number(*first, 1, 0x7FFFFFFF, &firstId) ||
                !Number(*cube, 1, 0x7FFFFFFF, &cubeId))
                return p.Fail("figures ID first=ID cube=ID");
            std::vector<ContentEntry> made = ContentFigureEntries(e.fileId, firstId, cubeId, p.line);
            // Starts at 1 because element 0 is the composite data under the line's own id, which
            // is already in the set.
            for (size_t i = 1; i < made.size(); ++i) {
                if (made[i].fileId > 0x7FFFFFFF)
                    return p.Fail("the figures' files run past the largest id");
                if (!ids.insert(made[i].fileId).second) {
                    char id[16];
                    snprintf(id, sizeof(id), "%#x", made[i].fileId);
                    return p.Fail(std::string("the figures' file ") + id + " is used twice");
                }
            }
            // The made entries carry their own kind and line, so `e` is dropped, and the continue
            // keeps it from being added below.
            manifest->entries.insert(manifest->entries.end(), made.begin(), made.end());
            continue;
        } else if (kind == "strings" && w.size() == 3) {
            e.kind = CONTENT_STRINGS;
            if (w[2].compare(0, 8, "records=") || !Number(w[2].substr(8), 1, kContentMaxStringRecords, &e.records))
                return p.Fail("strings ID [records=N], N from 1 to " + std::to_string(kContentMaxStringRecords));
        } else if (kind == "strings" || kind == "profile" || kind == "map") {
            if (w.size() != 2)
                return p.Fail(kind + " ID, then its lines up to end");
            e.kind = kind == "strings" ? CONTENT_STRINGS : kind == "profile" ? CONTENT_PROFILE : CONTENT_MAP;
            // Clears the section left by an earlier profile, so each profile has to open one
            // before its first key.
            section.clear();
        } else {
            return p.Fail("unknown entry kind '" + kind + "'");
        }
        manifest->entries.push_back(e);
        // `block` points into the entries vector, which moves its elements when it grows. That
        // works because no entry is added while a block is open: its lines end in a continue
        // above, and `end` resets the pointer first.
        if (e.kind == CONTENT_STRINGS || e.kind == CONTENT_PROFILE || e.kind == CONTENT_MAP ||
            e.kind == CONTENT_MODEL)
            block = &manifest->entries.back();
    }
    // Reaching the end of the text with a block open means its closing checks and padding have not
    // run.
    if (block)
        return p.Fail("the manifest ends inside a block (end is missing)");
    return true;
}

// Writes a profile entry's keys into a temporary profile and returns that profile's saved text, so
// the layout of sections and lines is decided by ProfileSaveText.
std::vector<uint8_t> ContentProfileBytes(const ContentEntry& entry) {
    HProfile profile = ProfileCreate();
    for (const ContentProfileKey& k : entry.keys) {
        // The item's position is passed as the index, which keeps the items of a key in the order
        // the manifest gives them.
        for (unsigned i = 0; i < k.items.size(); ++i)
            ProfileSetString(profile, ContentWide(k.section), ContentWide(k.key), ContentWide(k.items[i]), i);
    }
    TArray<wchar_t> text;
    ProfileSaveText(profile, &text);
    HandleClose(profile);
    std::vector<uint8_t> bytes;
    // Each character goes out as two bytes, low byte first, whatever the width of wchar_t: U+20AC
    // becomes AC 20.
    for (unsigned i = 0; i < text.Count(); ++i) {
        bytes.push_back((uint8_t)(text[i] & 0xFF));
        bytes.push_back((uint8_t)((uint16_t)text[i] >> 8));
    }
    return bytes;
}
