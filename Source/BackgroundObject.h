// The static scenery of a level: earth, sky and rock polygons read from the
// level's layout file. Each has a collision shape, a textured triangle mesh
// that paints it, and the stretches of its outline that lie on the surface
// line (the ground edges the collision code stands objects on).
#pragma once
#include "OGLES_globals.h"
#include "ObjectWithShape.h"

// Background variants.
enum
{
    BACKGROUND_NONE = 0,
    BACKGROUND_EARTH = 1,
    BACKGROUND_SKY = 2,
    BACKGROUND_ROCK = 3
};

// A stretch of outline on the surface line, x1 <= x2.
struct TEdge
{
    FIXED_FLOAT_16 x1;
    FIXED_FLOAT_16 y1;
    FIXED_FLOAT_16 x2;
    FIXED_FLOAT_16 y2;
};

struct TTriangle
{
    TVector2D_16 corners[3];
};

// The textured mesh of one polygon, drawn clipped to the visible part of
// the level from one fixed vertex buffer.
class CDrawShape
{
public:
    // At most this many triangles are drawn a frame.
    static const int MAX_VERTICES = 3000;

    explicit CDrawShape(CGameBase* game);
    ~CDrawShape();

    CDrawShape(const CDrawShape&) = delete;
    CDrawShape& operator=(const CDrawShape&) = delete;

    // Texture coordinates of every corner for a level with these bounds
    // (x, top y, width, negative height).
    void InitTrianglesOnTexture(const TRect2D_16& levelBounds);
    // Draws the triangles that reach the clip rectangle (screen pixels, y
    // down, positive height).
    void Draw(IDibBitmap* texture, IDibBitmap* target, const TRect2D_16& clip);
    // The mesh part of a layout record.
    int SerializeUsedForLoadingLevel(IFile* file, bool isWriting);
    // The mesh part of a saved record.
    int Serialize(IFile* file, bool isWriting);

    // Fields, in record order.
    CGameBase* game;
    CQuandelArray<TTriangle> triangles;
    CQuandelArray<TTriangle> textureTriangles;
    CQuandelArray<TVector2D_16> triangleCentres;
    CQuandelArray<TVector2D_16> triangleHalfExtents;
    FIXED_FLOAT_16 textureOriginX;
    FIXED_FLOAT_16 textureOriginY;
    FIXED_FLOAT_16 textureAngle;
    // World units per texel.
    FIXED_FLOAT_16 textureScale;
    FIXED_FLOAT_16 inverseTextureScale;
    QuandelVertex vertices[MAX_VERTICES];
    FIXED_FLOAT_16 textureMinU;
    FIXED_FLOAT_16 textureMinV;
    FIXED_FLOAT_16 textureMaxU;
    FIXED_FLOAT_16 textureMaxV;

private:
    // The triangles and the four texture values, in either record's encoding.
    int SerializeMesh(IFile* file, bool isWriting, const char* record);
    void AddTriangle(const TTriangle& triangle);
};

class CBackgroundObject : public CObjectWithShape
{
public:
    explicit CBackgroundObject(CGameBase* game);
    ~CBackgroundObject() override;

    int Init() override;
    int SelectVariant(int kind) override;
    void Draw(IDibBitmap* target) override;
    int SerializeUsedForLoadingLevel(IFile* file, bool isWriting) override;
    int Serialize(IFile* file, bool isWriting) override;

    void CreateGroundEdges();
    // Removes from this object's ground edges every x interval that the
    // other's edges cover.
    void SubstuctGroundEdges(const CBackgroundObject* other);

    // Fields, in record order.
    CQuandelArray<TEdge> groundEdges;
    CDrawShape drawShape;

private:
    void AppendEdge(FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 x2, FIXED_FLOAT_16 y2);
    void AppendPiece(FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 x2, FIXED_FLOAT_16 y2);
    void AppendRun(const TVector2D_16& start, const TVector2D_16& end);
    void MergeGroundEdges();
};

// The level's bounds as the world gives them; empty without a level.
TRect2D_16 GetLevelBounds(CGameBase* game);
