#include "files/sprecher/qt/sprecher_bruecke.h"

#include <QMetaObject>
#include <QPointer>

#include <pthread.h>

#include <cmath>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/cancel_event.h"
#include "core/log_schwaerzen.h"
#include "core/logging.h"
#include "files/sprecher/ablage.h"
#include "files/sprecher/angebot.h"
#include "files/sprecher/bearbeiten.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/qt/teile.h"

namespace quorvel::sprecher::qt {
namespace {

logging::Channel& log() { return logging::get("quorvel.sprecher"); }

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& t) { return t.toStdString(); }

QVariant als_qml(const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      QVariantMap m;
      for (auto it = j.begin(); it != j.end(); ++it) m.insert(q(it.key()), als_qml(it.value()));
      return m;
    }
    case Json::value_t::array: {
      QVariantList l;
      for (const auto& e : j) l.append(als_qml(e));
      return l;
    }
    case Json::value_t::string:
      return q(j.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return j.get<bool>();
    case Json::value_t::number_integer:
      return QVariant::fromValue(j.get<qlonglong>());
    case Json::value_t::number_unsigned:
      return QVariant::fromValue(j.get<qulonglong>());
    case Json::value_t::number_float:
      return j.get<double>();
    default:
      return {};
  }
}

QVariantMap ersatz_status() {
  return {{"zustand", QStringLiteral("nicht_ladbar")}, {"bereit", false},       {"zu_laden", QVariantList()},
          {"zu_laden_mb", 0.0},                       {"schritte", QVariantList()}, {"eigenes_noetig", false}};
}

std::string beschreibe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return log_schwaerzen::schwaerzen(x.what());
  } catch (...) {
    return "unbekannter Fehler";
  }
}

// The way from a worker into the interface thread. The bridge's destructor
// cuts it under the lock before the object goes, so a worker that outlives
// its bridge posts into nothing.
struct Kanal {
  std::mutex m;
  QPointer<SprecherBruecke> ziel;

  void post(Ereignis e) {
    std::lock_guard lock(m);
    if (!ziel) return;
    SprecherBruecke* b = ziel.data();
    QMetaObject::invokeMethod(
        b, [b, e = std::move(e)] { b->_verarbeiten(e); }, Qt::QueuedConnection);
  }
  void trennen() {
    std::lock_guard lock(m);
    ziel.clear();
  }
};

struct Faden {
  std::jthread faden;
  std::shared_future<void> ende;
  std::shared_ptr<core::CancelEvent> abbruch;
};

// Runs `koerper` on a named thread; the future turns ready when it ends.
Faden starte(const char* name, std::shared_ptr<core::CancelEvent> abbruch, std::function<void()> koerper) {
  auto fertig = std::make_shared<std::promise<void>>();
  Faden f;
  f.ende = fertig->get_future().share();
  f.abbruch = std::move(abbruch);
  f.faden = std::jthread([name, fertig, koerper = std::move(koerper)] {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
    try {
      koerper();
    } catch (...) {
    }
    fertig->set_value();
  });
  return f;
}

}  // namespace

QString _text(const QString& code, const std::function<QString(const QString&, const QString&)>& uebersetzen) {
  const fehler::Fehlertext& eintrag = fehler::text_fuer(s(code));
  const QString rueckfall = q(eintrag.text);
  if (!uebersetzen) return rueckfall;
  try {
    QString t = uebersetzen(q(eintrag.schluessel), rueckfall);
    return t.isEmpty() ? rueckfall : t;
  } catch (...) {
    return rueckfall;
  }
}

struct SprecherBruecke::Innen {
  std::shared_ptr<Ablage> ablage;
  std::function<std::shared_ptr<Lokal>()> lokal_fabrik;
  std::function<std::shared_ptr<Cloud>()> cloud_fabrik;
  std::function<bool()> diktat_aktiv;
  std::function<QString(const QString&, const QString&)> uebersetzen;
  std::function<QString()> sprache;
  Modelle modelle;
  Laden16k laden;
  std::chrono::milliseconds frist;
  std::shared_ptr<Lokal> lokal;
  std::shared_ptr<core::CancelEvent> abbruch = std::make_shared<core::CancelEvent>();
  std::shared_ptr<Kanal> kanal = std::make_shared<Kanal>();
  std::vector<Faden> faeden;

