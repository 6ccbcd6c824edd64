// The gameplay window's camera: the followed point, the zoom, the shake,
// the clamp to the level's bounds and the polar stage's eye.
#include "GameplayWindow.h"

void CXGameplayWindow::ProcessShowPosition() {}

void CXGameplayWindow::ShakeEarth()
{
    m_nShakeTicks = GAMEPLAY_SHAKE_TICKS;
}

void CXGameplayWindow::SetScaleMultiplier(FIXED_FLOAT) {}
void CXGameplayWindow::ProcessDinoEye() {}
void CXGameplayWindow::DrawDinoEye(IDibBitmap*) {}
void CXGameplayWindow::UpdateZoom() {}
void CXGameplayWindow::ClampCameraToLayout() {}
void CXGameplayWindow::CopyCameraToParticleSystems() {}
