/*
 * Turns a map location's state into a stack of pictures and hosts that stack, with an optional
 * name, as a tag. WmTagStateOf gathers the mission's record, progress and look into a WmTagState,
 * and WmTagTokens turns that into an ordered token list without touching any frame. LocationImages
 * compares the new list with the one it shows and changes only the child images that differ, while
 * LocationTag decides whether a stack exists at all and places the name over it. The stacks share
 * one counted set of materials, so a stack must take its reference before its first rebuild and
 * give it back when destroyed.
 */
#include "vx/ui/game/map/wmtags.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constguild.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgsample.h"
#include "engine/text/text.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"

#include <math.h>

namespace {

// ---- The image lists --------------------------------------------------------------------

struct Dimensions {
    // The art size matters only as a ratio to the image size, since Place turns both into texture
    // fractions; the image size is also the size drawn. That is how one art file can serve two
    // sizes: lists 45 and 46 name the same art, drawn 64 and 32 wide.
    uint32_t artW, artH, imageW, imageH, images;
    // Empty margins of the image: entries 0 and 2 come off its width, 1 and 3 off its height. They
    // only shrink the measured size and don't move the image.
    int32_t  insets[4];
    // The point of the image that is laid on the centre of the stack, which keeps images of
    // different sizes aligned.
    int32_t  anchorX, anchorY;
};
const Dimensions DIMENSIONS[23] = {
    {256, 128, 128, 128, 2, {40, 27, 40, 27}, 64, 64}, {128, 64, 64, 64, 2, {8, 2, 8, 2}, 30, 40},
    {128, 128, 32, 32, 16, {2, 0, 2, 0}, 16, 2},       {64, 32, 32, 32, 2, {3, 2, 3, 2}, 15, 20},
    {256, 128, 128, 128, 2, {15, 23, 23, 15}, 64, 64}, {128, 64, 64, 64, 2, {10, 10, 10, 10}, 32, 32},
    {128, 64, 64, 64, 2, {16, 13, 16, 13}, 32, 32},    {256, 128, 128, 128, 2, {30, 30, 30, 30}, 64, 64},
    {256, 128, 128, 128, 2, {28, 22, 28, 22}, 64, 64}, {128, 64, 64, 64, 2, {7, 2, 7, 2}, 32, 32},
    {256, 128, 128, 128, 2, {21, 21, 21, 21}, 64, 64}, {256, 128, 128, 128, 2, {23, 16, 23, 16}, 64, 64},
    {256, 128, 128, 128, 2, {18, 18, 18, 18}, 64, 64}, {256, 128, 128, 128, 2, {17, 17, 17, 17}, 64, 64},
    {128, 64, 64, 64, 2, {8, 8, 8, 8}, 32, 32},        {256, 128, 128, 128, 2, {36, 36, 36, 36}, 64, 64},
    {256, 128, 128, 128, 2, {20, 20, 20, 20}, 64, 64}, {128, 64, 64, 64, 2, {0, 0, 0, 0}, 32, 32},
    {64, 32, 32, 32, 2, {0, 0, 0, 0}, 16, 16},         {128, 64, 64, 64, 2, {16, 9, 16, 9}, 32, 32},
    {128, 64, 64, 64, 2, {12, 12, 12, 12}, 32, 32},    {256, 128, 128, 128, 2, {18, 18, 18, 18}, 64, 64},
    {256, 128, 256, 64, 2, {0, 0, 0, 0}, 128, 56},
};

struct ListRow {
    uint32_t art;
    // True when the art file is a single image, so the record's art size and image count are set
    // aside. Lists 7 and 8 share record 0: list 7 shows half the width of its art per image, list
    // 8 its whole art.
    bool     single;
    // Index into DIMENSIONS.
    uint32_t record;
};
// The position in this table is the list number that the token rules below use as a literal, so a
// row can't be inserted or moved without renumbering them.
const ListRow LISTS[WM_TAG_LISTS] = {
    {55410, false, 1},   {79517, false, 2},   {79518, false, 2},   {164508, false, 4},  {164510, false, 5},
    {164512, false, 0},  {337393, false, 1},  {175139, false, 0},  {175141, true, 0},   {175143, true, 0},
    {175145, true, 0},   {175147, false, 1},  {175149, false, 3},  {175151, false, 1},  {175153, false, 6},
    {175155, false, 8},  {175157, false, 7},  {175159, true, 7},   {175161, true, 7},   {175163, true, 7},
    {175165, true, 7},   {175167, false, 8},  {175169, false, 9},  {175171, false, 7},  {265592, true, 12},
    {265594, true, 13},  {265596, false, 13}, {265594, true, 14},  {265596, false, 14}, {229446, false, 11},
    {229448, false, 12}, {229452, true, 12},  {229454, true, 12},  {229456, true, 12},  {229458, false, 12},
    {205483, false, 15}, {205485, false, 16}, {275558, false, 10}, {229462, false, 11}, {229464, false, 12},
    {229468, true, 12},  {229470, true, 12},  {229472, true, 12},  {205487, false, 15}, {205489, false, 16},
    {329775, false, 17}, {329775, false, 18}, {329777, false, 19}, {329776, false, 20}, {284001, false, 22},
    {284003, false, 21}, {284005, true, 21},  {284007, true, 21},  {284009, true, 21},  {284011, true, 21},
    {284013, false, 21}, {329779, false, 19}, {329778, false, 20},
};

WmTagList s_lists[WM_TAG_LISTS];
bool      s_listsBuilt = false;

// Joins each list row with its dimension record. WmTagListGet runs it on the first request, so
// readers must go through that function and not read s_lists themselves.
void BuildLists() {
    for (uint32_t i = 0; i < WM_TAG_LISTS; ++i) {
        const Dimensions& d = DIMENSIONS[LISTS[i].record];
        WmTagList& l = s_lists[i];
        l.artFile = LISTS[i].art;
        l.imageW = d.imageW;
        l.imageH = d.imageH;
        l.artW = LISTS[i].single ? d.imageW : d.artW;
        l.artH = LISTS[i].single ? d.imageH : d.artH;
        l.images = LISTS[i].single ? 1 : d.images;
        l.anchorX = d.anchorX;
        l.anchorY = d.anchorY;
        for (unsigned k = 0; k < 4; ++k)
            l.insets[k] = d.insets[k];
    }
    s_listsBuilt = true;
}

// ---- The token rules --------------------------------------------------------------------

struct Tokens {
    // Tokens are added in stacking order: Apply gives token i the depth layer i, so the order of
    // the calls in the rules below is part of the result.
    const WmTagState& s;
    TArray<WmTagToken>* out;
    // For lists whose image 0 is the plain picture and image 1 the one under the pointer.
    void List(uint32_t list) { out->Add({WM_TAG_TOKEN_LIST_IMAGE, list, s.hover ? 1u : 0u, 0}); }
    void Image(uint32_t list, uint32_t image, uint32_t pulse = 0) {
        out->Add({WM_TAG_TOKEN_LIST_IMAGE, list, image, pulse});
    }
    // Marks a state the rules have no picture for; it is drawn as a solid square in one of two
    // colours, chosen by hover.
    void Placeholder() { out->Add({WM_TAG_TOKEN_PLACEHOLDER, 0, s.hover ? 1u : 0u, 0}); }
    // Adds the fill and then the emblem on the next layer, or nothing when no faction applies. The
    // token doesn't say which faction it is; SetImage works that out from the mission.
    void Fill() {
        if (!s.faction)
            return;
        out->Add({WM_TAG_TOKEN_FACTION_FILL, WM_TAG_LIST_FILL, s.hover ? 1u : 0u, 0});
        out->Add({WM_TAG_TOKEN_FACTION_EMBLEM, WM_TAG_LIST_FILL, s.hover ? 1u : 0u, 0});
    }
    // x in the normal mode, y in the party's mission mode.
    uint32_t Mode(uint32_t normal, uint32_t mission) const { return s.missionMode ? mission : normal; }
};

void TokensWorldA(Tokens& t) {
    const WmTagState& s = t.s;
    // A port is settled before its display type is looked at: list 3 in the near look, list 4 in
    // the far one.
    if (s.port) {
        t.List(3 + (s.farLook ? 1 : 0));
        return;
    }
    const uint32_t dt = s.displayType;
    if (s.farLook) {
        // The far look picks one of several pictures for a kind of place, from low up to but not
        // including high. The mission number chooses, so a place keeps its picture between
        // rebuilds. Display type 13 with mission 207 gives 5 + 207 % 5 = 7.
        uint32_t low = 0, high = 0;
        if (dt == 1 || dt == 12 || dt == 15)
            low = 10, high = 15;
        else if (dt == 4)
            low = 15, high = 16;
        else if (dt == 5 || dt == 6 || dt == 7 || dt == 9)
            low = 0, high = 5;
        else if (dt == 13 || dt == 19)
            low = 5, high = 10;
        // A display type without a range adds no token in the far look; the test also keeps the
        // modulo below from dividing by zero.
        if (high <= low)
            return;
        const uint32_t image = low + s.mission % (high - low);
        t.Image(1, image);
        // Lists 1 and 2 have the same cell layout, so the pulsing image uses the same index and
        // lies exactly over the plain one.
        if (s.unfinished)
            t.Image(2, image, 1);
        return;
    }
    // Here progress is read as two separate bits, unlike in Progress below, which reads the same
    // value as a count.
    const bool completed = (s.progress & 2) != 0, bonus = (s.progress & 1) != 0;
    switch (dt) {
    case 1: case 12: case 15: t.List(11); break;
    case 2:
        if (s.missionMode)
            t.Image(49, s.typeTwoDone ? 0 : 1);
        break;
    case 4: t.List(0); break;
    // The bonus and completion images go in before the base, the pulsing one after it. Progress 3
    // in the normal mode gives lists 10, 9, 7; in the mission mode it gives 53, 52, 55.
    case 5:
        if (bonus)
            t.Image(t.Mode(10, 53), 0);
        if (completed)
            t.Image(t.Mode(9, 52), 0);
        if (!s.missionMode)
            t.List(7);
        else
            t.List(completed && bonus ? 55 : 50);
        if (s.unfinished)
            t.Image(t.Mode(8, 51), 0, 1);
        break;
    case 10: t.List(12); break;
    case 11: t.List(5); break;
    case 13: t.List(13); break;
    case 17: t.Image(t.Mode(47, 56), completed ? 1 : 0); break;
    case 18: t.Image(t.Mode(48, 57), completed ? 1 : 0); break;
    case 19: t.List(6); break;
    default: t.Placeholder(); break;
    }
}

// The progress tokens of worlds 2, 4 and 5: three steps of a list each.
void Progress(Tokens& t, uint32_t base, const uint32_t steps[3], uint32_t unfinishedList) {
    const uint32_t p = t.s.progress;
    if (!t.s.missionMode)
        t.List(base);
    if (p > 0)
        t.Image(t.Mode(steps[0], 52), 0);
    if (p > 1)
        t.Image(t.Mode(steps[1], 53), 0);
    if (p > 2)
        t.Image(t.Mode(steps[2], 54), 0);
    // WmTagStateOf sets unfinished for these worlds only at progress 0, so the pulsing image does
    // not meet a step image in a state built there.
    if (t.s.unfinished)
        t.Image(t.Mode(unfinishedList, 51), 0, 1);
    if (t.s.missionMode)
        t.List(p > 2 ? 55 : 50);
}

void TokensWorld2(Tokens& t) {
    const uint32_t dt = t.s.displayType;
    static const uint32_t STEPS[3] = {18, 19, 20};
    switch (dt) {
    case 1: case 12: case 15: t.List(21); break;
    // These types look the same in every world that has them, so world A's rules answer for them;
    // in the near look type 2 adds an image only in the mission mode.
    case 2: case 18: TokensWorldA(t); break;
    case 5: case 6:
        // The fill goes in first here, beneath the progress images, while the types below put it
        // after their own picture.
        t.Fill();
        Progress(t, 16, STEPS, 17);
        break;
    case 7: case 9: t.List(15); t.Fill(); break;
    case 10: t.List(22); t.Fill(); break;
    case 13: t.List(23); t.Fill(); break;
    default: t.Placeholder(); break;
    }
}

void TokensWorld4(Tokens& t) {
    static const uint32_t STEPS[3] = {31, 32, 33};
    switch (t.s.displayType) {
    case 1: t.List(34); break;
    case 2: case 18: TokensWorldA(t); break;
    case 5: Progress(t, 30, STEPS, 24); break;
    case 9: t.List(29); break;
    case 10: t.List(35); break;
    case 13: t.List(36); break;
    default: t.Placeholder(); break;
    }
}

// Shares the unfinished list 24 with world 4. Type 18 has no rule here and ends as the
// placeholder.
void TokensWorld5(Tokens& t) {
    static const uint32_t STEPS[3] = {40, 41, 42};
    switch (t.s.displayType) {
    case 2: TokensWorldA(t); break;
    case 5: Progress(t, 39, STEPS, 24); break;
    case 8: t.List(37); break;
    case 9: t.List(38); break;
    case 10: t.List(43); break;
    case 13: t.List(44); break;
    default: t.Placeholder(); break;
    }
}

}  // namespace

