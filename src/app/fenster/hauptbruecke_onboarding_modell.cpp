#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "app/engines/engine_meldungen.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/app_log.h"
#include "core/einstellungen.h"
#include "core/local_time.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"
#include "models/model_manager.h"
#include "models/qwen_provision.h"

// The set-up's first step: a click on a language stores it and fetches the
// speech model the recogniser needs for it, with throttled progress, a
// stall after 150 s without progress and a retry that resumes the partial
// file unless it may be damaged.
namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

// Raised in a superseded run's progress: its download stops.
struct OnbAbbruch : std::exception {
  const char* what() const noexcept override { return "abgebrochen"; }
};

constexpr double DROSSEL_S = 0.15;

double wanduhr() { return std::chrono::duration<double>(local_time::current().time_since_epoch()).count(); }

std::string getrimmt(const QString& s) { return s.trimmed().toStdString(); }

std::string text_von(const Json& cfg, const char* key, const char* vorgabe) {
  const auto it = cfg.find(key);
  return it != cfg.end() && it->is_string() && !it->get<std::string>().empty() ? it->get<std::string>()
                                                                                : std::string(vorgabe);
}

Hauptbruecke::OnbModelle vorgabe() {
  return {
      .da = [](bool cpu, const std::string& sprache, const std::string& profil) {
        return cpu ? model_manager::is_ct2_available(sprache, profil) : model_manager::is_ggml_available(sprache, profil);
      },
      .holen =
          [](bool cpu, const std::string& sprache, const std::string& profil, const downloader::Progress& fortschritt) {
            if (cpu) {
              (void)model_manager::ensure_ct2(sprache, fortschritt, profil);
            } else {
              (void)model_manager::ensure_ggml(sprache, fortschritt, profil);
            }
          },
      .teile_loeschen =
          [](const Json& cfg, const std::string& sprache, const std::string& profil) {
            const config::ObjektQuelle quelle(cfg);
            const std::string backend = text_von(cfg, "backend", "whispercpp");
            if (asr_policy::entry(quelle).engine.value_or("") == "qwen") {
              (void)qwen_provision::restart_partial_download(backend == "whispercpp" ? "vulkan" : "cpu");
            } else {
              (void)model_manager::restart_partial_download(sprache, backend, profil);
            }
          },
      .meldung = [](std::exception_ptr fehler, const char* ort) {
        return app_engines::_download_meldung(fehler, verdrahtung::log_internal(ort, fehler));
      },
  };
}

}  // namespace

void Hauptbruecke::onb_download_einrichten() {
  onb_dl_.modelle = vorgabe();
  connect(this, &Hauptbruecke::_onbProgress, this,
          [this](long long lauf, double progress, const QString& label, const QString& ursache) {
            // Checked again here: a newer click may have come in between.
            if (lauf == onb_dl_.stand->seq.load()) _apply_onb_progress(progress, label, ursache);
          });
}

void Hauptbruecke::set_onb_modelle(OnbModelle modelle) {
  const OnbModelle v = vorgabe();
  if (!modelle.da) modelle.da = v.da;
  if (!modelle.holen) modelle.holen = v.holen;
  if (!modelle.teile_loeschen) modelle.teile_loeschen = v.teile_loeschen;
  if (!modelle.meldung) modelle.meldung = v.meldung;
  onb_dl_.modelle = std::move(modelle);
}

void Hauptbruecke::_set_onb_download_key(std::shared_ptr<const OnbModellSchluessel> schluessel) {
  const std::lock_guard lock(onb_dl_.stand->lock);
  onb_dl_.stand->schluessel = std::move(schluessel);
}

std::optional<Hauptbruecke::OnbModellSchluessel> Hauptbruecke::onb_download_key() const {
  const auto k = onb_dl_.stand->jetzt();
  return k ? std::optional(*k) : std::nullopt;
}

namespace {

constexpr std::string_view URSACHE_NAME = "name";

// A failure's cause as the download layer names it, "unbekannt" else; a
// name that does not resolve while the line stands is a cause of its own.
std::string ursache_von(const std::exception_ptr& fehler) noexcept {
  try {
    try {
      if (fehler) std::rethrow_exception(fehler);
    } catch (const std::exception& e) {
      const auto name = downloader::unaufgeloester_name(e);
      if (name && name->second == downloader::LAGE_ZIEL_GESPERRT) return std::string(URSACHE_NAME);
    } catch (...) {
    }
    std::string grund = downloader::grund_von(fehler);
    return grund.empty() ? std::string("unbekannt") : grund;
  } catch (...) {
    return "unbekannt";
  }
}

// The user's sentence for a failure, `rueckfall` when none can be made.
QString fehlersatz(const Hauptbruecke::OnbModelle& modelle, const std::exception_ptr& fehler, const char* ort,
                   const QString& rueckfall) noexcept {
  try {
    const std::string satz = modelle.meldung ? modelle.meldung(fehler, ort) : std::string();
    if (!satz.empty()) return QString::fromStdString(satz);
  } catch (...) {
  }
  return rueckfall;
}

// The line under the bar names the language; where the language's own
// model cannot be downloaded, it also says which model serves it instead.
std::string modell_zeile(const models_catalog::Eintrag& eintrag, const std::string& sprache) {
  const std::string name = eintrag.name.empty() ? sprache : eintrag.name;
  if (!eintrag.ersatz_fuer) return name;
  try {
    return t_oder("onb.modell.ersatz",
                  "{sprache}: mit dem mehrsprachigen Modell {modell}, weil sich das eigene Modell dieser Sprache "
                  "nicht laden lässt",
                  {{"sprache", name}, {"modell", models_catalog::modell_anzeigename(eintrag)}});
  } catch (...) {
    return name;
  }
}

Hauptbruecke::Ergebnis bericht(long long lauf, double progress, QString label, QString ursache = {}) {
  return [=](Hauptbruecke& b) { Q_EMIT b._onbProgress(lauf, progress, label, ursache); };
}

}  // namespace

