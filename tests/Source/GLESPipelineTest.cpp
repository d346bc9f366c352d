// The shader pipeline against the driver's fixed function on what the showcase leaves out, with Mesa on the
// test's X server (on Windows, the system's OpenGL): each case draws a small scene with the same calls once
// on a core-profile context through the pipeline and once on the driver's own, and the two pictures agree per
// channel within 2 levels on 99.5 % of the pixels and within 8 everywhere. GoogleTest before Xlib, whose
// macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLES/GLESPipeline.h"
#include "Source/Platform/GLSceneViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Size of both pictures in pixels; the viewport, read-back, scissor box and pick point use these
// coordinates.
constexpr int kWidth = 160, kHeight = 120;

// A grid of quads over [-1, 1]^2 at depth z, facing +z (or -z), with normals.
void Grid(int n, float z, bool facingAway = false) {
    gl::Begin(GL_QUADS);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Cell i spans [x0, x1]: with n = 16 and i = 0 that is -1 to -0.875.
            const float x0 = -1 + 2.0f * i / n, x1 = -1 + 2.0f * (i + 1) / n;
            const float y0 = -1 + 2.0f * j / n, y1 = -1 + 2.0f * (j + 1) / n;
            gl::Normal3f(0, 0, facingAway ? -1.0f : 1.0f);
            const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            for (int k = 0; k < 4; ++k) {
                // Facing away reverses the corner order, so the quad is wound clockwise seen from
                // +z and is a back face; k = 0 gives at = 3, the corner (x0, y1).
                const int at = facingAway ? 3 - k : k;
                // Maps [-1, 1] onto [0, 1], so the texture covers the grid once whichever way it
                // faces.
                gl::TexCoord2f((xs[at] + 1) / 2, (ys[at] + 1) / 2);
                gl::Vertex3f(xs[at], ys[at], z);
            }
        }
    gl::End();
}

// A quad over [x0, x1] x [y0, y1] at depth z with texture coordinates 0..1.
void Quad(float x0, float y0, float x1, float y1, float z = 0) {
    // Counter-clockwise, and so a front face, when x0 < x1 and y0 < y1; callers swap x0 and x1 to
    // get clockwise quads that culling removes.
    gl::Begin(GL_QUADS);
    gl::TexCoord2f(0, 0);
    gl::Vertex3f(x0, y0, z);
    gl::TexCoord2f(1, 0);
    gl::Vertex3f(x1, y0, z);
    gl::TexCoord2f(1, 1);
    gl::Vertex3f(x1, y1, z);
    gl::TexCoord2f(0, 1);
    gl::Vertex3f(x0, y1, z);
    gl::End();
}

// A perspective view of the unit square from z = 3, all state back at OpenGL's defaults that matter.
void StartCase() {
    // State left by the viewer's own frame or by the previous case is not known here, so every
    // case resets what the cases below change.
    gl::Viewport(0, 0, kWidth, kHeight);
    gl::Disable(GL_SCISSOR_TEST);
    gl::ClearColor(0.1f, 0.2f, 0.3f, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    // From the eye at z = 3, the plane z = 0 lies 3 units away, so its visible part is 0.55 * 3 =
    // 1.65 wide either side and 0.41 * 3 = 1.23 high.
    gl::Frustum(-0.55, 0.55, -0.41, 0.41, 1, 10);
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    glu::LookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
    for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_CULL_FACE,
                       GL_COLOR_MATERIAL, GL_POLYGON_OFFSET_FILL, GL_LIGHT1, GL_LINE_STIPPLE})
        gl::Disable(cap);
    gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl::PointSize(1);
    gl::LineWidth(1);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LESS);
    gl::DepthMask(GL_TRUE);
    gl::ShadeModel(GL_SMOOTH);
    gl::Color4f(1, 1, 1, 1);
    // Rows are read without padding, matching the tightly packed buffers Texture builds.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// A texture of w x h texels from a function, with the given internal and pixel formats.
