#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace quorvel::platform {
namespace {

constexpr int TCP_LISTEN = 0x0A;

struct Socket {
  int fd;
  explicit Socket(int f) : fd(f) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

sockaddr_in address_of(const std::string& host, long port) {
  if (port < 0 || port > 65535) throw std::invalid_argument("port out of range: " + std::to_string(port));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw std::invalid_argument("no IPv4 address: " + host);
  }
  return address;
}

// socket inode -> owning process id, from every process's open descriptors
// that this process may look at.
std::map<unsigned long, int> socket_owners() {
  std::map<unsigned long, int> owners;
  std::error_code ec;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_ec;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_ec)) {
      std::error_code link_ec;
      auto target = std::filesystem::read_symlink(fd.path(), link_ec).string();
      if (link_ec || !target.starts_with("socket:[")) continue;
      owners.emplace(std::stoul(target.substr(8)), std::stoi(name));
    }
  }
  return owners;
}

bool read_table(const char* file, const std::map<unsigned long, int>& owners, std::vector<TcpEntry>& rows) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    auto colon = local.rfind(':');
    TcpEntry entry;
    entry.has_local_address = colon != std::string::npos;
    entry.local_port = entry.has_local_address ? std::stoi(local.substr(colon + 1), nullptr, 16) : 0;
    entry.listening = std::stoi(state, nullptr, 16) == TCP_LISTEN;
    if (auto rc = remote.rfind(':'); rc != std::string::npos) entry.remote_port = std::stoi(remote.substr(rc + 1), nullptr, 16);
    if (!uid.empty() && uid.find_first_not_of("0123456789") == std::string::npos) entry.uid = static_cast<unsigned>(std::stoul(uid));
    if (auto it = owners.find(inode); inode != 0 && it != owners.end()) entry.pid = it->second;
    rows.push_back(entry);
  }
  return true;
}

// One non-blocking connect to `address`, bounded by `timeout`.
bool connects(int family, const sockaddr* address, socklen_t length, std::chrono::milliseconds timeout) {
  Socket s(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s.fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  if (::connect(s.fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{s.fd, POLLOUT, 0};
  int ready = 0;
  while ((ready = ::poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool port_reachable(const std::string& host, long port, std::chrono::milliseconds timeout) {
  sockaddr_in address = address_of(host, port);
  return connects(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address, timeout);
}

bool host_reachable(const std::string& host, int port, std::chrono::milliseconds timeout) {
  if (host.empty() || port < 0 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  for (const addrinfo* a = found; a; a = a->ai_next) {
    try {
      if (connects(a->ai_family, a->ai_addr, a->ai_addrlen, timeout)) return true;
    } catch (const std::system_error&) {
      // no socket of this family here; the next address may do
    }
  }
  return false;
}

Result<int> free_loopback_port() {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = address_of("127.0.0.1", 0);
  socklen_t length = sizeof address;
  if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Result<int>::failure(ERROR_ACCESS_DENIED, std::strerror(errno));
  }
  return Result<int>::success(ntohs(address.sin_port));
}

Result<std::vector<TcpEntry>> tcp_table() {
  try {
    auto owners = socket_owners();
    std::vector<TcpEntry> rows;
    bool v4 = read_table("/proc/net/tcp", owners, rows);
    bool v6 = read_table("/proc/net/tcp6", owners, rows);
    if (!v4 && !v6) return Result<std::vector<TcpEntry>>::failure(ERROR_ACCESS_DENIED, "no TCP table");
    return Result<std::vector<TcpEntry>>::success(std::move(rows));
  } catch (const std::exception& e) {
    return Result<std::vector<TcpEntry>>::failure(ERROR_INVALID_DATA, e.what());
  }
}

bool loopback_peer_is_own_user(int fd) {
  try {
    sockaddr_storage eigen{}, gegen{};
    socklen_t l1 = sizeof eigen, l2 = sizeof gegen;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&eigen), &l1) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&gegen), &l2) != 0) {
      return false;
    }
    auto loopback = [](const sockaddr_storage& a) {
      if (a.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr == htonl(INADDR_LOOPBACK);
      if (a.ss_family == AF_INET6) {
        const auto& b = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&b) != 0;
      }
      return false;
    };
    auto port = [](const sockaddr_storage& a) {
      if (a.ss_family == AF_INET) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port));
      if (a.ss_family == AF_INET6) return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port));
      return -1;
    };
    if (!loopback(gegen)) return false;
    const int unser = port(eigen), ihr = port(gegen);
    auto table = tcp_table();
    if (!table.ok() || unser < 0 || ihr < 0) return false;
    // The peer's own row: its port is local there and ours is remote.
    for (const auto& e : table.value) {
      if (!e.listening && e.local_port == ihr && e.remote_port == unser) return e.uid && *e.uid == ::geteuid();
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::platform
