#include "core/logdatei.h"

#include "core/atomic_file.h"
#include "core/local_time.h"
#include "core/logdatei_intern.h"
#include "core/schreibsperre.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvel::logdatei {
namespace {

using intern::Datei;
using intern::lesen;
using intern::schreiben;

struct Uhren {
  std::mutex mutex;
  std::function<double()> monotonic;
  std::function<std::chrono::system_clock::time_point()> wall;
  FaultInjector fault;
};

Uhren& uhren() {
  static Uhren* u = new Uhren;  // never destroyed: appends run until the very end
  return *u;
}

bool fault(Schritt schritt, const std::filesystem::path& pfad) {
  std::lock_guard lock(uhren().mutex);
  return uhren().fault && uhren().fault(schritt, pfad);
}

// A piece read from inside a file begins with half a line.
std::string ab_zeilenanfang(std::string roh, bool angeschnitten) {
  if (!angeschnitten) return roh;
  auto lf = roh.find('\n');
  if (lf != std::string::npos) roh.erase(0, lf + 1);
  return roh;
}

std::optional<std::string> ende_lesen(const std::filesystem::path& pfad, std::int64_t max_bytes) {
  Datei datei(pfad, O_RDONLY);
  if (!datei.offen()) return std::nullopt;
  off_t groesse = ::lseek(datei.fd(), 0, SEEK_END);
  if (groesse < 0) return std::nullopt;
  std::int64_t start = std::max<std::int64_t>(groesse - max_bytes, 0);
  auto roh = lesen(datei.fd(), start, std::min<std::int64_t>(max_bytes, groesse));
  if (!roh) return std::nullopt;
  return ab_zeilenanfang(std::move(*roh), start > 0);
}

std::string markierung(bool gesichert, std::int64_t groesse, const std::filesystem::path& pfad) {
  std::string wann = local_time::format(intern::wall_now(), "%Y-%m-%d %H:%M:%S");
  std::string name = pfad.filename().string();
  if (gesichert) {
    return "[----] protokoll: gewechselt am " + wann + ", vorher " + std::to_string(groesse) +
           " Bytes, aeltere Zeilen in " + name + ".1\n";
  }
  return "[----] protokoll: gekuerzt am " + wann + ", vorher " + std::to_string(groesse) + " Bytes, " +
         name + ".1 liess sich nicht schreiben\n";
}

// The older predecessors move up one place; a step that fails is skipped.
void vorgaenger_schieben(const std::filesystem::path& pfad) {
  auto namen = vorgaenger(pfad);
  for (int n = VORGAENGER - 1; n >= 1; --n) {
    const std::string& von = namen[static_cast<std::size_t>(n - 1)];
    const std::string& nach = namen[static_cast<std::size_t>(n)];
    schreibsperre::pruefen(von);
    schreibsperre::pruefen(nach);
    ::rename(von.c_str(), nach.c_str());
  }
}

// The kept younger half of `ende` when ".1" could not be written.
std::string juengere_haelfte(const std::string& ende, std::int64_t grenze) {
  std::int64_t halb = static_cast<std::int64_t>(ende.size()) - grenze / 2;
  if (halb <= 0) return ende;
  return ab_zeilenanfang(ende.substr(static_cast<std::size_t>(halb)), true);
}

// Under the lock, with L open: save the end, then empty L down to the marker.
bool wechseln(const std::filesystem::path& pfad, Datei& datei, std::int64_t grenze) {
  off_t groesse = ::lseek(datei.fd(), 0, SEEK_END);
  if (groesse < 0 || groesse <= grenze) return false;
  auto roh = lesen(datei.fd(), groesse - grenze, grenze);
  if (!roh) return false;
  std::string ende = ab_zeilenanfang(std::move(*roh), true);

  vorgaenger_schieben(pfad);
  bool gesichert = !atomic_file::replace(vorgaenger(pfad).front(), ende);

  std::string inhalt = gesichert ? std::string() : juengere_haelfte(ende, grenze);
  inhalt += markierung(gesichert, groesse, pfad);
  if (::lseek(datei.fd(), 0, SEEK_SET) != 0) return false;
  if (!schreiben(datei.fd(), inhalt)) return false;
  if (::ftruncate(datei.fd(), static_cast<off_t>(inhalt.size())) != 0) return false;
  return datei.schliessen();
}

}  // namespace

