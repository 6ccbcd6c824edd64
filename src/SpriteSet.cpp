/*
 * Loads, shares and frees the frame bitmaps of named sprite sets. AddSpriteSetsFromFile turns a
 * definition file into entries of the manager, which hold names and numbers but no pixels. The
 * first AddReference picks a loader by type or takes the frames from another set's atlas; later
 * calls only count, and the release that brings the count to zero frees the frames but keeps the
 * definition. The loaders themselves raise refCount, and undo it when they fail. A set cut from an
 * atlas holds a reference on the atlas set, which must therefore outlive it.
 */
#include "SpriteSet.h"

#include "DibBitmap.h"
#include "EngineLog.h"
#include "FixedPoint.h"
#include "GameBase.h"
#include "IFile.h"
#include "ImageLoad.h"
#include "ParseUtils.h"
#include "WinDibBitmap.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Null and empty text both give 0. Equal hashes do not prove equal names, so the lookups compare
// the text as well.
unsigned int HashOf(const char* text)
{
    return text && *text ? unsigned(GetHashCode(text)) : 0u;
}

bool IsEmpty(const CommonString& s)
{
    return s.Length() == 0;
}
const char* OrNull(const CommonString& s)
{
    return IsEmpty(s) ? nullptr : s.GetDataConst();
}
const char* OrNull(const char* s)
{
    return s && *s ? s : nullptr;
}

CommonString ImagePath(CGameBase* game, const char* name)
{
    return game->GetImagesDirectory() + CommonString(name);
}

// A plain file name used where a pattern is expected: '%' must stand for
// itself.
CommonString EscapePercent(const CommonString& name)
{
    const char* s = name.GetDataConst();
    if (!s || !std::strchr(s, '%'))
        return name;
    size_t n = std::strlen(s);
    // In the worst case each character is a '%' and doubles; one more byte holds the terminator.
    // "50%.png" becomes "50%%.png", which snprintf turns back into the plain name.
    char* out = static_cast<char*>(std::malloc(n * 2 + 1));
    if (!out)
        return CommonString();
    char* o = out;
    for (; *s; ++s)
    {
        *o++ = *s;
        if (*s == '%')
            *o++ = '%';
    }
    *o = 0;
    CommonString result;
    result.Attach(out);
    return result;
}

// Null entries are skipped, so a table that was only partly filled, or one with missing optional
// frames, can be passed. The table comes from calloc and goes back through free; clearing the
// caller's pointer makes a second call do nothing.
void DeleteFrames(IDibBitmap**& frames, int count)
{
    if (!frames)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (frames[i])
        {
            frames[i]->Destroy();
            delete frames[i];
        }
    }
    std::free(frames);
    frames = nullptr;
}

} // namespace

// Decides whether a pattern can go to snprintf with a single int argument: at most one %d or %i
// with optional width digits, plus %% pairs. "walk%02d" passes; "%s", "%-3d" and "%d_%d" do not.
// Null passes as an empty pattern.
bool IsSafeNumberPattern(const char* pattern)
{
    if (!pattern)
        return true;
    int conversions = 0;
    for (const char* p = pattern; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // A '%' at the very end is refused here too, as *p is then the terminator; the loop's ++p
        // thus never steps past the end of the text.
        if (*p != 'd' && *p != 'i')
            return false;
        if (++conversions > 1)
            return false;
    }
    return true;
}

// Formats only after the check, because patterns can come from a data file. "walk%02d" with 7
// gives "walk07"; a pattern without a conversion gives the same name for each n. A refused pattern
// leaves out untouched, and a name longer than 255 characters is cut.
bool FormatNumberPattern(const char* pattern, int n, CommonString& out)
{
    if (!IsSafeNumberPattern(pattern))
        return false;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern ? pattern : "", n);
    out = buffer;
    return true;
}

// ---- CSpriteSet -------------------------------------------------------

CSpriteSet::CSpriteSet()
    : game(nullptr), frames(nullptr), frameCount(0), refCount(0), commonAlpha(nullptr), nameHash(0),
      groupHash(0), definedFrameCount(0), framesPerRowOrFirstIndex(0), type(SPRITESET_UNDEFINED),
      removeRgbaIn3d(false), force8888Texture(false), hasAtlasData(false), atlasItems(50), usesAtlas(false),
      atlasFirstIndex(0), atlasItemCount(0), stripSet(nullptr), forceAtlas(false), skipAuto(false),
      willUseFillAlpha(false), m_pAtlasSetHeld(nullptr)
{
}

// Unloading may release the atlas set this one holds, so that set has to be alive still when this
// destructor runs.
CSpriteSet::~CSpriteSet()
{
    DestroyData();
    atlasItems.RemoveAll();
}

// Records the definition without loading. A null game leaves the rest as it was, and AddReference
// then refuses the set. The last number shares a field with the first index of numbered files:
// type decides how the loaders read it.
void CSpriteSet::DefineSpriteSetSingle(CGameBase* gameObject, const char* file, const char* alphaFile,
                                       int count, int framesPerRow)
{
    game = gameObject;
    if (!game)
        return;
    type = SPRITESET_SINGLE;
    fileName = file;
    alphaFileName = alphaFile;
    definedFrameCount = count;
    framesPerRowOrFirstIndex = framesPerRow;
}

void CSpriteSet::DefineSpriteSetMulti(CGameBase* gameObject, const char* filePattern,
                                      const char* alphaPattern, int count, int firstIndex)
{
    game = gameObject;
    if (!game)
        return;
    type = SPRITESET_MULTI;
    fileName = filePattern;
    alphaFileName = alphaPattern;
    definedFrameCount = count;
    framesPerRowOrFirstIndex = firstIndex;
}

void CSpriteSet::DefineTextureAtlasDataFileName(const char* dataName)
{
    atlasDataFileName = dataName;
    if (dataName && *dataName)
        hasAtlasData = true;
}

