#include "discord/bot/qt/discord_bot_app.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "core/cancel_event.h"
#include "core/einstellungen.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/qt/auftraege.h"
#include "discord/bot/qt/dienst_halter.h"
#include "discord/bot/qt/fehlerkarte.h"
#include "discord/bot/qt/werte.h"
#include "platform/shell_open.h"

namespace quorvel::discord_bot::bruecke {

namespace {

const QString AUS = QStringLiteral("aus");
const QString STARTET = QStringLiteral("startet");
const QString BEREIT = QStringLiteral("bereit");
const QString FEHLER = QStringLiteral("fehler");

QString text_von(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return {};
  return wert.toString();
}

bool wahr(const QVariant& wert) { return wert.typeId() == QMetaType::Bool && wert.toBool(); }

QVariantMap identitaet(const QVariantMap& ergebnis) {
  QVariantMap bot;
  for (const char* k : {"bot_name", "bot_id", "app_id", "avatar_url"}) bot.insert(k, text_von(ergebnis.value(k)));
  return bot;
}

// A field missing from a map compares as none.
QVariant feld(const QVariantMap& m, const QString& k) { return m.contains(k) ? m.value(k) : QVariant(); }

bool gleich(const QVariant& a, const QVariant& b) {
  const bool a_leer = !a.isValid() || a.isNull();
  const bool b_leer = !b.isValid() || b.isNull();
  if (a_leer || b_leer) return a_leer == b_leer;
  return a == b;
}

}  // namespace

QString ring_zustand(const QString& roh) {
  static const std::pair<const char*, const char*> ZUSTAENDE[] = {
      {"hoert", "hoert"},     {"hört", "hoert"},       {"listening", "hoert"}, {"listen", "hoert"},
      {"denkt", "denkt"},     {"thinking", "denkt"},   {"think", "denkt"},     {"spricht", "spricht"},
      {"speaking", "spricht"}, {"speak", "spricht"},   {"bereit", "bereit"},   {"idle", "bereit"},
      {"ready", "bereit"}};
  const QString klein = roh.toLower();
  for (const auto& [wort, ring] : ZUSTAENDE) {
    if (klein == QString::fromUtf8(wort)) return QString::fromUtf8(ring);
  }
  return {};
}

// What the service's threads hand their reports to: a queued call on the
// bridge while it exists, dropped without a trace once it is gone.
struct DiscordBotApp::Post {
  std::mutex sperre;
  DiscordBotApp* ziel = nullptr;

