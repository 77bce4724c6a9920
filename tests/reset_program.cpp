#include "tests/reset_program.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/ui.h"
#include "door/session.h"
#include "door/state.h"
#include "game/game.h"
#include "pc/hardware.h"
#include "pc/pc.h"
#include "serial/serial.h"
#include "tests/program_seams.h"

namespace {

// The local screen's names (console/ui.h) as a started program has them.
void reset_local_screen() {
  UIDirect = 1;
  UIDisplaySeg = kColorTextSegment;
  UIDisplayOff = 0;
  UIFore = pc::color::kLightGrey;
  UIBack = pc::color::kBlack;
  ui_internal::screen_state = {};
}

// The session record (door/session.h) as a started program has it: its
// list of fields gives each its starting value, as session.cpp defines it.
void reset_session_record() {
#define OX_ARRAY(type, name, size) std::memset(name, 0, sizeof name);
#define OX_FIELD(type, name, start) name = start;
#include "door/session_fields.def"
}

// The game state (game/game.h): zero counters, empty texts, no file open,
// and the generator seeded from the clock as the start-up seeds it.
void reset_game() {
  right = wrong = 0;
  numanswers = roll = 0;
  temp_quest[0] = string[0] = ans[0] = '\0';
  if (questfile) std::fclose(questfile);
  questfile = nullptr;
  seed_random(static_cast<uint32_t>(pc::time()));
}

}  // namespace

void reset_program(const pc::testing::MachineOptions& options) {
  // The machine first: the folders above it read its clock and files as
  // they reset.
  pc::testing::reset_machine(options);
  // Then each folder that keeps state of its own, the lower layers first.
  // A folder that gathers its state into an object of its own resets it
  // here.
  reset_local_screen();                                  // console/ui
  serial_detail::driver = serial_detail::DriverState{};  // serial/
  reset_session_record();                                // door/
  door_state = DoorState{};
  reset_game();  // game/
  reset_program_seams();
}
