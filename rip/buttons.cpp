// RIP buttons: RIP_BUTTON_STYLE, RIP_BUTTON and their drawing.
//
// Not written yet: the handlers are entries of the command table that do
// nothing.
#include "rip/rip.h"

void RIPEMULATORCLASS::DisplayButton(MOUSESTRUCT*) {}

void RIPEMULATORCLASS::RIP_BUTTON_STYLE(const char*) {}
void RIPEMULATORCLASS::RIP_BUTTON(const char*) {}