  void aufraeumen() {
    std::erase_if(faeden, [](Faden& f) {
      if (f.ende.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
      f.faden.join();
      return true;
    });
  }
};

SprecherBruecke::SprecherBruecke(const Teile& teile, QObject* parent) : QObject(parent), d_(std::make_unique<Innen>()) {
  if (!teile.ablage) throw std::invalid_argument("SprecherBruecke braucht eine Ablage");
  d_->ablage = teile.ablage;
  d_->lokal_fabrik = teile.lokal;
  d_->cloud_fabrik = teile.cloud;
  d_->diktat_aktiv = teile.diktat_aktiv;
  d_->uebersetzen = teile.uebersetzen;
  d_->sprache = teile.sprache ? teile.sprache : [] { return QStringLiteral("de"); };
  d_->modelle = teile.modelle ? *teile.modelle : modelle_standard();
  d_->laden = teile.laden ? teile.laden : [](const std::filesystem::path& p, const core::CancelEvent* a) {
    return ton::lade_16k(p, a);
  };
  d_->frist = teile.faden_frist;
  d_->kanal->ziel = this;
}

SprecherBruecke::~SprecherBruecke() {
  d_->kanal->trennen();
  d_->abbruch->set();
  for (Faden& f : d_->faeden)
    if (f.abbruch) f.abbruch->set();
  const auto bis = std::chrono::steady_clock::now() + d_->frist;
  for (Faden& f : d_->faeden) {
    if (f.ende.wait_until(bis) == std::future_status::ready) {
      f.faden.join();
    } else {
      // A model file still arriving or an engine inside one long operator:
      // it ends on its own and reaches nothing of this object.
      log().warning("Sprecher-Faden endet nicht rechtzeitig, er wird losgelassen");
      f.faden.detach();
    }
  }
}

std::size_t SprecherBruecke::_faeden() const {
  std::size_t n = 0;
  for (const Faden& f : d_->faeden)
    if (f.ende.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ++n;
  return n;
}

// -- Models and availability.

std::shared_ptr<Lokal> SprecherBruecke::_lokale() {
  if (!d_->lokal) d_->lokal = d_->lokal_fabrik ? d_->lokal_fabrik() : lokal_standard();
  return d_->lokal;
}

bool SprecherBruecke::stimmenTrennenAngeboten() const {
  try {
    return angebot::stimmen_trennen_angeboten();
  } catch (...) {
    return false;
  }
}

bool SprecherBruecke::bereit() {
  try {
    auto l = _lokale();
    return l && l->bereit();
  } catch (...) {
    return false;
  }
}

bool SprecherBruecke::modelleLadbar() const {
  try {
    return d_->modelle.laden_erlaubt && d_->modelle.laden_erlaubt();
  } catch (...) {
    return false;
  }
}

QVariantMap SprecherBruecke::modellStatus() {
  try {
    auto l = _lokale();
    const std::string stimme = l ? l->stimme() : modelle::app_stimme();
    Json st = d_->modelle.stimmen_status(stimme);
    if (!st.is_object()) return ersatz_status();
    if (d_->lokal_fabrik && l && l->bereit()) {
      st["zustand"] = "bereit";
      st["bereit"] = true;
    }
    return als_qml(st).toMap();
  } catch (...) {
    return ersatz_status();
  }
}

void SprecherBruecke::modelleLaden() {
  if (modelle_laden_laeuft_) return;
  if (!modelleLadbar()) {
    Q_EMIT modelleGeladen(false, QStringLiteral("modell_fehlt"));
    return;
  }
  modelle_laden_laeuft_ = true;
  lade_anteil_ = 0.0;
  Q_EMIT zustandGeaendert();
  try {
    auto l = _lokale();
    const std::string stimme = l ? l->stimme() : std::string(modelle::STIMME);
    d_->aufraeumen();
    auto stop = std::make_shared<core::CancelEvent>();
    d_->faeden.push_back(starte("sprecher-modelle", stop, [m = d_->modelle, kanal = d_->kanal, stimme, stop] {
      bool ok = true;
      QString code;
      try {
        std::vector<std::string> gewollt;
        for (const std::string& k : m.fehlende(stimme))
          if (m.lieferbar(k)) gewollt.push_back(k);
        std::uintmax_t gesamt = 0;
        for (const std::string& k : gewollt) gesamt += m.groesse(k);
        if (gesamt == 0) gesamt = 1;
        std::uintmax_t fertig_bytes = 0;
        for (const std::string& k : gewollt) {
          const std::uintmax_t basis = fertig_bytes;
          m.herunterladen(k, [&](std::uintmax_t gelesen, std::uintmax_t) {
            // Quitting ends the download at its next block.
            if (stop->is_set()) throw fehler::SprecherFehler("abgebrochen");
            Ereignis e;
            e.art = Ereignis::Art::Lade;
            e.anteil = std::min(1.0, static_cast<double>(basis + gelesen) / static_cast<double>(gesamt));
            kanal->post(std::move(e));
          });
          fertig_bytes += m.groesse(k);
        }
      } catch (...) {
        const auto fehl = std::current_exception();
        log().warning("Sprechermodelle laden: {}", beschreibe(fehl));
        ok = false;
        code = fehler::ist_speichermangel(fehl) ? QStringLiteral("speicher") : QStringLiteral("netz");
      }
      if (ok) {
        try {
          const auto rest = m.fehlende(stimme);
          if (!rest.empty()) {
            ok = false;
            code = rest.size() == 1 && rest.front() == modelle::EIGEN ? QStringLiteral("eigenes_fehlt")
                                                                    : QStringLiteral("modell_fehlt");
          }
        } catch (...) {
          ok = false;
          code = QStringLiteral("netz");
        }
      }
      Ereignis e;
      e.art = Ereignis::Art::Modelle;
      e.ok = ok;
      e.code = code;
      kanal->post(std::move(e));
    }));
  } catch (...) {
    // The guard must not stay set: the end arrives as from a failed download.
    const auto fehl = std::current_exception();
    log().warning("Sprechermodelle laden: {}", beschreibe(fehl));
    Ereignis e;
    e.art = Ereignis::Art::Modelle;
    e.code = fehler::ist_speichermangel(fehl) ? QStringLiteral("speicher") : QStringLiteral("netz");
    d_->kanal->post(std::move(e));
  }
}

QVariantMap SprecherBruecke::eigenesModell() const {
  std::optional<Json> rec;
  try {
    rec = d_->modelle.eigenes();
  } catch (...) {
    rec.reset();
  }
  if (!rec || !rec->is_object() || rec->empty())
    return {{"gewaehlt", false}, {"status", QStringLiteral("keins")}, {"pfad", QString()}, {"name", QString()}};
  const auto text = [&](const char* k) {
    auto it = rec->find(k);
    return it != rec->end() && it->is_string() ? q(it->get_ref<const std::string&>()) : QString();
  };
  QString status = text("status");
  if (status.isEmpty()) status = QStringLiteral("fehlt");
  long long bytes = 0;
  if (auto it = rec->find("groesse"); it != rec->end() && it->is_number()) bytes = it->get<long long>();
  const double mb = std::round(static_cast<double>(bytes) / 1000000.0 * 10.0) / 10.0;
  return {{"gewaehlt", true}, {"status", status}, {"pfad", text("pfad")}, {"name", text("name")}, {"mb", mb}};
}

QString SprecherBruecke::eigenesModellSetzen(const QString& pfad) {
  std::pair<bool, std::string> antwort;
  try {
    antwort = d_->modelle.eigenes_setzen(s(pfad));
  } catch (...) {
    log().error("eigenes Stimmmodell: {}", beschreibe(std::current_exception()));
    antwort = {false, "kaputt"};
  }
  if (!antwort.first) return q(antwort.second);
  _lokal_neu();
  return {};
}

void SprecherBruecke::eigenesModellEntfernen() {
  d_->modelle.eigenes_entfernen();
  _lokal_neu();
}

void SprecherBruecke::_lokal_neu() {
  if (!d_->lokal_fabrik && !laeuft_) d_->lokal.reset();
  Q_EMIT eigenesGeaendert();
  Q_EMIT zustandGeaendert();
}

// -- Cloud way and consent.

bool SprecherBruecke::cloudMoeglich() const { return static_cast<bool>(d_->cloud_fabrik); }

QVariantMap SprecherBruecke::cloudHinweis(double sekunden) const {
  const std::string sprache = cloud::hinweis_sprache(s(d_->sprache()));
  const cloud::Kosten k = cloud::kosten_schaetzung(sekunden, sprache);
  return {{"text", q(cloud::hinweis(sprache))},
          {"kosten_text", q(k.text)},
          {"kosten_usd", k.usd},
          {"minuten", static_cast<int>(k.minuten)},
          {"fassung", q(cloud::HINWEIS_FASSUNG)}};
}

void SprecherBruecke::cloudZustimmen(bool erteilt) {
  if (!d_->cloud_fabrik) return;
  try {
    auto c = d_->cloud_fabrik();
    if (!c) throw std::runtime_error("kein Cloud-Weg");
    if (erteilt) {
      c->zustimmung().erteilen(cloud::hinweis_sprache(s(d_->sprache())));
    } else {
      c->zustimmung().widerrufen();
    }
  } catch (...) {
    log().info("Sprecher-Zustimmung läuft über Modellwahl");
  }
  Q_EMIT zustandGeaendert();
}

bool SprecherBruecke::cloudZugestimmt() const {
  if (!d_->cloud_fabrik) return false;
  try {
    auto c = d_->cloud_fabrik();
    return c && c->zustimmung().erteilt();
  } catch (...) {
    return false;
  }
}

// -- Separation run.

void SprecherBruecke::_ablehnen(const QString& sitzung_id, const QString& code) {
  Q_EMIT fehler(sitzung_id, code, _text(code, d_->uebersetzen));
}

void SprecherBruecke::starten(const QString& sitzung_id, int anzahl, const QString& weg_ein) {
  if (laeuft_) return _ablehnen(sitzung_id, QStringLiteral("laeuft"));
  const QString weg = weg_ein == QLatin1String("cloud") ? QStringLiteral("cloud") : QStringLiteral("lokal");
  std::shared_ptr<Lokal> lokal;
  try {
    if (weg == QLatin1String("cloud")) {
      std::shared_ptr<Cloud> c = d_->cloud_fabrik ? d_->cloud_fabrik() : nullptr;
      auto [ok, code] = c ? c->bereit() : std::pair<bool, std::string>{false, "kein_schluessel"};
      if (!ok) return _ablehnen(sitzung_id, q(code));
    } else {
      // Taken here, on the interface thread, so that a change of the own
      // model never swaps the engine under a starting worker.
      lokal = _lokale();
      if (!lokal) throw std::runtime_error("keine lokale Trennung");
    }
  } catch (...) {
    log().error("Sprechertrennung starten: {}", beschreibe(std::current_exception()));
    return _ablehnen(sitzung_id, QStringLiteral("rechnen"));
  }
  std::optional<std::string> pfad;
  std::optional<Json> aufnahme;
  const std::string sid = s(sitzung_id);
  try {
    pfad = d_->ablage->audio_pfad(sid);
    aufnahme = d_->ablage->laden(sid);
  } catch (...) {
    pfad.reset();
    aufnahme.reset();
  }
  if (!pfad || pfad->empty() || !aufnahme || !aufnahme->is_object())
    return _ablehnen(sitzung_id, QStringLiteral("aufnahme"));
  const std::optional<int> zahl = anzahl >= 1 && anzahl <= 8 ? std::optional<int>(anzahl) : std::nullopt;

  d_->abbruch = std::make_shared<core::CancelEvent>();
  ++lauf_;
  lauf_sid_ = sitzung_id;
  laeuft_ = true;
  fortschritt_ = 0.0;
  phase_ = QStringLiteral("laden");
  Q_EMIT zustandGeaendert();

  d_->aufraeumen();
  try {
  d_->faeden.push_back(starte(
      "sprecher", d_->abbruch,
      [lauf = lauf_, sitzung_id, pfad = *pfad, zahl, weg, abbruch = d_->abbruch, kanal = d_->kanal,
       laden = d_->laden, cloud_fabrik = d_->cloud_fabrik, diktat = d_->diktat_aktiv, lokal] {
        const auto melde = [&](double anteil, std::string_view phase) {
          Ereignis e;
          e.art = Ereignis::Art::Stand;
          e.lauf = lauf;
          e.sitzung = sitzung_id;
          e.anteil = anteil;
          e.phase = q(phase);
          kanal->post(std::move(e));
        };
        Ereignis ende;
        ende.lauf = lauf;
        ende.sitzung = sitzung_id;
        try {
          std::shared_ptr<const Json> saetze;
          trennung::Ergebnis ergebnis;
          {
            ton::Ton ton = laden(pfad, abbruch.get());
            if (weg == QLatin1String("cloud")) {
              std::shared_ptr<Cloud> c = cloud_fabrik ? cloud_fabrik() : nullptr;
              if (!c) throw fehler::SprecherFehler("kein_schluessel");
              cloud::TrennOptionen o;
              o.anzahl = zahl;
              o.abbrechen = abbruch.get();
              o.fortschritt = melde;
              auto [erg, satz] = c->trenne(ton.werte(), o);
              ergebnis = std::move(erg);
              saetze = std::make_shared<const Json>(std::move(satz));
            } else {
              ergebnis = lokal->trenne(ton.werte(), {.anzahl = zahl ? std::optional<double>(*zahl) : std::nullopt,
                                                     .fortschritt = melde,
                                                     .abbrechen = abbruch.get(),
                                                     .diktat_aktiv = diktat});
            }
          }  // the samples go before the result is posted
          ende.art = Ereignis::Art::Fertig;
          ende.ergebnis = std::make_shared<const trennung::Ergebnis>(std::move(ergebnis));
          ende.saetze = std::move(saetze);
          ende.weg = weg;
          ende.anzahl = zahl;
        } catch (const fehler::SprecherFehler& f) {
          ende.art = Ereignis::Art::Fehler;
          ende.code = q(f.code);
        } catch (...) {
          const auto fehl = std::current_exception();
          log().error("Sprechertrennung: {}", beschreibe(fehl));
          ende.art = Ereignis::Art::Fehler;
          ende.code = fehler::ist_speichermangel(fehl) ? QStringLiteral("speicher") : QStringLiteral("rechnen");
        }
        if (weg != QLatin1String("cloud") && lokal) {
          try {
            lokal->schliessen();
          } catch (...) {
          }
        }
        kanal->post(std::move(ende));
      }));
  } catch (...) {
    log().error("Sprechertrennung starten: {}", beschreibe(std::current_exception()));
    laeuft_ = false;
    Q_EMIT zustandGeaendert();
    _ablehnen(sitzung_id, QStringLiteral("rechnen"));
  }
}

void SprecherBruecke::neuRechnen(const QString& sitzung_id, int anzahl) {
  starten(sitzung_id, anzahl, QStringLiteral("lokal"));
}

void SprecherBruecke::abbrechen() {
  d_->abbruch->set();
  if (!laeuft_) return;
  const QString sid = lauf_sid_;
  ++lauf_;
  laeuft_ = false;
  Q_EMIT zustandGeaendert();
  _ablehnen(sid, QStringLiteral("abgebrochen"));
}

QString SprecherBruecke::_vorlage() const {
  const QString standard = QStringLiteral("Sprecher {n}");
  if (!d_->uebersetzen) return standard;
  try {
    QString t = d_->uebersetzen(QStringLiteral("sprecher_label"), standard);
    if (t.contains(QLatin1String("{n}"))) return t;
  } catch (...) {
  }
  return standard;
}

void SprecherBruecke::_verarbeiten(const Ereignis& e) {
  using A = Ereignis::Art;
  if (e.art == A::Lade) {
    lade_anteil_ = e.anteil;
    Q_EMIT zustandGeaendert();
    return;
  }
  if (e.art == A::Modelle) {
    modelle_laden_laeuft_ = false;
    lade_anteil_ = e.ok ? 1.0 : 0.0;
    Q_EMIT zustandGeaendert();
    Q_EMIT modelleGeladen(e.ok, e.code);
    return;
  }
  if (e.lauf != lauf_) return;
  if (e.art == A::Stand) {
    fortschritt_ = e.anteil;
    phase_ = e.phase;
    Q_EMIT zustandGeaendert();
    return;
  }
  laeuft_ = false;
  Q_EMIT zustandGeaendert();
  if (e.art == A::Fehler) return _ablehnen(e.sitzung, e.code);
  int anzahl = 0;
  try {
    if (!e.ergebnis) throw std::runtime_error("kein Ergebnis");
    const std::string sid = s(e.sitzung);
    std::optional<Json> aufnahme = d_->ablage->laden(sid);
    if (!aufnahme || !aufnahme->is_object()) throw std::runtime_error("Aufnahme fehlt");
    const std::string vorlage = s(_vorlage());
    Json block = bearbeiten::neuer_block(e.ergebnis->als_liste(), s(e.weg), e.ergebnis->modell,
                                         e.anzahl ? std::optional<long long>(*e.anzahl) : std::nullopt, vorlage);
    const Json* alt = bearbeiten::_block(*aufnahme);
    bearbeiten::namen_uebernehmen(alt ? *alt : Json(), block);
    Json neu = bearbeiten::anwenden(*aufnahme, block);
    if (e.saetze) {
      auto it = neu.find("saetze");
      if (it == neu.end() || !it->is_array() || it->empty()) neu["saetze"] = *e.saetze;
    }
    d_->ablage->speichern(sid, neu);
    anzahl = e.ergebnis->anzahl;
  } catch (...) {
    log().error("Sprecher speichern: {}", beschreibe(std::current_exception()));
    return _ablehnen(e.sitzung, QStringLiteral("rechnen"));
  }
  Q_EMIT fertig(e.sitzung, anzahl);
  Q_EMIT geaendert(e.sitzung);
}

// -- Speaker editing.

QVariantList SprecherBruecke::palette() const {
  QVariantList l;
  for (std::string_view f : bearbeiten::PALETTE) l.append(q(f));
  return l;
}

QVariantList SprecherBruecke::liste(const QString& sitzung_id) const {
  try {
    std::optional<Json> aufnahme = d_->ablage->laden(s(sitzung_id));
    return als_qml(bearbeiten::uebersicht(aufnahme ? *aufnahme : Json::object())).toList();
  } catch (...) {
    return {};
  }
}

bool SprecherBruecke::_aendern(const QString& sitzung_id, const std::function<bool(Json&)>& bearbeitung) {
  try {
    const std::string sid = s(sitzung_id);
    std::optional<Json> aufnahme = d_->ablage->laden(sid);
    if (!aufnahme || !aufnahme->is_object()) return false;
    if (!bearbeitung(*aufnahme)) return false;
    d_->ablage->speichern(sid, *aufnahme);
  } catch (...) {
    log().error("Sprecher bearbeiten: {}", beschreibe(std::current_exception()));
    return false;
  }
  Q_EMIT geaendert(sitzung_id);
  return true;
}

bool SprecherBruecke::umbenennen(const QString& sitzung_id, const QString& kennung, const QString& name) {
  return _aendern(sitzung_id, [&](Json& a) { return bearbeiten::umbenennen(a, s(kennung), Json(s(name))); });
}

bool SprecherBruecke::zusammenlegen(const QString& sitzung_id, const QString& ziel, const QString& quelle) {
  return _aendern(sitzung_id, [&](Json& a) { return bearbeiten::zusammenlegen(a, s(ziel), s(quelle)); });
}

bool SprecherBruecke::satzZuweisen(const QString& sitzung_id, int index, const QString& kennung) {
  return _aendern(sitzung_id, [&](Json& a) { return bearbeiten::satz_zuweisen(a, Json(index), s(kennung)); });
}

bool SprecherBruecke::farbeSetzen(const QString& sitzung_id, const QString& kennung, const QString& farbe) {
  return _aendern(sitzung_id, [&](Json& a) { return bearbeiten::farbe_setzen(a, s(kennung), Json(s(farbe))); });
}

QString SprecherBruecke::neuerSprecher(const QString& sitzung_id) {
  std::optional<std::string> neu;
  const std::string vorlage = s(_vorlage());
  const bool ok = _aendern(sitzung_id, [&](Json& a) {
    neu = bearbeiten::neuer_sprecher(a, vorlage);
    return neu.has_value();
  });
  return ok && neu ? q(*neu) : QString();
}

}  // namespace quorvel::sprecher::qt
