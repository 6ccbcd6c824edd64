#pragma once
// A recording stand-in for the GL entry points the engine calls. Linked into
// the fake-GL test program, its definitions take the place of the driver's,
// so tests can count draws, binds, state changes and uploads without a
// context.

#include <GLES/gl.h>

#include <cstdint>
#include <string>
#include <vector>

struct TFakeGLCall
{
    std::string name;
    std::vector<int64_t> args;
};

struct TFakeGLUpload
{
    GLuint texture;
    GLint level;
    GLenum format;
    GLenum type;
    int width;
    int height;
    std::vector<uint8_t> data;
};

// One vertex of a recorded draw (positions and texture coordinates as
// GL_FIXED, colour bytes), in index order.
struct TFakeGLVertex
{
    int x, y, z;
    int u, v;
    uint8_t rgba[4];
};

struct TFakeGLDraw
{
    GLuint texture;
    std::vector<TFakeGLVertex> vertices;
};

namespace FakeGL
{

void Reset();
const std::vector<TFakeGLCall>& Calls();
const std::vector<TFakeGLUpload>& Uploads();
// How many recorded calls have this name.
int Count(const std::string& name);
const std::vector<TFakeGLDraw>& Draws();
// Index counts of the glDrawElements calls, in order.
std::vector<int> DrawSizes();
// Names currently alive (generated and not deleted).
int LiveTextures();

} // namespace FakeGL