// Depends on nothing but the state handed in, so equal states give equal lists; Apply relies on
// that to leave unchanged images alone. The output list is emptied first.
void WmTagTokens(const WmTagState& s, TArray<WmTagToken>* tokens) {
    tokens->Clear();
    Tokens t = {s, tokens};
    // A redirect is settled before port, world and display type. Missions 374 and 383 take a pair
    // of lists, 25 and 26 near or 27 and 28 far, and only the second follows the pointer. Missions
    // 756 to 758 take one list, 45 near or 46 far.
    if (s.redirect) {
        const uint32_t farBit = s.farLook ? 1 : 0;
        if (s.mission == 383 || s.mission == 374) {
            t.Image(25 + 2 * farBit, 0);
            t.Image(26 + 2 * farBit, s.hover ? 1 : 0);
        } else if (s.mission >= 756 && s.mission <= 758) {
            t.Image(45 + farBit, s.hover ? 1 : 0);
        } else {
            t.Placeholder();
        }
        return;
    }
    // Away from the near look (or at a port) every world takes world A's rules.
    const bool plain = s.farLook || s.port;
    switch (s.world) {
    case 0: case 1: case 3: TokensWorldA(t); break;
    case 2: plain ? TokensWorldA(t) : TokensWorld2(t); break;
    case 4: plain ? TokensWorldA(t) : TokensWorld4(t); break;
    case 5: plain ? TokensWorldA(t) : TokensWorld5(t); break;
    // Also reached for a mission without a record, which WmTagStateOf gives the world 0xFFFFFFFF.
    default: t.Placeholder(); break;
    }
}

