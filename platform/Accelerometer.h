// The phone's accelerometer. The desktop has none, so no samples arrive
// unless a test (or the input script) hands one in.
#pragma once

class IPlatformAccelerometerDelegate
{
public:
    virtual ~IPlatformAccelerometerDelegate() = default;
    virtual void didAccelerate(double x, double y, double z) = 0;
};

struct PlatformAccelerometer
{
    IPlatformAccelerometerDelegate* delegate = nullptr;
    double updateInterval = 0.0; // seconds between samples
    // Device orientation notifications, counted (the restart toggles them).
    int orientationNotificationBegins = 0;
    int orientationNotificationEnds = 0;
};

PlatformAccelerometer& PlatformSharedAccelerometer();

// Hands one sample to the delegate, if any.
void PlatformAccelerometer_Deliver(double x, double y, double z);

void PlatformDevice_BeginGeneratingOrientationNotifications();
void PlatformDevice_EndGeneratingOrientationNotifications();

void PlatformAccelerometer_Reset();
