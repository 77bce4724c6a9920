// The sysop's RIPscrip view of a remote session: what the caller types and
// the door echoes, an answer or a chat line, is drawn there as text, never
// read as RIP commands, so a caller cannot draw on the sysop's screen,
// clear it or play scene files into it by typing "!|...".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "rip/rip.h"
#include "tests/door_chat/chat_fixture.h"

namespace {

std::vector<std::string>& dispatched() {
  static std::vector<std::string> calls;
  return calls;
}
void record(const char* name, const char* params) { dispatched().push_back(std::string(name) + ":" + params); }

// A remote RIPscrip session whose local view is the RIPscrip emulator, its
// C: a scratch directory with the font file and a scene the caller names.
class LocalView : public chat_test::ChatSession {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quorbit-view-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    drive_ = name;
    ASSERT_EQ(symlink(QB_BINARY_DIR "/door/QUORIP.FNT", (drive_ + "/QUORIP.FNT").c_str()), 0);
    std::FILE* f = std::fopen((drive_ + "/SHOW.RIP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("!|S010E|B0000HSHS\n", f);
    std::fclose(f);
    pc::testing::MachineOptions options;
    options.drive_c = drive_;
    start(options);
    rip_ = new RIPEMULATORCLASS;
    Terminal = rip_;
    rip_->Enable();
    OxEmulatorType = kEmulationRip;
    dispatched().clear();
    pc::testing::on_rip_command(record);
  }
  void TearDown() override {
    ChatSession::TearDown();
    rip_->Disable();
    delete rip_;
    std::filesystem::remove_all(drive_);
  }

  static int lit(int colour) {
    int n = 0;
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) n += pc::ega_pixel(x, y) == colour;
    return n;
  }

  RIPEMULATORCLASS* rip_ = nullptr;

 private:
  std::string drive_;
};

// Lines a caller types to take the sysop's screen: a yellow bar over all
// of it, a reset of the windows, a scene file played.
const char* const kAttacks[] = {"!|S010E|B0000HSHS", "!|*", "!|1R00000000SHOW.RIP"};

TEST_F(LocalView, AnAnswerTypedAtTheStartOfALineIsText) {
  for (const char* attack : kAttacks) {
    SCOPED_TRACE(attack);
    OxPuts("\fYour answer:\n");
    int row = rip_->text_window().cursor_y;
    caller().type(std::string(attack) + "\r", pc::now_ms() + 100);
    char answer[80];
    OxGets(answer, sizeof answer);
    EXPECT_EQ(std::string(answer), attack);
    EXPECT_TRUE(dispatched().empty()) << dispatched().front();
    EXPECT_EQ(lit(14), 0);
    // The line it was typed on shows it, one cell a character.
    EXPECT_EQ(rip_->text_window().cursor_y, row + 1);
    int drawn = 0;
    for (int y = 8 * row; y < 8 * row + 8; ++y)
      for (int x = 0; x < 8; ++x) drawn += pc::ega_pixel(x, y) != 0;
    EXPECT_GT(drawn, 0) << "the \"!\" in the first cell";
  }
}

TEST_F(LocalView, ChatLinesTheCallerBeginsWithARipMarkAreText) {
  std::string typed;
  int at = 100;
  for (const char* attack : kAttacks) {
    caller().type(std::string(attack) + "\r", at);
    typed += attack;
    at += 1000;
  }
  pc::testing::script_key(chat_test::kEsc, at);
  chat_session();
  EXPECT_TRUE(dispatched().empty()) << dispatched().front();
  EXPECT_EQ(lit(14), 0);
  // The caller's lines went to the caller's own terminal as typed: what
  // it does with them is the caller's.
  EXPECT_NE(sent().find(kAttacks[0]), std::string::npos) << sent();
}

}  // namespace
