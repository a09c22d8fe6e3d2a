// The microphone pages' device list and choice, and the three-second sound
// check of one device.
#include <QMetaObject>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "app/fenster/bruecke_werte.h"
#include "core/logging.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/geraeteliste.h"
#include "platform/shell_open.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

QString text_von(const Json& wert) {
  if (wert.is_string()) return QString::fromStdString(wert.get<std::string>());
  return {};
}

}  // namespace

// -- Device list

void Hauptbruecke::_mikrofonliste_anmelden() {
  connect(this, &Hauptbruecke::_micListeDa, this, &Hauptbruecke::_mikrofonliste_da, Qt::UniqueConnection);
  mic_hoerer_ = std::make_shared<int>(0);
  const void* id = mic_hoerer_.get();
  // The listener holds the bridge only through its mailbox, which is closed
  // when the bridge goes: a late change unregisters the listener instead.
  std::weak_ptr<Briefkasten<Hauptbruecke>> kasten = briefkasten_;
  // The listener keeps its id's memory, so no later listener can get the
  // same id while a copy of this one may still be called.
  audio::geraete_hoerer_an(id, [kasten, id, token = mic_hoerer_] {
    const auto k = kasten.lock();
    if (!k || !k->zustellen([](Hauptbruecke& b) { Q_EMIT b._micListeDa(); })) audio::geraete_hoerer_ab(id);
  });
  try {
    audio::geraete_auffrischen();
  } catch (...) {
  }
}

void Hauptbruecke::_mikrofonliste_abmelden() noexcept {
  if (!mic_hoerer_) return;
  try {
    audio::geraete_hoerer_ab(mic_hoerer_.get());
    // The reading this bridge started must not run on into the process's
    // exit, where the audio library it uses is already torn down.
    audio::geraete_leser_abwarten();
  } catch (...) {
  }
  mic_hoerer_.reset();
}

void Hauptbruecke::_mikrofonliste_da() {
  ++mic_liste_rev_;
  Q_EMIT micListChanged();
}

bool Hauptbruecke::_get_mic_liste_bereit() const {
  try {
    return audio::geraete_bereit();
  } catch (...) {
    return false;
  }
}

Json Hauptbruecke::_mikrofone_lesen() const { return audio_wahl::als_json(audio::geraete_zwischenspeicher()); }

QVariant Hauptbruecke::availableMicrophones() const {
  QVariantList liste;
  QString standard;
  try {
    standard = QString::fromStdString(t_oder("set.mic.default", "Standard (System)"));
  } catch (...) {
    standard = QStringLiteral("Standard (System)");
  }
  liste.push_back(QVariantMap{{"id", QString()}, {"name", standard}});
  try {
    for (const Json& g : _mikrofone_lesen()) {
      const auto nummer = audio_wahl::_nummer(g.value("index", Json()));
      QString name = text_von(g.value("anzeige", Json()));
      if (name.isEmpty()) name = text_von(g.value("name", Json()));
      if (name.isEmpty()) name = QStringLiteral("#") + (nummer ? QString::number(*nummer) : QString());
      const auto kennung = audio_wahl::kennung_von(g);
      QVariantMap eintrag{{"id", nummer ? QString::number(*nummer) : QString()}, {"name", name}};
      eintrag.insert("kennung", kennung && kennung->is_object() ? als_qml(*kennung).toMap() : QVariantMap());
      liste.push_back(eintrag);
    }
  } catch (...) {
    // The items so far are the answer.
  }
  return liste;
}

