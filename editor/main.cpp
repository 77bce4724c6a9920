#include <cstdio>

#include "editor/editor.h"
#include "editor/tools.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  // The editor talks on the host's own terminal, not on a local PC screen.
  pc::console_program();
  int status = run_tool(argc, argv, stdout, stderr);
  if (status >= 0) pc::exit(status);
  editor_colour = pc::is_terminal(stdout);
  editor_utf8_input = pc::is_utf8_terminal(stdin);
  editor_utf8_output = pc::is_utf8_terminal(stdout);
  quoredit_main();
}
