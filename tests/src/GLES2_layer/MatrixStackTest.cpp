/*
 * Drives a MatrixStack through its public calls and reads the result back from the current
 * model-view or projection matrix. The tests build a fresh stack, call init, choose a mode where
 * they need one, apply operations and compare the 16 floats, or the image of a vector under them.
 * Matrices are stored by column, so element (row r, column c) is m[4c + r] and a translation sits
 * in m[12] to m[14]. The last test leaves the stack out and calls the multiply routine directly,
 * with its output overlapping an input.
 */
#include "MatrixStack.h"

#include <gtest/gtest.h>

#include <array>

using OpenGLES::Matrix4x4;
using OpenGLES::OpenGLES2::MatrixStack;

namespace
{

// These are OpenGL's own matrix mode numbers, 0x1700 to 0x1702, so the tests need no GL header.
const unsigned int kModelView = 5888;
const unsigned int kProjection = 5889;
const unsigned int kTexture = 5890;

// Copies the elements into a std::array, which has operator==, so that two matrices can be
// compared exactly in a single EXPECT_EQ.
std::array<float, 16> Values(const Matrix4x4<float>* m)
{
    std::array<float, 16> values;
    for (int i = 0; i < 16; i++)
        values[i] = m->m[i];
    return values;
}

void ExpectNear(const std::array<float, 16>& expected, const Matrix4x4<float>* m)
{
    // A fatal assertion leaves only this helper, not the calling test; it is here to stop the loop
    // from reading through null.
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(expected[i], m->m[i], 1e-6f) << "element " << i;
}

const std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column-order matrix times a column vector.
std::array<float, 4> Apply(const Matrix4x4<float>* m, std::array<float, 4> v)
{
    // The empty braces zero the sums, which the loops need because they accumulate with +=.
    std::array<float, 4> out = {};
    // Row r of the result takes m[r], m[4 + r], m[8 + r] and m[12 + r]. With v = (0, 0, 0, 1) the
    // result is therefore the translation column.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r] += m->m[4 * c + r] * v[c];
    return out;
}

TEST(MatrixStackTest, InitLeavesIdentitiesAndSelectsModelView)
{
    MatrixStack stack;
    EXPECT_EQ(nullptr, stack.getModelViewMatrix());
    stack.loadIdentity(); // nothing selected: nothing happens
    stack.init();
    ExpectNear(kIdentity, stack.getModelViewMatrix());
    ExpectNear(kIdentity, stack.getProjectionMatrix());
    stack.translate(1, 2, 3);
    EXPECT_FLOAT_EQ(1, stack.getModelViewMatrix()->m[12]);
    EXPECT_FLOAT_EQ(0, stack.getProjectionMatrix()->m[12]);

    // After release the getters give null again, as before init. The closing translate has no
    // expectation of its own; it checks that the call returns with nothing selected.
    stack.release();
    EXPECT_EQ(nullptr, stack.getModelViewMatrix());
    EXPECT_EQ(nullptr, stack.getProjectionMatrix());
    stack.translate(1, 2, 3);
}

TEST(MatrixStackTest, SecondInitLeavesAZeroMatrixOnTop)
{
    MatrixStack stack;
    stack.init();
    stack.init();
    // An empty brace list makes an array of 16 zeros. After a second init even the corner element
    // m[15] is 0, so this is not an identity.
    ExpectNear({}, stack.getModelViewMatrix());
    ExpectNear({}, stack.getProjectionMatrix());
}

TEST(MatrixStackTest, ModeSelectsTheStack)
{
    MatrixStack stack;
    stack.init();
    stack.setMatrixMode(kProjection);
    stack.translate(5, 0, 0);
    stack.setMatrixMode(kTexture); // keeps the projection stack
    stack.translate(5, 0, 0);
    // Both translations landed on the projection matrix, 5 + 5 = 10, so the texture mode did not
    // redirect the second one.
    EXPECT_FLOAT_EQ(10, stack.getProjectionMatrix()->m[12]);
    stack.setMatrixMode(kModelView);
    stack.translate(0, 7, 0);
    EXPECT_FLOAT_EQ(7, stack.getModelViewMatrix()->m[13]);
    stack.loadIdentity();
    ExpectNear(kIdentity, stack.getModelViewMatrix());
    EXPECT_FLOAT_EQ(10, stack.getProjectionMatrix()->m[12]);
}

TEST(MatrixStackTest, TranslateIsTheRightHandProduct)
{
    MatrixStack stack;
    stack.init();
    stack.rotate(90, 0, 0, 1);
    stack.translate(2, 0, 0); // along the turned x axis
    // Multiplying by the origin isolates the translation. The quarter turn sends x to y, so the
    // later move of 2 along x ends at (0, 2); with the product in the other order it would end at
    // (2, 0).
    std::array<float, 4> origin = Apply(stack.getModelViewMatrix(), {0, 0, 0, 1});
    EXPECT_NEAR(0, origin[0], 1e-6f);
    EXPECT_NEAR(2, origin[1], 1e-6f);
}

TEST(MatrixStackTest, RotationsMatchGlRotate)
{
    struct Case
    {
        const char* name;
        float angle, x, y, z;
        std::array<float, 4> in, out;
    };
    // The second case has an axis of length 2 and expects the same result as length 1. The half
    // turn starts from (1, 2, 3) so that both sign changes and the untouched z show.
    const Case cases[] = {
        {"x axis to y", 90, 0, 0, 1, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"axis normalised", 90, 0, 0, 2, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"about x", 90, 1, 0, 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"about y", 90, 0, 1, 0, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"half turn", -180, 0, 0, 1, {1, 2, 3, 1}, {-1, -2, 3, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MatrixStack stack;
        stack.init();
        stack.rotate(c.angle, c.x, c.y, c.z);
        std::array<float, 4> out = Apply(stack.getModelViewMatrix(), c.in);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(c.out[i], out[i], 1e-5f);
    }
}

TEST(MatrixStackTest, ZeroAxisKeepsOnlyTheCosineDiagonal)
{
    MatrixStack stack;
    stack.init();
    stack.rotate(90, 0, 0, 0);
    const Matrix4x4<float>* m = stack.getModelViewMatrix();
    // The cosine is read from the result because in floating point a 90 degree cosine is merely
    // close to 0. With a zero axis the terms built from axis components vanish, which leaves c on
    // three diagonal places and 1 in the corner.
    const float c = m->m[0];
    EXPECT_NEAR(0, c, 1e-6f);
    ExpectNear({c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1}, m);
}

TEST(MatrixStackTest, TwoHalfTurnsFlipYAndZ)
{
    // The level's ground set-up: -180 about z, then about y.
    MatrixStack stack;
    stack.init();
    stack.rotate(-180, 0, 0, 1);
    stack.rotate(-180, 0, 1, 0);
    // The first turn is diag(-1, -1, 1) and the second diag(-1, 1, -1), so their product is
    // diag(1, -1, -1).
    ExpectNear({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, stack.getModelViewMatrix());
}

TEST(MatrixStackTest, FrustumMatchesGlFrustumAndRejectsBadPlanes)
{
    struct Case
    {
        float l, r, b, t, n, f;
        bool applied;
    };
    // The refused sets have, in order, near 0, far -10, left equal to right, bottom above top, and
    // near equal to far.
    const Case cases[] = {
        {-1, 1, -1, 1, 1, 10, true},   {-2, 1, -1, 3, 0.5f, 100, true}, {-1, 1, -1, 1, 0, 10, false},
        {-1, 1, -1, 1, 1, -10, false}, {1, 1, -1, 1, 1, 10, false},     {-1, 1, 1, -1, 1, 10, false},
        {-1, 1, -1, 1, 10, 10, false},
    };
    for (const Case& c : cases)
    {
        MatrixStack stack;
        stack.init();
        stack.setMatrixMode(kProjection);
        stack.translate(1, 0, 0); // so the product's order shows
        // A copy by value, since frustum changes the matrix behind the pointer. A refused call
        // must leave all 16 elements exactly as they were.
        Matrix4x4<float> before = *stack.getProjectionMatrix();
        stack.frustum(c.l, c.r, c.b, c.t, c.n, c.f);
        if (!c.applied)
        {
            EXPECT_EQ(Values(&before), Values(stack.getProjectionMatrix()));
            continue;
        }
        // The expected matrix is written column by column. For the first case f[0] = 2 / 2 = 1,
        // f[10] = -11 / 9 and f[14] = -20 / 9. Only column 2 has a row 3 entry, -1, so the
        // translation step below changes f[8] alone, here from 0 to -1.
        std::array<float, 16> f = {2 * c.n / (c.r - c.l),
                                   0,
                                   0,
                                   0,
                                   0,
                                   2 * c.n / (c.t - c.b),
                                   0,
                                   0,
                                   (c.r + c.l) / (c.r - c.l),
                                   (c.t + c.b) / (c.t - c.b),
                                   -(c.f + c.n) / (c.f - c.n),
                                   -1,
                                   0,
                                   0,
                                   -2 * c.f * c.n / (c.f - c.n),
                                   0};
        // T x F: F's columns with the translation added to row 0 by row 3.
        for (int col = 0; col < 4; col++)
            f[4 * col] += f[4 * col + 3];
        ExpectNear(f, stack.getProjectionMatrix());
    }
}

TEST(MatrixStackTest, MultiplyMayWriteIntoItsInputs)
{
    Matrix4x4<float> a = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    Matrix4x4<float> b = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1}};
    Matrix4x4<float> expected;
    OpenGLES::OpenGLESMath::multiply(&expected, &a, &b);
    // out[4c + r] = sum over k of a[4c + k] x b[4k + r].
    EXPECT_FLOAT_EQ(1 * 2 + 4 * 1, expected.m[0]);
    EXPECT_FLOAT_EQ(2 * 3 + 4 * 1, expected.m[1]);
    // The output now shares storage with the first input and then, after a reload from b, with the
    // second. Writing elements while the inputs are still being read would spoil later sums, for
    // example out[1] needs the old a[0].
    Matrix4x4<float> inPlace = a;
    OpenGLES::OpenGLESMath::multiply(&inPlace, &inPlace, &b);
    EXPECT_EQ(Values(&expected), Values(&inPlace));
    inPlace = b;
    OpenGLES::OpenGLESMath::multiply(&inPlace, &a, &inPlace);
    EXPECT_EQ(Values(&expected), Values(&inPlace));
}

} // namespace
