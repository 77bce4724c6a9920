// PC_DISPLAY=window: an SDL2 window that shows the text screen or the
// graphics screen, gives the sysop's keys as BIOS key codes and the mouse
// to the INT 33h driver.
//
// Both screens are shown at 4:3 (640 x 350 and 640 x 400 pictures are
// stretched to the same frame), as a monitor of the time showed them.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/graphics_hw.h"
#include "pc/hardware.h"
#include "pc/host/window.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The SDL functions the window calls, looked up in libSDL2 only when a
// window is asked for: a door without one (every node of a busy BBS but
// the sysop's) then maps none of SDL's libraries (X11, Wayland, sound,
// D-Bus), which would otherwise make up half of its resident memory.
#define QB_SDL_FUNCTIONS(X) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_GetModState) \
  X(SDL_GetMouseState) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_Init) \
  X(SDL_PeepEvents) \
  X(SDL_PollEvent) \
  X(SDL_PumpEvents) \
  X(SDL_Quit) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_RenderSetLogicalSize) \
  X(SDL_SetHint) \
  X(SDL_StartTextInput) \
  X(SDL_UpdateTexture)

struct SdlLibrary {
#define QB_SDL_POINTER(name) decltype(&::name) name = nullptr;
  QB_SDL_FUNCTIONS(QB_SDL_POINTER)
#undef QB_SDL_POINTER
};

SdlLibrary sdl;

bool load_sdl() {
  static int state = 0;  // 1 loaded, -1 not there
  if (state != 0) return state > 0;
  state = -1;
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
#define QB_SDL_LOOKUP(name)                                        \
  sdl.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (!sdl.name) return false;
  QB_SDL_FUNCTIONS(QB_SDL_LOOKUP)
#undef QB_SDL_LOOKUP
  state = 1;
  return true;
}

constexpr int kFrameW = 640;
constexpr int kFrameH = 480;


}  // namespace

int window_key_code(const SDL_Keysym& k) {
  bool shift = k.mod & KMOD_SHIFT, ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT;
  SDL_Keycode sym = k.sym;
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    int set = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    return extended_key(function_key_scan(set, static_cast<int>(sym - SDLK_F1)));
  }
  if (sym == SDLK_F11) return extended_key(scan::kF11);
  if (sym == SDLK_F12) return extended_key(scan::kF12);
  // Cursor keys, and the keypad's when Num Lock is off (with it on, the
  // keypad gives digits as text).
  struct Nav {
    SDL_Keycode key, keypad;
    int scan;
  };
  static constexpr Nav kNav[] = {
      {SDLK_HOME, SDLK_KP_7, scan::kHome},   {SDLK_UP, SDLK_KP_8, scan::kUp},
      {SDLK_PAGEUP, SDLK_KP_9, scan::kPgUp}, {SDLK_LEFT, SDLK_KP_4, scan::kLeft},
      {SDLK_RIGHT, SDLK_KP_6, scan::kRight}, {SDLK_END, SDLK_KP_1, scan::kEnd},
      {SDLK_DOWN, SDLK_KP_2, scan::kDown},   {SDLK_PAGEDOWN, SDLK_KP_3, scan::kPgDn},
      {SDLK_INSERT, SDLK_KP_0, scan::kIns},  {SDLK_DELETE, SDLK_KP_PERIOD, scan::kDel},
  };
  for (const Nav& n : kNav)
    if (sym == n.key || (sym == n.keypad && !(k.mod & KMOD_NUM))) return extended_key(n.scan);
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return shift ? extended_key(scan::kShiftTab) : 9;
    case SDLK_ESCAPE: return 27;
    default: break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    int n = static_cast<int>(sym - SDLK_a);
    if (alt) return extended_key(kLetterScan[n]);
    if (ctrl) return n + 1;  // Ctrl+A = 1 .. Ctrl+Z = 26
  }
  if (alt && sym >= SDLK_0 && sym <= SDLK_9) return extended_key(alt_scan('0' + static_cast<int>(sym - SDLK_0)));
  return 0;
}

void window_mouse_position(int fx, int fy, int* x, int* y) {
  *x = fx * kEgaWidth / kFrameW;
  *y = fy * kEgaHeight / kFrameH;
}

