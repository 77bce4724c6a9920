// PC_DISPLAY=window: an SDL2 window that shows the text screen or the
// graphics screen, gives the sysop's keys as BIOS key codes and the mouse
// to the INT 33h driver.
//
// Both screens are shown at 4:3 (640 x 350 and 640 x 400 pictures are
// stretched to the same frame), as a monitor of the time showed them: the
// window opens at the largest whole multiple of 640 x 480 that fits the
// usable desktop, and keeps the aspect (with black bars) when the sysop
// resizes it.
//
// Closing the window does not end the door: the caller's session must not
// drop because the sysop closed a window. The window stays and says that
// F9 ends the door, until the sysop's next key or click.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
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
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetModState) \
  X(SDL_GetTicks) \
  X(SDL_GetWindowBordersSize) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_Init) \
  X(SDL_PeepEvents) \
  X(SDL_PollEvent) \
  X(SDL_PumpEvents) \
  X(SDL_Quit) \
  X(SDL_RaiseWindow) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_RenderSetLogicalSize) \
  X(SDL_SetHint) \
  X(SDL_SetWindowInputFocus) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_StartTextInput) \
  X(SDL_UpdateTexture) \
  X(SDL_WaitEventTimeout)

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
  // A point on the black bars of a window resized off 4:3 is the nearest
  // edge of the picture.
  fx = fx < 0 ? 0 : fx >= kFrameW ? kFrameW - 1 : fx;
  fy = fy < 0 ? 0 : fy >= kFrameH ? kFrameH - 1 : fy;
  *x = fx * kEgaWidth / kFrameW;
  *y = fy * kEgaHeight / kFrameH;
}

void window_size_for(int usable_w, int usable_h, int* w, int* h) {
  int scale = std::min(usable_w / kFrameW, usable_h / kFrameH);
  if (scale >= 1) {
    *w = kFrameW * scale;
    *h = kFrameH * scale;
    return;
  }
  // A desktop smaller than the frame: the largest 4:3 that fits.
  *w = std::max(std::min(usable_w, usable_h * 4 / 3), 4);
  *h = *w * 3 / 4;
}

