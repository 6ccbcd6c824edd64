// A CPU copy, in single-precision floats, of the model-view and projection
// matrices that the fixed-function GL calls build, so game code can project
// world points to the screen without reading GL state back.
#pragma once
#include "QuandelArray.h"

namespace OpenGLES
{

// Sixteen values in GL's column order: element 4 x c + r is row r of column
// c; elements 12, 13 and 14 hold the translation.
template <class T> struct Matrix4x4
{
    T m[16];

    T& operator[](int i) { return m[i]; }
    const T& operator[](int i) const { return m[i]; }
};

namespace OpenGLESMath
{

// out[4c + r] = sum over k of a[4c + k] x b[4k + r]: with a = R and b = M
// this is the column-order product M x R. out may be a or b.
void multiply(Matrix4x4<float>* out, const Matrix4x4<float>* a, const Matrix4x4<float>* b);
// M becomes M x R, R being glRotatef's matrix for the angle in degrees
// about the axis (normalised unless its length is 0 or exactly 1).
void rotate(Matrix4x4<float>* m, float angle, float x, float y, float z);

} // namespace OpenGLESMath

namespace OpenGLES2
{

class MatrixStack
{
public:
    MatrixStack();
    ~MatrixStack();

    MatrixStack(const MatrixStack&) = delete;
    MatrixStack& operator=(const MatrixStack&) = delete;

    // Appends an identity matrix to each stack and selects the model-view
    // stack. Only the bottom matrix is set to the identity, so a second
    // init without release leaves a zero matrix on top.
    void init();
    void release();
    // GL_PROJECTION and GL_MODELVIEW select their stack; any other mode is
    // recorded but keeps the current selection.
    void setMatrixMode(unsigned int mode);

    // These change the top matrix of the selected stack, and do nothing
    // before init or after release.
    void loadIdentity();
    void translate(float x, float y, float z);
    void rotate(float angle, float x, float y, float z);
    // glFrustumf's product; nothing unless near and far are positive and
    // every extent is.
    void frustum(float left, float right, float bottom, float top, float zNear, float zFar);

    // Top matrix of that stack whatever the selection; null when it is empty.
    Matrix4x4<float>* getModelViewMatrix();
    Matrix4x4<float>* getProjectionMatrix();

private:
    Matrix4x4<float>* Top();

    unsigned int m_nMatrixMode;
    CQuandelObjPtrArray<Matrix4x4<float>*> m_ModelViewStack;
    CQuandelObjPtrArray<Matrix4x4<float>*> m_ProjectionStack;
    CQuandelObjPtrArray<Matrix4x4<float>*>* m_pCurrentStack;
};

} // namespace OpenGLES2

} // namespace OpenGLES
