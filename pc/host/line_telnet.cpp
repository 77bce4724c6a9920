// TCP lines: tcp:HOST:PORT connects, listen:HOST:PORT waits for one
// caller. A listening line is a telnet server from the first byte: it
// offers binary both ways, suppress-go-ahead and echo, refuses every
// other option, doubles IAC in the program's output and takes the
// protocol out of the caller's input. None of those options has a
// subnegotiation, and one for an option that is not on means nothing: every
// subnegotiation the caller sends is left out unread (MCCP2's would
// otherwise have the caller's stream inflated, compression the door never
// agreed to). A connected line starts raw and
// becomes telnet if the peer's first byte is IAC (a telnet peer
// negotiates at once). Common clients send Enter as CR LF or CR NUL, in
// binary mode too: the program sees one CR for either.
#include <cstdarg>
#include <cstddef>

#include <libtelnet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/core_internal.h"
#include "pc/host/line_fd.h"

namespace pc {

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

// Takes subnegotiations (IAC SB ... IAC SE) out of the telnet stream and
// passes everything else on as it is, across as many calls as the stream
// comes in.
class SubnegotiationFilter {
 public:
  // Writes what remains of data to out (room for length bytes) and
  // returns its length.
  size_t filter(const uint8_t* data, size_t length, uint8_t* out) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
      uint8_t b = data[i];
      switch (state_) {
        case State::kData:
          if (b == kIac) state_ = State::kIac;
          else out[n++] = b;
          break;
        case State::kIac:
          command(b, out, n);
          break;
        case State::kOption:
          out[n++] = b;
          state_ = State::kData;
          break;
        case State::kSub:
          if (b == kIac) state_ = State::kSubIac;
          break;
        case State::kSubIac:
          // IAC IAC is a data byte of the subnegotiation, IAC SE its end;
          // any other command ends it too, and counts as itself.
          if (b == kIac) state_ = State::kSub;
          else if (b == kSe) state_ = State::kData;
          else command(b, out, n);
          break;
      }
    }
    return n;
  }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };

  // The byte after an IAC outside a subnegotiation. The IAC itself is
  // written here, the byte before it never having been passed on: a
  // command split across two reads stays whole.
  void command(uint8_t b, uint8_t* out, size_t& n) {
    if (b == kSb) {
      state_ = State::kSub;
      return;
    }
    out[n++] = kIac;
    out[n++] = b;
    // WILL, WONT, DO and DONT have an option byte after them, which may
    // be any value, 250 too.
    state_ = b >= TELNET_WILL && b <= TELNET_DONT ? State::kOption : State::kData;
  }

  State state_ = State::kData;
};

struct Joined {};

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

class TelnetLine : public FdLine {
 public:
  TelnetLine(int fd, bool server) : FdLine(fd, fd, true), sniffing_(!server) {
    if (server) start(true);
  }
  // A session the parent process has negotiated already: the protocol is
  // decoded from the first byte, and nothing is offered again.
  TelnetLine(int fd, bool owned, Joined) : FdLine(fd, fd, owned), sniffing_(false) { start(false); }
  ~TelnetLine() override {
    if (telnet_) telnet_free(telnet_);
  }

 protected:
  void decode(const uint8_t* data, size_t length) override {
    if (sniffing_) {
      sniffing_ = false;
      if (data[0] == kIac) start(false);
    }
    if (!telnet_) {
      receive(data, length);
      return;
    }
    // IAC and the byte after it may come out of the filter together, one
    // more than the bytes given: with at most one IAC held over, a call's
    // output never exceeds its input by more than one.
    uint8_t kept[4096 + 1];
    answering_ = true;
    while (length > 0) {
      size_t part = std::min(length, sizeof kept - 1);
      size_t n = subnegotiations_.filter(data, part, kept);
      if (n > 0) telnet_recv(telnet_, reinterpret_cast<const char*>(kept), n);
      data += part;
      length -= part;
    }
    answering_ = false;
  }

  // The program's output is data: IAC doubled and nothing else changed,
  // as telnet_send does with no compression offered. Runs without an IAC
  // (a whole screen, as a rule) go to the output as they are, found with
  // memchr rather than a look at every byte.
  void encode(const uint8_t* data, size_t length) override {
    if (!telnet_) {
      append_output(data, length);
      return;
    }
    while (length > 0) {
      const auto* iac = static_cast<const uint8_t*>(std::memchr(data, kIac, length));
      size_t run = iac ? static_cast<size_t>(iac - data) + 1 : length;
      append_output(data, run);
      if (iac) append_output(&kIac, 1);
      data += run;
      length -= run;
    }
  }

