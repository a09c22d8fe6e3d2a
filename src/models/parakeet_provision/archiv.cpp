#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <system_error>

#include "core/file_ops.h"
#include "models/engine_provision/zip_lesen.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The packages are trees (the runtime keeps its libraries in sub-folders),
// so unpacking keeps the folder structure; one common top folder is dropped.
// Member paths follow the Windows rules on every platform, and nothing an
// archive holds may land outside the target or become a link.
namespace quorvel::parakeet_provision {

namespace zipdatei = engine_provision::zipdatei;

namespace {

std::string mit_schraegstrich(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool ist_ordnereintrag(const zipdatei::Eintrag& e) { return !e.name.empty() && e.name.back() == '/'; }

std::vector<std::string> dateinamen(const zipdatei::Archiv& archiv) {
  std::vector<std::string> namen;
  for (const auto& e : archiv.eintraege()) {
    if (!ist_ordnereintrag(e)) namen.push_back(e.name);
  }
  return namen;
}

// The member's path below the target: the top folder cut off, "\" read as
// "/", leading "/" removed; "" when nothing is left.
std::string relativ(const std::string& name, std::size_t oben) {
  std::string rel = mit_schraegstrich(name.substr(std::min(oben, name.size())));
  rel.erase(0, rel.find_first_not_of('/'));
  return rel;
}

bool laufwerk(const std::string& teil) {
  return teil.size() >= 2 && teil[1] == ':' && std::isalpha(static_cast<unsigned char>(teil[0]));
}

// The path `rel` resolves to below `wurzel`, or none when it leaves it
// (a ".." above the root, another drive).
std::optional<fs::path> innerhalb(const fs::path& wurzel, const std::string& rel) {
  std::vector<std::string> teile;
  std::size_t anfang = 0;
  while (anfang <= rel.size()) {
    auto ende = rel.find('/', anfang);
    if (ende == std::string::npos) ende = rel.size();
    std::string teil = rel.substr(anfang, ende - anfang);
    anfang = ende + 1;
    if (teil.empty() || teil == ".") continue;
    if (laufwerk(teil)) return std::nullopt;
    if (teil == "..") {
      if (teile.empty()) return std::nullopt;
      teile.pop_back();
      continue;
    }
    teile.push_back(teil);
  }
  fs::path pfad = wurzel;
  for (const auto& teil : teile) pfad /= teil;
  return pfad;
}

// An open folder, closed at the end of its life.
class Ordner {
 public:
  explicit Ordner(int fd) : fd_(fd) {}
  ~Ordner() {
    if (fd_ >= 0) ::close(fd_);
  }
  Ordner(const Ordner&) = delete;
  Ordner& operator=(const Ordner&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void os_fehler() {
  const std::error_code ec(errno, std::generic_category());
  throw std::system_error(ec, file_ops::reason(ec));
}

// The folder `pfad` (below `wurzel`) opened component by component from
// `wurzel_fd`, each made where missing inside the folder opened before it
// and never entered through a link, so a link in the target, there before
// or put there meanwhile, cannot carry a member outside it.
std::unique_ptr<Ordner> ordner_oeffnen(int wurzel_fd, const fs::path& wurzel, const fs::path& pfad) {
  auto ordner = std::make_unique<Ordner>(::dup(wurzel_fd));
  if (ordner->fd() < 0) os_fehler();
  fs::path bisher = wurzel;
  for (const fs::path& teil : pfad.lexically_relative(wurzel)) {
    bisher /= teil;
    if (auto ec = file_ops::create_directory_in(ordner->fd(), bisher)) throw std::system_error(ec, file_ops::reason(ec));
    auto tiefer = std::make_unique<Ordner>(
        ::openat(ordner->fd(), teil.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (tiefer->fd() < 0) os_fehler();
    ordner = std::move(tiefer);
  }
  return ordner;
}

}  // namespace

std::string _gemeinsamer_oberordner(const std::vector<std::string>& namen) {
  if (namen.empty()) return "";
  std::string erster = mit_schraegstrich(namen.front());
  auto schnitt = erster.find('/');
  if (schnitt == std::string::npos) return "";
  std::string oben = erster.substr(0, schnitt + 1);
  for (const auto& name : namen) {
    if (mit_schraegstrich(name).rfind(oben, 0) != 0) return "";
  }
  return oben;
}

void _entpacken(const fs::path& zip_pfad, const fs::path& ziel) {
  zipdatei::Archiv archiv(zip_pfad, zipdatei::Links::Auflisten);
  const std::size_t oben = _gemeinsamer_oberordner(dateinamen(archiv)).size();
  const fs::path wurzel = fs::absolute(ziel).lexically_normal();
  if (auto ec = file_ops::create_directories(wurzel)) throw std::system_error(ec, file_ops::reason(ec));
  const Ordner wurzel_fd(::open(wurzel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (wurzel_fd.fd() < 0) os_fehler();
  for (const auto& eintrag : archiv.eintraege()) {
    if (ist_ordnereintrag(eintrag)) continue;
    std::string rel = relativ(eintrag.name, oben);
    if (rel.empty() || eintrag.link) continue;
    auto pfad = innerhalb(wurzel, rel);
    if (!pfad) continue;
    if (*pfad == wurzel) throw std::system_error(std::make_error_code(std::errc::is_a_directory), "unpack");
    auto eltern = ordner_oeffnen(wurzel_fd.fd(), wurzel, pfad->parent_path());
    archiv.auspacken_in(eintrag, eltern->fd(), *pfad);
  }
}

Mitglieder _mitglieder_mit_groesse(const fs::path& zip_pfad) {
  zipdatei::Archiv archiv(zip_pfad, zipdatei::Links::Auflisten);
  const std::size_t oben = _gemeinsamer_oberordner(dateinamen(archiv)).size();
  Mitglieder tabelle;
  for (const auto& eintrag : archiv.eintraege()) {
    if (ist_ordnereintrag(eintrag)) continue;
    std::string rel = relativ(eintrag.name, oben);
    if (rel.empty()) continue;
    bool neu = std::none_of(tabelle.begin(), tabelle.end(), [&](const auto& m) { return m.first == rel; });
    if (neu) tabelle.emplace_back(rel, eintrag.groesse);
  }
  return tabelle;
}

std::vector<std::string> _mitglieder(const fs::path& zip_pfad) {
  std::vector<std::string> namen;
  for (const auto& [name, groesse] : _mitglieder_mit_groesse(zip_pfad)) namen.push_back(name);
  return namen;
}

std::int64_t _entpackt_belegt(const fs::path& zip_pfad) {
  zipdatei::Archiv archiv(zip_pfad, zipdatei::Links::Auflisten);
  std::int64_t summe = 0;
  for (const auto& e : archiv.eintraege()) {
    if (!ist_ordnereintrag(e)) summe += _auf_bloecke(e.groesse);
  }
  return summe;
}

}  // namespace quorvel::parakeet_provision
