// The materials and textures unit: colours, face properties and materials; textures; the texture images
// that supply their pixels (the 32-bit bitmaps they pass through live in GLGraphics.h). What other code
// includes.
#pragma once

#include "Source/GLMaterials.h"
#include "Source/GLTextureImages.h"
#include "Source/GLTextures.h"
