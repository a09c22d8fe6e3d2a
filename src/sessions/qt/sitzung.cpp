#include "sessions/qt/sitzung.h"
#include "sessions/qt/werkstatt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "account/account.h"
#include "core/ausnahme_text.h"
#include "core/config_appdata.h"
#include "core/einstellungen.h"
#include "core/logging.h"
#include "platform/shell_open.h"
#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"
#include "sessions/audio/sitzung_mikrofon/oeffner.h"
#include "sessions/audio/sitzung_spieler/spieler.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "update/papierkorb/papierkorb.h"
#include "sessions/sitzung/raeumen.h"
#include "sessions/sitzung/speichern.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/sitzung_erkennung/tempo.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_export/ablage.h"
#include "sessions/sitzung_export/pdf/pdf.h"
#include "sessions/sitzung_export/text.h"
#include "sessions/sitzung_export/untertitel.h"
#include "sessions/sitzung_export/word.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/geraetenamen.h"
#include <QScreen>

#include "sessions/qt/ausgaenge_windows.h"
#include "sessions/screen/bild_aufnahme/probe.h"
#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "sessions/screen/bild_aufnahme_daza/ton_schreiber.h"
#include "sessions/steuerung/regeln.h"
#include "sessions/steuerung/text_ansicht.h"
#include "watch/qt/dialog_vorn.h"

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

logging::Channel& log() { return logging::get("ui_qml.sitzung_steuerung"); }

// Qt's FFmpeg back end takes no hardware decoder in this process; a value
// the user set stays.
const bool HW_DECODER_AUS = [] {
  ::setenv("QT_FFMPEG_DECODING_HW_DEVICE_TYPES", "none", 0);
  return true;
}();

bool belegt_zustand(const QString& z) {
  return z == QLatin1String("startet") || z == QLatin1String("laeuft") || z == QLatin1String("pause") ||
         z == QLatin1String("speichert");
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// What beschaeftigt may read of a bridge from any thread.
struct Meldestand {
  std::atomic<bool> belegt{false};
  std::atomic<bool> rettung{false};
  Sitzung* bruecke = nullptr;
};

std::mutex& register_schloss() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<Meldestand>>& register_liste() {
  static std::vector<std::shared_ptr<Meldestand>> l;
  return l;
}

using Briefkasten = sitzung_werkstatt::Briefkasten<Sitzung>;

// What the rescue reads from its own thread while the interface changes it.
struct Geschuetzt {
  std::mutex m;
  std::set<std::string> eigene;
  std::string aktuell;  // key of the current recording's folder
  bool ueberspringen(const std::string& schluessel) {
    std::lock_guard lock(m);
    return eigene.contains(schluessel) || (!aktuell.empty() && aktuell == schluessel);
  }
};

using sitzung_werkstatt::Werkstatt;

}  // namespace

struct Sitzung::JobErgebnis {
  std::string wert;
  std::shared_ptr<Aufnahme> aufnahme;  // the start's new recording
  std::exception_ptr fehler;
};

// One recognition run of one recording. Interface thread, but for `obj`
// (set by the start worker) and `abbruch` (read by the workers).
struct Sitzung::ErkLauf {
  QString ordner;
  QString datei;
  std::atomic<std::shared_ptr<ErkKern>> obj;
  std::shared_ptr<std::atomic<bool>> abbruch = std::make_shared<std::atomic<bool>>(false);
  // Set once the start worker left its work.
  std::shared_ptr<std::atomic<bool>> start_fertig = std::make_shared<std::atomic<bool>>(false);
  nlohmann::ordered_json stand;
  bool freigabe = false;
  QString fehler;
  QString zustand = QStringLiteral("bereitet");
  std::function<void(bool sauber)> danach;
};

namespace {

struct ErkTeile {
  mutable std::mutex m;
  Erkennung daza;
  Nebentuer tuer;
  Diktatlage lage;

  bool hat() const {
    std::lock_guard g(m);
    return static_cast<bool>(daza);
  }
  std::tuple<Erkennung, Nebentuer, Diktatlage> kopie() const {
    std::lock_guard g(m);
    return {daza, tuer, lage};
  }
};

}  // namespace

struct Sitzung::Innen {
  Hinterland backend;
  Optionen o;
  std::shared_ptr<Meldestand> melde = std::make_shared<Meldestand>();
  std::shared_ptr<Briefkasten> post = std::make_shared<Briefkasten>();
  std::shared_ptr<Geschuetzt> schutz = std::make_shared<Geschuetzt>();
  // _folgen_merken runs on the save's worker; the display reads these.
  std::shared_ptr<std::atomic<bool>> ohne_video = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> als_wav = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Werkstatt> werkstatt = std::make_shared<Werkstatt>("ui_qml.sitzung_steuerung", "Sitzung");

  bool rettung_aktiv = false;
  bool gerettet = false;
  bool gesichert_vor_ende = false;
  std::shared_ptr<Aufnahme> sitzung;
  QString zustand = QStringLiteral("bereit");
  int sekunden = 0;
  double pegel = 0.0, pegel_mikro = 0.0, pegel_pc = 0.0;
  QString datei, fehler;
  // Jobs in flight by number; the save's number, whose outcome alone ends "speichert".
  std::map<unsigned long long, std::string> jobs;
  unsigned long long job_nr = 0, speicher_job = 0;
  QTimer* uhr = nullptr;
  QTimer* spiel_uhr = nullptr;
  QTimer* erk_takt = nullptr;
  QTimer* vor_uhr = nullptr;
  QVariantList liste;
  bool rettung_lief = false;
  QString aufnahme_gemerkt;
  QString spiel_ordner;
  QString bild_stoerung;
  int marken_n = 0;
  QString reiter_wunsch;
  std::shared_ptr<sitzung_spieler::Spieler> spieler;
  // The current player as the start worker compares it.
  std::shared_ptr<std::atomic<const sitzung_spieler::Spieler*>> spieler_jetzt =
      std::make_shared<std::atomic<const sitzung_spieler::Spieler*>>(nullptr);
  // The last result file read: its path, time and size, and its sentences.
  struct TextCache {
    std::string pfad;
    std::filesystem::file_time_type zeit;
    std::uintmax_t groesse = 0;
    std::shared_ptr<const nlohmann::ordered_json> saetze;
  };
  std::optional<TextCache> erk_text_cache;
  std::shared_ptr<GeraeteFrist<Ausgang>> ausgaenge;
  std::shared_ptr<GeraeteFrist<audio::Eingabegeraet>> geraete;
  // The groups and the very device list they were built from.
  struct Gruppen {
    std::shared_ptr<const std::vector<audio::Eingabegeraet>> aus;
    std::shared_ptr<const std::vector<MikroGruppe>> gruppen;
  };
  mutable std::atomic<std::shared_ptr<const Gruppen>> gruppen_cache;
  bool speichert = false;
  QString gespeichert, speicher_fehler;
  std::shared_ptr<ErkLauf> erk_lauf;
  // The stop workers' "done" marks; a new run waits for them first.
  std::vector<std::shared_ptr<std::atomic<bool>>> erk_aufraeumer;
  double erk_zuletzt = -1e9;
  QTimer* erk_takt_uhr = nullptr;
  QString erk_fehler;
  std::function<double()> mono_uhr;
  mutable std::optional<std::pair<std::string, std::vector<BildEintrag>>> bild_cache;
  bool bild_probe_lief = false, bild_probe_laeuft = false;
  std::string bild_probe_grund;
  bool vor_gewuenscht = false;
  std::shared_ptr<VorStrom> vor_ton;
  // The run number, so a late failure of an older stream changes nothing.
  int vor_lauf = 0;
  // The loudest sample since the last preview tick, written by the stream.
  std::shared_ptr<std::atomic<double>> vor_spitze = std::make_shared<std::atomic<double>>(0.0);
  // What the dictation lent; file transcription reads it from its own
  // threads, so it lives apart, under its lock.
  std::shared_ptr<ErkTeile> erk = std::make_shared<ErkTeile>();

  bool beschaeftigt() const { return !jobs.empty(); }
};

Sitzung::Sitzung(Hinterland backend, QObject* parent, Optionen optionen)
    : QObject(parent), d_(std::make_unique<Innen>()) {
  static_cast<void>(HW_DECODER_AUS);
  d_->backend = std::move(backend);
  d_->o = std::move(optionen);
  d_->melde->bruecke = this;
  {
    auto uhr = d_->o.uhr_s ? d_->o.uhr_s : [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    d_->mono_uhr = uhr;
    auto quelle = d_->o.ausgaenge_quelle ? d_->o.ausgaenge_quelle : ausgaenge_windows;
    d_->geraete = std::make_shared<GeraeteFrist<audio::Eingabegeraet>>(
        d_->o.geraete_quelle ? d_->o.geraete_quelle : [] { return audio::list_input_devices(); }, uhr,
        GERAETE_FRIST_S);
    d_->ausgaenge = std::make_shared<GeraeteFrist<Ausgang>>([quelle] { return ausgaenge_bereinigt(quelle()); }, uhr,
                                                           GERAETE_FRIST_S);
  }
  d_->post->ziel = this;
  {
    std::lock_guard lock(register_schloss());
    register_liste().push_back(d_->melde);
  }
  d_->uhr = new QTimer(this);
  d_->uhr->setInterval(TAKT_MS);
  connect(d_->uhr, &QTimer::timeout, this, [this] { _takt(); });
  connect(this, &Sitzung::_vomThread, this, &Sitzung::_zurueck);
  d_->spiel_uhr = new QTimer(this);
  d_->spiel_uhr->setInterval(TAKT_MS);
  connect(d_->spiel_uhr, &QTimer::timeout, this, &Sitzung::spielGeaendert);
  d_->erk_takt = new QTimer(this);
  d_->erk_takt->setSingleShot(true);
  connect(d_->erk_takt, &QTimer::timeout, this, [this] {
    d_->erk_zuletzt = d_->mono_uhr();
    Q_EMIT erkGeaendert();
  });
  d_->vor_uhr = new QTimer(this);
  d_->vor_uhr->setInterval(TAKT_MS);
  connect(d_->vor_uhr, &QTimer::timeout, this, [this] { _vor_takt(); });
  if (!d_->o.rettung_beim_start) return;
  _spaeter(0, [this] { _uebernehmen(); });
  _spaeter(RETTUNG_NACH_START_MS, [this] { _retten_beim_ersten_mal(); });
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &Sitzung::sichernVorEnde);
}

Sitzung::~Sitzung() {
  {
    std::lock_guard lock(d_->post->m);
    d_->post->ziel = nullptr;
  }
  {
    std::lock_guard lock(register_schloss());
    auto& l = register_liste();
    l.erase(std::remove(l.begin(), l.end(), d_->melde), l.end());
  }
  d_->werkstatt->ende(d_->o.stopp_frist_s);
}

void Sitzung::_spaeter(int ms, std::function<void()> was) {
  if (d_->o.spaeter) {
    QPointer<Sitzung> p(this);
    d_->o.spaeter(ms, [p, was = std::move(was)] {
      if (p) was();
    });
    return;
  }
  QTimer::singleShot(ms, this, std::move(was));
}

// ---------------------------------------------------------------- the quit

bool beschaeftigt() noexcept {
  try {
    std::lock_guard lock(register_schloss());
    for (const auto& m : register_liste())
      if (m->belegt.load() || m->rettung.load()) return true;
    return false;
  } catch (...) {
    return true;
  }
}

void alle_sichern() noexcept {
  std::vector<QPointer<Sitzung>> alle;
  try {
    std::lock_guard lock(register_schloss());
    for (const auto& m : register_liste()) alle.emplace_back(m->bruecke);
  } catch (...) {
    log().error("Aufnahme vor dem Ende nicht gesichert");
    return;
  }
  for (auto& b : alle) {
    try {
      if (b) b->sichernVorEnde();
    } catch (const std::exception& e) {
      log().error("Aufnahme vor dem Ende nicht gesichert: {}", core::ausnahme_text(std::current_exception()));
    } catch (...) {
      log().error("Aufnahme vor dem Ende nicht gesichert");
    }
  }
}

