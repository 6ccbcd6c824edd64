// The first screen: loads music, sound effects, random tables, sprite
// sets, particle effects and fonts a few steps a tick behind a progress
// bar, then asks for the start menu.
#pragma once
#include "GameWidgets.h"

#include <cstdint>

class XProgress;
class XText;

class CXLoaderScreen : public XGameRoot
{
public:
    // Milliseconds of the run loop's clock; tests give their own.
    typedef int64_t (*TClock)();

    explicit CXLoaderScreen(CXElement* parent);
    ~CXLoaderScreen() override;

    bool OnInitElement() override;
    void RunProcess() override;
    void Draw() override;

    // 1 to go on, 0 when the step failed.
    int ProcessLoadingStep(int step);
    void UpdateCurrentPercent();

    int GetCurrentStep() const { return currentStep; }
    int GetTotalSteps() const { return totalSteps; }
    int GetCurrentPercent() const { return currentPercent; }

    // A tick goes on loading while no more than this has passed.
    static const int kSliceMilliseconds = 50;
    // Music, then the sound effects, before the sprite sets.
    static const int kFixedSteps = 32;

    TClock clock;
    int spriteSetCount;
    int particleSystemCount;
    int fontCount;
    int totalSteps;
    int currentStep;
    int currentPercent;
    bool failed;
    XText* loadingText;
    XProgress* loadingBar;
    CommonString loadingCaption;
};
