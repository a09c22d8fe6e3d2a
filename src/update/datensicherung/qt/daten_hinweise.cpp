#include "update/datensicherung/qt/daten_hinweise.h"

#include <QTimer>
#include <QVariantMap>

#include "core/config.h"
#include "core/einstellungen_umstellung.h"
#include "core/kaputt_sicherung.h"

namespace quorvel::daten_hinweise {
namespace {

using Json = nlohmann::ordered_json;

std::string t(const daten_bruecke::Sprache& s, const std::string& key, const std::string& ersatz,
              const std::map<std::string, std::string>& werte = {}) {
  try {
    if (s.hat && s.t && s.hat(key)) return s.t(key, werte);
  } catch (...) {
  }
  return ersatz;
}

std::string als_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

bool wahr(const Json& m, const char* key) {
  const Json v = m.is_object() ? m.value(key, Json()) : Json();
  return !(v.is_null() || v == false || v == "" || v == 0);
}

std::string kaputt_text(const Json& m, const daten_bruecke::Sprache& s) {
  const std::string satz = kaputt_sicherung::text_fuer(m);
  const std::string name = m.is_object() ? als_text(m.value("datei", Json())) : std::string();
  if (name.empty()) return satz;
  if (wahr(m, "umbenannt")) {
    return t(s, "daten.hinweis.kaputt_daneben", satz, {{"name", name}, {"endung", kaputt_sicherung::SUFFIX}});
  }
  if (wahr(m, "kopie")) {
    return t(s, "daten.hinweis.kaputt_ordner", satz, {{"name", name}, {"ordner", kaputt_sicherung::ORDNER_NAME}});
  }
  return t(s, "daten.hinweis.kaputt_platz", satz, {{"name", name}});
}

}  // namespace

Json sammeln(config::Config& cfg, const daten_bruecke::Sprache& sprache) {
  Json liste = Json::array();
  try {
    for (const auto& m : kaputt_sicherung::offene_meldungen()) {
      liste.push_back({{"id", "kaputt:" + als_text(m.value("id", Json()))},
                       {"art", "kaputt"},
                       {"text", kaputt_text(m, sprache)}});
    }
  } catch (...) {
  }
  try {
    const Json daten = cfg.kopie();
    for (const auto& h : einstellungen_umstellung::offene_hinweise(daten)) {
      const std::string schluessel = als_text(h.value("schluessel", Json()));
      std::string name = als_text(h.value("name", Json()));
      if (name.empty()) name = schluessel;
      liste.push_back({{"id", "einstellung:" + schluessel},
                       {"art", "einstellung"},
                       {"text", t(sprache, "daten.hinweis.einstellung", als_text(h.value("text", Json())),
                                  {{"name", name}})}});
    }
  } catch (...) {
  }
  try {
    const Json fehler = cfg.get("sicherung_fehler", "");
    if (fehler.is_string() && !fehler.get<std::string>().empty()) {
      liste.push_back(
          {{"id", "sicherung:fehler"},
           {"art", "sicherung"},
           {"text", t(sprache, "daten.hinweis.sicherung",
                      "Die Sicherung im Dokumente-Ordner hat nicht geklappt. Deine Daten sind trotzdem hier.")}});
    }
  } catch (...) {
  }
  return liste;
}

bool schliessen(config::Config& cfg, const std::string& hinweis_id) {
  try {
    const auto doppelpunkt = hinweis_id.find(':');
    const std::string art = hinweis_id.substr(0, doppelpunkt);
    const std::string rest = doppelpunkt == std::string::npos ? std::string() : hinweis_id.substr(doppelpunkt + 1);
    if (art == "kaputt") return kaputt_sicherung::als_gesehen(rest);
    if (art == "einstellung") {
      bool ok = false;
      {
        auto daten = cfg.data();
        ok = einstellungen_umstellung::hinweis_gezeigt(*daten, rest);
      }
      if (!ok) return false;
      (void)cfg.save();
      return true;
    }
    if (art == "sicherung") {
      cfg.set("sicherung_fehler", "");
      (void)cfg.save();
      return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

DatenHinweise::DatenHinweise(config::Config& cfg, QObject* parent, int intervall_ms, daten_bruecke::Sprache sprache)
    : QObject(parent), cfg_(cfg), sprache_(std::move(sprache)), liste_(sammeln(cfg_, sprache_)),
      uhr_(new QTimer(this)) {
  uhr_->setInterval(intervall_ms);
  connect(uhr_, &QTimer::timeout, this, &DatenHinweise::neuLaden);
  if (intervall_ms > 0) uhr_->start();
}

QVariantList DatenHinweise::hinweise() const {
  QVariantList out;
  for (const auto& h : liste_) {
    QVariantMap m;
    for (const char* key : {"id", "art", "text"}) m[key] = QString::fromStdString(h.value(key, ""));
    out.push_back(m);
  }
  return out;
}

void DatenHinweise::neuLaden() {
  Json neu = sammeln(cfg_, sprache_);
  if (neu == liste_) return;
  liste_ = std::move(neu);
  Q_EMIT hinweiseChanged();
}

void DatenHinweise::schliessen(const QString& hinweis_id) {
  daten_hinweise::schliessen(cfg_, hinweis_id.toStdString());
  neuLaden();
}

}  // namespace quorvel::daten_hinweise
