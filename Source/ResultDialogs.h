// The dialogs a level ends with: the run's score beside the level's best
// entry, for a failed run and for a completed stage.
#pragma once
#include "GameWidgets.h"

// Fills the three score texts of a result dialog; 0 when one is missing.
int FillResultTexts(XDialog* dialog, CGame* game);

class CXLevelFailedDialog : public XGameDialog
{
public:
    using XGameDialog::XGameDialog;
    ~CXLevelFailedDialog() override;
    int OnInitWidget() override;
};

class CXStageCompleteDialog : public XGameDialog
{
public:
    using XGameDialog::XGameDialog;
    ~CXStageCompleteDialog() override;
    int OnInitWidget() override;
};

// Registers both dialogs by their layout ids.
void RegisterResultDialogs();
