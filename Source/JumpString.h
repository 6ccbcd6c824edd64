// Floating texts: the short animated messages of play (scores rising from
// where they were earned, chain calls, checkpoint and level titles, task
// texts that fly into their task line, upgrade and health notices). A text
// is shown by naming a style, which fixes its font, size, colour, life and
// how it comes and goes; a variant picks a colour or size inside the style.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CBitmapFontText;
class CGameBase;
class CScenarioTaskString;
class IDibBitmap;
class IFile;

struct TJumpStringParams
{
    CommonString style;
    TVector2D_16 anchor;   // after the overlap adjustment
    TVector2D_16 velocity; // per tick
    FIXED_FLOAT_16 scale;
    int opacity = 255;
    int life = 0;       // ticks held before leaving
    int appearKind = 0; // 0 at once, 1 zoom down, 2 grow
    int leaveKind = 0;  // 0 vanish, 1 stretch and fade, 2 fade, 3 fly into the task line
    int red = 0, green = 0, blue = 0;
    int effect = 0;
    // The anchor is a world position drawn through the camera; else a
    // screen position.
    bool worldAttached = false;
    bool reserved = false;
    CBitmapFontText* font = nullptr; // not owned, not saved
};

enum EJumpStringPhase
{
    JUMP_STRING_APPEAR = 0,
    JUMP_STRING_HOLD = 1,
    JUMP_STRING_LEAVE = 2,
    JUMP_STRING_SETTLE = 3
};

class CJumpString
{
public:
    explicit CJumpString(CGameBase* game);
    virtual ~CJumpString();
    CJumpString(const CJumpString&) = delete;
    CJumpString& operator=(const CJumpString&) = delete;

    void RunProcess();
    void Draw(IDibBitmap* target);
    // The task line is being deleted: the text leaves like a title.
    void ForgetTaskString();

    CGameBase* m_pGame;
    CommonString m_strText;
    TJumpStringParams* m_pParams; // owned
    bool m_bActive;
    int m_nPhase;
    TVector2D_16 m_vPosition;
    TVector2D_16 m_vVelocity;
    FIXED_FLOAT_16 m_nScaleX, m_nScaleY;
    int m_nAlpha;
    int m_nLifeLeft;
    int m_nStartDelay;
    FIXED_FLOAT_16 m_nAppearStart, m_nAppearRange, m_nAppearCurrent, m_nAppearStep;
    FIXED_FLOAT_16 m_nLeaveGrowth;
    FIXED_FLOAT_16 m_nSettleBase, m_nSettleStep, m_nSettleCurrent, m_nSettleRange;
    CScenarioTaskString* m_pTaskString; // not owned
    unsigned int m_nTaskStringId;
    TVector2D_16 m_vFlightTarget;

private:
    void RunAppear();
    void RunSettle();
    void RunHold();
    // False when the text ended without moving this tick.
    bool RunLeave();
    bool RunFlight();
};

class CJumpStringManager
{
public:
    explicit CJumpStringManager(CGameBase* game);
    ~CJumpStringManager();
    CJumpStringManager(const CJumpStringManager&) = delete;
    CJumpStringManager& operator=(const CJumpStringManager&) = delete;

    int PostConstruct();
    // 1 when the text was added; 0 for an empty text or no memory.
    int ShowJumpString(CommonString text, CommonString style, int variant, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                       int startDelay, CScenarioTaskString* taskString);
    void RunProcess();
    void Draw(IDibBitmap* target, FIXED_FLOAT_16 unusedX, FIXED_FLOAT_16 unusedY);
    void HideJumpStringsOfStyle(CommonString style);
    int HaveAbsAlignedJumpStrings() const;
    void OffsetPosition(TVector2D_16 offset);
    // Writes each text's task line by the id the line took when the task
    // lines were saved, just before.
    int Serialize(IFile* file, bool writing);
    void ResolveFontForStyle(TJumpStringParams* params) const;
    void AdjustJumpStringPosition(CommonString text, TJumpStringParams* params) const;
    TRect2D_16 GetBoundingRectAtNormalScale(CommonString text, const TJumpStringParams* params) const;

    // Every text that flies to the line lets go of it.
    void ForgetTaskString(const CScenarioTaskString* line);
    // Deletes every text at once (the dash's restart).
    void RemoveAllJumpStrings();
    int GetNumJumpStrings() const { return m_Strings.GetCount(); }
    CJumpString* GetJumpStringAt(int index) const;

    CGameBase* m_pGame;
    // In creation order.
    CQuandelObjPtrArray<CJumpString*> m_Strings;

private:
    // The style table: font, scale, life, motion and colour of a style and
    // variant; an unknown style keeps only its name.
    void SetStyle(TJumpStringParams* params, const CommonString& text, int variant) const;
};
