// A program run on a real (not test) machine for the snapshot test: it
// draws, asks for a snapshot with SIGUSR1, reports whether the file came,
// then draws over it and exits, which must write the file again.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc/graphics.h"
#include "pc/pc.h"

int main() {
  int d = pc::EGA, m = pc::EGAHI;
  pc::initgraph(&d, &m, "");
  pc::setfillstyle(pc::SOLID_FILL, pc::LIGHTRED);
  pc::bar(0, 0, 639, 349);
  const char* path = getenv("PC_SNAPSHOT");
  ::kill(::getpid(), SIGUSR1);
  pc::idle();  // the next service point takes the picture
  struct stat st;
  std::FILE* status = std::fopen(getenv("SNAPSHOT_STATUS"), "w");
  std::fprintf(status, "%d\n", ::stat(path, &st) == 0 && st.st_size > 0);
  std::fclose(status);
  pc::setfillstyle(pc::SOLID_FILL, pc::GREEN);
  pc::bar(0, 0, 639, 349);
  pc::exit(0);
}
