#include "dictation/engines/whispercpp/port.h"

#include <charconv>
#include <mutex>

#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/session.h"

namespace quorvel::whispercpp {
namespace {

std::mutex mutex;
std::function<platform::Result<std::uint32_t>()> sitzungs_quelle;
std::function<platform::Result<std::vector<platform::TcpEntry>>()> tabellen_quelle;

platform::Result<std::uint32_t> sitzung() {
  std::unique_lock lock(mutex);
  auto quelle = sitzungs_quelle;
  lock.unlock();
  return quelle ? quelle() : platform::current_session_id();
}

platform::Result<std::vector<platform::TcpEntry>> tabelle() {
  std::unique_lock lock(mutex);
  auto quelle = tabellen_quelle;
  lock.unlock();
  return quelle ? quelle() : platform::tcp_table();
}

// The variable as an integer the way a development run writes it; 0 for
// anything else.
long entwicklerport(const char* variable) {
  auto wert = platform::raw_environment_variable(variable);
  if (!wert) return 0;
  auto text = text::strip_utf8(*wert);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long zahl = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
  return fehler == std::errc{} && ende == text.data() + text.size() ? zahl : 0;
}

}  // namespace

int sitzungs_id_offset() noexcept {
  try {
    auto id = sitzung();
    return id.ok() ? static_cast<int>(id.value % 1000) : 0;
  } catch (...) {
    return 0;
  }
}

int sitzungs_port(int basis, const char* variable) noexcept {
  try {
    if (!paths::is_frozen()) {
      if (long fest = entwicklerport(variable)) return static_cast<int>(fest);
    }
  } catch (...) {
  }
  return basis + sitzungs_id_offset();
}

bool port_erreichbar(const std::string& host, long port, double timeout) {
  return platform::port_reachable(host, port, std::chrono::milliseconds(static_cast<long>(timeout * 1000)));
}

std::optional<int> listener_pid(int port) noexcept {
  try {
    auto rows = tabelle();
    if (!rows.ok()) return std::nullopt;
    for (const auto& row : rows.value) {
      if (!row.listening || !row.has_local_address || row.local_port != port) continue;
      if (row.pid && *row.pid != 0) return row.pid;
      return std::nullopt;
    }
  } catch (...) {
  }
  return std::nullopt;
}

bool listener_ist_unserer(std::optional<int> kind_pid, int port) {
  if (!kind_pid) return false;
  auto pid = listener_pid(port);
  return !pid || *pid == *kind_pid;
}

std::optional<int> sitzungs_ausweichport(const std::string& host, int basis) {
  for (int block : PORT_AUSWEICHE_BLOECKE) {
    int kandidat = basis + block * 1000 + sitzungs_id_offset();
    if (kandidat > 65535) continue;
    if (!port_erreichbar(host, kandidat)) return kandidat;
  }
  return std::nullopt;
}

void set_sitzungs_quelle(std::function<platform::Result<std::uint32_t>()> quelle) {
  std::lock_guard lock(mutex);
  sitzungs_quelle = std::move(quelle);
}

void set_tcp_tabelle(std::function<platform::Result<std::vector<platform::TcpEntry>>()> quelle) {
  std::lock_guard lock(mutex);
  tabellen_quelle = std::move(quelle);
}

}  // namespace quorvel::whispercpp
