// The main bridge's sound section: the output device the device mode of the
// ducking aims at, a two-second ducking trial on a worker of its own, the
// sound theme preview and the developer live restart.
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "audio/ducking/ton.h"
#include "core/call_stack.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "core/paths.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

// The trial lowers for this long, then restores at once.
constexpr double PROBE_DAUER_S = 2.0;

class QtTonEffekt final : public Hauptbruecke::TonEffekt {
 public:
  explicit QtTonEffekt(const std::filesystem::path& datei) {
    effekt_.setSource(QUrl::fromLocalFile(QString::fromStdString(datei.string())));
  }
  void lautstaerke(double pegel) override { effekt_.setVolume(static_cast<float>(pegel)); }
  void spielen() override { effekt_.play(); }
  void anhalten() override { effekt_.stop(); }

 private:
  QSoundEffect effekt_;
};

void warten_bis_stopp(double sekunden, std::stop_token stopp) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stopp, std::chrono::duration<double>(sekunden), [] { return false; });
}

}  // namespace

QVariant Hauptbruecke::tonGeraet() {
  QVariantMap lage{{"name", QString()}, {"virtuell", false}};
  try {
    std::pair<std::string, bool> antwort;
    if (ton_dienste_.lage) {
      antwort = ton_dienste_.lage();
    } else {
      daempfung::Tonsteuerung steuerung;
      const daempfung::Geraetelage g = steuerung.geraete_lage();
      antwort = {g.name, g.virtuell};
    }
    lage["name"] = QString::fromStdString(antwort.first);
    lage["virtuell"] = antwort.second;
  } catch (...) {
    lage = QVariantMap{{"name", QString()}, {"virtuell", false}};
  }
  return lage;
}

void Hauptbruecke::probeTon(const QString& modus, int prozent, bool rest_leiser) {
  // Two trials at once could leave the volumes lowered: the second would
  // remember the first one's lowered levels as the ones to restore.
  if (ton_probe_laeuft_) {
    logging::get("ui_qml.backend").info("Ton-Vorfuehrung laeuft schon");
    return;
  }
  try {
    const std::filesystem::path journal = config::appdata_dir() / "ton_probe.json";
    const Json einstellungen{
        {"ton_modus", modus.toStdString()}, {"ton_absenkung", prozent}, {"ton_pause_rest_leiser", rest_leiser}};
    auto fabrik = ton_dienste_.probe;
    if (!fabrik) {
      fabrik = [](const std::filesystem::path& pfad) -> std::unique_ptr<tonsteuerung::Tonsteuerung> {
        daempfung::Optionen o;
        o.pfad = pfad;
        o.waechter = false;
        return std::make_unique<daempfung::Tonsteuerung>(std::move(o));
      };
    }
    auto warten = ton_dienste_.warten;
    if (!warten) warten = warten_bis_stopp;
    ton_probe_laeuft_ = true;
    const bool gestartet = im_hintergrund(
        "TonProbe", [fabrik, warten, journal, einstellungen](std::stop_token stopp, const Zurueck& zurueck) {
          std::unique_ptr<tonsteuerung::Tonsteuerung> steuerung;
          try {
            steuerung = fabrik(journal);
            if (steuerung) {
              steuerung->configure(einstellungen);
              steuerung->absenken();
              warten(PROBE_DAUER_S, stopp);
            }
          } catch (const std::exception& e) {
            logging::get("ui_qml.backend").warning("Ton-Vorfuehrung bricht ab: {}", call_stack::type_name(e));
          } catch (...) {
            logging::get("ui_qml.backend").warning("Ton-Vorfuehrung bricht ab");
          }
          if (steuerung) {
            try {
              steuerung->sofort_zurueck();
            } catch (...) {
            }
            try {
              steuerung->beenden();
            } catch (...) {
            }
          }
          zurueck([](Hauptbruecke& b) { b.ton_probe_laeuft_ = false; });
        });
    if (!gestartet) throw std::runtime_error("kein Arbeiter");
  } catch (const std::exception& e) {
    ton_probe_laeuft_ = false;
    logging::get("ui_qml.backend").warning("Ton-Vorfuehrung scheitert: {}", call_stack::type_name(e));
  }
}

void Hauptbruecke::testSound(const QString& theme, const QVariant& volume) {
  std::string thema = theme.toStdString();
  if (std::find(_TON_THEMEN.begin(), _TON_THEMEN.end(), thema) == _TON_THEMEN.end()) thema = "pop";
  double pegel = 0.7;
  bool zahl = false;
  const double wert = volume.toDouble(&zahl);
  if (zahl && !std::isnan(wert)) pegel = std::clamp(wert / 100.0, 0.0, 1.0);
  _ton_vorschau_stoppen();
  _ton_abspielen(thema + "-start.wav", pegel);
  ton_vorschau_aus_ = std::pair{thema + "-end.wav", pegel};
  if (!ton_vorschau_timer_) {
    ton_vorschau_timer_ = _zeitgeber().takt(TON_VORSCHAU_PAUSE_MS, false, [this] { _ton_vorschau_ausklang(); });
  }
  ton_vorschau_timer_->start();
}

void Hauptbruecke::_ton_vorschau_ausklang() {
  const auto [datei, pegel] = ton_vorschau_aus_.value_or(std::pair<std::string, double>{"", 0.0});
  if (!datei.empty()) _ton_abspielen(datei, pegel);
}

void Hauptbruecke::_ton_vorschau_stoppen() noexcept {
  try {
    if (ton_vorschau_timer_) ton_vorschau_timer_->stop();
  } catch (...) {
  }
  if (ton_klingt_) {
    try {
      ton_klingt_->anhalten();
    } catch (...) {
    }
    ton_klingt_ = nullptr;
  }
}

void Hauptbruecke::_ton_abspielen(const std::string& dateiname, double pegel) noexcept {
  try {
    auto& effekt = ton_effekte_[dateiname];
    if (!effekt) {
      const std::filesystem::path datei = paths::app_root() / "assets" / "sounds" / dateiname;
      effekt = ton_dienste_.effekt ? ton_dienste_.effekt(datei) : std::make_unique<QtTonEffekt>(datei);
    }
    if (!effekt) {
      ton_effekte_.erase(dateiname);
      return;
    }
    effekt->lautstaerke(pegel);
    effekt->spielen();
    ton_klingt_ = effekt.get();
  } catch (...) {
    // No tone, nothing else.
  }
}

void Hauptbruecke::restartLive() {
  if (_get_live_restart_available()) Q_EMIT liveRestartRequested();
}

}  // namespace quorvel::fenster
