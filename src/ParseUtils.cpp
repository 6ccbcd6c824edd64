#include "ParseUtils.h"

#include "IFile.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSeparator(char c)
{
    return c == ':' || c == '=';
}

// Digits are read from the end of the text towards its start (and its sign),
// so a number is the trailing run of digits. Past 15 digits the value
// saturates: data from the network must not overflow anything.
struct TrailingNumber
{
    double sum;
    bool valid;
};

TrailingNumber ScanTrailingNumber(const char* text)
{
    TrailingNumber n = {0.0, true};
    if (text == nullptr || text[0] == 0)
    {
        n.valid = false;
        return n;
    }
    const bool negative = text[0] == '-';
    const int first = negative ? 1 : 0;
    double place = 1.0;
    const double limit = 1e15;
    for (int i = (int)strlen(text) - 1; i >= first; i--)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            break;
        if (c != '0')
            n.sum = n.sum + (c - '0') * place < limit ? n.sum + (c - '0') * place : limit;
        if (place < limit)
            place *= 10.0;
    }
    if (negative)
        n.sum = -n.sum;
    return n;
}

int SaturateToInt(double v)
{
    if (v >= (double)INT_MAX)
        return INT_MAX;
    if (v <= (double)INT_MIN)
        return INT_MIN;
    return (int)v;
}

// The trailing decimal number of a text: its digits from the most
// significant on, as many as 64 bits hold. A digit that no longer fits stops
// counting: left of the point it still scales the value (which then
// saturates), right of it it is dropped without scaling the divisor, so the
// value keeps the precision it has instead of shrinking by a power of ten.
struct TrailingDecimal
{
    double value;
    double divisor;
    bool pointSeen;
    bool valid;
};

