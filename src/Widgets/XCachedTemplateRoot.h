// The screen root the game uses: layout files are parsed once per run and
// kept in the game object's template cache.
#pragma once
#include "XWidget.h"

class XCachedTemplateRoot : public XRoot
{
public:
    explicit XCachedTemplateRoot(CXElement* parent);
    ~XCachedTemplateRoot() override;

    TWidget* GetTWidgetPtr(const CommonString& id) override;
    XWidget* DisplayWidget(const char* file, const char* id, int x, int y, int alignX, int alignY,
                           int alignXInParent, int alignYInParent, bool fadeIn, FIXED_FLOAT fadeInDelay,
                           FIXED_FLOAT fadeInDuration, bool fadeOut, FIXED_FLOAT fadeOutDelay,
                           FIXED_FLOAT fadeOutDuration) override;
    int DoAction(CommonString file, CommonString name) override;
    int InitRoot(CommonString file, const char* rootId) override;

    using XDialog::DoAction;

    TTemplate* CacheTemplate(const char* file);
    // The cached template of the file, parsed and cached now when missing.
    TTemplate* GetCachedTemplate(const char* file);
};