  void schicke(std::function<void(DiscordBotApp&)> was) {
    std::lock_guard lock(sperre);
    if (!ziel) return;
    DiscordBotApp* an = ziel;
    QMetaObject::invokeMethod(
        an, [an, was = std::move(was)] { was(*an); }, Qt::QueuedConnection);
  }
};

DiscordBotApp::DiscordBotApp(config::Einstellungen* config, QObject* backend, QObject* parent, Optionen optionen)
    : QObject(parent),
      config_(config),
      backend_(backend),
      fenster_factory_(std::move(optionen.fenster_factory)),
      oeffne_url_(std::move(optionen.oeffne_url)),
      post_(std::make_shared<Post>()),
      auftraege_(new Auftraege(this)),
      takt_(new QTimer(this)),
      zurueck_(new QTimer(this)),
      kanal_takt_(new QTimer(this)) {
  auto fabrik = optionen.dienst_fabrik ? std::move(optionen.dienst_fabrik) : DienstFabrik([] { return echter_dienst(); });
  halter_ = std::make_shared<DienstHalter<BotDienst>>(std::move(fabrik));
  if (!oeffne_url_) oeffne_url_ = [](const QString& url) { return platform::shell_open(url.toStdString()); };
  post_->ziel = this;

  const double takt = std::isfinite(optionen.takt_ms) ? std::trunc(optionen.takt_ms) : TAKT_MS;
  const int intervall = static_cast<int>(std::clamp(takt, 50.0, 86400000.0));
  takt_->setInterval(intervall);
  connect(takt_, &QTimer::timeout, this, &DiscordBotApp::takt_schlag);
  zurueck_->setSingleShot(true);
  zurueck_->setInterval(std::max(1, optionen.rueckfall_ms));
  connect(zurueck_, &QTimer::timeout, this, &DiscordBotApp::zurueck_auf_bereit);
  kanal_takt_->setInterval(intervall);
  connect(kanal_takt_, &QTimer::timeout, this, &DiscordBotApp::kanal_takt_schlag);
  connect(auftraege_, &Auftraege::fertig, this, &DiscordBotApp::auf_fertig);
}

DiscordBotApp::~DiscordBotApp() {
  {
    std::lock_guard lock(post_->sperre);
    post_->ziel = nullptr;
  }
  if (abbruch_) abbruch_->set();
  // A pending save of the interface state is a small local write.
  speicher_.clear();
}

// ---- the getters that compute -------------------------------------------

bool DiscordBotApp::eingerichtet() const { return wahr(lies().value("eingerichtet")); }
bool DiscordBotApp::trotzdem() const { return wahr(lies().value("trotzdem")); }

QVariantList DiscordBotApp::auftraege() const {
  QStringList namen;
  for (const auto& name : auftraege_->laufend()) {
    const QString kurz = name.section(QLatin1Char(':'), 0, 0);
    if (!namen.contains(kurz)) namen << kurz;
  }
  namen.sort();
  QVariantList aus;
  for (const auto& n : namen) aus << n;
  return aus;
}

bool DiscordBotApp::laedt() const { return auftraege_->laeuft(QStringLiteral("bausteine_laden")); }
bool DiscordBotApp::kanalAbfrageAktiv() const { return kanal_takt_->isActive(); }
bool DiscordBotApp::abfrageAktiv() const { return takt_->isActive(); }
int DiscordBotApp::takt_intervall() const { return takt_->interval(); }
int DiscordBotApp::rueckfall_intervall() const { return zurueck_->interval(); }

bool DiscordBotApp::kiNeustart() const {
  if (phase_ != BEREIT || !lauf_ki_) return false;
  return !gleich(lauf_ki_->first, feld(einstellungen_, "ki")) || !gleich(lauf_ki_->second, feld(einstellungen_, "modus"));
}

// ---- jobs -----------------------------------------------------------------

bool DiscordBotApp::im_hintergrund(const QString& auftrag, Arbeit arbeit) {
  if (closed_ || auftraege_->laeuft(auftrag)) return false;
  const bool los = auftraege_->starten(auftrag, [halter = halter_, arbeit = std::move(arbeit)] {
    auto dienst = halter->holen();
    return arbeit(*dienst);
  });
  if (!los) return false;
  Q_EMIT changed();
  return true;
}

QString DiscordBotApp::laufname(const char* vorsilbe) {
  qint64 jetzt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
  // Two calls on one clock value still get names of their own.
  if (jetzt <= letzter_name_) jetzt = letzter_name_ + 1;
  letzter_name_ = jetzt;
  return QString::fromLatin1(vorsilbe) + QString::number(jetzt);
}

void DiscordBotApp::auf_fertig(const QString& auftrag, const QVariant& wert, const QVariant& fehler_roh) {
  if (closed_) return;
  const QVariantMap fehler = als_karte(fehler_roh);
  if (auftrag.startsWith(QLatin1String("einstellungen:"))) {
    nach_einstellungen(auftrag, wert, fehler);
  } else if (auftrag.startsWith(QLatin1String("gedaechtnis_loeschen:"))) {
    nach_gedaechtnis_loeschen(wert, fehler);
  } else {
    using Handler = void (DiscordBotApp::*)(const QVariant&, const QVariantMap&);
    static const std::pair<const char*, Handler> TAFEL[] = {
        {"ueberblick", &DiscordBotApp::nach_ueberblick},
        {"bot_info", &DiscordBotApp::nach_bot_info},
        {"hardware", &DiscordBotApp::nach_hardware},
        {"bausteine_stand", &DiscordBotApp::nach_bausteine_stand},
        {"bausteine_laden", &DiscordBotApp::nach_bausteine_laden},
        {"schluessel", &DiscordBotApp::nach_schluessel},
        {"einladen", &DiscordBotApp::nach_einladen},
        {"server", &DiscordBotApp::nach_server},
        {"starten", &DiscordBotApp::nach_starten},
        {"ereignisse", &DiscordBotApp::nach_ereignisse},
        {"stoppen", &DiscordBotApp::nach_stoppen},
        {"kanaele", &DiscordBotApp::nach_kanaele},
        {"status", &DiscordBotApp::nach_status},
        {"beitreten", &DiscordBotApp::nach_beitreten},
        {"verlassen", &DiscordBotApp::nach_verlassen},
        {"ki_angebot", &DiscordBotApp::nach_ki_angebot},
        {"neustart", &DiscordBotApp::nach_neustart},
        {"gedaechtnis", &DiscordBotApp::nach_gedaechtnis},
    };
    for (const auto& [name, handler] : TAFEL) {
      if (auftrag == QLatin1String(name)) {
        (this->*handler)(wert, fehler);
        break;
      }
    }
  }
  takt_pruefen();
  Q_EMIT changed();
}

void DiscordBotApp::melde(const QVariantMap& fehler, const QString& quelle) {
  if (fehler.isEmpty()) return;
  const QString code = fehler.contains("code") ? text_von(fehler.value("code")) : QStringLiteral("unbekannt");
  meldung_ = {{"code", code}, {"text", text_von(fehler.value("text"))}, {"quelle", quelle}};
}

QVariantMap DiscordBotApp::lies() const {
  if (!config_) return {};
  try {
    const auto wert = config_->get(SCHLUESSEL, nullptr);
    if (!wert.is_object()) return {};
    return als_qvariant(wert).toMap();
  } catch (...) {
    return {};
  }
}

void DiscordBotApp::schreibe(const QVariantMap& neu) {
  if (!config_) return;
  QVariantMap alt = lies();
  for (auto it = neu.constBegin(); it != neu.constEnd(); ++it) alt.insert(it.key(), *it);
  try {
    config_->set(SCHLUESSEL, als_json(alt));
  } catch (...) {
    return;
  }
  // The write reaches the disk on a worker: the interface never waits for
  // it. The settings object outlives the bridge, which joins its saves.
  std::erase_if(speicher_, [](const Speichern& s) { return s.fertig->load(); });
  try {
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    speicher_.push_back({fertig, std::jthread([cfg = config_, fertig] {
                           try {
                             (void)cfg->save();
                           } catch (...) {
                           }
                           fertig->store(true);
                         })});
  } catch (...) {
  }
}

// ---- the window --------------------------------------------------------------

QObject* DiscordBotApp::hole_fenster() {
  if (!fenster_ && !closed_) {
    try {
      QObject* neu = fenster_factory_ ? fenster_factory_(*this) : nullptr;
      if (neu && connect(neu, SIGNAL(hidden()), this, SLOT(fenster_versteckt()))) {
        fenster_ = neu;
      } else if (neu) {
        neu->deleteLater();
      }
    } catch (...) {
      fenster_ = nullptr;
    }
  }
  return fenster_;
}

bool DiscordBotApp::fenster_rufen(const char* methode) {
  if (!fenster_) return false;
  try {
    return QMetaObject::invokeMethod(fenster_, methode, Qt::DirectConnection);
  } catch (...) {
    return false;
  }
}

void DiscordBotApp::zeige() {
  if (closed_) return;
  if (!hole_fenster()) {
    melde(fehlerkarte("fenster", ""), QStringLiteral("fenster"));
    Q_EMIT changed();
    return;
  }
  aktualisiere();
  fenster_rufen("show");
  if (offen_) return;
  offen_ = true;
  takt_pruefen();
  if (abfrage_) ladeServer();
  Q_EMIT changed();
}

void DiscordBotApp::schliesse() {
  fenster_rufen("hide");
  if (offen_) {
    offen_ = false;
    takt_pruefen();
    Q_EMIT changed();
  }
}

void DiscordBotApp::fenster_versteckt() {
  if (!offen_) return;
  offen_ = false;
  takt_pruefen();
  Q_EMIT changed();
}

void DiscordBotApp::umschalten() {
  bool steht = false;
  if (offen_ && fenster_) {
    QMetaObject::invokeMethod(fenster_, "stehtAufSchirm", Qt::DirectConnection, Q_RETURN_ARG(bool, steht),
                              Q_ARG(bool, offen_));
  }
  if (steht) {
    schliesse();
  } else {
    zeige();
  }
}

void DiscordBotApp::aktualisiere() {
  im_hintergrund(QStringLiteral("ueberblick"), [](BotDienst& d) -> QVariant {
    const bool schluessel = d.token_vorhanden();
    const QVariantMap einst = d.einstellungen();
    const QVariantMap bst = d.bausteine_stand();
    const bool laeuft = d.laeuft();
    return QVariantMap{{"schluessel", schluessel}, {"einstellungen", einst}, {"bausteine", bst}, {"laeuft", laeuft}};
  });
  ladeKiAngebot();
  if (hardware_.isEmpty()) pruefeHardware();
}

void DiscordBotApp::nach_ueberblick(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("ueberblick"));
    return;
  }
  const QVariantMap w = als_karte(wert);
  schluessel_da_ = w.value("schluessel").toBool();
  einstellungen_ = als_karte(w.value("einstellungen"));
  if (!laedt()) bausteine_ = als_karte(w.value("bausteine"));
  if (schluessel_da_ && bot_.isEmpty()) {
    im_hintergrund(QStringLiteral("bot_info"), [](BotDienst& d) -> QVariant { return d.bot_info(); });
  }
  if (w.value("laeuft").toBool() && phase_ == AUS) {
    if (!lauf_ki_) lauf_ki_ = std::pair{feld(einstellungen_, "ki"), feld(einstellungen_, "modus")};
    phase_ = BEREIT;
    zustand_ = BEREIT;
    nach_bereit();
  }
}

