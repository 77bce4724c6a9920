// The six text drop files: one value a line. Each format is a table of the
// lines it uses, in file order; the lines between are read and skipped,
// and the file must hold every line up to the last one the table names.
#include <cstring>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/pc.h"

namespace {

// Fills the door's session globals from one of six line-oriented drop files. Each loader passes a
// file name and its rule table to one shared reader, which walks the file once and hands a line to
// the rule bearing its number. The rules write straight to the globals, in file order, so a rule
// can build on what an earlier line stored. A missing file or a failed open ends in ox_fail.
struct LineRule {
  int line;
  void (*store)(const char* text);
};

// The whole text must match, case included: with the word "GR", "GR" gives 1 while "gr" or "GR2"
// gives 0.
int16_t flag(const char* text, const char* word) { return std::strcmp(text, word) == 0; }

// N comes from the table itself, so the last rule, and with it the last line to read, is found
// without a separate count.
template <size_t N>
void read_text_drop_file(const char* file, const LineRule (&rules)[N], bool alias_from_name) {
  // Nothing is put between the path and the name, so doorfilepath must already end in its
  // separator.
  std::snprintf(gfilename, sizeof gfilename, "%s%s", doorfilepath, file);
  if (!file_present(gfilename)) ox_fail("\376 ERROR: %s not found!\a\a\n", gfilename);
  gfile = pc::fopen(gfilename, "r");
  if (!gfile) ox_fail("\376 ERROR opening file: %s!\a\a\n", gfilename);
  size_t next = 0;
  for (int line = 1; line <= rules[N - 1].line; ++line) {
    const char* text = next_config_line();
    if (next < N && rules[next].line == line) rules[next++].store(text);
  }
  // This has to follow the loop, because DORINFO1.DEF completes the name only at its second name
  // line.
  if (alias_from_name) ox_store_text(OxAlias, OxUserName);
  std::fclose(gfile);
  gfile = nullptr;
}

// The port rule must stay ahead of the speed rule, which tests the OxSerialPort just stored.
constexpr LineRule kDoorSys[] = {
    {1, [](const char* t) { OxSerialPort = port_after_com(t); }},
    // A caller on port 0 sits at the BBS's own keyboard: a local session
    // whatever speed the BBS wrote.
    {2, [](const char* t) { OxBaudRate = OxSerialPort == 0 ? 0 : number32(t); }},
    {4, [](const char* t) { OxNode = number16(t); }},
    {10, [](const char* t) { ox_store_text(OxUserName, t); }},
    {11, [](const char* t) { ox_store_text(OxCityState, t); }},
    {12, [](const char* t) { ox_store_text(OxPhoneNumber, t); }},
    {15, [](const char* t) { OxSecurityLevel = number16(t); }},
    {19, [](const char* t) { OxMinutesLeft = number16(t); }},
    {20, [](const char* t) { OxAnsiColor = flag(t, "GR"); }},
    {36, [](const char* t) { ox_store_text(OxAlias, t); }},
};

constexpr LineRule kDorinfo1Def[] = {
    {4, [](const char* t) { OxSerialPort = port_after_com(t); }},
    {5, [](const char* t) { OxBaudRate = number32(t); }},
    {7, [](const char* t) { ox_store_text(OxUserName, t); }},
    {8,
     [](const char* t) {
       char full[sizeof OxUserName + 256];
       std::snprintf(full, sizeof full, "%s %s", OxUserName, t);
       ox_store_text(OxUserName, full);
     }},
    {9, [](const char* t) { ox_store_text(OxCityState, t); }},
    {10, [](const char* t) { OxAnsiColor = flag(t, "1"); }},
    {11, [](const char* t) { OxSecurityLevel = number16(t); }},
    {12, [](const char* t) { OxMinutesLeft = number16(t); }},
};

constexpr LineRule kCallinfoBbs[] = {
    {1, [](const char* t) { ox_store_text(OxUserName, t); }},
    {2,
     [](const char* t) {
       // The line holds an index, not a speed: 3 gives 9600 and 5 gives 0. An index outside 0 to 5
       // leaves OxBaudRate as it was.
       static constexpr int32_t kSpeeds[] = {2400, 300, 1200, 9600, 19200, 0};
       int16_t code = number16(t);
       if (code >= 0 && code < 6) OxBaudRate = kSpeeds[code];
     }},
    {3, [](const char* t) { ox_store_text(OxCityState, t); }},
    {4, [](const char* t) { OxSecurityLevel = number16(t); }},
    {5, [](const char* t) { OxMinutesLeft = number16(t); }},
    {6, [](const char* t) { OxAnsiColor = flag(t, "COLOR"); }},
    {17, [](const char* t) { ox_store_text(OxPhoneNumber, t); }},
    {29, [](const char* t) { OxSerialPort = port_after_com(t); }},
    {33,
     [](const char* t) {
       // The flag is only ever set here; any other text leaves its earlier value standing.
       if (flag(t, "MNP/ARQ Connection")) OxErrorCorrecting = 1;
     }},
    {35, [](const char* t) { OxNode = number16(t); }},
};

constexpr LineRule kSfdoorsDat[] = {
    {2, [](const char* t) { ox_store_text(OxUserName, t); }},
    {5, [](const char* t) { OxBaudRate = number32(t); }},
    {6, [](const char* t) { OxSerialPort = number16(t); }},
    {7, [](const char* t) { OxMinutesLeft = number16(t); }},
    {10, [](const char* t) { OxAnsiColor = flag(t, "TRUE"); }},
    {11, [](const char* t) { OxSecurityLevel = number16(t); }},
    {21,
     [](const char* t) {
       if (flag(t, "TRUE")) OxErrorCorrecting = 1;
     }},
    {24, [](const char* t) { OxNode = number16(t); }},
};

// Time left arrives in seconds and is divided down to whole minutes, so 3599 becomes 59.
constexpr LineRule kChainTxt[] = {
    {2, [](const char* t) { ox_store_text(OxAlias, t); }},
    {3, [](const char* t) { ox_store_text(OxUserName, t); }},
    {11, [](const char* t) { OxSecurityLevel = number16(t); }},
    {14, [](const char* t) { OxAnsiColor = flag(t, "1"); }},
    // The seconds are a 16-bit count like every other number here: a value
    // beyond it is held at 32767 (546 minutes) rather than wrapped.
    {16, [](const char* t) { OxMinutesLeft = static_cast<int16_t>(number16(t) / 60); }},
    {20, [](const char* t) { OxBaudRate = number32(t); }},
    {21, [](const char* t) { OxSerialPort = number16(t); }},
};

// The alias sits on the last line used, so all 19 lines are read for ten values.
constexpr LineRule kTribbsSys[] = {
    {2, [](const char* t) { ox_store_text(OxUserName, t); }},
    {4, [](const char* t) { OxSecurityLevel = number16(t); }},
    {6, [](const char* t) { OxAnsiColor = flag(t, "Y"); }},
    {7, [](const char* t) { OxMinutesLeft = number16(t); }},
    {8, [](const char* t) { ox_store_text(OxPhoneNumber, t); }},
    {11, [](const char* t) { OxNode = number16(t); }},
    {12, [](const char* t) { OxSerialPort = number16(t); }},
    {13, [](const char* t) { OxBaudRate = number32(t); }},
    {16,
     [](const char* t) {
       if (flag(t, "Y")) OxErrorCorrecting = 1;
     }},
    {19, [](const char* t) { ox_store_text(OxAlias, t); }},
};

}  // namespace

void load_door_sys() { read_text_drop_file("DOOR.SYS", kDoorSys, false); }
// True is passed for the formats whose tables have no alias rule; the others store OxAlias from a
// line of their own, which the copy would overwrite.
void load_dorinfo1_def() { read_text_drop_file("DORINFO1.DEF", kDorinfo1Def, true); }
void load_callinfo_bbs() { read_text_drop_file("CALLINFO.BBS", kCallinfoBbs, true); }
void load_sfdoors_dat() { read_text_drop_file("SFDOORS.DAT", kSfdoorsDat, true); }
void load_chain_txt() { read_text_drop_file("CHAIN.TXT", kChainTxt, false); }
void load_tribbs_sys() { read_text_drop_file("TRIBBS.SYS", kTribbsSys, false); }
