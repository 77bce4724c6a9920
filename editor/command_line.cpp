// quoredit's command line: one command (--export, --import, --check,
// --shuffle) with its options and file names, read by getopt_long, so
// that an option's value may follow it or stand after "=", options and
// names come in any order, and a fault is named the way other programs
// name it before the usage follows.
#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "editor/tools.h"

namespace {

void print_usage(FILE* to) {
  std::fputs(
      "usage: quoredit                          the question editor\n"
      "       quoredit --export FILE.DAT        the questions as text (UTF-8) on standard output\n"
      "       quoredit --import [--force] TEXT FILE.DAT\n"
      "                                         a question file from a text (UTF-8)\n"
      "       quoredit --check FILE.DAT         what would hurt the game in a question file\n"
      "       quoredit --shuffle FILE.DAT [--seed N] [--from RESERVE]\n"
      "                                         the records in a new order, refilled from\n"
      "                                         a reserve that takes those left out\n"
      "       quoredit --help | --version\n",
      to);
}

// The fault on a line of its own, then the usage: exit status 2.
int usage(FILE* err, const std::string& fault) {
  if (!fault.empty()) std::fprintf(err, "quoredit: %s\n", fault.c_str());
  print_usage(err);
  return 2;
}

bool parse_seed(std::string_view text, uint64_t& seed) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  seed = std::stoull(std::string(text));
  return true;
}

enum Option { kExport = 1, kImport, kCheck, kShuffle, kForce, kSeed, kFrom, kHelp, kVersion };

constexpr option kOptions[] = {
    {"export", no_argument, nullptr, kExport},   {"import", no_argument, nullptr, kImport},
    {"check", no_argument, nullptr, kCheck},     {"shuffle", no_argument, nullptr, kShuffle},
    {"force", no_argument, nullptr, kForce},     {"seed", required_argument, nullptr, kSeed},
    {"from", required_argument, nullptr, kFrom}, {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0},
};

const char* name_of(int option) {
  for (const struct option& o : kOptions)
    if (o.val == option) return o.name;
  return "";
}

// The command's file names, as its usage line gives them.
struct Command {
  const char* operands;
  size_t count;
};

Command command_of(int command) {
  switch (command) {
    case kImport: return {"TEXT FILE.DAT", 2};
    default: return {"FILE.DAT", 1};
  }
}

}  // namespace

int run_tool(int argc, const char* const* argv, FILE* out, FILE* err) {
  if (argc <= 1) return -1;
  // getopt_long puts the names after the options; the strings stay as
  // they are, only this copy of the list is reordered.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);

  int command = 0;
  bool force = false, seeded = false, help = false, version = false;
  const char* reserve = nullptr;
  const char* seed_text = nullptr;
  std::vector<int> given;  // the options other than the command, in order
  opterr = 0;              // the faults are told on `err`, below
  optind = 0;              // from the start, however often this runs
  for (;;) {
    int c = getopt_long(argc, args.data(), ":", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kExport:
      case kImport:
      case kCheck:
      case kShuffle:
        if (command && command != c)
          return usage(err, std::string("--") + name_of(command) + " and --" + name_of(c) + " are two commands");
        command = c;
        break;
      case kForce: force = true; given.push_back(c); break;
      case kSeed: seed_text = optarg; seeded = true; given.push_back(c); break;
      case kFrom: reserve = optarg; given.push_back(c); break;
      case kHelp: help = true; break;
      case kVersion: version = true; break;
      case ':':
        return usage(err, std::string("option '--") + name_of(optopt) + "' requires an argument");
      default:
        // One of ours given a value it does not take, or none of ours.
        if (optopt >= kExport && optopt <= kVersion)
          return usage(err, std::string("option '--") + name_of(optopt) + "' doesn't allow an argument");
        return usage(err, std::string("unrecognized option '") + args[optind - 1] + "'");
    }
  }
  if (help) {
    print_usage(out);
    return 0;
  }
  if (version) {
    std::fputs("quoredit " QUORBIT_VERSION "\n", out);
    return 0;
  }
  std::vector<const char*> names(args.begin() + optind, args.begin() + argc);
  if (!command) return usage(err, names.empty() ? "" : std::string("no command for ") + names[0]);
  for (int option : given) {
    bool fits = option == kForce ? command == kImport : command == kShuffle;
    if (!fits)
      return usage(err, std::string("--") + name_of(option) + " goes with --" +
                            (option == kForce ? "import" : "shuffle") + " only");
  }
  Command wanted = command_of(command);
  if (names.size() != wanted.count)
    return usage(err, std::string("--") + name_of(command) + " takes " + wanted.operands);
  uint64_t seed = 0;
  if (seeded && !parse_seed(seed_text, seed))
    return usage(err, std::string("--seed takes a whole number, not '") + seed_text + "'");

  switch (command) {
    case kExport: return export_questions(names[0], out, err);
    case kImport: return import_questions(names[0], names[1], force, err);
    case kCheck: return check_questions(names[0], out);
    default:
      if (!seeded) seed = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
      return shuffle_questions(names[0], reserve, seed, out, err);
  }
}
