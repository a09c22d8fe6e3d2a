#include "files/abschrift_weiter/qt/bruecke.h"

#include "ai/ki_types.h"
#include "ai/qt/meine_ki.h"
#include "core/cancel_event.h"
#include "core/logging.h"
#include "core/path_key.h"
#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/konverter_ziele/konverter_ziele.h"
#include "files/abschrift_weiter/sprachen.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSValue>
#include <QThread>

#include <array>
#include <map>
#include <set>
#include <thread>

namespace quorvel::abschrift_weiter::bruecke {

namespace {

logging::Channel& kanal() { return logging::get("abschrift_weiter.dienst"); }

using Zugang = std::shared_ptr<const dienst::KiZugang>;

// The short marker of an AI: another kind or name is another AI; a context
// window that became known later is not.
std::optional<std::pair<std::string, std::string>> kurz(const Zugang& z) {
  if (!z) return std::nullopt;
  return std::make_pair(z->art, z->name);
}
std::optional<std::tuple<std::string, std::string, std::optional<long long>>> voll(const Zugang& z) {
  if (!z) return std::nullopt;
  return std::make_tuple(z->art, z->name, z->kontext);
}

const std::array<std::pair<const char*, const char*>, 17>& bez_schluessel() {
  static const std::array<std::pair<const char*, const char*>, 17> t = {{
      {"ueberschrift_kurz", "weiter.bez.ueberschrift_kurz"},
      {"ueberschrift_aufgaben", "weiter.bez.ueberschrift_aufgaben"},
      {"ueberschrift_kapitel", "weiter.bez.ueberschrift_kapitel"},
      {"ueberschrift_uebersetzt", "weiter.bez.ueberschrift_uebersetzt"},
      {"ueberschrift_sauber", "weiter.bez.ueberschrift_sauber"},
      {"ueberschrift_antwort", "weiter.bez.ueberschrift_antwort"},
      {"betreff", "weiter.bez.betreff"},
      {"du", "sitzung.text.du"},
      {"andere", "sitzung.text.andere"},
      {"sprecher", "weiter.bez.sprecher"},
      {"stamm_kurz", "weiter.bez.stamm_kurz"},
      {"stamm_aufgaben", "weiter.bez.stamm_aufgaben"},
      {"stamm_kapitel", "weiter.bez.stamm_kapitel"},
      {"stamm_uebersetzt", "weiter.bez.stamm_uebersetzt"},
      {"stamm_sauber", "weiter.bez.stamm_sauber"},
      {"stamm_antwort", "weiter.bez.stamm_antwort"},
      {"stamm_text", "weiter.bez.stamm_text"},
  }};
  return t;
}

std::string s(const QString& q) { return q.toStdString(); }
QString q(const std::string& t) { return QString::fromStdString(t); }

}  // namespace

// What workers share with the bridge: the snapshot, the waits for the
// interface thread and the translator. Outlives the bridge while a worker
// holds it; once `lebt` is false nothing reaches the gone object.
struct WeiterBruecke::Innen {
  std::atomic<std::shared_ptr<const dienst::KiZugang>> ki;
  std::recursive_mutex m;  // held while a worker posts to the bridge and while it dies
  bool lebt = true;
  QPointer<WeiterBruecke> bruecke;
  QThread* faden = nullptr;
  std::chrono::milliseconds warte_grenze{3000};
  bool auf_faden() const { return QThread::currentThread() == faden; }

  struct Warte {
    core::CancelEvent fertig;
    std::atomic<bool> ok{false};
  };
  std::mutex warte_m;
  std::map<long long, std::shared_ptr<Warte>> warten;
  long long naechste = 0;

  std::mutex uebersetzer_m;
  bool uebersetzer_versucht = false;
  std::shared_ptr<dienst::LokalUebersetzer> uebersetzer;

  std::pair<long long, std::shared_ptr<Warte>> neue_warte() {
    std::lock_guard l(warte_m);
    auto w = std::make_shared<Warte>();
    warten[++naechste] = w;
    return {naechste, w};
  }
  std::shared_ptr<Warte> warte(long long nr, bool entfernen) {
    std::lock_guard l(warte_m);
    auto it = warten.find(nr);
    if (it == warten.end()) return nullptr;
    auto w = it->second;
    if (entfernen) warten.erase(it);
    return w;
  }
  // Runs `f` with the bridge when it is still there.
  bool mit_bruecke(const std::function<void(WeiterBruecke&)>& f) {
    std::lock_guard l(m);
    if (!lebt || !bruecke) return false;
    f(*bruecke);
    return true;
  }
};

// A translator that one job's closing never frees under another: the models
// stay loaded while any translation runs, and closing waits for it.
class GeteilterUebersetzer : public dienst::LokalUebersetzer {
 public:
  explicit GeteilterUebersetzer(std::shared_ptr<dienst::LokalUebersetzer> u) : u_(std::move(u)) {}
  bool vorhanden(const std::string& von, const std::string& nach) override {
    std::lock_guard l(m_);
    return u_->vorhanden(von, nach);
  }
  std::vector<std::string> uebersetze(const std::vector<std::string>& t, const std::string& von,
                                      const std::string& nach) override {
    std::lock_guard l(m_);
    return u_->uebersetze(t, von, nach);
  }
  void schliessen() override {
    std::lock_guard l(m_);
    u_->schliessen();
  }

