/*
 * Turns LEAGUE.STA into an ExportState and back, and computes the check value kept in it. Loading
 * reads a bounded file, splits it into lines and accepts them only in the fixed order that saving
 * writes. A missing file loads as the zero state, while a damaged one is an error. RecordsCheck
 * chains crc32_update over the encoded bytes of the records, so its value depends on the order
 * they are added in.
 */
#include "league/export_state.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "league/crc32.h"
#include "league/files.h"
#include "league/season_name.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kStateMaxSize = 1024;

// "WORD VALUE" as a line of the file, the value's text in `value`.
bool named_line(const std::string& line, const char* word, std::string& value) {
  size_t n = std::strlen(word);
  // At least one character must follow the space, so a match never gives an empty value.
  if (line.size() <= n + 1 || line.compare(0, n, word) != 0 || line[n] != ' ') return false;
  value = line.substr(n + 1);
  return true;
}

bool parse_state(const std::string& text, ExportState& state) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // every line ends
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3 || lines.size() > 5) return false;
  unsigned long long records, sequence;
  unsigned check;
  char tail;
  // `%c` catches anything after the number: "records 12x" converts two items, not one, and is
  // refused. The sequence is read wide, so 4294967296 is refused here instead of wrapping to 0 in
  // the cast. Fourteen characters are "check " and eight digits.
  if (std::sscanf(lines[0].c_str(), "records %llu%c", &records, &tail) != 1 ||
      std::sscanf(lines[1].c_str(), "sequence %llu%c", &sequence, &tail) != 1 || sequence > UINT32_MAX ||
      lines[2].size() != 14 || std::sscanf(lines[2].c_str(), "check %8x%c", &check, &tail) != 1)
    return false;
  state.records = records;
  state.sequence = static_cast<uint32_t>(sequence);
  state.check = check;
  size_t next = 3;
  if (next < lines.size() && named_line(lines[next], "season", state.season)) {
    if (!valid_season_name(state.season)) return false;
    ++next;
  }
  if (next < lines.size() && named_line(lines[next], "closing", state.closing)) {
    // A close needs a running season, so "closing" without a "season" line before it is refused.
    if (!valid_season_name(state.closing) || state.season.empty()) return false;
    ++next;
  }
  // A line neither test took, such as a second "season", leaves `next` short of the end.
  return next == lines.size();
}

}  // namespace

void RecordsCheck::add(const player_struct& record) {
  uint8_t bytes[kPlayerRecordSize];
  encode_player(record, bytes);
  crc_ = crc32_update(crc_, bytes, sizeof bytes);
}

bool load_state(const fs::path& door, ExportState& state, std::string& error) {
  state = ExportState{};
  std::vector<uint8_t> data;
  fs::path path = door / kExportState;
  ReadResult result = read_whole_file(path, kStateMaxSize, data, error);
  if (result == ReadResult::kMissing) return true;
  if (result != ReadResult::kOk) return false;
  if (!parse_state(std::string(data.begin(), data.end()), state)) {
    // parse_state may have filled some fields before it failed; the caller gets none of them.
    state = ExportState{};
    error = path.string() + " is damaged; it should hold three lines, \"records N\", \"sequence S\" and " +
            "\"check XXXXXXXX\", then perhaps \"season NAME\" and \"closing NAME\"";
    return false;
  }
  return true;
}

bool save_state(const fs::path& door, const ExportState& state, std::string& error) {
  char check[16];
  std::snprintf(check, sizeof check, "%08x", state.check);
  std::string text = "records " + std::to_string(state.records) + "\nsequence " + std::to_string(state.sequence) +
                     "\ncheck " + check + "\n";
  if (!state.season.empty()) text += "season " + state.season + "\n";
  if (!state.closing.empty()) text += "closing " + state.closing + "\n";
  return replace_file(door / kExportState, text, error);
}