void Hauptbruecke::onboardingSelectLanguage(const QString& sprache_roh) {
  std::string sprache = getrimmt(sprache_roh);
  if (sprache.empty()) sprache = "de";
  const auto stand = onb_dl_.stand;
  const long long lauf = stand->seq.fetch_add(1) + 1;
  const auto vorher = stand->jetzt();
  std::string sprache_vorher;
  try {
    const Json v = _cfg("language", "");
    sprache_vorher = v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump();
  } catch (...) {
    sprache_vorher = sprache;
  }
  try {
    _set_prefs({{"language", sprache}, {"ui_language", sprache}});
  } catch (...) {
    // The download goes on without the stored choice.
  }
  // The language picked is the interface's from now on, not after a restart.
  _oberflaeche_sprache_folgen();
  Json cfg = Json::object();
  std::string profil;
  models_catalog::Eintrag eintrag;
  bool katalog = true;
  try {
    const Json alle = _cfg_all();
    if (alle.is_object()) cfg = alle;
    cfg["language"] = sprache;
    const config::ObjektQuelle quelle(cfg);
    eintrag = asr_policy::entry(quelle);
    profil = asr_policy::profile(quelle);
    katalog = asr_policy::catalog_choice(quelle);
  } catch (...) {
  }
  const bool cpu = text_von(cfg, "backend", "") == "faster-whisper" && eintrag.engine.value_or("") != "qwen";
  auto schluessel = std::make_shared<const OnbModellSchluessel>(
      OnbModellSchluessel{cpu ? "ct2" : "ggml", eintrag.model_id, cpu ? eintrag.ct2_repo : std::nullopt});
  _set_onb_download_key(schluessel);
  bool anders = false;
  if (!vorher || !(*vorher == *schluessel)) {
    anders = onb_.error || onb_.progress != 0.0 || !onb_.label.isEmpty();
    onb_.error = false;
    onb_.progress = 0.0;
    onb_.label.clear();
  }
  // A finished measurement belonged to the other language's model.
  if (onb_opt_.phase == QLatin1String("done") && !sprache_vorher.empty() && sprache_vorher != sprache) {
    _onb_opt_zuruecksetzen();
    letzter_patch_ = Json::object();
    anders = true;
  }
  if (anders) Q_EMIT onboardingChanged();

  const QString name = QString::fromStdString(modell_zeile(eintrag, sprache));
  const QString offline = satz("main.model.offline");
  const bool gestartet = im_hintergrund(
      "onb_modell", [stand, lauf, schluessel, name, offline, sprache, profil, cpu, katalog, model_id = eintrag.model_id,
                     modelle = onb_dl_.modelle](std::stop_token, const Zurueck& zurueck) {
        const auto aktuell = [&] { return stand->seq.load() == lauf; };
        const auto melden = [&](double p) {
          if (aktuell()) zurueck(bericht(lauf, p, name));
        };
        try {
          // An expert model, a CPU model other than the large one, or one
          // already here: nothing to fetch in the set-up.
          if (!katalog || (cpu && model_id != "whisper-large-v3") || modelle.da(cpu, sprache, profil)) {
            melden(1.0);
            return;
          }
          melden(0.0);
          downloader::Progress fortschritt;
          // The throttle belongs to this run's callback alone.
          fortschritt.report = [&, zuletzt = std::optional<double>()](std::int64_t fertig, std::int64_t gesamt) mutable {
            if (!aktuell()) {
              const auto jetzt = stand->jetzt();
              if (!jetzt || !(*jetzt == *schluessel)) throw OnbAbbruch();
            }
            if (gesamt <= 0) return;
            const double t = wanduhr();
            if (zuletzt && t - *zuletzt < DROSSEL_S) return;
            zuletzt = t;
            melden(std::clamp(static_cast<double>(fertig) / static_cast<double>(gesamt), 0.0, 1.0));
          };
          modelle.holen(cpu, sprache, profil, fortschritt);
          melden(1.0);
        } catch (const OnbAbbruch&) {
        } catch (...) {
          if (!aktuell()) return;
          const auto fehler = std::current_exception();
          const std::string ursache = ursache_von(fehler);
          const QString label = fehlersatz(modelle, fehler, "onboarding_model", offline);
          if (aktuell()) zurueck(bericht(lauf, -1.0, label, QString::fromStdString(ursache)));
        }
      });
  if (!gestartet) _apply_onb_progress(-1.0, offline, "unbekannt");
}

