// The pipeline's shaders (see the header).
#include "Source/GLES/GLESShaders.h"

namespace {

// The state block as both stages declare it.
#define TABLETS_GLES_BLOCK                                                                                   \
    "struct Light { vec4 ambient; vec4 diffuse; vec4 specular; vec4 position; vec4 spotDirection;\n"         \
    "               vec4 spot; vec4 enabled; };\n"                                                           \
    "struct Material { vec4 ambient; vec4 diffuse; vec4 specular; vec4 emission; vec4 shininess; };\n"       \
    "layout(std140) uniform State {\n"                                                                       \
    "    mat4 modelView; mat4 projection; mat4 textureMatrix; mat4 normalMatrix;\n"                          \
    "    vec4 lighting; vec4 fragment; vec4 fog; vec4 misc; vec4 texture;\n"                                 \
    "    vec4 texGenMode; vec4 objectPlanes[4]; vec4 eyePlanes[4]; vec4 fogColour;\n"                        \
    "    vec4 environmentColour; vec4 sceneAmbient;\n"                                                       \
    "    Material front; Material back;\n"                                                                   \
    "    Light lights[8];\n"                                                                                 \
    "    vec4 stipple; vec4 stippleStart;\n"                                                                 \
    "} s;\n"

} // namespace

// Both shaders are the precision line, the shared state block and the raw text joined together, so
// the two stages declare the same State layout. Lit rounds lighting.w to pick the colour-material
// mode: 3.0 gives 3, so only diffuse follows the vertex colour. Tracking applies only on the face
// that misc.x selects. Positional lights get distance attenuation and directional ones get none. A
// spot.x above -1.5 marks a spot cone. The half vector assumes a viewer along +z, and zero
// shininess gives factor 1. Texgen modes decode as int(m + 1.5) - 1, which keeps the sum positive
// so truncation rounds.
const char* const kGLESVertexShader = "precision highp float;\n" TABLETS_GLES_BLOCK R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec4 aTexCoord;
out vec4 vFront;
out vec4 vBack;
flat out vec4 vFrontFlat;
flat out vec4 vBackFlat;
out vec4 vTexCoord;
out float vEyeDistance;

// One face's colour: the emission, the scene's ambient light and every light's share, clamped.
vec4 Lit(Material m, vec3 n, vec3 eye, vec4 colour, bool tracks) {
    int cm = tracks ? int(s.lighting.w + 0.5) : 0;
    vec4 ambient = (cm == 1 || cm == 2) ? colour : m.ambient;
    vec4 diffuse = (cm == 1 || cm == 3) ? colour : m.diffuse;
    vec4 specular = cm == 4 ? colour : m.specular;
    vec4 emission = cm == 5 ? colour : m.emission;
    vec3 c = emission.rgb + s.sceneAmbient.rgb * ambient.rgb;
    for (int i = 0; i < 8; ++i) {
        if (s.lights[i].enabled.x < 0.5) continue;
        vec4 p = s.lights[i].position;
        vec3 l;
        float attenuation = 1.0;
        if (p.w != 0.0) {
            vec3 toLight = p.xyz / p.w - eye;
            float d = length(toLight);
            l = toLight / d;
            vec4 k = s.lights[i].spot;
            attenuation = 1.0 / (k.y + k.z * d + k.w * d * d);
        } else {
            l = normalize(p.xyz);
        }
        float cutoff = s.lights[i].spot.x;
        if (cutoff > -1.5) {
            float spot = dot(-l, s.lights[i].spotDirection.xyz);
            attenuation *= spot < cutoff ? 0.0 : pow(max(spot, 0.0), s.lights[i].spotDirection.w);
        }
        float nl = dot(n, l);
        vec3 share = s.lights[i].ambient.rgb * ambient.rgb;
        if (nl > 0.0) {
            share += nl * s.lights[i].diffuse.rgb * diffuse.rgb;
            vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
            float nh = max(dot(n, h), 0.0);
            float f = m.shininess.x == 0.0 ? 1.0 : pow(nh, m.shininess.x);
            share += f * s.lights[i].specular.rgb * specular.rgb;
        }
        c += attenuation * share;
    }
    return clamp(vec4(c, diffuse.a), 0.0, 1.0);
}

void main() {
    vec4 eye = s.modelView * aPosition;
    gl_Position = s.projection * eye;
    vec4 colour = clamp(aColour, 0.0, 1.0);
#if LIGHTING
    {
        vec3 n = mat3(s.normalMatrix) * aNormal;
        if (s.lighting.z > 0.5) n = normalize(n);
        vec3 e = eye.xyz / eye.w;
        int faces = int(s.misc.x + 0.5);
        vFront = Lit(s.front, n, e, colour, faces == 1 || faces == 3);
#if TWO_SIDE
        vBack = Lit(s.back, -n, e, colour, faces >= 2);
#else
        vBack = vFront;
#endif
    }
#else
    vFront = colour;
    vBack = colour;
#endif
    vFrontFlat = vFront;
    vBackFlat = vBack;
    vec4 texCoord = aTexCoord;
#if TEXGEN
    {
        // The sphere map's reflection of the eye's direction about the normal.
        vec3 u = normalize(eye.xyz);
        vec3 n = normalize(mat3(s.normalMatrix) * aNormal);
        vec3 r = u - 2.0 * n * dot(n, u);
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
        vec2 sphere = vec2(r.x / m + 0.5, r.y / m + 0.5);
        for (int i = 0; i < 4; ++i) {
            int mode = int(s.texGenMode[i] + 1.5) - 1;
            if (mode == 0) texCoord[i] = dot(aPosition, s.objectPlanes[i]);
            else if (mode == 1) texCoord[i] = dot(eye, s.eyePlanes[i]);
            else if (mode == 2 && i < 2) texCoord[i] = sphere[i];
        }
    }
#endif
    vTexCoord = s.textureMatrix * texCoord;
    vEyeDistance = abs(eye.z / eye.w);
#if SMOOTH_POINTS
    gl_PointSize = s.misc.y + 1.0;
#else
    gl_PointSize = s.misc.y;
#endif
}
)";