 private:
  std::recursive_mutex m_;
  std::shared_ptr<dienst::LokalUebersetzer> u_;
};

namespace {

// The service's AI provider, from any thread: on the interface thread a
// fresh read; from a worker a queued request and a bounded wait, then
// whatever snapshot there is.
Zugang ki_von(WeiterBruecke::Innen& innen) {
  if (innen.auf_faden()) {
    innen.mit_bruecke([](WeiterBruecke& b) { b.aktualisiere(); });
    return innen.ki.load();
  }
  auto [nr, w] = innen.neue_warte();
  const bool gesendet = innen.mit_bruecke([nr = nr](WeiterBruecke& b) { Q_EMIT b.frischeAnfrage(QVariant(nr)); });
  if (gesendet) w->fertig.wait_for(innen.warte_grenze);
  innen.warte(nr, true);
  return innen.ki.load();
}

// The clipboard lives on the interface thread; a worker asks there and
// waits a bounded time, answering false when it did not happen in time.
bool kopiere_von(WeiterBruecke::Innen& innen, const std::string& text) {
  auto [nr, w] = innen.neue_warte();
  bool gesendet;
  if (innen.auf_faden()) {
    gesendet = innen.mit_bruecke([&, nr = nr](WeiterBruecke& b) { b.setze_zwischenablage_jetzt(q(text), nr); });
  } else {
    gesendet = innen.mit_bruecke([&, nr = nr](WeiterBruecke& b) { Q_EMIT b.inZwischenablage(q(text), QVariant(nr)); });
    if (gesendet) w->fertig.wait_for(innen.warte_grenze);
  }
  innen.warte(nr, true);
  return gesendet && w->ok.load();
}

Json bez_von(const std::function<std::string(const std::string&)>& tr) {
  Json aus = Json::object();
  if (!tr) return aus;
  for (const auto& [label, key] : bez_schluessel()) {
    try {
      const std::string t = tr(key);
      if (!t.empty() && t != key) aus[label] = t;
    } catch (...) {
    }
  }
  return aus;
}

}  // namespace

WeiterBruecke::WeiterBruecke(Anschluss anschluss, BrueckenOptionen optionen, QObject* parent)
    : QObject(parent), a_(std::move(anschluss)), o_(std::move(optionen)), innen_(std::make_shared<Innen>()) {
  innen_->bruecke = this;
  innen_->faden = thread();
  innen_->warte_grenze = o_.warte;
  auto ablaeufe = o_.ablaeufe;
  if (!ablaeufe) {
    if (a_.cfg && a_.cfg_set) {
      ablaeufe = std::make_shared<ablaeufe::AblaufSpeicher>(
          [a = a_] { return a.cfg(ablaeufe::CONFIG_SCHLUESSEL, Json::array()); },
          [a = a_](const Json& liste) {
            a.cfg_set(ablaeufe::CONFIG_SCHLUESSEL, liste);
            if (a.cfg_save && !a.cfg_save()) throw std::runtime_error("speichern");
          });
    } else {
      auto speicher = std::make_shared<std::pair<std::mutex, Json>>();
      speicher->second = Json::array();
      ablaeufe = std::make_shared<ablaeufe::AblaufSpeicher>(
          [speicher] {
            std::lock_guard l(speicher->first);
            return speicher->second;
          },
          [speicher](const Json& liste) {
            std::lock_guard l(speicher->first);
            speicher->second = liste;
          });
    }
  }
  dienst::DienstOptionen d;
  d.ki = [innen = innen_, fest = o_.ki]() -> Zugang { return fest ? fest : ki_von(*innen); };
  d.uebersetzer = [innen = innen_, fest = o_.uebersetzer, machen = a_.uebersetzer_machen]()
      -> std::shared_ptr<dienst::LokalUebersetzer> {
    if (fest) return fest;
    std::lock_guard l(innen->uebersetzer_m);
    if (!innen->uebersetzer_versucht) {
      innen->uebersetzer_versucht = true;
      try {
        if (machen) {
          if (auto u = machen()) innen->uebersetzer = std::make_shared<GeteilterUebersetzer>(u);
        }
      } catch (...) {
        innen->uebersetzer = nullptr;
      }
    }
    return innen->uebersetzer;
  };
  d.sprache = [fest = o_.sprache, cfg = a_.cfg]() -> std::string {
    if (!fest.empty()) return fest;
    try {
      const Json w = cfg ? cfg("language", "de") : Json("de");
      const std::string t = w.is_string() ? w.get<std::string>() : "";
      return t.empty() ? "de" : t;
    } catch (...) {
      return "de";
    }
  };
  d.bez = [tr = a_.tr] { return bez_von(tr); };
  d.zwischenablage = [innen = innen_, fest = o_.zwischenablage](const std::string& t) {
    return fest ? fest(t) : kopiere_von(*innen, t);
  };
  d.ersatz_ordner = [e = a_.export_ersatz]() -> std::optional<fs::path> {
    try {
      return e ? e() : std::nullopt;
    } catch (...) {
      return std::nullopt;
    }
  };
  d.ablaeufe = ablaeufe;
  d.ereignis = [innen = innen_](const std::string& was, const std::string& ordner, const std::string& art,
                                const std::string& variante, const Json& wert) {
    innen->mit_bruecke([&](WeiterBruecke& b) {
      Q_EMIT b.vomFaden(q(was), q(ordner), q(art), q(variante),
                        wert.is_string() ? QVariant(q(wert.get<std::string>())) : QVariant());
    });
  };
  d.stueck_zeichen = o_.stueck_zeichen;
  if (o_.anpassen) o_.anpassen(d);
  dienst_.store(dienst::Dienst::neu(std::move(d)));
  connect(this, &WeiterBruecke::vomFaden, this, &WeiterBruecke::zurueck, Qt::AutoConnection);
  connect(this, &WeiterBruecke::inZwischenablage, this, &WeiterBruecke::setzeZwischenablage, Qt::QueuedConnection);
  connect(this, &WeiterBruecke::frischeAnfrage, this, &WeiterBruecke::frische, Qt::QueuedConnection);
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (auto d = dienst_.load()) d->abbrechen();
    });
  }
  aktualisiere();
  try {
    konverter_ziele::registriere_alle(dienst_.load());
  } catch (...) {
    kanal().debug("weiter: Umwandler-Ziele nicht angemeldet");
  }
}

