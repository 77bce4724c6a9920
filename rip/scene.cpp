// RIP_READ_SCENE: a file of RIP output played through the emulator as if
// it had arrived in the stream.
//
// The file name comes from the RIP stream, that is from whoever writes to
// the caller's line: it could name any file of the sysop's machine. A
// scene name is therefore held to the rule of icon names, a name with a
// drive or directory part or a ".." is refused, and it must end in ".RIP"
// (in either case, as DOS names go): the door's directory also holds the
// players' file and the question files, which are no scenes to play.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

// A scene may read scenes, and a scene that reads itself would never end:
// the nesting stops at this depth. A scene that reads itself twice would
// still be played 2^8 times, and three times 3^8: the files played under
// one RIP_READ_SCENE of the stream are counted too.
constexpr int kMaxSceneDepth = 8;
constexpr int kMaxScenesPerRead = 32;

bool is_scene_name(const char* name) {
  if (!pc::is_plain_name(name)) return false;
  size_t n = std::strlen(name);
  if (n < 5) return false;  // a name before the extension
  const char* ext = name + n - 4;
  return ext[0] == '.' && std::toupper(static_cast<unsigned char>(ext[1])) == 'R' &&
         std::toupper(static_cast<unsigned char>(ext[2])) == 'I' &&
         std::toupper(static_cast<unsigned char>(ext[3])) == 'P';
}

}  // namespace

void RIPEMULATORCLASS::RIP_READ_SCENE(const char* p) {
  // The played file's own commands overwrite the command buffer that holds
  // the name.
  char name[kRipCommandSize];
  std::strncpy(name, p + 8, sizeof name - 1);
  name[sizeof name - 1] = '\0';

  line_.Leave(true);
  drawing_.saved_pos_x = pc::getx();
  drawing_.saved_pos_y = pc::gety();
  UseTextViewport();

  if (scene_depth_ == 0) scenes_played_ = 0;
  if (!is_scene_name(name) || scene_depth_ >= kMaxSceneDepth || scenes_played_ >= kMaxScenesPerRead) return;
  std::FILE* f = pc::fopen(name, "rb");
  if (!f) return;
  ++scenes_played_;
  ++scene_depth_;
  EMULATORCLASS* terminal = this;
  for (int c; (c = std::fgetc(f)) != EOF;) terminal->Putc(static_cast<unsigned char>(c));
  --scene_depth_;
  std::fclose(f);
}
