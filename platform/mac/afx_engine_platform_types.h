// Types of AFX_engine's macOS section. Included by AFX_engine.h before the class body.
#pragma once

#include "kd19_CoreGraphics.h"
#include "afx_pixmap.h"
