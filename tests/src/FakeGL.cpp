/*
 * Replaces GL ES entry points with functions that draw nothing and write down what they were asked
 * to do. Most calls only add a name and integer arguments to one call list; binds, texture names,
 * array pointers, draws and uploads also go through file-level variables. The bound texture ties
 * these together, because it is stamped on each draw and upload. A test clears the lists with
 * Reset, runs the drawing code and then reads the lists back.
 */
#include "FakeGL.h"

#include <GLES/glext.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace
{

std::vector<TFakeGLCall> g_calls;
std::vector<TFakeGLUpload> g_uploads;
// A set, so deleting a name that is not alive changes nothing here.
std::set<GLuint> g_live;
// Starts at 1 because GL keeps name 0 for the default texture.
GLuint g_nextName = 1;
GLuint g_bound = 0;
std::vector<TFakeGLDraw> g_draws;
// These three are borrowed from the caller: the arrays must still exist when glDrawElements reads
// through them.
const GLfixed* g_vertexPointer = nullptr;
const GLfixed* g_texCoordPointer = nullptr;
const GLubyte* g_colorPointer = nullptr;

// int64_t holds signed and unsigned 32-bit arguments alike, so masks and negative coordinates both
// keep their value.
void Record(const char* name, std::initializer_list<int64_t> args)
{
    g_calls.push_back(TFakeGLCall{name, std::vector<int64_t>(args)});
}

// Sizes the copy that glTexImage2D makes. An 8 x 8 image is 256 bytes as GL_RGBA with
// GL_UNSIGNED_BYTE, and 128 with a packed 16-bit type, where the format no longer matters.
int BytesPerTexel(GLenum format, GLenum type)
{
    if (type == GL_UNSIGNED_BYTE)
        return format == GL_RGBA ? 4 : 3;
    return 2;
}

} // namespace

namespace FakeGL
{

// Texture names restart at 1, so a test gets the same names whichever tests ran before it. The
// array pointers are not touched.
void Reset()
{
    g_calls.clear();
    g_uploads.clear();
    g_live.clear();
    g_draws.clear();
    g_nextName = 1;
    g_bound = 0;
}

const std::vector<TFakeGLDraw>& Draws()
{
    return g_draws;
}

const std::vector<TFakeGLCall>& Calls()
{
    return g_calls;
}

const std::vector<TFakeGLUpload>& Uploads()
{
    return g_uploads;
}

int Count(const std::string& name)
{
    return static_cast<int>(
        std::count_if(g_calls.begin(), g_calls.end(), [&](const TFakeGLCall& c) { return c.name == name; }));
}

// Reads args[1] because glDrawElements records mode, count, type in that order; the two have to
// change together.
std::vector<int> DrawSizes()
{
    std::vector<int> sizes;
    for (const TFakeGLCall& c : g_calls)
        if (c.name == "glDrawElements")
            sizes.push_back(static_cast<int>(c.args[1]));
    return sizes;
}

int LiveTextures()
{
    return static_cast<int>(g_live.size());
}

} // namespace FakeGL

