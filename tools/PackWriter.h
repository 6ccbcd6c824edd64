#pragma once

#include <string>
#include <vector>

// Writes the game's zip resource pack: one entry per file, stored or raw
// deflated, names with backslashes, no archive comment, fixed timestamps so
// the same input always gives the same bytes.
class CPackWriter
{
public:
    // Entry names longer than this do not fit the reader's index.
    static const size_t MAX_NAME_LENGTH = 127;

    // name may use '/' or '\'; it is stored with '\'. A file chosen for
    // deflating is stored anyway when deflating does not make it smaller.
    // False, with the reason in error, when the entry cannot go in.
    bool AddEntry(const std::string& name, const std::vector<unsigned char>& data, bool stored,
                  std::string* error);
    // The whole archive.
    std::vector<unsigned char> Build() const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        std::string name;
        std::vector<unsigned char> payload;
        unsigned int crc;
        unsigned int size;
        unsigned short method;
    };
    std::vector<Entry> m_Entries;
};

// Whether a file of this name is stored by default: streamed sound and
// formats that are compressed already.
bool IsStoredByDefault(const std::string& name);