// Reads the state as it is at the moment of the call and keeps nothing, so whoever shows it has to
// call again when progress, mode or holder change.
WmTagState WmTagStateOf(uint32_t mission, bool farLook, bool hover) {
    WmTagState s = {};
    s.mission = mission;
    s.farLook = farLook;
    s.hover = hover;
    // The number is checked before the lookup, so WM_NO_MAP and anything above it never reach the
    // table.
    const MissionClientData* row = mission < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(mission) : nullptr;
    if (!row) {
        s.world = 0xFFFFFFFF;
        return s;
    }
    s.world = row->regionKind;
    s.port = (row->flags & WM_MISSION_FLAG_PORT_LIST) != 0;
    s.redirect = (row->flags & WM_MISSION_FLAG_REDIRECT) != 0;
    s.displayType = GmMissionGetDisplayType(mission);
    s.missionMode = PartyCliGetMissionMode();
    // The party's mode selects which completion record counts. Masking with 3 leaves the range 0
    // to 3, which both readings of progress, as bits and as a count, depend on.
    s.progress = (s.missionMode ? CharCliMissionGetCompletion(mission) : CharCliMissionGetCompletionAlt(mission)) & 3;
    // Unfinished: world 0 while not completed; worlds 2, 4 and 5 while
    // there is no progress at all.
    switch (s.world) {
    // World 0 asks for the completion bit alone, so progress 1, the bonus without completion,
    // still counts as unfinished here, while in worlds 2, 4 and 5 it does not.
    case 0: s.unfinished = s.displayType == 5 && !(s.progress & 2); break;
    case 2: s.unfinished = (s.displayType == 5 || s.displayType == 6) && s.progress == 0; break;
    case 4: case 5: s.unfinished = s.displayType == 5 && s.progress == 0; break;
    default: s.unfinished = false; break;
    }
    s.faction = WmLocationFaction(mission) != WM_FACTION_NONE;
    s.typeTwoDone = (s.progress & 2) != 0;
    return s;
}