void DiscordBotApp::schliessen(double warte_s) {
  if (closed_) return;
  closed_ = true;
  offen_ = false;
  takt_->stop();
  kanal_takt_->stop();
  zurueck_->stop();
  auftraege_->schliessen();
  if (abbruch_) abbruch_->set();
  if (fenster_) {
    fenster_rufen("shutdown");
    fenster_ = nullptr;
  }
  auto dienst = halter_->schliessen();
  if (!dienst) return;
  // The closing thread holds the service alone; past the wait it ends by
  // itself and touches nothing of the bridge.
  mit_frist(
      "schliessen",
      [dienst] {
        try {
          dienst->schliessen();
        } catch (...) {
        }
      },
      std::isfinite(warte_s) ? warte_s : 0.0);
}

// ---- set-up steps ------------------------------------------------------------

void DiscordBotApp::pruefeHardware() {
  im_hintergrund(QStringLiteral("hardware"), [](BotDienst& d) -> QVariant { return d.anforderungen(); });
}

void DiscordBotApp::nach_hardware(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    const QString code = text_von(fehler.value("code"));
    hardware_ = {{"stufe", "unbekannt"},
                 {"punkte", QVariantList{}},
                 {"satz", QString()},
                 {"fehler", code.isEmpty() ? QStringLiteral("unbekannt") : code}};
    return;
  }
  hardware_ = als_karte(wert);
}