// Fragments pass through stipple, face colour, texture environment, point disc, alpha test and
// fog, so the alpha test sees the textured alpha. Stipple example: with factor 2 and start count
// 0, a fragment 5 pixels past the segment's first gives floor(5 / 2) = 2, so bit 2 of the pattern
// decides. Alpha function 0 matches no test and always discards; 7 always passes. A smooth point
// of size 4 draws a 5-pixel sprite and keeps pixels whose centre lies within 2 pixels of the
// middle. Linear fog is (end - z) / (end - start), clamped, and weights the colour against the fog
// colour.
const char* const kGLESFragmentShader = "precision highp float;\n" TABLETS_GLES_BLOCK R"(
uniform sampler2D uTexture;
in vec4 vFront;
in vec4 vBack;
flat in vec4 vFrontFlat;
flat in vec4 vBackFlat;
in vec4 vTexCoord;
in float vEyeDistance;
out vec4 fragColour;

// The texture environment on one fragment's colour, by the texture's base format.
vec4 Environment(vec4 f, vec4 t) {
    int format = int(s.texture.x + 0.5);
    int mode = int(s.fragment.y + 0.5);
    // Components the texture has: colour (RGB, RGBA, luminance, luminance-alpha, intensity), alpha.
    bool hasColour = format != 2;
    bool hasAlpha = format == 0 || format == 2 || format == 4 || format == 5;
    vec3 c = f.rgb;
    float a = f.a;
    if (mode == 0) { // modulate
        if (hasColour) c = f.rgb * t.rgb;
        if (hasAlpha) a = f.a * t.a;
    } else if (mode == 1) { // replace
        if (hasColour) c = t.rgb;
        if (hasAlpha) a = t.a;
    } else if (mode == 2) { // decal: defined for RGB and RGBA only
        if (format == 1) c = t.rgb;
        else if (format == 0) c = mix(f.rgb, t.rgb, t.a);
    } else if (mode == 3) { // blend
        if (hasColour) c = mix(f.rgb, s.environmentColour.rgb, t.rgb);
        if (format == 5) a = mix(f.a, s.environmentColour.a, t.a);
        else if (hasAlpha) a = f.a * t.a;
    } else { // add
        if (hasColour) c = f.rgb + t.rgb;
        if (format == 5) a = f.a + t.a;
        else if (hasAlpha) a = f.a * t.a;
    }
    return clamp(vec4(c, a), 0.0, 1.0);
}

void main() {
#if STIPPLE
    {
        // The fragment's place in the pattern: the count at the segment's first fragment, and one more for
        // each pixel along the segment's longer axis.
        float at = floor(s.stippleStart.y > 0.5 ? gl_FragCoord.x : gl_FragCoord.y);
        int bit = int(mod(floor((s.stipple.z + abs(at - s.stippleStart.x)) / s.stipple.y), 16.0));
        if (((int(s.stipple.x + 0.5) >> bit) & 1) == 0) discard;
    }
#endif
#if BACK_FACES
    bool front = false;
#else
    bool front = gl_FrontFacing;
#endif
#if FLAT
    vec4 colour = front ? vFrontFlat : vBackFlat;
#else
    vec4 colour = front ? vFront : vBack;
#endif
#if TEXTURE
    colour = Environment(colour, texture(uTexture, vTexCoord.xy / vTexCoord.w));
#endif
#if SMOOTH_POINTS
    {
        // A smooth point: the pixels whose centres lie within its disc, unblended at the rim as the
        // desktop's software driver draws them (the sprite is a pixel wider so that none is missed).
        float side = s.misc.y + 1.0;
        if (length(gl_PointCoord - 0.5) * side > s.misc.y * 0.5) discard;
    }
#endif
#if ALPHA_TEST
    {
        int func = int(s.fragment.z + 0.5);
        float a = colour.a, ref = s.fragment.w;
        bool pass = func == 1 ? a < ref : func == 2 ? a == ref : func == 3 ? a <= ref : func == 4 ? a > ref
                  : func == 5 ? a != ref : func == 6 ? a >= ref : func == 7;
        if (!pass) discard;
    }
#endif
#if FOG
    {
        int fogMode = int(s.fog.x + 0.5);
        float z = vEyeDistance, f;
        if (fogMode == 1) f = (s.fog.w - z) / (s.fog.w - s.fog.z);
        else if (fogMode == 2) f = exp(-s.fog.y * z);
        else f = exp(-(s.fog.y * z) * (s.fog.y * z));
        colour.rgb = mix(s.fogColour.rgb, colour.rgb, clamp(f, 0.0, 1.0));
    }
#endif
    fragColour = colour;
}
)";
