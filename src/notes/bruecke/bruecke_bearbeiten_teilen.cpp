// A note taken out of the dashboard: onto the clipboard, as Markdown, into a
// file of a folder the user chose; the note shown in the file manager; and
// the overview file other programs read.
#include <filesystem>
#include <system_error>

#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/ablage_export.h"
#include "platform/qt/qt_text_clipboard.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace ablage = sprachnotizen::ablage;
using nlohmann::ordered_json;

std::string text_von(const ordered_json& satz, const char* feld) {
  const auto it = satz.find(feld);
  return it != satz.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The text, or the title for a note without one.
std::string klartext(const ordered_json& satz) {
  std::string t = text_von(satz, "text");
  return t.empty() ? text_von(satz, "titel") : t;
}

bool in_ablage(const std::string& text) {
  try {
    const auto brett = platform::qt::make_text_clipboard();
    return brett && brett->write_text(text).ok();
  } catch (...) {
    return false;
  }
}

ordered_json weiter_toast(const char* schluessel, ordered_json werte, int symbol) {
  return {{"schluessel", schluessel}, {"werte", std::move(werte)}, {"text", ""}, {"knopf", ""}, {"symbol", symbol}};
}

// A note id names a file inside the notes folder, never a way out of it.
bool schlichter_name(const std::string& id) { return !id.empty() && id.find_first_of("/\\:") == std::string::npos; }

ablage::IndexNotiz index_notiz(const ordered_json& r) {
  ablage::IndexNotiz n;
  const auto lesbar = r.find("lesbar");
  if (lesbar != r.end() && lesbar->is_boolean()) n.lesbar = lesbar->get<bool>();
  for (const auto& [feld, ziel] : {std::pair{"id", &n.id}, {"titel", &n.titel}, {"erstellt", &n.erstellt},
                                   {"quelle", &n.quelle}, {"text", &n.text}}) {
    const auto it = r.find(feld);
    if (it != r.end() && it->is_string()) *ziel = it->get<std::string>();
  }
  const auto prio = r.find("prio");
  if (prio != r.end() && prio->is_number_integer()) n.prio = prio->get<long long>();
  const auto erledigt = r.find("erledigt");
  n.erledigt = erledigt != r.end() && erledigt->is_boolean() && erledigt->get<bool>();
  return n;
}

}  // namespace

bool SprachnotizenBruecke::kopieren(const QString& nid) noexcept {
  try {
    const auto* satz = _satz(nid.toStdString());
    return satz && in_ablage(klartext(*satz));
  } catch (...) {
    return false;
  }
}

bool SprachnotizenBruecke::weitergeben(const QString& nid, const QString& art, const QString& ziel) noexcept {
  try {
    const auto* satz = _satz(nid.toStdString());
    if (!satz) return false;
    const std::string titel = text_von(*satz, "titel");
    if (art == QLatin1String("text") || art == QLatin1String("markdown")) {
      const bool md = art == QLatin1String("markdown");
      if (!in_ablage(md ? ablage::als_markdown(titel, text_von(*satz, "text")) : klartext(*satz))) return false;
      _toast_zeigen(weiter_toast(md ? "nd.weiter.md_kopiert" : "nd.weiter.kopiert", ordered_json::object(), 0),
                    TOAST_GESPEICHERT_MS);
      return true;
    }
    if (art != QLatin1String("datei")) return false;
    const std::filesystem::path ordner(ziel.toStdString());
    try {
      // An empty or relative target would land in whatever folder the
      // program happens to run in.
      if (ordner.empty() || !ordner.is_absolute()) throw ablage::AblageFehler("Kein Zielordner gewählt");
      const auto datei = ablage::exportieren(ordner, titel, ablage::als_markdown(titel, text_von(*satz, "text")));
      _toast_zeigen(weiter_toast("nd.weiter.gespeichert", {{"datei", datei.filename().string()}}, 0),
                    TOAST_GESPEICHERT_MS);
      return true;
    } catch (const std::exception& e) {
      _toast_zeigen(weiter_toast("nd.weiter.fehler", {{"grund", e.what()}}, 2), TOAST_HINWEIS_MS);
      return false;
    }
  } catch (...) {
    return false;
  }
}

void SprachnotizenBruecke::ordner_zeigen(const QString& nid) noexcept {
  try {
    const std::filesystem::path ordner_pfad(ordner().toStdString());
    const std::string id = nid.toStdString();
    std::error_code ec;
    if (schlichter_name(id) && std::filesystem::is_regular_file(ordner_pfad / id, ec)) {
      _oeffner("/select,\"" + (ordner_pfad / id).string() + "\"", true);
    } else {
      _oeffner(ordner_pfad.string(), false);
    }
  } catch (...) {
  }
}

void SprachnotizenBruecke::ordner_oeffnen() noexcept {
  try {
    const std::string ordner_pfad = ordner().toStdString();
    std::error_code ec;
    std::filesystem::create_directories(ordner_pfad, ec);
    if (ec) {
      _meldung_setzen(QStringLiteral("Ordner nicht anlegbar: ") + QString::fromStdString(ec.message()));
      return;
    }
    _oeffner(ordner_pfad, false);
  } catch (...) {
  }
}

void SprachnotizenBruecke::_index_auffrischen() noexcept {
  try {
    // A convenience for other programs: nothing here may disturb the page.
    const std::string ordner_pfad = ordner().toStdString();
    if (ordner_pfad.empty()) return;
    std::vector<ablage::IndexNotiz> notizen;
    notizen.reserve(_liste.size());
    for (const auto& r : _liste) notizen.push_back(index_notiz(r));
    ablage::index_schreiben(ordner_pfad, notizen);
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