void Sitzung::sichernVorEnde() {
  if (!d_->sitzung || d_->gesichert_vor_ende) return;
  if (!belegt_zustand(d_->zustand)) return;
  d_->gesichert_vor_ende = true;
  if (d_->zustand == QLatin1String("speichert")) return;
  // The stop runs on a worker and is waited for only briefly: a child that
  // hangs must not hold up the end, and whatever it leaves is the rescue's.
  auto erledigt = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto fertig = std::make_shared<bool>(false);
  auto s = d_->sitzung;
  d_->werkstatt->los("sitzung-ende", [s, erledigt, fertig] {
    try {
      s->stop();
      log().info("Aufnahme vor dem Ende gesichert, wird beim naechsten Start gespeichert");
    } catch (...) {
      log().error("Aufnahme vor dem Ende nicht angehalten: {}", core::ausnahme_text(std::current_exception()));
    }
    std::lock_guard lock(erledigt->first);
    *fertig = true;
    erledigt->second.notify_all();
  });
  std::unique_lock lock(erledigt->first);
  if (!erledigt->second.wait_for(lock, std::chrono::duration<double>(d_->o.stopp_frist_s), [&] { return *fertig; }))
    log().warning("Aufnahme vor dem Ende: Anhalten dauert, die Rettung uebernimmt");
}

// ---------------------------------------------------------------- settings

nlohmann::ordered_json Sitzung::_cfg(const std::string& schluessel, const nlohmann::ordered_json& vorgabe) const {
  try {
    if (d_->backend.cfg) return d_->backend.cfg(schluessel, vorgabe);
  } catch (...) {
  }
  return vorgabe;
}

void Sitzung::_merke(const std::string& schluessel, const nlohmann::ordered_json& wert) {
  try {
    if (d_->backend.cfg_set) d_->backend.cfg_set(schluessel, wert);
    if (d_->backend.cfg_save) d_->backend.cfg_save();
  } catch (...) {
    log().error("Einstellung {} nicht gemerkt: {}", schluessel, core::ausnahme_text(std::current_exception()));
  }
}

QString Sitzung::_tr(const std::string& schluessel) const {
  try {
    if (d_->backend.tr) return q(d_->backend.tr(schluessel));
  } catch (...) {
  }
  return q(schluessel);
}

bool Sitzung::_fest() const { return belegt_zustand(d_->zustand); }

std::string Sitzung::_qualitaet() const { return qualitaet_aus(_cfg(K_QUALITAET, "beste")); }

std::filesystem::path Sitzung::_basis_ordner() const {
  if (!d_->o.basis.empty()) return d_->o.basis;
  return config::appdata_dir() / "sitzungen";
}

namespace {

// A standard location's writable path, else the home folder.
QString ort(QStandardPaths::StandardLocation welcher) {
  const QString p = QStandardPaths::writableLocation(welcher);
  return p.isEmpty() ? QDir::homePath() : p;
}

std::string quorvel_in(QStandardPaths::StandardLocation welcher) {
  return QDir::toNativeSeparators(QDir(ort(welcher)).filePath(QStringLiteral("Quorvel"))).toStdString();
}

}  // namespace

std::string Sitzung::_vorgabe_ort() const { return quorvel_in(QStandardPaths::DocumentsLocation); }
std::string Sitzung::_videos_ort() const { return quorvel_in(QStandardPaths::MoviesLocation); }

// ---------------------------------------------------------------- state

void Sitzung::_setze(const QString& zustand, const Setze& wie) {
  if (zustand != QLatin1String("fertig")) {
    d_->ohne_video->store(false);
    d_->als_wav->store(false);
  }
  d_->zustand = zustand;
  d_->fehler = wie.fehler;
  d_->melde->belegt.store(belegt_zustand(zustand));
  if (zustand == QLatin1String("laeuft") || zustand == QLatin1String("pause")) {
    if (!d_->uhr->isActive()) d_->uhr->start();
  } else {
    d_->uhr->stop();
    if (d_->pegel != 0.0 || d_->pegel_mikro != 0.0 || d_->pegel_pc != 0.0) {
      d_->pegel = d_->pegel_mikro = d_->pegel_pc = 0.0;
      Q_EMIT taktGeaendert();
    }
  }
  Q_EMIT geaendert();
  _vor_pruefen();
}

void Sitzung::_setze_bild_stoerung(const QString& grund) {
  if (grund == d_->bild_stoerung) return;
  d_->bild_stoerung = grund;
  Q_EMIT bildStoerungGeaendert();
}

void Sitzung::_im_thread(const std::string& was, std::function<JobErgebnis()> arbeit) {
  const auto nr = ++d_->job_nr;
  d_->jobs[nr] = was;
  d_->melde->belegt.store(true);
  auto post = d_->post;
  d_->werkstatt->los("sitzung-" + was, [nr, was, arbeit = std::move(arbeit), post] {
    JobErgebnis e;
    try {
      e = arbeit();
    } catch (...) {
      e.fehler = std::current_exception();
      log().error("Sitzung: {} gescheitert: {}", was, core::ausnahme_text(e.fehler));
    }
    post->post([nr, was, e](Sitzung& s) { s._job_zurueck(nr, was, e); });
  });
}

void Sitzung::_job_zurueck(unsigned long long nr, const std::string& was, const JobErgebnis& e) {
  const std::string& wert = e.wert;
  const std::exception_ptr& fehler = e.fehler;
  if (d_->jobs.erase(nr) == 0) return;
  d_->melde->belegt.store(belegt_zustand(d_->zustand) || d_->beschaeftigt());
  // An outcome only applies in the state its job was started for: a pause
  // that returns after the length limit began the save changes nothing.
  const QString& z = d_->zustand;
  const bool passt = (was == "start" && z == QLatin1String("startet")) ||
                     (was == "speichern" && z == QLatin1String("speichert") && nr == d_->speicher_job) ||
                     ((was == "pause" || was == "weiter") &&
                      (z == QLatin1String("laeuft") || z == QLatin1String("pause")));
  if (!passt) return;
  if (fehler) {
    if (was == "speichern") _zur_rettung(d_->sitzung);
    if (was == "start" || was == "speichern") {
      d_->sitzung.reset();
      std::lock_guard lock(d_->schutz->m);
      d_->schutz->aktuell.clear();
    }
    const QString ziel = (was == "start" || was == "speichern") ? QStringLiteral("bereit") : d_->zustand;
    _setze(ziel, {_tr(fehler_schluessel(was, fehler))});
    return;
  }
  if (was == "start") {
    d_->sitzung = e.aufnahme;
    {
      std::lock_guard lock(d_->schutz->m);
      d_->schutz->aktuell = d_->sitzung ? ordner_schluessel(d_->sitzung->ordner()) : std::string();
    }
    d_->ohne_video->store(false);
    d_->als_wav->store(false);
    _setze(QStringLiteral("laeuft"));
  } else if (was == "pause") {
    _setze(QStringLiteral("pause"));
  } else if (was == "weiter") {
    _setze(QStringLiteral("laeuft"));
  } else if (was == "speichern") {
    d_->gerettet = false;
    _setze_bild_stoerung({});
    d_->datei = q(wert);
    d_->sitzung.reset();
    {
      std::lock_guard lock(d_->schutz->m);
      d_->schutz->aktuell.clear();
    }
    listeLesen();
    if (_get_erstes_mal()) {
      _merke(K_GAB_ES, true);
      Q_EMIT wahlGeaendert();
    }
    _setze(QStringLiteral("fertig"));
  }
}

void Sitzung::_ereignis(const std::string& name, const std::map<std::string, std::string>& daten) {
  const auto it = daten.find("grund");
  const std::string grund = it == daten.end() ? std::string() : it->second;
  // Emitted from the core's threads; the queued connection carries it over.
  Q_EMIT _vomThread(QStringLiteral("ereignis"), q(name), q(grund));
}

void Sitzung::_zurueck(const QString& was, const QString& wert, const QString& fehler) {
  if (was == QLatin1String("rettung")) {
    d_->rettung_aktiv = false;
    d_->melde->rettung.store(false);
    const auto r = rettung_lesen(wert.toStdString());
    if (r.anzahl == -1) {
      d_->rettung_lief = false;
      if (d_->o.rettung_beim_start) _spaeter(RETTUNG_NOCHMAL_MS, [this] { _retten_beim_ersten_mal(); });
    } else if (r.anzahl > 0) {
      listeLesen();
      if ((d_->zustand == QLatin1String("bereit") || d_->zustand == QLatin1String("fertig")) && !r.pfad.empty()) {
        d_->datei = q(r.pfad);
        d_->gerettet = true;
        _setze(QStringLiteral("fertig"));
      }
    }
    return;
  }
  if (was != QLatin1String("ereignis")) return;
  const bool laeuft = d_->zustand == QLatin1String("laeuft") || d_->zustand == QLatin1String("pause");
  if (wert == QLatin1String("grenze")) {
    if (laeuft) _speichere();
  } else if (wert == QLatin1String("fehler")) {
    _zur_rettung(d_->sitzung);
    d_->sitzung.reset();
    {
      std::lock_guard lock(d_->schutz->m);
      d_->schutz->aktuell.clear();
    }
    d_->speicher_job = 0;
    _setze(QStringLiteral("bereit"), {_tr("sitzung.err.platte")});
  } else if (wert == QLatin1String("bild_lage")) {
    if (d_->sitzung) _setze_bild_stoerung(fehler);
  } else if (wert == QLatin1String("abgerissen")) {
    // While the save works on the folder it stays protected: the save's
    // outcome decides whether the rescue gets it.
    if (!d_->sitzung || d_->zustand == QLatin1String("speichert")) return;
    _zur_rettung(d_->sitzung);
    d_->sitzung.reset();
    {
      std::lock_guard lock(d_->schutz->m);
      d_->schutz->aktuell.clear();
    }
    if (laeuft) _setze(QStringLiteral("bereit"));
    _retten_beim_ersten_mal();
  }
}

void Sitzung::_takt() {
  auto s = d_->sitzung;
  if (!s) return;
  try {
    _setze_bild_stoerung(q(s->bild_stoerung()));
  } catch (...) {
  }
  int sekunden = 0;
  std::map<std::string, double> alle;
  try {
    const double dauer = s->dauer_s();
    sekunden = std::isfinite(dauer) ? static_cast<int>(std::trunc(dauer)) : 0;
    if (d_->zustand == QLatin1String("laeuft")) alle = s->pegel();
  } catch (...) {
    return;
  }
  double roh = 0.0;
  for (const auto& [name, wert] : alle) roh = std::max(roh, wert);
  const double pegel = pegel_schritt(roh, d_->pegel);
  const auto je_ton = [&](const char* spur, double vorher) {
    const auto it = alle.find(spur);
    return pegel_schritt(it == alle.end() ? 0.0 : it->second, vorher);
  };
  const double mikro = je_ton("mikro", d_->pegel_mikro);
  const double pc = je_ton("desktop", d_->pegel_pc);
  const bool spuren = pegel_bewegt(mikro, d_->pegel_mikro) || pegel_bewegt(pc, d_->pegel_pc);
  d_->pegel_mikro = mikro;
  d_->pegel_pc = pc;
  if (sekunden != d_->sekunden || pegel_bewegt(pegel, d_->pegel) || spuren) {
    d_->sekunden = sekunden;
    d_->pegel = pegel;
    Q_EMIT taktGeaendert();
  }
}

// ---------------------------------------------------------------- recording

