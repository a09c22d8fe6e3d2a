#include "notes/sprachnotizen/ablage_export.h"

#include "core/file_ops.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/ablage_namen.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace quorvel::sprachnotizen::ablage {

namespace fs = std::filesystem;

namespace {

std::string woerter(std::string_view titel) {
  return text::to_utf8(text::collapse_space(text::from_utf8(titel)));
}

}  // namespace

std::string als_markdown(std::string_view titel, std::string_view text) {
  std::string kopf = woerter(titel);
  if (kopf.empty()) kopf = "Notiz";
  if (text::is_blank(text::from_utf8(text))) return "# " + kopf + "\n";
  return "# " + kopf + "\n\n" + std::string(text) + "\n";
}

fs::path exportieren(const fs::path& ziel, std::string_view titel, std::string_view inhalt) {
  std::error_code ec;
  if (!fs::is_directory(ziel, ec)) throw AblageFehler("Ordner fehlt: " + ziel.string());
  const std::string stamm = dateiname_stamm(titel, stamm_grenze(ziel));
  for (int n = 1; n <= MAX_VERSUCHE; ++n) {
    const fs::path pfad = ziel / kandidat(stamm, n);
    bool angelegt = false;
    const std::error_code fehler = file_ops::write_new(pfad, inhalt, false, angelegt);
    if (!fehler) return pfad;
    if (!angelegt && fehler == std::errc::file_exists) continue;
    // A file of ours that did not get all its bytes is no export.
    if (angelegt) sicher_entfernen(pfad);
    throw io_fehler("Schreiben fehlgeschlagen", pfad, fehler);
  }
  throw AblageFehler("kein freier Dateiname in " + ziel.string());
}

std::string index_text(const std::vector<IndexNotiz>& notizen) {
  struct Eintrag {
    std::string datei;
    nlohmann::ordered_json wert;
  };
  std::vector<Eintrag> eintraege;
  for (const auto& n : notizen) {
    if (n.lesbar.has_value() && !*n.lesbar) continue;
    nlohmann::ordered_json e;
    e["datei"] = n.id.value_or("");
    e["titel"] = n.titel.value_or("");
    e["prioritaet"] = n.prio.value_or(0) != 0 ? *n.prio : typen::zahl(typen::PRIORITAET_STANDARD);
    e["status"] = n.erledigt ? "erledigt" : "offen";
    e["erstellt"] = n.erstellt.value_or("");
    e["quelle"] = n.quelle.value_or("");
    e["text"] = n.text.value_or("");
    eintraege.push_back({n.id.value_or(""), std::move(e)});
  }
  // Byte order of UTF-8 is code point order.
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.datei < b.datei; });
  nlohmann::ordered_json liste = nlohmann::ordered_json::array();
  for (auto& e : eintraege) liste.push_back(std::move(e.wert));
  nlohmann::ordered_json ueberblick;
  ueberblick["format"] = INDEX_FORMAT;
  ueberblick["version"] = INDEX_VERSION;
  ueberblick["anzahl"] = liste.size();
  ueberblick["notizen"] = std::move(liste);
  return ueberblick.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool index_schreiben(const fs::path& ordner, const std::vector<IndexNotiz>& notizen) {
  try {
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return false;
    const std::string neu = index_text(notizen);
    const fs::path ziel = ordner / INDEX_DATEI;
    std::string alt;
    if (!file_ops::read(ziel, alt) && alt == neu) return false;
    const fs::path tmp = temp_schreiben(ordner, neu);
    if (mit_wiederholung([&] { return file_ops::rename(tmp, ziel); })) {
      sicher_entfernen(tmp);
      return false;
    }
    return true;
  } catch (const AblageFehler&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace quorvel::sprachnotizen::ablage