namespace {

class WindowDisplay : public Display {
 public:
  bool open() {
    per_access_service = false;  // events are pumped only when the host is due
    window_ = sdl.SDL_CreateWindow("Quorbit", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   2 * kFrameW, 2 * kFrameH, SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    renderer_ = sdl.SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = sdl.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    sdl.SDL_RenderSetLogicalSize(renderer_, kFrameW, kFrameH);
    sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    pixels_.assign(640 * 400, 0);
    sdl.SDL_StartTextInput();
    x_fd_ = x11_fd();
    mouse_report(0, 0, 0);  // the driver is installed while the window is
    return true;
  }

  ~WindowDisplay() override {
    if (texture_) sdl.SDL_DestroyTexture(texture_);
    if (renderer_) sdl.SDL_DestroyRenderer(renderer_);
    if (window_) sdl.SDL_DestroyWindow(window_);
    sdl.SDL_Quit();
  }

  void refresh(bool) override {
    if (!changed()) return;
    int w = 0, h = 0;
    render_screen(pixels_.data(), &w, &h);
    if (!texture_ || w != tex_w_ || h != tex_h_) {
      if (texture_) sdl.SDL_DestroyTexture(texture_);
      texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      tex_w_ = w;
      tex_h_ = h;
      if (!texture_) return;
    }
    sdl.SDL_UpdateTexture(texture_, nullptr, pixels_.data(), w * 4);
    sdl.SDL_RenderClear(renderer_);
    sdl.SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl.SDL_RenderPresent(renderer_);
  }

  void service(bool host_due) override {
    if (host_due) pump();
  }

  int poll_fd(short& events) override {
    events = POLLIN;
    return x_fd_;
  }

  void poll_ready(short) override { pump(); }

  bool input_pending() override {
    // Events may already sit in the window system's queue without the
    // connection being readable.
    sdl.SDL_PumpEvents();
    return sdl.SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL) > 0;
  }

 private:
  bool changed() {
    bool gfx = graphics_active();
    int cursor = cursor_visible() ? cursor_row() * 80 + cursor_column() : -1;
    bool same = !stale_ && gfx == shown_graphics_;
    if (same && gfx) same = ega_change_count() == shown_ega_;
    if (same && !gfx) same = cursor == shown_cursor_ && std::memcmp(shown_text_, text_memory(), 4000) == 0;
    if (same) return false;
    stale_ = false;
    shown_graphics_ = gfx;
    shown_ega_ = ega_change_count();
    shown_cursor_ = cursor;
    std::memcpy(shown_text_, text_memory(), 4000);
    return true;
  }

  // The X connection's descriptor, for idle() to wait on; -1 elsewhere
  // (then the window is looked at every timer tick).
  int x11_fd() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl.SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return -1;
    using ConnectionNumber = int (*)(void*);
    auto fn = reinterpret_cast<ConnectionNumber>(dlsym(lib, "XConnectionNumber"));
    int fd = fn ? fn(info.info.x11.display) : -1;
    dlclose(lib);
    return fd;
  }

  void pump() {
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) handle(e);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
        if (int code = window_key_code(e.key.keysym)) push_key(code);
        break;
      case SDL_TEXTINPUT:
        // A key with Ctrl or Alt came as its key code already; the text
        // some window systems send along with it is not a key of its own.
        // (AltGr is not Left Alt: its characters are text.)
        if (sdl.SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;
        push_text(e.text.text);
        break;
      case SDL_MOUSEMOTION:
        report(e.motion.x, e.motion.y, sdl.SDL_GetMouseState(nullptr, nullptr));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        report(e.button.x, e.button.y, sdl.SDL_GetMouseState(nullptr, nullptr));
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          stale_ = true;
          refresh(true);
        }
        break;
      default:
        // Closing the window does not end the program: the door ends by
        // its own keys, and the caller's session must not drop with it.
        break;
    }
  }

  static void report(int fx, int fy, uint32_t sdl_buttons) {
    int x, y;
    window_mouse_position(fx, fy, &x, &y);
    int b = 0;
    if (sdl_buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) b |= 1;
    if (sdl_buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) b |= 2;
    if (sdl_buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) b |= 4;
    mouse_report(x, y, b);
  }

  // UTF-8 text as code page 437 keys; characters CP437 lacks are dropped.
  static void push_text(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
      uint32_t cp;
      int n;
      if (*p < 0x80) { cp = *p; n = 1; }
      else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; n = 2; }
      else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; n = 3; }
      else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; n = 4; }
      else { ++p; continue; }
      int i = 1;
      for (; i < n && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
      p += i;
      if (i < n) continue;
      int ch = cp < 0x80 ? static_cast<int>(cp) : cp437_from_unicode(cp);
      if (ch > 0) push_key(ch);
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  std::vector<uint32_t> pixels_;
  int x_fd_ = -1;
  // What the picture was made from, to leave an unchanged screen alone
  // (a waiting door must not spend its time redrawing).
  bool shown_graphics_ = false;
  uint32_t shown_ega_ = 0;
  uint8_t shown_text_[4000] = {};
  int shown_cursor_ = -2;
  bool stale_ = true;
};

}  // namespace

Display* create_window_display(const Settings&) {
  // Without a window system there is nothing to open (unless SDL is told
  // to use a driver of its own, as the tests do).
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    return nullptr;
  if (!load_sdl()) return nullptr;
  // SDL must not take SIGINT and SIGTERM: the program's own handling of
  // them (or their default) stays as it is.
  sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  auto* w = new WindowDisplay;
  if (!w->open()) {
    delete w;
    return nullptr;
  }
  return w;
}

}  // namespace pc
