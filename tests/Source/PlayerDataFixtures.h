#pragma once
// Shared by the player data tests and its fuzz target: a game object that
// keeps the player data in a folder of the test's, and a writer of
// "global.opt" files of any version, field by field.

#include "ApplicationData.h"
#include "ByteOrder.h"
#include "src/FileTestGame.h"

#include <cstdint>
#include <string>
#include <vector>

class CPlayerDataTestGame : public CFileTestGame
{
public:
    explicit CPlayerDataTestGame(const std::string& folder = std::string()) : CFileTestGame(folder)
    {
        // 480 x 320.
        m_nResolutionId = 18;
    }
    bool CreateApplicationData() override
    {
        CApplicationData* data = new CApplicationData();
        data->SetGamePtr(this);
        m_pAppData = data;
        return true;
    }
    CApplicationData* Data() { return static_cast<CApplicationData*>(m_pAppData); }
};

// Little-endian, no gaps: the encodings of the settings file.
class CPlayerFileWriter
{
public:
    CPlayerFileWriter& Int(int v)
    {
        AppendLE32(bytes, uint32_t(v));
        return *this;
    }
    CPlayerFileWriter& Short(int v)
    {
        AppendLE16(bytes, uint32_t(v));
        return *this;
    }
    CPlayerFileWriter& Byte(int v)
    {
        bytes.push_back((unsigned char)v);
        return *this;
    }
    CPlayerFileWriter& Text(const std::string& s)
    {
        Int((int)s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    CPlayerFileWriter& Raw(const std::string& s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            bytes.push_back(i < s.size() ? (unsigned char)s[i] : 0);
        return *this;
    }

    // The engine's block with the given volumes.
    CPlayerFileWriter& EngineBlock(int volume, int musicVolume, bool mute = false)
    {
        Int(1).Byte(1).Int(volume).Byte(1).Int(musicVolume).Byte(mute ? 1 : 0).Int(0);
        for (int i = 0; i < 32; i++)
            Int(0).Byte(0);
        return Text("BasicDataEnd");
    }

    struct TProfile
    {
        std::string name;
        int id = -1;
        std::vector<std::string> unlocked;
        int achievementCount = 12;
        int tooltipCount = 7;
        int unlockedCount = -2; // -2: the list's size
        std::string marker = "prfl";
        int reserved1 = 0;
        int zoom = 0;
        int campaignPage = 0;
    };

    CPlayerFileWriter& Profile(const TProfile& p, int version)
    {
        Text(p.marker).Raw(p.name, 11).Byte(p.reserved1).Byte(0).Int(p.id);
        Text("").Short(18);
        for (int i = 0; i < 6; i++)
            Int(i == 0 ? 1000 : 0);
        Int(p.unlockedCount == -2 ? (int)p.unlocked.size() : p.unlockedCount);
        for (const std::string& id : p.unlocked)
            Text(id);
        Int(p.achievementCount);
        for (int i = 0; i < p.achievementCount; i++)
            Byte(i == 0 ? 1 : 0).Int(i);
        Int(p.tooltipCount);
        for (int i = 0; i < p.tooltipCount; i++)
            Byte(1);
        Byte(1).Byte(0).Byte(0);
        if (version >= 2)
            Int(p.zoom);
        if (version >= 3)
            Int(p.campaignPage).Int(0);
        return *this;
    }

    // Eight rows scoring 800, 700 ... 100 under the name.
    CPlayerFileWriter& Table(const std::string& levelId, const std::string& name)
    {
        Text(levelId);
        for (int i = 0; i < 8; i++)
            Int(800 - 100 * i).Text(name).Byte(0);
        return *this;
    }

    // A whole file: the engine block with volumes 10 and 20, the profiles
    // (free slots after them), the tables (every row under tableName).
    static std::vector<unsigned char> File(int version, int count, int current,
                                           const std::vector<TProfile>& profiles,
                                           const std::vector<std::string>& tables,
                                           const std::string& tablesMarker = "hscr",
                                           const std::string& tableName = "Zed")
    {
        CPlayerFileWriter w;
        w.EngineBlock(10, 20).Int(version).Int(count).Int(current);
        for (size_t i = 0; i < 6; i++)
            w.Profile(i < profiles.size() ? profiles[i] : TProfile(), version);
        w.Text(tablesMarker).Int((int)tables.size());
        for (const std::string& table : tables)
            w.Table(table, tableName);
        if (version >= 3)
            w.Byte(0);
        return w.bytes;
    }

    std::vector<unsigned char> bytes;
};
