// The engine's start-up work, run once before the application object is made.
#pragma once

// Masks floating-point exceptions (drivers may raise them) and does the engine's other one-time
// set-up. Safe to call more than once.
void EngineStartup();
