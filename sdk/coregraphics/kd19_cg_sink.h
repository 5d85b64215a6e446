// A CoreGraphics context that draws into something other than memory: the
// drawing surface of a window system's view. The sink receives each image
// drawn, as the image holds it (RGBA bytes, alpha premultiplied, first row
// first), and the rectangle it covers in the sink's own coordinates (the
// context's transform applied); first_row_at_max_y says whether the image's
// first row lies along the rectangle's largest y or its smallest.
#pragma once

#include "standin/CoreGraphics.h"

struct kd19_cg_sink {
  void (*draw_image)(void* user, const unsigned char* rgba, int width, int height, int rowstride, CGRect rect,
                     bool first_row_at_max_y);
  void* user;
};

// The context starts with the identity transform: user space = sink space.
CGContextRef kd19_cg_context_create_with_sink(const kd19_cg_sink& sink);
