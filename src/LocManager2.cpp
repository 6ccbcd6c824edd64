/*
 * Appends name and text pairs to one list and looks texts up by scanning it from the end.
 * AddString stores each name's hash so that LoadString can compare integers before strings.
 */
#include "LocManager2.h"

#include "FixedPoint.h"

#include <new>

CLocManager2::CLocManager2() : m_Entries(16) {}

CLocManager2::~CLocManager2() = default;

int CLocManager2::AddString(const char* name, const char* text)
{
    Entry* entry = new (std::nothrow) Entry;
    if (!entry)
        return 0;
    entry->name = name;
    entry->text = text;
    // A null name gets hash 0, a value LoadString turns away before it searches.
    entry->hash = name ? GetHashCode(name) : 0;
    if (!m_Entries.Add(entry))
    {
        // The array did not take the entry, so it must be freed here or it leaks.
        delete entry;
        return 0;
    }
    return 1;
}

CommonString CLocManager2::LoadString(const char* name) const
{
    if (!name)
        return CommonString();
    int hash = GetHashCode(name);
    if (hash == 0)
        return CommonString();
    // Later entries override earlier ones.
    for (int i = m_Entries.GetCount() - 1; i >= 0; i--)
    {
        const Entry* entry = m_Entries[i];
        // Different names can share a hash, so the name itself must match too.
        if (entry->hash == hash && entry->name.IsEqual(name))
            return entry->text;
    }
    for (int i = m_Entries.GetCount() - 1; i >= 0; i--)
    {
        const Entry* entry = m_Entries[i];
        if (entry->name.IsEqual(name))
            return entry->text;
    }
    return CommonString();
}