std::optional<int> Hauptbruecke::_device_from_value(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return std::nullopt;
  const std::string text = wert.toString().trimmed().toStdString();
  const QString klein = QString::fromStdString(text).toLower();
  if (text.empty() || klein == "none" || klein == "null" || klein == "undefined") return std::nullopt;
  // Decimal only: strtod would also read hexadecimal.
  if (klein.contains('x')) return std::nullopt;
  char* ende = nullptr;
  const double zahl = std::strtod(text.c_str(), &ende);
  if (ende == text.c_str() || *ende != '\0' || !std::isfinite(zahl)) return std::nullopt;
  const double ganz = std::trunc(zahl);
  if (ganz < std::numeric_limits<int>::min() || ganz > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(ganz);
}

QVariant Hauptbruecke::mikrofonWahlLage(const QString& wert) const {
  const QVariantMap leer{{"stand", QString()}, {"gewuenscht", QString()}, {"laeuft", QString()}, {"fehlt", false}};
  try {
    Json geraete = Json::array();
    try {
      geraete = _mikrofone_lesen();
    } catch (...) {
    }
    const Json gespeichert = _cfg(audio_wahl::K_WAHL, nullptr);
    const auto gespeichert_nr = audio_wahl::_nummer(gespeichert);
    std::optional<int> gewaehlt = gespeichert_nr;
    Json kennung = _cfg(audio_wahl::K_KENNUNG, nullptr);
    if (!wert.isEmpty()) {
      gewaehlt = _device_from_value(wert);
      // The stored identity belongs to the stored device only.
      if (gewaehlt != gespeichert_nr) kennung = nullptr;
    }
    const auto wahl = audio_wahl::aufloesen(gewaehlt ? Json(*gewaehlt) : Json(), kennung, geraete);
    QString stand = QString::fromStdString(wahl.stand);
    QString laeuft = QString::fromStdString(wahl.name);
    const QString gewuenscht = QString::fromStdString(wahl.gewuenscht);
    const QString gesucht = gewuenscht.isEmpty() ? laeuft : gewuenscht;
    bool fehlt = false;
    audio_wahl::Laufend zuletzt;
    try {
      zuletzt = audio_wahl::laufend();
    } catch (...) {
    }
    // Only the last opening of this very choice may override the verdict.
    if (zuletzt.fehlt && !gesucht.isEmpty() &&
        audio_wahl::vergleichsname(Json(zuletzt.erwartet)) == audio_wahl::vergleichsname(Json(gesucht.toStdString()))) {
      stand = QString::fromStdString(audio_wahl::STAND_WEG);
      laeuft = QString::fromStdString(zuletzt.name);
      fehlt = true;
    }
    return QVariantMap{{"stand", stand}, {"gewuenscht", gewuenscht}, {"laeuft", laeuft}, {"fehlt", fehlt}};
  } catch (...) {
    return leer;
  }
}

void Hauptbruecke::windowsTonOeffnen() {
  constexpr const char* uri = "ms-settings:sound";
  try {
    if (ton_oeffner_) {
      ton_oeffner_(uri);
    } else {
      platform::shell_open(uri);
    }
  } catch (...) {
  }
}

// -- Sound check

void Hauptbruecke::mikrofonTonPruefen(const QString& wert) {
  // Two streams on one device do not both get clean sound.
  if (ton_laeuft_) return;
  const std::optional<int> geraet =
      wert.isEmpty() ? audio_wahl::_nummer(_cfg(audio_wahl::K_WAHL, nullptr)) : _device_from_value(wert);
  std::string name;
  try {
    name = audio::geraet_name(geraet);
  } catch (...) {
  }
  std::optional<int> fremd;
  if (geraet) {
    try {
      fremd = audio::default_input_index();
    } catch (...) {
    }
  }
  ton_laeuft_ = true;
  const auto schlafen = ton_schlafen_;
  const bool gestartet = im_hintergrund("tonpruefung", [geraet, fremd, name, schlafen](std::stop_token stopp,
                                                                                       const Zurueck& zurueck) {
    audio_pruefung::GeraetPruefung g;
    g.fremd_device = fremd;
    g.geraet = name;
    g.lauschen.schlafen = [schlafen, stopp](double s) {
      if (stopp.stop_requested()) return;
      if (schlafen) {
        schlafen(s);
        return;
      }
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      cv.wait_for(lock, stopp, std::chrono::duration<double>(s), [] { return false; });
    };
    audio_pruefung::Tonbefund befund;
    try {
      befund = audio_pruefung::pruefe_geraet(geraet, g);
    } catch (...) {
      audio_pruefung::Pruefung p;
      p.geraet_da = false;
      p.geraet = name;
      befund = audio_pruefung::pruefe(std::nullopt, p);
    }
    zurueck([befund](Hauptbruecke& b) {
      b.ton_laeuft_ = false;
      Q_EMIT b.mikrofonBefund(als_qml(befund.als_eintrag()));
    });
  });
  if (gestartet) return;
  // No worker: the answer is the one a check that cannot listen gives.
  ton_laeuft_ = false;
  logging::get("ui_qml.backend").warning("Tonpruefung: kein Arbeiter");
  audio_pruefung::Pruefung p;
  p.geraet_da = false;
  p.geraet = name;
  Q_EMIT mikrofonBefund(als_qml(audio_pruefung::pruefe(std::nullopt, p).als_eintrag()));
}

}  // namespace quorvel::fenster
