#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/einstellungen.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <mutex>

namespace quorvel::sprachnotizen::einstellungen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t STUECK = 4194304;

std::mutex& platz_schloss() {
  static std::mutex m;
  return m;
}
FreierPlatz& platz_seam() {
  static FreierPlatz f;
  return f;
}

std::optional<std::uint64_t> freie_bytes(const fs::path& ordner) {
  FreierPlatz f;
  {
    std::lock_guard lock(platz_schloss());
    f = platz_seam();
  }
  if (f) return f(ordner);
  std::error_code ec;
  const fs::space_info s = fs::space(ordner, ec);
  if (ec) return std::nullopt;
  return s.available;
}

// Windows compares path components without regard to case.
bool beginnt_mit(const fs::path& pfad, const fs::path& ordner) {
  auto p = pfad.begin();
  for (auto o = ordner.begin(); o != ordner.end(); ++o, ++p) {
    if (o->empty() && std::next(o) == ordner.end()) return true;  // a trailing separator
    if (p == pfad.end() || text::lower_utf8(o->string()) != text::lower_utf8(p->string())) return false;
  }
  return true;
}

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string getrimmt(const std::optional<std::string>& s) { return std::string(text::strip_utf8(s.value_or(""))); }

void entfernen_still(const fs::path& p) {
  try {
    (void)file_ops::remove(p);
  } catch (...) {  // the copy's own error is the one that counts
  }
}

}  // namespace

void setze_freier_platz(FreierPlatz f) {
  std::lock_guard lock(platz_schloss());
  platz_seam() = std::move(f);
}

fs::path quorvel_modellordner() {
  try {
    return paths::data_root() / "models";
  } catch (const std::exception&) {
    return standard_daten() / "modelle";
  }
}

bool liegt_in(const fs::path& pfad, const fs::path& ordner) {
  try {
    const fs::path abs_p = fs::absolute(pfad);
    const fs::path abs_o = fs::absolute(ordner);
    const fs::path echt_p = fs::weakly_canonical(pfad);
    const fs::path echt_o = fs::weakly_canonical(ordner);
    return beginnt_mit(abs_p.lexically_normal(), abs_o.lexically_normal()) || beginnt_mit(echt_p, echt_o);
  } catch (const std::exception&) {
    return false;
  }
}

Einstellungen& uebernahme_bereinigen(Einstellungen& e, const fs::path& modellordner) {
  const std::string engine = getrimmt(e.engine_ordner);
  const fs::path eltern = modellordner.parent_path();
  e.engine_ordner.reset();
  const std::string haupt = getrimmt(e.modell_haupt);
  if (!haupt.empty()) {
    const fs::path h(haupt);
    const bool eigen = h.is_absolute() && (liegt_in(h, modellordner) || liegt_in(h, eltern));
    if (!eigen) e.modell_haupt.reset();
  }
  const std::string weck = getrimmt(e.modell_weckwort);
  e.fremd_entfernen(UMZUG);
  if (weck.empty()) return e;
  fs::path w(weck);
  if (w.is_relative() && !engine.empty()) w = fs::path(engine) / w;
  if (w.is_absolute() && liegt_in(w, modellordner)) return e;
  e.modell_weckwort.reset();
  if (w.is_absolute() && ist_datei(w)) e.fremd_setzen(UMZUG, nlohmann::ordered_json(w.string()).dump());
  return e;
}

std::string sha256_datei(const fs::path& pfad) {
  sha256::Stream s;
  if (auto ec = file_ops::read_each(pfad, STUECK, [&](std::string_view stueck) { s.update(stueck); })) {
    throw fs::filesystem_error("Prüfsumme nicht lesbar", pfad, ec);
  }
  return s.hex();
}

void platz_vorab(const fs::path& ordner, std::uint64_t noetig) {
  fs::path p = ordner;
  std::error_code ec;
  while (!fs::exists(p, ec) && p.parent_path() != p) p = p.parent_path();
  const auto frei = freie_bytes(p);
  if (!frei) return;
  const std::uint64_t gebraucht = noetig + UMZUG_RESERVE;
  if (*frei < gebraucht) {
    throw fs::filesystem_error("Zu wenig Speicherplatz für das Hörmodell: " + std::to_string(gebraucht) +
                                   " Byte gebraucht, " + std::to_string(*frei) + " Byte frei",
                               ordner, std::make_error_code(std::errc::no_space_on_device));
  }
}

std::optional<fs::path> weckmodell_umziehen(const fs::path& quelle, const fs::path& modellordner) {
  if (!ist_datei(quelle)) return std::nullopt;
  const std::string stamm = quelle.stem().string();
  const std::string endung = quelle.extension().string();
  std::vector<fs::path> namen{modellordner / quelle.filename()};
  std::optional<std::string> summe;
  if (ist_datei(namen.front())) {
    summe = sha256_datei(quelle);
    if (sha256_datei(namen.front()) == *summe) return namen.front();
    // Another file of the name stays; the copy takes the checksum's prefix,
    // longer ones when that name is taken by yet another file.
    namen.clear();
    for (std::size_t laenge = 8; laenge <= summe->size(); laenge += 4) {
      const fs::path kandidat = modellordner / (stamm + "-" + summe->substr(0, laenge) + endung);
      if (ist_datei(kandidat) && sha256_datei(kandidat) == *summe) return kandidat;
      namen.push_back(kandidat);
    }
  }
  std::error_code ec;
  const auto groesse = fs::file_size(quelle, ec);
  if (ec) throw fs::filesystem_error("Hörmodell nicht lesbar", quelle, ec);
  platz_vorab(modellordner, groesse);
  if (!summe) summe = sha256_datei(quelle);
  if (auto fehler = file_ops::create_directories(modellordner)) {
    throw fs::filesystem_error("Modellordner nicht anlegbar", modellordner, fehler);
  }
  fs::path teil = namen.front();
  teil += ".teil";
  fs::path ziel;
  try {
    file_ops::Writer w;
    std::error_code f = w.open(teil, false, false);
    if (!f) {
      f = file_ops::read_each(quelle, STUECK, [&](std::string_view stueck) {
        if (!f) f = w.write(stueck);
      });
    }
    if (!f) f = w.close();
    if (f) throw fs::filesystem_error("Kopie des Hörmodells fehlgeschlagen", teil, f);
    if (sha256_datei(teil) != *summe) {
      throw fs::filesystem_error("Prüfsumme der Kopie stimmt nicht: " + teil.string(), teil,
                                 std::make_error_code(std::errc::io_error));
    }
    // Published only where nothing stands: a file that appeared meanwhile stays.
    f = atomic_file::publish_first_free(
        teil, 0, static_cast<int>(namen.size()) - 1, [&](int nr) { return namen[static_cast<std::size_t>(nr)]; },
        ziel);
    if (f) throw fs::filesystem_error("Hörmodell nicht ablegbar", namen.front(), f);
  } catch (...) {
    entfernen_still(teil);
    throw;
  }
  return ziel;
}

nlohmann::ordered_json umzug_eintragen(const nlohmann::ordered_json& d, const std::optional<fs::path>& neu) {
  nlohmann::ordered_json kopie = d;
  if (kopie.is_object()) kopie.erase(std::string(UMZUG));
  if (neu && !neu->empty()) {
    kopie["modell_weckwort"] = neu->string();
  } else {
    kopie["modell_weckwort"] = nullptr;
  }
  return kopie;
}

}  // namespace quorvel::sprachnotizen::einstellungen
