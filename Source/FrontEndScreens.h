// Registers the front-end screens (loader, start menu, other platforms)
// with the game object's screen table, and their dialogs and texts with
// the widget factories. The program does it when it makes its game object;
// tests that want the bare layout roots leave it out.
#pragma once
#include "GameWidgets.h"

#include <new>

void RegisterFrontEndScreens();

// The maker the widget factories call for a front-end class: a widget whose
// set-up fails leaves its parent and is deleted.
template <class T>
XWidget* MakeFrontEndWidget(XDialog* parent, TTemplate* widgetTemplate, TWidget* descriptor,
                            WidgetContext* context)
{
    T* widget = new (std::nothrow) T(parent, widgetTemplate, descriptor, context);
    if (widget && !widget->OnInitWidget())
    {
        parent->RemoveChild(widget);
        delete widget;
        return nullptr;
    }
    return widget;
}
