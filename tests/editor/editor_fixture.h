// Runs quoredit's dialogue in-process on typed input, in a directory of its
// own, with the virtual clock so that its pauses cost nothing.
#ifndef QUORBIT_TESTS_EDITOR_EDITOR_FIXTURE_H
#define QUORBIT_TESTS_EDITOR_EDITOR_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/questions.h"
#include "editor/editor.h"
#include "pc/testing.h"

inline questions_struct make_record(const std::string& num, const std::string& q, const std::string& a) {
  questions_struct r;
  std::memset(&r, 0, sizeof r);
  store_field(r.num_quest, num);
  store_field(r.quest, q);
  store_field(r.answer, a);
  return r;
}

inline std::string stream_contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

class EditorTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    char tmpl[] = "/tmp/quoredit-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir = tmpl;
    pc::testing::MachineOptions options;
    options.drive_c = dir.string();
    pc::testing::reset_machine(options);
    editor_colour = false;
  }
  void TearDown() override {
    editor_input = stdin;
    editor_output = stdout;
    editor_colour = false;
    std::filesystem::remove_all(dir);
  }

  // The whole program on what the sysop types; returns what it wrote. The
  // program must end with exit status 0, having read all of the input
  // unless it stops early at a failure (reads_all false).
  std::string run(const std::string& typed, bool reads_all = true) {
    FILE* in = std::tmpfile();
    // In memory: a test that limits the size of files limits only the
    // program's own.
    char* shown_bytes = nullptr;
    size_t shown_size = 0;
    FILE* out = ::open_memstream(&shown_bytes, &shown_size);
    std::fwrite(typed.data(), 1, typed.size(), in);
    std::rewind(in);
    editor_input = in;
    editor_output = out;
    EXPECT_EQ(pc::testing::exit_code_of([] { quoredit_main(); }), 0);
    if (reads_all) {
      // "Q" at the menu takes one byte: only the end of its line may be left.
      std::string left;
      for (int c; (c = std::fgetc(in)) != EOF;) left += static_cast<char>(c);
      EXPECT_TRUE(left.empty() || left == "\n" || left == "\r\n") << "input left unread: " << left;
    }
    std::fclose(in);
    std::fclose(out);
    std::string shown(shown_bytes, shown_size);
    std::free(shown_bytes);
    editor_input = stdin;
    editor_output = stdout;
    return shown;
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  bool has(const std::string& name) const { return std::filesystem::exists(dir / name); }

  std::string bytes(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void put_bytes(const std::string& name, const std::string& content) const {
    std::ofstream f(path(name), std::ios::binary);
    f << content;
  }
  void put_records(const std::string& name, const std::vector<questions_struct>& records) const {
    std::string all;
    for (const questions_struct& r : records) {
      uint8_t raw[kQuestionRecordSize];
      encode_question(r, raw);
      all.append(reinterpret_cast<char*>(raw), sizeof raw);
    }
    put_bytes(name, all);
  }
  std::vector<questions_struct> records(const std::string& name) const {
    std::string b = bytes(name);
    EXPECT_EQ(b.size() % kQuestionRecordSize, 0u) << name;
    std::vector<questions_struct> out(b.size() / kQuestionRecordSize);
    for (size_t i = 0; i < out.size(); ++i) {
      uint8_t raw[kQuestionRecordSize];
      std::memcpy(raw, b.data() + i * kQuestionRecordSize, sizeof raw);
      decode_question(raw, out[i]);
    }
    return out;
  }
};

// The fields of a record as "num|question|answer", up to each zero.
inline std::string fields(const questions_struct& r) {
  return std::string(field_text(r.num_quest)) + "|" + std::string(field_text(r.quest)) + "|" +
         std::string(field_text(r.answer));
}

inline std::vector<std::string> fields(const std::vector<questions_struct>& rs) {
  std::vector<std::string> out;
  for (const questions_struct& r : rs) out.push_back(fields(r));
  return out;
}

#endif  // QUORBIT_TESTS_EDITOR_EDITOR_FIXTURE_H