// Returns null for a number outside the table. The entry belongs to a static table, so the pointer
// stays valid and must not be freed.
const WmTagList* WmTagListGet(uint32_t list) {
    if (!s_listsBuilt)
        BuildLists();
    return list < WM_TAG_LISTS ? &s_lists[list] : nullptr;
}

// ---- The image stack --------------------------------------------------------------------

namespace {

// Token i is shown by the child with code CHILD_IMAGE_FIRST + i. The range leaves room for 0x100 =
// 256 images, and Apply drops tokens beyond it.
constexpr int32_t  CHILD_IMAGE_FIRST = 0x1000000, CHILD_IMAGE_TERM = 0x1000100;
constexpr uint32_t STYLE_IMAGE = 0x300;
constexpr uint32_t TIMER_PULSE_UP = 0, TIMER_PULSE_DOWN = 1;
constexpr float    PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, PULSE_UP_SECONDS = 0.2f, PULSE_DOWN_SECONDS = 1.1f;
// One whole pulse, 0.2 seconds up and 1.1 down, so a random part of it can start a tag at any
// phase.
constexpr float    PULSE_START_SECONDS = 1.3f;
constexpr uint32_t ART_TRAVEL_CURSOR = 36880;
constexpr uint32_t PLACEHOLDER_SIDE = 64;
constexpr uint32_t TEXT_STYLE_NAME = 7, TEXT_STYLE_NAME_TRAVEL = 8;
constexpr uint32_t QUEST_GREEN = 0xFF00FF00;
constexpr uint32_t MAP_SEVENTEEN = 17, QUEST_MAP_OF_SEVENTEEN = 837;

constexpr uint32_t EMBLEM_SIDE = 24;
constexpr uint32_t EMBLEM_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_DEVICE_SINGLE_LEVEL;
constexpr float    EMBLEM_BRIGHTNESS[2] = {0.7f, 0.9f};  // plain, under the pointer
constexpr uint32_t TABARD_WORD_EMBLEM = 5;
constexpr uint32_t FILL_SOURCE_LIST = 14;  // the faction fill's art, tinted per faction

// Materials of the image lists, the placeholder and the faction fills (one
// a colour record), shared by every stack while one lives.
struct Art {
    // Indexed by list number and filled on demand; null means not loaded yet.
    HGrMaterial lists[WM_TAG_LISTS] = {};
    HGrMaterial placeholder[2] = {};
    // Indexed by colour record rather than by faction or mission, so towns with the same colour
    // share one fill.
    HGrMaterial fills[COLOR_TEAM_COUNT] = {};
    unsigned    users = 0;
};
Art s_art;

// Makes a 4 x 4 texture of one colour. The pixel memory and the texture handle are released here;
// the material is the caller's, and the placeholder entries hold it until ArtRelease.
HGrMaterial SolidMaterial(uint32_t colour) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    if (!bits)
        return nullptr;
    for (unsigned i = 0; i < 16; ++i)
        ((uint32_t*)bits[0])[i] = colour;
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_SINGLE_LEVEL);
    GrImageFree(bits);
    HGrMaterial material = UiArtMaterial(texture);
    if (texture)
        HandleClose(texture);
    return material;
}

void ArtAddRef() { ++s_art.users; }
void ArtRelease() {
    // The last user closes everything. The check on a zero count comes first, so a release too
    // many stops there instead of wrapping the unsigned count.
    if (!ALWAYS(s_art.users) || --s_art.users)
        return;
    // Each entry is set back to null as it is closed, so the next stack to come loads it again
    // instead of using a closed handle.
    for (HGrMaterial& m : s_art.lists)
        if (m)
            HandleClose(m), m = nullptr;
    for (HGrMaterial& m : s_art.placeholder)
        if (m)
            HandleClose(m), m = nullptr;
    for (HGrMaterial& m : s_art.fills)
        if (m)
            HandleClose(m), m = nullptr;
}

// The fill's art in a texture of its own, tinted by the faction's colour
// record: each faction's fill is made once.
HGrMaterial FillMaterial(uint32_t mission) {
    // The colour indexes s_art.fills, so it is checked against COLOR_TEAM_COUNT before the array
    // is touched.
    const uint32_t colour = WmFactionColor(WmLocationFaction(mission));
    const WmTagList* l = WmTagListGet(FILL_SOURCE_LIST);
    if (!l || colour >= COLOR_TEAM_COUNT)
        return nullptr;
    if (!s_art.fills[colour]) {
        // The adjustment changes the texture itself, so the fill can't borrow the material that
        // ListMaterial keeps for list 14. If the load fails the entry stays null and the next call
        // tries again.
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(l->artFile).c_str(),
                                                     GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_ENABLE_MODIFICATION);
        if (!texture)
            return nullptr;
        const ItemColorShift shift = ConstColorGetRecord(colour);
        GrTextureAdjust(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness);
        s_art.fills[colour] = UiArtMaterial(texture);
        HandleClose(texture);
    }
    return s_art.fills[colour];
}

