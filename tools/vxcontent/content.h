// The content tool: builds a data archive from a manifest kept in the
// repository.  Every entry is written by the program's own writers (the
// archive context and its stored form, profile text for forms and tables,
// the string-file writer, the image writers) so that the program's readers
// read back exactly what the tool made.  Nothing depends on the time, the
// machine or the order of a directory listing: two builds are byte-identical.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Text of the manifest in UTF-16 (the program's wchar_t on Windows), kept in
// char16_t strings so that the tool's code builds the same on every host.
typedef std::u16string ContentText;
inline const wchar_t* ContentWide(const ContentText& text) {
    static_assert(sizeof(wchar_t) == 2, "the program's wide text is UTF-16");
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline ContentText ContentTextOf(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == 2, "the program's wide text is UTF-16");
    return ContentText(reinterpret_cast<const char16_t*>(text));
}

// ---- manifest ---------------------------------------------------------------

enum ContentKind : uint32_t {
    CONTENT_FILE,     // bytes of a file beside the manifest
    CONTENT_STRINGS,  // a string file: one record per line
    CONTENT_RANGE,    // a glyph range file staged by the font tool
    CONTENT_TEXTURE,  // a texture drawn by the tool
    CONTENT_PROFILE,  // profile text (forms, font and style tables)
    CONTENT_MAP,      // a map: terrain, props and stripped path data
    CONTENT_MODEL,    // a model of boxes over one texture, with attach points
    CONTENT_EFFECTS,  // a material effect table holding no effects
    CONTENT_SILENCE,  // a sound of silent MPEG audio frames
    CONTENT_FIGURE,   // a file of the figures: composite data, skeleton, part, texture or cube
};

struct ContentProfileKey {
    ContentText              section;
    ContentText              key;
    std::vector<ContentText> items;
    unsigned                  line;
};

// ---- maps -------------------------------------------------------------------
// World units; the map is centred on the origin, x east, y north.  Rises are
// upward (the map's z axis points down, the tool turns them round).
struct ContentMapHill {
    float x, y, radius, rise;  // a rounded rise, highest at its centre
};
struct ContentMapRidge {
    float x0, y0, x1, y1, width, rise;  // samples within width / 2 of the line
};
struct ContentMapProp {
    uint32_t model;  // archive file id of the model
    float    x, y, z;
    uint8_t  angle;  // turn about the vertical, 2 pi / 256 units
    std::vector<std::pair<int16_t, int16_t>> outline;  // blocking footprint, offsets from x, y
};
// The ground's tile textures: every sample takes the last tile whose rule
// holds (the first tile's always does), and later tiles draw over earlier
// ones where they meet.
enum ContentMapTileRule : uint32_t {
    CONTENT_TILE_GROUND,  // everywhere
    CONTENT_TILE_ABOVE,   // where the ground has risen at least `rise`
    CONTENT_TILE_AROUND,  // within `radius` of (x, y)
};
struct ContentMapTile {
    uint32_t           texture;  // archive file id of a tile texture (format tile)
    ContentMapTileRule rule;
    float              rise, x, y, radius;
};
struct ContentMap {
    uint32_t chunksX = 0, chunksY = 0;  // terrain chunks of 32 x 32 samples, 96 units apart
    std::vector<ContentMapHill>          hills;
    std::vector<ContentMapRidge>         ridges;
    std::vector<ContentMapTile>          tiles;  // none: the terrain draws white
    std::vector<ContentMapProp>          props;
    std::vector<std::pair<float, float>> starts;  // ground start points of the path data
    bool mesh = false;  // the outside path library's mesh in the map (it then answers the map's queries)
};
constexpr uint32_t kContentMapMaxChunks = 8;
constexpr uint32_t kContentMapMaxTiles = 16;
// A terrain tile texture: one size, drawn in DXT3 and stored expanded.
constexpr uint32_t kContentTileSide = 256;
constexpr double   kContentMapMaxRise = 4000;
constexpr uint32_t kContentMapType = 3;  // the top byte of the map's flags word

