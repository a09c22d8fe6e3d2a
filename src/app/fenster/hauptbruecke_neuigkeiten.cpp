// The news window after an update: the manifest fetched off the interface
// thread with a bounded number of repeats, its content with the dates in the
// interface language, whether the window may open now, and the seen mark.
#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/version.h"
#include "update/aktualisierer.h"
#include "update/neuigkeiten.h"

namespace quorvel::fenster {
namespace {

using Json = nlohmann::ordered_json;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString Hauptbruecke::_neu_installiert() const {
  try {
    return q(neu_.installiert.value_or(version::VERSION));
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::neuigkeitenLaden() {
  if (neu_.manifest || neu_.laedt) return;
  if (!config_) return;
  try {
    if (!neuigkeiten::ausstehend(*config_, _neu_installiert().toStdString())) return;
    neu_.bisher = neuigkeiten::gesehen(*config_);
  } catch (...) {
    return;
  }
  if (!neu_.verbunden) {
    connect(this, &Hauptbruecke::_neuigkeitenGeladen, this, &Hauptbruecke::_neuigkeiten_angekommen);
    neu_.verbunden = true;
  }
  neu_.laedt = true;
  const bool gestartet = im_hintergrund("neuigkeiten", [](std::stop_token, const Zurueck& zurueck) {
    std::optional<Json> manifest;
    try {
      manifest = update::versions_manifest();
    } catch (...) {
      manifest.reset();
    }
    zurueck([manifest](Hauptbruecke& b) { Q_EMIT b._neuigkeitenGeladen(manifest); });
  });
  // Refused only once the bridge is ending (the fetch before may still be
  // on its way out, which its kind's bound allows): nothing more is fetched.
  if (!gestartet) neu_.laedt = false;
}

void Hauptbruecke::_neuigkeiten_angekommen(const std::optional<Json>& manifest) {
  neu_.laedt = false;
  std::optional<Json> inhalt;
  try {
    if (manifest && manifest->is_object()) {
      inhalt = neuigkeiten::sammle(*manifest, _neu_installiert().toStdString(), neu_.bisher, "en");
    }
  } catch (...) {
    inhalt.reset();
  }
  if (!inhalt) {
    // At most NEU_VERSUCHE fetches in a run; the count is never reset.
    if (++neu_.versuche < NEU_VERSUCHE) _spaeter(NEU_PAUSE_MS, [this] { neuigkeitenLaden(); });
    return;
  }
  neu_.manifest = manifest;
  Q_EMIT neuigkeitenChanged();
}

QVariantMap Hauptbruecke::_get_neuigkeiten() const {
  if (!neu_.manifest) return {};
  try {
    std::string sprache = _ui_sprache();
    if (sprache.empty()) sprache = "en";
    auto inhalt = neuigkeiten::sammle(*neu_.manifest, _neu_installiert().toStdString(), neu_.bisher, sprache);
    if (!inhalt || !inhalt->is_object() || inhalt->empty()) return {};
    const QString code = q(sprache);
    const auto datum = [&](Json& eintrag) {
      if (!eintrag.is_object()) return;
      const Json alt = eintrag.value("datum", Json(""));
      eintrag["datum"] = _neu_datum(q(alt.is_string() ? alt.get<std::string>() : std::string()), code).toStdString();
    };
    datum(*inhalt);
    if (auto it = inhalt->find("frueher"); it != inhalt->end() && it->is_array()) {
      for (auto& e : *it) datum(e);
    }
    return _als_qml(*inhalt).toMap();
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::_get_neuigkeiten_ausstehend() const { return neu_.manifest.has_value() && !neu_.gezeigt; }

bool Hauptbruecke::neuigkeitenAnfragen(bool fenster_offen, bool fenster_aktiv, bool gesperrt) {
  if (!_get_neuigkeiten_ausstehend()) return false;
  std::optional<double> seit;
  if (neu_.letzte_aktivitaet) seit = _zeitgeber().sekunden() - *neu_.letzte_aktivitaet;
  if (!neuigkeiten::darf_jetzt(status_.toStdString(), seit, fenster_offen, fenster_aktiv, gesperrt)) return false;
  neu_.version_offen = _get_neuigkeiten().value(QStringLiteral("version")).toString().toStdString();
  neu_.gezeigt = true;
  Q_EMIT neuigkeitenChanged();
  return true;
}

void Hauptbruecke::neuigkeitenGesehen() {
  if (neu_.version_offen.empty() || !config_) return;
  try {
    neuigkeiten::als_gesehen(*config_, neu_.version_offen);
    if (const std::error_code fehler = config_->save()) {
      std::printf("[neuigkeiten] Merkwert nicht gespeichert: %s\n", fehler.message().c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::printf("[neuigkeiten] Merkwert nicht gespeichert: %s\n", e.what());
    std::fflush(stdout);
  }
}

QString Hauptbruecke::_neu_datum(const QString& iso, const QString& sprache) {
  try {
    const QStringList teile = iso.split(QLatin1Char('-'));
    if (teile.size() != 3) return iso;
    int zahl[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      zahl[i] = teile[i].toInt(&ok);
      if (!ok) return iso;
    }
    const QLocale ort(sprache.isEmpty() ? QStringLiteral("en") : sprache);
    QString format = ort.dateFormat(QLocale::LongFormat);
    // The weekday goes, with the blanks and the comma (Latin or Arabic) after it.
    static const QRegularExpression WOCHENTAG(QStringLiteral("d{4}\\s*[,\u060C]?\\s*"));
    format.remove(WOCHENTAG);
    const QString rand = QStringLiteral(" ,\u060C");
    while (!format.isEmpty() && rand.contains(format.front())) format.remove(0, 1);
    while (!format.isEmpty() && rand.contains(format.back())) format.chop(1);
    const QString text = ort.toString(QDate(zahl[0], zahl[1], zahl[2]), format);
    return text.isEmpty() ? iso : text;
  } catch (...) {
    return iso;
  }
}

}  // namespace quorvel::fenster
