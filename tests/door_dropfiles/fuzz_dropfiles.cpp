// Feeds one input to every reader: as each BBS type's drop file (both
// PCBoard files at once) and as the configuration file itself. Whatever the
// bytes, a reader either fills the record or ends with code 1; it never
// reads past a buffer or leaves its file open.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/testing.h"
#include "tests/door_dropfiles/config_run.h"

namespace {

char g_dir[] = "/tmp/qbfuzzXXXXXX";

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

std::string work_dir() {
  static const bool made = [] {
    if (!mkdtemp(g_dir)) std::abort();
    if (::mkdir((std::string(g_dir) + "/NODE1").c_str(), 0755) != 0) std::abort();
    std::atexit(remove_work_dir);
    return true;
  }();
  (void)made;
  return g_dir;
}

void write(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen((work_dir() + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void write(const std::string& name, const std::string& text) {
  write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void run_load_config() {
  door_files::fresh_session(work_dir());
  int code = door_files::run_load_config({"C:\\DOOR.CFG"});
  if (code != -1 && code != 1) std::abort();
  if (gfile) std::abort();
}

struct Type {
  const char* name;
  const char* files[2];
};

constexpr Type kTypes[] = {
    {"GAP", {"DOOR.SYS"}},          {"PCB", {"PCBOARD.SYS", "USERS"}}, {"SF", {"SFDOORS.DAT"}},
    {"RBBS", {"DORINFO1.DEF"}},     {"WC", {"CALLINFO.BBS"}},         {"TRIBBS", {"TRIBBS.SYS"}},
    {"WWIV", {"CHAIN.TXT"}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const Type& t : kTypes) {
    for (const char* f : t.files)
      if (f) write(std::string("NODE1/") + f, data, size);
    write("DOOR.CFG", std::string(t.name) + "\r\nC:\\NODE1\r\nBBS\r\nSysop\r\n0\r\n0\r\nANSI\r\n");
    run_load_config();
  }
  // The configuration itself; its line 2 may name any directory, where the
  // drop file may or may not be.
  write("DOOR.CFG", data, size);
  run_load_config();
  return 0;
}
