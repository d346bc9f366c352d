// Registered message ids on Linux: the process's own table, from 0xC000 up as on Windows.
#include "Toolkit/MessageLoop.h"

#include <map>
#include <mutex>

std::uint32_t RegisterMessage(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::uint32_t> ids;
    std::lock_guard lock(mutex);
    auto [it, added] = ids.try_emplace(name, 0xC000 + static_cast<std::uint32_t>(ids.size()));
    return it->second;
}