// The atlas is used only when both names are given and the count is above 0; otherwise this call
// leaves the set loading its own images.
void CSpriteSet::DefineTextureAtlasSubSet(const char* atlasTexture, const char* itemPattern, int firstIndex,
                                          int count)
{
    atlasTextureName = atlasTexture;
    atlasItemPattern = itemPattern;
    atlasFirstIndex = firstIndex;
    atlasItemCount = count;
    if (!IsEmpty(atlasTextureName) && !IsEmpty(atlasItemPattern) && count > 0)
        usesAtlas = true;
}

void CSpriteSet::SetGroupName(CommonString group)
{
    groupName = group;
    groupHash = HashOf(groupName.GetDataConst());
}

namespace
{

// A set that cannot load says so under its name (the images it names say
// their own failures).
// More frames than any set of the game holds, by far: a count from a file
// beyond it would only make the frame table ask for gigabytes.
const int kMostFramesInASet = 4096;

int RefuseSet(const CSpriteSet* set, const char* reason, const char* detail = "")
{
    const char* name = set->name.GetDataConst();
    if (!name || !*name)
        name = set->fileName.GetDataConst() ? set->fileName.GetDataConst() : "(unnamed)";
    EngineLog(LOG_ERROR, "SpriteSet", "%s: %s%s", name, reason, detail);
    return 0;
}

} // namespace

// Answers 1 when the caller holds a reference, which it must give back with ReleaseReference, and
// 0 when it holds none. The count is not raised here on a first load: the loaders do that through
// BeginLoad or VisibleObjectWithSpritesLoad.
int CSpriteSet::AddReference()
{
    if (type == SPRITESET_UNDEFINED || !game)
        return 0;
    if (refCount >= 1)
    {
        ++refCount;
        return 1;
    }
    // When the game does not allow atlases, a set with an atlas definition falls through to the
    // loader of its type and its own image files.
    if (game->m_bAllowSpriteAtlases && usesAtlas)
    {
        CSpriteSetManager* manager = game->GetSpriteSetManager();
        if (!manager)
            return 0;
        CSpriteSet* atlasSet = manager->GetSpriteSetNamed(atlasTextureName.GetDataConst());
        if (!atlasSet)
            return RefuseSet(this, "no set is named as its atlas texture ",
                             OrNull(atlasTextureName) ? atlasTextureName.GetDataConst() : "");
        // refCount is still 0 at this point, so a reference on itself would enter this branch
        // again without end.
        if (atlasSet == this)
            return RefuseSet(this, "is its own atlas texture");
        // The wish passes both ways, since the frames draw from the atlas texture. It has to be
        // settled before the atlas set is referenced, because the flag is read only while a set
        // loads.
        if (willUseFillAlpha || atlasSet->willUseFillAlpha)
            willUseFillAlpha = atlasSet->willUseFillAlpha = true;
        if (atlasSet->AddReference() != 1)
            return 0;
        // The atlas set must be loaded by now, as its first frame and its item list are read. On
        // failure its reference goes back at once; m_pAtlasSetHeld is set only on success, so
        // DestroyData releases it once.
        if (!LoadSpriteSetFromTextureAtlas(atlasSet))
        {
            atlasSet->ReleaseReference();
            return 0;
        }
        m_pAtlasSetHeld = atlasSet;
    }
    else
    {
        // This setting belongs to the whole game, so it is changed for this one load and put back
        // whether the load worked or not.
        const bool trueColour = game->m_bTrueColorTextures;
        if (force8888Texture)
            game->m_bTrueColorTextures = true;
        int loaded = 0;
        switch (type)
        {
        case SPRITESET_SINGLE:
            loaded = LoadSpriteSetSingle();
            break;
        case SPRITESET_MULTI:
            loaded = LoadSpriteSetMulti();
            break;
        case SPRITESET_MULTI_OPTIONAL:
            loaded = LoadSpriteSetMultiOptional();
            break;
        case SPRITESET_SINGLE_COMMON_ALPHA:
            loaded = LoadSpriteSetSingleCommonAlpha();
            break;
        default:
            break;
        }
        game->m_bTrueColorTextures = trueColour;
        if (!loaded)
            return 0;
    }
    if (willUseFillAlpha)
    {
        for (int i = 0; i < frameCount; ++i)
            if (frames[i])
                frames[i]->HWOptimizeForAlphaDrawing();
    }
    // A failed atlas read must not leave the frames loaded and counted:
    // the caller sees 0 and will never release.
    if (hasAtlasData && !ReadTextureAtlasItems())
    {
        DestroyData();
        return 0;
    }
    return 1;
}

// One call belongs to each AddReference that answered 1. DestroyData sets the count back to 0, so
// it does not stay negative.
void CSpriteSet::ReleaseReference()
{
    --refCount;
    if (refCount <= 0)
        DestroyData();
}

void CSpriteSet::FreeFrames()
{
    DeleteFrames(frames, frameCount);
    frameCount = 0;
}

// Unloads but keeps the definition, so AddReference can load the set again. The order matters: the
// frames were made from the image of the atlas or strip and may read the alpha plane of
// commonAlpha, so they go before the things they refer to.
void CSpriteSet::DestroyData()
{
    refCount = 0;
    if (frames)
    {
        FreeFrames();
        if (m_pAtlasSetHeld)
        {
            m_pAtlasSetHeld->ReleaseReference();
            m_pAtlasSetHeld = nullptr;
        }
        delete stripSet;
        stripSet = nullptr;
    }
    frameCount = 0;
    delete commonAlpha;
    commonAlpha = nullptr;
}

// Takes one reference and, for a set without frames, a zeroed table of count entries; the zeros
// let UndoLoad run when only some frames are filled. Callers have checked that count is at least
// 1. On failure refCount is as before.
int CSpriteSet::BeginLoad(int count)
{
    if (frameCount == 0 && count > kMostFramesInASet)
        return RefuseSet(this, "asks for more frames than a set may hold");
    ++refCount;
    if (frameCount != 0)
        return 1;
    frames = static_cast<IDibBitmap**>(std::calloc(size_t(count), sizeof(IDibBitmap*)));
    if (!frames)
    {
        --refCount;
        return 0;
    }
    frameCount = count;
    return 1;
}

