/*
 * Checks the growing array, the stack, the owning pointer array and the ring buffer through their
 * public calls, mostly with tables of small cases. Two helpers copy a container's elements into a
 * vector, so that a whole state compares in one step. Capacities and buffer pointers are checked
 * beside the contents, because callers can see when storage is kept, grown or released.
 */
#include "QuandelArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

template <class T> std::vector<T> Contents(const CQuandelArray<T>& a)
{
    return std::vector<T>(a.GetData(), a.GetData() + a.GetCount());
}

// Reads by logical index, so the oldest element comes first wherever the head slot lies.
template <class T> std::vector<T> Contents(const CCyclicArray<T>& ring)
{
    std::vector<T> items;
    for (int i = 0; i < ring.GetCount(); i++)
        items.push_back(ring[i]);
    return items;
}

// Capacity rises by one step whenever an Add finds the array full: with step 10 the first ten
// elements fit in 10 and the eleventh makes it 20. Nothing is allocated before the first Add.
TEST(QuandelArrayTest, GrowthIsLinearByTheStep)
{
    struct Case
    {
        int step;
        int adds;
        int capacity;
    };
    const Case cases[] = {
        {1, 3, 3}, {10, 3, 10}, {10, 11, 20}, {5, 0, 0}, {0, 2, 2} /* a step of 0 grows by 1 */};
    for (const Case& c : cases)
    {
        CQuandelArray<int> a(c.step);
        for (int i = 0; i < c.adds; i++)
            ASSERT_EQ(1, a.Add(i * 7));
        EXPECT_EQ(c.adds, a.GetCount());
        EXPECT_EQ(c.capacity, a.GetCapacity()) << "step " << c.step << ", adds " << c.adds;
        for (int i = 0; i < c.adds; i++)
            EXPECT_EQ(i * 7, a[i]);
    }
}

// An index equal to the count appends. One beyond it, or a negative one, returns 0 and leaves the
// array as it was.
TEST(QuandelArrayTest, InsertAtShiftsLaterElements)
{
    struct Case
    {
        int index;
        std::vector<char> expected;
        int result;
    };
    const Case cases[] = {
        {0, {'x', 'a', 'b'}, 1}, {1, {'a', 'x', 'b'}, 1}, {2, {'a', 'b', 'x'}, 1},
        {3, {'a', 'b'}, 0},      {-1, {'a', 'b'}, 0},
    };
    for (const Case& c : cases)
    {
        CQuandelArray<char> a(1);
        a.Add('a');
        a.Add('b');
        EXPECT_EQ(c.result, a.InsertAt(c.index, 'x')) << c.index;
        EXPECT_EQ(c.expected, Contents(a)) << c.index;
    }
}

// The argument is a reference into the very buffer that the call replaces, so the value must be
// copied before the old storage goes. With step 1 both calls in a round have to grow. InsertAt
// also shifts the element it was given. Every element stays a copy of the first, hence 115 at the
// end of each.
TEST(QuandelArrayTest, AddingAnOwnElementAcrossGrowthIsSafe)
{
    struct Big
    {
        int values[16];
    };
    CQuandelArray<Big> a(1);
    Big first{};
    for (int i = 0; i < 16; i++)
        first.values[i] = i + 100;
    a.Add(first);
    for (int round = 0; round < 4; round++)
    {
        ASSERT_EQ(a.GetCount(), a.GetCapacity()); // the next Add has to grow
        ASSERT_EQ(1, a.Add(a[0]));
        ASSERT_EQ(1, a.InsertAt(0, a[a.GetCount() - 1]));
    }
    for (int i = 0; i < a.GetCount(); i++)
        EXPECT_EQ(115, a[i].values[15]);
}

TEST(QuandelArrayTest, EmptyKeepsTheBufferAndRemoveAtCloses)
{
    CQuandelArray<int> a(4);
    for (int i = 1; i <= 4; i++)
        a.Add(i);
    // Removes the value 2; the next two indices are out of range and change nothing.
    a.RemoveAt(1);
    a.RemoveAt(7);
    a.RemoveAt(-1);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), Contents(a));
    EXPECT_EQ(2, a.IndexOf(4));
    EXPECT_EQ(-1, a.IndexOf(2));
    const int* buffer = a.GetData();
    a.Empty();
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(4, a.GetCapacity());
    EXPECT_EQ(buffer, a.GetData());
}

TEST(QuandelStackTest, PushPopTop)
{
    CQuandelStack<int> s(5);
    s.Push(1);
    s.Push(2);
    s.Push(3);
    EXPECT_EQ(3, s.Top());
    EXPECT_EQ(3, s.Pop());
    EXPECT_EQ(2, s.Pop());
    EXPECT_EQ(1, s.GetCount());
    s.Empty();
    EXPECT_EQ(0, s.GetCount());
    EXPECT_EQ(5, s.GetCapacity());
    // Pop and Top on an empty stack give 0, and the count does not go below zero.
    EXPECT_EQ(0, s.Pop());
    EXPECT_EQ(0, s.Top());
    EXPECT_EQ(0, s.GetCount());
}

