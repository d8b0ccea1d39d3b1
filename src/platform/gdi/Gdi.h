// The drawing services the engine and the controls use, in one include:
// surfaces (DIB sections), device contexts, blits and AlphaBlend, regions,
// solid fills, lines, DrawEdge, and the QImage view for text and Qt drawing.
#pragma once

#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/Geometry.h"
#include "platform/gdi/QtView.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/Surface.h"
