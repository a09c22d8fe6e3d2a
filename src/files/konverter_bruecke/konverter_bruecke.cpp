#include "files/konverter_bruecke/konverter_bruecke.h"

#include <QCoreApplication>

#include <typeinfo>

#include "files/konverter/fehler.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/konverter_bruecke/zustand.h"

namespace quorvel::konverter_bruecke {

logging::Channel& log() { return logging::get("quorvel.konverter"); }

void log_fehler(std::string_view meldung, const std::exception_ptr& fehler) {
  std::string art = "unbekannt";
  try {
    if (fehler) std::rethrow_exception(fehler);
  } catch (const konverter::fehler::KonverterFehler& e) {
    art = e.code;
  } catch (const std::exception& e) {
    art = typeid(e).name();
  } catch (...) {
  }
  log().log(logging::Level::Error, std::string(meldung), art);
}

Nachbarn& nachbarn() {
  static Nachbarn n;
  return n;
}

namespace {

// Ends the queue within `warten` seconds and keeps it for the rest of the
// process: destroying it joins its worker, which a conversion that ignores
// its cancel would hold for as long as it runs.
void beenden_und_behalten(std::shared_ptr<konverter::warteschlange::Warteschlange> wq, double warten) {
  wq->beenden(warten);
  static std::mutex m;
  static auto* behalten = new std::vector<std::shared_ptr<konverter::warteschlange::Warteschlange>>();
  std::lock_guard l(m);
  behalten->push_back(std::move(wq));
}

void abschrift_anbinden(QObject* backend) {
  try {
    auto& n = nachbarn();
    if (!n.abschrift_registriere_alle) throw std::logic_error("Abschrift fehlt");
    n.abschrift_registriere_alle();
    if (backend != nullptr && n.abschrift_verbinde) n.abschrift_verbinde(*backend);
  } catch (...) {
    log_fehler("Konverter: Abschrift nicht angebunden", std::current_exception());
  }
}

}  // namespace

KonverterBruecke::KonverterBruecke(QObject* backend, config::Einstellungen* config, Zugaenge zugaenge,
                                   QObject* parent)
    : QObject(parent), z_(std::make_unique<Zustand>()) {
  z_->config = config;
  z_->zugaenge = std::move(zugaenge);
  z_->relais->ziel = this;
  abschrift_anbinden(backend);
  // The kind is derived from the target, so the target is read first.
  z_->voreinstellung = lies_voreinstellung();
  z_->stufe = lies_stufe();
  z_->art = lies_art();
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &KonverterBruecke::schliessen);
  }
}

KonverterBruecke::~KonverterBruecke() {
  {
    std::lock_guard l(z_->relais->m);
    z_->relais->ziel = nullptr;
  }
  messung_beenden();
  std::shared_ptr<konverter::warteschlange::Warteschlange> wq;
  {
    std::lock_guard l(z_->lock);
    wq = std::move(z_->wq);
  }
  if (wq) beenden_und_behalten(std::move(wq), 5.0);
}

std::shared_ptr<konverter::warteschlange::Warteschlange> KonverterBruecke::warteschlange() {
  std::lock_guard l(z_->lock);
  if (!z_->wq) {
    // The worker may outlive this object: it reaches the bridge only
    // through the relay, and each event is handled on the interface thread.
    auto relais = z_->relais;
    z_->wq = std::make_shared<konverter::warteschlange::Warteschlange>(
        [relais](const konverter::warteschlange::Ereignis& e) {
          std::lock_guard l(relais->m);
          if (relais->ziel == nullptr) return;
          auto kopie = std::make_shared<const konverter::warteschlange::Ereignis>(e);
          KonverterBruecke* ziel = relais->ziel;
          QMetaObject::invokeMethod(ziel, [ziel, kopie] { ziel->behandle(*kopie); }, Qt::QueuedConnection);
        },
        z_->zugaenge.umwandler);
  }
  return z_->wq;
}

bool KonverterBruecke::geschlossen() const {
  std::lock_guard l(z_->lock);
  return z_->geschlossen;
}

void KonverterBruecke::schliessen() {
  std::shared_ptr<konverter::warteschlange::Warteschlange> wq;
  {
    std::lock_guard l(z_->lock);
    z_->geschlossen = true;
    wq = std::move(z_->wq);
  }
  messung_beenden();
  if (wq) {
    try {
      beenden_und_behalten(std::move(wq), 5.0);
    } catch (...) {
      log_fehler("Konverter: Beenden", std::current_exception());
    }
  }
  try {
    auto& n = nachbarn();
    if (!n.abschrift_entferne_alle) throw std::logic_error("Abschrift fehlt");
    n.abschrift_entferne_alle();
  } catch (...) {
    log_fehler("Konverter: Abschrift-Ziele nicht abgemeldet", std::current_exception());
  }
}

nlohmann::ordered_json KonverterBruecke::cfg(const std::string& key, const nlohmann::ordered_json& vorgabe) const {
  if (z_->config == nullptr) return vorgabe;
  try {
    return z_->config->get(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

void KonverterBruecke::cfg_set(const std::string& key, const nlohmann::ordered_json& wert) {
  if (z_->config == nullptr) return;
  try {
    z_->config->set(key, wert);
    if (const auto code = z_->config->save()) throw std::system_error(code);
  } catch (...) {
    log_fehler("Konverter: Einstellung nicht gespeichert", std::current_exception());
  }
}

std::optional<Akte> KonverterBruecke::akte(const QString& auftrag_id) const {
  std::lock_guard l(z_->lock);
  const auto it = z_->akten.find(auftrag_id.toStdString());
  if (it == z_->akten.end()) return std::nullopt;
  return it->second;
}

KonverterBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config) {
  if (auto* da = qobject_cast<KonverterBruecke*>(backend.property("konverter_bruecke").value<QObject*>())) return da;
  try {
    auto& n = nachbarn();
    if (!n.sprecher_registriere) throw std::logic_error("Sprecher fehlt");
    n.sprecher_registriere();
  } catch (...) {
    log_fehler("Sprecher-Ziel nicht angemeldet", std::current_exception());
  }
  auto* neu = new KonverterBruecke(&backend, config, {}, &backend);
  backend.setProperty("konverter_bruecke", QVariant::fromValue<QObject*>(neu));
  return neu;
}

QVariantMap satz_map(const konverter::texte::T& satz) {
  const auto d = konverter::texte::als_dict(satz);
  QVariantMap p;
  for (const auto& [name, wert] : d.at("p").items()) {
    p.insert(QString::fromStdString(name),
             QString::fromStdString(wert.is_string() ? wert.get<std::string>() : wert.dump()));
  }
  return {{"k", QString::fromStdString(d.at("k").get<std::string>())}, {"p", p}};
}

std::string ui_text(const std::string& schluessel, const std::string& deutsch) {
  try {
    const auto& n = nachbarn();
    if (n.hat && n.t && n.hat(schluessel)) return n.t(schluessel);
  } catch (...) {
  }
  return deutsch;
}

std::string ui_sprache() {
  try {
    if (nachbarn().sprache) return nachbarn().sprache();
  } catch (...) {
  }
  return {};
}

}  // namespace quorvel::konverter_bruecke
