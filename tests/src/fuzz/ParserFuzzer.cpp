// Reads arbitrary bytes as a text data file through both line readers and
// every splitting and number function; the two readers must agree.
#include "MemFile.h"
#include "ParseUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The same bytes, read the way disk files are: one byte per call.
class CByteByByteFile : public CMemoryFile
{
public:
    int IsMemoryFile() const override { return 0; }
};

std::vector<std::string> Lines(IFile* file)
{
    std::vector<std::string> lines;
    CommonStringRS<50> line, key, value;
    CommonStringRS<50> items[8];
    while (Parser::GetNextLine(file, line))
    {
        lines.push_back(std::string(line.GetData(), (size_t)line.Length()));
        Parser::IsPropertyString(line);
        Parser::ReadPropertyFromString(line, key, value);
        Parser::AToI(value.GetData());
        Parser::AToF16(value.GetData(), 0);
        Parser::AToF(key.GetData(), 0);
        int count = 0;
        Parser::GetSubStringsArrayVar(value, 8, items, count);
        if (count < 0 || count > 8)
            abort();
        Parser::ExtractName(items[0]);
        if (lines.size() > 100000)
            abort();
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryFile memory;
    CByteByByteFile bytes;
    for (CMemoryFile* file : {&memory, static_cast<CMemoryFile*>(&bytes)})
    {
        void* copy = malloc(size + 1);
        if (size > 0)
            memcpy(copy, data, size);
        file->Attach(copy, (int)size);
    }
    if (Lines(&memory) != Lines(&bytes))
        abort();
    return 0;
}