void Hauptbruecke::_apply_onb_progress(double progress, const QString& label, const QString& ursache) {
  const bool fehler = !(progress >= 0.0);
  onb_.error = fehler;
  onb_.progress = fehler ? 0.0 : std::clamp(progress, 0.0, 1.0);
  onb_.label = label;
  onb_dl_.letzte_meldung = wanduhr();
  if (fehler) {
    onb_dl_.ursache = ursache.isEmpty() ? std::string("unbekannt") : ursache.toStdString();
    if (onb_dl_.wachhund) onb_dl_.wachhund->stop();
  } else {
    onb_dl_.ursache = "laeuft";
  }
  if (!fehler && onb_.progress < 1.0) {
    onb_dl_.wach_seq = onb_dl_.stand->seq.load();
    try {
      // One timer on the monotonic clock, restarted by every report: a
      // jump of the wall clock declares no stall.
      if (!onb_dl_.wachhund) onb_dl_.wachhund = _zeitgeber().takt(OHNE_FORTSCHRITT_HOECHSTENS_MS, false, [this] {
        _onb_wachhund();
      });
      onb_dl_.wachhund->start();
    } catch (...) {
    }
  } else if (!fehler && onb_dl_.wachhund) {
    onb_dl_.wachhund->stop();
  }
  Q_EMIT onboardingChanged();
}

bool Hauptbruecke::_get_onb_retry() const {
  if (!onb_.error) return false;
  const std::string ursache = onb_dl_.ursache.value_or("unbekannt");
  for (std::string_view zwecklos : {downloader::GRUND_NICHT_DA, downloader::GRUND_ABGELEHNT,
                                    downloader::GRUND_BLOCKIERT, URSACHE_NAME}) {
    if (ursache == zwecklos) return false;
  }
  return true;
}

void Hauptbruecke::_onb_wachhund() {
  if (onb_dl_.wach_seq != onb_dl_.stand->seq.load()) return;
  if (onb_.error || onb_.progress >= 1.0) return;
  onb_.error = true;
  onb_.label = satz("main.model.stalled");
  onb_dl_.ursache = "stillstand";
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::onboardingRestartDownload() {
  // Only a file that may be damaged, or a failure of unknown cause, is
  // thrown away; otherwise the next download resumes it.
  const bool loeschen = !onb_dl_.ursache || *onb_dl_.ursache == downloader::GRUND_BESCHAEDIGT;
  std::string sprache = text_von(Json{{"l", _cfg("language", "")}}, "l", "");
  sprache = getrimmt(QString::fromStdString(sprache));
  if (sprache.empty()) sprache = "de";
  const auto stand = onb_dl_.stand;
  const long long lauf = stand->seq.fetch_add(1) + 1;
  _set_onb_download_key(nullptr);
  Json cfg = Json::object();
  try {
    const Json alle = _cfg_all();
    if (alle.is_object()) cfg = alle;
  } catch (...) {
  }
  onb_.error = false;
  onb_.progress = 0.0;
  if (onb_dl_.wachhund) onb_dl_.wachhund->stop();
  Q_EMIT onboardingChanged();
  const QString stillstand = satz("main.model.stalled");
  const bool gestartet = im_hintergrund(
      "onb_neu", [stand, lauf, sprache, cfg, loeschen, stillstand, modelle = onb_dl_.modelle](std::stop_token,
                                                                                             const Zurueck& zurueck) {
        try {
          if (loeschen) {
            const config::ObjektQuelle quelle(cfg);
            if (asr_policy::catalog_choice(quelle)) modelle.teile_loeschen(cfg, sprache, asr_policy::profile(quelle));
          }
          zurueck([lauf, s = QString::fromStdString(sprache)](Hauptbruecke& b) { Q_EMIT b._onbRestartReady(lauf, s); });
        } catch (...) {
          if (stand->seq.load() != lauf) return;
          const auto fehler = std::current_exception();
          const std::string ursache = ursache_von(fehler);
          const QString label = fehlersatz(modelle, fehler, "onboarding_restart", stillstand);
          zurueck(bericht(lauf, -1.0, label, QString::fromStdString(ursache)));
        }
      });
  if (!gestartet) _apply_onb_progress(-1.0, stillstand, "unbekannt");
}

void Hauptbruecke::_apply_onb_restart(long long lauf, const QString& sprache) {
  if (lauf == onb_dl_.stand->seq.load()) onboardingSelectLanguage(sprache);
}

}  // namespace quorvel::fenster
