// A scene that counts the change reports reaching it, the ones it would pass on to its buffers.
#pragma once

#include "Source/GLScene.h"

class TCountingScene : public TGLScene {
    TABLETS_CLASS(TCountingScene)
public:
    using TGLScene::TGLScene;
    int reports = 0;
    void ReportChange(TObject* sender) override {
        if (!IsUpdating()) ++reports;
        TGLScene::ReportChange(sender);
    }
};
