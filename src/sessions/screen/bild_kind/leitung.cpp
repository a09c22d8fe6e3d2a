#include "sessions/screen/bild_kind/leitung.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::bild_kind {

std::string zeile(const nlohmann::json& daten) {
  return daten.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool schreibe_alles(int fd, const std::string& text) {
  std::size_t weg = 0;
  while (weg < text.size()) {
    const ssize_t n = ::send(fd, text.data() + weg, text.size() - weg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    weg += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ZeilenLeser::naechste() {
  for (;;) {
    if (const auto lf = puffer_.find('\n'); lf != std::string::npos) {
      std::string z = puffer_.substr(0, lf);
      puffer_.erase(0, lf + 1);
      return z;
    }
    char stueck[4096];
    const ssize_t n = ::recv(fd_, stueck, sizeof stueck, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    puffer_.append(stueck, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> lies_json(const std::string& z) {
  auto j = nlohmann::json::parse(z, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace quorvel::bild_kind
