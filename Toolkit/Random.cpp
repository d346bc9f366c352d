// The process-wide random generator. One engine behind a lock: the main thread is its usual caller, but
// nothing stops a worker from drawing too, and the sequence must not tear.
#include "Toolkit/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// Until Randomize or RandSeed is called, a run replays the same sequence, as an unseeded generator does.
std::mt19937_64& Engine() {
    static std::mt19937_64 engine(0);
    return engine;
}

} // namespace

void Randomize() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    RandSeed(static_cast<std::uint64_t>(ticks));
}

void RandSeed(std::uint64_t seed) {
    std::lock_guard<std::mutex> guard(Lock());
    Engine().seed(seed);
}

std::int32_t Random(std::int32_t n) {
    if (n <= 0) return 0;
    std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
    std::lock_guard<std::mutex> guard(Lock());
    return pick(Engine());
}

double Random() {
    std::uint64_t bits;
    {
        std::lock_guard<std::mutex> guard(Lock());
        bits = Engine()();
    }
    // The top 53 bits scaled by 2^-53: every value is exact and strictly below 1 (a canonical-float
    // helper may round up to 1 on some libraries).
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}