void DiscordBotApp::trotzdemVersuchen() {
  schreibe({{"trotzdem", true}});
  Q_EMIT changed();
}

void DiscordBotApp::eingerichtetSetzen() {
  schreibe({{"eingerichtet", true}});
  Q_EMIT changed();
}

void DiscordBotApp::ladeBausteinStand() {
  im_hintergrund(QStringLiteral("bausteine_stand"), [](BotDienst& d) -> QVariant { return d.bausteine_stand(); });
}

void DiscordBotApp::nach_bausteine_stand(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    lade_fehler_ = fehler;
    return;
  }
  bausteine_ = als_karte(wert);
}

void DiscordBotApp::ladeBausteine() {
  if (laedt() || closed_) return;
  auto abbruch = std::make_shared<core::CancelEvent>();
  QVariantMap teile;
  for (const auto& t : bausteine_.value("teile").toList()) {
    if (t.typeId() != QMetaType::QVariantMap) continue;
    const auto m = t.toMap();
    if (wahr(m.value("da"))) continue;
    teile.insert(text_von(m.value("id")), QVariantMap{{"stand", "wartet"}, {"anteil", 0.0}});
  }
  BotDienst::Fortschritt fortschritt;
  fortschritt.gesamt = [post = post_](double anteil, const QString& text) {
    post->schicke([anteil, text](DiscordBotApp& a) { a.auf_fortschritt(anteil, text); });
  };
  fortschritt.teil = [post = post_](const QString& id, const QString& stand, double anteil) {
    post->schicke([id, stand, anteil](DiscordBotApp& a) { a.auf_teil(id, stand, anteil); });
  };
  const auto alt_fehler = lade_fehler_;
  const auto alt_anteil = lade_anteil_;
  const auto alt_text = lade_text_;
  const auto alt_teile = lade_teile_;
  abbruch_ = abbruch;
  lade_fehler_.clear();
  lade_anteil_ = 0.0;
  lade_text_.clear();
  lade_teile_ = teile;
  const bool los = im_hintergrund(QStringLiteral("bausteine_laden"), [fortschritt, abbruch](BotDienst& d) -> QVariant {
    d.bausteine_laden(fortschritt, *abbruch);
    return d.bausteine_stand();
  });
  if (!los) {
    abbruch_.reset();
    lade_fehler_ = alt_fehler;
    lade_anteil_ = alt_anteil;
    lade_text_ = alt_text;
    lade_teile_ = alt_teile;
  }
}

void DiscordBotApp::brichLadenAb() {
  if (abbruch_) abbruch_->set();
}

void DiscordBotApp::auf_fortschritt(double anteil, const QString& text) {
  if (closed_) return;
  lade_anteil_ = std::isfinite(anteil) ? std::clamp(anteil, 0.0, 1.0) : 0.0;
  lade_text_ = text;
  Q_EMIT changed();
}

void DiscordBotApp::auf_teil(const QString& teil_id, const QString& stand, double anteil) {
  if (closed_ || !lade_teile_.contains(teil_id)) return;
  if (stand != QLatin1String("wartet") && stand != QLatin1String("laedt") && stand != QLatin1String("fertig")) return;
  double teil = anteil < 0 ? -1.0 : (std::isfinite(anteil) ? std::clamp(anteil, 0.0, 1.0) : 0.0);
  if (stand == QLatin1String("fertig")) teil = 1.0;
  lade_teile_.insert(teil_id, QVariantMap{{"stand", stand}, {"anteil", teil}});
  Q_EMIT changed();
}

void DiscordBotApp::nach_bausteine_laden(const QVariant& wert, const QVariantMap& fehler) {
  abbruch_.reset();
  if (!fehler.isEmpty()) {
    lade_fehler_ = fehler.value("code").toString() == QLatin1String("abgebrochen") ? QVariantMap{} : fehler;
    lade_anteil_ = 0.0;
    ladeBausteinStand();
    return;
  }
  lade_anteil_ = 1.0;
  bausteine_ = als_karte(wert);
  const QString code = meldung_.value("code").toString();
  if (code == QLatin1String("laufzeit_fehlt") || code == QLatin1String("bausteine")) meldung_.clear();
}

void DiscordBotApp::pruefeSchluessel(const QString& token) {
  const QString schluessel = token.trimmed();
  if (schluessel.isEmpty()) {
    schluessel_stand_ = FEHLER;
    schluessel_fehler_ = fehlerkarte("leer", "");
    Q_EMIT changed();
    Q_EMIT schluesselGeprueft(false);
    return;
  }
  // The key lives only in this job's work, and goes with it.
  const bool los = im_hintergrund(QStringLiteral("schluessel"), [schluessel](BotDienst& d) -> QVariant {
    QVariantMap ergebnis = d.token_pruefen(schluessel);
    if (wahr(ergebnis.value("ok"))) d.token_speichern(schluessel);
    return ergebnis;
  });
  if (!los) return;
  schluessel_stand_ = QStringLiteral("pruefe");
  schluessel_fehler_.clear();
  Q_EMIT changed();
}