// The emblem of the alliance holding a town, brightened (more under the
// pointer); null when nobody holds it or its emblem is none of the table's.
HGrMaterial EmblemMaterial(uint32_t mission, uint32_t image) {
    const GuildLocation* control = GuildCliLocationGet(mission);
    const uint32_t emblem = control ? control->tabard[TABARD_WORD_EMBLEM] : GUILD_EMBLEMS;
    if (emblem >= ConstGuildGetEmblemCount())
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(ConstGuildGetEmblemFile(emblem)).c_str(),
                                                 EMBLEM_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    GrTextureRemoveLevel(texture, 0);
    GrTextureUnpack(texture, IMG_UNPACK_UPPER);
    GrTextureAdjust(texture, EMBLEM_BRIGHTNESS[image ? 1 : 0], 1, 0, 1, 1);
    HGrMaterial material = UiArtMaterial(texture);
    HandleClose(texture);
    return material;
}

// The material of a list, loaded on first use: a world shows a few of the
// 58 lists, and each art file the archive lacks would stall its stack.
HGrMaterial ListMaterial(uint32_t list) {
    const WmTagList* l = WmTagListGet(list);
    if (!l)
        return nullptr;
    // The null test above also bounds the index. A material that could not be made leaves null
    // here, so it is asked for again on the next use.
    if (!s_art.lists[list])
        s_art.lists[list] = UiArtFileMaterial(l->artFile);
    return s_art.lists[list];
}

