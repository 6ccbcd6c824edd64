// The reader under the game's own text data files (level catalogues and
// level files): it opens a file and hands every line, as a key and a value,
// to the derived class, which decides what the line means.
#pragma once

#include "CommonString.h"

class CGameBase;
class IFile;

// The 1-based number of the line the parser has just returned, from the
// position it stopped at (after the line's break, or at a "//" tail); 0
// when the file holds no buffer to count in. Text data readers name a
// refused line by it.
int LineNumberBefore(IFile* file);

class CGameDataReader
{
public:
    explicit CGameDataReader(CGameBase* game);
    virtual ~CGameDataReader();
    CGameDataReader(const CGameDataReader&) = delete;
    CGameDataReader& operator=(const CGameDataReader&) = delete;

    // 1 accepts the line; 0 refuses it and so fails the whole file.
    virtual int ProcessDataProperty(CommonStringRS<50>& key, CommonStringRS<50>& value) = 0;

    // Reads name + ".txt" line by line; 1 when the file opened and every
    // line was accepted. A refused line is logged with the file, its line
    // number and text, and the reason its handler gave.
    int ReadData(const CommonString& name);

    // The current file name between reads.
    static const CommonString m_strNoFile;

protected:
    // For handlers: records why the line is refused and answers 0.
    int Refuse(const char* szReason);
    const CommonString& GetCurrentFileName() const { return m_strCurrentFileName; }

    CGameBase* m_pGame;
    CommonString m_strCurrentFileName;

private:
    const char* m_szRefusal;
};