namespace {

// Shown over the picture after the sysop asked the window to close.
constexpr char kCloseNotice[] = "The window stays open while the door runs: F9 ends the door.";

// How long opening the window waits for the window system to show it, so
// that the first frame is painted on a window that is there to take it.
constexpr uint32_t kMapWaitMs = 1000;

// The program's buttons (bit 0 left, 1 right, 2 middle) of SDL's.
int pc_buttons(uint32_t sdl_state) {
  int b = 0;
  if (sdl_state & SDL_BUTTON(SDL_BUTTON_LEFT)) b |= 1;
  if (sdl_state & SDL_BUTTON(SDL_BUTTON_RIGHT)) b |= 2;
  if (sdl_state & SDL_BUTTON(SDL_BUTTON_MIDDLE)) b |= 4;
  return b;
}

class WindowDisplay : public Display {
 public:
  bool open() {
    per_access_service = false;  // events are pumped only when the host is due
    SDL_Rect usable;
    if (sdl.SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, kFrameW, kFrameH};
    int w, h;
    window_size_for(usable.w, usable.h, &w, &h);
    window_ = sdl.SDL_CreateWindow(title_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    sdl.SDL_SetWindowMinimumSize(window_, kFrameW / 4, kFrameH / 4);
    renderer_ = sdl.SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = sdl.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    sdl.SDL_RenderSetLogicalSize(renderer_, kFrameW, kFrameH);
    sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    pixels_.assign(640 * 400, 0);
    sdl.SDL_StartTextInput();
    x_fd_ = x11_fd();
    mouse_report(0, 0, 0);  // the driver is installed while the window is
    wait_until_shown();
    fit_with_frame(w, h);
    refresh(true);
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
    if (notice_) draw_notice(w);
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
    // connection being readable; window events (the one that says the
    // window can be painted) count too, or the door would sleep on them.
    sdl.SDL_PumpEvents();
    return sdl.SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }

  void set_title(const char* title) override {
    std::snprintf(title_, sizeof title_, "%s", title && *title ? title : "Quorbit");
    sdl.SDL_SetWindowTitle(window_, title_);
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

  // A window system maps a new window a little later; what is painted
  // before that is lost, and on X nothing asks for it again unless the
  // window is exposed. So the first frame waits (a bounded time) for the
  // window to be shown, taking whatever else arrives as usual. SDL's own
  // drivers without a desktop show nothing to wait for.
  void wait_until_shown() {
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return;
    uint32_t start = sdl.SDL_GetTicks();
    while (!shown_) {
      uint32_t waited = sdl.SDL_GetTicks() - start;
      if (waited >= kMapWaitMs) break;
      SDL_Event e;
      if (sdl.SDL_WaitEventTimeout(&e, static_cast<int>(kMapWaitMs - waited))) handle(e);
    }
  }

  // With the window manager's frame known, a window that does not fit the
  // usable desktop any more takes the next smaller size.
  void fit_with_frame(int w, int h) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (sdl.SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
    SDL_Rect usable;
    int display = sdl.SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || sdl.SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int fw, fh;
    window_size_for(usable.w - left - right, usable.h - top - bottom, &fw, &fh);
    if (fw >= w && fh >= h) return;
    sdl.SDL_SetWindowSize(window_, fw, fh);
    sdl.SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }

  // The sysop types into the window as soon as it is there; on X the
  // window has to be viewable before it can be given the focus.
  void take_focus() {
    sdl.SDL_RaiseWindow(window_);
    sdl.SDL_SetWindowInputFocus(window_);
  }

  void pump() {
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) handle(e);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
        dismiss_notice();
        if (int code = window_key_code(e.key.keysym)) push_key(code);
        break;
      case SDL_TEXTINPUT:
        // A key with Ctrl or Alt came as its key code already; the text
        // some window systems send along with it is not a key of its own.
        // (AltGr is not Left Alt: its characters are text.)
        if (sdl.SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;
        push_text(e.text.text);
        break;
      // Each mouse event is reported where and as it happened: the state
      // SDL keeps is that of the last event it has queued, which may be a
      // release that the program has not been told of yet.
      case SDL_MOUSEMOTION:
        buttons_ = pc_buttons(e.motion.state);
        report(e.motion.x, e.motion.y, buttons_);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int bit = pc_buttons(SDL_BUTTON(e.button.button));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          dismiss_notice();
          buttons_ |= bit;
        } else {
          buttons_ &= ~bit;
        }
        report(e.button.x, e.button.y, buttons_);
        break;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SHOWN:
            want_focus_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            shown_ = true;
            if (want_focus_) take_focus();
            want_focus_ = false;
            stale_ = true;
            refresh(true);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            notice_ = true;
            stale_ = true;
            refresh(true);
            break;
          default:
            break;
        }
        break;
      default:
        // SDL_QUIT (the last window closed) ends nothing either.
        break;
    }
  }

  void dismiss_notice() {
    if (!notice_) return;
    notice_ = false;
    stale_ = true;
  }

  // The notice in the 8 x 16 font, white on red, across the top of a
  // picture w pixels wide.
  void draw_notice(int w) {
    const uint8_t* font = font8x16_cp437();
    const int n = static_cast<int>(sizeof kCloseNotice) - 1;
    const int x0 = (w - 8 * (n + 2)) / 2;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 8 * (n + 2); ++x) {
        int column = x / 8 - 1, row = y - 2;
        bool ink = column >= 0 && column < n && row >= 0 && row < 16 &&
                   ((font[static_cast<unsigned char>(kCloseNotice[column]) * 16 + row] >> (7 - x % 8)) & 1);
        pixels_[y * w + x0 + x] = ink ? 0xFFFFFF : 0xAA0000;
      }
  }

  static void report(int fx, int fy, int buttons) {
    int x, y;
    window_mouse_position(fx, fy, &x, &y);
    mouse_report(x, y, buttons);
  }

  // UTF-8 text as code page 437 keys; characters CP437 lacks, and
  // malformed bytes, are dropped.
  static void push_text(const char* s) {
    Utf8Decoder decoder;
    for (const char* p = s; *p; ++p) {
      Utf8Decoder::Result r = decoder.feed(static_cast<uint8_t>(*p));
      if (r.again) r = decoder.feed(static_cast<uint8_t>(*p));
      if (r.kind != Utf8Decoder::Kind::kCharacter) continue;
      int ch = unicode_to_cp437(r.ch);
      if (ch > 0) push_key(ch);
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  std::vector<uint32_t> pixels_;
  int x_fd_ = -1;
  char title_[80] = "Quorbit";
  bool shown_ = false;       // the window system has shown the window
  bool want_focus_ = true;   // take the focus once it is viewable
  bool notice_ = false;      // the close notice is up
  int buttons_ = 0;          // as the mouse events have told them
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
