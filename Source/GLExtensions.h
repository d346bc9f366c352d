// The extension table: which OpenGL and GLU versions and which named extensions the current context
// offers, and which window-system (GLX) extensions its display offers. Filled when a context becomes
// current on a pixel format other than the one it was last filled for.
#pragma once

#include <string>

// clang-format off
// X(member, name): the name is looked for among the blank-separated names of GL_EXTENSIONS. Members whose
// name begins with a digit get an x in front (x3DFX_multisample).
#define TABLETS_GL_EXTENSION_FLAGS(X) \
    X(x3DFX_multisample, "GL_3DFX_multisample") X(x3DFX_tbuffer, "GL_3DFX_tbuffer") \
    X(x3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1") X(ARB_imaging, "GL_ARB_imaging") \
    X(ARB_multisample, "GL_ARB_multisample") X(ARB_multitexture, "GL_ARB_multitexture") \
    X(ARB_depth_texture, "GL_ARB_depth_texture") X(ARB_shadow, "GL_ARB_shadow") \
    X(ARB_texture_border_clamp, "GL_ARB_texture_border_clamp") \
    X(ARB_texture_compression, "GL_ARB_texture_compression") X(ARB_texture_cube_map, "GL_ARB_texture_cube_map") \
    X(ARB_transpose_matrix, "GL_ARB_transpose_matrix") X(ARB_vertex_blend, "GL_ARB_vertex_blend") \
    X(ARB_point_parameters, "GL_ARB_point_parameters") X(ARB_texture_env_combine, "GL_ARB_texture_env_combine") \
    X(ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar") X(ARB_texture_env_dot3, "GL_ARB_texture_env_dot3") \
    X(ARB_vertex_program, "GL_ARB_vertex_program") X(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object") \
    X(ARB_shader_objects, "GL_ARB_shader_objects") X(ARB_vertex_shader, "GL_ARB_vertex_shader") \
    X(ARB_fragment_shader, "GL_ARB_fragment_shader") X(ARB_fragment_program, "GL_ARB_fragment_program") \
    X(EXT_abgr, "GL_EXT_abgr") X(EXT_bgra, "GL_EXT_bgra") X(EXT_blend_color, "GL_EXT_blend_color") \
    X(EXT_blend_func_separate, "GL_EXT_blend_func_separate") X(EXT_blend_logic_op, "GL_EXT_blend_logic_op") \
    X(EXT_blend_minmax, "GL_EXT_blend_minmax") X(EXT_blend_subtract, "GL_EXT_blend_subtract") \
    X(EXT_Cg_shader, "GL_EXT_Cg_shader") X(EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array") \
    X(EXT_copy_texture, "GL_EXT_copy_texture") X(EXT_draw_range_elements, "GL_EXT_draw_range_elements") \
    X(EXT_fog_coord, "GL_EXT_fog_coord") X(EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays") \
    X(EXT_multisample, "GL_EXT_multisample") X(EXT_packed_pixels, "GL_EXT_packed_pixels") \
    X(EXT_paletted_texture, "GL_EXT_paletted_texture") X(EXT_polygon_offset, "GL_EXT_polygon_offset") \
    X(EXT_rescale_normal, "GL_EXT_rescale_normal") X(EXT_secondary_color, "GL_EXT_secondary_color") \
    X(EXT_separate_specular_color, "GL_EXT_separate_specular_color") \
    X(EXT_shared_texture_palette, "GL_EXT_shared_texture_palette") X(EXT_stencil_wrap, "GL_EXT_stencil_wrap") \
    X(EXT_stencil_two_side, "GL_EXT_stencil_two_side") \
    X(EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc") \
    X(EXT_texture_cube_map, "GL_EXT_texture_cube_map") X(EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp") \
    X(EXT_texture_env_add, "GL_EXT_texture_env_add") X(EXT_texture_env_combine, "GL_EXT_texture_env_combine") \
    X(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
    X(EXT_texture_lod_bias, "GL_EXT_texture_lod_bias") X(EXT_texture_object, "GL_EXT_texture_object") \
    X(EXT_texture3D, "GL_EXT_texture3D") X(EXT_clip_volume_hint, "GL_EXT_clip_volume_hint") \
    X(HP_occlusion_test, "GL_HP_occlusion_test") X(IBM_rasterpos_clip, "GL_IBM_rasterpos_clip") \
    X(KTX_buffer_region, "GL_KTX_buffer_region") X(MESA_resize_buffers, "GL_MESA_resize_buffers") \
    X(NV_blend_square, "GL_NV_blend_square") X(NV_fog_distance, "GL_NV_fog_distance") \
    X(NV_light_max_exponent, "GL_NV_light_max_exponent") X(NV_register_combiners, "GL_NV_register_combiners") \
    X(NV_texgen_reflection, "GL_NV_texgen_reflection") X(NV_texture_env_combine4, "GL_NV_texture_env_combine4") \
    X(NV_vertex_array_range, "GL_NV_vertex_array_range") \
    X(NV_multisample_filter_hint, "GL_NV_multisample_filter_hint") X(NV_vertex_program, "GL_NV_vertex_program") \
    X(NV_fence, "GL_NV_fence") X(NV_occlusion_query, "GL_NV_occlusion_query") \
    X(NV_texture_rectangle, "GL_NV_texture_rectangle") X(ATI_texture_float, "GL_ATI_texture_float") \
    X(ATI_draw_buffers, "GL_ATI_draw_buffers") X(SGI_color_matrix, "GL_SGI_color_matrix") \
    X(SGIS_generate_mipmap, "GL_SGIS_generate_mipmap") X(SGIS_multisample, "GL_SGIS_multisample") \
    X(SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp") \
    X(SGIS_texture_color_mask, "GL_SGIS_texture_color_mask") X(SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp") \
    X(SGIS_texture_lod, "GL_SGIS_texture_lod") X(SGIX_depth_texture, "GL_SGIX_depth_texture") \
    X(SGIX_shadow, "GL_SGIX_shadow") X(SGIX_shadow_ambient, "GL_SGIX_shadow_ambient") \
    X(WIN_swap_hint, "GL_WIN_swap_hint") X(WGL_ARB_extensions_string, "WGL_ARB_extensions_string")

#define TABLETS_GLU_EXTENSION_FLAGS(X) \
    X(EXT_TEXTURE, "GLU_EXT_TEXTURE") X(EXT_object_space_tess, "GLU_EXT_object_space_tess") \
    X(EXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator")

// The window-system flags, read from glXQueryExtensionsString. The engine's flags map onto GLX thus:
//   multisampled pixel formats       -> GLX_ARB_multisample
//   swap-interval control            -> GLX_EXT_swap_control, else GLX_MESA_swap_control, else
//                                       GLX_SGI_swap_control (set only)
//   attribute-based format choice    -> GLX 1.3 framebuffer configurations (GLX_SGIX_fbconfig)
//   context creation by attributes   -> GLX_ARB_create_context (+ _profile)
//   off-screen buffers               -> GLX_SGIX_pbuffer
//   float pixel formats              -> GLX_ARB_fbconfig_float
//   the extension-string query       -> part of GLX itself (glXQueryExtensionsString); no flag
//   buffer regions                   -> nothing on GLX
//   presenting a part of a frame     -> GLX_MESA_copy_sub_buffer, else GLX_EXT_buffer_age
#define TABLETS_GLX_EXTENSION_FLAGS(X) \
    X(ARB_multisample, "GLX_ARB_multisample") X(EXT_swap_control, "GLX_EXT_swap_control") \
    X(MESA_swap_control, "GLX_MESA_swap_control") X(SGI_swap_control, "GLX_SGI_swap_control") \
    X(SGIX_fbconfig, "GLX_SGIX_fbconfig") X(ARB_create_context, "GLX_ARB_create_context") \
    X(ARB_create_context_profile, "GLX_ARB_create_context_profile") X(SGIX_pbuffer, "GLX_SGIX_pbuffer") \
    X(ARB_fbconfig_float, "GLX_ARB_fbconfig_float") X(ARB_get_proc_address, "GLX_ARB_get_proc_address") \
    X(MESA_copy_sub_buffer, "GLX_MESA_copy_sub_buffer") X(EXT_buffer_age, "GLX_EXT_buffer_age")

// The WGL flags, read from wglGetExtensionsStringARB on Windows. A name counts wherever it occurs in the
// text, as the drivers' lists have been written; the pbuffer probe carries a blank so that a longer name
// beginning with it does not count.
#define TABLETS_WGL_EXTENSION_FLAGS(X) \
    X(ARB_multisample, "WGL_ARB_multisample") X(EXT_swap_control, "WGL_EXT_swap_control") \
    X(ARB_buffer_region, "WGL_ARB_buffer_region") X(ARB_extensions_string, "WGL_ARB_extensions_string") \
    X(ARB_pbuffer, "WGL_ARB_pbuffer ") X(ARB_pixel_format, "WGL_ARB_pixel_format") \
    X(ATI_pixel_format_float, "WGL_ATI_pixel_format_float")
// clang-format on

#define TABLETS_EXTENSION_MEMBER(member, probe) bool member = false;

struct TGLExtensionTable {
    struct TGL {
        // OpenGL 1.0 is always set; 1.n when the minor version is at least n or the major at least 2.
        bool VERSION_1_0 = false, VERSION_1_1 = false, VERSION_1_2 = false, VERSION_1_3 = false,
             VERSION_1_4 = false, VERSION_1_5 = false;
        TABLETS_GL_EXTENSION_FLAGS(TABLETS_EXTENSION_MEMBER)
    } gl;
    struct TGLU {
        // GLU 1.1 is always set; 1.2 and 1.3 by the same rule as OpenGL.
        bool VERSION_1_1 = false, VERSION_1_2 = false, VERSION_1_3 = false;
        TABLETS_GLU_EXTENSION_FLAGS(TABLETS_EXTENSION_MEMBER)
    } glu;
    struct TGLX {
        TABLETS_GLX_EXTENSION_FLAGS(TABLETS_EXTENSION_MEMBER)
    } glx;
    struct TWGL {
        TABLETS_WGL_EXTENSION_FLAGS(TABLETS_EXTENSION_MEMBER)
    } wgl;
};

#undef TABLETS_EXTENSION_MEMBER

// The process-wide table, as last filled.
const TGLExtensionTable& GLExtensions();

// A flag by its full name: "GL_VERSION_1_2", "GL_ARB_multitexture", "GL_EXT_stencil_two_side",
// "GLU_VERSION_1_3", "GLU_EXT_TEXTURE", "GLX_EXT_swap_control", "WGL_ARB_pbuffer". False for names the
// table does not hold.
bool GLExtensionSupported(const std::string& name);

struct TGLVersion {
    int major = 0;
    int minor = 0;
    bool operator==(const TGLVersion&) const = default;
};
// The first "." must have a digit on each side; major is the run of digits before it, minor the run
// after it; anything else gives 0.0.
TGLVersion ParseGLVersion(const char* text);

// True when `name` is one of the blank-separated names of `text`, wherever it stands: a name that merely
// ends or begins with it (WGL_ARB_multisample, GLX_EXT_swap_control_tear) is another extension.
bool ExtensionListed(const char* text, const char* name);

// Reads the OpenGL and GLU version and extension flags from the current context.
void ReadGLImplementationFlags();
// Reads the window-system flags from its extension text (nullptr counts as empty): the GLX flags from
// glXQueryExtensionsString, the WGL flags from wglGetExtensionsStringARB (each family's names are found
// only in its own system's text).
void ReadWindowSystemFlags(const char* text);

// The activation step of a context: when `pixelFormat` differs from the one the table was filled for,
// read GL_VENDOR; on a new vendor look the later entry points up again and read everything, else read
// only the window-system flags; then remember the pixel format. `windowSystemExtensions` is asked
// only when it is needed.
template <typename F> void RefreshGLExtensions(long pixelFormat, F&& windowSystemExtensions);
// The next RefreshGLExtensions reads again whatever the pixel format (a context was created).
void ForgetGLExtensionsPixelFormat();

// ---- implementation of the template
bool GLExtensionsFilledFor(long pixelFormat);
// Reads GL_VENDOR; true when it differs from the remembered one (which it then becomes).
bool GLVendorChanged();
void SetGLExtensionsPixelFormat(long pixelFormat);

template <typename F> void RefreshGLExtensions(long pixelFormat, F&& windowSystemExtensions) {
    if (GLExtensionsFilledFor(pixelFormat)) return;
    if (GLVendorChanged()) ReadGLImplementationFlags();
    ReadWindowSystemFlags(windowSystemExtensions());
    SetGLExtensionsPixelFormat(pixelFormat);
}
