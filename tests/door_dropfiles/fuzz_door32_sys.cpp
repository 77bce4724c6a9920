// Any bytes as DOOR32.SYS: the reader fills the record or ends with code
// 1, never reads past a buffer, never leaves its file open. COM1 has a
// line of its own here, so no handle a fuzzed file names is ever taken.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/line.h"
#include "pc/testing.h"
#include "tests/door_dropfiles/config_run.h"

namespace {

char g_dir[] = "/tmp/qbfuzz32XXXXXX";

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

const std::string& work_dir() {
  static const std::string dir = [] {
    if (!mkdtemp(g_dir)) std::abort();
    if (::mkdir((std::string(g_dir) + "/NODE1").c_str(), 0755) != 0) std::abort();
    std::atexit(remove_work_dir);
    FILE* f = std::fopen((std::string(g_dir) + "/DOOR.CFG").c_str(), "wb");
    if (!f) std::abort();
    std::fputs("DOOR32\r\nC:\\NODE1\r\n\r\nSam Sysop\r\n0\r\n0\r\nFULLRIP\r\n", f);
    std::fclose(f);
    return std::string(g_dir);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen((work_dir() + "/NODE1/DOOR32.SYS").c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  door_files::fresh_session(work_dir());
  pc::testing::attach_caller(1);
  pc::Line* before = pc::com_line(0);
  int code = door_files::run_load_config({"C:\\DOOR.CFG"});
  if (code != -1 && code != 1) std::abort();
  if (gfile) std::abort();
  if (pc::com_line(0) != before) std::abort();  // the port's own line stays
  for (const char* text : {OxUserName, OxAlias, OxBBSName})
    if (std::strlen(text) > 80) std::abort();
  return 0;
}
