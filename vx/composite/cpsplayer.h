// The player composite: a character's body assembled from eight components,
// each shown from a body part chosen by the appearance word or from a worn
// item's part, with the skin and armour textures composed from theirs.
#pragma once

#include "vx/composite/cpsbase.h"
#include "vx/composite/cpstex.h"
#include "vx/const/tool/constcomposite.h"

constexpr unsigned CPS_MAX_GEOMETRY = 16;
constexpr unsigned CPS_RACES = 3;
constexpr unsigned CPS_SEXES = 2;
constexpr uint8_t  CPS_CLASS_INDEX_NONE = 255;

class CICompositePlayer : public CComposite {
public:
    CICompositePlayer(HModel model, uint32_t appearance, uint32_t createFlags, unsigned resolution, unsigned race,
                      unsigned sex, unsigned profession);
    ~CICompositePlayer() override;

    uint32_t SlotClassFlags(unsigned slot) override;
    void     ShowSlot(unsigned slot) override;
    void     RefreshSlot(unsigned slot) override;
    void     HideSlot(unsigned slot) override;
    bool     Poll() override;
    bool     AcceptLinkedModel(HModel model) override;
    unsigned Profession() override { return m_profession; }

    void BuildBase();
    void SetItem(uint32_t compositeId, uint32_t color, uint32_t flags, unsigned material);
    void RemoveItem(unsigned slot);
    void SetMasks(uint16_t setBase, uint16_t clearBase, uint16_t setItem, uint16_t clearItem);
    int  SetAppearance(uint32_t appearance, float* scale);
    void Reload();
    void SetEmblem(uint32_t teamColorId, const CpsTabard* tabard);
    void ClearEmblem();

    // Appearance picks: 0 when the data has no such part.
    uint32_t FaceId() const;
    uint32_t HairId() const;
    bool     HairColor(DyeColor* color) const;
    bool     SkinColor(DyeColor* color) const;

    uint32_t     m_appearance;
    CpsComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t     m_classFlags[CPS_MAX_GEOMETRY] = {};
    uint8_t      m_componentClassIndex[COMPOSITE_COMPONENTS] = {};
    uint32_t     m_geometry[CPS_MAX_GEOMETRY] = {};  // the files of the last build
    unsigned     m_geometryCount = 0;
    CpsComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t     m_rebuild = 0xFFFF;
    uint16_t     m_retexture = 0xFFFF;
    uint32_t     m_pending = 0;
    uint16_t     m_baseShow = 0xFFFF;
    uint16_t     m_itemShow = 0xFFFF;
    uint32_t     m_createFlags;
    unsigned     m_profession;
    unsigned     m_resolution;
    unsigned     m_race;
    unsigned     m_sex;

private:
    void SetBase(unsigned number, uint32_t id);
    void CostumeMasks(bool show, unsigned slot);
    // Shows a costume slot's masks or a worn composite part (set again when
    // already worn); false for an item the base object links as a model.
    bool ShowPart(unsigned slot);
};

// A composite model of the skeleton file with blank blit textures to draw
// into: the armour's, and unless flags have CPS_MODEL_ARMOUR_ONLY (an item's
// model) the skin's and the emblem's; the environment cube in slot 4.  The
// flags go on to the model.  Null when the file id names no archive file.
constexpr uint32_t CPS_MODEL_ARMOUR_ONLY = 0x1;
HModel CpsPlayerModelCreate(uint32_t skeletonFile, unsigned resolution, const float position[3], uint32_t flags);
// The loaded map's first environment cube, else the stock cube file's (a new
// handle).
constexpr uint32_t CPS_ENVIRONMENT_CUBE_FILE_ID = 296939;
HGrTextureCube CpsEnvironmentCube();

CICompositePlayer* CpsPlayerFromHandle(HComposite composite);  // null for a monster composite

// Whether the data holds every part a (race, sex, profession) body needs;
// logs the first missing one when asked.
bool  CpsPlayerValidateAssets(uint32_t createFlags, unsigned race, unsigned sex, unsigned profession, bool log);
uint32_t CpsPlayerFirstId(unsigned type, unsigned race, unsigned profession);  // 0: none
void     CpsPlayerLogAssets(const char* reason, unsigned race, unsigned sex, unsigned profession);
// The appearance picks of a (race, sex, profession) body from the slot's
// value: 0 (false) when no list has the part.
uint32_t CpsPickFace(unsigned value, unsigned race, unsigned sex, unsigned profession);
uint32_t CpsPickHair(unsigned value, unsigned race, unsigned sex, unsigned profession);
bool     CpsPickColor(bool hair, unsigned value, unsigned race, unsigned sex, unsigned profession, DyeColor* color);
float CpsPlayerGetScale(uint32_t appearance, unsigned sex, unsigned profession);
