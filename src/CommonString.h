#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The engine's heap string. The empty string holds no buffer: the
// constructors and assignments never allocate for an empty text, so
// GetData() is null for it. Only Format and Attach may leave a buffer that
// holds an empty text.
class CommonString
{
public:
    CommonString() : m_pText(nullptr) {}
    CommonString(const char* text);
    explicit CommonString(char c);
    CommonString(const CommonString& other);
    CommonString(CommonString&& other) noexcept : m_pText(other.m_pText) { other.m_pText = nullptr; }
    virtual ~CommonString();

    int Length() const { return m_pText ? static_cast<int>(std::strlen(m_pText)) : 0; }
    char* GetData() { return m_pText; }
    const char* GetDataConst() const { return m_pText; }
    const char* GetData() const { return m_pText; }

    // Takes ownership of a malloc'd C string (null allowed).
    void Attach(char* text);
    // printf-style; the result is cut to 199 characters. Always leaves a
    // buffer, even for an empty result.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CommonString& operator=(const CommonString& other);
    CommonString& operator=(CommonString&& other) noexcept;
    CommonString& operator=(const char* text);

    // False for a null argument and false for a string without buffer, so a
    // default string never equals "" while a Format-made empty one does.
    bool IsEqual(const char* text) const;

private:
    char* m_pText;
};

CommonString operator+(const CommonString& a, const CommonString& b);
bool operator==(const CommonString& a, const CommonString& b);
inline bool operator!=(const CommonString& a, const CommonString& b)
{
    return !(a == b);
}

// 1 when pattern occurs in text, else 0; an empty pattern is never found.
int FindSubstr(const CommonString* pattern, const CommonString* text);

// Small-buffer string: up to N characters live inside the object, longer
// texts in one malloc'd buffer. The length is stored; an empty string
// always reads as "" (its inline text starts with a NUL and it holds no
// heap text), so char* readers never see stale bytes.
template <int N> class CommonStringRS
{
public:
    CommonStringRS() : m_pHeap(nullptr), m_nLength(0) { m_szInline[0] = 0; }
    CommonStringRS(const char* text) : CommonStringRS() { Assign(text, text ? Measure(text) : 0); }
    explicit CommonStringRS(char c) : m_pHeap(nullptr), m_nLength(1)
    {
        m_szInline[0] = c;
        m_szInline[1] = 0;
    }
    CommonStringRS(const CommonStringRS& other) : CommonStringRS()
    {
        Assign(other.GetData(), other.m_nLength);
    }
    virtual ~CommonStringRS() { std::free(m_pHeap); }

    CommonStringRS& operator=(const CommonStringRS& other)
    {
        if (this != &other)
            Assign(other.GetData(), other.m_nLength);
        return *this;
    }
    CommonStringRS& operator=(const char* text)
    {
        Assign(text, text ? Measure(text) : 0);
        return *this;
    }

    // Stores `length` bytes of `text` by the copy rule. The source may point
    // into this string's own text.
    void Assign(const char* text, int length)
    {
        if (!text || length <= 0)
        {
            SetEmpty();
            return;
        }
        if (length <= N)
        {
            // memmove: the source may be our own inline text.
            std::memmove(m_szInline, text, static_cast<size_t>(length));
            m_szInline[length] = 0;
            std::free(m_pHeap);
            m_pHeap = nullptr;
        }
        else
        {
            // Copy before freeing: the source may be our own heap text.
            char* heap = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
            if (!heap)
            {
                SetEmpty();
                return;
            }
            std::memcpy(heap, text, static_cast<size_t>(length));
            heap[length] = 0;
            std::free(m_pHeap);
            m_pHeap = heap;
        }
        m_nLength = length;
    }
    void SetEmpty()
    {
        std::free(m_pHeap);
        m_pHeap = nullptr;
        m_szInline[0] = 0;
        m_nLength = 0;
    }

    const char* GetData() const { return m_pHeap ? m_pHeap : m_szInline; }
    char* GetData() { return m_pHeap ? m_pHeap : m_szInline; }
    const char* GetDataConst() const { return GetData(); }
    int Length() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }
    bool IsOnHeap() const { return m_pHeap != nullptr; }

    bool IsEqual(const char* text) const
    {
        if (!text)
            return false;
        size_t length = std::strlen(text);
        return length == static_cast<size_t>(m_nLength) && std::memcmp(GetData(), text, length) == 0;
    }
    bool operator==(const char* text) const { return IsEqual(text); }
    bool operator!=(const char* text) const { return !IsEqual(text); }

    friend CommonStringRS operator+(const CommonStringRS& a, const CommonStringRS& b)
    {
        if (a.m_nLength == 0)
            return b;
        if (b.m_nLength == 0)
            return a;
        CommonStringRS result;
        int length = a.m_nLength + b.m_nLength;
        char* target = result.m_szInline;
        if (length > N)
        {
            result.m_pHeap = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
            if (!result.m_pHeap)
                return result;
            target = result.m_pHeap;
        }
        std::memcpy(target, a.GetData(), static_cast<size_t>(a.m_nLength));
        std::memcpy(target + a.m_nLength, b.GetData(), static_cast<size_t>(b.m_nLength));
        target[length] = 0;
        result.m_nLength = length;
        return result;
    }

private:
    static int Measure(const char* text) { return static_cast<int>(std::strlen(text)); }

    char m_szInline[N + 1];
    char* m_pHeap;
    int32_t m_nLength;
};
