/*
 * Draws the banner strip offscreen. It loads the embedded front panel, allocates a back buffer and
 * lets a CBannerObject, laid out as the editor lays it out, undraw and then draw the text. Then it
 * copies the banner's rectangle out row by row. If either pixbuf fails, the picture stays 0×0.
 */
#include "banner_render.h"

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "kd19_resources.h"
#include "panel_controls.h"

BannerPicture render_banner(const std::string& text) {
  BannerPicture out;
  AFX_engine engine;
  AFX_font_engine font(&engine);
  afx_pixbuf* panel = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_front_panel, kd19_img_front_panel_len, 0);
  afx_pixbuf* back = AFX_engine::afx_pixbuf_new_with_allocation(kd19_back_buffer_width, kd19_back_buffer_height, 0);
  if (panel == nullptr || back == nullptr) return out;
  const kd19_banner_layout& l = kd19_banner_settings;
  {
    CBannerObject banner(&engine, &font);
    kd19_apply_banner_layout(banner, panel, 0);
    banner.set_text(text.c_str());
    banner.undraw_banner(back);
    banner.draw_banner(back);
  }
  out.width = l.size_x;
  out.height = l.size_y;
  for (int y = l.pos_y; y < l.pos_y + l.size_y; ++y)
    for (int x = l.pos_x; x < l.pos_x + l.size_x; ++x) {
      // Pixels are 4 bytes each and rows are rowstride bytes apart; bytes 0 to 2 are packed as
      // red, green and blue.
      const unsigned char* p = back->data + y * back->rowstride + 4 * x;
      out.rgb.push_back((static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2]);
    }
  AFX_engine::afx_pixbuf_destroy_with_allocation(back);
  AFX_engine::afx_pixbuf_destroy(panel);
  return out;
}
