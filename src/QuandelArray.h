#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Growable array of plain elements. Elements are moved word by word and
// never constructed or destroyed by the array. Growth is linear by a fixed
// step chosen by the owner; owners that fill large arrays pick a large step.
template <class T> class CQuandelArray
{
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied word by word");

public:
    explicit CQuandelArray(int growthStep = 1)
        : m_pData(nullptr), m_nCount(0), m_nCapacity(0), m_nGrowthStep(growthStep)
    {
    }
    CQuandelArray(const CQuandelArray&) = delete;
    CQuandelArray& operator=(const CQuandelArray&) = delete;
    virtual ~CQuandelArray()
    {
        std::free(m_pData);
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }

    // 1, or 0 when memory runs out (the array is then unchanged).
    int Add(const T& x)
    {
        // x may be one of our own elements, which growing would free.
        T copy = x;
        if (!MakeRoomForOne())
            return 0;
        m_pData[m_nCount] = copy;
        m_nCount++;
        return 1;
    }

    // Inserts at index 0..count; later elements move up by one. 0 when
    // memory runs out or the index is outside 0..count.
    int InsertAt(int index, const T& x)
    {
        if (index < 0 || index > m_nCount)
            return 0;
        T copy = x;
        if (!MakeRoomForOne())
            return 0;
        std::memmove(static_cast<void*>(m_pData + index + 1), static_cast<const void*>(m_pData + index),
                     sizeof(T) * static_cast<size_t>(m_nCount - index));
        m_pData[index] = copy;
        m_nCount++;
        return 1;
    }

    // Later elements move down by one; an index outside 0..count-1 is ignored.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= m_nCount)
            return;
        std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + 1),
                     sizeof(T) * static_cast<size_t>(m_nCount - index - 1));
        m_nCount--;
    }

    // The first index holding x, or -1.
    int IndexOf(const T& x) const
    {
        for (int i = 0; i < m_nCount; i++)
            if (m_pData[i] == x)
                return i;
        return -1;
    }

    // Count 0; the buffer is kept for reuse.
    void Empty() { m_nCount = 0; }

    T& operator[](int index) { return m_pData[index]; }
    const T& operator[](int index) const { return m_pData[index]; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    int GetGrowthStep() const { return m_nGrowthStep; }
    void SetGrowthStep(int growthStep) { m_nGrowthStep = growthStep; }

protected:
    int MakeRoomForOne()
    {
        if (!m_pData && m_nCount > 0)
            return 0;
        if (m_nCount < m_nCapacity)
            return 1;
        // A step below 1 would never make room.
        int step = m_nGrowthStep > 0 ? m_nGrowthStep : 1;
        int64_t capacity = static_cast<int64_t>(m_nCapacity) + step;
        if (capacity > INT32_MAX)
            return 0;
        T* data = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(capacity)));
        if (!data)
            return 0;
        if (m_nCount > 0)
            std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_pData),
                        sizeof(T) * static_cast<size_t>(m_nCount));
        std::free(m_pData);
        m_pData = data;
        m_nCapacity = static_cast<int>(capacity);
        return 1;
    }

    T* m_pData;
    int32_t m_nCount;
    int32_t m_nCapacity;
    int32_t m_nGrowthStep;
};

// An array of owned object pointers (TPtr is a pointer type): emptying or
// destroying it deletes every non-null element.
template <class TPtr> class CQuandelObjPtrArray : public CQuandelArray<TPtr>
{
    static_assert(std::is_pointer<TPtr>::value, "an owning array holds pointers");

public:
    explicit CQuandelObjPtrArray(int growthStep = 1) : CQuandelArray<TPtr>(growthStep) {}
    ~CQuandelObjPtrArray() override { RemoveAll(); }

    void RemoveAll()
    {
        for (int i = 0; i < this->m_nCount; i++)
        {
            delete this->m_pData[i];
            this->m_pData[i] = nullptr;
        }
        std::free(this->m_pData);
        this->m_pData = nullptr;
        this->m_nCount = 0;
        this->m_nCapacity = 0;
    }
};

