// Mouse regions, the mouse key queue, icon files and scene files.
//
// Not written yet: the operations below do nothing (no mouse, an empty
// queue, keys passed through), and the handlers are entries of the command
// table that do nothing.
//
// Note for RIP_READ_SCENE: the parameter text lives in the command buffer,
// which the played file's own commands overwrite; copy the name first.
#include "rip/rip.h"

void RIPEMULATORCLASS::MouseOn() {}
void RIPEMULATORCLASS::MouseOff() {}
int RIPEMULATORCLASS::mbhit() { return 0; }
int RIPEMULATORCLASS::getmb() { return 0; }
void RIPEMULATORCLASS::putmb(short) {}
short RIPEMULATORCLASS::CheckForKeyboardHit(short key) { return key; }
void RIPEMULATORCLASS::CheckForMouseHit() {}

void RIPEMULATORCLASS::MouseReset() { mouse_present = 0; }
void RIPEMULATORCLASS::MouseRead() {}
void RIPEMULATORCLASS::DoMouseHit(int) {}
void RIPEMULATORCLASS::KillMouseRegions() {}
void RIPEMULATORCLASS::GetIconParameters(const char*, int* width, int* height, int* highlighted) {
  *width = *height = *highlighted = 0;
}
void RIPEMULATORCLASS::LoadAndDisplayIcon(int, int, int, int, const char*, const char*) {}

void RIPEMULATORCLASS::RIP_MOUSE(const char*) {}
void RIPEMULATORCLASS::RIP_KILL_MOUSE_FIELDS(const char*) {}
void RIPEMULATORCLASS::RIP_LOAD_ICON(const char*) {}
void RIPEMULATORCLASS::RIP_WRITE_ICON(const char*) {}
void RIPEMULATORCLASS::RIP_READ_SCENE(const char*) {}
