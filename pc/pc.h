// The virtual PC: the services a DOS program expects from DOS, the BIOS and
// the hardware, with the same meaning, served on Linux.
//
// Program code (game/, editor/, door/, serial/, console/, rip/) calls these
// where a DOS program would execute an interrupt, a port access or touch
// memory. Nothing here knows about doors or games. The records and text the
// programs share (common/) sit below the machine, which uses them too.
#ifndef QUORBIT_PC_PC_H
#define QUORBIT_PC_PC_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/port_bus.h"

namespace pc {

// ---------------------------------------------------------------- CPU ----

// Register file for software interrupts. The byte view overlays the word
// view the way the 8086 does (AL is the low byte of AX).
struct WORDREGS {
  uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
  uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
  WORDREGS x;
  BYTEREGS h;
};
static_assert(sizeof(WORDREGS) == 16 && sizeof(BYTEREGS) == 8);

// Software interrupt: 10h video, 14h FOSSIL (when loaded), 15h/2Fh
// multitasker services, 16h keyboard, 21h DOS (functions 2Bh, 30h), 33h mouse.
// An interrupt whose vector the program has replaced calls its handler.
void int86(int intno, REGS* in, REGS* out);

// Interrupt vectors hold C++ functions. getvect returns the handler the
// program installed, or nullptr for a vector that still holds the
// machine's own routine. The vector table itself lives at 0000:0000 as on a
// PC (segment:offset words), so peek() sees real-looking addresses.
using InterruptHandler = void (*)();
InterruptHandler getvect(int n);
void setvect(int n, InterruptHandler handler);

// CLI / STI (inline, pc/port_bus.h). Hardware interrupts are delivered
// only while enabled.

// The OS/2 idle sequence (STI; HLT; db 35h, CAh): gives up the processor.
void os2_idle();

// -------------------------------------------------------------- Ports ----

// inportb(port), outportb(port, value): inline, pc/port_bus.h.

// ------------------------------------------------------------- Memory ----

// The 1 MB real-mode address space. Text video memory is at B800:0000
// (and B000:0000 for a monochrome adapter), the BIOS data area at
// 0040:0000 (the tick count at 0040:006C is kept current), the vector
// table at 0000:0000. The EGA graphics window A000:0000 is planar: it is
// reached only through peekb/pokeb, which go through the graphics
// controller and sequencer.
uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t value);

namespace memory_detail {
// 1 MB plus the 64 KB that segment:offset can reach above it.
constexpr uint32_t kMemorySize = 0x110000;
// The address space itself, visible so that mk_fp is arithmetic the
// compiler can fold: a pointer made from constants is a constant.
extern uint8_t g_memory[kMemorySize];
// The address seg:off stands for.
constexpr uint32_t linear(uint16_t seg, uint16_t off) { return (static_cast<uint32_t>(seg) << 4) + off; }
}  // namespace memory_detail

// A direct pointer into ordinary memory (not A000h), like MK_FP. Valid up
// to the end of the 1 MB; the caller keeps inside what it addresses.
constexpr uint8_t* mk_fp(uint16_t seg, uint16_t off) {
  return &memory_detail::g_memory[memory_detail::linear(seg, off)];
}

// -------------------------------------------------------------- Clock ----

// One clock for everything: time of day, BIOS ticks and clock(). Tests
// replace it with a virtual clock (pc/testing.h).
constexpr double CLK_TCK = 18.2;
long time();          // seconds since 1970, like time(NULL)
long clock();         // processor ticks at CLK_TCK per second since start
uint32_t bios_ticks();  // BIOS tick count since midnight (18.2 a second)
void delay(unsigned milliseconds);  // plain waiting; the machine keeps running
void sleep(unsigned seconds);

// ---------------------------------------------------------------- Idle ---

// Gives up the processor until something arrives from a host source (the
// sysop's keyboard, a line, a window) or the next timer tick is due. The
// multitasker services of int86 (15h AX=1000h, 2Fh AX=1680h) and
// os2_idle() come here.
void idle();
// Gives up the processor until something arrives from a host source or
// clock() reaches until_clock, whichever is first. Unlike idle(), a key
// already waiting unread does not end it at once: a wait for one source
// (the caller's line) must not spin on another that it never reads.
void wait_for_arrival(long until_clock);
// The program's next deadline, in the seconds time() counts: the next idle
// call (or the sleep a run of empty key polls ends in) waits for input or
// for that second, not for the next tick, since the program has nothing
// to do before it. A time already past is no deadline.
void wake_at(long time_value);

