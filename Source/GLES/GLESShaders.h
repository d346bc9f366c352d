// The pipeline's GLSL ES 3.00 shaders and the layout of the state block they read.
//
// One program draws everything: the vertex stage lights each vertex as the fixed-function pipeline does
// (eye-space lighting with up to eight lights, front and back colours), the fragment stage applies the
// texture environment, alpha test and fog. The state they read is one uniform block, written from a
// TGLESBlock in std140 layout (every member a vec4 or mat4, so the C++ struct is the block byte for byte).
#pragma once

#include <cstddef>

constexpr int kGLESLights = 8;

// Vertex attributes: where each lives in the pipeline's vertex and the shader's attribute locations.
struct TGLESVertex {
    float position[4];
    float colour[4];
    float normal[3];
    float texCoord[4];
};
enum TGLESAttribute { gaPosition = 0, gaColour = 1, gaNormal = 2, gaTexCoord = 3 };

struct TGLESLight {
    float ambient[4], diffuse[4], specular[4];
    float position[4];      // in eye coordinates
    float spotDirection[4]; // xyz in eye coordinates, normalised; w the spot exponent
    float spot[4];          // cosine of the cutoff (-2: no spot), constant, linear, quadratic attenuation
    float enabled[4];       // x: on
};

struct TGLESMaterial {
    float ambient[4], diffuse[4], specular[4], emission[4];
    float shininess[4];
};

struct TGLESBlock {
    float modelView[16];
    float projection[16];
    float textureMatrix[16];
    float normalMatrix[16]; // upper 3x3: the inverse transpose of the modelview's
    // x lighting, y two-sided, z normalise, w colour material (0 off, 1 ambient and diffuse, 2 ambient,
    // 3 diffuse, 4 specular, 5 emission)
    float lighting[4];
    // x texturing, y environment mode (0 modulate, 1 replace, 2 decal, 3 blend, 4 add), z alpha test
    // function (0 .. 7 from GL_NEVER, 8 off), w alpha reference
    float fragment[4];
    // x fog mode (0 off, 1 linear, 2 exp, 3 exp2), y density, z start, w end
    float fog[4];
    // x colour material faces (1 front, 2 back, 3 both), y point size, z smooth points, w flat shading
    float misc[4];
    // x the texture's base format (0 RGBA, 1 RGB, 2 alpha, 3 luminance, 4 luminance-alpha, 5 intensity)
    float texture[4];
    // Texture coordinate generation for s, t, r, q: -1 off, 0 object linear, 1 eye linear, 2 sphere map;
    // the object planes, and the eye planes as they were given, through the inverse of the modelview then.
    float texGenMode[4];
    float objectPlanes[4][4];
    float eyePlanes[4][4];
    float fogColour[4];
    float environmentColour[4];
    float sceneAmbient[4];
    TGLESMaterial front, back;
    TGLESLight lights[kGLESLights];
    float stipple[4];      // the pattern, its repeat factor, the count at the segment's first fragment
    float stippleStart[4]; // the first fragment's pixel along the longer axis; y: 1 when that axis is x
};

// What a program variant leaves in: the shaders test these as preprocessor switches, so that a software
// driver runs no code for state that is off.
enum TGLESFeature : unsigned {
    gfLighting = 1,
    gfTwoSide = 2,
    gfTexture = 4,
    gfAlphaTest = 8,
    gfFog = 16,
    gfSmoothPoints = 32,
    gfFlat = 64,
    gfTexGen = 128,
    // Lines and points drawn for the edges and corners of back-facing polygons: they take the back colour.
    gfBackFaces = 256,
    gfStipple = 512
};

// The shaders' text after their version line and the switches' definitions ("#version 300 es" or, where a
// desktop driver takes no ES shaders, "#version 330 core").
extern const char* const kGLESVertexShader;
extern const char* const kGLESFragmentShader;