// Counts destructions in a static, which a test must reset first. Deleting a child raises both
// counters, since the base destructor runs after its own.
struct Counted
{
    static int s_nDeleted;
    virtual ~Counted() { s_nDeleted++; }
};
int Counted::s_nDeleted = 0;

struct CountedChild : Counted
{
    static int s_nChildDeleted;
    ~CountedChild() override { s_nChildDeleted++; }
};
int CountedChild::s_nChildDeleted = 0;

TEST(QuandelObjPtrArrayTest, RemoveAllDeletesOnlyNonNullElements)
{
    Counted::s_nDeleted = 0;
    CountedChild::s_nChildDeleted = 0;
    CQuandelObjPtrArray<Counted*> a(2);
    a.Add(new Counted);
    a.Add(nullptr);
    a.Add(new CountedChild);
    a.Add(nullptr);
    a.RemoveAll();
    EXPECT_EQ(2, Counted::s_nDeleted);
    EXPECT_EQ(1, CountedChild::s_nChildDeleted); // through the virtual destructor
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(0, a.GetCapacity());
    EXPECT_EQ(nullptr, a.GetData());

    {
        CQuandelObjPtrArray<Counted*> scoped;
        scoped.Add(new Counted);
        scoped.Add(nullptr);
    }
    EXPECT_EQ(3, Counted::s_nDeleted);
}

// Head and tail are slot numbers, not logical indices. With three slots, the fourth value
// overwrites slot 0, so the tail is 0 and the oldest value, 2, is in slot 1.
TEST(CyclicArrayTest, AddWrapsAndDropsTheOldest)
{
    struct Case
    {
        int capacity;
        std::vector<int> added;
        std::vector<int> held;
        int head;
        int tail;
    };
    const Case cases[] = {
        {3, {1, 2, 3, 4}, {2, 3, 4}, 1, 0},
        {3, {1, 2, 3}, {1, 2, 3}, 0, 2},
        {3, {1, 2, 3, 4, 5, 6, 7}, {5, 6, 7}, 1, 0},
        {1, {1, 2, 3}, {3}, 0, 0},
        {4, {9}, {9}, 0, 0},
    };
    for (const Case& c : cases)
    {
        CCyclicArray<int> ring(c.capacity);
        for (int v : c.added)
            ASSERT_EQ(1, ring.Add(v));
        EXPECT_EQ(c.held, Contents(ring)) << "capacity " << c.capacity;
        EXPECT_EQ(c.head, ring.GetHead());
        EXPECT_EQ(c.tail, ring.GetTail());
        EXPECT_EQ(static_cast<int>(c.held.size()), ring.GetCount());
    }
}

TEST(CyclicArrayTest, RingWithoutSlotsRefuses)
{
    CCyclicArray<int> ring;
    EXPECT_EQ(0, ring.Add(5));
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_EQ(0, ring.GetHead());
    EXPECT_EQ(0, ring.GetTail());
}

// Five adds leave the head away from slot 0, so the test can tell a real restart from a head that
// never moved.
TEST(CyclicArrayTest, ClearKeepsSlotsAndRestartsAtZero)
{
    CCyclicArray<int> ring(3);
    for (int v = 1; v <= 5; v++)
        ring.Add(v);
    const int* slots = ring.GetItems();
    ring.Clear();
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_EQ(slots, ring.GetItems());
    ring.Add(8);
    EXPECT_EQ(0, ring.GetHead());
    EXPECT_EQ(8, ring[0]);
}

TEST(CyclicArrayTest, RemoveOldestDropsElementZeroAcrossTheWrap)
{
    CCyclicArray<int> ring(3);
    for (int v = 1; v <= 4; v++)
        ring.Add(v); // 2 3 4, the head in slot 1
    ring.RemoveOldest();
    EXPECT_EQ((std::vector<int>{3, 4}), Contents(ring));
    ring.Add(5);
    // The ring held 3 4 5, so this add pushes out the 3.
    ring.Add(6); // full again: 4 5 6
    EXPECT_EQ((std::vector<int>{4, 5, 6}), Contents(ring));
    ring.RemoveOldest();
    ring.RemoveOldest();
    ring.RemoveOldest();
    EXPECT_EQ(0, ring.GetCount());
    ring.RemoveOldest(); // empty: nothing happens
    EXPECT_EQ(0, ring.GetCount());
    ring.Add(7);
    EXPECT_EQ((std::vector<int>{7}), Contents(ring));
}

} // namespace
