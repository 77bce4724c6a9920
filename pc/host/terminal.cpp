// Whether a standard stream is an interactive terminal, and whether that
// terminal takes UTF-8.
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"

namespace pc {

namespace {

// The codeset a locale's name carries between its dot and its modifier
// ("en_GB.UTF-8@euro"), for a locale this system has not installed.
bool name_says_utf8(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

// The locale the environment gives (LC_ALL, then LC_CTYPE, then LANG)
// encodes text as UTF-8. The program's own character type is put back as
// it was: only the answer is wanted.
bool locale_takes_utf8() {
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = was ? was : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name == nullptr || *name == '\0') continue;
      utf8 = name_says_utf8(name);
      break;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

bool is_terminal(FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

bool is_utf8_terminal(FILE* stream) { return is_terminal(stream) && locale_takes_utf8(); }

}  // namespace pc