// Takes back the table and the one reference of a fresh load, whether it came from BeginLoad or
// VisibleObjectWithSpritesLoad.
void CSpriteSet::UndoLoad()
{
    FreeFrames();
    --refCount;
}

// Called once a frame is complete, as its pixels in RAM may be gone afterwards. Without the GL
// renderer they are kept whatever the flags say.
void CSpriteSet::ReleaseAfterUpload(IDibBitmap* frame) const
{
    if ((removeRgbaIn3d || game->m_bReleasePixelsAfterUpload) && UsesGLRenderer(game))
        frame->HWReleasePixelDataInRAM();
}

// Cuts the frames from one strip image by copying cells, or, when forceAtlas is set, the game
// allows atlases and there is more than one frame, leaves the strip whole and points the frames
// into it. VisibleObjectWithSpritesLoad counts the reference itself.
int CSpriteSet::LoadSpriteSetSingle()
{
    if (definedFrameCount < 1 || framesPerRowOrFirstIndex < 1 ||
        (IsEmpty(fileName) && IsEmpty(alphaFileName)))
        return RefuseSet(this, "needs a frame count and frames per row above 0 and an image");
    if (game->m_bAllowSpriteAtlases && definedFrameCount > 1 && forceAtlas)
        return LoadSpriteSetSingleForcedAsAtlas();
    if (!VisibleObjectWithSpritesLoad(definedFrameCount, framesPerRowOrFirstIndex, OrNull(fileName),
                                      OrNull(alphaFileName), refCount, frameCount, frames, game))
        return 0;
    for (int i = 0; i < frameCount; ++i)
        ReleaseAfterUpload(frames[i]);
    return 1;
}

// Loads one file per frame, numbered on from the first index: first index 3 and count 4 read
// numbers 3 to 6. The patterns are checked before the table is made, so the results of
// FormatNumberPattern below need no test. A required frame that fails undoes the whole set; an
// optional one leaves a null entry.
int CSpriteSet::LoadMultiFrames(bool optional)
{
    if (definedFrameCount < 1 || framesPerRowOrFirstIndex < 0 ||
        (IsEmpty(fileName) && IsEmpty(alphaFileName)))
        return RefuseSet(this, "needs a frame count above 0, a first index of 0 or more and an image");
    if (!IsSafeNumberPattern(fileName.GetDataConst()) || !IsSafeNumberPattern(alphaFileName.GetDataConst()))
        return RefuseSet(this, "its file names allow one number conversion (%d, %02d ...) and % only");
    if (frameCount != 0)
    {
        ++refCount;
        return 1;
    }
    if (!BeginLoad(definedFrameCount))
        return 0;
    const bool separateAlpha = !IsEmpty(alphaFileName) && !(alphaFileName == fileName);
    // Frames of an optional set may be missing; damaged ones still say so.
    std::unique_ptr<CImageLoadMissingIsQuiet> quiet(optional ? new CImageLoadMissingIsQuiet() : nullptr);
    for (int i = 0; i < frameCount; ++i)
    {
        const int n = framesPerRowOrFirstIndex + i;
        IDibBitmap* frame = game->CreateBitmapObject();
        if (!frame)
        {
            UndoLoad();
            return 0;
        }
        frames[i] = frame;
        bool ok = true;
        CommonString name;
        if (!IsEmpty(fileName))
        {
            FormatNumberPattern(fileName.GetDataConst(), n, name);
            ok = ImageLoad(game, ImagePath(game, name.GetDataConst()).GetDataConst(), frame) != nullptr;
        }
        // An alpha plane that came with the colour image wins over the separate file. With no
        // colour name at all this makes a frame of alpha alone.
        if (ok && !frame->GetAlphaBits() && separateAlpha)
        {
            FormatNumberPattern(alphaFileName.GetDataConst(), n, name);
            ok = ImageLoad_Alpha(game, ImagePath(game, name.GetDataConst()).GetDataConst(), frame) != nullptr;
        }
        // A required frame has to end up with at least one plane, even when the loads reported
        // success.
        if (!optional && ok && !frame->GetBits() && !frame->GetAlphaBits())
            ok = false;
        if (!ok)
        {
            if (!optional)
            {
                UndoLoad();
                return 0;
            }
            // The entry stays as null and still counts in frameCount, so later frames keep the
            // index that matches their file number. Code walking the frames has to test for null.
            frame->Destroy();
            delete frame;
            frames[i] = nullptr;
            continue;
        }
        ReleaseAfterUpload(frame);
    }
    return 1;
}

int CSpriteSet::LoadSpriteSetMulti()
{
    return LoadMultiFrames(false);
}

int CSpriteSet::LoadSpriteSetMultiOptional()
{
    return LoadMultiFrames(true);
}

int CSpriteSet::LoadSpriteSetSingleCommonAlpha()
{
    // The frames are cut from the colour image and share the alpha image:
    // both must be named.
    if (definedFrameCount < 1 || framesPerRowOrFirstIndex < 1 || IsEmpty(fileName) || IsEmpty(alphaFileName))
        return RefuseSet(this, "needs a frame count and frames per row above 0, an image and an alpha image");
    if (frameCount != 0)
    {
        ++refCount;
        return 1;
    }
    // The frames must not be uploaded (and released) before they have their
    // mask, and the mask must keep its pixels to be shared: upload once at
    // the end.
    const bool autoUpload = game->m_bAutoUploadTextures;
    game->m_bAutoUploadTextures = false;
    if (!VisibleObjectWithSpritesLoad(definedFrameCount, framesPerRowOrFirstIndex, OrNull(fileName), nullptr,
                                      refCount, frameCount, frames, game))
    {
        game->m_bAutoUploadTextures = autoUpload;
        return 0;
    }
    // The mask is a single cell, not a strip: it is loaded once and must match the frame size.
    IDibBitmap* alpha = game->CreateBitmapObject();
    bool ok =
        alpha && ImageLoad_Alpha(game, ImagePath(game, alphaFileName.GetDataConst()).GetDataConst(), alpha);
    game->m_bAutoUploadTextures = autoUpload;
    // Every frame reads the shared plane with its own size.
    CWinDibBitmap* mask = ok ? CWinDibBitmap::FromInterface(alpha) : nullptr;
    for (int i = 0; ok && i < frameCount; ++i)
    {
        CWinDibBitmap* frame = CWinDibBitmap::FromInterface(frames[i]);
        if (!mask || !frame || mask->pixelWidth != frame->pixelWidth ||
            mask->pixelHeight != frame->pixelHeight)
            ok = false;
    }
    if (!ok || !alpha->GetAlphaBits())
    {
        if (mask)
            RefuseSet(this, "its shared alpha image is not the size of its frames");
        delete alpha;
        UndoLoad();
        return 0;
    }
    // The order is fixed: first the mask, then the upload that takes it into the texture, then the
    // release of the pixels.
    for (int i = 0; i < frameCount; ++i)
    {
        frames[i]->SetExternalAlpha(alpha->GetAlphaBits());
        frames[i]->HWUpdateTexture();
        ReleaseAfterUpload(frames[i]);
    }
    // The set keeps the mask for as long as the frames live, because they point at its plane
    // instead of owning a copy.
    commonAlpha = alpha;
    return 1;
}

