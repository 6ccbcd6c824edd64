/*
 * Drives one pass over a text file: each line the parser returns is split and given to the virtual
 * ProcessDataProperty, and the first refusal ends the pass. Refuse and ReadData share m_szRefusal,
 * so a handler's reason reaches the log. m_strCurrentFileName holds a real name only while
 * ReadData runs.
 */
#include "GameDataReader.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ParseUtils.h"

const CommonString CGameDataReader::m_strNoFile("?<NoFile>");

int LineNumberBefore(IFile* file)
{
    if (!file->IsMemoryFile())
        return 0;
    IMemFile* memory = static_cast<IMemFile*>(file);
    const unsigned char* data = memory->GetBuffer();
    const int pos = memory->GetCurPos();
    if (data == nullptr || pos < 0 || pos > memory->GetSize())
        return 0;
    int breaks = 0;
    for (int i = 0; i < pos; i++)
        if (data[i] == '\n')
            breaks++;
    if (pos > 0 && data[pos - 1] == '\n')
        breaks--;
    return breaks + 1;
}

CGameDataReader::CGameDataReader(CGameBase* game)
    : m_pGame(game), m_strCurrentFileName(m_strNoFile), m_szRefusal(nullptr)
{
}

CGameDataReader::~CGameDataReader() {}

int CGameDataReader::Refuse(const char* szReason)
{
    m_szRefusal = szReason;
    return 0;
}

int CGameDataReader::ReadData(const CommonString& name)
{
    m_strCurrentFileName = name + CommonString(".txt");
    const char* szFile = m_strCurrentFileName.GetDataConst();
    IFile* file = m_pGame != nullptr ? m_pGame->CreateMemoryFileObject() : nullptr;
    if (file == nullptr)
    {
        EngineLog(LOG_ERROR, "GameData", "%s: no file object to read it with", szFile);
        m_strCurrentFileName = m_strNoFile;
        return 0;
    }
    if (!file->Open(m_pGame, szFile, FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "GameData", "%s: not found", szFile);
        delete file;
        m_strCurrentFileName = m_strNoFile;
        return 0;
    }

    int accepted = 1;
    CommonStringRS<50> line;
    while (accepted && Parser::GetNextLine(file, line))
    {
        CommonStringRS<50> key;
        CommonStringRS<50> value;
        // Cleared for each line, so a handler that returns 0 without calling Refuse is logged as
        // "refused" and not with an older reason.
        m_szRefusal = nullptr;
        // A line that is no property goes whole into the key with value left empty.
        if (Parser::IsPropertyString(line))
            accepted = Parser::ReadPropertyFromString(line, key, value) ? ProcessDataProperty(key, value)
                                                                        : Refuse("cannot be split");
        else
            accepted = ProcessDataProperty(line, value);
        if (!accepted)
            EngineLog(LOG_ERROR, "GameData", "%s: line %d \"%.80s\": %s", szFile, LineNumberBefore(file),
                      line.GetData(), m_szRefusal != nullptr ? m_szRefusal : "refused");
    }

    file->Close();
    delete file;
    m_strCurrentFileName = m_strNoFile;
    return accepted;
}