// The records a string file of the manifest holds at most.
constexpr uint32_t kContentMaxStringRecords = 0x10000;

// ---- models -----------------------------------------------------------------
// Model units, z down (a body stands on z = 0 and rises toward negative z).
struct ContentModelBox {
    float lo[3], hi[3];
};
struct ContentModelPoint {
    uint32_t key;  // the attach point's key (the program looks points up by it)
    float    at[3];
};
// An animation sequence by id, standing still for its length.
struct ContentModelSequence {
    uint32_t id;
    uint32_t ms;
};
struct ContentModel {
    uint32_t                          texture = 0;  // archive file id of the texture every face shows
    std::vector<ContentModelBox>      boxes;
    std::vector<ContentModelPoint>    points;
    std::vector<ContentModelSequence> sequences;  // none: one unnamed sequence
};
constexpr uint32_t kContentModelMaxBoxes = 64;  // 24 vertices a box in 16-bit indices
constexpr uint32_t kContentModelMaxSequences = 16;
constexpr uint32_t kContentModelMaxSequenceMs = 600000;
constexpr float    kContentModelMaxExtent = 100000;

// ---- figures ----------------------------------------------------------------
// The composite data file with a figure for every campaign (race), sex and
// profession, and the files it names: one skeleton for both skeleton kinds,
// the body parts' box models, their textures with the half-size twins the
// data implies at id + 1, and the stock environment cube the figures reflect.
enum ContentFigureRole : uint32_t {
    CONTENT_FIGURE_DATA,
    CONTENT_FIGURE_SKELETON,
    CONTENT_FIGURE_PART,     // a part type's boxes for a sex, on a blit texture's rectangle
    CONTENT_FIGURE_TEXTURE,  // a part texture (half: the twin at half size)
    CONTENT_FIGURE_CUBE,
};
struct ContentFigure {
    ContentFigureRole role = CONTENT_FIGURE_DATA;
    uint32_t first = 0, cube = 0;         // data: the id of its first file, and of the cube
    uint32_t type = 0, sex = 0, blit = 0;  // part
    float    uv[4] = {};                   // part: the rectangle every face shows
    uint32_t rgb = 0, width = 0, height = 0;  // texture
    bool     half = false;
};

struct ContentEntry {
    ContentKind  kind;
    uint32_t     fileId;
    unsigned     line;
    std::string  path;   // file: relative to the manifest (staged: the staged name); range: the staged name
    bool         staged = false;  // file: read from the staging folder
    // range
    uint32_t     first = 0, term = 0, cellHeight = 0;
    // texture
    std::string  format;  // "tga", "atex" or "tile" (a terrain tile texture, stored expanded)
    uint32_t     width = 0, height = 0;
    std::string  art;
    std::vector<std::pair<std::string, std::string>> params;
    // silence
    uint32_t     milliseconds = 0;
    // strings
    std::vector<ContentText> strings;
    uint32_t                 records = kContentMaxStringRecords;  // records=N: padded to N
    // profile
    std::vector<ContentProfileKey> keys;
    // map
    ContentMap map;
    // model
    ContentModel model;
    // figure
    ContentFigure figure;
};

struct ContentManifest {
    std::string               name;  // for messages
    std::vector<ContentEntry> entries;
};

// Parses manifest text.  False with *error ("name:line: what") on the first
// fault; ids must be non-zero and unique, sizes within the writers' limits.
bool ContentParse(const std::string& name, const std::string& text, ContentManifest* manifest, std::string* error);

// The value of a key=value parameter of the entry's line, or null.
const std::string* ContentParam(const ContentEntry& entry, const char* key);

// ---- building ---------------------------------------------------------------

// Reads a file named by an entry (relative to the manifest's folder or the
// staging folder); false when it cannot be read.
typedef bool (*ContentReadProc)(void* user, bool staged, const std::string& path, std::vector<uint8_t>* bytes);

