#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/kaputt_sicherung.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/einstellungen.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace quorvel::sprachnotizen::einstellungen {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view NEU_ENDUNG = ".neu";
constexpr std::string_view KAPUTT_STAMM = "einstellungen.kaputt";


// Every save of one work folder writes the same partial file, so saves of
// one folder take turns; other folders do not wait.
std::mutex& schloss_fuer(const fs::path& daten) {
  static std::mutex liste_schloss;
  static std::map<std::string, std::mutex> schloesser;
  std::lock_guard lock(liste_schloss);
  return schloesser[fs::absolute(daten).lexically_normal().string()];
}

Geladen geladen(Einstellungen e) { return Geladen{std::move(e), std::nullopt, false, false}; }

Geladen kaputt_sichern(const fs::path& daten, const fs::path& pfad, const std::error_code& lesefehler) {
  Geladen g = geladen(Einstellungen{});
  const kaputt_sicherung::Benennung nummern{
      [](int n) { return std::string(KAPUTT_STAMM) + "-" + std::to_string(n) + ".json"; }, 9999,
      std::string(KAPUTT_STAMM) + ".json"};
  const auto meldung = kaputt_sicherung::beiseite(pfad, "Sprachnotizen-Einstellungen unlesbar", std::nullopt, nummern);
  const std::string kopie = meldung ? meldung->value("kopie", std::string()) : std::string();
  if (!kopie.empty()) {
    g.hinweis = "Einstellungen waren beschädigt, gesichert als " + (daten / kopie).string();
  } else {
    std::string grund = meldung ? meldung->value("kopie_fehler", std::string()) : std::string();
    if (grund.empty()) grund = lesefehler ? lesefehler.message() : std::string("keine lesbare Datei");
    g.hinweis = "Einstellungen beschädigt, Sicherung fehlgeschlagen (" + grund + ")";
  }
  return g;
}

// The older app's settings, none for anything unusable: its file is only read.
std::optional<Einstellungen> alte_lesen(const fs::path& datei) {
  std::string roh;
  if (file_ops::read(datei, roh) || !text::is_valid_utf8(roh)) return std::nullopt;
  try {
    return aus_json(roh);
  } catch (const EinstellungsFehler&) {
    return std::nullopt;
  }
}

}  // namespace

fs::path freier_name(const fs::path& ordner, std::string_view stamm, std::string_view endung) {
  for (int n = 1; n <= 9999; ++n) {
    const fs::path kandidat = ordner / (std::string(stamm) + "-" + std::to_string(n) + "." + std::string(endung));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(kandidat, ec))) return kandidat;
  }
  return ordner / (std::string(stamm) + "." + std::string(endung));
}

Geladen laden(const std::optional<fs::path>& daten_arg, const LadenOptionen& optionen) {
  const fs::path daten = daten_arg ? *daten_arg : standard_daten();
  const fs::path datei = daten / DATEI;
  std::string roh;
  const std::error_code lesefehler = file_ops::read(datei, roh);
  if (!lesefehler) {
    if (!text::is_valid_utf8(roh)) return kaputt_sichern(daten, datei, {});
    try {
      return geladen(aus_json(roh));
    } catch (const EinstellungsFehler&) {
      return kaputt_sichern(daten, datei, {});
    }
  }
  if (lesefehler != std::errc::no_such_file_or_directory) return kaputt_sichern(daten, datei, lesefehler);

  const std::optional<fs::path> alt = optionen.alte_datei ? *optionen.alte_datei : alte_app_datei();
  if (alt) {
    if (auto e = alte_lesen(*alt)) {
      uebernahme_bereinigen(*e, optionen.modellordner ? *optionen.modellordner : quorvel_modellordner());
      Geladen g = geladen(*e);
      g.uebernommen = true;
      try {
        speichern(*e, daten);
      } catch (const EinstellungsFehler& f) {
        g.hinweis = f.what();
      }
      return g;
    }
  }
  Geladen g = geladen(Einstellungen{});
  g.einstellungen.weckwort_an = false;
  if (optionen.vorgabe_sprache && !optionen.vorgabe_sprache->empty()) g.einstellungen.sprache = *optionen.vorgabe_sprache;
  g.neu = true;
  return g;
}

void speichern(const Einstellungen& e, const std::optional<fs::path>& daten_arg) {
  const fs::path daten = daten_arg ? *daten_arg : standard_daten();
  const fs::path ziel = daten / DATEI;
  const std::string text = als_json(e);
  std::lock_guard lock(schloss_fuer(daten));
  std::error_code ec = file_ops::create_directories(daten);
  if (!ec) {
    atomic_file::Options o;
    o.partial = daten / (std::string(DATEI) + std::string(NEU_ENDUNG));
    ec = atomic_file::replace(ziel, text, o);
  }
  if (ec) throw EinstellungsFehler("Einstellungen speichern: " + ec.message());
}

std::pair<nlohmann::ordered_json, std::optional<std::string>> laden_dict(const std::optional<fs::path>& daten,
                                                                         const LadenOptionen& optionen) {
  Geladen g = laden(daten, optionen);
  return {als_dict(g.einstellungen), std::move(g.hinweis)};
}

void speichern_dict(const std::optional<fs::path>& daten, const nlohmann::ordered_json& d) {
  speichern(klemmen(aus_dict(d)), daten);
}

Einstellungen aus_dict_fuer_dienst(const nlohmann::ordered_json& d, std::optional<std::string> mikrofon,
                                   std::string quorvel_cfg, bool ordner_beobachten) {
  Einstellungen e = klemmen(aus_dict(d));
  e.mikrofon = std::move(mikrofon);
  e.quorvel_cfg = std::move(quorvel_cfg);
  e.ordner_beobachten = ordner_beobachten;
  return e;
}

}  // namespace quorvel::sprachnotizen::einstellungen
