// Monster composites: a monster class's model with its skin texture, tinted
// by the agent's scale word and shared by class through the skin cache.
#include "vx/composite/cpsbase.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/char/cli/chcliapi.h"

namespace {

// Builds monster models, from a class record or straight from a model file id, and wraps each in a
// composite handle. For a class, the skin comes from the cache or the class's texture file and
// goes to the model in blit slot 0. A skin not yet cached is tinted if needed, then stored under
// the class word for later monsters of that class. The agent's scale word supplies both the tint,
// in its low three bytes, and the size percentage, in its top byte.
constexpr uint32_t CLASS_FLAG_COMPOSITE = 0x04;
constexpr uint32_t CLASS_FLAG_SPIRIT = 0x8000;
constexpr uint32_t MODEL_VAR_SPIRIT = 0xD0997AE3;
constexpr unsigned MODEL_TEX_BLITID_SKIN = 0;
constexpr int32_t  MONSTER_SORT_GROUP = 1;
constexpr uint32_t SKIN_TEXTURE_FLAGS = 64;

bool PathOf(uint32_t fileId, wchar_t (&path)[CPS_FILE_ID_PATH_CHARS]) {
    return CpsFileIdToPath(fileId, path, CPS_FILE_ID_PATH_CHARS);
}

// A skeleton file with the geometry files, else null.
HModel CreateComposite(const wchar_t* path, const float position[3], uint32_t flags, const HGrTexture* blits,
                       unsigned count, const uint32_t* files) {
    HModel model = ModelCreateComposite(path, position, flags, blits);
    if (model)
        ModelSetGeometryIds(model, count, files, nullptr);
    return model;
}

HModel MonsterModelFromFile(uint32_t modelFileId, uint32_t compositeId, const float position[3]) {
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    if (!PathOf(modelFileId, path)) {
        LogMsg(LOG_WARNING, "Monster model file %#x refused", modelFileId);
        return nullptr;
    }
    HModel model = nullptr;
    uint32_t geometry = compositeId ? CpsDataGetGeometryFile(compositeId, 0) : 0;
    if (geometry)
        model = CreateComposite(path, position, 0, nullptr, 1, &geometry);
    // Reached with no composite id, no geometry file or a failed composite creation; the plain
    // model uses the same path.
    if (!model)
        model = ModelCreate(path, position, 0, nullptr);
    if (model)
        ModelSetSortGroup(model, MONSTER_SORT_GROUP);
    return model;
}

HModel MonsterModelCreate(AgentId agent, uint32_t classWord, const float position[3]) {
    const uint32_t* data = CharCliClassGetData(classWord);
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    if (!data || !PathOf(data[CHAR_INFO_MODEL], path)) {
        LogMsg(LOG_WARNING, "Monster class %u: model file %#x refused", classWord, data ? data[CHAR_INFO_MODEL] : 0);
        return nullptr;
    }
    const uint32_t textureFile = data[CHAR_INFO_TEXTURE];
    const uint32_t classFlags = data[CHAR_INFO_FLAGS];
    const uint32_t tint = CharCliAgentGetScale(agent);
    // The bytes are signed: a low part of 0x00F605 gives hue 5, saturation -10 and value 0.
    const int8_t hue = (int8_t)(tint & 0xFF), saturation = (int8_t)(tint >> 8 & 0xFF), value = (int8_t)(tint >> 16 & 0xFF);
    const bool tinted = hue || saturation || value;

    HGrTexture skin = CpsCacheFind(classWord);
    // Remembered because a cached skin was finished before it was stored; adjusting it again would
    // add the tint a second time.
    const bool cached = skin != nullptr;
    wchar_t texturePath[CPS_FILE_ID_PATH_CHARS];
    if (!cached && textureFile && PathOf(textureFile, texturePath))
        skin = GrTextureCreateFromFile(texturePath, SKIN_TEXTURE_FLAGS);

    const uint32_t flags = (classFlags & CLASS_FLAG_SPIRIT) && !LinksGet<CpsLinks>().missionIsMapLoaded() ? 4 : 0;
    HGrTexture blits[MODEL_BLIT_SLOTS] = {};
    blits[MODEL_TEX_BLITID_SKIN] = skin;
    HModel model = nullptr;
    uint32_t files[CPS_MAX_AGENT_COMPOSITES];
    if (classFlags & CLASS_FLAG_COMPOSITE) {
        if (unsigned count = CpsAgentGeometry(agent, files))
            model = CreateComposite(path, position, flags, blits, count, files);
    }
    if (!model)
        model = ModelCreate(path, position, flags, blits);
    // The local reference is dropped whether the skin came from the cache or a file, and even when
    // no model was made.
    if (skin)
        HandleClose(skin);
    if (!model)
        return nullptr;
    if (classFlags & CLASS_FLAG_SPIRIT)
        ModelSetSoundVar(model, MODEL_VAR_SPIRIT, 1);
    ModelSetSortGroup(model, MONSTER_SORT_GROUP);

    if (cached || (!tinted && !textureFile))
        return model;
    // Asked back from the model instead of reusing skin, which is null for a class without a
    // texture file; the model's own texture is then the one tinted.
    HGrTexture texture = nullptr;
    ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &texture, nullptr);
    if (tinted) {
        // Hue 10, saturation -20 and value 5 become 0.628, 0.8 and 1.05; zeros become 0, 1 and 1.
        if (texture)
            GrTextureAdjust(texture, 0, 1, hue * 0.0628f, 1 + saturation * 0.01f, 1 + value * 0.01f);
        else
            LogMsg(LOG_WARNING,
                   "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                   classWord, data[CHAR_INFO_MODEL]);
    }
    if (texture) {
        CpsCacheAdd(classWord, texture);
        HandleClose(texture);
    }
    return model;
}

HComposite Wrap(HModel model, HModel* outModel) {
    // The caller gets a duplicate handle of its own, while the original goes to the composite.
    // After a failed creation both results are null.
    if (outModel)
        *outModel = model ? (HModel)HandleDuplicate(model) : nullptr;
    if (!model)
        return nullptr;
    return CpsCreateHandle(new CComposite(model), "HComposite");
}

}  // namespace

HComposite CpsMonsterCreate(AgentId agent, uint32_t classWord, const float position[3], HModel* model, float* scale) {
    HModel created = MonsterModelCreate(agent, classWord, position);
    // The scale percent is the scale word's top byte; 0 (never sent) reads as 100.
    uint32_t percent = CharCliAgentGetScale(agent) >> 24;
    if (!percent)
        percent = 100;
    if (created && percent != 100)
        ModelSetScale(created, percent * 0.01f);
    // Written even when no model was created.
    if (scale)
        *scale = percent * 0.01f;
    return Wrap(created, model);
}

HComposite CpsMonsterCreateFromFile(uint32_t modelFileId, uint32_t compositeId, const float position[3], HModel* model,
                                    float* scale) {
    if (scale)
        *scale = 1.0f;
    return Wrap(MonsterModelFromFile(modelFileId, compositeId, position), model);
}
