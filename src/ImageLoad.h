// Image loaders: JPEG (with an optional grey "_a.jpg" alpha companion) and
// PNG files decoded into the RGB565 colour plane and the 8-bit alpha plane
// of an IDibBitmap, with the 2x rules of double-resolution screens.
//
// Every loader takes the game object first and answers the bitmap, or null
// on failure. A bitmap passed in by the caller is never deleted; one the
// loader made itself always is when the load fails.
#pragma once
class CGameBase;
class IDibBitmap;
class IFile;
class IMemFile;

// The last message of the JPEG library, formatted when it gave up; one per
// thread, so a decode on a worker never writes over the main thread's.
extern thread_local char szJPGLastError[256];

// Every loader that gives up says which file and why through the engine's
// log, once. While one of these lives on a thread, a file that is simply
// not there says nothing (optional frames); a damaged one still does.
class CImageLoadMissingIsQuiet
{
public:
    CImageLoadMissingIsQuiet();
    ~CImageLoadMissingIsQuiet();
    CImageLoadMissingIsQuiet(const CImageLoadMissingIsQuiet&) = delete;
    CImageLoadMissingIsQuiet& operator=(const CImageLoadMissingIsQuiet&) = delete;

private:
    bool m_bWasQuiet;
};

// Largest width or height a decoded image may have.
const int IMAGE_MAX_SIDE = 8192;

// The colour image with its alpha and one texture upload. A trailing
// ".jpg"/".png" is dropped from names of 5 characters or more.
IDibBitmap* ImageLoad(CGameBase* game, const char* name, IDibBitmap* bitmap);
// An alpha plane only: name + ".jpg" (grey), else name + ".png".
IDibBitmap* ImageLoad_Alpha(CGameBase* game, const char* name, IDibBitmap* bitmap);

IDibBitmap* ImageLoad_JPG(CGameBase* game, const char* fileName, IDibBitmap* bitmap);
IDibBitmap* ImageLoad_JPG_Alpha(CGameBase* game, const char* fileName, IDibBitmap* bitmap);
// Reads from the file's current position; the file stays open.
IDibBitmap* ImageLoad_JPG_FromStream(CGameBase* game, IFile* file, IDibBitmap* bitmap);
IDibBitmap* ImageLoad_PNG(CGameBase* game, const char* fileName, IDibBitmap* bitmap);
IDibBitmap* ImageLoad_PNG_Alpha(CGameBase* game, const char* fileName, IDibBitmap* bitmap);

// Opens the file in the preferred resolution and marks the bitmap as a 2x
// image when the 2x copy was opened. With deleteOnFailure the bitmap is
// deleted when nothing opens.
bool DidLoadOpenImageFile1x_2x(CGameBase* game, IMemFile* file, IDibBitmap* bitmap, const char* fileName,
                               bool deleteOnFailure);
// True only in 2x mode when the 2x copy of the file exists.
bool CanOpenImageFile2x(CGameBase* game, const char* fileName);
