// Construction, wiring and the teardown of the notes bridge.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaMethod>

#include <chrono>
#include <system_error>

#include "core/logging.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/oeffner.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "models/model_manager.h"
#include "notes/cloud/dienst.h"
#include "notes/dashboard/notiz_dashboard.h"
#include "notes/sprachnotizen/alte_app.h"
#include "notes/sprachnotizen/einstellungen.h"

namespace quorvel::sprachnotizen_bruecke {

SprachnotizenBruecke::SprachnotizenBruecke(QObject* parent, Optionen o)
    : QObject(parent), _bote(std::make_shared<Bote<SprachnotizenBruecke>>(this)) {
  _ordner = std::move(o.ordner);
  _fabrik = std::move(o.fabrik);
  _synchron = o.synchron;
  _config = o.config;
  _daten = std::move(o.daten);
  _alte_einstellungen = std::move(o.alte_einstellungen);
  _dienst_optionen = std::move(o.dienst_optionen);
  _oeffner = o.oeffner ? std::move(o.oeffner) : Oeffner(oeffnen_im_explorer);
  _verbrauch_quelle = std::move(o.verbrauch);
  _notdienst_fabrik = o.notdienst ? std::move(o.notdienst) : DienstFabrik(ablage_notdienst);
  _uhrwerk = o.uhrwerk ? o.uhrwerk(*this) : zeitgeber::qt_zeitgeber(*this);

  _wellen.assign(WELLEN_BALKEN, 0.0);
  _laufzeit = notiz_dashboard::laufzeit_text(0);
  _v = verbrauch_leer();

  if (!_synchron) {
    _pool = std::make_unique<Arbeiter>("sprachnotizen");
    _pool_hoeren = std::make_unique<Arbeiter>("sprachnotizen_steuerung");
  }
  const bool echt = !_fabrik && _daten.has_value();
  _cloud_fabrik = std::move(o.cloud);
  if (!_cloud_fabrik && echt) {
    _cloud_fabrik = [this](const std::filesystem::path& ordner, std::function<void()> bei_aenderung,
                           std::function<void(const std::string&)> bei_zustand) {
      return _cloud_standard(ordner, std::move(bei_aenderung), std::move(bei_zustand));
    };
  }
  _alte = std::move(o.alte_app);
  if (!_alte && echt) {
    // Without a detector the bridge simply does no older-app handling.
    try {
      _alte = std::make_shared<sprachnotizen::alte_app::AlteApp>();
    } catch (...) {
    }
  }
  _modell_laden = std::move(o.modell_laden);
  if (!_modell_laden && echt) _modell_laden = &SprachnotizenBruecke::_ensure;
  if (o.modellordner) {
    _modellordner = std::move(o.modellordner);
  } else if (echt) {
    try {
      _modellordner = sprachnotizen::einstellungen::quorvel_modellordner();
    } catch (...) {
    }
  } else if (_daten) {
    _modellordner = *_daten / "modelle";
  }

  const auto stand = notiz_dashboard::stand_laden(_daten);
  _hey_alt = stand.hey_alt;
  _uebernommen = stand.uebernommen;
  auto [geladen, hinweis] = _einstellungen_laden(_alte_einstellungen);
  const auto einst = std::make_shared<const nlohmann::ordered_json>(std::move(geladen));
  const auto weck = einst->find("weckwort_an");
  _zuhoeren = weck != einst->end() && weck->is_boolean() && weck->get<bool>();
  _einst.store(einst);
  // A takeover by the page's own rule is written at once, so it happens once.
  if (hinweis == notiz_dashboard::NOTIZ_UEBERNOMMEN) _einstellungen_sichern();

  _verbinden();
  _lesen_uhr = _uhr(LESEN_MS, &SprachnotizenBruecke::_neu_laden, true);
  _pegel_uhr = _uhr(PEGEL_TAKT_MS, &SprachnotizenBruecke::_pegel_ablesen);
  _lauf_uhr = _uhr(LAUF_TAKT_MS, &SprachnotizenBruecke::_laufzeit_ticken);
  _toast_uhr = _uhr(TOAST_HINWEIS_MS, &SprachnotizenBruecke::_toast_ablaufen, true);
  _neu_uhr = _uhr(HERVORHEBUNG_MS, &SprachnotizenBruecke::_hervorhebung_ablaufen, true);
  _text_uhr = _uhr(TEXT_SPEICHERN_MS, &SprachnotizenBruecke::texte_speichern, true);
  _verbrauch_uhr = _uhr(VERBRAUCH_SICHTBAR_MS, &SprachnotizenBruecke::_verbrauch_messen);
  _geraete_uhr = _uhr(GERAETE_TAKT_MS, &SprachnotizenBruecke::_geraete_lesen);
  _alte_uhr = _uhr(ALTE_APP_TAKT_MS, &SprachnotizenBruecke::_alte_app_takt);

  _anwendung_verbinden();
  if (_daten && (_zuhoeren || _liegt_etwas())) {
    _uhrwerk->spaeter(SELBSTSTART_MS, [this] { _selbststart(); });
  }
}

void SprachnotizenBruecke::_anwendung_verbinden() {
  try {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    connect(app, &QCoreApplication::aboutToQuit, this, &SprachnotizenBruecke::schliessen);
    // Only a GUI application is asked to save at sign-out or shutdown.
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { _sitzungsende(); });
    }
    _sitzung_verbinden();
  } catch (...) {
  }
}

bool SprachnotizenBruecke::_liegt_etwas() const noexcept {
  if (!_daten) return false;
  std::error_code ec;
  std::filesystem::directory_iterator it(*_daten / "unverarbeitet", ec);
  if (ec) return false;
  for (const std::filesystem::directory_iterator ende; it != ende; it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (!name.ends_with(".wav") && !name.ends_with(".laufend")) continue;
    std::error_code ec_art;
    if (it->is_regular_file(ec_art)) return true;
  }
  return false;
}