GLuint Texture(int w, int h, GLint internalFormat, GLenum format, int components,
               const std::function<std::uint8_t(int x, int y, int c)>& texel, bool glu = false) {
    // Row-major: texel (x, y) channel c sits at (y * w + x) * components + c, with no row padding.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * components));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                pixels[static_cast<std::size_t>((y * w + x) * components + c)] = texel(x, y, c);
    GLuint name = 0;
    gl::GenTextures(1, &name);
    gl::BindTexture(GL_TEXTURE_2D, name);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (glu) {
        // Trilinear minification, so the levels Build2DMipmaps makes are actually sampled.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glu::Build2DMipmaps(GL_TEXTURE_2D, internalFormat, w, h, format, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The texture is left bound to GL_TEXTURE_2D; callers delete it.
    return name;
}

std::uint8_t Pattern(int x, int y, int c) {
    // Deterministic bytes varying per texel and channel: Pattern(1, 2, 0) is 37 + 118 = 155.
    return static_cast<std::uint8_t>((x * 37 + y * 59 + c * 83) % 256);
}

void Light(GLenum light, std::initializer_list<float> position) {
    // Copied to a vector because Lightfv takes a pointer; by OpenGL's rule a last value of 1 makes
    // the light positional and 0 directional.
    const std::vector<float> p(position);
    gl::Lightfv(light, GL_POSITION, p.data());
}

struct TCase {
    const char* what;
    // Issues every call of the case; run once per pipeline inside the viewer's post-render hook.
    std::function<void()> draw;
    // Pixels that may differ by more than 8 levels, each where the driver's picture has the pipeline's
    // colour in a neighbouring pixel and the pipeline's the driver's: the ends of a stipple's dashes (the
    // driver cuts a line into shorter ones and rasterises those, the pipeline drops fragments of the whole
    // line) and of wide lines (the driver's own quads, the pipeline's) can fall a pixel apart.
    int strays = 0;
};

// Each case starts from StartCase and turns off what it enabled that StartCase does not reset.
const TCase kCases[] = {
    {"a positional spot light with attenuation, two-sided lighting with a back material",
     [] {
         StartCase();
         gl::Enable(GL_LIGHTING);
         gl::Enable(GL_LIGHT0);
         gl::Enable(GL_NORMALIZE);
         const float white[4] = {1, 1, 1, 1}, dim[4] = {0.1f, 0.1f, 0.1f, 1};
         gl::Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
         gl::Lightfv(GL_LIGHT0, GL_SPECULAR, white);
         gl::Lightfv(GL_LIGHT0, GL_AMBIENT, dim);
         // Positional light in front of the plane, so the spot cone, exponent and attenuation all
         // vary across the grids.
         Light(GL_LIGHT0, {0.3f, 0.2f, 1.5f, 1});
         const float down[3] = {-0.2f, -0.1f, -1};
         gl::Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, down);
         gl::Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 40);
         gl::Lightf(GL_LIGHT0, GL_SPOT_EXPONENT, 6);
         gl::Lightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.5f);
         gl::Lightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.3f);
         gl::Lightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.1f);
         const float front[4] = {0.9f, 0.5f, 0.2f, 1}, back[4] = {0.2f, 0.6f, 0.9f, 1},
                     spec[4] = {0.6f, 0.6f, 0.6f, 1};
         gl::Materialfv(GL_FRONT, GL_DIFFUSE, front);
         gl::Materialfv(GL_FRONT, GL_SPECULAR, spec);
         gl::Materiali(GL_FRONT, GL_SHININESS, 20);
         gl::Materialfv(GL_BACK, GL_DIFFUSE, back);
         // The right grid is wound clockwise with normals toward -z, so with two-sided lighting it
         // shows the back material.
         gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
         gl::PushMatrix();
         gl::Translatef(-0.5f, 0, 0);
         gl::Scalef(0.45f, 0.8f, 1);
         Grid(16, 0);
         gl::PopMatrix();
         gl::PushMatrix();
         gl::Translatef(0.5f, 0, 0);
         gl::Scalef(0.45f, 0.8f, 1);
         Grid(16, 0, true);
         gl::PopMatrix();
         gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
     }},
    {"colour material and emission under a directional light",
     [] {
         StartCase();
         gl::Enable(GL_LIGHTING);
         gl::Enable(GL_LIGHT0);
         Light(GL_LIGHT0, {0.5f, 0.5f, 1, 0});
         // Light parameters survive from one case to the next on the same context and StartCase
         // does not reset them, so the previous case's spot cutoff and attenuation are put back to
         // a plain directional light.
         gl::Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
         gl::Lightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
         gl::Lightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
         gl::Lightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
         const float emission[4] = {0.2f, 0, 0.1f, 1};
         gl::Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
         // Ambient and diffuse now follow glColor, so each fan vertex's colour feeds the lighting.
         gl::ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
         gl::Enable(GL_COLOR_MATERIAL);
         gl::Begin(GL_TRIANGLE_FAN);
         gl::Normal3f(0, 0, 1);
         gl::Color3f(1, 1, 1);
         gl::Vertex3f(0, 0, 0);
         // i runs to 12 inclusive so the last vertex, at angle 2π, lands on the first and closes
         // the fan.
         for (int i = 0; i <= 12; ++i) {
             const float a = 6.2831853f * i / 12;
             gl::Color3f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.3f);
             gl::Normal3f(0.3f * std::cos(a), 0.3f * std::sin(a), 1);
             gl::Vertex3f(std::cos(a), 0.8f * std::sin(a), 0);
         }
         gl::End();
         gl::Disable(GL_COLOR_MATERIAL);
         const float black[4] = {0, 0, 0, 1};
         // Emission back to black, so it does not tint later lit cases.
         gl::Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
     }},
    {"texture environments on RGBA, RGB and luminance textures",
     [] {
         StartCase();
         const GLuint rgba = Texture(8, 8, GL_RGBA8, GL_RGBA, 4, Pattern);
         const GLuint rgb = Texture(8, 8, GL_RGB8, GL_RGB, 3, Pattern);
         // The texture is built from four-channel data into a luminance format.
         const GLuint luminance = Texture(8, 8, GL_LUMINANCE, GL_RGBA, 4, Pattern);
         gl::Enable(GL_TEXTURE_2D);
         const float envColour[4] = {0.9f, 0.2f, 0.4f, 0.5f};
         gl::TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
         const GLint modes[4] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND};
         const GLuint textures[3] = {rgba, rgb, luminance};
         // Blending with source alpha makes the alpha each environment produces visible in the
         // picture.
         gl::Enable(GL_BLEND);
         gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         gl::Color4f(0.8f, 0.9f, 0.5f, 0.7f);
         for (int t = 0; t < 3; ++t)
             for (int m = 0; m < 4; ++m) {
                 if (t == 2 && modes[m] == GL_DECAL) continue; // not defined for luminance
                 gl::BindTexture(GL_TEXTURE_2D, textures[t]);
                 gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modes[m]);
                 // Columns step by mode and rows by texture: t = 0, m = 0 gives a quad from (-1.3,
                 // -0.95) to (-0.7, -0.35).
                 const float x = -1.3f + 0.65f * m, y = -0.95f + 0.65f * t;
                 Quad(x, y, x + 0.6f, y + 0.6f);
             }
         gl::DeleteTextures(3, textures);
     }},
    {"mipmaps built and a picture scaled by GLU",
     [] {
         StartCase();
         const GLuint mipmapped = Texture(100, 60, GL_RGBA8, GL_RGBA, 4, Pattern, true);
         gl::Enable(GL_TEXTURE_2D);
         // At z = -3 the quad is 6 units from the eye, so the 100 x 60 texture is minified and the
         // mipmap levels are used.
         Quad(-1.2f, -0.4f, -0.2f, 0.2f, -3);
         std::vector<std::uint8_t> in(30 * 20 * 4), out(64 * 32 * 4);
         for (int i = 0; i < 30 * 20 * 4; ++i)
             in[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 29) % 256);
         // 30 x 20 texels scaled by GLU to 64 x 32, then shown unfiltered, so the scaled values
         // themselves are compared.
         glu::ScaleImage(GL_RGBA, 30, 20, GL_UNSIGNED_BYTE, in.data(), 64, 32, GL_UNSIGNED_BYTE, out.data());
         GLuint scaled = 0;
         gl::GenTextures(1, &scaled);
         gl::BindTexture(GL_TEXTURE_2D, scaled);
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
         gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
         Quad(0, -0.5f, 1.2f, 0.5f);
         const GLuint textures[2] = {mipmapped, scaled};
         gl::DeleteTextures(2, textures);
     }},
    {"alpha test, blending, polygon offset, culling and scissor",
     [] {
         StartCase();
         gl::Enable(GL_ALPHA_TEST);
         // Corners with alpha 0 and 1 interpolate across the quad, so the test cuts it where alpha
         // passes 0.4.
         gl::AlphaFunc(GL_GREATER, 0.4f);
         gl::Begin(GL_QUADS);
         gl::Color4f(1, 0, 0, 0);
         gl::Vertex3f(-1, -1, 0);
         gl::Color4f(1, 1, 0, 1);
         gl::Vertex3f(0, -1, 0);
         gl::Color4f(1, 0, 1, 1);
         gl::Vertex3f(0, 0, 0);
         gl::Color4f(0, 1, 0, 0);
         gl::Vertex3f(-1, 0, 0);
         gl::End();
         gl::Disable(GL_ALPHA_TEST);
         gl::Enable(GL_BLEND);
         // Additive blending over the red and yellow quad already drawn.
         gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
         gl::Color4f(0.2f, 0.5f, 0.9f, 0.6f);
         Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.1f);
         gl::Disable(GL_BLEND);
         gl::Color3f(0.9f, 0.9f, 0.2f);
         Quad(0.2f, 0.2f, 1.1f, 0.9f);
         gl::Enable(GL_POLYGON_OFFSET_FILL);
         // Both quads lie at z = 0, and under GL_LESS an equal depth fails, so only the negative
         // offset, pulling the green quad toward the eye, lets it show over the yellow one.
         gl::PolygonOffset(-1, -2);
         gl::Color3f(0.1f, 0.9f, 0.2f);
         Quad(0.4f, 0.3f, 0.9f, 0.8f);
         gl::Disable(GL_POLYGON_OFFSET_FILL);
         gl::Enable(GL_CULL_FACE);
         gl::Color3f(1, 1, 1);
         Quad(0.5f, -0.9f, -0.5f, -0.6f); // clockwise: culled
         gl::Disable(GL_CULL_FACE);
         gl::Enable(GL_SCISSOR_TEST);
         // In window pixels: x 100 to 140 and y 10 to 40.
         gl::Scissor(100, 10, 40, 30);
         gl::Color3f(1, 0.5f, 0);
         Quad(0.2f, -1.2f, 1.3f, 0.1f);
         gl::Disable(GL_SCISSOR_TEST);
     }},
    {"fog, linear and exponential",
     [] {
         StartCase();
         gl::Enable(GL_FOG);
         const float fogColour[4] = {0.8f, 0.8f, 0.9f, 1};
         gl::Fogfv(GL_FOG_COLOR, fogColour);
         const GLint modes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
         // Linear fog runs from 2 to 8; the density serves the two exponential modes.
         gl::Fogf(GL_FOG_START, 2);
         gl::Fogf(GL_FOG_END, 8);
         gl::Fogf(GL_FOG_DENSITY, 0.25f);
         for (int m = 0; m < 3; ++m) {
             gl::Fogi(GL_FOG_MODE, modes[m]);
             gl::Begin(GL_QUAD_STRIP);
             for (int i = 0; i <= 6; ++i) {
                 gl::Color3f(0.2f, 0.4f + 0.05f * i, 0.1f);
                 // Each step recedes by 1: at i = 6 the vertex is at eye distance 3 + 6 = 9,
                 // beyond the linear end of 8, so it takes the full fog colour.
                 gl::Vertex3f(-1.2f + 0.8f * m, -1 + 0.1f * i, -1.0f * i);
                 gl::Vertex3f(-0.6f + 0.8f * m, -1 + 0.1f * i, -1.0f * i);
             }
             gl::End();
         }
         gl::Disable(GL_FOG);
     }},
    {"texture coordinates generated: object linear, eye linear and sphere map",
     [] {
         StartCase();
         // A smooth picture, filtered: generated coordinates are compared, not texel boundaries.
         const GLuint smooth = Texture(16, 16, GL_RGBA8, GL_RGBA, 4, [](int x, int y, int c) {
             // Red rises with x and green with y: texel x = 15 gets red 240.
             return static_cast<std::uint8_t>(c == 0 ? x * 16 : c == 1 ? y * 16 : 128);
         });
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
         // Repeat wrapping, since generated coordinates leave [0, 1].
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
         gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
         gl::Enable(GL_TEXTURE_2D);
         gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         const float sPlane[4] = {0.5f, 0.2f, 0, 0.5f}, tPlane[4] = {0, 0.6f, 0.3f, 0.4f};
         gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         gl::TexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
         gl::TexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
         gl::Enable(GL_TEXTURE_GEN_S);
         gl::Enable(GL_TEXTURE_GEN_T);
         gl::PushMatrix();
         gl::Translatef(-0.8f, 0.4f, 0);
         gl::Rotatef(25, 0, 0, 1);
         Quad(-0.35f, -0.35f, 0.35f, 0.35f);
         gl::PopMatrix();
         gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
         gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
         gl::PushMatrix();
         // Eye planes are transformed by the modelview current when they are set, so this rotation
         // affects the planes only and is popped before the quad is drawn.
         gl::Rotatef(20, 0, 1, 0);
         gl::TexGenfv(GL_S, GL_EYE_PLANE, sPlane);
         gl::TexGenfv(GL_T, GL_EYE_PLANE, tPlane);
         gl::PopMatrix();
         gl::PushMatrix();
         gl::Translatef(0.6f, 0.4f, 0);
         Quad(-0.35f, -0.35f, 0.35f, 0.35f);
         gl::PopMatrix();
         // Sphere mapping derives coordinates from the fan's tilted normals.
         gl::TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         gl::TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         gl::Begin(GL_TRIANGLE_FAN);
         gl::Normal3f(0, 0, 1);
         gl::Vertex3f(0, -0.5f, 0.2f);
         for (int i = 0; i <= 16; ++i) {
             const float a = 6.2831853f * i / 16;
             gl::Normal3f(0.8f * std::cos(a), 0.8f * std::sin(a), 0.6f);
             gl::Vertex3f(0.45f * std::cos(a), -0.5f + 0.4f * std::sin(a), 0);
         }
         gl::End();
         gl::Disable(GL_TEXTURE_GEN_S);
         gl::Disable(GL_TEXTURE_GEN_T);
         gl::DeleteTextures(1, &smooth);
     }},
    {"a display list with an attribute stack, called twice; flat shading and a polygon",
     [] {
         StartCase();
         const GLuint list = gl::GenLists(1);
         gl::NewList(list, GL_COMPILE);
         // The enable bit restores lighting and culling at PopAttrib, and the polygon bit restores
         // the front face, so each call of the list leaves those states as it found them.
         gl::PushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
         gl::Enable(GL_LIGHTING);
         gl::Enable(GL_LIGHT0);
         gl::Enable(GL_CULL_FACE);
         // Clockwise now counts as front, so the first triangle, wound clockwise, is drawn.
         gl::FrontFace(GL_CW);
         const float diffuse[4] = {0.3f, 0.8f, 0.4f, 1};
         gl::Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
         gl::Begin(GL_TRIANGLES);
         gl::Normal3f(0, 0, 1);
         gl::Vertex3f(-0.4f, -0.4f, 0);
         gl::Vertex3f(0, 0.4f, 0);
         gl::Vertex3f(0.4f, -0.4f, 0);
         gl::Vertex3f(-0.4f, -0.4f, 0); // counter-clockwise: culled under GL_CW
         gl::Vertex3f(0.4f, -0.4f, 0);
         gl::Vertex3f(0, -0.8f, 0);
         gl::End();
         gl::PopAttrib();
         gl::EndList();
         // Set outside the list, so both calls are lit by the same light.
         Light(GL_LIGHT0, {0, 0, 1, 0});
         gl::PushMatrix();
         gl::Translatef(-0.6f, 0.3f, 0);
         gl::CallList(list);
         gl::Translatef(1.2f, 0, 0);
         gl::Rotatef(30, 0, 0, 1);
         gl::CallList(list);
         gl::PopMatrix();
         // After the list: lighting and culling are off again.
         gl::ShadeModel(GL_FLAT);
         gl::Begin(GL_POLYGON);
         for (int i = 0; i < 6; ++i) {
             const float a = 6.2831853f * i / 6;
             // Under flat shading a polygon takes the colour of its first vertex by OpenGL's rule,
             // here i = 0: (0, 1, 0.5).
             gl::Color3f(i / 6.0f, 1 - i / 6.0f, 0.5f);
             gl::Vertex3f(0.35f * std::cos(a), -0.5f + 0.3f * std::sin(a), 0);
         }
         gl::End();
         gl::ShadeModel(GL_SMOOTH);
         gl::DeleteLists(list, 1);
     }},
    {"polygon modes: edges for front faces and corners for back ones, culling, flat shading, two-sided "
     "lighting, quads from a display list",
     [] {
         StartCase();
         // Size 3 makes the back faces' corner points large enough to compare.
         gl::PointSize(3);
         gl::PolygonMode(GL_FRONT, GL_LINE);
         gl::PolygonMode(GL_BACK, GL_POINT);
         // Quads facing the eye (their edges, not their diagonals) and a strip facing away (its corners).
         gl::PushMatrix();
         gl::Translatef(-0.6f, 0.4f, 0);
         gl::Scalef(0.35f, 0.3f, 1);
         gl::Color3f(1, 0.8f, 0.2f);
         Grid(3, 0);
         gl::PopMatrix();
         gl::Begin(GL_TRIANGLE_STRIP);
         for (int i = 0; i < 6; ++i) {
             gl::Color3f(0.2f, 1, i / 6.0f);
             gl::Vertex3f(0.1f + 0.15f * (i / 2), 0.2f + 0.4f * (i % 2), 0); // clockwise first: a back face
         }
         gl::End();
         // A flat-shaded fan: each triangle's edges in the colour of its last vertex.
         gl::ShadeModel(GL_FLAT);
         gl::PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         gl::Begin(GL_TRIANGLE_FAN);
         gl::Vertex3f(-0.6f, -0.5f, 0);
         for (int i = 0; i < 5; ++i) {
             // Angles 0 to π in quarter steps give a half disc of four triangles.
             const float a = 6.2831853f * i / 8;
             gl::Color3f(i / 4.0f, 1 - i / 4.0f, 0.6f);
             gl::Vertex3f(-0.6f + 0.35f * std::cos(a), -0.5f + 0.35f * std::sin(a), 0);
         }
         gl::End();
         gl::ShadeModel(GL_SMOOTH);
         // Two-sided lighting: the edges of a polygon seen from behind take the back material.
         gl::Enable(GL_LIGHTING);
         gl::Enable(GL_LIGHT0);
         Light(GL_LIGHT0, {0, 0, 1, 0});
         gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
         const float front[4] = {0.9f, 0.2f, 0.2f, 1}, back[4] = {0.2f, 0.4f, 0.9f, 1};
         gl::Materialfv(GL_FRONT, GL_DIFFUSE, front);
         gl::Materialfv(GL_BACK, GL_DIFFUSE, back);
         gl::Begin(GL_POLYGON);
         gl::Normal3f(0, 0, 1);
         for (int i = 0; i < 5; ++i) {
             // The negative angle winds the pentagon clockwise, so it is a back face and its edges
             // take the blue back material, while the quad beside it is a front face and takes
             // red.
             const float a = -6.2831853f * i / 5;
             gl::Vertex3f(0.2f + 0.25f * std::cos(a), -0.5f + 0.25f * std::sin(a), 0);
         }
         gl::End();
         Quad(0.6f, -0.8f, 0.95f, -0.3f);
         gl::LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
         gl::Disable(GL_LIGHTING);
         // Culled back faces draw nothing, whatever their mode; quads from a list as edges.
         gl::Enable(GL_CULL_FACE);
         const GLuint list = gl::GenLists(1);
         gl::NewList(list, GL_COMPILE);
         Quad(0.55f, 0.15f, 0.95f, 0.75f);
         Quad(0.95f, -0.2f, 0.55f, 0.1f); // clockwise: culled
         gl::EndList();
         gl::Color3f(0.9f, 0.9f, 0.9f);
         gl::CallList(list);
         gl::Disable(GL_CULL_FACE);
         gl::DeleteLists(list, 1);
         // Fill mode and point size back to their defaults for later cases.
         gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         gl::PointSize(1);
     }},
    {"line stipple: separate lines, strips and a loop, a repeat factor, a display list",
     [] {
         StartCase();
         gl::Enable(GL_LINE_STIPPLE);
         gl::LineStipple(1, 0xCCCC);
         gl::Begin(GL_LINES);
         for (int i = 0; i < 5; ++i) {
             gl::Color3f(1, i / 5.0f, 0.2f);
             gl::Vertex3f(-1.0f + 0.15f * i, 0.9f, 0);
             // The second endpoint moves with i squared, giving each line its own slope: i = 4
             // ends at x = -1.8, past the visible 1.65, so clipping is also compared.
             gl::Vertex3f(-0.8f + 0.15f * i - 0.1f * i * i, 0.2f, 0);
         }
         gl::End();
         // A wire cube's corners in one strip, as the engine draws its dummy cube.
         gl::PushMatrix();
         gl::Translatef(0.5f, 0.45f, 0);
         gl::Rotatef(30, 1, 1, 0);
         const float h = 0.25f;
         gl::Color3f(0.3f, 1, 0.4f);
         gl::Begin(GL_LINE_STRIP);
         // Ten corners in one strip trace a cube's edges, repeating some.
         const float corners[10][3] = {{h, -h, -h}, {h, h, -h},  {h, h, h},    {h, -h, h},  {-h, -h, h},
                                       {-h, h, h},  {-h, h, -h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}};
         for (const auto& c : corners)
             gl::Vertex3fv(c);
         gl::End();
         gl::PopMatrix();
         gl::LineStipple(3, 0x1F3D);
         gl::Color3f(0.5f, 0.6f, 1);
         // The loop closes back to its first vertex, so the stipple also runs over the closing
         // segment.
         gl::Begin(GL_LINE_LOOP);
         for (int i = 0; i < 7; ++i) {
             const float a = 6.2831853f * i / 7;
             gl::Vertex3f(-0.5f + 0.4f * std::cos(a), -0.45f + 0.4f * std::sin(a), 0);
         }
         gl::End();
         const GLuint list = gl::GenLists(1);
         gl::NewList(list, GL_COMPILE);
         gl::Begin(GL_LINE_STRIP);
         for (int i = 0; i < 6; ++i)
             gl::Vertex3f(0.1f + 0.15f * i, -0.9f + 0.25f * (i % 2) + 0.05f * i, 0);
         gl::End();
         gl::EndList();
         // The list holds no stipple call, so the factor set here, after compiling, applies when
         // it is called.
         gl::LineStipple(2, 0xF0F0);
         gl::Color3f(1, 1, 1);
         gl::CallList(list);
         // Not popped: the second call draws 0.3 higher, and the translation lasts until the next
         // StartCase loads the identity.
         gl::Translatef(0, 0.3f, 0);
         gl::CallList(list);
         gl::DeleteLists(list, 1);
         gl::Disable(GL_LINE_STIPPLE);
     },
     24},
    {"wide lines: separate ones, a strip and a loop at widths 3 and 2, stippled, polygon edges, culling on",
     [] {
         StartCase();
         // Culling is on throughout, to show that lines are unaffected while polygons drawn as
         // lines are culled.
         gl::Enable(GL_CULL_FACE);
         gl::LineWidth(3);
         gl::Begin(GL_LINES);
         for (int i = 0; i < 4; ++i) {
             gl::Color3f(1, i / 4.0f, 0.2f);
             gl::Vertex3f(-1.0f + 0.2f * i, 0.9f, 0);
             gl::Color3f(0.2f, i / 4.0f, 1);
             gl::Vertex3f(-0.9f + 0.2f * i - 0.15f * i * i, 0.2f, 0);
         }
         gl::End();
         gl::PushMatrix();
         gl::Translatef(0.5f, 0.45f, 0);
         gl::Rotatef(30, 1, 1, 0);
         gl::Color3f(0.3f, 1, 0.4f);
         gl::Begin(GL_LINE_STRIP);
         for (int i = 0; i < 6; ++i)
             gl::Vertex3f(-0.3f + 0.12f * i, 0.25f * (i % 2) - 0.1f, 0.1f * i);
         gl::End();
         gl::PopMatrix();
         gl::LineWidth(2);
         gl::Color3f(0.5f, 0.6f, 1);
         gl::Begin(GL_LINE_LOOP);
         for (int i = 0; i < 5; ++i) {
             const float a = 6.2831853f * i / 5;
             gl::Vertex3f(-0.55f + 0.3f * std::cos(a), -0.45f + 0.3f * std::sin(a), 0);
         }
         gl::End();
         gl::Enable(GL_LINE_STIPPLE);
         // Stipple and width together on one strip.
         gl::LineStipple(2, 0xCCCC);
         gl::LineWidth(3);
         gl::Color3f(1, 1, 1);
         gl::Begin(GL_LINE_STRIP);
         for (int i = 0; i < 5; ++i)
             gl::Vertex3f(0.1f + 0.2f * i, -0.9f + 0.3f * (i % 2), 0);
         gl::End();
         gl::Disable(GL_LINE_STIPPLE);
         gl::PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         gl::Color3f(1, 0.4f, 0.8f);
         Quad(0.95f, -0.3f, 0.5f, 0.1f); // clockwise: culled
         Quad(0.5f, -0.3f, 0.95f, 0.1f);
         gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         gl::LineWidth(1);
         gl::Disable(GL_CULL_FACE);
     },
     16},
};

