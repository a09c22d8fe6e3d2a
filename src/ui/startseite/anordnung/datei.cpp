#include <algorithm>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/logging.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::anordnung {
namespace {

logging::Channel& protokoll() { return logging::get("quorvel.startseite"); }


// Several set-asides within one second keep their own files: the second one
// gets "-2" after the time, the next "-3", and so on.
inline constexpr int BEISEITE_VERSUCHE = 100;

std::error_code verschieben_unter_freiem_namen(const std::filesystem::path& pfad,
                                               std::filesystem::path& neuer_name) {
  const std::string stamm = pfad.filename().string() + ".defekt-" + local_time::now("%Y%m%d-%H%M%S");
  std::error_code ec;
  for (int n = 1; n <= BEISEITE_VERSUCHE; ++n) {
    neuer_name = pfad.parent_path() / (n == 1 ? stamm : stamm + "-" + std::to_string(n));
    ec = file_ops::rename_no_replace(pfad, neuer_name);
    if (ec != std::errc::file_exists) return ec;
  }
  return ec;
}

// Sets a broken file aside; false when it still stands at its path.
bool kaputte_beiseite(const std::filesystem::path& pfad) {
  std::filesystem::path neu;
  if (const std::error_code ec = verschieben_unter_freiem_namen(pfad, neu)) {
    protokoll().error("Startseite: kaputte Anordnung nicht beiseitegelegt ({})", file_ops::reason(ec));
    return false;
  }
  protokoll().warning("Startseite: kaputte Anordnung beiseitegelegt: {}", neu.filename().string());
  return true;
}

// The stored maps of a class whose block this version does not know, in
// their order; what is no map at all is dropped.
Json fremde_eintraege(const Json& klassen, const std::string& klasse) {
  Json fremd = Json::array();
  if (!klassen.contains(klasse) || !klassen[klasse].is_array()) return fremd;
  for (const Json& e : klassen[klasse]) {
    if (e.is_object() && !intern::_ist_bekannt(e)) fremd.push_back(e);
  }
  return fremd;
}

}  // namespace

Json standard() {
  Json daten = Json::object();
  daten["version"] = VERSION;
  daten["klassen"] = Json::object();
  return daten;
}

Geladen laden_mit_stand(const std::filesystem::path& pfad) {
  std::string text;
  if (const std::error_code ec = file_ops::read(pfad, text)) {
    if (ec == std::errc::no_such_file_or_directory) return {standard(), false};
    protokoll().error("Startseite: Anordnung nicht lesbar ({})", file_ops::reason(ec));
    return {standard(), true};
  }
  Json daten;
  bool kaputt = !text::is_valid_utf8(text);
  if (!kaputt) {
    try {
      daten = json_text::parse(text);
      kaputt = !daten.is_object();
    } catch (const json_text::ParseError&) {
      kaputt = true;
    }
  }
  if (kaputt) return {standard(), !kaputte_beiseite(pfad)};
  if (!daten.contains("klassen") || !daten["klassen"].is_object()) daten["klassen"] = Json::object();
  return {migrieren(daten), false};
}

Json laden(const std::filesystem::path& pfad) { return laden_mit_stand(pfad).daten; }

bool beiseite_legen(const std::filesystem::path& pfad) {
  std::error_code ec;
  const auto art = std::filesystem::symlink_status(pfad, ec).type();
  if (art == std::filesystem::file_type::not_found) return true;
  return kaputte_beiseite(pfad);
}

std::string text_fuer(const Json& daten) {
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  form.item_separator = ",";
  form.key_separator = ": ";
  return json_text::dump(daten, form);
}

void speichern(const std::filesystem::path& pfad, const Json& daten) {
  if (pfad.has_parent_path()) {
    if (const std::error_code ec = file_ops::create_directories(pfad.parent_path())) {
      throw std::system_error(ec, "Startseite: Ordner nicht angelegt");
    }
  }
  const std::string text = text_fuer(daten);
  atomic_file::Options wie;
  wie.partial_exclusive = true;
  std::error_code ec;
  // A fresh random name is taken again in the unlikely case it is in use.
  for (int versuch = 0; versuch < 3; ++versuch) {
    wie.partial = pfad.parent_path() / (pfad.filename().string() + "." + zufall::hex(8) + ".neu");
    ec = atomic_file::replace(pfad, text, wie);
    if (ec != std::errc::file_exists) break;
  }
  if (ec) throw std::system_error(ec, "Startseite: Anordnung nicht gespeichert");
}

Json setzen(const Json& daten, std::string_view klasse, const Json& liste) {
  if (std::find(KLASSEN.begin(), KLASSEN.end(), klasse) == KLASSEN.end()) {
    throw AnordnungsFehler("unbekannte Größenklasse: " + zitiert(std::string(klasse)));
  }
  Json neu = daten.is_object() ? daten : standard();
  if (!neu.contains("klassen") || !neu["klassen"].is_object()) neu["klassen"] = Json::object();
  Json& klassen = neu["klassen"];
  const std::string k(klasse);
  Json gespeichert = normalisieren(liste);
  for (auto& e : fremde_eintraege(klassen, k)) gespeichert.push_back(std::move(e));
  klassen[k] = std::move(gespeichert);
  const bool hoeher = neu.contains("version") && neu["version"].is_number_integer() &&
                      neu["version"].get<long long>() > VERSION;
  if (!hoeher) neu["version"] = VERSION;
  marke_setzen(neu);
  return neu;
}

Json zuruecksetzen(const Json& daten, std::string_view klasse) {
  Json neu = daten.is_object() ? daten : standard();
  if (!neu.contains("klassen") || !neu["klassen"].is_object()) return neu;
  Json& klassen = neu["klassen"];
  const std::string k(klasse);
  Json fremd = fremde_eintraege(klassen, k);
  if (fremd.empty()) {
    klassen.erase(k);
  } else {
    Json liste = standard_liste();
    for (auto& e : fremd) liste.push_back(std::move(e));
    klassen[k] = std::move(liste);
  }
  return neu;
}

}  // namespace quorvel::startseite::anordnung
