#include <QFileDialog>

#include <exception>
#include <filesystem>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/downloads_ordner.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "app/fenster/verlauf_export.h"
#include "app/fenster/woerterbuch_regeln.h"
#include "core/json_wert.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/abzeichen.h"
#include "watch/qt/dialog_vorn.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

Json karte(const Json& wert) { return wert.is_object() ? wert : Json::object(); }

std::string text_von(const Json& karte, const char* key) {
  const auto it = karte.find(key);
  if (it == karte.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : json_wert::als_text(*it);
}

Json liste(const Json& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() && it->is_array() ? *it : Json::array();
}

}  // namespace

bool Hauptbruecke::_woerterbuch_besitzer_gilt(const std::string& besitzer) const {
  try {
    return !besitzer.empty() && besitzer == dictionary::current_account() && besitzer == _acct_key() &&
           _logged_in_fast() && !account_transition_in_progress();
  } catch (...) {
    return false;
  }
}

QVariant Hauptbruecke::loadDictionary() {
  std::string besitzer;
  try {
    besitzer = dictionary::current_account();
  } catch (...) {
  }
  const bool gilt = _woerterbuch_besitzer_gilt(besitzer);
  Json data = dictionary::empty_record();
  if (gilt) {
    try {
      data = dictionary::load();
    } catch (...) {
      data = dictionary::empty_record();
    }
  }
  statistik_.woerterbuch_stand = data;
  _merker(std::string(abzeichen::MERKER_WOERTERBUCH));
  const Json cl = karte(_cfg("cleanup", Json::object()));
  Json ersetzungen = Json::array();
  if (const auto r = data.find("replacements"); r != data.end() && r->is_object())
    for (const auto& [quelle, ziel] : r->items())
      ersetzungen.push_back({{"source", quelle}, {"target", ziel.is_string() ? ziel : Json(json_wert::als_text(ziel))}});
  const std::string modus = text_von(cl, "blockwords_mode");
  return als_qml(Json{{"accountId", gilt ? besitzer : std::string()},
                      {"replacements", ersetzungen},
                      {"terms", liste(data, "terms")},
                      {"blockwords", liste(data, "blockwords")},
                      {"blockwordsEnabled", json_wert::wahr(cl.value("blockwords_enabled", Json(false)))},
                      {"blockwordsMode", modus.empty() ? std::string("mask") : modus}});
}

bool Hauptbruecke::saveDictionary(const QVariant& payload) {
  try {
    Json wert = qml_json(payload);
    if (!wert.is_object()) wert = Json::object();
    const auto besitzer = wert.find("accountId");
    if (besitzer == wert.end() || !besitzer->is_string() || !_woerterbuch_besitzer_gilt(besitzer->get<std::string>()))
      return false;
    const auto zeilen = wert.find("replacements");
    Json data{{"replacements", ersetzungen_normalisieren(zeilen == wert.end() ? Json::array() : *zeilen)},
              {"terms", woerter_normalisieren(liste(wert, "terms"))},
              {"blockwords", woerter_normalisieren(liste(wert, "blockwords"))}};
    // The store's own check of what it wrote: a failed write leaves the
    // previous file and reads back as it was.
    dictionary::save(data);
    if (dictionary::load() != data) return false;
    statistik_.woerterbuch_stand = data;
    Q_EMIT abzeichenChanged();
    Json cl = karte(_cfg("cleanup", Json::object()));
    cl["blockwords_enabled"] = json_wert::wahr(wert.value("blockwordsEnabled", Json(false)));
    const std::string modus = text_von(wert, "blockwordsMode");
    cl["blockwords_mode"] = modus.empty() ? Json("mask") : wert["blockwordsMode"];
    _cfg_set("cleanup", cl);
    _cfg_save();
    Q_EMIT dictionarySaved(als_qml(data).toMap());
    return true;
  } catch (...) {
    return false;
  }
}

QString Hauptbruecke::exportDictionary() {
  try {
    if (!_woerterbuch_besitzer_gilt(dictionary::current_account())) return {};
    const fs::path pfad = export_ordner() / "quorvel-woerterbuch.csv";
    dictionary::export_to(pfad, nullptr);
    return fs::exists(pfad) ? QString::fromStdString(pfad.string()) : QString();
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::importDictionary() {
  QString pfad;
  try {
    if (!_woerterbuch_besitzer_gilt(dictionary::current_account())) return false;
    const QString titel = QString::fromStdString(t_oder("dict.import", "Wörterbuch importieren"));
    const QString start = QString::fromStdString(_downloads_dir().string());
    const QString filter = QStringLiteral("CSV (*.csv)");
    pfad = dialog_wache::einzeln(
        [&]() -> QString {
          return datei_dialog_ ? datei_dialog_(titel, start, filter)
                               : QFileDialog::getOpenFileName(nullptr, titel, start, filter);
        },
        QString(), "woerterbuch");
  } catch (...) {
    return false;
  }
  if (pfad.isEmpty()) return false;
  try {
    // The dialog waits in its own event loop: the account may have changed.
    if (!_woerterbuch_besitzer_gilt(dictionary::current_account())) return false;
    const Json zusammen = dictionary::import_from(fs::path(pfad.toStdString()), nullptr);
    Q_EMIT dictionaryReloaded(zusammen);
    return true;
  } catch (...) {
    return false;
  }
}

bool Hauptbruecke::_get_woerterbuch_boost_wirkt() const {
  try {
    if (_cfg("backend", "").is_string() && _cfg("backend", "").get<std::string>() == "parakeet")
      return parakeet::ParakeetEngine::NUTZT_INITIAL_PROMPT_KLASSE;
  } catch (...) {
  }
  return true;
}

}  // namespace quorvel::fenster
