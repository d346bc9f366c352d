// The engine core's hot paths: vector transform, matrix product, both inverses, and rebuilding the
// world transforms of a 50-object tree after one position change. The reference (scalar) and packed
// paths run side by side; argument 0 is the reference path, 1 the packed one.
#include "Source/GLScene.h"
#include "Source/VectorGeometry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const TMatrix4x4 someMatrix = [] {
    TMatrix4x4 m = vg::scalar::Multiply(vg::RotationMatrix({0.3f, 1, 0.2f}, 0.7f),
                                        TMatrix4x4{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}});
    m[3] = {1, -2, 3, 1};
    return m;
}();

// Selects the path for the run and labels it.
void UsePath(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    vg::UsePacked(packed);
    state.SetLabel(vg::UsingPacked() ? "packed" : "scalar");
}

void Transform(benchmark::State& state) {
    UsePath(state);
    THomogVec4 v{0.1f, 0.2f, 0.3f, 1};
    for (auto _ : state) {
        benchmark::DoNotOptimize(v = vg::Transform(v, someMatrix));
        v.w = 1;
    }
}
BENCHMARK(Transform)->Arg(0)->Arg(1);

void Multiply(benchmark::State& state) {
    UsePath(state);
    TMatrix4x4 m = someMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m = vg::Multiply(m, someMatrix));
        m[3] = {1, 2, 3, 1};
        m[0] = {1, 0, 0, 0};
    }
}
BENCHMARK(Multiply)->Arg(0)->Arg(1);

void RigidInverse(benchmark::State& state) {
    TMatrix4x4 m = someMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(vg::RigidInverse(m));
    }
}
BENCHMARK(RigidInverse);

void GeneralInverse(benchmark::State& state) {
    TMatrix4x4 m = someMatrix;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(vg::GeneralInverse(m));
    }
}
BENCHMARK(GeneralInverse);

// A scene like the showcase's: one group holding 7 panels of 6 tilted, placed objects each, with the
// panels turned and placed too: 50 objects below the scene's root.
struct TTree {
    TComponent form{nullptr};
    TGLScene* scene = new TGLScene(&form);
    TGLBaseSceneObject* top = nullptr;
    std::vector<TGLBaseSceneObject*> objects;

    TTree() {
        top = Add(&scene->Objects());
        for (int p = 0; p < 7; ++p) {
            TGLBaseSceneObject* panel = Add(top);
            panel->SetTurnAngle(static_cast<float>(p * 25 - 75));
            panel->Position().SetPoint(static_cast<float>(p) - 3, 2, 0.5f);
            for (int k = 0; k < 6; ++k) {
                TGLBaseSceneObject* tablet = Add(panel);
                tablet->Position().SetPoint(static_cast<float>(k % 3) * 1.1f - 1.1f, k < 3 ? 0.55f : -0.55f,
                                            2);
                tablet->SetPitchAngle(5);
            }
        }
    }
    TGLBaseSceneObject* Add(TGLBaseSceneObject* parent) {
        auto* object = new TGLSceneObject(&form);
        parent->AppendChild(object);
        objects.push_back(object);
        return object;
    }
};

// One position change at the top, then every world transform is asked for, as a frame would.
void TreeWorldRebuild(benchmark::State& state) {
    UsePath(state);
    TTree tree;
    float x = 0;
    for (auto _ : state) {
        tree.top->Position().SetX(x = 1 - x);
        for (TGLBaseSceneObject* o : tree.objects)
            benchmark::DoNotOptimize(o->WorldTransform());
    }
    state.counters["objects"] = static_cast<double>(tree.objects.size());
}
BENCHMARK(TreeWorldRebuild)->Arg(0)->Arg(1);

// The same, also rebuilding every inverse world transform (the unscaled, rigid path).
void TreeWorldAndInverseRebuild(benchmark::State& state) {
    UsePath(state);
    TTree tree;
    float x = 0;
    for (auto _ : state) {
        tree.top->Position().SetX(x = 1 - x);
        for (TGLBaseSceneObject* o : tree.objects) {
            benchmark::DoNotOptimize(o->WorldTransform());
            benchmark::DoNotOptimize(o->InverseWorldTransform());
        }
    }
}
BENCHMARK(TreeWorldAndInverseRebuild)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