// Makes each frame a rectangle of the atlas image, the first frame of atlasSet, found by item
// name. With the pattern "run%d", first index 2 and count 3 it looks for run2, run3 and run4. One
// item that is absent, outside the image or refused by the texture call undoes the whole load.
int CSpriteSet::LoadSpriteSetFromTextureAtlas(CSpriteSet* atlasSet)
{
    if (IsEmpty(atlasItemPattern) || atlasItemCount < 1 || atlasFirstIndex < 0 || !atlasSet ||
        atlasSet->frameCount < 1 || !atlasSet->frames || !atlasSet->frames[0])
        return RefuseSet(this, "needs an atlas item pattern, a count above 0 and a loaded atlas texture");
    if (!IsSafeNumberPattern(atlasItemPattern.GetDataConst()))
        return RefuseSet(this, "its atlas item pattern allows one number conversion and % only");
    if (frameCount != 0)
    {
        ++refCount;
        return 1;
    }
    IDibBitmap* atlasImage = atlasSet->frames[0];
    CWinDibBitmap* atlasSoft = CWinDibBitmap::FromInterface(atlasImage);
    if (!BeginLoad(atlasItemCount))
        return 0;
    for (int i = 0; i < frameCount; ++i)
    {
        IDibBitmap* frame = game->CreateBitmapObject();
        if (!frame)
        {
            UndoLoad();
            return 0;
        }
        frames[i] = frame;
        CommonString itemName;
        FormatNumberPattern(atlasItemPattern.GetDataConst(), atlasFirstIndex + i, itemName);
        const unsigned int hash = HashOf(itemName.GetDataConst());
        const CSpriteSetTextureAtlasItem* item = nullptr;
        // The hash is a quick first test and the name settles it. When two items share a name, the
        // first one read wins.
        for (int k = 0; k < atlasSet->atlasItems.GetCount() && !item; ++k)
        {
            const CSpriteSetTextureAtlasItem* candidate = atlasSet->atlasItems[k];
            if (candidate->nameHash == hash && candidate->name == itemName)
                item = candidate;
        }
        // Rectangles come from a data file: one outside the atlas image
        // would address texture tiles that do not exist. The far edges are
        // summed in 64 bits so huge values cannot wrap back inside.
        bool inside = item && item->x >= 0 && item->y >= 0 && item->width >= 1 && item->height >= 1 &&
                      (!atlasSoft || (int64_t(item->x) + item->width <= atlasSoft->pixelWidth &&
                                      int64_t(item->y) + item->height <= atlasSoft->pixelHeight));
        // inside is false when no item was found, so the call is not reached with a null item.
        // Without a software bitmap the image size is unknown and only the lower bounds have been
        // checked. An x of 2147483000 with a width of 1000 gives 2147484000, which a 32-bit int
        // could not hold.
        if (!inside ||
            !frame->HWInitFromTextureAtlas(atlasImage, item->x, item->y, item->width, item->height))
        {
            const char* itemText = itemName.GetDataConst() ? itemName.GetDataConst() : "";
            CommonString why;
            if (!item)
                why.Format("the atlas data holds no item %s", itemText);
            else if (!inside)
                why.Format("%s: atlas item %d,%d %dx%d lies outside the atlas image", itemText, item->x,
                           item->y, item->width, item->height);
            else
                why.Format("no texture could be made for atlas item %s", itemText);
            RefuseSet(this, why.GetDataConst());
            UndoLoad();
            return 0;
        }
    }
    return 1;
}

// Loads the strip as a one-frame set of its own and lets the frames refer to cells in its texture,
// with no copying. Each failure deletes the strip, whose destructor unloads it; on success
// stripSet owns it until DestroyData.
int CSpriteSet::LoadSpriteSetSingleForcedAsAtlas()
{
    CSpriteSet* strip = new CSpriteSet();
    strip->DefineSpriteSetMulti(game, EscapePercent(fileName).GetDataConst(),
                                EscapePercent(alphaFileName).GetDataConst(), 1, 1);
    strip->removeRgbaIn3d = removeRgbaIn3d || game->m_bReleasePixelsAfterUpload;
    strip->force8888Texture = force8888Texture;
    const int perRow = framesPerRowOrFirstIndex;
    if (strip->AddReference() != 1 || strip->frameCount < 1 || !strip->frames[0] || perRow <= 0)
    {
        delete strip;
        return 0;
    }
    IDibBitmap* stripImage = strip->frames[0];
    CWinDibBitmap* stripSoft = CWinDibBitmap::FromInterface(stripImage);
    // Rounded up, so a part-filled last row counts: 10 frames at 4 per row give (10 + 3) / 4 = 3
    // rows. perRow was checked above, which keeps this from dividing by zero.
    const int rows = (definedFrameCount + perRow - 1) / perRow;
    // Cells in stored texels, the unit of every atlas rectangle, so a 2x
    // strip in 2x mode is not cut at half its size.
    const int cellWidth = stripSoft ? stripSoft->pixelWidth / perRow : 0;
    const int cellHeight = stripSoft ? stripSoft->pixelHeight / rows : 0;
    if (frameCount != 0)
    {
        ++refCount;
        delete strip;
        return 1;
    }
    // A strip without a software bitmap has cell size 0 and is refused here as well. BeginLoad
    // comes last because it takes a reference.
    if (cellWidth < 1 || cellHeight < 1 || !BeginLoad(definedFrameCount))
    {
        if (cellWidth < 1 || cellHeight < 1)
            RefuseSet(this, "its image is smaller than its grid of frames");
        delete strip;
        return 0;
    }
    int x = 0, y = 0, inRow = 0;
    for (int i = 0; i < frameCount; ++i)
    {
        IDibBitmap* frame = game->CreateBitmapObject();
        frames[i] = frame;
        if (!frame || !frame->HWInitFromTextureAtlas(stripImage, x, y, cellWidth, cellHeight))
        {
            UndoLoad();
            delete strip;
            return 0;
        }
        if (++inRow < perRow)
        {
            x += cellWidth;
        }
        else
        {
            inRow = 0;
            x = 0;
            y += cellHeight;
        }
    }
    stripSet = strip;
    return 1;
}