// Draws each case on the viewer's context, once through the shader pipeline and once through the
// driver, reading both back.
class GLESPipelineCases : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        // The base setup may have skipped the test, for example with no display, and then there is
        // nothing to build.
        if (IsSkipped()) return;
        form = NewViewerForm(kWidth, kHeight, viewer);
        form->Show();
        // Asked with the viewer's (driver) context current: WGL looks entry points up only for one.
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().HasContext(); }));
        TGLContext& context = *viewer->Buffer().RenderingContext();
        context.MakeCurrent();
        const bool found = GLESPipelineEntryPointsFound();
        context.DoneCurrent();
        // Without the pipeline's entry points there is nothing to compare, so the test is skipped.
        if (!found) GTEST_SKIP() << "the driver has no programmable pipeline";
    }

    void Use(bool pipeline) {
        // Switching means recreating the window and its context, so it happens only when the kind
        // changes or no context exists yet.
        if (viewer->Buffer().ShaderPipeline() == pipeline && viewer->Buffer().HasContext()) return;
        viewer->Buffer().SetShaderPipeline(pipeline);
        viewer->RecreateWnd();
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().HasContext(); }));
    }

    // The case drawn after the viewer's own frame, read back before the swap.
    TReadBackFrame Draw(const TCase& c, bool pipeline, GLenum& error, std::string& version) {
        Use(pipeline);
        TReadBackFrame frame;
        // The hook captures c, error, version and frame by reference; this is sound because Draw
        // waits below for the frame and clears the hook before returning.
        viewer->SetPostRender([&](TObject*) {
            c.draw();
            // Read straight after the case, so an error from any of its calls shows.
            error = gl::GetError();
            version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
            frame.width = kWidth;
            frame.height = kHeight;
            frame.rgba.assign(kWidth * kHeight * 4, 0);
            gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
            gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        });
        // The frame counter taken now lets the wait below recognise a new frame.
        const int before = viewer->Buffer().FrameCount();
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        EXPECT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > before; }));
        // Cleared so later frames do not draw the case again.
        viewer->SetPostRender({});
        // If the variable is set, each picture is written as "<path>.<case index>.driver.ppm" or
        // "…pipeline.ppm"; the index comes from c being an element of kCases.
        if (const char* path = std::getenv("TABLETS_RENDER_DUMP"))
            frame.Dump(std::string(path) + "." + std::to_string(&c - kCases) +
                       (pipeline ? ".pipeline.ppm" : ".driver.ppm"));
        return frame;
    }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
};

