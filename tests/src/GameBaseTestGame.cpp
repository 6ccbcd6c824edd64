/*
 * Gives tests of the game base class a temporary directory, a small zip writer and a game subclass
 * they can steer. A test sets result fields on the subclass, starts it through StartSoftware,
 * which passes the size to Init, and then inspects what was recorded. Many overrides append their
 * own name to one shared calls list before doing anything else, so the list shows the order of
 * steps across different hooks, including steps that failed. Others count calls or forward to the
 * base class, and sleeping only advances a fake clock.
 */
#include "GameBaseTestGame.h"

#include "ByteOrder.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace gamebase_test
{

TempDir::TempDir()
{
    std::string pattern = std::string(TEST_BUILD_DIR) + "/gamebase-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy
    // of the pattern. If it fails, m_path stays empty and the destructor removes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()))
        m_path = std::string(buffer.data()) + "/";
}

TempDir::~TempDir()
{
    if (!m_path.empty())
    {
        // With an error code, remove_all reports filesystem errors here instead of throwing them
        // out of the destructor, which would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

// Builds local records, central directory and end record in separate strings, then writes them in
// that order. One entry "a" with 3 data bytes gives 30+1+3 = 34 bytes of body, 46+1 = 47 of
// directory and 22 of end record, 103 in total. No Zip64 records are produced, so sizes, offsets
// and the entry count must fit the classic fields.
bool WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string body;
    std::string directory;
    for (const auto& entry : entries)
    {
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        unsigned long crc =
            crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Taken before the header is appended, because the directory must point at the start of
        // the local record. After the 34-byte entry above, the next offset is 34.
        unsigned long offset = body.size();
        AppendLE32(body, 0x04034b50);
        AppendLE16(body, 10);
        AppendLE16(body, 0);
        AppendLE16(body, 0); // stored
        AppendLE16(body, 0);
        AppendLE16(body, 0);
        AppendLE32(body, crc);
        // Stored data is not compressed, so the compressed and uncompressed sizes are the same
        // number.
        AppendLE32(body, data.size());
        AppendLE32(body, data.size());
        AppendLE16(body, static_cast<unsigned int>(name.size()));
        AppendLE16(body, 0);
        body += name;
        body += data;

        AppendLE32(directory, 0x02014b50);
        AppendLE16(directory, 20);
        AppendLE16(directory, 10);
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE32(directory, crc);
        AppendLE32(directory, data.size());
        AppendLE32(directory, data.size());
        AppendLE16(directory, static_cast<unsigned int>(name.size()));
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE16(directory, 0);
        AppendLE32(directory, 0);
        AppendLE32(directory, offset);
        directory += name;
    }
    std::string end;
    AppendLE32(end, 0x06054b50);
    AppendLE16(end, 0);
    AppendLE16(end, 0);
    AppendLE16(end, static_cast<unsigned int>(entries.size()));
    AppendLE16(end, static_cast<unsigned int>(entries.size()));
    AppendLE32(end, directory.size());
    // The directory directly follows the body, so the body's length is also the directory's file
    // offset.
    AppendLE32(end, body.size());
    AppendLE16(end, 0);

    std::string all = body + directory + end;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(all.data(), 1, all.size(), file) == all.size();
    // fclose comes first so the file is closed even after a short write, and because buffered data
    // may fail to reach the disk only at this point.
    return std::fclose(file) == 0 && ok;
}

// The real game's constructor settings, except that the screen is made in
// software and no pack is opened unless a test asks for them.
TestGame::TestGame()
{
    m_bUseHardwareRenderTarget = false;
    m_bShowFrameRate = false;
    m_bScaledRendering = true;
    m_bAllowIPad480x360 = true;
    m_bAutoRotate = true;
    m_bTrueColorTextures = false;
    m_bTrueColorOpaqueTextures = true;
    m_bReleasePixelsAfterUpload = true;
    m_bSingleResourcePack = true;
    m_bUseResourcePacks = false;
    m_nResolutionId = 0;
    m_bKeyRepeat = true;
    m_nKeyRepeatDelay = 10;
    SetFpsControl(30, true, false);
    // Both paths end in a slash because file and folder names are appended to them by plain
    // concatenation.
    moduleDir = m_Dir.Path() + "bundle/";
    saveDir = m_Dir.Path() + "documents/";
    std::filesystem::create_directories(moduleDir);
    std::filesystem::create_directories(saveDir);
}

TestGame::~TestGame() = default;

bool TestGame::StartSoftware(int width, int height)
{
    return Init(width, height);
}

// A refused creation is still logged, and it leaves m_pAppData untouched.
bool TestGame::CreateApplicationData()
{
    calls.push_back("CreateApplicationData");
    if (!appDataCanBeMade)
        return false;
    m_pAppData = new CountedAppData(appDataDeletionCounter);
    return true;
}

bool TestGame::ReLoadFonts()
{
    calls.push_back("ReLoadFonts");
    return fontsResult;
}

// Either runs the real base implementation and returns its result, or skips it and reports
// success. The call is logged both ways.
bool TestGame::LoadGlobalConstants(int width, int height)
{
    calls.push_back("LoadGlobalConstants");
    if (useBaseLoadGlobalConstants)
        return CGameBase::LoadGlobalConstants(width, height);
    return true;
}

bool TestGame::LoadWinMobileQuitButton()
{
    calls.push_back("LoadWinMobileQuitButton");
    return quitButtonResult;
}

bool TestGame::InitLocalizationManger()
{
    calls.push_back("InitLocalizationManger");
    return locManagerResult;
}

bool TestGame::InitUILayout()
{
    calls.push_back("InitUILayout");
    return uiLayoutResult;
}

bool TestGame::InitDeviceSoundSettigns()
{
    calls.push_back("InitDeviceSoundSettigns");
    return true;
}

int TestGame::GetVerticalBorderWidth()
{
    calls.push_back("GetVerticalBorderWidth");
    return verticalBorder;
}

int TestGame::GetHorizontalBorderHeight()
{
    calls.push_back("GetHorizontalBorderHeight");
    return horizontalBorder;
}

CommonString TestGame::GetImagesDirectory()
{
    // The suffix ends in a backslash while moduleDir uses forward slashes, so the result mixes
    // both, as in bundle/i_iphone\.
    return CommonString((moduleDir + "i_iphone\\").c_str());
}

CommonString TestGame::GetSoundsDirectory()
{
    return CommonString((moduleDir + "Sound\\").c_str());
}

// Matches exact sizes only: 480x320 gives 18, but the swapped 320x480 gives 0. Unmatched queries
// are counted too.
int TestGame::GetResolutionId(int width, int height)
{
    resolutionQueries++;
    if (width == 480 && height == 320)
        return 18;
    if (width == 480 && height == 360)
        return 22;
    return 0;
}

void TestGame::RunProcess()
{
    processSteps++;
    CGameBase::RunProcess();
}

void TestGame::Draw()
{
    drawCalls++;
    CGameBase::Draw();
}

// Returns at once without waiting. Sleeps of 10 and 5 are recorded separately and move nowMs
// forward by 15.
void TestGame::SleepMs(unsigned int ms)
{
    sleeps.push_back(ms);
    nowMs += ms;
}

// Separates two kinds of failure: NoSound yields no object at all, while a kind other than
// WorkingSound yields an object constructed with false.
ISoundSystem* TestGame::CreateSoundSystem()
{
    calls.push_back("CreateSoundSystem");
    if (soundKind == NoSound)
        return nullptr;
    return new RecordingSoundSystem(&deviceLog, soundKind == WorkingSound, soundDeletionCounter);
}

CiPhoneZipFileReader* TestGame::CreateZipReader()
{
    // The index advances on refused attempts as well, so each of the first two requests has its
    // own switch. With readerCanBeMade[1] false, the first request reaches the base class, the
    // second returns null and the third reaches the base class again. The test against 2 also
    // keeps later requests from indexing past those switches.
    int which = m_nReadersMade++;
    calls.push_back("CreateZipReader");
    if (which < 2 && !readerCanBeMade[which])
        return nullptr;
    return CGameBase::CreateZipReader();
}

} // namespace gamebase_test
