// PCBoard's drop files: PCBOARD.SYS and the caller's record at the start of
// USERS, both binary. Only the first block of each is read, and every
// field is taken at its offset within that block, so a file shorter than
// its block is refused before any field is looked at.
#include <cstring>
#include <string>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/pc.h"

namespace {

constexpr size_t kPcboardSysBlock = 128;
constexpr size_t kUsersBlock = 400;

// Field offsets and widths inside the blocks.
constexpr size_t kAnsiAt = 11;
constexpr size_t kSpeedAt = 18, kSpeedWidth = 5;
constexpr size_t kNameAt = 84, kNameWidth = 25;
constexpr size_t kMinutesAt = 109;
constexpr size_t kNodeAt = 111;
constexpr size_t kPortAt = 125;
constexpr size_t kCityAt = 25, kCityWidth = 24;
constexpr size_t kPhoneAt = 61, kPhoneWidth = 13;
constexpr size_t kSecurityAt = 107;
static_assert(kPortAt < kPcboardSysBlock && kMinutesAt + 2 <= kPcboardSysBlock &&
              kNameAt + kNameWidth <= kPcboardSysBlock && kSpeedAt + kSpeedWidth <= kPcboardSysBlock);
static_assert(kCityAt + kCityWidth <= kUsersBlock && kPhoneAt + kPhoneWidth <= kUsersBlock &&
              kSecurityAt < kUsersBlock);

void read_block(const char* file, unsigned char* block, size_t size) {
  std::snprintf(gfilename, sizeof gfilename, "%s%s", doorfilepath, file);
  if (!file_present(gfilename)) ox_fail("\376 ERROR: %s not found!\a\a\n", gfilename);
  gfile = pc::fopen(gfilename, "rb");
  if (!gfile) ox_fail("\376 ERROR opening file: %s!\a\a\n", gfilename);
  if (std::fread(block, 1, size, gfile) != size) ox_fail("\376 Error reading file: %s!\n\a\a", gfilename);
  std::fclose(gfile);
  gfile = nullptr;
}

// A blank-padded text field; a zero byte ends it early.
struct Field {
  char text[32];
};
static_assert(sizeof(Field::text) > kNameWidth && sizeof(Field::text) > kCityWidth);

Field text_field(const unsigned char* block, size_t at, size_t width) {
  Field f;
  size_t n = 0;
  while (n < width && block[at + n] != 0) {
    f.text[n] = static_cast<char>(block[at + n]);
    ++n;
  }
  f.text[n] = '\0';
  trim_spaces(f.text);
  return f;
}

}  // namespace

void load_pcboard_sys() {
  unsigned char sys[kPcboardSysBlock];
  unsigned char users[kUsersBlock];
  read_block("PCBOARD.SYS", sys, sizeof sys);
  read_block("USERS", users, sizeof users);

  OxSerialPort = static_cast<int16_t>(static_cast<int8_t>(sys[kPortAt]) - '0');
  OxBaudRate = number32(text_field(sys, kSpeedAt, kSpeedWidth).text);
  ox_store_text(OxUserName, text_field(sys, kNameAt, kNameWidth).text);
  ox_store_text(OxCityState, text_field(users, kCityAt, kCityWidth).text);
  OxAnsiColor = sys[kAnsiAt] == 'Y';
  OxSecurityLevel = users[kSecurityAt];
  OxMinutesLeft = static_cast<int16_t>(sys[kMinutesAt] | sys[kMinutesAt + 1] << 8);
  ox_store_text(OxPhoneNumber, text_field(users, kPhoneAt, kPhoneWidth).text);
  OxNode = static_cast<int8_t>(sys[kNodeAt]);
  ox_store_text(OxAlias, OxUserName);
  require_caller_name((std::string(doorfilepath) + "PCBOARD.SYS").c_str());
}