std::filesystem::path SprachnotizenBruecke::_ensure(
    const std::function<void(std::int64_t fertig, std::int64_t gesamt)>& fortschritt) {
  downloader::Progress p;
  p.report = fortschritt;
  return model_manager::ensure_weckmodell(p);
}

SprachnotizenBruecke::~SprachnotizenBruecke() {
  // Nothing a worker or a service thread still sends may reach a half-gone
  // object; the workers then end with their own bounded wait.
  _bote->kappen();
  schliessen();
  _pool.reset();
  _pool_hoeren.reset();
  _pool_laden.reset();
}

std::unique_ptr<zeitgeber::Takt> SprachnotizenBruecke::_uhr(int ms, void (SprachnotizenBruecke::*ziel)(), bool einmal) {
  return _uhrwerk->takt(ms, !einmal, [this, ziel] { (this->*ziel)(); });
}

void SprachnotizenBruecke::_verbinden() {
  connect(this, &SprachnotizenBruecke::bereitschaftChanged, this, &SprachnotizenBruecke::_pruef_vergessen);
  connect(this, &SprachnotizenBruecke::_sig_aenderung, this, &SprachnotizenBruecke::_neu_laden_bald);
  connect(this, &SprachnotizenBruecke::_sig_zustand, this, &SprachnotizenBruecke::_zustand_da);
  connect(this, &SprachnotizenBruecke::_sig_meldung, this, &SprachnotizenBruecke::_dienst_meldung);
  connect(this, &SprachnotizenBruecke::_sig_fertig, this, &SprachnotizenBruecke::_fertig);
  connect(this, &SprachnotizenBruecke::_sig_klein, this, &SprachnotizenBruecke::_klein_fortschritt);
  connect(this, &SprachnotizenBruecke::_sig_alte_ende, this, &SprachnotizenBruecke::_alte_app_takt);
  connect(this, &SprachnotizenBruecke::_sig_cloud, this, &SprachnotizenBruecke::_cloud_zustand_da);
  // The main bridge's account signal, looked up by name: this unit knows
  // nothing of the program's main bridge.
  QObject* p = parent();
  if (!p) return;
  const int index = p->metaObject()->indexOfSignal("accountChanged()");
  if (index < 0) return;
  const QMetaMethod ziel = metaObject()->method(metaObject()->indexOfSlot("_cloud_konto_neu()"));
  connect(p, p->metaObject()->method(index), this, ziel);
}

void SprachnotizenBruecke::_bote_senden(const std::function<void(SprachnotizenBruecke&)>& f) const {
  _bote->senden(f);
}

bool SprachnotizenBruecke::_uhr_aktiv(const char* name) const noexcept {
  const std::pair<const char*, const std::unique_ptr<zeitgeber::Takt>*> uhren[] = {
      {"lesen", &_lesen_uhr},     {"pegel", &_pegel_uhr},   {"lauf", &_lauf_uhr},
      {"toast", &_toast_uhr},     {"neu", &_neu_uhr},       {"text", &_text_uhr},
      {"verbrauch", &_verbrauch_uhr}, {"geraete", &_geraete_uhr}, {"alte", &_alte_uhr}};
  for (const auto& [n, u] : uhren) {
    if (std::string_view(n) == name) return *u && (*u)->aktiv();
  }
  return false;
}

namespace {

// Each step of the close is bounded by the part it stops; the log shows
// which one took the time when the quit runs long.
template <typename F>
void schritt(const char* name, F&& f) noexcept {
  const auto beginn = std::chrono::steady_clock::now();
  try {
    f();
  } catch (...) {
    logging::get("quorvel.sprachnotizen")
        .log(logging::Level::Warning, std::string("[sprachnotizen] schliessen: ") + name + " mit Fehler");
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - beginn).count();
  logging::get("quorvel.sprachnotizen")
      .log(logging::Level::Info,
           std::string("[sprachnotizen] schliessen: ") + name + " " + std::to_string(ms) + " ms");
}

}  // namespace

void SprachnotizenBruecke::schliessen() noexcept {
  if (_zu) return;
  try {
    texte_speichern();
  } catch (...) {
  }
  _zu = true;
  for (auto* u : {&_pegel_uhr, &_lesen_uhr, &_lauf_uhr, &_toast_uhr, &_neu_uhr, &_text_uhr, &_verbrauch_uhr,
                  &_geraete_uhr, &_alte_uhr}) {
    if (*u) (*u)->stop();
  }
  _sitzung_filter.reset();
  // From here no callback of the service, the sync or the watch reaches the
  // bridge: the service's last reports while it closes find nobody.
  _bote->kappen();
  if (_klein_abbruch) _klein_abbruch->store(true);
  if (auto c = std::exchange(_cloud, nullptr)) schritt("Cloud", [&] { c->stop(); });
  if (auto w = std::exchange(_alte_wache, nullptr)) {
    schritt("Wache", [&] {
      w->stoppen(1.0);
      w.reset();
    });
  }
  if (auto d = std::exchange(_dienst, nullptr)) {
    // The service may take its time; a worker inside a job still holds it.
    schritt("Dienst", [&] { d->schliessen(); });
  }
  if (_verbrauch_quelle) {
    // Kept: the meter belongs to whoever handed it in.
    schritt("Verbrauch", [&] { _verbrauch_quelle->schliessen(); });
  }
  for (auto* p : {&_pool, &_pool_hoeren, &_pool_laden}) {
    if (*p) (*p)->herunterfahren();
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