namespace intern {

Datei::Datei(const std::filesystem::path& pfad, int flags) : fd_(::open(pfad.c_str(), flags | O_CLOEXEC, 0666)) {}

Datei::~Datei() {
  if (fd_ >= 0) ::close(fd_);
}

bool Datei::schliessen() {
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

bool schreiben(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> lesen(int fd, std::int64_t ab, std::int64_t anzahl) {
  std::string out(static_cast<std::size_t>(std::max<std::int64_t>(anzahl, 0)), '\0');
  std::size_t gelesen = 0;
  while (gelesen < out.size()) {
    ssize_t n = ::pread(fd, out.data() + gelesen, out.size() - gelesen, ab + static_cast<off_t>(gelesen));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    gelesen += static_cast<std::size_t>(n);
  }
  out.resize(gelesen);
  return out;
}

std::recursive_mutex& sperre() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

std::size_t& seit_pruefung() {
  static std::size_t zahl = 0;
  return zahl;
}

bool bytes_anhaengen(const std::filesystem::path& pfad, std::string_view bytes) {
  schreibsperre::pruefen(pfad);
  Datei datei(pfad, O_WRONLY | O_APPEND | O_CREAT);
  return datei.offen() && schreiben(datei.fd(), bytes) && datei.schliessen();
}

double monotonic_now() {
  {
    std::lock_guard lock(uhren().mutex);
    if (uhren().monotonic) return uhren().monotonic();
  }
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(t).count();
}

std::chrono::system_clock::time_point wall_now() {
  {
    std::lock_guard lock(uhren().mutex);
    if (uhren().wall) return uhren().wall();
  }
  return std::chrono::system_clock::now();
}

}  // namespace intern

void set_fault_injector(FaultInjector injector) {
  std::lock_guard lock(uhren().mutex);
  uhren().fault = std::move(injector);
}

void set_clocks(std::function<double()> monotonic,
                std::function<std::chrono::system_clock::time_point()> wall) {
  std::lock_guard lock(uhren().mutex);
  uhren().monotonic = std::move(monotonic);
  uhren().wall = std::move(wall);
}

bool anhaengen(const std::filesystem::path& pfad, std::string_view text) {
  bool pruefen = false;
  try {
    std::string block = text::repair_utf8(text, "?");
    if (block.empty() || block.back() != '\n') block += '\n';
    std::lock_guard lock(intern::sperre());
    if (fault(Schritt::Anhaengen, pfad) || !intern::bytes_anhaengen(pfad, block)) return false;
    auto& zahl = intern::seit_pruefung();
    zahl += text::utf8_length(block);
    if (zahl >= PRUEF_BYTES) {
      zahl = 0;
      pruefen = true;
    }
  } catch (const schreibsperre::SperreVerletzt&) {
    throw;
  } catch (...) {
    return false;
  }
  if (pruefen) wechseln_wenn_noetig(pfad);
  return true;
}

bool wechseln_wenn_noetig(const std::filesystem::path& pfad, std::optional<std::int64_t> grenze_arg) {
  try {
    std::int64_t grenze = grenze_arg.value_or(GRENZE_BYTES);
    if (grenze <= 0) return false;
    std::error_code ec;
    auto groesse = std::filesystem::file_size(pfad, ec);
    if (ec || static_cast<std::int64_t>(groesse) <= grenze) return false;
    std::lock_guard lock(intern::sperre());
    schreibsperre::pruefen(pfad);
    if (fault(Schritt::Oeffnen, pfad)) return false;
    // The file itself is opened before any predecessor is touched: a locked
    // log leaves everything as it was, and the next check tries again.
    Datei datei(pfad, O_RDWR);
    if (!datei.offen()) return false;
    return wechseln(pfad, datei, grenze);
  } catch (const schreibsperre::SperreVerletzt&) {
    throw;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> vorgaenger(const std::filesystem::path& pfad) {
  std::vector<std::string> namen;
  for (int n = 1; n <= VORGAENGER; ++n) namen.push_back(pfad.string() + "." + std::to_string(n));
  return namen;
}

std::optional<std::string> schwanz(const std::filesystem::path& pfad, std::optional<std::int64_t> zeilen,
                                   std::int64_t max_bytes, bool mit_vorgaengern) {
  try {
    std::vector<std::filesystem::path> quellen{pfad};
    if (mit_vorgaengern) {
      for (const auto& v : vorgaenger(pfad)) quellen.emplace_back(v);
    }
    std::int64_t uebrig = max_bytes;
    std::int64_t anzahl = 0;
    std::vector<std::vector<std::string>> stuecke;
    for (const auto& quelle : quellen) {
      if (uebrig <= 0 || (zeilen && anzahl >= *zeilen)) break;
      auto roh = ende_lesen(quelle, uebrig);
      if (!roh) continue;
      uebrig -= static_cast<std::int64_t>(roh->size());
      stuecke.push_back(text::zeilen(*roh));
      anzahl += static_cast<std::int64_t>(stuecke.back().size());
    }
    if (stuecke.empty()) return std::nullopt;
    std::vector<std::string> alle;
    for (auto it = stuecke.rbegin(); it != stuecke.rend(); ++it) alle.insert(alle.end(), it->begin(), it->end());
    std::size_t von = 0;
    if (zeilen && static_cast<std::int64_t>(alle.size()) > *zeilen) {
      von = alle.size() - static_cast<std::size_t>(std::max<std::int64_t>(*zeilen, 0));
    }
    std::string text;
    for (std::size_t i = von; i < alle.size(); ++i) {
      if (i > von) text += '\n';
      text += alle[i];
    }
    return text;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::logdatei