// Fills atlasItems from a text file: a count on the first line, then five lines for each item with
// its name, x, y, width and height. The frames must be loaded before, as the first one can decide
// which file fits.
int CSpriteSet::ReadTextureAtlasItems()
{
    if (IsEmpty(atlasDataFileName))
        return 1;
    // Each load reads the items afresh; a reload must not append them twice.
    atlasItems.RemoveAll();
    CommonString path = ImagePath(game, atlasDataFileName.GetDataConst());
    bool halve = false;
    IMemFile* file = game->CreateMemoryFileObject();
    if (!file)
        return 0;
    bool opened = false;
    // The rectangles have to be in the texels of the loaded image. In this mode the list is chosen
    // to match it, the 2x one for a 2x image, and read as it is. Otherwise the plain list is tried
    // first and the 2x list serves as a substitute with its numbers halved.
    if (game->m_bDevicePixelSize)
    {
        if (frameCount < 1 || !frames || !frames[0])
        {
            delete file;
            return 0;
        }
        CWinDibBitmap* first = CWinDibBitmap::FromInterface(frames[0]);
        CommonString chosen = first && first->is2xImage ? game->GetImagePathFor2XImage(path) : path;
        opened = chosen.Length() > 0 && file->Open(game, chosen.GetDataConst(), FILE_MODE_READ);
    }
    else
    {
        opened = file->Open(game, path.GetDataConst(), FILE_MODE_READ);
        if (!opened)
        {
            CommonString path2x = game->GetImagePathFor2XImage(path);
            opened = path2x.Length() > 0 && file->Open(game, path2x.GetDataConst(), FILE_MODE_READ);
            halve = true;
        }
    }
    if (!opened)
    {
        EngineLog(LOG_ERROR, "SpriteSet", "%s: atlas data not found", path.GetDataConst());
        delete file;
        return 0;
    }
    CommonStringRS<50> line;
    int wanted = 0;
    if (Parser::GetNextLine(file, line))
        wanted = Parser::AToI(line.GetData());
    // The count is compared after an item is added, so one item is read even when the count is 0.
    // A file that ends early keeps the result at 1 with the items read so far, and an unfinished
    // group at the end is dropped.
    int result = 1;
    for (;;)
    {
        CommonStringRS<50> fields[5];
        bool complete = true;
        for (int k = 0; k < 5 && complete; ++k)
            complete = Parser::GetNextLine(file, fields[k]);
        if (!complete)
            break;
        CSpriteSetTextureAtlasItem* item = new CSpriteSetTextureAtlasItem();
        item->name = fields[0].GetData();
        item->nameHash = HashOf(item->name.GetDataConst());
        int* values[4] = {&item->x, &item->y, &item->width, &item->height};
        // Halving drops the remainder: 65 becomes 32.
        for (int k = 0; k < 4; ++k)
        {
            *values[k] = Parser::AToI(fields[k + 1].GetData());
            if (halve)
                *values[k] >>= 1;
        }
        if (!atlasItems.Add(item))
        {
            delete item;
            result = 0;
            break;
        }
        if (atlasItems.GetCount() >= wanted)
            break;
    }
    delete file;
    return result;
}

// ---- CSpriteSetManager ------------------------------------------------

CSpriteSetManager::CSpriteSetManager(CGameBase* gameObject, int growthStep)
    : game(gameObject), sets(nullptr), count(0), capacity(0), growth(growthStep > 0 ? growthStep : 1)
{
}

CSpriteSetManager::~CSpriteSetManager()
{
    DestroySpriteSets();
}

// Appends an entry without loading anything and owns it from then on. fourth is the frames per row
// of a strip or the first index of numbered files, according to setType. Names are not checked for
// duplicates. Without a game the entry is still added, but keeps the undefined type that
// AddReference refuses.
int CSpriteSetManager::AddSet(int setType, const char* setName, const char* file, const char* alphaFile,
                              int frameCount, int fourth, bool removeRgbaIn3d, bool force8888Texture)
{
    CSpriteSet* set = new CSpriteSet();
    set->game = game;
    if (game)
    {
        set->type = setType;
        set->fileName = file;
        set->alphaFileName = alphaFile;
        set->definedFrameCount = frameCount;
        set->framesPerRowOrFirstIndex = fourth;
    }
    set->name = setName;
    set->nameHash = HashOf(setName);
    set->removeRgbaIn3d = removeRgbaIn3d == true;
    set->force8888Texture = force8888Texture == true;
    if (count == capacity)
    {
        // The new table is filled before the old one is freed, so when malloc fails the manager
        // stays as it was. Only pointers move: a CSpriteSet obtained earlier keeps its address
        // while the table grows.
        int grown = capacity + growth;
        CSpriteSet** bigger = static_cast<CSpriteSet**>(std::malloc(size_t(grown) * sizeof(CSpriteSet*)));
        if (!bigger)
        {
            delete set;
            return 0;
        }
        if (sets)
            std::memcpy(bigger, sets, size_t(count) * sizeof(CSpriteSet*));
        std::free(sets);
        sets = bigger;
        capacity = grown;
    }
    sets[count++] = set;
    return 1;
}

