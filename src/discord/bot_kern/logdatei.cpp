#include "discord/bot_kern/logdatei.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/schreibsperre.h"
#include "core/text/utf.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::logdatei {
namespace {

void alle_ersetzen(std::string& text, const std::string& was) {
  std::string aus;
  std::size_t pos = 0;
  for (auto fund = text.find(was); fund != std::string::npos; fund = text.find(was, pos)) {
    aus.append(text, pos, fund - pos);
    aus += "***";
    pos = fund + was.size();
  }
  if (pos == 0) return;
  aus.append(text, pos);
  text = std::move(aus);
}

bool alles_schreiben(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Schwaerzer::Schwaerzer(const std::vector<std::string>& geheimnisse) {
  for (const auto& g : geheimnisse) hinzufuegen(g);
}

void Schwaerzer::hinzufuegen(std::string_view geheimnis) {
  if (text::from_utf8(geheimnis).size() < GEHEIMNIS_MIN) return;
  if (std::find(geheimnisse_.begin(), geheimnisse_.end(), geheimnis) != geheimnisse_.end()) return;
  geheimnisse_.emplace_back(geheimnis);
  std::stable_sort(geheimnisse_.begin(), geheimnisse_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Schwaerzer::operator()(std::string_view eingabe) const {
  std::string text(eingabe);
  for (const auto& g : geheimnisse_) alle_ersetzen(text, g);
  return fehler::ohne_schluessel(text);
}

Logdatei::Logdatei(std::filesystem::path pfad, std::shared_ptr<const Schwaerzer> schwaerzer, std::size_t max_bytes)
    : pfad_(std::move(pfad)), schwaerzer_(std::move(schwaerzer)), max_bytes_(max_bytes) {
  if (!schwaerzer_) schwaerzer_ = std::make_shared<Schwaerzer>();
  if (pfad_.has_parent_path()) {
    schreibsperre::pruefen(pfad_.parent_path(), "Ordner anlegen");
    std::filesystem::create_directories(pfad_.parent_path());
  }
}

void Logdatei::schreiben(std::string_view zeile) noexcept {
  try {
    while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r')) zeile.remove_suffix(1);
    // Redacted outside the lock, on the writer's own thread.
    const std::string eintrag = text::to_utf8(text::from_utf8((*schwaerzer_)(zeile)));
    // The cap counts characters of the entry with its line feed.
    const std::size_t laenge = text::from_utf8(eintrag).size() + 1;
    std::lock_guard lock(sperre_);
    schreibsperre::pruefen(pfad_, "Log");
    std::error_code ec;
    const auto groesse = std::filesystem::file_size(pfad_, ec);
    if (!ec && groesse + laenge > max_bytes_) {
      auto sicherung = pfad_;
      sicherung += ".1";
      std::filesystem::rename(pfad_, sicherung, ec);
      if (ec) return;
    }
    const int fd = ::open(pfad_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    alles_schreiben(fd, eintrag + "\r\n");
    ::close(fd);
  } catch (...) {
  }
}

}  // namespace quorvel::discord_bot::logdatei