void DiscordBotApp::nach_schluessel(const QVariant& wert, const QVariantMap& fehler) {
  const QVariantMap ergebnis = als_karte(wert);
  if (!fehler.isEmpty() || !wahr(ergebnis.value("ok"))) {
    const QVariantMap& x = fehler.isEmpty() ? ergebnis : fehler;
    const QString code = text_von(x.value("code"));
    schluessel_stand_ = FEHLER;
    schluessel_fehler_ = {{"code", code.isEmpty() ? QStringLiteral("unbekannt") : code},
                          {"text", text_von(x.value("text"))}};
    Q_EMIT schluesselGeprueft(false);
    return;
  }
  schluessel_stand_ = QStringLiteral("ok");
  schluessel_fehler_.clear();
  schluessel_da_ = true;
  bot_ = identitaet(ergebnis);
  if (meldung_.value("code").toString() == QLatin1String("token_fehlt")) meldung_.clear();
  Q_EMIT schluesselGeprueft(true);
}

void DiscordBotApp::nach_bot_info(const QVariant& wert, const QVariantMap& fehler) {
  const QVariantMap ergebnis = als_karte(wert);
  QString code;
  if (!fehler.isEmpty()) {
    code = text_von(fehler.value("code"));
  } else if (!wahr(ergebnis.value("ok"))) {
    code = text_von(ergebnis.value("code"));
  }
  if (code == QLatin1String("ungueltig")) {
    schluessel_abgelehnt();
    return;
  }
  if (!fehler.isEmpty() || !wahr(ergebnis.value("ok"))) return;
  bot_ = identitaet(ergebnis);
}

void DiscordBotApp::schluessel_abgelehnt() {
  schluessel_stand_ = FEHLER;
  schluessel_fehler_ = fehlerkarte("ungueltig", "");
  bot_.clear();
}

void DiscordBotApp::vergissSchluessel() {
  schluessel_stand_.clear();
  schluessel_fehler_.clear();
  schluessel_da_ = false;
  bot_.clear();
  im_hintergrund(QStringLiteral("loeschen"), [](BotDienst& d) -> QVariant {
    d.token_loeschen();
    return {};
  });
  Q_EMIT changed();
}

void DiscordBotApp::oeffne(const QString& url) {
  const bool erlaubt = std::any_of(ERLAUBT.begin(), ERLAUBT.end(),
                                   [&](const char* p) { return url.startsWith(QLatin1String(p), Qt::CaseSensitive); });
  bool offen = false;
  if (erlaubt) {
    try {
      offen = oeffne_url_(url);
    } catch (...) {
      offen = false;
    }
  }
  if (!offen) {
    melde(fehlerkarte("link", ""), QStringLiteral("link"));
    Q_EMIT changed();
  }
}

void DiscordBotApp::oeffneEntwicklerseite() { oeffne(QString::fromLatin1(ENTWICKLERSEITE)); }

void DiscordBotApp::einladen() {
  im_hintergrund(QStringLiteral("einladen"), [](BotDienst& d) -> QVariant { return d.einladungslink(); });
}

void DiscordBotApp::nach_einladen(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("einladen"));
    return;
  }
  oeffne(wert.typeId() == QMetaType::QString ? wert.toString() : QString());
}

void DiscordBotApp::ladeServer() {
  im_hintergrund(QStringLiteral("server"), [](BotDienst& d) -> QVariant { return d.server(); });
}

void DiscordBotApp::nach_server(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    if (fehler.value("code").toString() == QLatin1String("ungueltig")) schluessel_abgelehnt();
    return;
  }
  server_ = als_liste(wert);
}

void DiscordBotApp::takt_pruefen() {
  const bool server = abfrage_ && offen_ && !closed_;
  const QVariant online = verbindung_.value("online");
  const bool offline = online.typeId() == QMetaType::Bool && !online.toBool();
  const bool kanal = kanal_abfrage_ && offen_ && !closed_ && phase_ == BEREIT && kanaele_.isEmpty() && !offline;
  if (server && !takt_->isActive()) takt_->start();
  if (!server && takt_->isActive()) takt_->stop();
  if (kanal && !kanal_takt_->isActive()) kanal_takt_->start();
  if (!kanal && kanal_takt_->isActive()) kanal_takt_->stop();
}

void DiscordBotApp::setServerAbfrage(bool an) {
  if (an == abfrage_) return;
  abfrage_ = an;
  takt_pruefen();
  if (an && offen_) ladeServer();
  Q_EMIT changed();
}

void DiscordBotApp::takt_schlag() {
  if (abfrage_ && offen_ && !closed_) ladeServer();
}

// ---- live view ---------------------------------------------------------------

BotDienst::Melder DiscordBotApp::melder() const {
  return [post = post_](const QVariantMap& stand) {
    post->schicke([stand](DiscordBotApp& a) { a.auf_meldung(stand); });
  };
}