// The bytes one entry stores (before the archive's compression).
bool ContentEntryBytes(const ContentEntry& entry, ContentReadProc read, void* user, std::vector<uint8_t>* bytes,
                       std::string* error);

// The whole archive file, entries in manifest order.
bool ContentBuildArchive(const ContentManifest& manifest, ContentReadProc read, void* user,
                         std::vector<uint8_t>* archive, std::string* error);

// ---- parts of entries (also used by the tests) -----------------------------

// Checks a staged range file against the coverage the font tool rasterised
// (per glyph: top, width - 1, height - 1, then width x height bytes): every
// glyph of [first, term) must decode with the program's decoder to exactly
// those pixels within a cell of cellHeight.
bool ContentRangeCheck(const std::vector<uint8_t>& range, const std::vector<uint8_t>& pixels, uint32_t first,
                       uint32_t term, uint32_t cellHeight, std::string* error);

// Draws a texture's art as ARGB 8888, rows top first.  False for an unknown
// art name or parameter.
bool ContentDrawArt(const ContentEntry& entry, std::vector<uint32_t>* pixels, std::string* error);

// A model entry's file in the expanded form, and the archive stream an
// entry is stored in (the expanded stream of a model, else 0).
std::vector<uint8_t> ContentModelBytes(const ContentModel& model);
uint32_t             ContentEntryStream(const ContentEntry& entry);

// Profile text of a profile entry as the program's profile writer saves it.
std::vector<uint8_t> ContentProfileBytes(const ContentEntry& entry);

// ---- figures ----------------------------------------------------------------

// The entries a figures line makes: the composite data file `dataId` first,
// then its files from `first` up (the cube at its own id), in a fixed order.
std::vector<ContentEntry> ContentFigureEntries(uint32_t dataId, uint32_t first, uint32_t cube, unsigned line);
// The bytes of one of them; false when the image writer refuses a texture.
bool ContentFigureBytes(const ContentFigure& figure, std::vector<uint8_t>* bytes, std::string* error);

// ---- maps -------------------------------------------------------------------

struct MapRect;
MapRect ContentMapRect(const ContentMap& map);
// The terrain's sample heights, row by row from the top (z down), each a
// multiple of 16 within the rise limit.
std::vector<int32_t> ContentMapHeights(const ContentMap& map);
// The tile of every sample in the same order (all 0 without tiles).  False,
// with the cell, where more than two tiles meet in one cell: the terrain
// draws at most three layers a cell, which two tiles always fit.
bool ContentMapTileIds(const ContentMap& map, const std::vector<int32_t>& heights, std::vector<uint8_t>* ids,
                       std::string* error);
// The map file in its stripped stage: parameters, terrain, props with their
// dependency list, path data whose stored checksum the client's expansion
// of this file rebuilds.  False when the map does not expand.
bool ContentMapBytes(const ContentMap& map, std::vector<uint8_t>* bytes, std::string* error);
// The client's expansion of a map file of the stripped stage (the stage the
// client loads); false when it does not expand.
bool ContentMapExpand(const std::vector<uint8_t>& file, std::vector<uint8_t>* expanded);
// The outside path library's mesh of the map's ground: the triangles the
// path data's tracer reaches from the start points, corners shared.
std::vector<uint8_t> ContentMapMesh(const ContentMap& map);

// ---- layout preview ---------------------------------------------------------

// One control of a form placed in a parent: its rectangle relative to the
// parent's client origin with y growing upwards (as the frame system reports
// it).  measured: the form leaves its size to the control (no preview).
struct ContentPlaced {
    ContentText key;
    bool         measured;
    bool         screen;  // placed against the screen, not the parent
    float        x0, y0, x1, y1;
};

// The controls of the form section in the manifest's profile entries, placed
// for a parent of the given size.  False when no entry holds the form.
bool ContentPreviewForm(const ContentManifest& manifest, const ContentText& form, int32_t parentWidth,
                        int32_t parentHeight, std::vector<ContentPlaced>* placed, std::string* error);
