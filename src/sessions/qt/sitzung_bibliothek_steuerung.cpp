#include "sessions/qt/sitzung_bibliothek_steuerung.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <set>
#include <vector>

#include "account/account.h"
#include "core/ausnahme_text.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "platform/shell_open.h"
#include "sessions/qt/qml_json.h"
#include "sessions/qt/werkstatt.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "sessions/sitzung_bibliothek/erzeuger.h"

namespace quorvel::ui_qml::sitzung_bibliothek_steuerung {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace bib = sitzung_bibliothek;
using sitzung_werkstatt::als_qml;

namespace {

logging::Channel& log() { return logging::get("ui_qml.sitzung_bibliothek_steuerung"); }

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string text_von(const Json& karte, const char* feld) {
  const auto it = karte.find(feld);
  return it != karte.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool wahr_von(const Json& karte, const char* feld) {
  const auto it = karte.find(feld);
  return it != karte.end() && it->is_boolean() && it->get<bool>();
}

std::string owner_key(const std::function<std::optional<std::string>()>& owner) {
  try {
    std::optional<std::string> k = owner ? owner() : std::nullopt;
    if (!k) k = account::rescue_owner_key();
    return *k;
  } catch (...) {
    log().error("Konto nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    return {};
  }
}

bool ist_datei(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

struct SitzungBibliothek::Loeschung {
  std::uint64_t nr = 0;
  Json karte;
  std::int64_t bis_ms = 0;
};

struct SitzungBibliothek::D {
  Optionen o;
  std::vector<Json> alle;
  std::set<std::string> versteckt;
  std::set<std::string> weg;
  std::vector<Loeschung> ausstehend;
  std::uint64_t naechste = 1;
  bool laedt = false;
  bool scan_laeuft = false;
  bool scan_nochmal = false;
  bool neu = false;
  bool bei_ende = false;
  QString fehler;
  std::atomic<bool> beendet{false};
  // Read by the generator's brake on its own thread.
  std::shared_ptr<std::atomic<bool>> aufnahme_laeuft = std::make_shared<std::atomic<bool>>(false);
  QTimer* takt = nullptr;
  QTimer* uhr = nullptr;
  std::shared_ptr<bib::Erzeuger> erzeuger;
  QObject* verbunden = nullptr;
  std::shared_ptr<sitzung_werkstatt::Briefkasten<SitzungBibliothek>> post =
      std::make_shared<sitzung_werkstatt::Briefkasten<SitzungBibliothek>>();
  std::shared_ptr<sitzung_werkstatt::Werkstatt> werkstatt =
      std::make_shared<sitzung_werkstatt::Werkstatt>("ui_qml.sitzung_bibliothek_steuerung", "SitzungBibliothek");
};

namespace {

using Post = std::shared_ptr<sitzung_werkstatt::Briefkasten<SitzungBibliothek>>;

}  // namespace

SitzungBibliothek::SitzungBibliothek(QObject* parent, Optionen optionen) : QObject(parent), d_(std::make_unique<D>()) {
  d_->o = std::move(optionen);
  d_->post->ziel = this;
  d_->takt = new QTimer(this);
  d_->takt->setSingleShot(true);
  d_->takt->setInterval(TAKT_MS);
  connect(d_->takt, &QTimer::timeout, this, [this] { _takt_aus(); });
  d_->uhr = new QTimer(this);
  d_->uhr->setSingleShot(true);
  connect(d_->uhr, &QTimer::timeout, this, [this] { _frist_um(); });
  if (d_->o.bei_ende) {
    if (auto* app = QCoreApplication::instance()) {
      connect(app, &QCoreApplication::aboutToQuit, this, &SitzungBibliothek::beenden);
      d_->bei_ende = true;
    }
  }
}

SitzungBibliothek::~SitzungBibliothek() {
  beenden();
  d_->post->schliessen();
  d_->werkstatt->ende(d_->o.stopp_frist_s);
}

QString SitzungBibliothek::_tr(const std::string& schluessel) const {
  try {
    if (d_->o.tr) return q(d_->o.tr(schluessel));
  } catch (...) {
  }
  return q(schluessel);
}

fs::path SitzungBibliothek::_basis_ordner() const {
  return d_->o.basis.empty() ? config::appdata_dir() / "sitzungen" : d_->o.basis;
}

std::int64_t SitzungBibliothek::_jetzt_ms() const {
  if (d_->o.jetzt_ms) return d_->o.jetzt_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------- list

QVariantList SitzungBibliothek::_get_eintraege() const {
  QVariantList l;
  for (const auto& k : d_->alle)
    if (!d_->versteckt.contains(text_von(k, "kennung"))) l.push_back(als_qml(k));
  return l;
}

int SitzungBibliothek::_get_anzahl() const {
  int n = 0;
  for (const auto& k : d_->alle) n += !d_->versteckt.contains(text_von(k, "kennung"));
  return n;
}

double SitzungBibliothek::_get_gesamt() const {
  double s = 0.0;
  for (const auto& k : d_->alle) {
    if (d_->versteckt.contains(text_von(k, "kennung")) || wahr_von(k, "fehlt")) continue;
    if (const auto it = k.find("dauer_s"); it != k.end() && it->is_number()) s += it->get<double>();
  }
  return s;
}

bool SitzungBibliothek::_get_laedt() const { return d_->laedt; }
QString SitzungBibliothek::_get_fehler() const { return d_->fehler; }
QString SitzungBibliothek::_get_rk() const {
  return d_->ausstehend.empty() ? QString() : q(text_von(d_->ausstehend.back().karte, "kennung"));
}
QString SitzungBibliothek::_get_rt() const {
  return d_->ausstehend.empty() ? QString() : q(text_von(d_->ausstehend.back().karte, "titel"));
}
double SitzungBibliothek::_get_rb() const {
  return d_->ausstehend.empty() ? 0.0 : static_cast<double>(d_->ausstehend.back().bis_ms);
}
double SitzungBibliothek::_get_rf() const { return d_->o.frist_s; }

Json* SitzungBibliothek::_finde(const QString& kennung) {
  const auto k = kennung.toStdString();
  if (d_->versteckt.contains(k)) return nullptr;
  return _in_allen(k);
}

Json* SitzungBibliothek::_in_allen(const std::string& kennung) {
  for (auto& k : d_->alle)
    if (text_von(k, "kennung") == kennung) return &k;
  return nullptr;
}

void SitzungBibliothek::_melde() {
  d_->takt->stop();
  d_->neu = false;
  Q_EMIT geaendert();
}

void SitzungBibliothek::_setze_fehler(const QString& text) {
  if (text == d_->fehler) return;
  d_->fehler = text;
  Q_EMIT fehlerGeaendert();
}

void SitzungBibliothek::fehlerWeg() { _setze_fehler(QString()); }

void SitzungBibliothek::aktualisieren() {
  if (d_->beendet) return;
  if (d_->scan_laeuft) {
    d_->scan_nochmal = true;
    return;
  }
  d_->scan_laeuft = true;
  if (!d_->laedt) {
    d_->laedt = true;
    Q_EMIT ladenGeaendert();
  }
  const fs::path basis = _basis_ordner();
  auto owner = d_->o.owner;
  auto cache = d_->o.cache_ordner;
  Post post = d_->post;
  d_->werkstatt->los("sitzung-bibliothek-liste", [basis, owner, cache, post] {
    auto melde = [post](std::vector<Json> liste, bool fertig) {
      post->post([liste = std::move(liste), fertig](SitzungBibliothek& s) mutable {
        if (s.d_->beendet) {
          s.d_->scan_laeuft = false;
          return;
        }
        try {
          s._an_scan(std::move(liste), fertig);
        } catch (...) {
          log().error("Meldung scan nicht verarbeitet: {}", core::ausnahme_text(std::current_exception()));
        }
      });
    };
    std::vector<Json> liste;
    try {
      bib::ListenOptionen o;
      o.owner_key = owner_key(owner);
      o.cache_ordner = cache;
      o.auf_teil = [&](const std::vector<Json>& teil) { melde(teil, false); };
      liste = bib::lies_eintraege(basis, o);
    } catch (...) {
      log().error("Bibliothek nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
      liste.clear();
    }
    melde(std::move(liste), true);
  });
}

void SitzungBibliothek::_an_scan(std::vector<Json> liste, bool fertig) {
  d_->alle.clear();
  for (auto& k : liste)
    if (!d_->weg.contains(text_von(k, "kennung"))) d_->alle.push_back(std::move(k));
  if (fertig) {
    std::set<std::string> bleiben;
    for (const auto& k : d_->alle) bleiben.insert(text_von(k, "kennung"));
    for (const auto& l : d_->ausstehend) bleiben.insert(text_von(l.karte, "kennung"));
    std::erase_if(d_->versteckt, [&](const std::string& k) { return !bleiben.contains(k); });
    d_->scan_laeuft = false;
    if (d_->scan_nochmal) {
      d_->scan_nochmal = false;
      aktualisieren();
    } else {
      d_->laedt = false;
      Q_EMIT ladenGeaendert();
    }
  }
  _melde();
  for (const auto& k : d_->alle)
    if (!d_->versteckt.contains(text_von(k, "kennung"))) _auftraege(k);
}

// ---------------------------------------------------------------- previews

bib::Erzeuger* SitzungBibliothek::_hole_erzeuger() {
  if (!d_->erzeuger && !d_->beendet) {
    bib::ErzeugerOptionen eo;
    Post post = d_->post;
    eo.auf_fertig = [post](const std::string& kennung, const std::string& art, bool ok,
                           const std::optional<std::vector<double>>& werte) {
      post->post([kennung, art, ok, werte](SitzungBibliothek& s) {
        if (s.d_->beendet) return;
        try {
          s._an_erzeugt(kennung, art, ok, werte.value_or(std::vector<double>{}), werte.has_value());
        } catch (...) {
          log().error("Meldung erzeugt nicht verarbeitet: {}", core::ausnahme_text(std::current_exception()));
        }
      });
    };
    eo.bremse = [laeuft = d_->aufnahme_laeuft, extra = d_->o.bremse] {
      if (laeuft->load()) return true;
      if (!extra) return false;
      try {
        return extra();
      } catch (...) {
        return false;
      }
    };
    if (d_->o.erzeuger) d_->erzeuger = d_->o.erzeuger(std::move(eo));
    else d_->erzeuger = std::make_shared<bib::Erzeuger>(std::move(eo));
  }
  return d_->erzeuger.get();
}

void SitzungBibliothek::_auftraege(const Json& karte) {
  for (const auto& a : bib::offene_auftraege(karte)) {
    if (auto* e = _hole_erzeuger()) e->auftrag(text_von(karte, "kennung"), a.art, a.quelle, a.ziel);
  }
}

void SitzungBibliothek::_an_erzeugt(const std::string& kennung, const std::string& art, bool ok,
                                    const std::vector<double>& werte, bool mit_werten) {
  Json* k = _in_allen(kennung);
  if (!k || d_->beendet) return;
  if (art == bib::ART_VORSCHAU) {
    const auto datei = text_von(*k, "vorschauDatei");
    std::error_code ec;
    if (ok && !datei.empty() && fs::exists(datei, ec)) {
      (*k)["vorschauUrl"] = bib::datei_uri(fs::absolute(datei));
    } else {
      (*k)["vorschauFehler"] = true;
      _auftraege(*k);
    }
  } else if (art == bib::ART_WELLEN) {
    if (ok && mit_werten && werte.size() == static_cast<std::size_t>(bib::WELLEN_N)) (*k)["wellen"] = werte;
    else (*k)["wellenFehler"] = true;
  }
  Q_EMIT vorschauFertig(q(kennung));
  if (d_->versteckt.contains(kennung)) return;
  d_->neu = true;
  if (!d_->takt->isActive()) d_->takt->start();
}

void SitzungBibliothek::_takt_aus() {
  if (d_->neu) _melde();
}

void SitzungBibliothek::setAufnahmeLaeuft(bool laeuft) { d_->aufnahme_laeuft->store(laeuft); }

void SitzungBibliothek::verbinde(QObject* steuerung) {
  if (!steuerung || steuerung == d_->verbunden) return;
  d_->verbunden = steuerung;
  const bool liste = connect(steuerung, SIGNAL(listeGeaendert()), this, SLOT(aktualisieren()));
  const bool zustand = connect(steuerung, SIGNAL(geaendert()), this, SLOT(_zustand_pruefen()));
  if (!liste || !zustand) log().error("Bibliothek nicht mit der Aufnahme verkabelt");
  _zustand_pruefen();
}

void SitzungBibliothek::_zustand_pruefen() {
  if (!d_->verbunden) return;
  const QString z = d_->verbunden->property("zustand").toString();
  setAufnahmeLaeuft(z == QLatin1String("startet") || z == QLatin1String("laeuft") || z == QLatin1String("pause") ||
                    z == QLatin1String("speichert"));
}

// ---------------------------------------------------------------- delete with undo

void SitzungBibliothek::loesche(const QString& kennung) {
  Json* k = _finde(kennung);
  if (!k || d_->beendet) return;
  if (d_->o.vorher) {
    try {
      d_->o.vorher(*k);
    } catch (...) {
      log().error("Vor dem Loeschen: {}", core::ausnahme_text(std::current_exception()));
    }
  }
  const auto frist = static_cast<std::int64_t>(d_->o.frist_s * 1000.0);
  d_->ausstehend.push_back({d_->naechste++, *k, _jetzt_ms() + frist});
  d_->versteckt.insert(kennung.toStdString());
  _plane();
  _melde();
  Q_EMIT rueckgaengigGeaendert();
}

void SitzungBibliothek::rueckgaengig() {
  if (d_->ausstehend.empty()) return;
  const Json karte = d_->ausstehend.back().karte;
  d_->ausstehend.pop_back();
  _plane();
  d_->versteckt.erase(text_von(karte, "kennung"));
  _melde();
  Q_EMIT rueckgaengigGeaendert();
  _auftraege(karte);
}

void SitzungBibliothek::_plane() {
  if (d_->ausstehend.empty() || d_->beendet) {
    d_->uhr->stop();
    return;
  }
  std::int64_t naechste = d_->ausstehend.front().bis_ms;
  for (const auto& l : d_->ausstehend) naechste = std::min(naechste, l.bis_ms);
  d_->uhr->start(static_cast<int>(std::clamp<std::int64_t>(naechste - _jetzt_ms(), 1, 24LL * 3600 * 1000)));
}

void SitzungBibliothek::_frist_um() {
  const auto jetzt = _jetzt_ms();
  std::vector<std::uint64_t> faellig;
  for (const auto& l : d_->ausstehend)
    if (l.bis_ms <= jetzt) faellig.push_back(l.nr);
  for (auto nr : faellig) _endgueltig(nr, true);
  _plane();
}

namespace {

bool entferne_sicher(const Json& karte, const std::shared_ptr<bib::Erzeuger>& erzeuger, const fs::path& basis,
                     const bib::Korb& korb, const std::optional<fs::path>& cache) {
  try {
    if (erzeuger) erzeuger->verwerfe(text_von(karte, "kennung"), 3.0);
    return bib::entferne(karte, basis, korb, cache);
  } catch (...) {
    log().error("Aufnahme nicht geloescht: {}", core::ausnahme_text(std::current_exception()));
    return false;
  }
}

}  // namespace

void SitzungBibliothek::_endgueltig(std::uint64_t nr, bool im_faden) {
  const auto it = std::find_if(d_->ausstehend.begin(), d_->ausstehend.end(),
                               [nr](const Loeschung& l) { return l.nr == nr; });
  if (it == d_->ausstehend.end()) return;
  const Json karte = it->karte;
  d_->ausstehend.erase(it);
  _plane();
  Q_EMIT rueckgaengigGeaendert();
  const auto kennung = text_von(karte, "kennung");
  const fs::path basis = _basis_ordner();
  if (!im_faden) {
    _korb_zurueck(kennung, entferne_sicher(karte, d_->erzeuger, basis, d_->o.papierkorb, d_->o.cache_ordner), true);
    return;
  }
  Post post = d_->post;
  d_->werkstatt->los("sitzung-bibliothek-loeschen", [karte, kennung, erzeuger = d_->erzeuger, basis,
                                                      korb = d_->o.papierkorb, cache = d_->o.cache_ordner, post] {
    const bool ok = entferne_sicher(karte, erzeuger, basis, korb, cache);
    post->post([kennung, ok](SitzungBibliothek& s) {
      if (!s.d_->beendet) s._korb_zurueck(kennung, ok, false);
    });
  });
}

void SitzungBibliothek::_korb_zurueck(const std::string& kennung, bool ok, bool still) {
  if (ok) {
    d_->weg.insert(kennung);
    std::erase_if(d_->alle, [&](const Json& k) { return text_von(k, "kennung") == kennung; });
    d_->versteckt.erase(kennung);
    return;
  }
  d_->versteckt.erase(kennung);
  if (still) return;
  _setze_fehler(_tr("sitzung.err.loeschen"));
  _melde();
  aktualisieren();
}

// ---------------------------------------------------------------- rename, open, show

void SitzungBibliothek::benenne(const QString& kennung, const QString& titel) {
  Json* k = _finde(kennung);
  if (!k || d_->beendet) return;
  const std::string sauber = bib::sauberer_titel(Json(titel.toStdString()));
  const std::string alt_titel = text_von(*k, "titel");
  const bool alt_eigen = wahr_von(*k, "titelEigen");
  (*k)["titelEigen"] = !sauber.empty();
  (*k)["titel"] = sauber.empty() ? text_von(*k, "titelKi") : sauber;
  _melde();
  const fs::path ordner = text_von(*k, "ordner");
  Post post = d_->post;
  d_->werkstatt->los("sitzung-bibliothek-titel", [ordner, sauber, id = kennung.toStdString(), alt_titel, alt_eigen,
                                                   post] {
    bool ok = true;
    try {
      bib::setze_titel(ordner, Json(sauber));
    } catch (...) {
      log().error("Titel nicht gespeichert: {}", core::ausnahme_text(std::current_exception()));
      ok = false;
    }
    post->post([id, alt_titel, alt_eigen, ok](SitzungBibliothek& s) {
      if (!s.d_->beendet) s._an_titel(id, alt_titel, alt_eigen, ok);
    });
  });
}

void SitzungBibliothek::_an_titel(const std::string& kennung, const std::string& alt_titel, bool alt_eigen, bool ok) {
  if (ok) return;
  if (Json* k = _in_allen(kennung)) {
    (*k)["titel"] = alt_titel;
    (*k)["titelEigen"] = alt_eigen;
  }
  _setze_fehler(_tr("sitzung.bibliothek.err.benennen"));
  _melde();
}

void SitzungBibliothek::oeffnen(const QString& kennung) {
  const Json* k = _finde(kennung);
  if (!k || d_->aufnahme_laeuft->load()) return;
  const auto video = text_von(*k, "videoPfad");
  const auto ziel = video.empty() ? text_von(*k, "dateiPfad") : video;
  if (!ist_datei(ziel)) return;
  try {
    if (d_->o.oeffnen) d_->o.oeffnen(ziel);
    else if (!platform::shell_open(ziel)) throw std::runtime_error("shell_open");
  } catch (...) {
    log().error("Aufnahme oeffnen: {}", core::ausnahme_text(std::current_exception()));
  }
}

void SitzungBibliothek::imOrdnerZeigen(const QString& kennung) {
  const Json* k = _finde(kennung);
  if (!k) return;
  auto zeigen = [this](const fs::path& p, bool markieren) {
    try {
      if (d_->o.zeigen) d_->o.zeigen(p, markieren);
      else if (markieren) platform::im_dateimanager_zeigen(p.string());
      else platform::shell_open(p.string());
    } catch (...) {
      log().error("Im Ordner zeigen: {}", core::ausnahme_text(std::current_exception()));
    }
  };
  const auto video = text_von(*k, "videoPfad");
  const auto datei = text_von(*k, "dateiPfad");
  const auto ziel = video.empty() ? datei : video;
  if (ist_datei(ziel)) {
    zeigen(ziel, true);
    return;
  }
  if (datei.empty()) return;
  const fs::path ordner = fs::path(datei).parent_path();
  std::error_code ec;
  if (!ordner.empty() && fs::is_directory(ordner, ec)) zeigen(ordner, false);
}

// ---------------------------------------------------------------- end

void SitzungBibliothek::beenden() {
  if (d_->beendet) return;
  d_->takt->stop();
  d_->uhr->stop();
  if (auto e = std::move(d_->erzeuger)) e->stop(3.0);
  d_->beendet = true;
  std::vector<std::uint64_t> alle;
  for (const auto& l : d_->ausstehend) alle.push_back(l.nr);
  for (auto nr : alle) _endgueltig(nr, false);
  if (d_->bei_ende) {
    if (auto* app = QCoreApplication::instance())
      disconnect(app, &QCoreApplication::aboutToQuit, this, &SitzungBibliothek::beenden);
    d_->bei_ende = false;
  }
}

}  // namespace quorvel::ui_qml::sitzung_bibliothek_steuerung
