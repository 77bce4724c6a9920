// The question text parser on any bytes: it must not crash or overrun, and
// whatever it accepts must come back unchanged through the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/question_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<questions_struct> records, again;
  std::string error;
  if (!parse_question_text(text, records, error)) {
    if (error.rfind("line ", 0) != 0 || !records.empty()) std::abort();
    return 0;
  }
  std::vector<std::string> problems;
  std::string formatted = format_question_text(records, problems);
  if (!problems.empty()) std::abort();
  if (!parse_question_text(formatted, again, error) || again.size() != records.size()) std::abort();
  for (size_t i = 0; i < records.size(); ++i)
    if (std::memcmp(&records[i], &again[i], sizeof records[i]) != 0) std::abort();
  return 0;
}