TrailingDecimal ScanTrailingDecimal(const char* text)
{
    TrailingDecimal n = {0.0, 1.0, false, false};
    if (text == nullptr || text[0] == 0)
        return n;
    const bool negative = text[0] == '-';
    const int first = negative ? 1 : 0;
    const int end = (int)strlen(text);
    int start = end;
    bool point = false;
    while (start > first && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.'))
    {
        if (text[start - 1] == '.')
        {
            if (point)
                return n;
            point = true;
        }
        start--;
    }
    uint64_t mantissa = 0;
    double scale = 1.0;
    for (int i = start; i < end; i++)
    {
        const char c = text[i];
        if (c == '.')
        {
            n.pointSeen = true;
            continue;
        }
        const uint64_t digit = (uint64_t)(c - '0');
        if (mantissa <= (UINT64_MAX - digit) / 10)
        {
            mantissa = mantissa * 10 + digit;
            if (n.pointSeen && n.divisor < 1e300)
                n.divisor *= 10.0;
        }
        else if (!n.pointSeen && scale < 1e300)
        {
            scale *= 10.0;
        }
    }
    n.value = (double)mantissa * scale;
    if (negative)
        n.value = -n.value;
    n.valid = true;
    return n;
}

// A decimal text to fixed point with fractionBits fraction bits.
int DecimalToFixed(const char* text, int shift, int fractionBits)
{
    TrailingDecimal n = ScanTrailingDecimal(text);
    if (!n.valid)
        return 0;
    double v = n.value;
    if (shift > 0)
        v *= (double)(1LL << (shift < 31 ? shift : 31));
    const double one = (double)(1 << fractionBits);
    if (!n.pointSeen)
        return SaturateToInt(v * one);
    const double x = v / n.divisor * one;
    return SaturateToInt(x < 0 ? x - 0.5 : x + 0.5);
}

bool ReadOneByte(IFile* file, char* c)
{
    return file->ReadData(c, 1) == 1;
}

// Editors put a UTF-8 byte order mark before the first line; it is not part
// of that line. Only one, and only at the very start of the file.
void SkipByteOrderMark(IFile* file)
{
    if (file->GetCurPos() != 0)
        return;
    unsigned char mark[3] = {0, 0, 0};
    if (file->ReadData(mark, 3) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
        return;
    file->Seek(0, FILE_SEEK_START);
}

} // namespace

// Both raw readers give the same lines:
// - a line break clears a comment; before a line begins, blanks are skipped
//   and "//" starts a comment that runs to the next break;
// - inside a line, "//" ends it, leaving the reader on the first '/' so the
//   next call skips the comment;
// - a '/' that is the last byte of the data is dropped;
// - a '/' right before a line break stays in the line and the break ends
//   it, so a line never swallows the next one;
// - a UTF-8 byte order mark at the start of the file is skipped.
CommonStringRS<50> Parser::ReadNextLineFromMemFile(IMemFile* file)
{
    CommonStringRS<50> line;
    if (file == nullptr || file->GetBuffer() == nullptr)
        return line;
    SkipByteOrderMark(file);
    const char* data = (const char*)file->GetBuffer();
    const int size = file->GetSize();
    int pos = file->GetCurPos();
    bool inComment = false;
    int start = -1;
    while (pos < size)
    {
        const char c = data[pos];
        if (IsLineBreak(c))
        {
            inComment = false;
            pos++;
            continue;
        }
        if (inComment || IsBlank(c))
        {
            pos++;
            continue;
        }
        if (c == '/' && pos + 1 >= size)
        {
            pos++;
            continue;
        }
        if (c == '/' && data[pos + 1] == '/')
        {
            inComment = true;
            pos += 2;
            continue;
        }
        start = pos;
        break;
    }
    if (start >= 0)
    {
        // The line's bytes are one run of the buffer: nothing inside it is
        // dropped, so it is copied in one piece.
        int end = start;
        while (pos < size)
        {
            const char c = data[pos];
            if (IsLineBreak(c))
            {
                pos++;
                break;
            }
            if (c == '/')
            {
                if (pos + 1 >= size)
                {
                    pos++;
                    break;
                }
                if (data[pos + 1] == '/')
                    break;
                if (IsLineBreak(data[pos + 1]))
                {
                    end = pos + 1;
                    pos += 2;
                    break;
                }
                pos += 2;
                end = pos;
                continue;
            }
            pos++;
            end = pos;
        }
        line.Assign(data + start, end - start);
    }
    file->Seek(pos, FILE_SEEK_START);
    return line;
}

CommonStringRS<50> Parser::ReadNextLineFromFile(IFile* file)
{
    CommonStringRS<50> line;
    if (file == nullptr)
        return line;
    SkipByteOrderMark(file);
    bool inComment = false;
    char c = 0;
    for (;;)
    {
        if (!ReadOneByte(file, &c))
            return line;
        if (IsLineBreak(c))
        {
            inComment = false;
            continue;
        }
        if (inComment || IsBlank(c))
            continue;
        if (c == '/')
        {
            char after = 0;
            if (!ReadOneByte(file, &after))
                return line;
            if (after == '/')
            {
                inComment = true;
                continue;
            }
            // Put it back: the line loop reads it after its '/'.
            file->Seek(-1, FILE_SEEK_CURRENT);
        }
        break;
    }
    std::string text;
    for (;;)
    {
        if (IsLineBreak(c))
            break;
        if (c == '/')
        {
            char after = 0;
            if (!ReadOneByte(file, &after))
                break;
            if (after == '/')
            {
                file->Seek(-2, FILE_SEEK_CURRENT);
                break;
            }
            text.push_back('/');
            if (IsLineBreak(after))
                break;
            text.push_back(after);
        }
        else
        {
            text.push_back(c);
        }
        if (!ReadOneByte(file, &c))
            break;
    }
    line.Assign(text.data(), (int)text.size());
    return line;
}

bool Parser::GetNextLine(IFile* file, CommonStringRS<50>& line)
{
    if (file == nullptr)
        return false;
    IMemFile* memory = file->IsMemoryFile() ? static_cast<IMemFile*>(file) : nullptr;
    const bool fromBuffer = memory != nullptr && memory->GetBuffer() != nullptr;
    for (;;)
    {
        CommonStringRS<50> raw = fromBuffer ? ReadNextLineFromMemFile(memory) : ReadNextLineFromFile(file);
        if (raw.Length() == 0)
            return false;
        const char* text = raw.GetData();
        if (raw.Length() > 1 && text[0] == '/' && text[1] == '/')
            continue;
        line = RemoveLastSpaces(raw);
        return true;
    }
}

CommonStringRS<50> Parser::RemoveLastSpaces(CommonStringRS<50> text)
{
    int length = text.Length();
    const char* data = text.GetData();
    while (length > 1 && IsBlank(data[length - 1]))
        length--;
    if (length != text.Length())
        text.Assign(data, length);
    return text;
}

bool Parser::IsPropertyString(const CommonStringRS<50>& line)
{
    const int length = line.Length();
    const char* data = line.GetData();
    if (length < 2)
        return false;
    for (int i = 0; i < length; i++)
    {
        if (data[i] == '/' && i + 1 < length && data[i + 1] == '/')
            return false;
        if (IsSeparator(data[i]))
            return true;
    }
    return false;
}

bool Parser::ReadPropertyFromString(const CommonStringRS<50>& line, CommonStringRS<50>& key,
                                    CommonStringRS<50>& value)
{
    key.SetEmpty();
    value.SetEmpty();
    const int length = line.Length();
    const char* data = line.GetData();
    if (length == 0)
        return false;
    // IsPropertyString's test, without its two-character minimum.
    bool hasSeparator = false;
    for (int i = 0; i < length && !hasSeparator; i++)
    {
        if (data[i] == '/' && i + 1 < length && data[i + 1] == '/')
            break;
        hasSeparator = IsSeparator(data[i]);
    }
    if (!hasSeparator || length == 1)
    {
        value = RemoveLastSpaces(line);
        return true;
    }

    // Key and value together are never longer than the line.
    std::string keyText;
    std::string valueText;
    bool inQuotes = false;
    bool inValue = false;
    bool skippingBlanks = false;
    for (int i = 0; i < length; i++)
    {
        const char c = data[i];
        if (!inQuotes && IsSeparator(c))
        {
            if (!inValue)
                skippingBlanks = true;
            inValue = true;
            continue;
        }
        if (skippingBlanks && IsBlank(c))
            continue;
        skippingBlanks = false;
        if (c == '"')
            inQuotes = !inQuotes;
        (inValue ? valueText : keyText).push_back(c);
    }
    key.Assign(keyText.data(), (int)keyText.size());
    value.Assign(valueText.data(), (int)valueText.size());
    key = RemoveLastSpaces(key);
    value = RemoveLastSpaces(value);
    return true;
}

int Parser::AToI(const char* text)
{
    TrailingNumber n = ScanTrailingNumber(text);
    return n.valid ? SaturateToInt(n.sum) : 0;
}

FIXED_FLOAT_16 Parser::AToF16(const char* text, int shift)
{
    return FIXED_FLOAT_16::FromRaw(DecimalToFixed(text, shift, 16));
}

FIXED_FLOAT Parser::AToF(const char* text, int shift)
{
    return FIXED_FLOAT::FromRaw(DecimalToFixed(text, shift, 8));
}

void Parser::GetSubStringsArrayVar(CommonStringRS<50> text, int max, CommonStringRS<50>* items, int& count)
{
    count = 0;
    if (items == nullptr || max <= 0)
        return;
    for (int k = 0; k < max; k++)
        items[k].SetEmpty();
    const int length = text.Length();
    const char* data = text.GetData();
    bool inQuotes = false;
    int index = -1;
    int start = -1;
    // An item is one run of the text: separators inside quotes belong to it.
    for (int i = 0; i <= length; i++)
    {
        const bool atEnd = i == length;
        const bool separator = !atEnd && !inQuotes && (data[i] == ' ' || data[i] == ',');
        if (atEnd || separator)
        {
            if (start >= 0)
            {
                items[index].Assign(data + start, i - start);
                start = -1;
            }
            continue;
        }
        if (start < 0)
        {
            if (index + 1 == max)
            {
                count = max;
                return;
            }
            index++;
            start = i;
        }
        if (data[i] == '"')
            inQuotes = !inQuotes;
    }
    count = index + 1;
}

void Parser::GetSubStringsArray(CommonStringRS<50> text, int max, CommonStringRS<50>* items)
{
    int count = 0;
    GetSubStringsArrayVar(text, max, items, count);
}

CommonStringRS<50> Parser::RemoveStartEndSymbol(CommonStringRS<50> text, char start, char end)
{
    int length = text.Length();
    const char* data = text.GetData();
    if (length > 0 && data[length - 1] == end)
        length--;
    int first = 0;
    if (length > 0 && data[0] == start)
        first = 1;
    CommonStringRS<50> result;
    result.Assign(data + first, length - first);
    return result;
}

CommonStringRS<50> Parser::ExtractName(CommonStringRS<50> text)
{
    return RemoveStartEndSymbol(text, '"', '"');
}
