#pragma once
#include "CommonString.h"
#include "QuandelArray.h"

// The localized texts of one language, looked up by name. This game makes
// none, so its captions are never translated.
class CLocManager2
{
public:
    struct Entry
    {
        CommonString name;
        CommonString text;
        int hash;
    };

    CLocManager2();
    virtual ~CLocManager2();

    // 1, or 0 when memory runs out.
    int AddString(const char* name, const char* text);
    // The text stored under the name; empty when there is none.
    CommonString LoadString(const char* name) const;

    int GetCount() const { return m_Entries.GetCount(); }

private:
    CQuandelObjPtrArray<Entry*> m_Entries;
};
