// Whether a standard stream is an interactive terminal.
#include <unistd.h>

#include "pc/pc.h"

namespace pc {

bool is_terminal(FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

}  // namespace pc