extern "C"
{

    void glVertexPointer(GLint size, GLenum type, GLsizei, const void* pointer)
    {
        g_vertexPointer = static_cast<const GLfixed*>(pointer);
        Record("glVertexPointer", {size, type});
    }
    void glTexCoordPointer(GLint size, GLenum type, GLsizei, const void* pointer)
    {
        g_texCoordPointer = static_cast<const GLfixed*>(pointer);
        Record("glTexCoordPointer", {size, type});
    }
    void glColorPointer(GLint size, GLenum type, GLsizei, const void* pointer)
    {
        g_colorPointer = static_cast<const GLubyte*>(pointer);
        Record("glColorPointer", {size, type});
    }
    void glEnableClientState(GLenum array)
    {
        Record("glEnableClientState", {array});
    }
    void glDisableClientState(GLenum array)
    {
        Record("glDisableClientState", {array});
    }
    void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indexes)
    {
        // Takes the texture bound at this moment, so a later bind does not alter the recorded
        // draw.
        TFakeGLDraw draw{g_bound, {}};
        const GLushort* index = static_cast<const GLushort*>(indexes);
        // If the index list or one of the three arrays is null, the loop does not run and the draw
        // is still recorded, with no vertices.
        for (GLsizei i = 0; index && g_vertexPointer && g_texCoordPointer && g_colorPointer && i < count; ++i)
        {
            // The strides and types passed in are ignored, so the arrays must be tightly packed
            // and the indexes 16-bit. Index 2 reads positions from element 6, texture coordinates
            // from element 4 and colour from byte 8.
            const int k = index[i];
            TFakeGLVertex v{g_vertexPointer[k * 3],       g_vertexPointer[k * 3 + 1],
                            g_vertexPointer[k * 3 + 2],   g_texCoordPointer[k * 2],
                            g_texCoordPointer[k * 2 + 1], {}};
            memcpy(v.rgba, g_colorPointer + k * 4, 4);
            draw.vertices.push_back(v);
        }
        g_draws.push_back(std::move(draw));
        Record("glDrawElements", {mode, count, type});
    }
    void glBindTexture(GLenum target, GLuint texture)
    {
        // There is one binding for all targets; the target is only recorded.
        g_bound = texture;
        Record("glBindTexture", {target, texture});
    }
    void glEnable(GLenum cap)
    {
        Record("glEnable", {cap});
    }
    void glDisable(GLenum cap)
    {
        Record("glDisable", {cap});
    }
    void glBlendFunc(GLenum s, GLenum d)
    {
        Record("glBlendFunc", {s, d});
    }
    void glTexEnvi(GLenum target, GLenum pname, GLint param)
    {
        Record("glTexEnvi", {target, pname, param});
    }
    void glTexEnvx(GLenum target, GLenum pname, GLfixed param)
    {
        Record("glTexEnvx", {target, pname, param});
    }
    void glTexEnvf(GLenum target, GLenum pname, GLfloat param)
    {
        // The cast is required because a braced list refuses to narrow a float. It drops the
        // fraction, so 0.5 is recorded as 0.
        Record("glTexEnvf", {target, pname, static_cast<int64_t>(param)});
    }
    void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* p)
    {
        // Reads four values whatever pname is, so p must point to at least four.
        Record("glTexEnvxv", {target, pname, p[0], p[1], p[2], p[3]});
    }
    void glTexParameteri(GLenum target, GLenum pname, GLint param)
    {
        // The bound texture is added as a fourth argument, which lets a test see whose parameter
        // was set.
        Record("glTexParameteri", {target, pname, param, g_bound});
    }
    void glTexParameterx(GLenum target, GLenum pname, GLfixed param)
    {
        // Recorded under the integer form's name, as the float form is, so one Count covers all
        // three.
        Record("glTexParameteri", {target, pname, param, g_bound});
    }
    void glTexParameterf(GLenum target, GLenum pname, GLfloat param)
    {
        Record("glTexParameteri", {target, pname, static_cast<int64_t>(param), g_bound});
    }
    void glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        Record("glViewport", {x, y, w, h});
    }
    void glMatrixMode(GLenum mode)
    {
        Record("glMatrixMode", {mode});
    }
    void glLoadIdentity()
    {
        Record("glLoadIdentity", {});
    }
    void glRotatex(GLfixed a, GLfixed x, GLfixed y, GLfixed z)
    {
        Record("glRotatex", {a, x, y, z});
    }
    void glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f)
    {
        Record("glOrthox", {l, r, b, t, n, f});
    }
    void glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f)
    {
        Record("glFrustumx", {l, r, b, t, n, f});
    }
    void glTranslatex(GLfixed x, GLfixed y, GLfixed z)
    {
        Record("glTranslatex", {x, y, z});
    }
    void glHint(GLenum target, GLenum mode)
    {
        Record("glHint", {target, mode});
    }
    void glCullFace(GLenum mode)
    {
        Record("glCullFace", {mode});
    }
    void glFrontFace(GLenum mode)
    {
        Record("glFrontFace", {mode});
    }
    void glShadeModel(GLenum mode)
    {
        Record("glShadeModel", {mode});
    }
    void glDepthMask(GLboolean flag)
    {
        Record("glDepthMask", {flag});
    }
    void glStencilMask(GLuint mask)
    {
        Record("glStencilMask", {mask});
    }
    void glClearColor(GLfloat, GLfloat, GLfloat, GLfloat)
    {
        // The colour is left out, and the fixed-point form uses the same name.
        Record("glClearColor", {});
    }
    void glClearColorx(GLfixed, GLfixed, GLfixed, GLfixed)
    {
        Record("glClearColor", {});
    }
    void glClear(GLbitfield mask)
    {
        Record("glClear", {mask});
    }
    void glPixelStorei(GLenum pname, GLint param)
    {
        Record("glPixelStorei", {pname, param});
    }
    void glGenTextures(GLsizei n, GLuint* names)
    {
        for (GLsizei i = 0; i < n; ++i)
        {
            names[i] = g_nextName++;
            g_live.insert(names[i]);
        }
        // One record per call, holding the number of names, while glDeleteTextures makes one
        // record per name.
        Record("glGenTextures", {n});
    }
    void glDeleteTextures(GLsizei n, const GLuint* names)
    {
        for (GLsizei i = 0; i < n; ++i)
        {
            g_live.erase(names[i]);
            Record("glDeleteTextures", {names[i]});
        }
    }
    void glTexImage2D(GLenum, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint,
                      GLenum format, GLenum type, const void* pixels)
    {
        TFakeGLUpload upload{g_bound, level, format, type, width, height, {}};
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                             static_cast<size_t>(BytesPerTexel(format, type));
        // GL allows null pixels, to reserve storage only; the upload is then listed with empty
        // data.
        if (pixels)
            upload.data.assign(static_cast<const uint8_t*>(pixels),
                               static_cast<const uint8_t*>(pixels) + bytes);
        g_uploads.push_back(std::move(upload));
        Record("glTexImage2D", {level, internalFormat, width, height, format, type});
    }
    void glCompressedTexImage2D(GLenum, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                                GLint, GLsizei imageSize, const void*)
    {
        // Kept out of the upload list, so a compressed image shows up only among the calls.
        Record("glCompressedTexImage2D", {level, internalFormat, width, height, imageSize});
    }
    const GLubyte* glGetString(GLenum)
    {
        // Static, so the pointer stays valid after the return. Neither this query nor glGetError
        // is recorded.
        static const GLubyte empty[] = "";
        return empty;
    }
    GLenum glGetError()
    {
        return GL_NO_ERROR;
    }
    void glScissor(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        Record("glScissor", {x, y, w, h});
    }

} // extern "C"
