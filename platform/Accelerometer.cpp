/*
 * Holds one process-wide accelerometer record that callers change by reference, passes each
 * delivered sample straight to its delegate, and counts orientation notification calls.
 */
#include "platform/Accelerometer.h"

namespace
{

PlatformAccelerometer g_Accelerometer;

} // namespace

PlatformAccelerometer& PlatformSharedAccelerometer()
{
    return g_Accelerometer;
}

void PlatformAccelerometer_Deliver(double x, double y, double z)
{
    if (g_Accelerometer.delegate)
        g_Accelerometer.delegate->didAccelerate(x, y, z);
}

void PlatformDevice_BeginGeneratingOrientationNotifications()
{
    ++g_Accelerometer.orientationNotificationBegins;
}

void PlatformDevice_EndGeneratingOrientationNotifications()
{
    ++g_Accelerometer.orientationNotificationEnds;
}

void PlatformAccelerometer_Reset()
{
    // Also drops the delegate; references handed out earlier stay valid.
    g_Accelerometer = PlatformAccelerometer();
}
