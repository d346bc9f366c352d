// The viewer's platform questions answered on X11: GLX on the toolkit's display, the visual fixed at the
// window's creation.
#include "Source/Platform/GLPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Source/Platform/GLX/GLXContext.h"
#include "Toolkit/X11/X11Display.h"

bool GLPlatformHasWindows() {
    return X11Display() != nullptr;
}

bool OpenGLAvailableOnPlatform() {
    return OpenGLAvailableOnDisplay();
}

std::optional<TSize> ContextDrawableSize(TGLContext& context) {
    if (auto* glx = dynamic_cast<TGLXContext*>(&context)) return glx->DrawableSize();
    return std::nullopt;
}

void PrepareGLWindow(TGLContext& context, TCreateParams& params) {
    params.VisualId = context.ChooseVisualID();
    params.Depth = 0;
    if (params.VisualId == 0 || X11Display() == nullptr) return;
    XVisualInfo templ{};
    templ.visualid = params.VisualId;
    int count = 0;
    if (XVisualInfo* info = XGetVisualInfo(X11Display(), VisualIDMask, &templ, &count)) {
        params.Depth = static_cast<unsigned>(info->depth);
        XFree(info);
    }
}
