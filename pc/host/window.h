// The window backend's input translation, exposed for tests.
#ifndef QUORBIT_PC_HOST_WINDOW_H
#define QUORBIT_PC_HOST_WINDOW_H

struct SDL_Keysym;

namespace pc {

// The BIOS key code of a key press that is not plain text (function and
// cursor keys, Ctrl and Alt combinations, Enter, Backspace, Tab, Esc), or
// 0 for keys whose text arrives on its own.
int window_key_code(const SDL_Keysym& key);
// The 640 x 350 screen position of a point of the window's 640 x 480
// frame (both screens are shown at 4:3).
void window_mouse_position(int frame_x, int frame_y, int* x, int* y);

}  // namespace pc

#endif  // QUORBIT_PC_HOST_WINDOW_H
