// The materials and textures unit: colours, face properties and materials; textures; the texture images
// that supply their pixels. What other code includes.
#pragma once

#include "Source/GLMaterials.h"
#include "Source/GLTextures.h"