// The title of the program's window, as Windows gave a DOS box one (INT 2Fh
// AX=168Eh): a window display shows it in its title bar, other local
// screens have none. At most 79 characters are kept.
void set_title(const char* title);

// --------------------------------------------------------------- Files ---

// DOS names (drive letter, backslashes, any letter case) and host paths
// both map to a host path. Relative names start in the program's current
// DOS directory; a drive letter maps to its PC_DRIVE_X setting (C: is the
// start directory). Each component is matched case-insensitively: an
// exact match first, else the first case variant in byte order of the
// names in that directory.
std::string host_path(const char* dosname);

// The files the machine opens for the program are regular files (a
// symbolic link to one included), opened without ever waiting: a FIFO, a
// device or a socket is refused with EINVAL before anything is read from
// it, a directory with EISDIR. A BBS's files cannot hold the program.
FILE* fopen(const char* dosname, const char* mode);
int open(const char* dosname, int flags, int mode = 0644);  // host O_ flags
bool exists(const char* dosname);
// 0 when a record could be appended to the file now: it opens for
// appending, or it is missing and its directory would take it as a new
// file; else the errno of why not. The look changes nothing: a missing
// file is not made.
int appendable(const char* dosname);
// The names in a directory, "." and ".." left out, in no particular
// order; none when it cannot be read.
std::vector<std::string> directory_names(const char* dosname);
// Renames without ever replacing an existing file: fails with EEXIST.
int rename(const char* from, const char* to);

// Puts `bytes` in place of the file as one step: they go to a new file in
// the same directory, reach the disk, and that file is renamed over the
// name. A reader sees the old file whole or the new one whole, and one
// that holds the old file open goes on reading the old file. The new file
// keeps the old one's permissions and owner; through a symbolic link the
// file it names is replaced and the link stays. On failure (errno set: a
// full disk, a target that is no regular file) the old file is as it
// was, and no new file is left behind, not even by a killed program.
bool replace_file(const char* dosname, std::string_view bytes);
// The same for a new file: an existing one is never replaced (EEXIST).
bool create_file(const char* dosname, std::string_view bytes);

// Appends one record of `size` bytes to a file of such records, creating
// it, so that several programs appending at once each add a whole record
// and the records stay at whole multiples of `size`. A file that ends in a
// torn record (its size is no multiple of `size`) is first filled up to
// the next whole record with `pad` bytes, never cut: another program may
// be writing there. A write cut short is taken back, so a full disk
// leaves no torn record either.
struct RecordAppend {
  int error = 0;         // 0: appended; else the errno of the failure
  bool opened = false;   // false: the file could not be opened or created
  long torn_bytes = 0;   // bytes of a torn record found at the end, now padded
};
RecordAppend append_record(const char* dosname, const void* record, size_t size, uint8_t pad);

// Current drive (0 = A:) and directory, as DOS keeps them.
int getdisk();
void setdisk(int drive);
int chdir(const char* dosname);
// DOS form of the current directory of the current drive: "C:\DOOR".
std::string getcwd();

// A block of the machine's memory, freed with std::free; null when the
// memory has run out.
void* malloc(size_t size);

// True when a name that arrives from outside (the caller's stream) names a
// file inside the directory it is looked for in: no drive, no directory
// part, no "..", not empty.
bool is_plain_name(const char* name);

// Takes the directory that holds a file for this program alone, among the
// programs that ask for it the same way (programs that only read files
// there are not held up). Never waits: -1 with errno EWOULDBLOCK when
// another holds it, -1 with another errno when it cannot be had; else a
// handle that unlock_directory gives back (so does the program's end). A
// directory the program holds already is taken again, to be given back
// as often.
int lock_directory_of(const char* dosname);
void unlock_directory(int handle);

// ------------------------------------------------------- Serial lines ---

