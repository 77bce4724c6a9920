// The bulletin as a picture, as a caller's terminal shows it: 80 columns
// by 25 rows of code page 437 glyphs (the VGA's 9 by 16 dots) in the 16
// colours, drawn by libansilove, the ANSI art scene's own renderer.
#ifndef QUORBIT_LEAGUE_PICTURE_H
#define QUORBIT_LEAGUE_PICTURE_H

#include <string>
#include <string_view>

constexpr int kPictureColumns = 80;
constexpr int kPictureRows = 25;

// The PNG file's bytes for an ANSI screen; false with `error` when the
// renderer fails.
bool render_picture(std::string_view screen, std::string& png, std::string& error);

#endif  // QUORBIT_LEAGUE_PICTURE_H