void DiscordBotApp::starten() {
  if (phase_ == STARTET || phase_ == BEREIT || closed_) return;
  phase_ = STARTET;
  zustand_ = STARTET;
  phasen_schritt_.clear();
  phasen_schritte_.clear();
  meldung_.clear();
  lauf_ki_ = std::pair{feld(einstellungen_, "ki"), feld(einstellungen_, "modus")};
  schreibe({{"eingerichtet", true}});
  Q_EMIT changed();
  im_hintergrund(QStringLiteral("starten"), [melden = melder()](BotDienst& d) -> QVariant {
    d.starten(melden);
    return {};
  });
}

void DiscordBotApp::auf_meldung(const QVariantMap& stand) {
  if (closed_) return;
  const QString phase = text_von(stand.value("phase"));
  const QString schritt = text_von(stand.value("schritt"));
  if (!schritt.isEmpty() && phase == STARTET) {
    phasen_schritt_ = schritt;
    if (phasen_schritte_.isEmpty() || phasen_schritte_.constLast().toString() != schritt) phasen_schritte_ << schritt;
  }
  if (phase == STARTET) {
    phase_ = zustand_ = STARTET;
  } else if (phase == BEREIT) {
    phase_ = zustand_ = BEREIT;
    phasen_schritt_ = schritt;
    nach_bereit();
  } else if (phase == FEHLER) {
    phase_ = zustand_ = FEHLER;
    const QString code = text_von(stand.value("code"));
    if (code == QLatin1String("discord_anmeldung")) schluessel_abgelehnt();
    melde({{"code", code.isEmpty() ? QStringLiteral("start") : code}, {"text", text_von(stand.value("fehler"))}},
          QStringLiteral("starten"));
  } else if (phase == AUS) {
    phase_ = zustand_ = AUS;
    verbindung_.clear();
    kanaele_.clear();
  }
  if (phase != BEREIT) zurueck_->stop();
  takt_pruefen();
  Q_EMIT changed();
}

void DiscordBotApp::nach_bereit() {
  ladeKanaele();
  ladeStatus();
  if (ereignisse_an_) return;
  ereignisse_an_ = true;
  auto post = post_;
  im_hintergrund(QStringLiteral("ereignisse"), [post](BotDienst& d) -> QVariant {
    d.ereignisse([post](const QVariantMap& e) {
      post->schicke([e](DiscordBotApp& a) { a.auf_ereignis(e); });
    });
    return {};
  });
}

void DiscordBotApp::nach_starten(const QVariant&, const QVariantMap& fehler) {
  if (fehler.isEmpty()) return;
  phase_ = zustand_ = FEHLER;
  melde(fehler, QStringLiteral("starten"));
}

void DiscordBotApp::nach_ereignisse(const QVariant&, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) ereignisse_an_ = false;
}

void DiscordBotApp::stoppen() {
  zurueck_->stop();
  im_hintergrund(QStringLiteral("stoppen"), [](BotDienst& d) -> QVariant {
    d.stoppen();
    return {};
  });
}

void DiscordBotApp::nach_stoppen(const QVariant&, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("stoppen"));
    return;
  }
  phase_ = zustand_ = AUS;
  phasen_schritt_.clear();
  phasen_schritte_.clear();
  verbindung_.clear();
  kanaele_.clear();
  ereignisse_an_ = false;
}

void DiscordBotApp::ladeKanaele() {
  im_hintergrund(QStringLiteral("kanaele"), [](BotDienst& d) -> QVariant { return d.kanaele(); });
}

void DiscordBotApp::nach_kanaele(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("kanaele"));
    return;
  }
  kanaele_ = als_liste(wert);
}

void DiscordBotApp::ladeStatus() {
  im_hintergrund(QStringLiteral("status"), [](BotDienst& d) -> QVariant { return d.status(); });
}

void DiscordBotApp::nach_status(const QVariant& wert, const QVariantMap& fehler) {
  if (fehler.isEmpty()) setze_verbindung(als_karte(wert));
}

void DiscordBotApp::beitreten(const QString& guild_id, const QString& channel_id) {
  if (guild_id.isEmpty() || channel_id.isEmpty()) return;
  im_hintergrund(QStringLiteral("beitreten"), [guild_id, channel_id](BotDienst& d) -> QVariant {
    d.beitreten(guild_id, channel_id);
    return d.status();
  });
}

void DiscordBotApp::nach_beitreten(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("beitreten"));
    return;
  }
  setze_verbindung(als_karte(wert));
  const QString quelle = meldung_.value("quelle").toString();
  if (quelle == QLatin1String("beitreten") || quelle == QLatin1String("verlassen")) meldung_.clear();
}

void DiscordBotApp::verlassen() {
  im_hintergrund(QStringLiteral("verlassen"), [](BotDienst& d) -> QVariant {
    d.verlassen();
    return d.status();
  });
}

void DiscordBotApp::nach_verlassen(const QVariant& wert, const QVariantMap& fehler) {
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("verlassen"));
    return;
  }
  setze_verbindung(als_karte(wert));
}

