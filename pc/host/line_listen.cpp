// listen: lines, which wait for their one caller. At boot the socket only
// listens, so that a port that cannot be had is a bad machine setting at
// once, as for any other line; the wait for the caller comes when the
// program answers the port, once it has read and checked what it needs.
// A program with a bad configuration says so at once instead of after a
// caller has come, or never while nobody comes.
#include <unistd.h>

#include <cassert>
#include <optional>
#include <string>

#include "pc/core_internal.h"
#include "pc/host/line_fd.h"
#include "pc/line_spec.h"

namespace pc {

namespace {

struct Waiting {
  int listener = -1;
  LineSpec spec;
};
Waiting g_waiting[4];

void forget_waiting(Waiting& w) {
  if (w.listener >= 0) ::close(w.listener);
  w = Waiting{};
}

}  // namespace

std::unique_ptr<Line> open_boot_line(int index, const std::string& text, std::string& error) {
  assert(index >= 0 && index < 4);
  forget_waiting(g_waiting[index]);
  std::optional<LineSpec> spec = parse_line_spec(text);
  if (!spec || spec->kind != LineSpec::Kind::kListen) return open_host_line(text, error);
  error.clear();
  int listener = open_listener(*spec, error);
  if (listener < 0) return nullptr;
  g_waiting[index] = Waiting{listener, *spec};
  return nullptr;
}

bool line_waits_for_answer(int index) { return index >= 0 && index < 4 && g_waiting[index].listener >= 0; }

std::string answer_line(int com) {
  if (com < 1 || com > 4) return "no such port";
  // The line waits from boot on: a program whose first platform call this
  // is must find it waiting, not the nothing of a machine not yet booted.
  boot_once();
  Waiting& w = g_waiting[com - 1];
  if (w.listener < 0) return "";
  // A line the program was handed meanwhile (pc::use_line_handle) does
  // not come here: the setting's line takes precedence there.
  assert(!com_line(com - 1));
  std::string error;
  int listener = w.listener;
  LineSpec spec = w.spec;
  w = Waiting{};
  std::unique_ptr<Line> line = accept_listen_line(listener, spec, error);
  if (!line) return error;
  attach_com_line(com - 1, with_line_options(std::move(line), spec));
  return "";
}

}  // namespace pc
