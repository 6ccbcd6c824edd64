/*
 * Creates the folder on first use and writes an input there, so loaders that open paths can be fed
 * raw bytes.
 */
#pragma once

// Shared by the file layer's fuzz targets: one scratch folder per process.

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>

inline const std::string& FuzzFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/tunnelrex-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? std::string(made) + "/" : std::string("./");
        // Static because atexit takes only a captureless function. It is built before the handler
        // is registered, so it is destroyed after the handler has run.
        static std::string removeAtExit = path;
        atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(removeAtExit, ignored);
            });
        return path;
    }();
    return folder;
}

inline void WriteFuzzFile(const std::string& path, const unsigned char* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}
