// Helpers for the scene tests: the stub platform context registered or made current for a test, a buffer
// on it looking at the origin, and readers for the values of recorded calls.
#pragma once

#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/OpenGLRecording.h"
#include "tests/Source/CoreTestHelpers.h"
#include "tests/Source/StubGLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Makes the stub the context class the manager hands out, for the helper's lifetime.
using TStubContextClass = TStubContext::TRegistration;

// A created stub context, current for the helper's lifetime.
class TCurrentStubContext {
public:
    TCurrentStubContext() {
        context.CreateOnDevice(1);
        context.MakeCurrent();
    }
    ~TCurrentStubContext() { context.DoneCurrent(); }
    TCurrentStubContext(const TCurrentStubContext&) = delete;
    TCurrentStubContext& operator=(const TCurrentStubContext&) = delete;
    TStubContext context;
};

// A buffer on a stub context, 640 x 480, looking through a camera at (0, 0, -2) aimed at a dummy cube at
// the origin, with an empty log.
class StubBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = scene.Objects().AddNewChild<TGLDummyCube>();
        camera = scene.Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -2);
        camera->SetTargetObject(target);
        buffer.SetSize(640, 480);
        buffer.CreateContextOn(1);
        buffer.SetCamera(camera);
        rec.Clear();
    }
    void TearDown() override { buffer.DestroyContext(); }

    TGLRecordingTable rec;
    TStubContextClass stub;
    TComponent form{nullptr};
    TGLScene scene{&form};
    TGLDummyCube* target = nullptr;
    TGLCamera* camera = nullptr;
    TGLSceneBuffer buffer{nullptr};
};

// The scalar arguments of a recorded call, in order (array arguments contribute nothing).
inline std::vector<double> ScalarArgs(const TGLCall& call) {
    std::vector<double> values;
    for (const TGLArg& arg : call.args)
        if (arg.values.empty() && arg.bytes.empty()) values.push_back(arg.value);
    return values;
}

// The values of the last array argument of a recorded call, as a homogeneous vector (missing parts 0).
inline THomogVec4 ArrayArg(const TGLCall& call) {
    THomogVec4 v{};
    for (const TGLArg& arg : call.args)
        if (!arg.values.empty())
            for (std::size_t i = 0; i < arg.values.size() && i < 4; ++i)
                v[static_cast<int>(i)] = static_cast<float>(arg.values[i]);
    return v;
}

// The 16 floats of a matrix argument (glMultMatrixf, glLoadMatrixf) as a matrix.
inline TMatrix4x4 MatrixArg(const TGLCall& call) {
    TMatrix4x4 m = IdentityHmgMatrix;
    for (const TGLArg& arg : call.args)
        if (arg.values.size() == 16)
            for (int i = 0; i < 16; ++i)
                m[i / 4][i % 4] = static_cast<float>(arg.values[static_cast<std::size_t>(i)]);
    return m;
}