WeiterBruecke::~WeiterBruecke() {
  {
    std::lock_guard l(innen_->m);
    innen_->lebt = false;
  }
  // The service goes first: its workers end (within the bound) before the
  // object they report to, and the converter targets forget it.
  if (auto d = dienst_.exchange(nullptr)) {
    try {
      konverter_ziele::vergiss_dienst(d.get());
    } catch (...) {
    }
    d->beenden();
  }
}


bool WeiterBruecke::verfuegbar() const { return innen_->ki.load() != nullptr; }

Zugang WeiterBruecke::innen_ki() const { return innen_->ki.load(); }

bool WeiterBruecke::laeuft() const {
  auto d = dienst_.load();
  return d && d->laeuft();
}

void WeiterBruecke::aktualisiere() {
  const Zugang vorher = innen_->ki.load();
  Zugang neu = o_.ki ? o_.ki : lese_ki();
  innen_->ki.store(neu);
  if (vorher && kurz(neu) != kurz(vorher)) {
    if (auto d = dienst_.load()) d->abbrechen();
  }
  if (voll(neu) != voll(vorher)) Q_EMIT geaendert();
}

void WeiterBruecke::frische(const QVariant& fertig) {
  try {
    aktualisiere();
  } catch (...) {
  }
  if (auto w = innen_->warte(fertig.toLongLong(), false)) w->fertig.set();
}

