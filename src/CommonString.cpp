/*
 * Implements a string that owns a single malloc'd buffer, or null for no text. Copies and C-string
 * assignments go through DuplicateText, while Format and operator+ build their text in a fresh
 * block and hand it over. Length is measured on demand with strlen, so a null buffer and a buffer
 * holding "" both count as length 0. When malloc fails, the string being built ends up null and
 * reads as empty.
 */
#include "CommonString.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace
{
// Copy of a C string, or null for null and "" (the empty string holds no
// buffer).
char* DuplicateText(const char* text)
{
    if (!text || !text[0])
        return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Room of the formatting area, NUL included.
const int kFormatAreaSize = 200;
} // namespace

CommonString::CommonString(const char* text) : m_pText(DuplicateText(text)) {}

CommonString::CommonString(char c) : m_pText(static_cast<char*>(std::malloc(2)))
{
    if (m_pText)
    {
        m_pText[0] = c;
        m_pText[1] = 0;
    }
}

// Copying a Format-made empty string drops its buffer: IsEqual("") is true for the source but
// false for the copy.
CommonString::CommonString(const CommonString& other) : m_pText(DuplicateText(other.m_pText)) {}

CommonString::~CommonString()
{
    std::free(m_pText);
}

void CommonString::Attach(char* text)
{
    // Attaching the buffer already held must do nothing, or the free below would leave m_pText
    // dangling.
    if (text == m_pText)
        return;
    std::free(m_pText);
    m_pText = text;
}

void CommonString::Format(const char* format, ...)
{
    char area[kFormatAreaSize];
    area[0] = 0;
    if (format)
    {
        va_list args;
        va_start(args, format);
        // vsnprintf returns the untruncated length, so 250 characters of output give 250 while
        // area keeps the first 199 and a NUL. Only a negative result means failure.
        int written = std::vsnprintf(area, sizeof(area), format, args);
        va_end(args);
        if (written < 0)
            area[0] = 0;
    }

    // The arguments may point into our own buffer, so it is freed only now.
    size_t size = std::strlen(area) + 1;
    char* text = static_cast<char*>(std::malloc(size));
    if (text)
        std::memcpy(text, area, size);
    std::free(m_pText);
    m_pText = text;
}

CommonString& CommonString::operator=(const CommonString& other)
{
    if (this != &other)
        *this = other.m_pText;
    return *this;
}

CommonString& CommonString::operator=(CommonString&& other) noexcept
{
    if (this != &other)
    {
        std::free(m_pText);
        m_pText = other.m_pText;
        other.m_pText = nullptr;
    }
    return *this;
}

CommonString& CommonString::operator=(const char* text)
{
    // Equal pointers cover self-assignment through GetData() and null assigned to null.
    if (text == m_pText)
        return *this;
    // Copy before freeing: the argument may point inside our own buffer.
    char* copy = DuplicateText(text);
    std::free(m_pText);
    m_pText = copy;
    return *this;
}

bool CommonString::IsEqual(const char* text) const
{
    if (!text || !m_pText)
        return false;
    return std::strcmp(m_pText, text) == 0;
}

CommonString operator+(const CommonString& a, const CommonString& b)
{
    int lengthA = a.Length();
    int lengthB = b.Length();
    if (lengthA == 0)
        return b;
    if (lengthB == 0)
        return a;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(lengthA) + lengthB + 1));
    CommonString result;
    if (!text)
        return result;
    std::memcpy(text, a.GetDataConst(), static_cast<size_t>(lengthA));
    // The extra byte brings b's NUL along: "ab" + "cde" allocates 6 bytes and copies 4 of them to
    // offset 2.
    std::memcpy(text + lengthA, b.GetDataConst(), static_cast<size_t>(lengthB) + 1);
    result.Attach(text);
    return result;
}

bool operator==(const CommonString& a, const CommonString& b)
{
    int length = a.Length();
    if (length != b.Length())
        return false;
    // Length 0 is settled first because either buffer may then be null, which memcmp must not
    // receive.
    return length == 0 || std::memcmp(a.GetDataConst(), b.GetDataConst(), static_cast<size_t>(length)) == 0;
}

int FindSubstr(const CommonString* pattern, const CommonString* text)
{
    if (!pattern || !text)
        return 0;
    int patternLength = pattern->Length();
    int textLength = text->Length();
    // Past this check both lengths are at least 1, so neither view is built on a null buffer.
    if (patternLength == 0 || patternLength > textLength)
        return 0;
    // Searched in place: patterns (whole directory paths) may be of any length.
    std::string_view haystack(text->GetDataConst(), static_cast<size_t>(textLength));
    std::string_view needle(pattern->GetDataConst(), static_cast<size_t>(patternLength));
    return haystack.find(needle) != std::string_view::npos ? 1 : 0;
}
