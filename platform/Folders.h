// The two folders the game knows: the module folder that holds the resource
// pack (the phone's bundle) and the save folder (its documents folder).
#pragma once

#include <string>

// Set from --data and --save-dir; an empty text means the default.
void PlatformFolders_SetModuleDirectory(const std::string& dir);
void PlatformFolders_SetSaveDirectory(const std::string& dir);

// The module folder ending in "/": --data, else $TUNNELREX_DATA, else the
// "data" folder beside the executable (the build's pack output).
std::string PlatformFolders_ModuleDirectory();

// The save folder ending in "/": --save-dir, else $TUNNELREX_SAVE_DIR, else
// $XDG_DATA_HOME/tunnelrex/, else ~/.local/share/tunnelrex/. It is created
// when missing.
std::string PlatformFolders_SaveDirectory();

// Whether the save folder exists (or can be made) and takes a new file;
// when not, why names the folder and the system's reason.
bool PlatformFolders_CheckSaveDirectory(std::string* why);

// mkdir -p; answers whether the folder exists afterwards.
bool PlatformMakeDirectories(const std::string& dir);