Zugang WeiterBruecke::lese_ki() {
  try {
    meine_ki::MeineKi* ki = a_.meine_ki ? a_.meine_ki() : nullptr;
    if (ki && !ki_signal_verbunden_) {
      connect(ki, &meine_ki::MeineKi::changed, this, &WeiterBruecke::aktualisiere);
      ki_signal_verbunden_ = true;
    }
    if (!ki || ki->zugang() != "ok") return nullptr;
    const std::string quelle = ki->aktiv(), modell = ki->modell();
    const auto leer = [](const std::string& t) { return t.find_first_not_of(" \t\r\n") == std::string::npos; };
    if (leer(quelle) || leer(modell)) return nullptr;
    if (quelle == "openai") {
      const Json v = ki->values();
      // The user's consent to sending text to the cloud, literally true, and a key.
      if (!v.is_object() || !v.contains("cloud_allowed") || v["cloud_allowed"] != true || !ki->has_key()) return nullptr;
    }
    const std::string konto = a_.konto ? a_.konto() : "";
    if (konto.empty()) return nullptr;
    auto z = std::make_shared<dienst::KiZugang>();
    const Json f = ki->faehig();
    if (f.is_object() && f.contains("kontext") && f["kontext"].is_number_integer() && !f["kontext"].is_boolean()) {
      z->kontext = f["kontext"].get<long long>();
    }
    const std::string name = ki->aktiv_name();
    z->name = name.empty() ? quelle : name;
    static const std::set<std::string> LOKAL = {"ollama", "lokal-eigen", "llamacpp", "jan", "lmstudio"};
    std::optional<bool> lokal;
    try {
      if (a_.quelle_lokal) lokal = a_.quelle_lokal(quelle);
    } catch (...) {
    }
    z->art = lokal.value_or(LOKAL.count(quelle) > 0) ? "lokal" : "cloud";
    const auto marke = std::make_pair(z->art, z->name);
    z->baue_frage = [innen = innen_, aufloeser = ki->aufloeser(), quelle, modell, konto,
                     marke](std::shared_ptr<core::CancelEvent> abbruch) {
      return [=](const std::string& auftrag) -> std::string {
        if (abbruch && abbruch->is_set()) throw ki_types::ProviderError("cancelled");
        // A question built for one AI is never sent to another chosen since.
        if (kurz(innen->ki.load()) != std::optional(marke)) throw ki_types::ProviderError("auth");
        auto anbieter = aufloeser(quelle, modell, konto, TOOL_ID);
        if (!anbieter) throw ki_types::ProviderError("internal");
        std::optional<ki_types::Request> anfrage;
        try {
          anfrage.emplace(ki_types::RequestFields{.model = modell,
                                                  .messages = {ki_types::Message("user", auftrag)},
                                                  .max_output_tokens = MAX_AUSGABE_TOKENS});
        } catch (const ki_types::InvalidValue&) {
          throw ki_types::ProviderError("internal");
        }
        std::stop_source halt;
        std::jthread wache([&halt, abbruch](std::stop_token st) {
          while (abbruch && !st.stop_requested()) {
            if (abbruch->wait_for(std::chrono::milliseconds(50))) {
              halt.request_stop();
              return;
            }
          }
        });
        ki_types::Reply antwort = anbieter->generate(*anfrage, halt.get_token(), [](std::string_view) {});
        wache.request_stop();
        wache.join();
        if (abbruch && abbruch->is_set()) throw ki_types::ProviderError("cancelled");
        return antwort.text;
      };
    };
    return z;
  } catch (...) {
    kanal().debug("weiter: Meine KI nicht lesbar");
    return nullptr;
  }
}

void WeiterBruecke::setzeZwischenablage(const QString& text, const QVariant& antwort) {
  setze_zwischenablage_jetzt(text, antwort.toLongLong());
}

void WeiterBruecke::setze_zwischenablage_jetzt(const QString& text, long long nr) {
  auto w = innen_->warte(nr, false);
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui && QGuiApplication::clipboard()) {
    QGuiApplication::clipboard()->setText(text);
    if (w) w->ok = true;
  } else {
    kanal().warning("weiter: Zwischenablage nicht gesetzt");
  }
  if (w) w->fertig.set();
}

void WeiterBruecke::zurueck(const QString& was, const QString& ordner, const QString& art, const QString& variante,
                            const QVariant& wert) {
  // The worker posted this event while holding the lock; taking it here
  // orders the hand-over for the thread checker too, which does not see
  // the lock of Qt's own event queue.
  { std::lock_guard l(innen_->m); }
  if (was == "fertig") {
    Q_EMIT fertig(ordner, art, variante);
  } else if (was == "fehler") {
    const QString code = wert.toString();
    Q_EMIT fehler(ordner, art, code.isEmpty() ? QStringLiteral("internal") : code);
  } else if (was == "ablauf") {
    Q_EMIT ablaufGeaendert(ordner);
  }
  Q_EMIT geaendert();
}

bool WeiterBruecke::ordner_ok(const QString& ordner) const {
  try {
    if (ordner.isEmpty()) return false;
    const fs::path basis = o_.basis && !o_.basis->empty() ? *o_.basis : (a_.basis ? a_.basis() : fs::path());
    if (basis.empty()) return false;
    const fs::path p(s(ordner));
    std::error_code ec;
    // A link could point anywhere: only a real folder directly inside counts.
    if (fs::is_symlink(p, ec) || !fs::is_directory(p, ec)) return false;
    const std::string form = path_key::form(p);
    return fs::path(form).parent_path().string() == path_key::form(basis) && form != path_key::form(basis);
  } catch (...) {
    return false;
  }
}

Json WeiterBruecke::bez() const { return bez_von(a_.tr); }

}  // namespace quorvel::abschrift_weiter::bruecke
