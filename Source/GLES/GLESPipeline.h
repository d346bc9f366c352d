// The engine's OpenGL 1.1 subset realised on shaders and buffer objects, below the entry-point table.
//
// A TGLESPipeline belongs to one native context that offers only the programmable pipeline (an OpenGL
// 3.3 core context on the desktop, and the same calls exist in OpenGL ES 3.0 and WebGL 2). While that
// context is current its table is the active one: the engine above issues the calls it always issues
// (current attributes, immediate blocks, matrix stacks, lights and materials, texture environments,
// display lists, attribute stacks, queries) and the pipeline keeps that state itself, drawing each
// immediate block, client-array draw or list draw from a buffer object with its own GLSL ES 3.00
// shaders that compute what the fixed-function pipeline computes: lighting per vertex, texture
// environments, alpha test and fog per fragment. Blending, depth, culling, polygon offset, scissor and the
// masks go to the driver as they are, applied before the draw that needs them. Textures are the driver's
// own objects; mipmaps come from the driver, GLU's scaling and mipmap building from the pipeline.
//
// Selection mode has no driver here: a selection pass is answered on the CPU, each primitive clipped to the
// pick volume, with hit records in the format OpenGL writes.
#pragma once

#include "Source/OpenGLEntryPoints.h"

#include <memory>

class TGLESState;

class TGLESPipeline {
public:
    // Made with its context current: compiles the shaders and makes the buffers. Raises EGLContext when
    // the driver lacks what the pipeline draws with (the message tells what).
    TGLESPipeline();
    // The context's objects go with the context itself (the platform destroys it right after): nothing
    // is deleted here, so this may run with no context current.
    ~TGLESPipeline();
    TGLESPipeline(const TGLESPipeline&) = delete;
    TGLESPipeline& operator=(const TGLESPipeline&) = delete;

    // The table the engine calls through while the pipeline's context is current.
    TGLEntryPoints& Table();

    // Draws made to the driver since the pipeline was made (tests and benchmarks read it).
    long DrawCalls() const;

private:
    friend void ActivateGLESPipeline(TGLESPipeline* pipeline);
    std::unique_ptr<TGLESState> state_;
};

// Whether the running driver has every entry point the pipeline needs, looked up by name.
bool GLESPipelineEntryPointsFound();

// Makes `pipeline`'s table the active one (its context was just made current), or with nullptr takes any
// pipeline's table away again (a context without one was made current, or the pipeline's context is
// released), putting back the table that was active below it.
void ActivateGLESPipeline(TGLESPipeline* pipeline);
