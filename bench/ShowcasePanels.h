// The showcase's four tilted panels of nine tablets (1 x 1 x 0.1 cubes), as the built-in content places
// them, for the benchmarks that build the scene's shape without loading the content.
#pragma once

#include "Source/GLObjects.h"

#include <vector>

// Adds the panels under `parent` and returns the 36 tablets, panel by panel, row by row.
inline std::vector<TGLCube*> AddShowcasePanels(TGLBaseSceneObject& parent) {
    struct TPanel {
        THomogVec4 direction, position;
    };
    const TPanel panels[] = {{{0.42261827f, 0, 0.90630776f, 0}, {1.5f, 2, 0.5f, 1}},
                             {{-0.42261827f, 0, 0.9063078f, 0}, {-1.5f, 2, 0.5f, 1}},
                             {{0.5f, 0, 0.8660254f, 0}, {2, -2, 0.5f, 1}},
                             {{-0.5f, 0, 0.8660254f, 0}, {-2, -2, 0.5f, 1}}};
    const float grid[3] = {1.1f, 0, -1.1f};
    std::vector<TGLCube*> tablets;
    for (const TPanel& p : panels) {
        auto* panel = parent.AddNewChild<TGLDummyCube>();
        panel->Direction().SetRaw(p.direction);
        panel->Position().SetPoint(p.position.x, p.position.y, p.position.z);
        for (int k = 0; k < 9; ++k) {
            auto* tablet = panel->AddNewChild<TGLCube>();
            tablet->Position().SetPoint(grid[k % 3], grid[k / 3], 2);
            tablet->SetCubeDepth(0.1f);
            tablets.push_back(tablet);
        }
    }
    return tablets;
}