int CSpriteSetManager::AddSpriteSetSingle(const char* setName, const char* file, const char* alphaFile,
                                          int frameCount, int fourth, bool removeRgbaIn3d,
                                          bool force8888Texture)
{
    return AddSet(SPRITESET_SINGLE, setName, file, alphaFile, frameCount, fourth, removeRgbaIn3d,
                  force8888Texture);
}

int CSpriteSetManager::AddSpriteSetSingleCommonAlpha(const char* setName, const char* file,
                                                     const char* alphaFile, int frameCount, int fourth,
                                                     bool removeRgbaIn3d, bool force8888Texture)
{
    return AddSet(SPRITESET_SINGLE_COMMON_ALPHA, setName, file, alphaFile, frameCount, fourth, removeRgbaIn3d,
                  force8888Texture);
}

int CSpriteSetManager::AddSpriteSetMulti(const char* setName, const char* file, const char* alphaFile,
                                         int frameCount, int fourth, bool removeRgbaIn3d,
                                         bool force8888Texture)
{
    return AddSet(SPRITESET_MULTI, setName, file, alphaFile, frameCount, fourth, removeRgbaIn3d,
                  force8888Texture);
}

int CSpriteSetManager::AddSpriteSetMultiOptional(const char* setName, const char* file, const char* alphaFile,
                                                 int frameCount, int fourth, bool removeRgbaIn3d,
                                                 bool force8888Texture)
{
    return AddSet(SPRITESET_MULTI_OPTIONAL, setName, file, alphaFile, frameCount, fourth, removeRgbaIn3d,
                  force8888Texture);
}

// Of several sets with one name, the first added is found. The manager keeps ownership of the
// result.
CSpriteSet* CSpriteSetManager::GetSpriteSetNamed(const char* setName) const
{
    if (!setName)
        return nullptr;
    const unsigned int hash = HashOf(setName);
    for (int i = 0; i < count; ++i)
        if (sets[i]->nameHash == hash && sets[i]->name.IsEqual(setName))
            return sets[i];
    return nullptr;
}

CSpriteSet* CSpriteSetManager::GetSpriteSetAt(int index) const
{
    if (!sets || index < 0 || index >= count)
        return nullptr;
    return sets[index];
}

CSpriteSet* CSpriteSetManager::GetLastSpriteSet() const
{
    return count > 0 ? sets[count - 1] : nullptr;
}

int CSpriteSetManager::DestroySpriteSets()
{
    // Atlas texture sets go last: sub-sets still hold references on them.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Backwards, so removing an entry leaves the indexes still to be visited alone. The first
        // pass keeps sets with atlas data; the second takes these too.
        for (int i = count - 1; i >= 0; --i)
        {
            if (pass == 0 && sets[i]->hasAtlasData)
                continue;
            delete sets[i];
            // Closes the gap at once, so the table holds live sets only. With 5 entries and i = 2
            // this moves 2 pointers; for the last entry it moves none.
            std::memmove(&sets[i], &sets[i + 1], size_t(count - i - 1) * sizeof(CSpriteSet*));
            --count;
        }
    }
    std::free(sets);
    sets = nullptr;
    count = 0;
    capacity = 0;
    return 0;
}

// ---- Definition files -------------------------------------------------

void ResetSpriteSetUtilityParams(CSpriteSetSettingsParams& params)
{
    params.setName = "";
    params.group = "";
    params.type = SPRITESET_SINGLE;
    params.file = "";
    params.alphaFile = "";
    params.count = 1;
    params.framesPerRow = 1;
    params.firstIndex = 0;
    params.removeRgbaIn3d = false;
    params.force8888Texture = false;
    params.atlasData = "";
    params.atlasItemPattern = "";
    params.atlasFirstIndex = 0;
    params.atlasCount = 0;
    params.forceAtlas = false;
    params.skipAuto = false;
    params.willUseFillAlpha = false;
}