// A stack on the growable array. It does not own what it holds.
template <class T> class CQuandelStack : public CQuandelArray<T>
{
public:
    explicit CQuandelStack(int growthStep = 1) : CQuandelArray<T>(growthStep) {}
    ~CQuandelStack() override = default;

    int Push(const T& x) { return this->Add(x); }
    // Callers pop only when the count is 1 or more; an empty stack answers
    // a zero value rather than reading before its buffer.
    T Pop()
    {
        if (this->m_nCount <= 0)
            return T();
        this->m_nCount--;
        return this->m_pData[this->m_nCount];
    }
    T Top() const { return this->m_nCount > 0 ? this->m_pData[this->m_nCount - 1] : T(); }
};

// A ring of fixed capacity over malloc'd slots; Add drops the oldest
// element when the ring is full. Element 0 is the oldest.
template <class T> class CCyclicArray
{
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied word by word");

public:
    CCyclicArray() : m_nHead(0), m_nTail(0), m_nCount(0), m_nCapacity(0), m_pItems(nullptr) {}
    explicit CCyclicArray(int capacity) : CCyclicArray() { Allocate(capacity); }
    CCyclicArray(const CCyclicArray&) = delete;
    CCyclicArray& operator=(const CCyclicArray&) = delete;
    virtual ~CCyclicArray()
    {
        std::free(m_pItems);
        m_pItems = nullptr;
        m_nHead = m_nTail = m_nCount = m_nCapacity = 0;
    }

    // Supplies fresh slots (the old ones are freed) and clears the ring.
    // 0 when memory runs out; the ring then has no slots.
    int Allocate(int capacity)
    {
        std::free(m_pItems);
        m_pItems = nullptr;
        m_nCapacity = 0;
        Clear();
        if (capacity <= 0)
            return 0;
        m_pItems = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(capacity)));
        if (!m_pItems)
            return 0;
        m_nCapacity = capacity;
        return 1;
    }

    // 1, or 0 when the ring has no slots.
    int Add(const T& x)
    {
        if (!m_pItems || m_nCapacity <= 0)
            return 0;
        T copy = x;
        if (m_nCount >= m_nCapacity && m_nCount > 0)
        {
            m_nHead = Next(m_nHead);
            m_nCount--;
        }
        if (m_nCount == 0)
        {
            m_nHead = 0;
            m_nTail = 0;
            m_pItems[0] = copy;
            m_nCount = 1;
        }
        else
        {
            m_nTail = Next(m_nTail);
            m_pItems[m_nTail] = copy;
            m_nCount++;
        }
        return 1;
    }

    // Drops element 0, the oldest; nothing on an empty ring.
    void RemoveOldest()
    {
        if (m_nCount <= 0)
            return;
        m_nCount--;
        if (m_nCount == 0)
            m_nHead = m_nTail = 0;
        else
            m_nHead = Next(m_nHead);
    }

    // Empties the ring and keeps the slots.
    void Clear() { m_nHead = m_nTail = m_nCount = 0; }

    // Element i, 0 being the oldest and count - 1 the newest.
    T& operator[](int i) { return m_pItems[SlotOf(i)]; }
    const T& operator[](int i) const { return m_pItems[SlotOf(i)]; }
    int SlotOf(int i) const
    {
        int slot = m_nHead + i;
        return slot >= m_nCapacity ? slot - m_nCapacity : slot;
    }

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    int GetHead() const { return m_nHead; }
    int GetTail() const { return m_nTail; }
    T* GetItems() { return m_pItems; }
    const T* GetItems() const { return m_pItems; }

private:
    int Next(int slot) const { return slot + 1 >= m_nCapacity ? 0 : slot + 1; }

    int32_t m_nHead;
    int32_t m_nTail;
    int32_t m_nCount;
    int32_t m_nCapacity;
    T* m_pItems;
};
