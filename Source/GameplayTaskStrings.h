// The task lines of play: short texts in the top-left corner of the screen
// (the current checkpoint's task, the window's hints), kept in a column
// that fades lines in and out, closes up by sliding when one goes, and makes
// a line blink when its task was failed.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CGameBase;
class IFile;
class IScenarioWindow;

class CScenarioTaskString
{
public:
    explicit CScenarioTaskString(CGameBase* game);
    virtual ~CScenarioTaskString();

    // Fully visible at once; the floating text that flies to a new line
    // calls it on arrival.
    void Show();
    void Remove();
    void Blink();
    void SetColor(unsigned char r, unsigned char g, unsigned char b);
    void RunProcess();
    void Draw();
    // Alpha 255, not fading, not gone and standing at its target: the
    // dash waits for this before it moves on.
    bool IsFullyShown() const;

    CGameBase* m_pGame;
    // The owner may replace it at any time.
    CommonString m_strText;
    FIXED_FLOAT_16 m_nX, m_nY;
    FIXED_FLOAT_16 m_nTargetX, m_nTargetY;
    FIXED_FLOAT_16 m_nScale;
    FIXED_FLOAT m_nAlpha; // 0 to 255.0
    unsigned char m_nRed, m_nGreen, m_nBlue;
    bool m_bFadingIn, m_bFadingOut, m_bGone;
    int m_nBlink; // ticks of blinking left
    // The line's identity in a saved game.
    unsigned int m_nSavedId;
};

class CScenarioTaskStringManager
{
public:
    CScenarioTaskStringManager(CGameBase* game, IScenarioWindow* window);
    // Deletes the lines without telling anyone: the window tears the
    // floating texts, the scenario and the lines down together.
    ~CScenarioTaskStringManager();
    CScenarioTaskStringManager(const CScenarioTaskStringManager&) = delete;
    CScenarioTaskStringManager& operator=(const CScenarioTaskStringManager&) = delete;

    int Init();
    // The new bottom line; null when memory runs out. Without fade-in the
    // line stays invisible until Show.
    CScenarioTaskString* AddString(CommonString text, bool fadeIn);
    void RunProcess();
    void Draw();
    int Serialize(IFile* file, bool writing);
    // Null for 0 and for an id no line carries.
    CScenarioTaskString* FindStringWithPointerId(unsigned int id) const;

    // Deletes every line at once (the dash's restart), letting go of them
    // everywhere first.
    void RemoveAllStrings();
    bool AreAllStringsFullyShown() const;
    int GetNumStrings() const { return m_Strings.GetCount(); }
    CScenarioTaskString* GetStringAt(int index) const;

    CGameBase* m_pGame;
    IScenarioWindow* m_pWindow;
    // Top line first.
    CQuandelObjPtrArray<CScenarioTaskString*> m_Strings;
    FIXED_FLOAT_16 m_nOriginX, m_nOriginY;
    FIXED_FLOAT_16 m_nSpacing;
    FIXED_FLOAT_16 m_nTextScale;

private:
    // Every floating text, checkpoint and tooltip slot that points at the
    // line lets go of it before it is deleted.
    void ForgetString(const CScenarioTaskString* line);
};
