// Sprite sets: named, reference-counted lists of frame bitmaps, loaded at
// the first reference and freed at the last release, and the manager that
// owns every set of the game. Sets are defined from the sprite definition
// files; a definition holds names and numbers only.
#pragma once
#include "CommonString.h"
#include "QuandelArray.h"

class CGameBase;
class IDibBitmap;

// Set types.
enum
{
    SPRITESET_UNDEFINED = 0,
    SPRITESET_SINGLE = 1,             // one image cut into a grid of frames
    SPRITESET_MULTI = 2,              // one file per frame
    SPRITESET_MULTI_OPTIONAL = 3,     // the same, missing files allowed
    SPRITESET_SINGLE_COMMON_ALPHA = 4 // a grid sharing one alpha image
};

// A named rectangle of an atlas image, in its pixels.
class CSpriteSetTextureAtlasItem
{
public:
    CommonString name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    unsigned int nameHash = 0;
};

class CSpriteSet
{
public:
    CSpriteSet();
    virtual ~CSpriteSet();

    void DefineSpriteSetSingle(CGameBase* game, const char* file, const char* alphaFile, int count,
                               int framesPerRow);
    void DefineSpriteSetMulti(CGameBase* game, const char* filePattern, const char* alphaPattern, int count,
                              int firstIndex);
    void DefineTextureAtlasDataFileName(const char* name);
    void DefineTextureAtlasSubSet(const char* atlasTexture, const char* itemPattern, int firstIndex,
                                  int count);
    void SetGroupName(CommonString name);

    // 1 when the frames are loaded (or already were), 0 on failure; every
    // 1 is matched by one ReleaseReference.
    int AddReference();
    void ReleaseReference();

    // Internal to the set; public for the loaders of the definition files.
    void DestroyData();
    int LoadSpriteSetSingle();
    int LoadSpriteSetMulti();
    int LoadSpriteSetMultiOptional();
    int LoadSpriteSetSingleCommonAlpha();
    int LoadSpriteSetFromTextureAtlas(CSpriteSet* atlasSet);
    int LoadSpriteSetSingleForcedAsAtlas();
    int ReadTextureAtlasItems();

    CGameBase* game;
    IDibBitmap** frames; // frameCount entries, null while not loaded
    int frameCount;
    int refCount;
    IDibBitmap* commonAlpha;
    CommonString name;
    unsigned int nameHash;
    CommonString groupName;
    unsigned int groupHash;
    CommonString fileName;
    CommonString alphaFileName;
    int definedFrameCount;
    int framesPerRowOrFirstIndex;
    int type;
    bool removeRgbaIn3d;
    bool force8888Texture;
    bool hasAtlasData;
    CommonString atlasDataFileName;
    CQuandelObjPtrArray<CSpriteSetTextureAtlasItem*> atlasItems;
    bool usesAtlas;
    CommonString atlasTextureName;
    CommonString atlasItemPattern;
    int atlasFirstIndex;
    int atlasItemCount;
    CSpriteSet* stripSet;
    bool forceAtlas;
    bool skipAuto;
    bool willUseFillAlpha;

private:
    int LoadMultiFrames(bool optional);
    int BeginLoad(int count);
    void UndoLoad();
    void ReleaseAfterUpload(IDibBitmap* frame) const;
    void FreeFrames();

    // The atlas set this sub-set holds a reference on while loaded.
    CSpriteSet* m_pAtlasSetHeld;
};

class CSpriteSetManager
{
public:
    CSpriteSetManager(CGameBase* game, int growth);
    virtual ~CSpriteSetManager();

    int AddSpriteSetSingle(const char* name, const char* file, const char* alphaFile, int count,
                           int framesPerRowOrFirstIndex, bool removeRgbaIn3d, bool force8888Texture);
    int AddSpriteSetSingleCommonAlpha(const char* name, const char* file, const char* alphaFile, int count,
                                      int framesPerRowOrFirstIndex, bool removeRgbaIn3d,
                                      bool force8888Texture);
    int AddSpriteSetMulti(const char* name, const char* file, const char* alphaFile, int count,
                          int framesPerRowOrFirstIndex, bool removeRgbaIn3d, bool force8888Texture);
    int AddSpriteSetMultiOptional(const char* name, const char* file, const char* alphaFile, int count,
                                  int framesPerRowOrFirstIndex, bool removeRgbaIn3d, bool force8888Texture);

    CSpriteSet* GetSpriteSetNamed(const char* name) const;
    CSpriteSet* GetSpriteSetAt(int index) const;
    int GetNumSpriteSets() const { return count; }
    CSpriteSet* GetLastSpriteSet() const;
    int DestroySpriteSets();

    CGameBase* game;
    CSpriteSet** sets;
    int count;
    int capacity;
    int growth;

private:
    int AddSet(int type, const char* name, const char* file, const char* alphaFile, int count, int fourth,
               bool removeRgbaIn3d, bool force8888Texture);
};

// The record one set's lines fill in a definition file.
struct CSpriteSetSettingsParams
{
    CommonStringRS<50> setName;
    CommonStringRS<50> group;
    int type;
    CommonStringRS<50> file;
    CommonStringRS<50> alphaFile;
    int count;
    int framesPerRow;
    int firstIndex;
    bool removeRgbaIn3d;
    bool force8888Texture;
    CommonStringRS<50> atlasData;
    CommonStringRS<50> atlasTexture; // carries over from one set to the next
    CommonStringRS<50> atlasItemPattern;
    int atlasFirstIndex;
    int atlasCount;
    bool forceAtlas;
    bool skipAuto;
    bool willUseFillAlpha;
};

void ResetSpriteSetUtilityParams(CSpriteSetSettingsParams& params);
// Defines the sets of one definition file in the game's manager; 1 at the
// end of the file, 0 on failure (sets added before stay).
int AddSpriteSetsFromFile(CGameBase* game, CommonString fileName);

// The strip-grid cut: loads the colour image and/or the alpha image and
// cuts them into count frames in rows of framesPerRow.
int VisibleObjectWithSpritesLoad(int count, int framesPerRow, const char* colourImage, const char* alphaImage,
                                 int& refCount, int& frameCount, IDibBitmap**& frames, CGameBase* game);

// A frame-name pattern from data may hold at most one integer conversion
// (%d, %i, %0Nd) besides "%%"; anything else could read or write memory.
bool IsSafeNumberPattern(const char* pattern);
// The pattern formatted with n; false for an unsafe pattern.
bool FormatNumberPattern(const char* pattern, int n, CommonString& out);