TEST_F(GLESPipelineCases, DrawAsTheDriversFixedFunction) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        GLenum driverError = 0, pipelineError = 0;
        std::string driverVersion, pipelineVersion;
        const TReadBackFrame driver = Draw(c, false, driverError, driverVersion);
        const TReadBackFrame pipeline = Draw(c, true, pipelineError, pipelineVersion);
        EXPECT_EQ(GLenum(GL_NO_ERROR), driverError);
        EXPECT_EQ(GLenum(GL_NO_ERROR), pipelineError);
        // The pipeline reports this version string and the driver must not, which shows each pass
        // ran on the intended path.
        EXPECT_EQ("1.1 shader pipeline", pipelineVersion);
        EXPECT_NE("1.1 shader pipeline", driverVersion);
        ASSERT_EQ(driver.rgba.size(), pipeline.rgba.size());
        // Counts channel comparisons: all reaches 160 * 120 * 3 = 57600, so 99.5 % allows 288
        // channels off by more than 2.
        long within = 0, all = 0;
        int largest = 0, largestX = -1, largestY = -1, strays = 0;
        // Whether picture a has b's colour at (x, y) within 8 levels in (x, y) or a neighbouring pixel.
        const auto near = [](const TReadBackFrame& a, const TReadBackFrame& b, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    // Neighbours outside the picture are skipped, so edge pixels have fewer
                    // candidates.
                    if (u < 0 || v < 0 || u >= kWidth || v >= kHeight) continue;
                    int d = 0;
                    for (int k = 0; k < 3; ++k)
                        d = std::max(d, std::abs(int(a.Pixel(u, v)[k]) - int(b.Pixel(x, y)[k])));
                    if (d <= 8) return true;
                }
            return false;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int worst = 0;
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(int(driver.Pixel(x, y)[k]) - int(pipeline.Pixel(x, y)[k]));
                    ++all;
                    within += d <= 2 ? 1 : 0;
                    worst = std::max(worst, d);
                }
                // A pixel over 8 levels is forgiven only when each picture has the other's colour
                // within one pixel, and only up to the case's allowance; its channels still count
                // in within above.
                if (worst > 8 && strays < c.strays && near(driver, pipeline, x, y) &&
                    near(pipeline, driver, x, y)) {
                    ++strays;
                    continue;
                }
                if (worst > largest) {
                    largest = worst;
                    largestX = x;
                    largestY = y;
                }
            }
        EXPECT_GE(double(within) / double(all), 0.995);
        // The worst unforgiven pixel and its place are reported on failure.
        EXPECT_LE(largest, 8) << "at " << largestX << ", " << largestY;
    }
}

