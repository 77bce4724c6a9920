#include "tests/reset_program.h"

#include "door/session.h"
#include "game/game.h"
#include "serial/serial.h"

void reset_program(const pc::testing::MachineOptions& options) {
  // The machine first: the folders above it read its clock and files as
  // they reset.
  pc::testing::reset_machine(options);
  // Then each folder that keeps state of its own, the lower layers first.
  // A folder that gathers its state into an object of its own resets it
  // here.
  serial_detail::driver = serial_detail::DriverState{};  // serial/
  ox_reset_session();  // door/
  reset_game_state();  // game/
}