void DiscordBotApp::setze_verbindung(const QVariantMap& neu) {
  const bool war_online = wahr(verbindung_.value("online"));
  verbindung_ = neu;
  if (wahr(neu.value("online")) && !war_online && phase_ == BEREIT) ladeKanaele();
  const QVariant fehler = neu.value("error");
  const bool fehler_da = fehler.isValid() && !fehler.isNull() &&
                         !(fehler.typeId() == QMetaType::Bool && !fehler.toBool()) &&
                         !(fehler.typeId() == QMetaType::QString && fehler.toString().isEmpty()) &&
                         !(fehler.typeId() == QMetaType::QVariantMap && fehler.toMap().isEmpty()) &&
                         !(fehler.typeId() == QMetaType::QVariantList && fehler.toList().isEmpty());
  if (fehler_da) {
    QString code = QStringLiteral("status");
    if (fehler.typeId() == QMetaType::QVariantMap) {
      const QString eigen = text_von(fehler.toMap().value("code"));
      if (!eigen.isEmpty()) code = eigen;
    }
    meldung_ = {{"code", code}, {"text", QString()}, {"quelle", QStringLiteral("status")}};
  } else if (neu.contains("error") && meldung_.value("quelle").toString() == QLatin1String("status")) {
    meldung_.clear();
  }
}