void Sitzung::starten() {
  if (d_->beschaeftigt() || (d_->zustand != QLatin1String("bereit") && d_->zustand != QLatin1String("fertig")))
    return;
  anhoerenStopp();
  d_->sekunden = 0;
  d_->datei.clear();
  if (d_->marken_n != 0) {
    d_->marken_n = 0;
    Q_EMIT markenGeaendert();
  }
  Q_EMIT taktGeaendert();
  _setze(QStringLiteral("startet"));

  // Every choice is read here, once: a running recording keeps what it
  // started with.
  StartWahl w;
  w.quelle = _get_quelle().toStdString();
  w.ziel_ordner = _get_ort().toStdString();
  w.bildrate = _get_bildrate();
  w.bildhoehe = _get_bildhoehe();
  w.qualitaet = _qualitaet();
  w.ausgabe = _ausgabe_wirksam();
  if (const auto bild = _bild_eintrag(true)) {
    w.bildschirm = bild->name;
    w.bild_lage = std::array<int, 4>{bild->x, bild->y, bild->breite, bild->hoehe};
    const std::string gewaehlt = als_text(_cfg(K_BILD, ""));
    log().info("Sitzung startet mit Video: {}{}", bild->name,
               bild->name == gewaehlt ? std::string() : " (gewaehlt war " + gewaehlt + ")");
  } else if (const std::string gewaehlt = als_text(_cfg(K_BILD, "")); !gewaehlt.empty()) {
    const std::string grund = _bild_umgebung().first;
    log().warning("Sitzung startet OHNE Video, obwohl {} gewaehlt ist: {}", gewaehlt,
                  grund.empty() ? "kein Bildschirm" : grund);
  }
  _setze_bild_stoerung({});
  // Without a session microphone of its own the recording follows the
  // dictation's, resolved against the devices there are now.
  if (const auto mikro = _sitzungs_mikro()) {
    w.mikro_device = mikro->index;
    w.mikro_name = mikro->name;
  } else {
    try {
      const DiktatMikro diktat = _diktat_mikro(true);
      w.mikro_device = diktat.nummer;
      w.mikro_name = diktat.name;
    } catch (...) {
      log().error("Mikrofonliste nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    }
  }
  auto post = d_->post;
  w.auf_ereignis = [post](const std::string& name, const std::map<std::string, std::string>& daten) {
    post->post([name, daten](Sitzung& s) { s._ereignis(name, daten); });
  };
  auto owner = d_->o.owner;
  auto fabrik = d_->o.fabrik;
  const auto basis = _basis_ordner();
  auto schutz = d_->schutz;
  _im_thread("start", [w, owner, fabrik, basis, schutz]() mutable -> JobErgebnis {
    std::optional<std::string> k = owner ? owner() : std::nullopt;
    w.owner = k ? *k : account::rescue_owner_key();
    if (w.owner.empty()) throw KontoFehlt();
    auto h = fabrik ? fabrik(w) : fern_aufnahme(basis, w);
    if (!h) throw std::runtime_error("keine Aufnahme");
    const auto ordner = h->ordner();
    if (!ordner.empty()) {
      std::lock_guard lock(schutz->m);
      schutz->eigene.insert(ordner_schluessel(ordner));
    }
    h->start();
    // The handle reaches the bridge with the start's outcome, never earlier.
    return {{}, std::move(h), nullptr};
  });
}


void Sitzung::pausieren() {
  if (d_->beschaeftigt() || d_->zustand != QLatin1String("laeuft") || !d_->sitzung) return;
  auto s = d_->sitzung;
  _im_thread("pause", [s]() -> JobErgebnis {
    s->pause();
    return {};
  });
}

void Sitzung::weiter() {
  if (d_->beschaeftigt() || d_->zustand != QLatin1String("pause") || !d_->sitzung) return;
  auto s = d_->sitzung;
  _im_thread("weiter", [s]() -> JobErgebnis {
    s->weiter();
    return {};
  });
}

void Sitzung::stoppen() {
  if (d_->beschaeftigt()) return;
  if (d_->zustand != QLatin1String("laeuft") && d_->zustand != QLatin1String("pause")) return;
  _speichere();
}

void Sitzung::schliessen() {
  if (d_->zustand == QLatin1String("fertig")) _setze(QStringLiteral("bereit"));
}

namespace {

std::filesystem::path echt_ablegen(const std::filesystem::path& ordner, const std::string& owner,
                                   const std::filesystem::path& ziel, const std::string& qualitaet) {
  sitzung::SpeicherOptionen o;
  o.qualitaet = qualitaet;
  return sitzung::speichere(ordner, owner, ziel, o);
}

std::string owner_von(const std::function<std::optional<std::string>()>& owner) {
  std::optional<std::string> k = owner ? owner() : std::nullopt;
  return k ? *k : account::rescue_owner_key();
}

// The user file into the storage place, else, on a fault of the storage
// place itself, into the default one; the setting stays as it is.
std::filesystem::path ablegen_mit_vorgabe(const Optionen& o, const std::filesystem::path& ordner,
                                          const std::string& owner, const std::string& ort,
                                          const std::string& vorgabe, const std::string& guete) {
  const auto ablegen = o.ablegen ? o.ablegen : echt_ablegen;
  try {
    return ablegen(ordner, owner, ort, guete);
  } catch (const std::system_error& e) {
    log().warning("Speicherort nicht beschreibbar, nehme die Vorgabe: {}", e.what());
    return ablegen(ordner, owner, vorgabe, guete);
  }
}

struct Folgen {
  bool ohne_video = false;
  bool als_wav = false;
};

// What the header says the save made of the choices; none when it does
// not read.
std::optional<Folgen> folgen_von(const std::filesystem::path& ordner) {
  try {
    const auto a = sitzung::lies_angaben(ordner);
    Folgen f;
    f.ohne_video = wahr(a.value("bild_gewaehlt", nlohmann::ordered_json())) &&
                   !wahr(a.value("video", nlohmann::ordered_json()));
    f.als_wav = wahr(a.value("qualitaet_rueckfall", nlohmann::ordered_json()));
    if (f.ohne_video) {
      const std::string grund = als_text(a.value("bild_fehler", nlohmann::ordered_json()));
      log().warning("Gespeichert OHNE Video, obwohl gewaehlt: {}", grund.empty() ? "unbekannt" : grund);
    }
    return f;
  } catch (...) {
    return std::nullopt;
  }
}

void nur_mit_datei_raeumen(const std::filesystem::path& ordner, const std::filesystem::path& datei) {
  std::error_code f;
  if (!datei.empty() && std::filesystem::is_regular_file(datei, f)) sitzung::raeume(ordner);
}

}  // namespace

void Sitzung::_folgen_merken(const std::filesystem::path& ordner) {
  if (const auto f = folgen_von(ordner)) {
    d_->ohne_video->store(f->ohne_video);
    d_->als_wav->store(f->als_wav);
  }
}

void Sitzung::_speichere() {
  auto s = d_->sitzung;
  _setze(QStringLiteral("speichert"));
  const Optionen o = d_->o;
  const std::string ort = _get_ort().toStdString();
  const std::string vorgabe = _vorgabe_ort();
  const std::string aktuell = _qualitaet();
  auto ohne_video = d_->ohne_video;
  auto als_wav = d_->als_wav;
  _im_thread("speichern", [s, o, ort, vorgabe, aktuell, ohne_video, als_wav]() -> JobErgebnis {
    if (!s) throw std::runtime_error("keine Aufnahme");
    const auto angaben = s->stop();
    if (angaben.is_object() && als_text(angaben.value("zustand", nlohmann::ordered_json())) == "fehler") {
      const std::string f = s->fehler();
      throw std::system_error(std::make_error_code(std::errc::io_error), f.empty() ? "Speicher" : f);
    }
    if (o.speichern) return {o.speichern(*s, ort).string(), nullptr, nullptr};
    const auto ordner = s->ordner();
    const auto pfad =
        ablegen_mit_vorgabe(o, ordner, owner_von(o.owner), ort, vorgabe, qualitaet_von(angaben, aktuell));
    if (const auto f = folgen_von(ordner)) {
      ohne_video->store(f->ohne_video);
      als_wav->store(f->als_wav);
    }
    nur_mit_datei_raeumen(ordner, pfad);
    return {pfad.string(), nullptr, nullptr};
  });
  d_->speicher_job = d_->job_nr;
}

// ---------------------------------------------------------------- rescue

void Sitzung::_zur_rettung(const std::shared_ptr<Aufnahme>& s) {
  if (!s) return;
  const auto ordner = s->ordner();
  if (ordner.empty()) return;
  {
    std::lock_guard lock(d_->schutz->m);
    d_->schutz->eigene.erase(ordner_schluessel(ordner));
  }
  d_->rettung_lief = false;
}

namespace {

// One pass over the interrupted recordings of `basis`; (-1, "") while no
// owner key can read them. A failing candidate stays as it is.
RettungErgebnis rette(const Optionen& o, const std::shared_ptr<Geschuetzt>& schutz, const std::filesystem::path& basis,
                      const std::string& ort, const std::string& vorgabe, const std::string& aktuell,
                      const std::function<void(const Folgen&)>& folgen) {
  const auto kandidaten = sitzung::unterbrochene(basis);
  if (kandidaten.empty()) return {};
  const std::string owner = owner_von(o.owner);
  if (owner.empty()) return {-1, {}};
  RettungErgebnis r;
  for (const auto& ordner : kandidaten) {
    if (schutz->ueberspringen(ordner_schluessel(ordner))) continue;
    try {
      if (sitzung_kind::lebt(ordner)) continue;
      std::string guete = aktuell;
      try {
        guete = qualitaet_von(sitzung::lies_angaben(ordner), aktuell);
      } catch (...) {
      }
      const auto pfad = ablegen_mit_vorgabe(o, ordner, owner, ort, vorgabe, guete);
      if (const auto f = folgen_von(ordner)) folgen(*f);
      nur_mit_datei_raeumen(ordner, pfad);
      ++r.anzahl;
      if (!pfad.empty()) r.pfad = pfad.string();
      log().info("Abgerissene Aufnahme gerettet: {}", ordner.filename().string());
    } catch (...) {
      log().error("Aufnahme {} nicht gerettet: {}", ordner.filename().string(),
                  core::ausnahme_text(std::current_exception()));
    }
  }
  return r;
}

}  // namespace

void Sitzung::_retten_beim_ersten_mal() {
  if (d_->rettung_lief) return;
  d_->rettung_lief = true;
  d_->rettung_aktiv = true;
  d_->melde->rettung.store(true);
  const Optionen o = d_->o;
  auto schutz = d_->schutz;
  const auto basis = _basis_ordner();
  const std::string ort = _get_ort().toStdString();
  const std::string vorgabe = _vorgabe_ort();
  const std::string aktuell = _qualitaet();
  auto ohne_video = d_->ohne_video;
  auto als_wav = d_->als_wav;
  auto post = d_->post;
  d_->werkstatt->los("sitzung-rettung", [=] {
    RettungErgebnis r;
    try {
      r = rette(o, schutz, basis, ort, vorgabe, aktuell, [&](const Folgen& f) {
        ohne_video->store(f.ohne_video);
        als_wav->store(f.als_wav);
      });
    } catch (...) {
      log().error("Abgerissene Aufnahmen nicht gerettet: {}", core::ausnahme_text(std::current_exception()));
      r = {};
    }
    const std::string wert = nlohmann::json::array({r.anzahl, r.pfad}).dump();
    post->post([wert](Sitzung& s) { s._zurueck(QStringLiteral("rettung"), q(wert), {}); });
  });
}

void Sitzung::_uebernehmen() {
  if (d_->sitzung || (d_->zustand != QLatin1String("bereit") && d_->zustand != QLatin1String("fertig"))) return;
  const auto basis = _basis_ordner();
  auto post = d_->post;
  auto finde = d_->o.uebernehmen ? d_->o.uebernehmen : fern_uebernehmen;
  d_->werkstatt->los("sitzung-uebernehmen", [basis, post, finde] {
    try {
      sitzung::Ereignis ereignis = [post](const std::string& name, const std::map<std::string, std::string>& daten) {
        post->post([name, daten](Sitzung& s) { s._ereignis(name, daten); });
      };
      if (auto fern = finde(basis, ereignis)) post->post([fern](Sitzung& s) { s._uebernommen_zeigen(fern); });
    } catch (...) {
      log().error("Laufende Aufnahme nicht uebernommen: {}", core::ausnahme_text(std::current_exception()));
    }
  });
}

void Sitzung::_uebernommen_zeigen(const std::shared_ptr<Aufnahme>& fern) {
  // A recording the user started meanwhile wins.
  if (d_->sitzung || (d_->zustand != QLatin1String("bereit") && d_->zustand != QLatin1String("fertig"))) return;
  d_->sitzung = fern;
  const std::string schluessel = ordner_schluessel(fern->ordner());
  {
    std::lock_guard lock(d_->schutz->m);
    d_->schutz->eigene.insert(schluessel);
    d_->schutz->aktuell = schluessel;
  }
  const double dauer = fern->dauer_s();
  d_->sekunden = std::isfinite(dauer) ? static_cast<int>(std::trunc(dauer)) : 0;
  d_->datei.clear();
  d_->marken_n = static_cast<int>(fern->marken().size());
  Q_EMIT markenGeaendert();
  Q_EMIT taktGeaendert();
  _setze(fern->zustand() == "pause" ? QStringLiteral("pause") : QStringLiteral("laeuft"));
  log().info("Aufnahme laeuft weiter (nach Neustart der App uebernommen)");
}

// ---------------------------------------------------------------- the list

namespace {

QString wann(const std::string& begonnen) {
  const QDateTime t = QDateTime::fromString(q(begonnen), Qt::ISODate);
  if (!t.isValid()) return {};
  const QDateTime ohne(t.date(), QTime(t.time().hour(), t.time().minute(), 0));
  return QLocale::system().toString(ohne, QLocale::ShortFormat);
}

int gerundet(double wert) { return std::isfinite(wert) ? static_cast<int>(std::nearbyint(wert)) : 0; }

}  // namespace

void Sitzung::listeLesen() {
  std::vector<nlohmann::ordered_json> fertige;
  try {
    fertige = sitzung::fertige(_basis_ordner());
  } catch (...) {
    log().error("Liste der Aufnahmen nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
  }
  const double faktor = _erk_faktor();
  QVariantList liste;
  for (const auto& r : fertige) {
    const std::string ordner = als_text(r.value("ordner", nlohmann::ordered_json()));
    const std::string datei = als_text(r.value("datei", nlohmann::ordered_json()));
    std::string erkennung = als_text(r.value("erkennung", nlohmann::ordered_json()));
    if (erkennung.empty()) erkennung = datei;
    const auto d = r.value("dauer_s", nlohmann::ordered_json());
    const double dauer = d.is_number() ? d.get<double>() : 0.0;
    const std::string begonnen = als_text(r.value("begonnen", nlohmann::ordered_json()));
    const auto [text, anteil] = erk_auf_platte(ordner);
    QVariantMap e;
    e.insert(QStringLiteral("ordner"), q(ordner));
    e.insert(QStringLiteral("datei"), q(datei));
    e.insert(QStringLiteral("erkennung"), q(erkennung));
    e.insert(QStringLiteral("gemischt"), wahr(r.value("gemischt", nlohmann::ordered_json())));
    e.insert(QStringLiteral("dauer"), gerundet(dauer));
    e.insert(QStringLiteral("wann"), wann(begonnen));
    e.insert(QStringLiteral("beginn"), q(begonnen));
    e.insert(QStringLiteral("video"), q(als_text(r.value("video", nlohmann::ordered_json()))));
    e.insert(QStringLiteral("bildFehlt"), wahr(r.value("bild_fehlt", nlohmann::ordered_json())));
    e.insert(QStringLiteral("quelle"), q(quelle_aus(r.value("quelle", nlohmann::ordered_json()))));
    e.insert(QStringLiteral("herkunft"),
             als_text(r.value("herkunft", nlohmann::ordered_json())) == "datei" ? QStringLiteral("datei")
                                                                                : QStringLiteral("aufnahme"));
    e.insert(QStringLiteral("text"), text);
    e.insert(QStringLiteral("anteil"), anteil);
    e.insert(QStringLiteral("schaetzung"), gerundet(dauer * faktor));
    liste.push_back(e);
  }
  d_->liste = liste;
  Q_EMIT listeGeaendert();
  _retten_beim_ersten_mal();
}

namespace {

void ordner_oeffnen(const Optionen& o, const std::filesystem::path& ordner) {
  if (o.ordner_zeigen) {
    o.ordner_zeigen(ordner);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(q(ordner.string())));
}

// The file selected in the file manager, else its folder opened.
void datei_zeigen(const Optionen& o, const QString& datei) {
  const std::filesystem::path p = std::filesystem::path(datei.toStdString()).lexically_normal();
  if (o.datei_zeigen ? o.datei_zeigen(p) : platform::im_dateimanager_zeigen(p.string())) return;
  ordner_oeffnen(o, p.parent_path());
}

}  // namespace

void Sitzung::ordnerOeffnen() {
  if (d_->datei.isEmpty()) return;
  ordner_oeffnen(d_->o, std::filesystem::path(d_->datei.toStdString()).parent_path());
}

// ---------------------------------------------------------------- choices

QString Sitzung::_get_zustand() const { return d_->zustand; }
bool Sitzung::_get_gerettet() const { return d_->gerettet; }
QString Sitzung::_get_bild_stoerung() const { return d_->bild_stoerung; }
bool Sitzung::_get_ohne_video() const { return d_->ohne_video->load(); }
bool Sitzung::_get_als_wav() const { return d_->als_wav->load(); }
QString Sitzung::_get_datei() const { return d_->datei; }
QString Sitzung::_get_fehler() const { return d_->fehler; }
int Sitzung::_get_sekunden() const { return d_->sekunden; }
double Sitzung::_get_pegel() const { return d_->pegel; }
QString Sitzung::_get_quelle() const { return q(quelle_aus(_cfg(K_QUELLE, "beides"))); }
QString Sitzung::_get_ort() const {
  const std::string ort = als_text(_cfg(K_ORT, ""));
  return q(ort.empty() ? _vorgabe_ort() : ort);
}
bool Sitzung::_get_hinweis() const { return !wahr(_cfg(K_HINWEIS, false)); }
bool Sitzung::_get_erstes_mal() const { return !wahr(_cfg(K_GAB_ES, false)); }
QString Sitzung::_get_qualitaet() const { return q(_qualitaet()); }
int Sitzung::_get_bildrate() const { return bildrate_aus(_cfg(K_BILDRATE, BILDRATEN[0])); }
int Sitzung::_get_bildhoehe() const { return bildhoehe_aus(_cfg(K_BILDHOEHE, BILDHOEHEN[1])); }
QVariantList Sitzung::_get_sitzungen() const { return d_->liste; }
QString Sitzung::_get_spiel_ordner() const { return d_->spiel_ordner; }
double Sitzung::_get_pegel_mikro() const { return d_->pegel_mikro; }
double Sitzung::_get_pegel_pc() const { return d_->pegel_pc; }
int Sitzung::_get_marken_anzahl() const { return d_->marken_n; }
QString Sitzung::_get_reiter_gemerkt() const { return q(reiter_aus(_cfg(K_REITER, ""))); }
QString Sitzung::_get_aufnahme_gemerkt() const { return d_->aufnahme_gemerkt; }

void Sitzung::setQuelle(const QString& quelle) {
  if (_fest() || !gelistet_quelle(quelle.toStdString()) || quelle == _get_quelle()) return;
  _merke(K_QUELLE, quelle.toStdString());
  Q_EMIT wahlGeaendert();
  _vor_pruefen();
}

QString Sitzung::_get_ort_kurz() const {
  const std::vector<Basis> basen{
      {QDir::toNativeSeparators(ort(QStandardPaths::DocumentsLocation)).toStdString(),
       _tr("sitzung.ort.dokumente").toStdString()},
      {QDir::toNativeSeparators(ort(QStandardPaths::MoviesLocation)).toStdString(),
       _tr("sitzung.ort.videos").toStdString()}};
  return q(ort_kurz(_get_ort().toStdString(), basen));
}

QString Sitzung::_get_ort_art() const {
  const std::string o = _get_ort().toStdString();
  if (gleicher_ort(o, _vorgabe_ort())) return QStringLiteral("dokumente");
  if (gleicher_ort(o, _videos_ort())) return QStringLiteral("videos");
  return QStringLiteral("eigener");
}

void Sitzung::setSpeicherort(const QString& art) {
  if (_fest()) return;
  std::string wert;
  if (art == QLatin1String("videos")) {
    wert = _videos_ort();
  } else if (art != QLatin1String("dokumente")) {
    waehleOrdner();
    return;
  }
  _merke(K_ORT, wert);
  Q_EMIT wahlGeaendert();
}

void Sitzung::waehleOrdner() {
  if (_fest()) return;
  QString gewaehlt;
  try {
    const QString titel = _tr("sitzung.einst.ordner.titel");
    const QString start = _get_ort();
    gewaehlt = d_->o.ordner_dialog
                   ? q(d_->o.ordner_dialog(titel.toStdString(), start.toStdString()))
                   : dialog_wache::einzeln(
                         [&]() -> QString {
                           return QFileDialog::getExistingDirectory(nullptr, titel, start, QFileDialog::ShowDirsOnly);
                         },
                         QString(), "ordner");
  } catch (...) {
    log().error("Ordnerdialog nicht zu oeffnen: {}", core::ausnahme_text(std::current_exception()));
    return;
  }
  gewaehlt = gewaehlt.trimmed();
  if (gewaehlt.isEmpty()) return;
  const std::string ordner = QDir::toNativeSeparators(QDir::cleanPath(gewaehlt)).toStdString();
  if (ordner == als_text(_cfg(K_ORT, ""))) return;
  _merke(K_ORT, ordner);
  Q_EMIT wahlGeaendert();
}

void Sitzung::setQualitaet(const QString& wert) {
  if (_fest() || !gelistet_qualitaet(wert.toStdString()) || wert == _get_qualitaet()) return;
  _merke(K_QUALITAET, wert.toStdString());
  Q_EMIT wahlGeaendert();
}

void Sitzung::setBildrate(int wert) {
  if (_fest() || std::find(BILDRATEN.begin(), BILDRATEN.end(), wert) == BILDRATEN.end() || wert == _get_bildrate())
    return;
  _merke(K_BILDRATE, wert);
  Q_EMIT wahlGeaendert();
}

void Sitzung::setBildhoehe(int wert) {
  if (_fest() || std::find(BILDHOEHEN.begin(), BILDHOEHEN.end(), wert) == BILDHOEHEN.end() ||
      wert == _get_bildhoehe())
    return;
  _merke(K_BILDHOEHE, wert);
  Q_EMIT wahlGeaendert();
}

void Sitzung::hinweisGesehen() {
  _merke(K_HINWEIS, true);
  Q_EMIT wahlGeaendert();
}

void Sitzung::zeigeSeite(const QString& name) { Q_EMIT seiteGewuenscht(name); }

void Sitzung::setze_erkennung(Erkennung erkenne, Nebentuer tuer, Diktatlage lage) {
  std::lock_guard g(d_->erk->m);
  d_->erk->daza = std::move(erkenne);
  d_->erk->tuer = std::move(tuer);
  d_->erk->lage = std::move(lage);
}

bool Sitzung::_hat_gpu() const {
  const auto [daza, tuer, lage] = d_->erk->kopie();
  return daza && hat_gpu(lage);
}

double Sitzung::_erk_faktor() const { return erk_faktor(_basis_ordner(), _hat_gpu()); }

std::optional<AbschriftAnbieter> Sitzung::abschrift_anbieter() {
  // Every provider holds what it reads, never the bridge: a transcription
  // may ask from its thread while the bridge goes.
  AbschriftAnbieter a;
  const auto teile = d_->erk;
  const bool ersatz = static_cast<bool>(d_->o.erkennung);
  const auto basis = _basis_ordner();
  const auto owner = d_->o.owner;
  const auto gpu = [teile] {
    const auto [daza, tuer, lage] = teile->kopie();
    return daza && hat_gpu(lage);
  };
  a.weg = [teile]() -> std::shared_ptr<sitzung_erkennung::DiktatWeg> {
    auto [daza, tuer, lage] = teile->kopie();
    if (!daza) throw std::runtime_error("keine Erkennung");
    return sitzung_erkennung::weg_fuer_steuerung(std::move(daza), std::move(tuer), std::move(lage));
  };
  a.basis = [basis] { return basis; };
  a.besitzer = [owner] { return owner_von(owner); };
  a.grafikkarte = gpu;
  a.faktor = [basis, gpu] { return erk_faktor(basis, gpu()); };
  a.bereit = [teile, ersatz, owner]() -> std::pair<bool, nutzersatz::T> {
    if (!ersatz && !teile->hat())
      return {false, nutzersatz::T("abschrift.m.motorStartet",
                                   "Die Spracherkennung startet noch. Versuche es in einem Moment noch einmal.")};
    if (owner_von(owner).empty())
      return {false, nutzersatz::T("abschrift.m.keinKonto",
                                   "Melde dich an, damit die Abschrift in deiner Bibliothek abgelegt werden kann.")};
    return {true, nutzersatz::T()};
  };
  a.nachbearbeite = [teile]() -> std::function<std::optional<std::string>(const std::string&)> {
    const auto [daza, tuer, lage] = teile->kopie();
    if (!daza || !lage.nachbearbeite) return {};
    auto anwenden = lage.nachbearbeite();
    if (!anwenden) return {};
    return [anwenden = std::move(anwenden)](const std::string& satz) -> std::optional<std::string> {
      return anwenden(satz);
    };
  };
  return a;
}


// ---------------------------------------------------------------- playback


QVariantMap Sitzung::_eintrag(const QString& ordner) const {
  for (const auto& e : d_->liste) {
    const QVariantMap m = e.toMap();
    if (m.value(QStringLiteral("ordner")).toString() == ordner) return m;
  }
  return {};
}

bool Sitzung::_get_spiel_laeuft() const { return d_->spieler && !d_->spieler->pausiert(); }
double Sitzung::_get_spiel_anteil() const { return d_->spieler ? d_->spieler->anteil() : 0.0; }

void Sitzung::anhoeren(const QString& ordner) {
  const QString& z = d_->zustand;
  if (z == QLatin1String("startet") || z == QLatin1String("laeuft") || z == QLatin1String("pause")) return;
  if (d_->spieler && ordner == d_->spiel_ordner) {
    if (d_->spieler->pausiert()) {
      d_->spieler->weiter();
    } else {
      d_->spieler->pause();
    }
    Q_EMIT spielGeaendert();
    return;
  }
  const QVariantMap e = _eintrag(ordner);
  if (e.isEmpty()) return;
  anhoerenStopp();
  std::shared_ptr<sitzung_spieler::Spieler> spieler;
  try {
    const std::filesystem::path datei = e.value(QStringLiteral("datei")).toString().toStdString();
    const std::filesystem::path erkennung = e.value(QStringLiteral("erkennung")).toString().toStdString();
    const bool gemischt = e.value(QStringLiteral("gemischt")).toBool();
    spieler = d_->o.spieler ? d_->o.spieler(datei, erkennung, gemischt)
                            : std::shared_ptr<sitzung_spieler::Spieler>(
                                  sitzung_spieler::fuer_aufnahme(datei, erkennung, gemischt));
    if (!spieler) throw std::runtime_error("kein Spieler");
  } catch (...) {
    log().error("Aufnahme nicht abspielbar: {}", core::ausnahme_text(std::current_exception()));
    d_->fehler = _tr("sitzung.err.abspielen");
    Q_EMIT geaendert();
    return;
  }
  // The end comes on the output's thread: only post, naming the player,
  // so a replaced player's reports are dropped.
  auto post = d_->post;
  const sitzung_spieler::Spieler* kennung = spieler.get();
  spieler->setze_auf_ende([post, kennung] {
    post->post([kennung](Sitzung& s) { s._spieler_zurueck("ende", kennung); });
  });
  d_->spieler = spieler;
  d_->spieler_jetzt->store(kennung);
  d_->spiel_ordner = ordner;
  d_->spiel_uhr->start();
  Q_EMIT spielGeaendert();
  auto jetzt = d_->spieler_jetzt;
  d_->werkstatt->los("sitzung-anhoeren", [spieler, jetzt, post] {
    try {
      spieler->start();
      if (jetzt->load() != spieler.get()) spieler->stop();
    } catch (...) {
      log().error("Wiedergabe startet nicht: {}", core::ausnahme_text(std::current_exception()));
      const sitzung_spieler::Spieler* kennung = spieler.get();
      post->post([kennung](Sitzung& s) { s._spieler_zurueck("fehler", kennung); });
    }
  });
}

void Sitzung::_spieler_zurueck(const std::string& was, const sitzung_spieler::Spieler* spieler) {
  if (!d_->spieler || d_->spieler.get() != spieler) return;
  if (was == "ende") {
    d_->spieler->pause();
    d_->spieler->springe(0.0);
    Q_EMIT spielGeaendert();
    return;
  }
  anhoerenStopp();
  d_->fehler = _tr("sitzung.err.abspielen");
  Q_EMIT geaendert();
}

void Sitzung::springe(double anteil) {
  if (!d_->spieler) return;
  d_->spieler->springe(anteil);
  Q_EMIT spielGeaendert();
}

void Sitzung::anhoerenStopp() {
  auto alt = std::move(d_->spieler);
  d_->spieler.reset();
  d_->spieler_jetzt->store(nullptr);
  d_->spiel_ordner.clear();
  d_->spiel_uhr->stop();
  if (!alt) return;
  // Closing the output device may take a while.
  d_->werkstatt->los("sitzung-anhoeren-aus", [alt] {
    try {
      alt->stop();
    } catch (...) {
      log().error("Wiedergabe haelt nicht an: {}", core::ausnahme_text(std::current_exception()));
    }
  });
  Q_EMIT spielGeaendert();
}

void Sitzung::zeigen(const QString& ordner) {
  const QVariantMap e = _eintrag(ordner);
  if (e.isEmpty()) return;
  QString ziel = e.value(QStringLiteral("video")).toString();
  if (ziel.isEmpty()) ziel = e.value(QStringLiteral("datei")).toString();
  datei_zeigen(d_->o, ziel);
}

// ---------------------------------------------------------------- recognition runs

namespace {

// A file transcription works on the folder now; false when its header
// does not read.
bool abschrift_laeuft(const std::filesystem::path& ordner) {
  try {
    const double jetzt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return sitzung_bibliothek::_abschrift_aktiv(sitzung::lies_angaben(ordner), jetzt);
  } catch (...) {
    return false;
  }
}


bool aktiv(const QString& z) {
  return z == QLatin1String("bereitet") || z == QLatin1String("laeuft") || z == QLatin1String("pause");
}

QString erk_datei(const QVariantMap& e) {
  const QString erkennung = e.value(QStringLiteral("erkennung")).toString();
  return erkennung.isEmpty() ? e.value(QStringLiteral("datei")).toString() : erkennung;
}

// Until the flag is set or `frist_s` passed; a worker's end is waited for
// this way, never by joining a thread the bridge does not own.
bool warte_auf(const std::atomic<bool>& fertig, double frist_s) {
  const auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s);
  while (!fertig.load()) {
    if (std::chrono::steady_clock::now() > bis) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

void Sitzung::erkennen(const QString& ordner) {
  const QVariantMap e = _eintrag(ordner);
  if (e.isEmpty()) return;
  if (auto l = d_->erk_lauf; l && aktiv(l->zustand)) {
    if (l->ordner == ordner && l->zustand == QLatin1String("pause")) erkWeiter();
    return;
  }
  if (e.value(QStringLiteral("text")).toBool()) return;
  d_->erk_fehler.clear();
  if (!d_->o.erkennung && !d_->erk->hat()) {
    auto l = std::make_shared<ErkLauf>();
    l->ordner = ordner;
    l->datei = erk_datei(e);
    l->zustand = QStringLiteral("fehler");
    l->fehler = QStringLiteral("kein Controller");
    d_->erk_lauf = l;
    d_->erk_fehler = _tr("sitzung.erk.err.kein");
    _erk_melden(true);
    return;
  }
  _erk_starte(ordner, erk_datei(e), "start");
}

void Sitzung::_erk_starte(const QString& ordner, const QString& datei, const std::string& modus) {
  if (abschrift_laeuft(ordner.toStdString())) return;
  auto lauf = std::make_shared<ErkLauf>();
  lauf->ordner = ordner;
  lauf->datei = datei;
  d_->erk_lauf = lauf;
  const auto aufraeumer = d_->erk_aufraeumer;
  auto post = d_->post;
  // The core reports from its own threads; a report names its run, which
  // it must not keep alive.
  std::weak_ptr<ErkLauf> schwach = lauf;
  AufStand auf_stand = [post, schwach](const nlohmann::ordered_json& stand) {
    post->post([schwach, stand](Sitzung& s) {
      if (auto l = schwach.lock()) s._erk_zurueck(l, "stand", stand);
    });
  };
  ErkFabrik fabrik = d_->o.erkennung;
  if (!fabrik) {
    auto [daza, tuer_, lage_] = d_->erk->kopie();
    fabrik = [erkenne = std::move(daza), tuer = std::move(tuer_), lage = std::move(lage_)](
                 const std::filesystem::path& datei, const std::filesystem::path& ordner, AufStand a) {
      return echte_erkennung(datei, ordner, std::move(a), erkenne, tuer, lage);
    };
  }
  const std::filesystem::path pfad = datei.toStdString();
  const std::filesystem::path ordner_pfad = ordner.toStdString();
  auto abbruch = lauf->abbruch;
  auto fertig = lauf->start_fertig;
  d_->werkstatt->los("sitzung-erkennung-start", [=] {
    auto melde = [&](const std::string& was, const nlohmann::ordered_json& wert) {
      post->post([schwach, was, wert](Sitzung& s) {
        if (auto l = schwach.lock()) s._erk_zurueck(l, was, wert);
      });
    };
    try {
      // An earlier run closes its files before this one opens the folder.
      for (const auto& a : aufraeumer) warte_auf(*a, ERK_WARTE_S);
      if (!abbruch->load()) {
        auto kern = fabrik(pfad, ordner_pfad, auf_stand);
        if (!kern) throw std::runtime_error("keine Erkennung");
        if (auto l = schwach.lock()) l->obj.store(kern);
        if (!abbruch->load()) kern->vorbereiten([abbruch] { return abbruch->load(); });
        if (!abbruch->load()) {
          melde("los", nullptr);
          if (modus == "noch") {
            if (kern->noch_einmal() == 0) melde("stand", kern->stand());
          } else {
            kern->start();
            const auto stand = kern->stand();
            if (als_text(stand.value("zustand", nlohmann::ordered_json())) != "laeuft") melde("stand", stand);
          }
        }
      }
    } catch (...) {
      // A stop during the preparation ends here without a word.
      if (!abbruch->load()) {
        log().error("Texterkennung konnte nicht starten: {}", core::ausnahme_text(std::current_exception()));
        melde("fehler", "Fehler");
      }
    }
    fertig->store(true);
  });
  _erk_melden(true);
}

void Sitzung::_erk_stoppe(const std::shared_ptr<ErkLauf>& lauf, std::function<void(bool sauber)> danach) {
  lauf->abbruch->store(true);
  lauf->danach = std::move(danach);
  if (d_->erk_lauf == lauf) d_->erk_lauf.reset();
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  std::erase_if(d_->erk_aufraeumer, [](const auto& a) { return a->load(); });
  d_->erk_aufraeumer.push_back(fertig);
  auto post = d_->post;
  auto start_fertig = lauf->start_fertig;
  std::weak_ptr<ErkLauf> schwach = lauf;
  // The worker holds the run until the core let go of its files.
  d_->werkstatt->los("sitzung-erkennung-aus", [post, lauf, start_fertig, fertig] {
    bool sauber = warte_auf(*start_fertig, ERK_WARTE_S);
    try {
      if (auto kern = lauf->obj.load()) {
        kern->abbrechen();
        sauber = kern->warte(ERK_WARTE_S) && sauber;
      }
    } catch (...) {
      log().error("Erkennung nicht sauber abgebrochen: {}", core::ausnahme_text(std::current_exception()));
    }
    fertig->store(true);
    post->post([lauf, sauber](Sitzung& s) { s._erk_zurueck(lauf, "weg", sauber); });
  });
  _erk_melden(true);
}

void Sitzung::_erk_zurueck(const std::shared_ptr<ErkLauf>& lauf, const std::string& was,
                           const nlohmann::ordered_json& wert) {
  if (was == "weg") {
    // Once, for any run, current or not; after a time-out the core may
    // still write the folder, which the follow-up learns.
    if (auto danach = std::exchange(lauf->danach, {})) danach(wert.is_boolean() && wert.get<bool>());
    return;
  }
  if (lauf != d_->erk_lauf) return;
  if (was == "los") {
    lauf->freigabe = true;
    return;
  }
  if (was == "fehler") {
    lauf->fehler = wert.is_string() && !wert.get<std::string>().empty() ? q(wert.get<std::string>()) : "?";
    lauf->zustand = QStringLiteral("fehler");
    d_->erk_fehler = _tr("sitzung.erk.err.lauf");
    _erk_melden(true);
    return;
  }
  if (!lauf->freigabe || !wert.is_object()) return;
  lauf->stand = wert;
  const QString neu = q(erk_zustand_aus(wert));
  const bool wechsel = neu != lauf->zustand;
  lauf->zustand = neu;
  if (neu == QLatin1String("fehler")) {
    log().warning("Erkennung haelt an: {}", als_text(wert.value("fehler", nlohmann::ordered_json())));
    d_->erk_fehler = _tr("sitzung.erk.err.lauf");
  } else if (aktiv(neu) || neu == QLatin1String("fertig")) {
    d_->erk_fehler.clear();
  }
  if (wechsel && neu == QLatin1String("fertig")) listeLesen();
  _erk_melden(wechsel);
}

void Sitzung::_erk_melden(bool sofort) {
  const double jetzt = d_->mono_uhr();
  const double rest = ERK_TAKT_S - (jetzt - d_->erk_zuletzt);
  if (sofort || rest <= 0.0) {
    d_->erk_takt->stop();
    d_->erk_zuletzt = jetzt;
    Q_EMIT erkGeaendert();
    return;
  }
  // One trailing notice covers every change of the window.
  if (!d_->erk_takt->isActive()) d_->erk_takt->start(static_cast<int>(rest * 1000.0) + 1);
}

void Sitzung::erkPause() {
  auto l = d_->erk_lauf;
  if (!l || l->zustand != QLatin1String("laeuft")) return;
  try {
    if (auto k = l->obj.load()) k->pause();
  } catch (...) {
    log().error("Pause der Erkennung: {}", core::ausnahme_text(std::current_exception()));
  }
}

void Sitzung::erkWeiter() {
  auto l = d_->erk_lauf;
  if (!l || l->zustand != QLatin1String("pause")) return;
  try {
    if (auto k = l->obj.load()) k->weiter();
  } catch (...) {
    log().error("Weiter der Erkennung: {}", core::ausnahme_text(std::current_exception()));
  }
}

void Sitzung::erkAbbrechen() {
  auto l = d_->erk_lauf;
  if (!l || !aktiv(l->zustand)) return;
  _erk_stoppe(l, [this](bool) { listeLesen(); });
}

void Sitzung::erkNochEinmal(const QString& ordner) {
  const QVariantMap e = _eintrag(ordner);
  if (e.isEmpty()) return;
  auto l = d_->erk_lauf;
  if (l && aktiv(l->zustand)) return;
  if (l && l->ordner == ordner && l->zustand == QLatin1String("fertig") && l->obj.load()) {
    auto kern = l->obj.load();
    auto post = d_->post;
    std::weak_ptr<ErkLauf> schwach = l;
    d_->werkstatt->los("sitzung-erkennung-nochmal", [kern, post, schwach] {
      std::string was = "stand";
      nlohmann::ordered_json wert;
      try {
        if (kern->noch_einmal() != 0) return;
        wert = kern->stand();
      } catch (...) {
        log().error("Noch einmal versuchen: {}", core::ausnahme_text(std::current_exception()));
        was = "fehler";
        wert = "Fehler";
      }
      post->post([schwach, was, wert](Sitzung& s) {
        if (auto l = schwach.lock()) s._erk_zurueck(l, was, wert);
      });
    });
    return;
  }
  if (!d_->o.erkennung && !d_->erk->hat()) return;
  d_->erk_fehler.clear();
  _erk_starte(ordner, erk_datei(e), "noch");
}

nlohmann::ordered_json Sitzung::_erk_stand() const {
  auto l = d_->erk_lauf;
  return l && l->stand.is_object() && !l->stand.empty() ? l->stand : nlohmann::ordered_json::object();
}

QString Sitzung::_get_erk_ordner() const {
  auto l = d_->erk_lauf;
  return l && (aktiv(l->zustand) || l->zustand == QLatin1String("fehler")) ? l->ordner : QString();
}
QString Sitzung::_get_erk_zustand() const { return d_->erk_lauf ? d_->erk_lauf->zustand : QString(); }
bool Sitzung::_get_erk_belegt() const { return d_->erk_lauf && aktiv(d_->erk_lauf->zustand); }
double Sitzung::_get_erk_anteil() const { return erk_anzeige(_erk_stand()).anteil; }
double Sitzung::_get_erk_rest() const { return erk_anzeige(_erk_stand()).rest_s; }
QString Sitzung::_get_erk_satz() const { return q(erk_anzeige(_erk_stand()).satz); }
bool Sitzung::_get_erk_wartet() const { return erk_anzeige(_erk_stand()).wartet; }
int Sitzung::_get_erk_fehlerstellen() const { return erk_anzeige(_erk_stand()).fehler_stellen; }
QString Sitzung::_get_erk_fehler() const { return d_->erk_fehler; }

// ---------------------------------------------------------------- deleting


void Sitzung::loeschen(const QString& ordner) {
  const QVariantMap e = _eintrag(ordner);
  if (e.isEmpty()) return;
  if (abschrift_laeuft(ordner.toStdString())) {
    d_->fehler = _tr("sitzung.err.loeschen");
    Q_EMIT geaendert();
    return;
  }
  if (auto l = d_->erk_lauf; l && l->ordner == ordner && aktiv(l->zustand)) {
    // The run goes first; a run that did not let go in time may still
    // write the folder, so its recording stays.
    _erk_stoppe(l, [this, ordner](bool sauber) {
      if (sauber) {
        loeschen(ordner);
        return;
      }
      d_->fehler = _tr("sitzung.err.loeschen");
      Q_EMIT geaendert();
    });
    return;
  }
  if (d_->spiel_ordner == ordner) anhoerenStopp();
  const QString datei = e.value(QStringLiteral("datei")).toString();
  bool weg = true;
  try {
    // A transcribed file of the user stays where it is; of a recording the
    // video goes first, and the sound only once the video went.
    if (e.value(QStringLiteral("herkunft")).toString() != QLatin1String("datei")) {
      const auto in_papierkorb = d_->o.papierkorb ? d_->o.papierkorb : papierkorb::in_papierkorb;
      const QString video = e.value(QStringLiteral("video")).toString();
      if (!video.isEmpty()) weg = in_papierkorb(video.toStdString());
      if (weg) weg = in_papierkorb(datei.toStdString());
    }
  } catch (...) {
    log().error("Aufnahme nicht geloescht: {}", core::ausnahme_text(std::current_exception()));
    weg = false;
  }
  if (!weg) {
    d_->fehler = _tr("sitzung.err.loeschen");
    Q_EMIT geaendert();
    return;
  }
  sitzung::vergiss(_basis_ordner(), ordner.toStdString());
  if (d_->erk_lauf && d_->erk_lauf->ordner == ordner) {
    d_->erk_lauf.reset();
    _erk_melden(true);
  }
  if (d_->zustand == QLatin1String("fertig") && d_->datei == datei) _setze(QStringLiteral("bereit"));
  listeLesen();
}

// ---------------------------------------------------------------- the text

namespace {

std::optional<nlohmann::ordered_json> lies_json(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  const std::string inhalt((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto j = nlohmann::ordered_json::parse(inhalt, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::filesystem::path ergebnis_von(const QString& ordner) {
  return std::filesystem::path(ordner.toStdString()) / ERK_ORDNER / ERK_ERGEBNIS;
}

}  // namespace

std::shared_ptr<const nlohmann::ordered_json> Sitzung::_erk_saetze(const QString& ordner) {
  static const auto LEER = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::array());
  // A run of this recording shows what it has recognised so far.
  if (const auto l = d_->erk_lauf;
      l && l->ordner == ordner && (aktiv(l->zustand) || l->zustand == QLatin1String("fertig"))) {
    if (const auto kern = l->obj.load()) {
      try {
        auto live = kern->ergebnis();
        if (live.is_array()) return std::make_shared<const nlohmann::ordered_json>(std::move(live));
      } catch (...) {
        log().error("Ergebnis der Erkennung nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
      }
    }
  }
  const auto pfad = ergebnis_von(ordner);
  std::error_code f;
  const auto zeit = std::filesystem::last_write_time(pfad, f);
  if (f) return LEER;
  const auto groesse = std::filesystem::file_size(pfad, f);
  if (f) return LEER;
  auto& c = d_->erk_text_cache;
  // The window asks often: the file is parsed once per change.
  if (c && c->pfad == pfad.string() && c->zeit == zeit && c->groesse == groesse) return c->saetze;
  const auto j = lies_json(pfad);
  if (!j) return LEER;
  const auto it = j->find("saetze");
  auto saetze = std::make_shared<const nlohmann::ordered_json>(
      it == j->end() || it->is_null() ? nlohmann::ordered_json::array() : *it);
  c = Innen::TextCache{pfad.string(), zeit, groesse, saetze};
  return saetze;
}

QVariantList Sitzung::textVon(const QString& ordner) {
  if (_eintrag(ordner).isEmpty()) return {};
  try {
    QVariantList aus;
    for (const auto& a : absaetze(*_erk_saetze(ordner))) {
      QVariantMap m;
      m.insert(QStringLiteral("wer"), q(a.wer));
      m.insert(QStringLiteral("zeit"), a.zeit);
      m.insert(QStringLiteral("text"), q(a.text));
      aus.push_back(m);
    }
    return aus;
  } catch (...) {
    log().error("Text nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    return {};
  }
}

int Sitzung::stellenVon(const QString& ordner) {
  try {
    const auto j = lies_json(ergebnis_von(ordner));
    return j ? fehler_stellen(*j) : 0;
  } catch (...) {
    return 0;
  }
}

bool Sitzung::kopieren(const QString& ordner) {
  std::vector<Absatz> liste;
  for (const auto& v : textVon(ordner)) {
    const QVariantMap m = v.toMap();
    liste.push_back({m.value(QStringLiteral("wer")).toString().toStdString(), m.value(QStringLiteral("zeit")).toInt(),
                     m.value(QStringLiteral("text")).toString().toStdString()});
  }
  if (liste.empty()) return false;
  try {
    const std::string text =
        kopier_text(liste, _tr("sitzung.text.du").toStdString(), _tr("sitzung.text.andere").toStdString());
    auto* ablage = QGuiApplication::clipboard();
    if (!ablage) throw std::runtime_error("keine Zwischenablage");
    ablage->setText(q(text));
    return true;
  } catch (...) {
    log().error("Zwischenablage: {}", core::ausnahme_text(std::current_exception()));
    return false;
  }
}

// ---------------------------------------------------------------- export

namespace {

using Schreiber = std::filesystem::path (*)(const std::filesystem::path&, std::string_view, const std::tm&, double,
                                            const nlohmann::ordered_json&, const sitzung_export::Optionen&);

Schreiber schreiber_fuer(const QString& art) {
  if (art == QLatin1String("text")) return sitzung_export::schreibe_text;
  if (art == QLatin1String("word")) return sitzung_export::schreibe_word;
  if (art == QLatin1String("pdf")) return sitzung_export::schreibe_pdf;
  if (art == QLatin1String("srt")) return sitzung_export::schreibe_untertitel;
  return nullptr;
}

// The start as its header writes it (its own date and time fields), else now.
std::tm beginn_von(const QString& beginn) {
  const QDateTime t = QDateTime::fromString(beginn, Qt::ISODate);
  std::tm aus{};
  if (t.isValid()) {
    aus.tm_year = t.date().year() - 1900;
    aus.tm_mon = t.date().month() - 1;
    aus.tm_mday = t.date().day();
    aus.tm_hour = t.time().hour();
    aus.tm_min = t.time().minute();
    aus.tm_sec = t.time().second();
    return aus;
  }
  const std::time_t jetzt = std::time(nullptr);
  localtime_r(&jetzt, &aus);
  return aus;
}

}  // namespace

void Sitzung::speichern(const QString& ordner, const QString& art) {
  const Schreiber schreiber = schreiber_fuer(art);
  const QVariantMap e = _eintrag(ordner);
  if (!schreiber || e.isEmpty() || d_->speichert) return;
  const auto saetze = _erk_saetze(ordner);
  if (!saetze || saetze->empty()) return;
  sitzung_export::Optionen o;
  o.du = _tr("sitzung.text.du").toStdString();
  o.andere = _tr("sitzung.text.andere").toStdString();
  const std::string titel = _tr("sitzung.text.titel").toStdString();
  const std::tm beginn = beginn_von(e.value(QStringLiteral("beginn")).toString());
  const double dauer = e.value(QStringLiteral("dauer")).toDouble();
  if (art != QLatin1String("srt") && d_->o.zusammenfassung) {
    try {
      const auto z = d_->o.zusammenfassung(ordner.toStdString());
      if (wahr(z)) o.zusammenfassung = z;
    } catch (...) {
      log().error("Zusammenfassung nicht gelesen: {}", core::ausnahme_text(std::current_exception()));
    }
  }
  d_->speichert = true;
  d_->gespeichert.clear();
  d_->speicher_fehler.clear();
  Q_EMIT gespeichertGeaendert();
  auto post = d_->post;
  auto ziel_von = d_->o.export_ordner;
  d_->werkstatt->los("sitzung-text-speichern", [=] {
    std::string pfad, fehler;
    try {
      std::filesystem::path ziel = ziel_von ? ziel_von() : std::filesystem::path();
      if (ziel.empty()) ziel = sitzung_export::standard_ordner();
      pfad = schreiber(ziel, titel, beginn, dauer, *saetze, o).string();
    } catch (...) {
      log().error("Text nicht gespeichert: {}", core::ausnahme_text(std::current_exception()));
      fehler = "Fehler";
      pfad.clear();
    }
    post->post([pfad, fehler](Sitzung& s) { s._export_zurueck(pfad, fehler); });
  });
}

void Sitzung::_export_zurueck(const std::string& pfad, const std::string& fehler) {
  d_->speichert = false;
  d_->gespeichert = q(pfad);
  d_->speicher_fehler = fehler.empty() ? QString() : _tr("sitzung.text.err.speichern");
  Q_EMIT gespeichertGeaendert();
}

QString Sitzung::_get_gespeichert() const { return d_->gespeichert; }
QString Sitzung::_get_speicher_fehler() const { return d_->speicher_fehler; }
bool Sitzung::_get_speichert() const { return d_->speichert; }
QString Sitzung::_get_gespeichert_ort() const {
  if (d_->gespeichert.isEmpty()) return {};
  return q(ort_kurz(std::filesystem::path(d_->gespeichert.toStdString()).parent_path().string(), {}));
}

void Sitzung::zeigeDatei(const QString& pfad) {
  if (pfad.isEmpty() || pfad != d_->gespeichert) return;
  datei_zeigen(d_->o, pfad);
}

// ---------------------------------------------------------------- microphones

std::shared_ptr<const std::vector<MikroGruppe>> Sitzung::_mikro_gruppen() const {
  const auto geraete = d_->geraete->lesen();
  if (auto c = d_->gruppen_cache.load(); c && c->aus == geraete) return c->gruppen;
  auto gruppen = std::make_shared<const std::vector<MikroGruppe>>(mikro_gruppen(*geraete));
  d_->gruppen_cache.store(std::make_shared<const Innen::Gruppen>(Innen::Gruppen{geraete, gruppen}));
  return gruppen;
}

namespace {

// The main bridge's settings as the audio layer reads a settings object.
class HinterQuelle final : public config::Quelle {
 public:
  explicit HinterQuelle(const Hinterland& h) : h_(h) {}
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    return h_.cfg ? h_.cfg(key, vorgabe) : vorgabe;
  }

 private:
  const Hinterland& h_;
};

}  // namespace

DiktatMikro Sitzung::_diktat_mikro(bool frisch) const {
  return diktat_mikro(HinterQuelle(d_->backend), *d_->geraete->lesen(frisch));
}

std::optional<MikroGruppe> Sitzung::_sitzungs_mikro() const {
  const std::string gewaehlt = als_text(_cfg(K_MIKRO, ""));
  if (gewaehlt.empty()) return std::nullopt;
  try {
    return mikro_von(gewaehlt, *_mikro_gruppen());
  } catch (...) {
    log().error("Mikrofonliste nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    return std::nullopt;
  }
}

QVariantList Sitzung::_get_mikrofone() const {
  try {
    const auto gewaehlt = _sitzungs_mikro();
    QVariantList aus;
    for (const auto& g : *_mikro_gruppen()) {
      QVariantMap m;
      m.insert(QStringLiteral("name"), q(g.anzeige));
      m.insert(QStringLiteral("gewaehlt"), gewaehlt && gewaehlt->schluessel == g.schluessel);
      aus.push_back(m);
    }
    return aus;
  } catch (...) {
    return {};
  }
}

QString Sitzung::_get_mikrofon() const {
  try {
    if (const auto g = _sitzungs_mikro()) return q(audio::lesbarer_geraetename(g->anzeige));
    std::string name;
    if (d_->o.diktat_mikrofon) {
      name = d_->o.diktat_mikrofon();
    } else {
      const DiktatMikro diktat = _diktat_mikro(false);
      name = !diktat.name.empty() ? diktat.name : diktat.gewuenscht;
      if (name.empty() && !diktat.nummer) name = audio::geraet_name(audio::wasapi_kandidat(std::nullopt, ""));
    }
    return name.empty() ? QString() : q(audio::lesbarer_geraetename(name));
  } catch (...) {
    return {};
  }
}

void Sitzung::setMikrofon(const QString& name) {
  if (_fest()) return;
  std::string wert = name.trimmed().toStdString();
  if (!wert.empty()) {
    std::optional<MikroGruppe> g;
    try {
      g = mikro_von(wert, *_mikro_gruppen());
    } catch (...) {
    }
    if (!g) return;
    wert = g->anzeige;
  }
  if (wert == als_text(_cfg(K_MIKRO, ""))) return;
  _merke(K_MIKRO, wert);
  Q_EMIT wahlGeaendert();
  _vor_neu();
}

void Sitzung::geraeteNeuLesen() {
  d_->geraete->lesen(true);
  Q_EMIT wahlGeaendert();
}

// ---------------------------------------------------------------- screens

namespace {

std::pair<std::string, std::vector<BildEintrag>> bild_lesen_echt() {
  std::string grund = bild_aufnahme::kann_filmen();
  std::vector<BildEintrag> liste;
  if (grund.empty()) {
    for (const auto& b : bild_aufnahme_daza::bildschirme(true))
      liste.push_back({b.nummer, b.name, b.haupt, b.x, b.y, b.breite, b.hoehe});
  }
  return {grund, liste};
}

}  // namespace

const std::pair<std::string, std::vector<BildEintrag>>& Sitzung::_bild_umgebung(bool frisch) const {
  if (frisch || !d_->bild_cache) {
    std::pair<std::string, std::vector<BildEintrag>> u;
    try {
      u = d_->o.bildschirme_quelle ? d_->o.bildschirme_quelle() : bild_lesen_echt();
    } catch (const std::exception& e) {
      log().warning("Bildschirmliste nicht lesbar: {}", e.what());
      u = {std::string("Fehler: ") + e.what(), {}};
    } catch (...) {
      u = {"Fehler: ?", {}};
    }
    if (u.first.empty() && u.second.empty()) u.first = "kein Bildschirm";
    d_->bild_cache = std::move(u);
  }
  return *d_->bild_cache;
}

std::optional<BildEintrag> Sitzung::_bild_eintrag(bool frisch) const {
  const std::string gespeichert = als_text(_cfg(K_BILD, ""));
  if (gespeichert.empty()) return std::nullopt;
  const auto& [grund, liste] = _bild_umgebung(frisch);
  if (!grund.empty()) return std::nullopt;
  return bild_wahl(gespeichert, lage_lesen(als_text(_cfg(K_BILD_LAGE, ""))), liste);
}

QVariantList Sitzung::_get_bildschirme() const {
  const auto& [grund, liste] = _bild_umgebung();
  QVariantList aus;
  if (!grund.empty() || liste.empty()) {
    // Only to show what Qt sees: filming is not possible here.
    auto screens = QGuiApplication::screens();
    QScreen* haupt = QGuiApplication::primaryScreen();
    std::stable_sort(screens.begin(), screens.end(), [&](QScreen* a, QScreen* b) {
      return std::make_pair(a != haupt, a->geometry().left()) < std::make_pair(b != haupt, b->geometry().left());
    });
    int nr = 0;
    for (QScreen* sc : screens) {
      aus.push_back(QVariantMap{{QStringLiteral("nr"), ++nr},
                                {QStringLiteral("name"), QString()},
                                {QStringLiteral("haupt"), sc == haupt},
                                {QStringLiteral("breite"), sc->geometry().width()},
                                {QStringLiteral("hoehe"), sc->geometry().height()},
                                {QStringLiteral("gewaehlt"), false}});
    }
    return aus;
  }
  const QString wahl = _get_bild_wahl();
  for (const auto& e : liste) {
    aus.push_back(QVariantMap{{QStringLiteral("nr"), e.nr},
                              {QStringLiteral("name"), q(e.name)},
                              {QStringLiteral("haupt"), e.haupt},
                              {QStringLiteral("x"), e.x},
                              {QStringLiteral("y"), e.y},
                              {QStringLiteral("breite"), e.breite},
                              {QStringLiteral("hoehe"), e.hoehe},
                              {QStringLiteral("gewaehlt"), !wahl.isEmpty() && q(e.name) == wahl}});
  }
  return aus;
}

bool Sitzung::_get_bild_moeglich() const {
  const auto& [grund, liste] = _bild_umgebung();
  return grund.empty() && !liste.empty();
}

QString Sitzung::_get_bild_wahl() const {
  const auto e = _bild_eintrag();
  return e ? q(e->name) : QString();
}

QVariantMap Sitzung::_get_groessen() const {
  const auto e = _bild_eintrag();
  if (!e) return {};
  std::string sprache;
  try {
    if (d_->backend.sprache) sprache = d_->backend.sprache();
  } catch (...) {
  }
  QVariantMap aus;
  for (const char* guete : QUALITAETEN) {
    std::optional<long long> bitrate;
    try {
      const auto [b, h] = bild_aufnahme::ziel_groesse(e->breite, e->hoehe, _get_bildhoehe());
      bitrate = bild_aufnahme_daza::bitrate_fuer(b, h, _get_bildrate());
    } catch (...) {
    }
    const long long mb = mb_je_stunde(guete, bitrate, bild_aufnahme_daza::AAC_STUFEN[0]);
    aus.insert(QString::fromLatin1(guete), q(groesse_text(mb, sprache)));
  }
  return aus;
}

void Sitzung::setBild(const QString& name) {
  if (_fest()) return;
  const std::string n = name.toStdString();
  std::string lage;
  if (!n.empty()) {
    const auto& [grund, liste] = _bild_umgebung();
    const auto it = std::find_if(liste.begin(), liste.end(), [&](const BildEintrag& e) { return e.name == n; });
    if (!grund.empty() || it == liste.end()) return;
    lage = lage_text(*it);
  }
  if (n == als_text(_cfg(K_BILD, "")) && (n.empty() || lage == als_text(_cfg(K_BILD_LAGE, "")))) return;
  if (!n.empty()) {
    try {
      if (d_->backend.cfg_set) d_->backend.cfg_set(K_BILD_LAGE, lage);
    } catch (...) {
      log().error("Lage des Bildschirms nicht gemerkt: {}", core::ausnahme_text(std::current_exception()));
    }
  }
  _merke(K_BILD, n);
  Q_EMIT wahlGeaendert();
}

void Sitzung::_bild_probe_starten() {
  // A check that succeeded holds for the bridge's life; a failed one is
  // tried again at the next refresh; none runs during a recording.
  const bool ersatz = d_->o.bildschirme_quelle && !d_->o.kodierer_probe;
  if (ersatz || (d_->bild_probe_lief && d_->bild_probe_grund.empty()) || d_->bild_probe_laeuft || _fest()) return;
  d_->bild_probe_lief = d_->bild_probe_laeuft = true;
  auto probe = d_->o.kodierer_probe ? d_->o.kodierer_probe : [] { return bild_aufnahme::pruefe_kodierer(); };
  auto post = d_->post;
  d_->werkstatt->los("sitzung-bildprobe", [probe, post] {
    std::string grund;
    try {
      grund = probe();
    } catch (const std::exception& e) {
      grund = std::string("Fehler: ") + e.what();
    } catch (...) {
      grund = "Fehler: ?";
    }
    post->post([grund](Sitzung& s) {
      s.d_->bild_probe_laeuft = false;
      s.d_->bild_probe_grund = grund;
      if (grund.empty()) return;
      log().warning("Bildschirm mitfilmen geht hier nicht: {}", grund);
      s.d_->bild_cache.reset();
      Q_EMIT s.wahlGeaendert();
    });
  });
}

void Sitzung::auffrischen() {
  d_->bild_cache.reset();
  _bild_probe_starten();
  Q_EMIT wahlGeaendert();
  _retten_beim_ersten_mal();
}

// ---------------------------------------------------------------- level preview

namespace {

class MikroVorStrom final : public VorStrom {
 public:
  MikroVorStrom(std::function<void(std::span<const float>)> auf_ton, std::optional<int> device, std::string name) {
    sitzung_mikrofon::Optionen o;
    o.oeffner = sitzung_mikrofon::echter_oeffner(device, std::move(name));
    o.jetzt = sitzung_mikrofon::jetzt_echt;
    ton_ = std::make_unique<sitzung_mikrofon::MikrofonTon>(std::move(auf_ton), std::move(o));
  }
  void start(double warte_s) override { ton_->start(warte_s); }
  void stop() override { ton_->stop(); }

 private:
  std::unique_ptr<sitzung_mikrofon::MikrofonTon> ton_;
};

}  // namespace

void Sitzung::vorhoeren(bool an) {
  d_->vor_gewuenscht = an;
  _vor_pruefen();
}

bool Sitzung::_vor_soll() const {
  return d_->vor_gewuenscht && (d_->zustand == QLatin1String("bereit") || d_->zustand == QLatin1String("fertig")) &&
         _get_quelle() != QLatin1String("pc");
}

void Sitzung::_vor_pruefen() {
  if (_vor_soll()) {
    _vor_start();
  } else {
    _vor_stopp();
  }
}

void Sitzung::_vor_neu() {
  if (d_->vor_ton) _vor_stopp();
  _vor_pruefen();
}

void Sitzung::_vor_start() {
  if (d_->vor_ton) return;
  auto spitze = d_->vor_spitze;
  // On the stream's thread: only the loudest sample is kept.
  auto auf_ton = [spitze](std::span<const float> block) {
    float hoch = 0.0f;
    for (float x : block) hoch = std::max(hoch, std::fabs(x));
    double alt = spitze->load();
    while (hoch > alt && !spitze->compare_exchange_weak(alt, hoch)) {
    }
  };
  std::shared_ptr<VorStrom> strom;
  try {
    if (d_->o.vor_fabrik) {
      strom = d_->o.vor_fabrik(auf_ton);
    } else if (!d_->o.fabrik) {
      if (const auto mikro = _sitzungs_mikro()) {
        strom = std::make_shared<MikroVorStrom>(auf_ton, mikro->index, mikro->name);
      } else {
        const DiktatMikro diktat = _diktat_mikro(false);
        strom = std::make_shared<MikroVorStrom>(auf_ton, diktat.nummer, diktat.name);
      }
    }
  } catch (...) {
    log().error("Vorhoeren: Mikrofon nicht zu finden: {}", core::ausnahme_text(std::current_exception()));
    return;
  }
  if (!strom) return;
  const int lauf = ++d_->vor_lauf;
  d_->vor_ton = strom;
  spitze->store(0.0);
  d_->vor_uhr->start();
  auto post = d_->post;
  d_->werkstatt->los("sitzung-vorhoeren", [strom, lauf, post] {
    try {
      strom->start(3.0);
    } catch (...) {
      log().info("Vorhoeren: Mikrofon geht nicht auf ({})", core::ausnahme_text(std::current_exception()));
      post->post([lauf](Sitzung& s) {
        if (s.d_->vor_lauf == lauf) s.d_->vor_ton.reset();
      });
    }
  });
}

void Sitzung::_vor_stopp() {
  auto alt = std::exchange(d_->vor_ton, nullptr);
  ++d_->vor_lauf;
  d_->vor_uhr->stop();
  if (alt) {
    d_->werkstatt->los("sitzung-vorhoeren-aus", [alt] {
      try {
        alt->stop();
      } catch (...) {
      }
    });
  }
  if (d_->zustand != QLatin1String("laeuft") && d_->zustand != QLatin1String("pause") && d_->pegel_mikro != 0.0) {
    d_->pegel_mikro = 0.0;
    Q_EMIT taktGeaendert();
  }
}

void Sitzung::_vor_takt() {
  const double neu = pegel_schritt(d_->vor_spitze->exchange(0.0), d_->pegel_mikro);
  const bool bewegt = pegel_bewegt(neu, d_->pegel_mikro);
  d_->pegel_mikro = neu;
  if (bewegt) Q_EMIT taktGeaendert();
}

// ---------------------------------------------------------------- PC sound output

std::string Sitzung::_ausgabe_wirksam() const {
  const std::string gewaehlt = als_text(_cfg(K_AUSGABE, ""));
  return gewaehlt.empty() ? std::string() : ausgabe_wirksam(gewaehlt, *d_->ausgaenge->lesen());
}

QVariantList Sitzung::_get_ausgaenge() const {
  const std::string wirksam = _ausgabe_wirksam();
  QVariantList aus;
  for (const auto& a : *d_->ausgaenge->lesen()) {
    QVariantMap m;
    m.insert(QStringLiteral("id"), q(a.id));
    m.insert(QStringLiteral("name"), q(a.name));
    m.insert(QStringLiteral("standard"), a.standard);
    m.insert(QStringLiteral("gewaehlt"), !wirksam.empty() && a.id == wirksam);
    aus.push_back(m);
  }
  return aus;
}

QString Sitzung::_get_ausgabe_name() const { return q(ausgabe_name(_ausgabe_wirksam(), *d_->ausgaenge->lesen())); }
bool Sitzung::_get_ausgabe_fest() const { return !_ausgabe_wirksam().empty(); }

void Sitzung::setAusgabe(const QString& gid) {
  if (_fest()) return;
  const std::string gewaehlt = gid.toStdString();
  if (!gewaehlt.empty()) {
    const auto liste = d_->ausgaenge->lesen(true);
    if (std::none_of(liste->begin(), liste->end(), [&](const Ausgang& a) { return a.id == gewaehlt; })) return;
  }
  if (gewaehlt == als_text(_cfg(K_AUSGABE, ""))) return;
  _merke(K_AUSGABE, gewaehlt);
  Q_EMIT wahlGeaendert();
}

void Sitzung::ausgaengeNeuLesen() {
  d_->ausgaenge->lesen(true);
  Q_EMIT wahlGeaendert();
}

// ---------------------------------------------------------------- window memory

bool Sitzung::markieren() {
  if (!d_->sitzung || (d_->zustand != QLatin1String("laeuft") && d_->zustand != QLatin1String("pause"))) return false;
  try {
    if (!d_->sitzung->markiere()) return false;
  } catch (...) {
    log().error("Marke nicht gesetzt: {}", core::ausnahme_text(std::current_exception()));
    return false;
  }
  ++d_->marken_n;
  Q_EMIT markenGeaendert();
  return true;
}

void Sitzung::merkeAufnahme(const QString& kennung) { d_->aufnahme_gemerkt = kennung; }

void Sitzung::merkeReiter(const QString& name) {
  if (reiter_aus(name.toStdString()) != name.toStdString() || name.isEmpty() || name == _get_reiter_gemerkt()) return;
  _merke(K_REITER, name.toStdString());
  Q_EMIT wahlGeaendert();
}

void Sitzung::zeigeReiter(const QString& name) {
  if (name.isEmpty() || reiter_aus(name.toStdString()) != name.toStdString()) return;
  d_->reiter_wunsch = name;
  Q_EMIT reiterGewuenscht(name);
  Q_EMIT seiteGewuenscht(QStringLiteral("sitzung"));
}

QString Sitzung::nimmReiterWunsch() { return std::exchange(d_->reiter_wunsch, QString()); }

QString Sitzung::zeitSatz(const QString& was, double sekunden) {
  if (!(sekunden >= 0.0)) return {};
  const auto [art, n] = runde_zeit(sekunden);
  QString phrase = _tr("sitzung.erk.z." + art);
  phrase.replace(QStringLiteral("{n}"), QString::number(n));
  QString satz = _tr(was == QLatin1String("rest") ? "sitzung.erk.rest" : "sitzung.erk.dauer");
  satz.replace(QStringLiteral("{zeit}"), phrase);
  return satz;
}

// ---------------------------------------------------------------- not in this build yet
// Playback, deletion, recognition, the text view and export, the device,
// output and screen choices and the level preview keep their place in the
// interface with the table defaults; each does nothing until it is built.



}  // namespace quorvel::ui_qml::sitzung_steuerung