namespace
{

int ToInt(const CommonStringRS<50>& text)
{
    return Parser::AToI(text.GetData());
}

const char* Text(const CommonStringRS<50>& s)
{
    return s.GetData();
}

// Adds the finished block as a set and then completes it through GetLastSpriteSet, which must
// therefore follow the add directly. A type without a case of its own becomes a strip set.
int AddDefinedSet(CSpriteSetManager* manager, CSpriteSetSettingsParams& p)
{
    CommonString file(Text(p.file)), alphaFile(Text(p.alphaFile));
    if (p.type == SPRITESET_SINGLE && p.count == 1 && p.framesPerRow == 1)
    {
        // One whole image, loaded as a one-frame multi set: its name is
        // formatted as a pattern, so a '%' in it must stay a '%'.
        p.type = SPRITESET_MULTI;
        p.firstIndex = 1;
        file = EscapePercent(file);
        alphaFile = EscapePercent(alphaFile);
    }
    // Read after the type change above, so that a single image passes its first index 1 here and
    // not its frames per row.
    const bool multi = p.type == SPRITESET_MULTI || p.type == SPRITESET_MULTI_OPTIONAL;
    const int fourth = multi ? p.firstIndex : p.framesPerRow;
    const char* name = Text(p.setName);
    int added = 0;
    switch (p.type)
    {
    case SPRITESET_MULTI_OPTIONAL:
        added = manager->AddSpriteSetMultiOptional(name, OrNull(file), OrNull(alphaFile), p.count, fourth,
                                                   p.removeRgbaIn3d, p.force8888Texture);
        break;
    case SPRITESET_MULTI:
        added = manager->AddSpriteSetMulti(name, OrNull(file), OrNull(alphaFile), p.count, fourth,
                                           p.removeRgbaIn3d, p.force8888Texture);
        break;
    case SPRITESET_SINGLE_COMMON_ALPHA:
        added = manager->AddSpriteSetSingleCommonAlpha(name, OrNull(file), OrNull(alphaFile), p.count, fourth,
                                                       p.removeRgbaIn3d, p.force8888Texture);
        break;
    default:
        added = manager->AddSpriteSetSingle(name, OrNull(file), OrNull(alphaFile), p.count, fourth,
                                            p.removeRgbaIn3d, p.force8888Texture);
        break;
    }
    if (!added)
        return 0;
    CSpriteSet* set = manager->GetLastSpriteSet();
    if (p.atlasData.Length() > 0)
        set->DefineTextureAtlasDataFileName(Text(p.atlasData));
    if (p.atlasTexture.Length() > 0 && p.atlasItemPattern.Length() > 0)
        set->DefineTextureAtlasSubSet(Text(p.atlasTexture), Text(p.atlasItemPattern), p.atlasFirstIndex,
                                      p.atlasCount);
    set->forceAtlas = p.forceAtlas;
    set->skipAuto = p.skipAuto;
    set->willUseFillAlpha = p.willUseFillAlpha;
    if (p.group.Length() > 0)
        set->SetGroupName(CommonString(Text(p.group)));
    return 1;
}

// A flag line: the bare word sets it, the key form sets it for a value
// above 0. Answers whether the line was this flag.
bool ReadFlag(const CommonStringRS<50>& key, const CommonStringRS<50>& value, const char* word, bool& flag)
{
    if (key.Length() == 0 && value == word)
    {
        flag = true;
        return true;
    }
    if (key == word)
    {
        flag = ToInt(value) > 0;
        return true;
    }
    return false;
}

// file = name [, count [, n]] and afile alike.
void ReadFileLine(const CommonStringRS<50>& value, CSpriteSetSettingsParams& p, CommonStringRS<50>& name)
{
    // The third number depends on the type, which the set line has fixed by now. "walk, 12, 4"
    // means 12 frames at 4 per row in a strip, but 12 files numbered from 4 in a multi set. Both
    // file lines write the same count, so the later one wins; a left out number keeps its earlier
    // value.
    CommonStringRS<50> parts[3];
    int n = 0;
    Parser::GetSubStringsArrayVar(value, 3, parts, n);
    if (n < 1)
        return;
    name = Parser::ExtractName(parts[0]);
    if (n >= 2)
        p.count = ToInt(parts[1]);
    if (n >= 3)
    {
        if (p.type == SPRITESET_MULTI || p.type == SPRITESET_MULTI_OPTIONAL)
            p.firstIndex = ToInt(parts[2]);
        else
            p.framesPerRow = ToInt(parts[2]);
    }
}

} // namespace

// Reads blocks that begin with a "set" line and close with "end", collecting values in p until
// then. Sets are added one at a time: those before an error stay in the manager although the
// answer is 0. A block with no "end" before the file stops is not added.
int AddSpriteSetsFromFile(CGameBase* game, CommonString fileName)
{
    if (!game)
        return 0;
    CSpriteSetManager* manager = game->GetSpriteSetManager();
    if (!manager)
        return 0;
    IMemFile* file = game->CreateMemoryFileObject();
    if (!file)
        return 0;
    if (!fileName.GetDataConst() || !file->Open(game, fileName.GetDataConst(), FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "SpriteSet", "%s: sprite definitions not found",
                  fileName.GetDataConst() ? fileName.GetDataConst() : "(no name)");
        delete file;
        return 0;
    }
    CSpriteSetSettingsParams p;
    ResetSpriteSetUtilityParams(p);
    // ResetSpriteSetUtilityParams leaves this value alone, so an atlas_texture line stays in force
    // for the blocks after it. It takes effect only in a block that has its own atlas_indexes
    // line, since the item pattern is reset.
    p.atlasTexture = "";
    bool inside = false;
    int result = 1;
    CommonStringRS<50> line, key, value;
    while (result && Parser::GetNextLine(file, line))
    {
        if (line == "end")
        {
            if (inside && !AddDefinedSet(manager, p))
                result = 0;
            inside = false;
            continue;
        }
        key = "";
        value = "";
        Parser::ReadPropertyFromString(line, key, value);
        // Outside a block only a set line counts. Inside one, a further set line is not
        // recognised, so each block needs its "end" before the next begins.
        if (!inside)
        {
            if (key == "set")
            {
                CommonStringRS<50> parts[2];
                int n = 0;
                Parser::GetSubStringsArrayVar(value, 2, parts, n);
                if (n < 1)
                    continue;
                ResetSpriteSetUtilityParams(p);
                p.setName = Parser::ExtractName(parts[0]);
                if (n >= 2 && parts[1] == "multi")
                    p.type = SPRITESET_MULTI;
                else if (n >= 2 && parts[1] == "multi_optional")
                    p.type = SPRITESET_MULTI_OPTIONAL;
                else if (n >= 2 && parts[1] == "common_alpha")
                    p.type = SPRITESET_SINGLE_COMMON_ALPHA;
                inside = true;
            }
            continue;
        }
        if (key == "file")
        {
            ReadFileLine(value, p, p.file);
        }
        else if (key == "afile")
        {
            ReadFileLine(value, p, p.alphaFile);
        }
        else if (key == "group")
        {
            p.group = Parser::ExtractName(value);
        }
        else if (ReadFlag(key, value, "remove_rgba_in3d", p.removeRgbaIn3d) ||
                 ReadFlag(key, value, "force_8888_texture", p.force8888Texture) ||
                 ReadFlag(key, value, "force_atlas", p.forceAtlas))
        {
        }
        else if (key == "skip_auto")
        {
            p.skipAuto = true;
        }
        else if (key.Length() == 0 && value == "will_use_fill_alpha")
        {
            p.willUseFillAlpha = true;
        }
        else if (key == "atlas_data")
        {
            p.atlasData = Parser::ExtractName(value);
        }
        else if (key == "atlas_texture")
        {
            p.atlasTexture = Parser::ExtractName(value);
        }
        else if (key == "atlas_indexes")
        {
            CommonStringRS<50> parts[4];
            int n = 0;
            Parser::GetSubStringsArrayVar(value, 4, parts, n);
            if (n != 3)
            {
                EngineLog(LOG_ERROR, "SpriteSet",
                          "%s: set %s: atlas_indexes needs a pattern, a first index and a count",
                          fileName.GetDataConst(), Text(p.setName));
                result = 0;
                break;
            }
            p.atlasItemPattern = Parser::ExtractName(parts[0]);
            p.atlasFirstIndex = ToInt(parts[1]);
            p.atlasCount = ToInt(parts[2]);
        }
    }
    delete file;
    return result;
}

