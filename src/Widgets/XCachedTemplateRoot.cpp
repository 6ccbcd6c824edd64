/*
 * Serves a screen root from layout templates held in the game object's cache, so a file is parsed
 * on first use and found by name afterwards. GetCachedTemplate is the common entry: InitRoot,
 * DoAction and DisplayWidget go through it, and it calls CacheTemplate on a miss. The root only
 * borrows its template, which is why ownsTemplate stays false.
 */
#include "XCachedTemplateRoot.h"

#include "GameBase.h"

#include <cstring>

XCachedTemplateRoot::XCachedTemplateRoot(CXElement* parent) : XRoot(parent)
{
    ownsTemplate = false;
}

XCachedTemplateRoot::~XCachedTemplateRoot()
{
    // The cache keeps the template.
    ownsTemplate = false;
    // This body runs before the XRoot destructor, which therefore sees neither a template nor an
    // owner flag.
    widgetTemplate = nullptr;
}

// Parses and appends without looking for an existing record; callers wanting reuse go through
// GetCachedTemplate. A failed read is not recorded, so the next request tries again.
TTemplate* XCachedTemplateRoot::CacheTemplate(const char* file)
{
    if (!m_pGame || !file)
        return nullptr;
    CTemplateReader reader;
    TTemplate* read = reader.ReadTemplate(m_pGame, CommonString(file));
    if (!read)
        return nullptr;
    CachedTemplate* record = new CachedTemplate();
    // The name is stored as the caller gave it, without the UI directory. Lookups compare it
    // case-sensitively, so another spelling of the same file is parsed and cached separately.
    record->m_strFileName = file;
    record->m_pTemplate = read;
    if (!m_pGame->m_LayoutCache.Add(record))
    {
        delete record;
        return nullptr;
    }
    return read;
}

TTemplate* XCachedTemplateRoot::GetCachedTemplate(const char* file)
{
    if (!m_pGame || !file)
        return nullptr;
    CQuandelArray<CachedTemplate*>& cache = m_pGame->m_LayoutCache;
    // Searches from the newest record. If the match has no template, the file is parsed again and
    // appended, and this order finds the new record before the empty one.
    for (int i = cache.GetCount() - 1; i >= 0; i--)
    {
        CachedTemplate* record = cache[i];
        if (record && std::strcmp(record->m_strFileName.GetData(), file) == 0)
        {
            if (record->m_pTemplate)
                return record->m_pTemplate;
            break;
        }
    }
    return CacheTemplate(file);
}

int XCachedTemplateRoot::InitRoot(CommonString file, const char* rootId)
{
    TTemplate* cached = GetCachedTemplate(file.GetDataConst());
    if (!cached)
        return 0;
    ownsTemplate = false;
    widgetTemplate = cached;
    fileName = file;
    return XRoot::InitRoot(file, rootId);
}

// Looks in the root's own template first, then in the other cached ones from the oldest on, so the
// earliest cached file wins when several hold the id.
TWidget* XCachedTemplateRoot::GetTWidgetPtr(const CommonString& id)
{
    if (widgetTemplate)
        if (TWidget* found = widgetTemplate->GetWidget(id.GetDataConst()))
            return found;
    if (!m_pGame)
        return nullptr;
    CQuandelArray<CachedTemplate*>& cache = m_pGame->m_LayoutCache;
    for (int i = 0; i < cache.GetCount(); i++)
    {
        TTemplate* t = cache[i] ? cache[i]->m_pTemplate : nullptr;
        if (!t || t == widgetTemplate)
            continue;
        if (TWidget* found = t->GetWidget(id.GetDataConst()))
            return found;
    }
    return nullptr;
}

int XCachedTemplateRoot::DoAction(CommonString file, CommonString name)
{
    TTemplate* t = GetCachedTemplate(file.GetDataConst());
    if (!t)
        return 0;
    TAction* action = t->GetAction(name);
    if (!action)
        return 0;
    int result = XDialog::DoAction(action);
    // Sent to this root after the action has run, whatever its result. The parameter points into
    // the action's own name, so it is valid only as long as the cached template is.
    SendMessage(this, XMSG_ACTION_DONE, reinterpret_cast<intptr_t>(action->name.GetDataConst()), 0, false);
    return result;
}

XWidget* XCachedTemplateRoot::DisplayWidget(const char* file, const char* id, int x, int y, int alignX_,
                                            int alignY_, int alignXInParent_, int alignYInParent_,
                                            bool fadeIn, FIXED_FLOAT fadeInDelay, FIXED_FLOAT fadeInDuration,
                                            bool fadeOut, FIXED_FLOAT fadeOutDelay,
                                            FIXED_FLOAT fadeOutDuration)
{
    TTemplate* t = GetCachedTemplate(file);
    TWidget* desc = t && id ? t->GetWidget(id) : nullptr;
    if (!desc)
        return nullptr;
    WidgetContext c = MakeDisplayContext(id, x, y, alignX_, alignY_, alignXInParent_, alignYInParent_, fadeIn,
                                         fadeInDelay, fadeInDuration, fadeOut, fadeOutDelay, fadeOutDuration);
    return DisplayWidgetWithParams(desc, &c);
}