// A selection pass answered by the pipeline on the CPU: the hits, names and order of the driver's
// selection mode, with the same depths but for rounding; the records of a buffer too small are dropped
// as the driver drops them.
TEST_F(GLESPipelineCases, SelectionModeHitsAsTheDriversDoes) {
    // The hit count of a full buffer, the result for a buffer too small, and the full buffer's
    // records.
    struct TSelection {
        GLint hits = 0, overflow = 0;
        std::vector<GLuint> records;
    };
    const auto select = [&](bool pipeline) {
        Use(pipeline);
        TSelection result;
        viewer->SetPostRender([&](TObject*) {
            const auto pass = [&](GLsizei size, std::vector<GLuint>& records) {
                StartCase();
                // 64 entries are always allocated, but only size is handed to OpenGL, so a size of
                // 5 truncates what may be written.
                records.assign(64, 0);
                gl::SelectBuffer(size, records.data());
                gl::RenderMode(GL_SELECT);
                gl::InitNames();
                gl::PushName(0);
                gl::MatrixMode(GL_PROJECTION);
                gl::LoadIdentity();
                GLint viewport[4] = {0, 0, kWidth, kHeight};
                // A 9 x 9 pixel pick region around (80, 60), the middle of the window, multiplied
                // in before the frustum.
                glu::PickMatrix(80, 60, 9, 9, viewport);
                gl::Frustum(-0.55, 0.55, -0.41, 0.41, 1, 10);
                gl::MatrixMode(GL_MODELVIEW);
                // 1: a quad through the pick region, tilted in depth; 2: one beside it; 3: a culled one;
                // 4 and 5: nested names over a fan and a strip crossing the region.
                gl::LoadName(1);
                gl::Begin(GL_QUADS);
                gl::Vertex3f(-0.3f, -0.3f, -0.5f);
                gl::Vertex3f(0.3f, -0.3f, 0.2f);
                gl::Vertex3f(0.3f, 0.3f, 0.2f);
                gl::Vertex3f(-0.3f, 0.3f, -0.5f);
                gl::End();
                gl::LoadName(2);
                Quad(0.6f, 0.6f, 0.9f, 0.9f);
                gl::Enable(GL_CULL_FACE);
                gl::LoadName(3);
                Quad(0.3f, -0.3f, -0.3f, 0.3f, 0.5f);
                gl::Disable(GL_CULL_FACE);
                gl::LoadName(4);
                gl::PushName(5);
                gl::Begin(GL_TRIANGLE_STRIP);
                gl::Vertex3f(-2, -0.01f, -1);
                gl::Vertex3f(-2, 0.01f, -1);
                gl::Vertex3f(2, -0.01f, 0.5f);
                gl::Vertex3f(2, 0.01f, 0.5f);
                gl::End();
                gl::PopName();
                // Leaving selection mode returns the number of hits, or -1 by OpenGL's rule when
                // the records did not fit.
                return gl::RenderMode(GL_RENDER);
            };
            std::vector<GLuint> small;
            result.hits = pass(64, result.records);
            // Five entries cannot hold both records, so this pass must report overflow.
            result.overflow = pass(5, small);
        });
        const int before = viewer->Buffer().FrameCount();
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        EXPECT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > before; }));
        viewer->SetPostRender({});
        return result;
    };
    const TSelection driver = select(false);
    const TSelection pipeline = select(true);
    // Two hits: name 1's quad and the strip under names 4 and 5; quad 2 lies outside the region
    // and quad 3 is culled.
    EXPECT_EQ(2, driver.hits);
    EXPECT_EQ(driver.hits, pipeline.hits);
    EXPECT_EQ(-1, driver.overflow);
    EXPECT_EQ(driver.overflow, pipeline.overflow);
    // Name counts and names alike; depths within a millionth of the range.
    std::size_t at = 0;
    // Stops at the end of the buffer even if the hit count would read past it.
    for (GLint hit = 0; hit < driver.hits && at + 3 <= driver.records.size(); ++hit) {
        SCOPED_TRACE(hit);
        const GLuint names = driver.records[at];
        ASSERT_EQ(names, pipeline.records[at]);
        for (std::size_t k = 1; k <= 2; ++k)
            EXPECT_NEAR(double(driver.records[at + k]), double(pipeline.records[at + k]), 4294.967295);
        for (GLuint n = 0; n < names; ++n)
            EXPECT_EQ(driver.records[at + 3 + n], pipeline.records[at + 3 + n]);
        // Skips past this record's three header entries and its names to reach the next one.
        at += 3 + names;
    }
}

} // namespace
