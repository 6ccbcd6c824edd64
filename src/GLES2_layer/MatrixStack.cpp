/*
 * Keeps a model-view and a projection stack of 4x4 float matrices in the manner of fixed-function
 * OpenGL. init gives both stacks a first matrix and selects model-view; setMatrixMode then picks
 * the stack whose last matrix the transforms change in place. Matrices are stored column by column
 * and new transforms multiply on the right, so the last one issued acts on a vertex first.
 */
#include "MatrixStack.h"

#include <cmath>
#include <initializer_list>

namespace OpenGLES
{

namespace
{

const unsigned int kModelView = 0x1700;  // GL_MODELVIEW
const unsigned int kProjection = 0x1701; // GL_PROJECTION

void SetIdentity(Matrix4x4<float>* m)
{
    for (int i = 0; i < 16; i++)
        m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Matrix4x4<float>* TopOf(CQuandelObjPtrArray<Matrix4x4<float>*>& stack)
{
    int count = stack.GetCount();
    return count > 0 ? stack[count - 1] : nullptr;
}

} // namespace

void OpenGLESMath::multiply(Matrix4x4<float>* out, const Matrix4x4<float>* a, const Matrix4x4<float>* b)
{
    // The local result lets out be the same matrix as a or b, which rotate and frustum rely on. In
    // column-vector terms the result is b times a.
    Matrix4x4<float> product;
    for (int c = 0; c < 4; c++)
    {
        for (int r = 0; r < 4; r++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a->m[4 * c + k] * b->m[4 * k + r];
            product.m[4 * c + r] = sum;
        }
    }
    *out = product;
}

void OpenGLESMath::rotate(Matrix4x4<float>* m, float angle, float x, float y, float z)
{
    const float radians = angle * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction and is left alone, which avoids a division by zero.
    if (length != 0.0f && length != 1.0f)
    {
        x /= length;
        y /= length;
        z /= length;
    }
    const float t = 1.0f - c;
    const Matrix4x4<float> r = {{
        x * x * t + c,
        y * x * t + z * s,
        x * z * t - y * s,
        0.0f,
        x * y * t - z * s,
        y * y * t + c,
        y * z * t + x * s,
        0.0f,
        x * z * t + y * s,
        y * z * t - x * s,
        z * z * t + c,
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
    }};
    multiply(m, &r, m);
}

namespace OpenGLES2
{

MatrixStack::MatrixStack()
    : m_nMatrixMode(kModelView), m_ModelViewStack(1), m_ProjectionStack(1), m_pCurrentStack(nullptr)
{
}

MatrixStack::~MatrixStack()
{
    release();
}

void MatrixStack::init()
{
    for (CQuandelObjPtrArray<Matrix4x4<float>*>* stack : {&m_ModelViewStack, &m_ProjectionStack})
    {
        Matrix4x4<float>* matrix = new Matrix4x4<float>();
        if (!stack->Add(matrix))
            delete matrix;
        // Expects the stacks to be empty beforehand: identity goes into element 0, while the
        // transforms work on the last element.
        if (stack->GetCount() > 0)
            SetIdentity((*stack)[0]);
    }
    m_nMatrixMode = kModelView;
    m_pCurrentStack = &m_ModelViewStack;
}

void MatrixStack::release()
{
    m_ModelViewStack.RemoveAll();
    m_ProjectionStack.RemoveAll();
    m_pCurrentStack = nullptr;
}

// An unknown mode is recorded but leaves the selected stack as it was.
void MatrixStack::setMatrixMode(unsigned int mode)
{
    m_nMatrixMode = mode;
    if (mode == kProjection)
        m_pCurrentStack = &m_ProjectionStack;
    else if (mode == kModelView)
        m_pCurrentStack = &m_ModelViewStack;
}

// Null while no stack is selected or the selected one is empty; the transforms then do nothing.
Matrix4x4<float>* MatrixStack::Top()
{
    return m_pCurrentStack ? TopOf(*m_pCurrentStack) : nullptr;
}

void MatrixStack::loadIdentity()
{
    if (Matrix4x4<float>* m = Top())
        SetIdentity(m);
}

void MatrixStack::translate(float x, float y, float z)
{
    Matrix4x4<float>* m = Top();
    if (!m)
        return;
    // Multiplying by a translation changes only the last column, so no full product is needed. On
    // an identity matrix, (2, 3, 0) makes m[12] 2 and m[13] 3.
    for (int i = 0; i < 4; i++)
        m->m[12 + i] += m->m[i] * x + m->m[4 + i] * y + m->m[8 + i] * z;
}

void MatrixStack::rotate(float angle, float x, float y, float z)
{
    if (Matrix4x4<float>* m = Top())
        OpenGLESMath::rotate(m, angle, x, y, z);
}

void MatrixStack::frustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4<float>* m = Top();
    // The negated comparisons also refuse NaN, and the current matrix then stays unchanged.
    if (!m || !(zNear > 0) || !(zFar > 0) || !(right - left > 0) || !(top - bottom > 0) ||
        !(zFar - zNear > 0))
        return;
    Matrix4x4<float> f = {};
    f.m[0] = 2 * zNear / (right - left);
    f.m[5] = 2 * zNear / (top - bottom);
    f.m[8] = (right + left) / (right - left);
    f.m[9] = (top + bottom) / (top - bottom);
    f.m[10] = -(zFar + zNear) / (zFar - zNear);
    // Puts -z into w for the perspective divide. With zNear 1 and zFar 3, m[10] is -2 and m[14] is
    // -3, so z = -1 gives depth -1 and z = -3 gives 3 / 3 = 1.
    f.m[11] = -1;
    f.m[14] = -2 * zFar * zNear / (zFar - zNear);
    OpenGLESMath::multiply(m, &f, m);
}

Matrix4x4<float>* MatrixStack::getModelViewMatrix()
{
    return TopOf(m_ModelViewStack);
}

Matrix4x4<float>* MatrixStack::getProjectionMatrix()
{
    return TopOf(m_ProjectionStack);
}

} // namespace OpenGLES2

} // namespace OpenGLES