void DiscordBotApp::auf_ereignis(const QVariantMap& ereignis) {
  if (closed_) return;
  const QString art = text_von(ereignis.value("art"));
  const QString text = text_von(ereignis.value("text")).trimmed();
  if ((art == QLatin1String("transcript") || art == QLatin1String("answer")) && !text.isEmpty()) {
    const bool vom_bot = art == QLatin1String("answer");
    QString wer;
    if (vom_bot) {
      wer = text_von(einstellungen_.value("name"));
      if (wer.isEmpty()) wer = QStringLiteral("Quorvel");
    } else {
      wer = text_von(ereignis.value("userName"));
    }
    verlauf_.append(QVariantMap{{"bot", vom_bot},
                                {"wer", wer},
                                {"text", text},
                                {"zeit", QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"))}});
    while (verlauf_.size() > VERLAUF_MAX) verlauf_.removeFirst();
    Q_EMIT verlaufChanged();
    return;
  }
  if (art != QLatin1String("status")) return;
  QString roh = text_von(ereignis.value("state"));
  if (roh.isEmpty()) roh = text_von(ereignis.value("zustand"));
  const QString ring = ring_zustand(roh);
  if (!ring.isEmpty() && phase_ == BEREIT) {
    setze_zustand(ring);
    if (ring == BEREIT) {
      zurueck_->stop();
    } else {
      zurueck_->start();
    }
  }
  QVariantMap felder = ereignis;
  for (const char* k : {"art", "zustand", "state"}) felder.remove(k);
  if (felder.isEmpty()) return;
  QVariantMap neu = verbindung_;
  for (auto it = felder.constBegin(); it != felder.constEnd(); ++it) neu.insert(it.key(), *it);
  setze_verbindung(neu);
  takt_pruefen();
  Q_EMIT changed();
}

void DiscordBotApp::setze_zustand(const QString& zustand) {
  if (zustand == zustand_) return;
  zustand_ = zustand;
  Q_EMIT changed();
}

void DiscordBotApp::zurueck_auf_bereit() {
  if (phase_ == BEREIT) setze_zustand(BEREIT);
}

void DiscordBotApp::setKanalAbfrage(bool an) {
  if (an == kanal_abfrage_) return;
  kanal_abfrage_ = an;
  takt_pruefen();
  Q_EMIT changed();
}

void DiscordBotApp::kanal_takt_schlag() {
  takt_pruefen();
  if (kanal_takt_->isActive()) ladeKanaele();
}

void DiscordBotApp::leereVerlauf() {
  if (verlauf_.isEmpty()) return;
  verlauf_.clear();
  Q_EMIT verlaufChanged();
}

void DiscordBotApp::meldungWeg() {
  if (meldung_.isEmpty()) return;
  meldung_.clear();
  Q_EMIT changed();
}

// ---- settings, AI choice, restart, memory ----------------------------------------

void DiscordBotApp::setzeEinstellungen(const QVariant& teil_roh) {
  const QVariantMap teil = als_karte(teil_roh);
  if (teil.isEmpty() || closed_) return;
  const QVariantMap alt = einstellungen_;
  QVariantMap vorher;
  for (auto it = teil.constBegin(); it != teil.constEnd(); ++it) {
    vorher.insert(it.key(), feld(alt, it.key()));
    einstellungen_.insert(it.key(), *it);
  }
  einstellung_fehler_.clear();
  Q_EMIT changed();
  const QString name = laufname("einstellungen:");
  einst_teile_[name] = {teil, vorher};
  const bool los = im_hintergrund(name, [teil](BotDienst& d) -> QVariant { return d.einstellungen_setzen(teil); });
  if (!los) einst_teile_.erase(name);
}

void DiscordBotApp::nach_einstellungen(const QString& auftrag, const QVariant& wert, const QVariantMap& fehler) {
  QVariantMap teil, vorher;
  if (auto it = einst_teile_.find(auftrag); it != einst_teile_.end()) {
    teil = it->second.first;
    vorher = it->second.second;
    einst_teile_.erase(it);
  }
  if (!fehler.isEmpty()) {
    for (auto it = vorher.constBegin(); it != vorher.constEnd(); ++it) {
      if (!gleich(feld(einstellungen_, it.key()), feld(teil, it.key()))) continue;
      if (!it->isValid() || it->isNull()) {
        einstellungen_.remove(it.key());
      } else {
        einstellungen_.insert(it.key(), *it);
      }
    }
    QVariantMap karte = fehler;
    QStringList felder = teil.keys();
    felder.sort();
    karte.insert("felder", felder);
    einstellung_fehler_ = karte;
    return;
  }
  const QVariantMap neu = als_karte(wert);
  const bool andere = std::any_of(einst_teile_.begin(), einst_teile_.end(), [this](const auto& e) {
    return auftraege_->laeuft(e.first);
  });
  if (andere) {
    for (auto it = teil.constBegin(); it != teil.constEnd(); ++it) {
      if (neu.contains(it.key())) einstellungen_.insert(it.key(), neu.value(it.key()));
    }
  } else if (!neu.isEmpty()) {
    einstellungen_ = neu;
  }
  if (teil.contains("ki")) {
    ladeBausteinStand();
    ladeKiAngebot();
  }
}

void DiscordBotApp::ladeKiAngebot() {
  im_hintergrund(QStringLiteral("ki_angebot"), [](BotDienst& d) -> QVariant { return d.ki_angebot(); });
}

void DiscordBotApp::nach_ki_angebot(const QVariant& wert, const QVariantMap& fehler) {
  if (fehler.isEmpty()) ki_angebot_ = als_karte(wert);
}

void DiscordBotApp::waehleKi(const QVariant& wahl_roh) {
  const QVariantMap wahl = als_karte(wahl_roh);
  const auto nimm = [&](const char* k) {
    const QVariant v = wahl.value(k);
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::Bool && !v.toBool()) return QString();
    return v.toString();
  };
  QString art = nimm("art");
  if (art.isEmpty()) art = QStringLiteral("stufe");
  const QVariantMap ki{{"art", art}, {"stufe", nimm("stufe")}, {"pfad", nimm("pfad")}, {"ollama", nimm("ollama")},
                       {"anzeige", nimm("anzeige")}};
  setzeEinstellungen(QVariantMap{{"ki", ki}});
}

QString DiscordBotApp::dateiFehler(const QVariant& pfad) {
  try {
    return QString::fromStdString(dienst::DiscordBotDienst::datei_pruefen(text_von(pfad).toStdString()));
  } catch (...) {
    return QStringLiteral("Diese Datei lässt sich nicht prüfen.");
  }
}

void DiscordBotApp::neuStarten() {
  if (phase_ != BEREIT && phase_ != FEHLER) return;
  zurueck_->stop();
  im_hintergrund(QStringLiteral("neustart"), [](BotDienst& d) -> QVariant {
    d.stoppen();
    return true;
  });
}

void DiscordBotApp::nach_neustart(const QVariant&, const QVariantMap& fehler) {
  phase_ = zustand_ = AUS;
  verbindung_.clear();
  kanaele_.clear();
  ereignisse_an_ = false;
  if (!fehler.isEmpty()) {
    melde(fehler, QStringLiteral("stoppen"));
    return;
  }
  starten();
}

void DiscordBotApp::ladeGedaechtnis() {
  im_hintergrund(QStringLiteral("gedaechtnis"), [](BotDienst& d) -> QVariant { return d.gedaechtnis(); });
}

void DiscordBotApp::nach_gedaechtnis(const QVariant& wert, const QVariantMap& fehler) {
  gedaechtnis_fehler_ = fehler;
  if (fehler.isEmpty()) gedaechtnis_ = als_liste(wert);
}

void DiscordBotApp::loescheErinnerung(const QVariant& eintrag) {
  bool ok = false;
  const qint64 id = eintrag.toLongLong(&ok);
  if (!ok) return;
  loesche(id);
}

void DiscordBotApp::loescheGedaechtnis() { loesche(std::nullopt); }

void DiscordBotApp::loesche(std::optional<qint64> eintrag) {
  const bool los = im_hintergrund(laufname("gedaechtnis_loeschen:"), [eintrag](BotDienst& d) -> QVariant {
    d.gedaechtnis_loeschen(eintrag);
    return d.gedaechtnis();
  });
  if (!los) return;
  if (eintrag) {
    QVariantList rest;
    for (const auto& e : gedaechtnis_) {
      if (e.toMap().value("id").toLongLong() != *eintrag) rest << e;
    }
    gedaechtnis_ = rest;
  } else {
    gedaechtnis_.clear();
  }
  Q_EMIT changed();
}

void DiscordBotApp::nach_gedaechtnis_loeschen(const QVariant& wert, const QVariantMap& fehler) {
  nach_gedaechtnis(wert, fehler);
  if (!fehler.isEmpty()) ladeGedaechtnis();
}

}  // namespace quorvel::discord_bot::bruecke
