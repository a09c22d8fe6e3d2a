#include "account/kontoablage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "account/konto_protokoll.h"
#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/schreibsperre.h"
#include "platform/process.h"

namespace quorvel::kontoablage {
namespace {

namespace fs = std::filesystem;

std::recursive_mutex& sperre() {
  static std::recursive_mutex m;
  return m;
}

void log(const std::string& text) noexcept {
  account::konto_protokoll::zeile("kontoablage: " + text, "\r\n");
}

// Keys (file name or "ordner", reason) of what was reported in this run;
// the set only grows.
struct Gemeldet {
  std::mutex m;
  std::set<std::pair<std::string, std::string>> keys;
};
Gemeldet& gemeldet() {
  static Gemeldet g;
  return g;
}
bool erstmals(const std::string& was, const std::string& grund) {
  auto& g = gemeldet();
  const std::lock_guard lock(g.m);
  return g.keys.emplace(was, grund).second;
}
bool bekannt(const std::string& was, const std::string& grund) {
  auto& g = gemeldet();
  const std::lock_guard lock(g.m);
  return g.keys.count({was, grund}) > 0;
}

// The kind of an error in one word (its errno name), never its message.
std::string art(const std::error_code& ec) {
  const std::string r = file_ops::reason(ec);
  return r.substr(0, r.find(':'));
}
std::string art(const std::exception& e) {
  if (const auto* s = dynamic_cast<const std::system_error*>(&e)) return art(s->code());
  return "Fehler";
}

fs::path programmwurzel() { return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME); }

std::string klein(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Zeiten {
  std::int64_t groesse = 0;
  timespec atime{};
  timespec mtime{};
};
bool frueher(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The file's size and times; none for a missing file, an error for any
// other failure of the query.
std::optional<Zeiten> abfragen(const fs::path& p, std::error_code& ec) {
  struct stat st {};
  ec.clear();
  if (::stat(p.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) ec = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return Zeiten{st.st_size, st.st_atim, st.st_mtim};
}

void zeiten_setzen(const fs::path& p, const Zeiten& z) {
  schreibsperre::pruefen(p);
  const timespec ts[2] = {z.atime, z.mtime};
  if (::utimensat(AT_FDCWD, p.c_str(), ts, 0) != 0) throw std::system_error(errno, std::generic_category());
}

std::string lesen(const fs::path& p) {
  std::string inhalt;
  if (const auto ec = file_ops::read(p, inhalt)) throw std::system_error(ec);
  return inhalt;
}

// One atomic replacement under a name of this process and thread, so two
// writers never share a temporary file.
void atomar(const fs::path& ziel, std::string_view daten) {
  if (const fs::path ordner = ziel.parent_path(); !ordner.empty()) {
    if (const auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec);
  }
  fs::path temp = ziel;
  temp += "." + std::to_string(platform::current_process_id()) + "." +
          std::to_string(platform::current_thread_id()) + ".tmp";
  atomic_file::Options wie;
  wie.partial = temp;
  // Sign-ins, device keys and fingerprints: for this user's eyes only, in
  // both places, whatever mode an older file had.
  wie.mode = S_IRUSR | S_IWUSR;
  if (const auto ec = atomic_file::replace(ziel, daten, wie)) {
    throw std::system_error(ec);
  }
}

void spiegel_nachziehen(const fs::path& ziel, const fs::path& spiegel) {
  const std::string name = ziel.filename().string();
  if (bekannt(name, "nachgezogen")) return;
  try {
    std::error_code ec;
    const auto haupt = abfragen(ziel, ec);
    if (!haupt || haupt->groesse == 0) return;
    const std::string inhalt = lesen(ziel);
    if (inhalt.empty()) return;
    atomar(spiegel, inhalt);
    zeiten_setzen(spiegel, *haupt);
  } catch (const std::system_error&) {
    return;
  }
  if (erstmals(name, "nachgezogen")) log(name + ": Spiegel in der Programmwurzel nachgezogen");
}

}  // namespace

fs::path ordner() {
  const fs::path wurzel = programmwurzel();
  const fs::path konto = wurzel.parent_path() / branding::KONTO_ORDNER;
  std::error_code ec;
  if (fs::is_directory(konto, ec)) return konto;
  ec = file_ops::create_private_directory(konto);
  if (!ec && fs::is_directory(konto, ec)) return konto;
  if (ec) {
    const std::string kind = art(ec);
    if (erstmals("ordner", kind)) log("Kontoordner nicht anlegbar (" + kind + "), Anmeldung bleibt am bisherigen Ort");
  }
  return wurzel;
}

fs::path pfad(std::string_view name) {
  const fs::path p = ordner() / name;
  uebernehmen(p);
  return p;
}

fs::path spiegel_von(const fs::path& ziel) {
  try {
    const fs::path ordner = fs::absolute(ziel).lexically_normal().parent_path();
    if (klein(ordner.filename().string()) != klein(branding::KONTO_ORDNER)) return {};
    return ordner.parent_path() / branding::APP_NAME / ziel.filename();
  } catch (...) {
    return {};
  }
}

bool spiegel_liegt(const fs::path& ziel) {
  const fs::path spiegel = spiegel_von(ziel);
  if (spiegel.empty()) return false;
  std::error_code ec;
  const auto z = abfragen(spiegel, ec);
  return z && z->groesse > 0;
}

std::string uebernehmen(const fs::path& ziel, const std::function<bool(const std::string&)>& pruefe) {
  const fs::path spiegel = spiegel_von(ziel);
  if (spiegel.empty()) return {};
  const std::string name = ziel.filename().string();
  std::string grund;
  {
    const std::lock_guard lock(sperre());
    std::error_code ec;
    const auto sp = abfragen(spiegel, ec);
    if (!sp) {
      if (!ec) spiegel_nachziehen(ziel, spiegel);
      return {};
    }
    if (sp->groesse == 0) return {};
    const auto haupt = abfragen(ziel, ec);
    if (ec) return {};
    const bool haupt_zaehlt = haupt && haupt->groesse > 0;
    if (haupt_zaehlt && !frueher(haupt->mtime, sp->mtime)) return {};
    try {
      const std::string inhalt = lesen(spiegel);
      if (inhalt.empty()) return {};
      if (pruefe && !pruefe(inhalt)) {
        if (erstmals(name, "unlesbar")) log(name + ": Spiegel in der Programmwurzel unlesbar, nicht übernommen");
        return {};
      }
      if (haupt) {
        std::string bisher;
        if (!file_ops::read(ziel, bisher) && bisher == inhalt) return {};
      }
      atomar(ziel, inhalt);
      try {
        zeiten_setzen(ziel, *sp);
      } catch (const std::system_error&) {
      }
    } catch (const std::exception& e) {
      if (erstmals(name, "fehler")) log(name + ": Übernahme aus der Programmwurzel gescheitert (" + art(e) + ")");
      return {};
    }
    grund = haupt_zaehlt ? "neuer" : "fehlte";
  }
  if (erstmals(name, grund)) log(name + " aus der Programmwurzel übernommen (Grund: " + grund + ")");
  return grund;
}

void schreibe_atomar(const fs::path& ziel, std::string_view daten) {
  const fs::path spiegel = spiegel_von(ziel);
  const std::lock_guard lock(sperre());
  if (!spiegel.empty()) {
    try {
      atomar(spiegel, daten);
    } catch (const std::exception& e) {
      const std::string name = ziel.filename().string();
      if (erstmals(name, "spiegel")) {
        log(name + ": Spiegel in der Programmwurzel nicht geschrieben (" + art(e) + "), Hauptort bleibt");
      }
    }
  }
  atomar(ziel, daten);
}

bool entfernen(const fs::path& ziel) {
  bool weg = true;
  const std::lock_guard lock(sperre());
  for (const fs::path& p : {spiegel_von(ziel), ziel}) {
    if (p.empty()) continue;
    const auto ec = file_ops::remove(p);
    if (!ec || ec == std::errc::no_such_file_or_directory) continue;
    file_ops::Writer leeren;
    if (!leeren.open(p, false, false) && !leeren.close()) continue;
    weg = false;
    log(p.filename().string() + ": ließ sich beim Abmelden weder löschen noch leeren");
  }
  return weg;
}

}  // namespace quorvel::kontoablage
