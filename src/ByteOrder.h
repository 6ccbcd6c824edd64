// Little-endian numbers in byte buffers: every file format of the game (the
// resource pack, record and settings files, PVR textures, WAVE sounds, font
// metrics) stores its numbers this way, whatever the byte order of the
// machine. Header-only, so the tools and tests that write those files share
// it without linking the engine.
#pragma once
#include <cstdint>

inline uint16_t ReadLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void WriteLE16(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline void WriteLE32(unsigned char* p, uint32_t value)
{
    WriteLE16(p, value & 0xFFFF);
    WriteLE16(p + 2, value >> 16);
}

// Appends to a growing buffer of bytes or chars (std::vector, std::string).
template <class TBytes> void AppendLE16(TBytes& out, uint32_t value)
{
    using Byte = typename TBytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>((value >> 8) & 0xFF));
}

template <class TBytes> void AppendLE32(TBytes& out, uint32_t value)
{
    AppendLE16(out, value & 0xFFFF);
    AppendLE16(out, value >> 16);
}
