// The game on a fresh test machine: a door directory of its own (drive C:)
// with category files, screens and a score file written byte for byte,
// and either a whole run of quordoor or a hand-made local session in which
// single pieces of the game are called.
#ifndef QUORBIT_TESTS_GAME_GAME_FIXTURE_H
#define QUORBIT_TESTS_GAME_GAME_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/questions.h"
#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/testing.h"
#include "rip/rip.h"
#include "serial/serial.h"
#include "tests/program_seams.h"
#include "tests/release_emulator.h"
#include "tests/reset_program.h"

namespace game_test {

struct Question {
  std::string quest, answer;
};

// The bytes of a category file holding these questions. The bytes after
// each text's zero are filled with junk, as the editor leaves them.
inline std::string category_bytes(const std::vector<Question>& questions) {
  std::string bytes;
  for (size_t i = 0; i < questions.size(); ++i) {
    questions_struct r;
    std::memset(&r, 'x', sizeof r);
    store_field(r.num_quest, std::to_string(i + 1));
    store_field(r.quest, questions[i].quest);
    store_field(r.answer, questions[i].answer);
    uint8_t raw[kQuestionRecordSize];
    encode_question(r, raw);
    bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  return bytes;
}

// `count` questions "<stem> question 0", "<stem> question 1", ... each
// with the answer "<stem> answer <i>".
inline std::vector<Question> numbered(const std::string& stem, int count) {
  std::vector<Question> q;
  for (int i = 0; i < count; ++i)
    q.push_back({stem + " question " + std::to_string(i), stem + " answer " + std::to_string(i)});
  return q;
}

// The record number a question of numbered() came from, or -1.
inline int number_of(const std::string& question) {
  size_t at = question.rfind(' ');
  if (at == std::string::npos || at + 1 >= question.size()) return -1;
  return std::atoi(question.c_str() + at + 1);
}

// A 35-byte score record as PLAYER.DAT holds it.
inline std::string player_bytes(const std::string& name, float score) {
  player_struct p{};
  store_field(p.player, name);
  p.score = score;
  uint8_t raw[kPlayerRecordSize];
  encode_player(p, raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

using pc::testing::exit_code_of;

inline std::string trimmed_row(int row) {
  std::string s = pc::testing::screen_row(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class GameTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    char tmpl[] = "/tmp/quordoor-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir = tmpl;
    fresh_machine();
  }
  void TearDown() override {
    if (questfile) std::fclose(questfile);
    questfile = nullptr;
    OxCommClose();
    release_emulator();
    std::filesystem::remove_all(dir);
  }

  // The test's own ANSI emulator is not the start-up's to delete.
  void release_emulator() { release_start_up_emulator(ansi_.get()); }

  void fresh_machine() {
    release_emulator();
    pc::testing::MachineOptions options;
    options.drive_c = dir.string();
    reset_program(options);
  }

  // A local session built by hand, as start-up would leave it, for tests
  // of single pieces of the game.
  void local_session(int16_t emulator_type = 0) {
    detect_multitasker();
    UIInitialize();
    UIFore = 7;
    UIBack = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    long now = seconds_since_midnight();
    timeonh = static_cast<int16_t>(now / 3600);
    timeonm = static_cast<int16_t>(now / 60 % 60);
    timeons = static_cast<int16_t>(now % 60);
    ansi_ = std::make_unique<OXANSIEMULATORCLASS>();
    Terminal = ansi_.get();
    OxEmulatorType = emulator_type;
    ox_store_text(OxUserName, "John Doe");
    ox_store_text(OxUserFirstName, "John");
    ox_store_text(OxBBSName, "Quorbit Test BBS");
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write_category(int category, const std::vector<Question>& questions) {
    write_file(category_files[category - 1], category_bytes(questions));
  }

 private:
  std::unique_ptr<OXANSIEMULATORCLASS> ansi_;
};

}  // namespace game_test

#endif  // QUORBIT_TESTS_GAME_GAME_FIXTURE_H
