#include "league/picture.h"

#include <ansilove.h>
#include <sys/mman.h>

#include <cstdio>
#include <vector>

bool render_picture(std::string_view screen, std::string& png, std::string& error) {
  // A blank at the start of the last row: the renderer draws as many rows
  // as the screen reaches, and a terminal shows all 25.
  char last_row[16];
  std::snprintf(last_row, sizeof last_row, "\x1b[0m\x1b[%d;1H ", kPictureRows);
  std::vector<uint8_t> bytes(screen.begin(), screen.end());
  bytes.insert(bytes.end(), last_row, last_row + std::char_traits<char>::length(last_row));

  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) {
    error = "the picture's renderer (libansilove) cannot start";
    return false;
  }
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 9;  // the VGA's ninth column of dots, as DOS terminals showed the line-drawing glyphs
  options.columns = kPictureColumns;
  ctx.buffer = bytes.data();
  ctx.length = bytes.size();
  ctx.maplen = 0;
  bool ok = ansilove_ansi(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0;
  if (ok)
    png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
  else
    error = std::string("the picture's renderer (libansilove) failed: ") + ansilove_error(&ctx);
  ctx.buffer = static_cast<uint8_t*>(MAP_FAILED);  // what ansilove_clean takes for nothing mapped
  ansilove_clean(&ctx);
  return ok;
}
