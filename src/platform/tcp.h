#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

// Loopback TCP facts: is a port answering, a free port, and who listens.
namespace quorvel::platform {

// True when a TCP service accepts a connection at host:port within the
// time-out; refusal, time-out and every other connection error give false.
// A host that is no IPv4 address, or a port outside 0..65535, raises
// std::invalid_argument: that is no connection failure but a wrong call.
bool port_reachable(const std::string& host, long port, std::chrono::milliseconds timeout);

// The same probe for any host: a name is resolved first (IPv4 and IPv6) and
// each address is tried in turn, every attempt bounded by `timeout`, until
// one connects. Nothing is sent; the connection is closed at once. An empty
// host, a failed resolution and every connection error give false.
bool host_reachable(const std::string& host, int port, std::chrono::milliseconds timeout);

// A port on 127.0.0.1 that the system reports free at this moment.
Result<int> free_loopback_port();

// One row of the machine's TCP table (IPv4 and IPv6), like the rows of
// GetExtendedTcpTable with owning process ids.
struct TcpEntry {
  bool listening = false;
  bool has_local_address = true;
  int local_port = 0;
  std::optional<int> pid;  // absent when the owner cannot be seen
  int remote_port = 0;
  std::optional<unsigned> uid = std::nullopt;  // the owning user as the kernel lists it; absent when unreadable
};

// The table in the system's order; a failure when it cannot be read.
Result<std::vector<TcpEntry>> tcp_table();

// Whether the other end of the connected loopback socket `fd` is a process
// of this process's user on this machine: a secret handed to a child in its
// argv can be read by every local user, so a link accepts only peers of its
// own uid. False when the peer is not on the loopback address, its row
// cannot be found or the table cannot be read. Never raises.
bool loopback_peer_is_own_user(int fd);

}  // namespace quorvel::platform
