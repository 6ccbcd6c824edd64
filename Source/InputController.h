// The play screen's input objects: a steering controller that turns touches
// (the on-screen pad) or hardware keys into steering calls on the worm, and
// a vertical zoom slider. Screen coordinates are pixels, y down. The window
// feeds them every play key and touch before its own buttons; a true answer
// means the event was used.
#pragma once
#include "FixedPoint.h"

class CGameBase;
class IDibBitmap;
class IMovementController;

// Game key codes the controllers answer.
enum
{
    GAME_KEY_TURN_LEFT = 1,
    GAME_KEY_TURN_RIGHT = 2,
    GAME_KEY_THRUST = 3,
    GAME_KEY_FIRE_BALL = 7,
    GAME_KEY_NITRO = 8,
    GAME_KEY_UPGRADE = 9,
    GAME_KEY_ZOOM_IN = 10,
    GAME_KEY_ZOOM_OUT = 11
};

class IInputController
{
public:
    virtual ~IInputController() {}

    virtual bool PostConstruct() = 0;
    // state 1 for a key going down, 0 going up.
    virtual bool NotifyKeyEvent(int key, int state) = 0;
    // code: 1 pressed, 2 released, 3 moved.
    virtual bool NotifyPointerEvent(int x, int y, int code) = 0;
    // touch: the touch slot 0..5.
    virtual bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code) = 0;
    virtual void RunProcess() = 0;
    virtual void Draw() = 0;
    virtual void CancelFocus() = 0;

    // The steering controller of a touch screen: the pad.
    static IInputController* CreateController(CGameBase* game);
};

// Hardware keys: turn left and right, thrust, the two abilities and the
// upgrade choice.
class CKeysInputController : public IInputController
{
public:
    explicit CKeysInputController(CGameBase* game);

    bool PostConstruct() override;
    bool NotifyKeyEvent(int key, int state) override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code) override;
    void RunProcess() override;
    void Draw() override;
    void CancelFocus() override;

    CGameBase* game;
    bool accelerating;
    bool turning;
};

// The on-screen pad: a press near it takes it; the finger's direction from
// its centre is the direction the worm turns to, and a finger beyond half
// the knob's travel gives full thrust.
class CPointerInputController : public IInputController
{
public:
    explicit CPointerInputController(CGameBase* game);
    ~CPointerInputController() override;

    CPointerInputController(const CPointerInputController&) = delete;
    CPointerInputController& operator=(const CPointerInputController&) = delete;

    bool PostConstruct() override;
    bool NotifyKeyEvent(int key, int state) override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code) override;
    void RunProcess() override;
    void Draw() override;
    void CancelFocus() override;

    // Fields, in record order.
    CGameBase* game;
    FIXED_FLOAT_16 padImageScale;
    FIXED_FLOAT_16 padCentreX;
    FIXED_FLOAT_16 padCentreY;
    FIXED_FLOAT_16 padRadius;
    FIXED_FLOAT_16 captureRadius;
    FIXED_FLOAT_16 knobTravel;
    // Finger minus pad centre, screen axes.
    TVector2D_16 dragVector;
    bool padPressed;
    int capturedTouch;
    IDibBitmap* padImage;
    IDibBitmap* knobImage;

private:
    void Steer();
};

// The zoom slider; the knob at the top is 100 %. Positions and lengths are
// 24.8 pixels.
class CScaleInputController
{
public:
    explicit CScaleInputController(CGameBase* game);
    virtual ~CScaleInputController();

    CScaleInputController(const CScaleInputController&) = delete;
    CScaleInputController& operator=(const CScaleInputController&) = delete;

    virtual bool PostConstruct();
    virtual bool NotifyKeyEvent(int key, int state);
    virtual bool NotifyPointerEvent(int x, int y, int code);
    virtual bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code);
    virtual void RunProcess();
    virtual void Draw();
    virtual void CancelFocus();

    // Places the knob for a zoom multiplier of 0 to 100 percent.
    void SetScaleMultiplier(FIXED_FLOAT percent);

    // Fields, in record order.
    CGameBase* game;
    IDibBitmap* trackImage;
    IDibBitmap* knobImage;
    FIXED_FLOAT left;
    FIXED_FLOAT top;
    FIXED_FLOAT knobX;
    FIXED_FLOAT knobMin;
    FIXED_FLOAT knobMax;
    // The knob's offset below knobMin.
    FIXED_FLOAT knobPosition;
    FIXED_FLOAT grabOffset;
    FIXED_FLOAT width;
    FIXED_FLOAT height;
    FIXED_FLOAT_16 drawScale;
    int capturedTouch;
};
