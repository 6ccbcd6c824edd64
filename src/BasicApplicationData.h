#pragma once

class CGameBase;
class IFile;

// The engine's persistent settings: sound and music switches and volumes,
// mute, the preferred landscape orientation and 32 key slots. They open
// "global.opt" in the save directory; a game derives its own data from this
// class and stores it right after the engine block.
class CBasicApplicationData
{
public:
    enum
    {
        KEY_SLOTS = 32,
        // Method 1 composes the whole file in a buffer of this size; data
        // that does not fit is not saved.
        SETTINGS_BUFFER_SIZE = 15000
    };

    CBasicApplicationData();
    virtual ~CBasicApplicationData();

    // Clears key flags 1 to 5 (the key codes stay).
    virtual void SetDefaultControlsData();
    virtual void SetDefaultApplicationData();
    // 0: the raw block image; 1: field by field through a memory file.
    virtual int GetSerializeMethod();
    // Method 1: the engine block, ending with the text "BasicDataEnd".
    // True when every field was transferred and, reading, the text matched.
    virtual bool Serialize(IFile* file, bool writing);
    // Method 0: the raw 192-byte block, then the derived block if any.
    virtual bool WriteAppData(IFile* file);
    virtual bool ReadAppData(IFile* file);

    // "global.opt" in the game's save directory, by the chosen method. A
    // write replaces the old file only when the new one is complete.
    bool WriteAppData(CGameBase* game);
    bool ReadAppData(CGameBase* game);

    // The bounds of a subclass's own data in the method-0 image, each
    // pointing at a 32-bit marker of the subclass; null for none.
    int* m_pDerivedBlockStart;
    int* m_pDerivedBlockEnd;
    int m_nStartMarker;
    bool m_bSoundOn;
    int m_nVolume;
    bool m_bMusicOn;
    int m_nMusicVolume;
    bool m_bMuteAll;
    int m_nKeyCodes[KEY_SLOTS];
    bool m_bKeyFlags[KEY_SLOTS];
    int m_nLandscapePreference;
    int m_nEndMarker;
    int m_nVersion;
};
