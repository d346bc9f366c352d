// The process-wide random generator: one sequence shared by the whole program, seeded from the clock
// on request, answering uniform integers below a bound and uniform floats in [0, 1).
#pragma once

#include <cstdint>

// Seeds the generator from the clock, so each run gets another sequence.
void Randomize();
// Seeds the generator with a fixed value, so a sequence can be replayed (tests).
void RandSeed(std::uint64_t seed);
// A uniform integer in 0 .. n - 1; 0 when n is 0 or negative (there is no such range to draw from).
std::int32_t Random(std::int32_t n);
// A uniform float in [0, 1): never 1.
double Random();
