// The static page about the game's versions for other phones.
#pragma once
#include "GameWidgets.h"

class CXMobileVersionsScreen : public XGameRoot
{
public:
    explicit CXMobileVersionsScreen(CXElement* parent);
    ~CXMobileVersionsScreen() override;

    bool OnInitElement() override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
};
