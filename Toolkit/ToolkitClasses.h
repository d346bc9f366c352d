// The streamable classes of the windowing toolkit: fonts, controls, forms and the button.
#pragma once

// Registers them (and the base classes) with the class registry; later calls do nothing.
void RegisterToolkitClasses();
