/*
 * Collects named byte blocks and lays them out as a ZIP archive in memory. AddEntry checks an
 * entry, compresses it if that helps and keeps the payload with its CRC; Build then writes the
 * local headers with their payloads, the central directory and the end record. A fixed timestamp
 * and insertion order make equal input give equal bytes, which lets pack_builder compare a new
 * pack with the old one.
 */
#include "PackWriter.h"

#include "ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{

// 1980-01-01 00:00, the earliest DOS date.
const unsigned short DOS_TIME = 0;
// DOS dates hold the years since 1980 from bit 9, the month from bit 5 and the day below, so this
// is 33.
const unsigned short DOS_DATE = (0 << 9) | (1 << 5) | 1;

// The fields local headers and central records share, from the version
// needed to the name length.
void PutCommonFields(std::vector<unsigned char>& out, unsigned short method, unsigned int crc,
                     unsigned int packedSize, unsigned int size, size_t nameLength)
{
    AppendLE16(out, 20); // version needed
    AppendLE16(out, 0);  // flags
    AppendLE16(out, method);
    AppendLE16(out, DOS_TIME);
    AppendLE16(out, DOS_DATE);
    AppendLE32(out, crc);
    AppendLE32(out, packedSize);
    AppendLE32(out, size);
    AppendLE16(out, (unsigned int)nameLength);
    AppendLE16(out, 0); // extra field
}

bool Deflate(const std::vector<unsigned char>& data, std::vector<unsigned char>* out)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // Negative window bits ask for raw deflate: ZIP payloads carry no zlib header or checksum.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case, so a single deflate call with Z_FINISH can complete; the vector is
    // then cut to the bytes produced.
    out->resize(deflateBound(&stream, (uLong)data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = (uInt)data.size();
    stream.next_out = out->data();
    stream.avail_out = (uInt)out->size();
    const int status = deflate(&stream, Z_FINISH);
    out->resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

} // namespace

bool IsStoredByDefault(const std::string& name)
{
    // Compared as lower-case suffixes including the dot, so THEME.OGG matches and song_ogg does
    // not.
    static const char* const storedExtensions[] = {".ogg", ".wav", ".png", ".jpg", ".jpeg", ".pvr"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return (char)tolower(c); });
    for (const char* extension : storedExtensions)
    {
        const size_t length = strlen(extension);
        if (lower.size() >= length && lower.compare(lower.size() - length, length, extension) == 0)
            return true;
    }
    return false;
}

// Each rejection comes before m_Entries changes, so a refused entry leaves the pack as it was.
// error may be null.
bool CPackWriter::AddEntry(const std::string& name, const std::vector<unsigned char>& data, bool stored,
                           std::string* error)
{
    std::string packName(name);
    // Converted before the checks below, so a/b and a\b count as the same entry.
    std::replace(packName.begin(), packName.end(), '/', '\\');
    if (packName.empty() || packName.size() > MAX_NAME_LENGTH)
    {
        if (error)
            *error = "entry name must be 1 to 127 bytes: " + packName;
        return false;
    }
    if (data.size() > 0x7FFFFFFFu)
    {
        if (error)
            *error = "entry too large for the pack: " + packName;
        return false;
    }
    for (const Entry& e : m_Entries)
    {
        if (e.name == packName)
        {
            if (error)
                *error = "entry added twice: " + packName;
            return false;
        }
    }
    // The end record stores the count in 16 bits, so 65535 entries are the most it can hold.
    if (m_Entries.size() >= 0xFFFF)
    {
        if (error)
            *error = "too many entries";
        return false;
    }
    Entry entry;
    entry.name = packName;
    entry.size = (unsigned int)data.size();
    entry.crc = (unsigned int)crc32(0L, data.data(), (uInt)data.size());
    entry.method = 0;
    entry.payload = data;
    std::vector<unsigned char> packed;
    // The deflated form is kept only when it saves bytes. An empty entry stays stored, since even
    // its deflated form takes some.
    if (!stored && Deflate(data, &packed) && packed.size() < data.size())
    {
        entry.method = 8;
        entry.payload.swap(packed);
    }
    m_Entries.push_back(std::move(entry));
    return true;
}

std::vector<unsigned char> CPackWriter::Build() const
{
    std::vector<unsigned char> out;
    std::vector<unsigned int> localOffsets;
    for (const Entry& e : m_Entries)
    {
        // Each central record needs the offset of its local header. That header takes 30 bytes, so
        // a first entry with a 5 byte name and a 10 byte payload puts the second at 45.
        localOffsets.push_back((unsigned int)out.size());
        AppendLE32(out, 0x04034B50);
        PutCommonFields(out, e.method, e.crc, (unsigned int)e.payload.size(), e.size, e.name.size());
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.payload.begin(), e.payload.end());
    }
    const unsigned int directoryStart = (unsigned int)out.size();
    for (size_t i = 0; i < m_Entries.size(); i++)
    {
        const Entry& e = m_Entries[i];
        AppendLE32(out, 0x02014B50);
        AppendLE16(out, 20); // made by
        PutCommonFields(out, e.method, e.crc, (unsigned int)e.payload.size(), e.size, e.name.size());
        AppendLE16(out, 0); // comment
        AppendLE16(out, 0); // disk
        AppendLE16(out, 0); // internal attributes
        AppendLE32(out, 0); // external attributes
        AppendLE32(out, localOffsets[i]);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const unsigned int directorySize = (unsigned int)out.size() - directoryStart;
    AppendLE32(out, 0x06054B50);
    AppendLE16(out, 0);
    AppendLE16(out, 0);
    // Entries on this disk, then entries in all; equal because the archive has one disk.
    AppendLE16(out, (unsigned int)m_Entries.size());
    AppendLE16(out, (unsigned int)m_Entries.size());
    AppendLE32(out, directorySize);
    AppendLE32(out, directoryStart);
    AppendLE16(out, 0); // no comment: the reader needs the end record last
    return out;
}