// ---- The strip-grid cut -----------------------------------------------

namespace
{

// Loads one strip image with texture upload held off (the frames are uploaded once cut) and takes its cell
// size. The image's 2x flag moves to the frames, so it is cleared on the source and kept in `last2x`.
IDibBitmap* LoadStrip(CGameBase* game, IDibBitmap* (*load)(CGameBase*, const char*, IDibBitmap*),
                      const char* name, int framesPerRow, int rows, int& cw, int& ch, bool& last2x, bool& ok)
{
    const bool autoUpload = game->m_bAutoUploadTextures;
    game->m_bAutoUploadTextures = false;
    IDibBitmap* source = load(game, ImagePath(game, name).GetDataConst(), nullptr);
    game->m_bAutoUploadTextures = autoUpload;
    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(source);
    ok = soft != nullptr;
    if (ok)
    {
        last2x = soft->is2xImage;
        soft->is2xImage = 0;
        cw = soft->pixelWidth / framesPerRow;
        ch = soft->pixelHeight / rows;
        ok = cw >= 1 && ch >= 1;
        if (!ok)
            EngineLog(LOG_ERROR, "SpriteSet", "%s: the image is smaller than its grid of %d by %d frames",
                      name, framesPerRow, rows);
    }
    return source;
}

} // namespace

// Cuts count frames from a colour strip, an alpha strip or both, going row by row. Like BeginLoad
// it adds one reference, and a table that exists already is only counted. On failure it frees what
// it made and takes the reference back, so the caller has nothing to undo.
int VisibleObjectWithSpritesLoad(int count, int framesPerRow, const char* colourImage, const char* alphaImage,
                                 int& refCount, int& frameCount, IDibBitmap**& frames, CGameBase* game)
{
    colourImage = OrNull(colourImage);
    alphaImage = OrNull(alphaImage);
    if (framesPerRow < 1 || count < 1 || !game || (!colourImage && !alphaImage))
        return 0;
    if (frameCount == 0 && count > kMostFramesInASet)
    {
        EngineLog(LOG_ERROR, "SpriteSet", "%s: %d frames are more than a set may hold",
                  colourImage ? colourImage : alphaImage, count);
        return 0;
    }
    const bool alphaIsColourFile = !alphaImage || (colourImage && std::strcmp(alphaImage, colourImage) == 0);
    ++refCount;
    if (frameCount != 0)
        return 1;
    frames = static_cast<IDibBitmap**>(std::calloc(size_t(count), sizeof(IDibBitmap*)));
    if (!frames)
    {
        --refCount;
        return 0;
    }
    frameCount = count;
    const int rows = (count + framesPerRow - 1) / framesPerRow;
    bool last2x = false;
    bool ok = true;

    if (colourImage)
    {
        int cw = 0, ch = 0;
        IDibBitmap* source = LoadStrip(game, ImageLoad, colourImage, framesPerRow, rows, cw, ch, last2x, ok);
        for (int j = 0; ok && j < count; ++j)
        {
            // Negative offsets slide the strip so that the wanted cell lands at the frame's
            // origin. With 4 per row and cells of 32 by 32, frame 5 gets ox -32 and oy -32.
            const int ox = -(j % framesPerRow) * cw, oy = -(j / framesPerRow) * ch;
            IDibBitmap* frame = game->CreateBitmapObject();
            frames[j] = frame;
            if (!frame || !frame->Create(cw, ch))
            {
                ok = false;
                break;
            }
            source->CopyBitmap(frame, ox, oy, 0, 0);
            // Without an alpha file the colour image's own alpha is the
            // frames': dropping the plane first would leave nothing to copy
            // it into, and every cut frame would be opaque.
            if (alphaIsColourFile)
            {
                if (source->GetAlphaBits())
                    source->CopyAlpha(frame, ox, oy, 0, 0);
                else
                    frame->DestroyAlpha();
            }
        }
        delete source;
    }

    if (ok && alphaImage && !alphaIsColourFile)
    {
        int cw = 0, ch = 0;
        IDibBitmap* source =
            LoadStrip(game, ImageLoad_Alpha, alphaImage, framesPerRow, rows, cw, ch, last2x, ok);
        for (int j = 0; ok && j < count; ++j)
        {
            // Empty only when there was no colour image. The frame is then created here and loses
            // its colour plane, which leaves alpha alone.
            if (!frames[j])
            {
                IDibBitmap* frame = game->CreateBitmapObject();
                frames[j] = frame;
                if (!frame || !frame->Create(cw, ch))
                {
                    ok = false;
                    break;
                }
                frame->DestroyBits();
            }
            source->CopyAlpha(frames[j], -(j % framesPerRow) * cw, -(j / framesPerRow) * ch, 0, 0);
        }
        delete source;
    }

    if (!ok)
    {
        DeleteFrames(frames, frameCount);
        frameCount = 0;
        --refCount;
        return 0;
    }
    // The planes are in place by now. The 2x flag goes in before UpdateWidthAndHeight, and the
    // upload follows both. The last strip loaded decides the flag for all frames.
    for (int j = 0; j < count; ++j)
    {
        if (CWinDibBitmap* soft = CWinDibBitmap::FromInterface(frames[j]))
        {
            soft->is2xImage = last2x ? 1 : 0;
            soft->UpdateWidthAndHeight();
        }
        frames[j]->HWUpdateTexture();
    }
    return 1;
}
