// The tunnel the worm leaves in the ground: a short path of the head's
// recent positions, turned into a ring of cross-sections every 10.0 units
// whose oldest end fades away, drawn as one textured triangle strip.
#pragma once
#include "BaseObject.h"
#include "OGLES_globals.h"
#include "Path.h"

// One cross-section of the tunnel.
struct TWormPathNode
{
    TVector2D_16 position;
    // The two walls, 12.0 either side of the position.
    TVector2D_16 edge1;
    TVector2D_16 edge2;
    // The walls relative to the level's underground area, y down.
    TVector2D_16 texCoord1;
    TVector2D_16 texCoord2;
    // The box around the quad between this node's walls and the older
    // neighbour's.
    TVector2D_16 boundsCentre;
    TVector2D_16 boundsHalfSize;
    // The path turns back sharply here; the walls swap when drawn.
    bool folded;
    // The worm's speed when the node was made.
    FIXED_FLOAT_16 speed;
    FIXED_FLOAT_16 alpha;
};

class CWormPath : public CBaseObject, public CPath
{
public:
    static const int MAX_NODES = 200;
    static const int MAX_VERTICES = 1200;

    explicit CWormPath(CGameBase* game);
    ~CWormPath() override;

    int LoadSprites() override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void OffsetPosition(TVector2D_16 offset) override;
    void Clear() override;

    // Once a tick, after the worm's movement.
    void AdvancePath();

    // Fields, in record order.
    CCyclicArray<TWormPathNode> nodes;
    // Arc length from the oldest path point to the newest node.
    FIXED_FLOAT_16 nodeDistance;
    FIXED_FLOAT_16 nodeSpacing;
    int maxNodes;
    int decayRampNodes;
    int decayStartNodes;
    int decayStopNodes;
    bool decaying;
    QuandelVertex vertices[MAX_VERTICES];
    int textureWidth;
    int textureHeight;
    // Texture rows per node.
    FIXED_FLOAT_16 textureStepV;
    FIXED_FLOAT_16 textureV;

private:
    void AddNodesFromPath();
    void DecayNodes();
    // The walls, texture coordinates and box of `node` between its older
    // neighbour and the next point toward the head.
    void ComputeWalls(TWormPathNode& node, const TWormPathNode& predecessor,
                      const TVector2D_16& successor) const;
    void SetWrapModes();
};
