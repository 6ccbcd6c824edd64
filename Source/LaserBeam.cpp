/*
 * Builds, draws and saves a laser beam as a four-point shape that is driven through object events.
 * A fired event stores the sending weapon and rebuilds the quad from the position and the target
 * point; a released event drops the weapon and destroys the projectile. Building leaves the
 * position at zero, so both points have to be set again before the next fired event. Move and the
 * beam's own Destroy do nothing.
 */
#include "LaserBeam.h"

#include "DibBitmap.h"
#include "OGLES_globals.h"
#include "ObjectDrawer.h"
#include "Weapon.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 BEAM_WIDTH = FIXED_FLOAT_16::FromInt(3);
// A beam pointing lower than this ends on the ground.
const int32_t DOWNWARD_LIMIT = -654; // -0.01
const FIXED_FLOAT_16 UPWARD_LENGTH = FIXED_FLOAT_16::FromInt(1000);
const int QUAD_POINTS = 4;

TVector2D_16 Scaled(const TVector2D_16& v, FIXED_FLOAT_16 s)
{
    return TVector2D_16(v.x * s, v.y * s);
}

// Where the line from p along u meets height 0: x + (u.x / u.y)(-y), in 64
// bits and saturated (u.y is at most -0.01 here).
FIXED_FLOAT_16 GroundX(const TVector2D_16& p, const TVector2D_16& u)
{
    // The raw scale cancels in the division, so dx is a raw value too. From (10, 20) along (0.6,
    // -0.8), dx is 15 and the beam lands at x = 25.
    const int64_t dx = (int64_t(u.x.Raw()) * -int64_t(p.y.Raw())) / u.y.Raw();
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(p.x.Raw()) + dx));
}

} // namespace

CLaserBeam::CLaserBeam(CGameBase* gameObject) : CProjectile(gameObject), beamWidth(), m_pWeapon(nullptr)
{
    bitmapChosenByObject = true;
    removedOutsideLayout = false;
}

CLaserBeam::~CLaserBeam()
{
    // Cleared only while the weapon still points here, so a beam it has taken since is kept.
    if (m_pWeapon && m_pWeapon->beam == this)
        m_pWeapon->beam = nullptr;
    m_pWeapon = nullptr;
}

int CLaserBeam::Init()
{
    return CProjectile::Init();
}

int CLaserBeam::SelectVariant(int kind)
{
    if (!CProjectile::SelectVariant(kind))
        return 0;
    beamWidth = BEAM_WIDTH;
    return 1;
}

void CLaserBeam::SetWeapon(CWeapon* weapon)
{
    m_pWeapon = weapon;
}

void CLaserBeam::RunProcess()
{
    CProjectile::RunProcess();
}

void CLaserBeam::Move() {}

void CLaserBeam::Destroy(bool /*byWorm*/) {}

void CLaserBeam::NotifyObjectEvent(CBaseObject* sender, int event)
{
    if (event == PROJECTILE_EVENT_RELEASED)
    {
        m_pWeapon = nullptr;
        // The qualified call is needed because the override is empty.
        if (!destroyed)
            CProjectile::Destroy(false);
    }
    else if (event == PROJECTILE_EVENT_FIRED)
    {
        CWeapon* weapon = dynamic_cast<CWeapon*>(sender);
        if (weapon)
            m_pWeapon = weapon;
        BuildQuad();
    }
}

void CLaserBeam::BuildQuad()
{
    const TVector2D_16 p = position;
    TVector2D_16 u = targetPoint - p;
    u.Normalize();
    // The aim turned a quarter: (0, -1) gives (-1, 0). A width of 3 halves to 1 whole unit, so the
    // quad is 2 units across.
    TVector2D_16 n(u.y, -u.x);
    n.Normalize();
    // Half the width in whole units.
    const TVector2D_16 o = Scaled(n, FIXED_FLOAT_16::FromInt(beamWidth.ToInt() / 2));
    TVector2D_16 points[QUAD_POINTS];
    points[0] = p - o;
    points[1] = p + o;
    // Each side is carried to the ground on its own, so the far end lies flat at height 0. The
    // limit also keeps GroundX from dividing by zero.
    if (u.y.Raw() <= DOWNWARD_LIMIT)
    {
        points[2] = TVector2D_16(GroundX(p + o, u), FIXED_FLOAT_16());
        points[3] = TVector2D_16(GroundX(p - o, u), FIXED_FLOAT_16());
    }
    else
    {
        points[2] = p + o + Scaled(u, UPWARD_LENGTH);
        points[3] = p - o + Scaled(u, UPWARD_LENGTH);
    }
    SetShape(points, QUAD_POINTS);
    // The points are already world coordinates, so position becomes zero and rotation (0, 1),
    // which is no turn.
    position = TVector2D_16();
    speed = FIXED_FLOAT_16();
    rotation = TVector2D_16(FIXED_FLOAT_16(), ONE);
}

void CLaserBeam::Draw(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    IDibBitmap* texture = window ? window->GetLaserBitmap() : nullptr;
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    const int alpha = opacity.ToInt();
    if (!texture || !drawer || shape.GetCount() < QUAD_POINTS || alpha < 1)
        return;
    const TPlayCamera& camera = window->GetCamera();
    int sx[QUAD_POINTS], sy[QUAD_POINTS];
    for (int i = 0; i < QUAD_POINTS; i++)
    {
        const TVector2D_16 world = GetVertex(i);
        sx[i] = CameraScreenX(camera, world.x).Raw();
        sy[i] = CameraScreenY(camera, world.y).Raw();
    }
    const int w = BitmapWidth(texture) << 16, h = BitmapHeight(texture) << 16;
    // Two triangles over the four points. The texture's v = 0 row lies at the muzzle and v = h at
    // the far end, so one image is stretched over the whole length.
    const int corner[6] = {1, 0, 3, 1, 3, 2};
    const int u[6] = {0, w, w, 0, w, 0};
    const int v[6] = {0, 0, h, 0, h, h};
    QuandelVertex vertices[6];
    const unsigned char a = static_cast<unsigned char>(alpha > 255 ? 255 : alpha);
    for (int i = 0; i < 6; i++)
        vertices[i] = {sx[corner[i]], sy[corner[i]], 0, u[i], v[i], 255, 255, 255, a};
    drawer->SetBlendMode(Renderer_BlendAlpha, target);
    drawer->DrawTexturedTriangles(target, texture, vertices, 2, false);
}

int CLaserBeam::Serialize(IFile* file, bool isWriting)
{
    if (!CProjectile::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(beamWidth);
    return FinishRecord(helper, "laser beam record");
}
