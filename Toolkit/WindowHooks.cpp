// Window-destruction hooks.
#include "Toolkit/WindowHooks.h"

#include <utility>
#include <vector>

namespace {
struct THookEntry {
    int id;
    TWindowDestroyHook hook;
};
std::vector<THookEntry>& Hooks() {
    static std::vector<THookEntry> hooks;
    return hooks;
}
int nextHookId = 1;
} // namespace

int AddWindowDestroyHook(TWindowDestroyHook hook) {
    Hooks().push_back({nextHookId, std::move(hook)});
    return nextHookId++;
}

void RemoveWindowDestroyHook(int id) {
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->id == id) {
            hooks.erase(it);
            return;
        }
}

void NotifyWindowDestroying(TWindowHandle window) {
    // A hook may remove itself (or others) while it runs: walk a copy and skip removed ones.
    const std::vector<THookEntry> snapshot = Hooks();
    for (const auto& entry : snapshot) {
        bool stillThere = false;
        for (const auto& e : Hooks()) stillThere |= e.id == entry.id;
        if (stillThere) entry.hook(window);
    }
}