// A descriptor the parent process left open for the program (the caller's
// socket or serial device that a BBS names in its drop file) becomes the
// line of COMn (1-4) as PC_COMn=fd:N would make it, with the options of
// the PC_COMn setting (PC_COM1=none,utf8 translates it). `telnet`: the
// parent has negotiated telnet on it already, so the protocol is taken out
// of what arrives and IAC doubled in what is sent. A COMn that has a line
// already (its PC_COMn setting names one) keeps it and the handle is not
// used. Returns "" when COMn has its line, else why the handle cannot be it.
std::string use_line_handle(int com, long handle, bool telnet);

// The program takes COMn (1-4) into use: a line that waits for its caller
// (PC_COMn=listen:...) waits now, for as long as nobody comes; any other
// line is there from the start and this does nothing. A program calls it
// once it has read and checked its configuration, so that what is wrong
// there is said at once, not after a caller has come. Returns "" when COMn
// has its line (or never had one), else why the caller could not be taken.
std::string answer_line(int com);

// The interrupt line the card of COMn (1-4) is jumpered to: 4, 3, 4, 3 as
// usual, or what an ",irq=N" option of its PC_COMn setting says; 0 for
// no such port. A door set up for a nonstandard IRQ hears its port only
// when the two agree.
int com_irq_line(int com);

// ----------------------------------------------------------- Keyboard ---

// False once no key can come any more: none waits in the BIOS buffer and
// the machine has no local keyboard (headless, or the sysop's terminal has
// gone away). A program that waits for the sysop to type asks this rather
// than wait for ever. On a test machine, scripted events still to come
// count as a keyboard.
bool keyboard_present();

// ------------------------------------------------------- DOS console ----

// Standard output of a DOS program: drawn on the local text screen at the
// cursor (as DOS would), and also written to the host's standard output
// (standard error when standard output is the caller's line). A bell
// sounds on the sysop's terminal.
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* fmt, va_list ap);
int puts(const char* s);
int putchar(int ch);
void console_write(const char* data, size_t length);
// Standard output drawn on the local screen only, for a message whose copy
// for the host is a log line of its own.
void console_draw(const char* data, size_t length);
// One line for the host's log while the program runs (a BBS keeps a
// headless node's standard error): written at once, with its line end, to
// where the DOS console's host copy goes, never to the local screen nor to
// the caller's line; held until exit when that is the very terminal the
// local screen is drawn on, which shows the message already. It also
// goes to the sysop's log file (log_to_file).
void log_line(const char* text);
// A message for the sysop's log as one line: "2026-12-22 10:45:09 node 1:
// text", at `when` (seconds as time() counts them).
std::string dated_line(int node, const std::string& text, long when);
// Appends one line to the file the machine setting PC_LOG names, whatever
// standard output and error are; nothing without the setting.
void log_to_file(const std::string& line);

// -------------------------------------------------------------- Shell ----

// Runs the sysop's shell on the sysop's terminal and waits for it; the
// local screen is handed over and given back. What the program has written
// to its lines reaches them first (deliver_line_output). Returns -1 without
// a local terminal (headless), else the shell's exit status.
int spawn_shell();
// Waits until the host lines have taken everything the program has written
// to them, for a program about to block (a shell, a program of its own):
// the caller must not wait for the end of the block to see what was sent
// before it. A line that takes nothing for a while is given up on.
void deliver_line_output();
// True when spawn_shell() has a local terminal to run the shell on.
bool shell_available();

// ---------------------------------------------------- Console programs ---

// A program that works on the host's own console instead of a local screen
// (quoredit) calls this before any other pc:: call: the machine then opens
// no local screen, so the terminal stays the program's standard input and
// output.
void console_program();
// True when the stream is an interactive terminal (one that shows colour).
bool is_terminal(FILE* stream);
// True when the stream is a terminal that takes UTF-8, as the host's locale
// says (LC_ALL, LC_CTYPE, LANG): its characters are code page 437's only
// through a translation.
bool is_utf8_terminal(FILE* stream);

// --------------------------------------------------------- Program end ---

// The program's exit handlers and exit. exit() runs the handlers (last
// registered first, each once), then the machine's own shutdown (lines
// flushed, terminal given back), then ends the process.
void atexit(void (*handler)());
[[noreturn]] void exit(int code);

}  // namespace pc

#endif  // QUORBIT_PC_PC_H
