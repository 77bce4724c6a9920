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
// Points beyond the frame (the black bars of a window resized off 4:3)
// are taken at its nearest edge.
void window_mouse_position(int frame_x, int frame_y, int* x, int* y);
// The size the window opens at on a usable desktop of usable_w x usable_h:
// the largest whole multiple of the 640 x 480 frame that fits, or on a
// smaller desktop the largest 4:3 rectangle that does.
void window_size_for(int usable_w, int usable_h, int* w, int* h);

}  // namespace pc

#endif  // QUORBIT_PC_HOST_WINDOW_H
