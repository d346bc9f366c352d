// A test fixture: an application over the headless window system, and small controls that tell what
// happened to them.
#pragma once

#include "Toolkit/Forms.h"
#include "Toolkit/Null/NullWindowSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class NullToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<TNullWindowSystem>(TSize{1280, 1024});
        ws = backend.get();
        app = std::make_unique<TApplication>();
        app->Initialize(std::move(backend));
    }
    void TearDown() override { app.reset(); }

    TWindowEvent Event(TWindowEventKind kind, TWindowHandle window, int x = 0, int y = 0) {
        TWindowEvent e;
        e.Kind = kind;
        e.Window = window;
        e.X = x;
        e.Y = y;
        return e;
    }

    std::unique_ptr<TApplication> app;
    TNullWindowSystem* ws = nullptr;
};

// A windowed control that keeps a journal of its paints, sizes and window steps.
class TProbe : public TCustomControl {
    TABLETS_CLASS(TProbe)
public:
    using TCustomControl::TCustomControl;
    std::vector<std::string>* journal = nullptr;
    int paints = 0;
    bool erase = true;
    std::function<void()> onPaint;

    void Note(const std::string& what) {
        if (journal != nullptr) journal->push_back(Name() + "." + what);
    }

protected:
    void Paint() override {
        ++paints;
        Note("Paint");
        if (onPaint) onPaint();
    }
    bool EraseBackground() override { return erase; }
    void Resize(std::int32_t w, std::int32_t h) override {
        Note("Resize " + std::to_string(w) + "x" + std::to_string(h));
        TCustomControl::Resize(w, h);
    }
};
