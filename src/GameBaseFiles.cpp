// The engine base's file services: the file factories and the load and save
// of the application data.
#include "BasicApplicationData.h"
#include "GameBase.h"
#include "MemFile.h"
#include "iPhoneFile.h"

#include <new>

IFile* CGameBase::CreateFileObject()
{
    return new (std::nothrow) CiPhoneFile();
}

IMemFile* CGameBase::CreateMemoryFileObject()
{
    return new (std::nothrow) CMemoryFile();
}

bool CGameBase::LoadOrCreateDefaultAppData()
{
    if (m_pAppData == nullptr && !CreateApplicationData())
        return false;
    if (m_pAppData == nullptr)
        return false;
    m_pAppData->SetDefaultApplicationData();
    if (m_pAppData->ReadAppData(this))
    {
        m_bAppDataCreated = false;
    }
    else
    {
        // A half-read file must leave no trace.
        m_pAppData->SetDefaultApplicationData();
        m_bAppDataCreated = true;
    }
    // A missing or damaged settings file is no failure: defaults serve.
    return true;
}

bool CGameBase::SaveAppData()
{
    if (m_pAppData == nullptr)
        return false;
    return m_pAppData->WriteAppData(this);
}
