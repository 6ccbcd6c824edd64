// The upgrade offers on screen: the flashing "UPGRADES" caption of the
// gameplay window, the choice dialog with the level charts and
// explanations, and one button per offered kind.
#pragma once
#include "GameWidgets.h"

class CSpriteSet;
class CUpgradeManager;

// Makes the three classes for their layout ids in the game's factories.
void RegisterUpgradeWidgets();

class CXUpgradeAvailableButton : public XRectButton
{
public:
    CXUpgradeAvailableButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                             WidgetContext* context);
    ~CXUpgradeAvailableButton() override;

    void RunProcess() override;
    void Draw() override;
    // Only the target of the caption's alpha; the element stays visible.
    void Show() override;
    void Hide() override;
    int OnInitWidget() override;

    void SetNumUpgrades(int count);
    void UpdateButtonPosition();
    // Shown or fading in: presses count.
    bool IsShown() const { return targetAlpha > 0; }
    // The caption's strength now, 0 to 255.
    int Strength() const;

    ContainedSpriteSet icon;
    CommonString upgradeCaption;
    int alpha;
    int targetAlpha;
    int pulse;
    int pulseStep;
};

class CXUpgradeDialog : public XGameDialog
{
public:
    CXUpgradeDialog(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                    WidgetContext* context);
    ~CXUpgradeDialog() override;

    void Draw() override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    int OnInitWidget() override;

    void FormatUpgradeLevelTexts();
    void FormatUpgradeExplanations(int first, int second);
    void DrawUpgradeCharts(IDibBitmap* target, int x, int y, int rowStep);

    CUpgradeManager* manager;
    ContainedSpriteSet chart;
    int chartX;
    int chartY;
    int chartRowStep;
};

class CXUpgradeButton : public XGameButton
{
public:
    CXUpgradeButton(CXElement* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                    WidgetContext* context);
    ~CXUpgradeButton() override;

    void Draw() override;
    int OnInitWidget() override;

    // The picture's scale and centre now, from the fades.
    FIXED_FLOAT_16 DrawScale() const;
    int DrawCenterX(int placeX) const;

    CUpgradeManager* manager;
    int kind;
    bool chosen;
};
