#include <QStringList>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/woerterbuch_regeln.h"
#include "core/call_stack.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/paths.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

QString Hauptbruecke::previewDictText(const QVariant& state, const QString& text) {
  if (text.isEmpty()) return {};
  return QString::fromStdString(woerterbuch_vorschau(qml_json(state), text.toStdString()));
}

namespace {

std::string als_text(const nlohmann::ordered_json& karte, const char* key) {
  const auto it = karte.find(key);
  if (it == karte.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : json_wert::als_text(*it);
}

}  // namespace

QString Hauptbruecke::previewPunctText(const QVariant& state, const QString& text) {
  if (text.isEmpty()) return {};
  const std::string eingabe = text.toStdString();
  try {
    using Json = nlohmann::ordered_json;
    Json stand = qml_json(state);
    if (!stand.is_object()) stand = Json::object();
    Json cfg = _cfg("cleanup", Json::object());
    if (!cfg.is_object()) cfg = Json::object();
    for (const char* key : {"enabled", "capitalize", "nachbearbeitung", "nachbearbeitung_gruendlich",
                            "nachbearbeitung_fuellwoerter", "nachbearbeitung_selbstkorrektur",
                            "fuellpartikel_weglassen", "selbstkorrektur_aufloesen"}) {
      if (const auto it = stand.find(key); it != stand.end()) cfg[key] = json_wert::wahr(*it);
    }
    if (stand.contains("sprosse")) {
      const std::string sprosse = als_text(stand, "sprosse");
      cfg["sprosse"] = sprosse.empty() ? std::string("auto") : sprosse;
    }
    std::string sprache = als_text(stand, "sprache");
    if (sprache.empty()) sprache = als_text(stand, "language");
    if (sprache.empty()) {
      try {
        sprache = ui::i18n::current();
      } catch (...) {
      }
    }
    std::optional<Json> woerterbuch;
    if (const auto it = stand.find("woerterbuch"); it != stand.end() && it->is_object()) {
      woerterbuch = *it;
    } else {
      try {
        woerterbuch = dictionary::load();
      } catch (...) {
      }
    }
    nachbearbeitung::Aufruf aufruf;
    aufruf.woerterbuch = woerterbuch ? &*woerterbuch : nullptr;
    if (!sprache.empty()) aufruf.sprache = sprache;
    aufruf.ist_textanfang = aufruf.ist_textende = true;
    return QString::fromStdString(
        nachbearbeitung::verbessere(eingabe, cleanup::CleanupSettings::from_json(cfg), aufruf).text);
  } catch (const std::exception& e) {
    try {
      logging::get("ui_qml.backend").warning("previewPunctText: {}", call_stack::type_name(e));
    } catch (...) {
    }
  } catch (...) {
    try {
      logging::get("ui_qml.backend").warning("previewPunctText: ?");
    } catch (...) {
    }
  }
  return text;
}

QVariant Hauptbruecke::defaultBlockwords() const {
  QStringList woerter;
  try {
    for (const auto& w : blockwoerter_aus_datei(paths::app_root() / "assets" / "blockwords_de_en.txt"))
      woerter.push_back(QString::fromStdString(w));
  } catch (...) {
    return QStringList();
  }
  return woerter;
}

}  // namespace quorvel::fenster