 private:
  void start(bool offer) {
    telnet_ = telnet_init(kOptions, &TelnetLine::event, 0, this);
    if (!telnet_ || !offer) return;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    push();
  }

  static void event(telnet_t*, telnet_event_t* ev, void* user) {
    auto* self = static_cast<TelnetLine*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        self->data(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
        break;
      case TELNET_EV_SEND: {
        auto* bytes = reinterpret_cast<const uint8_t*>(ev->data.buffer);
        if (ev->data.size > 0 && !self->said_already(bytes, ev->data.size))
          self->append_output(bytes, ev->data.size);
        break;
      }
      case TELNET_EV_ERROR:
        self->lose();  // the peer broke the protocol beyond repair
        break;
      default:
        break;  // negotiation is answered by libtelnet from kOptions
    }
  }

  // libtelnet answers each request for an option it refuses, however
  // often it comes: a caller repeating IAC DO 99 would get a WONT for each.
  // An answer that repeats what this side last said about the option is
  // left out, since the peer has it already. What this side offers of its
  // own accord is sent as it is, and noted.
  bool said_already(const uint8_t* p, size_t n) {
    if (n != 3 || p[0] != kIac || p[1] < TELNET_WILL || p[1] > TELNET_DONT) return false;
    bool ours = p[1] == TELNET_WILL || p[1] == TELNET_WONT;  // about our side, or theirs
    uint8_t& last = last_said_[ours ? 0 : 1][p[2]];
    if (answering_ && last == p[1]) return true;
    last = p[1];
    return false;
  }

  void data(const uint8_t* p, size_t n) {
    uint8_t buf[4096];
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = p[i];
      if (after_cr_ && (b == '\n' || b == 0)) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = b == '\r';
      buf[used++] = b;
      if (used == sizeof buf) {
        receive(buf, used);
        used = 0;
      }
    }
    if (used > 0) receive(buf, used);
  }

  telnet_t* telnet_ = nullptr;
  SubnegotiationFilter subnegotiations_;
  bool sniffing_;
  bool answering_ = false;        // inside telnet_recv: what is sent is an answer
  uint8_t last_said_[2][256] = {};  // WILL/WONT, DO/DONT last sent per option
  bool after_cr_ = false;
};

addrinfo* resolve(const LineSpec& spec, bool passive, std::string& error) {
  const std::string& host = spec.host;
  std::string port = std::to_string(spec.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    error = gai_strerror(rc);
    return nullptr;
  }
  return res;
}

void tune_socket(int fd) {
  int one = 1;
  // Keys and echoes go out at once, not after Nagle's delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

std::unique_ptr<Line> open_tcp_line(const LineSpec& spec, std::string& error) {
  addrinfo* res = resolve(spec, false, error);
  if (!res) return nullptr;
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    error = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  if (fd < 0) return nullptr;
  error.clear();
  tune_socket(fd);
  return std::make_unique<TelnetLine>(fd, false);
}

std::unique_ptr<Line> joined_telnet_line(int fd, bool owned) {
  return std::make_unique<TelnetLine>(fd, owned, Joined{});
}

int open_listener(const LineSpec& spec, std::string& error) {
  addrinfo* res = resolve(spec, true, error);
  if (!res) return -1;
  int listener = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) continue;
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, a->ai_addr, a->ai_addrlen) == 0 && listen(listener, 1) == 0) break;
    error = std::strerror(errno);
    ::close(listener);
    listener = -1;
  }
  freeaddrinfo(res);
  return listener;
}

std::unique_ptr<Line> accept_listen_line(int listener, const LineSpec& spec, std::string& error) {
  assert(listener >= 0);
  // The port the socket really has: the one asked for, or the one the
  // system chose for port 0, which is how a caller learns it.
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  int port = 0;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0)
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  LineSpec bound_spec = spec;
  bound_spec.port = port;
  machine_message(settings(), "waiting for a telnet caller on %s", host_port_text(bound_spec).c_str());
  int fd;
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  int accept_errno = errno;
  ::close(listener);
  if (fd < 0) {
    error = std::strerror(accept_errno);
    return nullptr;
  }
  error.clear();
  tune_socket(fd);
  return std::make_unique<TelnetLine>(fd, true);
}

std::unique_ptr<Line> open_listen_line(const LineSpec& spec, std::string& error) {
  int listener = open_listener(spec, error);
  if (listener < 0) return nullptr;
  return accept_listen_line(listener, spec, error);
}

}  // namespace pc