// The stack of one location. m_tokens describes the children at all times: entry i belongs to
// child CHILD_IMAGE_FIRST + i, and code that drops the one must drop the other. The stack starts
// in the near look and goes over to the far one on WM_TAG_MSG_SET_LOOK.
class LocationImages : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_mission = create ? (uint32_t)create->createParam : WM_NO_MAP;
        ASSERT_TEXT(m_mission < MISSIONS, "m_mission < MISSIONS");
        // Must come before Rebuild, which puts materials into the shared set; OnDestroy gives this
        // reference back.
        ArtAddRef();
        if (WmLocationStatus(m_mission) & WM_LOCATION_TRAVEL)
            FrameSetCursorArtHotspot(frameId, UiArtName(ART_TRAVEL_CURSOR).c_str(), 0, 0);
        Rebuild();
        UiMsgSubscribe<UI_MSG_MAP_LIST_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_PARTY_MISSION_MODE>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(frameId);
        UiMsgSubscribe<UI_MSG_COMPLETION_CHANGED>(frameId);
    }
    void OnDestroy() override { ArtRelease(); }
    void OnHitTest(const FrameMsgHitTest* test) override {
        const MissionClientData* row = LinksGet<WmLinks>().missionRow(m_mission);
        // Display type 2 answers the hit test with 0 in both looks. In the far look so does every
        // place with a record that is neither a port nor a redirect. Otherwise the result is left
        // as it came.
        const bool passes = GmMissionGetDisplayType(m_mission) == 2 ||
                            (m_far && row && !(row->flags & (WM_MISSION_FLAG_PORT_LIST | WM_MISSION_FLAG_REDIRECT)));
        if (passes && test && test->result) {
            *test->result = 0;
            Answer(0);
        }
    }
    void OnButtonDown(const FrameMsgMouse* m) override {
        // Only button 0 counts. A press flagged as a double click sends the double-click notice in
        // place of the click, not in addition to it.
        if (m && m->button == 0)
            FrameNotify(frameId, m->doubleClick ? WM_TAG_NOTIFY_DOUBLE_CLICK : WM_TAG_NOTIFY_CLICK, 0, 0);
    }
    void OnHoverChanged(const FrameId* ids) override {
        // The first id is compared with this frame to tell whether the pointer is on it; a null
        // payload counts as not hovered. Rebuilding only on a change avoids needless work, as
        // hover affects only which image a token names.
        const bool hover = ids && ids[0] == frameId;
        if (hover != m_hover) {
            m_hover = hover;
            Rebuild();
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Puts each image's anchor on the centre of the frame. Record 1 alone measures 48 x 60, so
        // its anchor (30, 40) places the 64 x 64 image at (24 - 30, 30 - 40) = (-6, -10): the
        // empty margin hangs outside the frame.
        for (unsigned i = 0; i < m_tokens.Count(); ++i) {
            const FrameId child = FrameGetChild(frameId, CHILD_IMAGE_FIRST + (int32_t)i);
            const Placement p = Place(m_tokens[i]);
            if (child)
                FrameSetRect(child, Vec2{l->width / 2 - p.anchorX, l->height / 2 - p.anchorY}, Vec2{p.w, p.h});
        }
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Measured();
    }
    void OnTimer(const FrameMsgTimer* t) override {
        if (!t)
            return;
        // The two timers take turns: each starts its fade on every pulsing image and then sets the
        // other for when that fade ends. One timer pair serves the whole stack, so its pulsing
        // images stay in step.
        const bool up = t->code == TIMER_PULSE_UP;
        for (unsigned i = 0; i < m_tokens.Count(); ++i)
            if (m_tokens[i].pulse)
                if (const FrameId child = FrameGetChild(frameId, CHILD_IMAGE_FIRST + (int32_t)i))
                    FrameFadeOpacity(child, up ? PULSE_LOW : PULSE_HIGH, up ? PULSE_HIGH : PULSE_LOW,
                                     up ? PULSE_UP_SECONDS : PULSE_DOWN_SECONDS, 0);
        FrameSetTimer(frameId, up ? TIMER_PULSE_DOWN : TIMER_PULSE_UP, up ? PULSE_UP_SECONDS : PULSE_DOWN_SECONDS);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Without a reply pointer this request falls through to the end and stays unanswered.
        if (msgId == WM_TAG_MSG_GET_MISSION && reply) {
            *(uint32_t*)reply = m_mission;
        } else if (msgId == WM_TAG_MSG_SET_LOOK) {
            // The payload is the look itself, not a pointer to it: 0 is near, anything else far.
            const bool farNow = (uintptr_t)payload != 0;
            if (farNow != m_far) {
                m_far = farNow;
                Rebuild();
                FrameInvalidateLayout(frameId);
            }
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // A town's holder and the faction value come with a new location
        // list: its fill and emblem are made anew, as its tokens may not
        // change.
        if (msgId == UI_MSG_MAP_LIST_CHANGED) {
            const MissionClientData* row = LinksGet<WmLinks>().missionRow(m_mission);
            if (row && row->carried0) {
                // Destroying the children and emptying m_tokens forces the Rebuild below to set
                // every image again; Apply would skip tokens that compare equal even though the
                // holder behind them is a new one.
                for (unsigned i = 0; i < m_tokens.Count(); ++i)
                    if (const FrameId child = FrameGetChild(frameId, CHILD_IMAGE_FIRST + (int32_t)i))
                        FrameDestroy(child);
                m_tokens.Clear();
            }
        }
        // Progress and completion arrive while the screen is open (a whole
        // list replaces every map's bits): the images follow them.
        if (msgId == UI_MSG_MAP_LIST_CHANGED || msgId == UI_MSG_PARTY_MISSION_MODE || msgId == UI_MSG_QUEST_REMOVED ||
            msgId == UI_MSG_COMPLETION_CHANGED)
            Rebuild();
        return 0;
    }

private:
    struct Placement {
        float w, h, anchorX, anchorY;
        float u0, v0, du, dv;
        int32_t insets[4];
    };
    static Placement Place(const WmTagToken& t) {
        // The placeholder's placement, 64 x 64 and centred with the whole texture shown, is also
        // what a token with an unknown list gets.
        Placement p = {(float)PLACEHOLDER_SIDE, (float)PLACEHOLDER_SIDE, 32, 32, 0, 0, 1, 1, {0, 0, 0, 0}};
        if (t.type == WM_TAG_TOKEN_PLACEHOLDER)
            return p;
        if (t.type == WM_TAG_TOKEN_FACTION_EMBLEM) {
            p.w = p.h = (float)EMBLEM_SIDE;
            p.anchorX = p.anchorY = (float)EMBLEM_SIDE / 2;
            return p;
        }
        // WM_TAG_LIST_FILL only marks the tinted fill; its size and cells are those of the art it
        // is made from.
        const WmTagList* l = WmTagListGet(t.list == WM_TAG_LIST_FILL ? FILL_SOURCE_LIST : t.list);
        if (!l)
            return p;
        // Images run along the rows of the art. List 1 is 128 x 128 with 32 x 32 images, so it has
        // 4 columns, and image 7 lies in column 3 of row 1: u0 = 0.75, v0 = 0.25. An image number
        // outside the list falls back to image 0.
        const uint32_t columns = l->artW / l->imageW ? l->artW / l->imageW : 1;
        const uint32_t image = t.image < l->images ? t.image : 0;
        p.w = (float)l->imageW;
        p.h = (float)l->imageH;
        p.anchorX = (float)l->anchorX;
        p.anchorY = (float)l->anchorY;
        p.du = (float)l->imageW / (float)l->artW;
        p.dv = (float)l->imageH / (float)l->artH;
        p.u0 = (float)(image % columns) * p.du;
        p.v0 = (float)(image / columns) * p.dv;
        for (unsigned k = 0; k < 4; ++k)
            p.insets[k] = l->insets[k];
        return p;
    }
    // The images lie over one another, so the size is the largest width and height among them, not
    // a sum; an empty stack measures 0 x 0. Record 1 gives 64 - 8 - 8 = 48 by 64 - 2 - 2 = 60.
    Vec2 Measured() const {
        Vec2 size = {0, 0};
        for (const WmTagToken& t : m_tokens) {
            const Placement p = Place(t);
            size.x = fmaxf(size.x, p.w - (float)(p.insets[0] + p.insets[2]));
            size.y = fmaxf(size.y, p.h - (float)(p.insets[1] + p.insets[3]));
        }
        return size;
    }
    void SetImage(FrameId child, const WmTagToken& t) {
        const Placement p = Place(t);
        HGrMaterial material = nullptr, emblem = nullptr;  // the emblem is the stack's own: the image keeps it
        if (t.type == WM_TAG_TOKEN_PLACEHOLDER) {
            const unsigned i = t.image == 1 ? 1 : 0;
            if (!s_art.placeholder[i])
                s_art.placeholder[i] = SolidMaterial(i ? 0xFFFF00FF : 0xFFB000B0);
            material = s_art.placeholder[i];
        } else if (t.type == WM_TAG_TOKEN_LIST_IMAGE) {
            material = ListMaterial(t.list);
        } else if (t.type == WM_TAG_TOKEN_FACTION_FILL) {
            material = FillMaterial(m_mission);
        } else if (t.type == WM_TAG_TOKEN_FACTION_EMBLEM) {
            emblem = material = EmblemMaterial(m_mission, t.image);
        }
        const CtlImgTexture texture = {material, {p.du, p.dv}, {p.u0, p.v0}, {p.w, p.h}};
        FrameSendMsg(child, CTL_IMG_MSG_SET_TEXTURE, &texture, nullptr);
        if (emblem)
            HandleClose(emblem);
        // A pulsing image starts at the low end, where the next upward fade begins. Others are set
        // to full opacity explicitly, because the child may have shown a pulsing token before.
        FrameSetOpacity(child, t.pulse ? PULSE_LOW : 1.0f);
    }
    void Rebuild() {
        TArray<WmTagToken> tokens;
        WmTagTokens(WmTagStateOf(m_mission, m_far, m_hover), &tokens);
        Apply(tokens);
    }
    void Apply(const TArray<WmTagToken>& tokens) {
        ASSERT_TEXT(tokens.Count() <= (unsigned)(CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST),
                    "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
        bool pulsed = false;
        // The old pulse state and the old size have to be read before m_tokens is replaced further
        // down, as both are compared with the new ones at the end.
        for (const WmTagToken& t : m_tokens)
            pulsed = pulsed || t.pulse;
        const Vec2 before = Measured();
        const unsigned count = tokens.Count() < (unsigned)(CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)
                                   ? tokens.Count()
                                   : (unsigned)(CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST);
        for (unsigned i = 0; i < count; ++i) {
            const int32_t code = CHILD_IMAGE_FIRST + (int32_t)i;
            FrameId child = FrameGetChild(frameId, code);
            // An existing child is kept and gets a new texture only if its token differs, so a
            // hover change doesn't recreate the frames. A child that is absent although its token
            // was recorded is created below.
            if (i < m_tokens.Count() && child) {
                if (!(m_tokens[i] == tokens[i]))
                    SetImage(child, tokens[i]);
                continue;
            }
            child = FrameCreate(frameId, STYLE_IMAGE, code, CtlImgProc, 0, nullptr);
            // The token is still recorded in m_tokens, so the next Apply finds the child missing
            // and tries again.
            if (!child)
                continue;
            FrameSetDepthLayer(child, (int32_t)i);
            FrameSetMouseFlags(child, 0, ~0u);
            SetImage(child, tokens[i]);
        }
        // Removes the children beyond the new list. This needs the old token count and so must run
        // before m_tokens is cleared.
        for (unsigned i = count; i < m_tokens.Count(); ++i)
            if (const FrameId child = FrameGetChild(frameId, CHILD_IMAGE_FIRST + (int32_t)i))
                FrameDestroy(child);
        m_tokens.Clear();
        for (unsigned i = 0; i < count; ++i)
            m_tokens.Add(tokens[i]);
        bool pulses = false;
        for (const WmTagToken& t : m_tokens)
            pulses = pulses || t.pulse;
        // The timer is set only when pulsing begins. A stack that already pulsed keeps its running
        // timer, otherwise every rebuild, such as one caused by hovering, would disturb the
        // rhythm.
        if (pulses && !pulsed) {
            // Tags do not blink together: each starts at its own moment.
            FrameSetTimer(frameId, TIMER_PULSE_UP, RandomFloat() * PULSE_START_SECONDS);
        } else if (!pulses) {
            // Either timer may be the one waiting, so both are removed.
            FrameKillTimer(frameId, TIMER_PULSE_UP);
            FrameKillTimer(frameId, TIMER_PULSE_DOWN);
        }
        const Vec2 after = Measured();
        // A new size concerns the parent's layout and is reported only when it really differs. The
        // images are laid out again in any case, since tokens of equal size can have different
        // anchors.
        if (fabsf(after.x - before.x) > 0.01f || fabsf(after.y - before.y) > 0.01f)
            FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    uint32_t           m_mission = WM_NO_MAP;
    bool               m_far = false, m_hover = false;
    TArray<WmTagToken> m_tokens;
};

// ---- The tag ------------------------------------------------------------------------------

constexpr int32_t  CHILD_STACK = 0, CHILD_NAME = 1;
// Both children are optional: the name is created only in OnCreate, while the stack comes and goes
// with the party's mode. Code that uses them has to look them up and accept that one is absent.
constexpr uint32_t STYLE_STACK = 0x300, STYLE_NAME = 0x300;

class LocationTag : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_mission = create ? (uint32_t)create->createParam : WM_NO_MAP;
        ASSERT_TEXT(m_mission < MISSIONS, "m_mission < MISSIONS");
        FrameSetMouseFlags(frameId, 0, ~0u);
        const uint32_t status = WmLocationStatus(m_mission);
        const MissionClientData* row = LinksGet<WmLinks>().missionRow(m_mission);
        // The name is decided here once, from the status at creation. It must exist before
        // NameColour runs below, which does nothing without it.
        if ((status & WM_LOCATION_SHOWN) && row) {
            if (const FrameId name = FrameCreate(frameId, STYLE_NAME, CHILD_NAME, CtlTextProc,
                                                 (uintptr_t)TextEncode(row->nameText), nullptr)) {
                FrameSetTextStyle(name, (status & WM_LOCATION_NAMED) ? TEXT_STYLE_NAME_TRAVEL : TEXT_STYLE_NAME);
                FrameSetDepthLayer(name, 1);
                FrameSetMouseFlags(name, 0, ~0u);
            }
        }
        UpdateImages();
        NameColour();
        UiMsgSubscribe<UI_MSG_PARTY_MISSION_MODE>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(frameId);
        UiMsgSubscribe<UI_MSG_QUEST_ACTIVE_CLEARED>(frameId);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Passes the stack's clicks on as the tag's own, so the owner listens to the tag and need
        // not know about the stack.
        if (n && n->controlId == CHILD_STACK &&
            (n->notifyId == WM_TAG_NOTIFY_CLICK || n->notifyId == WM_TAG_NOTIFY_DOUBLE_CLICK))
            FrameNotify(frameId, n->notifyId, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l || l->width <= 0 || l->height <= 0)
            return;
        // The images centred, the name above them.
        const FrameId stack = FrameGetChild(frameId, CHILD_STACK), name = FrameGetChild(frameId, CHILD_NAME);
        const Vec2 s = stack ? FrameMeasureUnbounded(stack) : Vec2{0, 0};
        const Vec2 n = name ? FrameMeasureUnbounded(name) : Vec2{0, 0};
        if (stack)
            FrameSetRect(stack, Vec2{(l->width - s.x) / 2, (l->height - s.y) / 2}, s);
        // Vertical positions grow upward, so the name starts at the stack's upper edge. With a 48
        // x 60 stack and an 80 x 14 name the tag is 80 x 88, the stack stands at (16, 14) and the
        // name at (0, 74). Without a stack the name is centred.
        if (name)
            FrameSetRect(name, Vec2{(l->width - n.x) / 2, stack ? (l->height + s.y) / 2 : (l->height - n.y) / 2}, n);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // The name's height is counted twice, once for the name and once as equal space under the
        // stack. That keeps the stack in the middle of the tag, so adding a name doesn't shift the
        // images off the location.
        const FrameId stack = FrameGetChild(frameId, CHILD_STACK), name = FrameGetChild(frameId, CHILD_NAME);
        const Vec2 s = stack ? FrameMeasureUnbounded(stack) : Vec2{0, 0};
        const Vec2 n = name ? FrameMeasureUnbounded(name) : Vec2{0, 0};
        *m->result = stack ? Vec2{fmaxf(s.x, n.x), s.y + 2 * n.y} : n;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == WM_TAG_MSG_GET_MISSION && reply) {
            *(uint32_t*)reply = m_mission;
        } else if (msgId == WM_TAG_MSG_SET_LOOK) {
            // The name shows only in the near look; the stack receives the same value and chooses
            // its own images for it.
            const uintptr_t look = (uintptr_t)payload;
            ASSERT_TEXT(look <= 1, "look <= 1");
            if (const FrameId name = FrameGetChild(frameId, CHILD_NAME))
                FrameShow(name, look == 0);
            if (const FrameId stack = FrameGetChild(frameId, CHILD_STACK))
                FrameSendMsg(stack, WM_TAG_MSG_SET_LOOK, (const void*)look, nullptr);
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // The stack listens for the mode change itself and renews its images; the tag only decides
        // whether there should be a stack. The other subscribed messages concern the active quest
        // and so only the name's colour.
        if (msgId == UI_MSG_PARTY_MISSION_MODE)
            UpdateImages();
        else
            NameColour();
        return 0;
    }

private:
    void UpdateImages() {
        const uint32_t status = WmLocationStatus(m_mission);
        const MissionClientData* row = LinksGet<WmLinks>().missionRow(m_mission);
        // A named location has a stack in either mode. Others get one only while the mission mode
        // is on, and only for map type 2 with the mode flag, so this has to be evaluated again
        // whenever the mode changes.
        const bool wanted = (status & WM_LOCATION_NAMED) ||
                            (row && row->mapType == 2 && (row->flags & WM_MISSION_FLAG_MODE) && PartyCliGetMissionMode());
        const FrameId stack = FrameGetChild(frameId, CHILD_STACK);
        if (wanted && !stack) {
            // A location that is named but not shown gets no name text from OnCreate, so its name
            // is offered as a tip on the images instead.
            const bool tip = (status & (WM_LOCATION_NAMED | WM_LOCATION_SHOWN)) == WM_LOCATION_NAMED;
            if (const FrameId created = FrameCreate(frameId, STYLE_STACK, CHILD_STACK, MapLocationImagesProc, m_mission,
                                                    nullptr)) {
                FrameSetDepthLayer(created, 0);
                if (tip && row)
                    UiTipSetText(created, 0, TextEncode(row->nameText));
            }
        } else if (!wanted && stack) {
            FrameDestroy(stack);
        }
        FrameInvalidateSize(frameId);
    }
    void NameColour() {
        const FrameId name = FrameGetChild(frameId, CHILD_NAME);
        if (!name)
            return;
        const uint32_t quest = WmActiveQuestMap();
        // The name turns green when the active quest leads to this map. Map 17 also answers for
        // quests on map 837; every other tag matches its own number only.
        const bool green = quest == m_mission || (m_mission == MAP_SEVENTEEN && quest == QUEST_MAP_OF_SEVENTEEN);
        CtlTextSetColor(name, green ? QUEST_GREEN : 0);
    }
    uint32_t m_mission = WM_NO_MAP;
};

}  // namespace

// The create parameter is the mission number itself, cast to an integer, and must be below
// MISSIONS. The tag creates its stack through this procedure.
int32_t MapLocationImagesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LocationImages>(hdr, payload, reply);
}

// Takes the mission number as its create parameter in the same way. The tag answers
// WM_TAG_MSG_GET_MISSION and WM_TAG_MSG_SET_LOOK whether or not it has a stack at the time.
int32_t MapLocationTagProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LocationTag>(hdr, payload, reply);
}
