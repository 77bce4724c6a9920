// The BinkleyTerm-style outbound that binkd reads: for each node a flow
// file, NNNNnnnn.flo (net and node in hex), naming the files to send it,
// in the outbound folder of the board's own zone or in outbound.ZZZ for
// another zone; and NNNNnnnn.bsy, which whoever works on that node's
// files holds meanwhile.
//
// quorleague keeps the packets waiting for a node in a spool folder of
// its own, one folder per node; binkd deletes each packet once sent (the
// '^' of its flow line). Every run attaches whatever the spool holds that
// the flow file does not name yet, so a run cut short is mended by the
// next one.
#ifndef QUORBIT_LEAGUE_OUTBOUND_H
#define QUORBIT_LEAGUE_OUTBOUND_H

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "league/address.h"

constexpr char kSpoolFolder[] = "leagueout";

// ".ZZZ": the zone in (at least) three hex digits, as binkd names the
// outbound of a zone that is not its default one.
std::string zone_extension(uint16_t zone);
std::filesystem::path zone_outbound(const std::filesystem::path& outbound, uint16_t home_zone, uint16_t zone);
std::filesystem::path flow_file(const std::filesystem::path& outbound, uint16_t home_zone, const FtnAddress& node);
std::filesystem::path busy_file(const std::filesystem::path& outbound, uint16_t home_zone, const FtnAddress& node);

// The spool folder for packets to `node`, in the door directory.
std::filesystem::path spool_folder(const std::filesystem::path& door, const FtnAddress& node);

// A busy flag is stale when the process whose id it holds is gone, or
// when it is older than this, the limit binkd's own kill-old-bsy is set
// to in its sample configuration (binkd touches a live session's flag).
constexpr std::chrono::hours kStaleBusyAge{12};

// Adds a "^path" line for each file the node's flow file does not name
// yet, holding the node's busy flag meanwhile. Waits up to `busy_wait`
// for a busy flag that the mailer holds; false with `error` when it stays.
// A stale flag is taken over, with a line in `notes` for the sysop.
bool attach_files(const std::filesystem::path& outbound, uint16_t home_zone, const FtnAddress& node,
                  const std::vector<std::filesystem::path>& files, std::chrono::milliseconds busy_wait,
                  std::vector<std::string>& notes, std::string& error);

// attach_files for every node that has packets in the spool: the regular
// files named as packets of league `tag`, never a link or a temporary file.
bool attach_spool(const std::filesystem::path& door, const std::string& tag, const std::filesystem::path& outbound,
                  uint16_t home_zone, std::chrono::milliseconds busy_wait, std::vector<std::string>& notes,
                  std::string& error);

// True for the name of a packet of league `tag`: TAG_Z_N_N_SEQ.qlp.
bool own_packet_name(const std::string& name, const std::string& tag);

#endif  // QUORBIT_LEAGUE_OUTBOUND_H
