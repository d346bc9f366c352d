// The engine's start-up work, run once before the application object is made.
#pragma once

// Masks floating-point exceptions (drivers may raise them) and does the engine's other one-time
// set-up. Safe to call more than once.
void EngineStartup();

// A step of a platform library's own start-up work (registering the classes it defines). The platform
// adds its steps before main runs; EngineStartup runs them, in the order added, after the core's work.
using TEngineStartupStep = void (*)();
void AddEngineStartupStep(TEngineStartupStep step);
