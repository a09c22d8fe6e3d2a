#include <nlohmann/json.hpp>

#include <pthread.h>

#include <chrono>
#include <cmath>

#include "core/ausnahme_text.h"
#include "core/einstellungen.h"
#include "core/logging.h"
#include "core/qr_matrix.h"
#include "phone/bruecke/bruecke.h"
#include "phone/bruecke/kern.h"
#include "phone/bruecke/werte.h"
#include "phone/bruecke/zeilen.h"

// After our own headers: Qt's keyword macros would meet their names.
#include <QTimer>

namespace quorvel::handy::bruecke {
namespace {

// How long the bridge's end waits for workers still in the service or at the
// Windows prompt; those it does not see end keep only shared state alive.
constexpr auto FAEDEN_GRENZE = std::chrono::seconds(2);

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const char* was) {
  log().log(logging::Level::Error, std::string("[handy] Handy-Bruecke: ") + was,
            core::ausnahme_text(std::current_exception()));
}

class QtWecker final : public Wecker {
 public:
  QtWecker(QObject& eltern, std::function<void()> ablauf) : t_(new QTimer(&eltern)) {
    t_->setSingleShot(true);
    QObject::connect(t_, &QTimer::timeout, &eltern, std::move(ablauf));
  }
  void starten(int ms) override { t_->start(ms); }
  void stoppen() override { t_->stop(); }
  bool aktiv() const override { return t_->isActive(); }

 private:
  QTimer* t_;
};

double als_zahl(const QVariant& v, double vorgabe) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok && std::isfinite(d) ? d : vorgabe;
}

double systemuhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

QVariant als_variant(const Json& w) {
  switch (w.type()) {
    case Json::value_t::object: {
      QVariantMap m;
      for (const auto& [k, v] : w.items()) m.insert(QString::fromStdString(k), als_variant(v));
      return m;
    }
    case Json::value_t::array: {
      QVariantList l;
      for (const auto& v : w) l.push_back(als_variant(v));
      return l;
    }
    case Json::value_t::string:
      return QString::fromStdString(w.get<std::string>());
    case Json::value_t::boolean:
      return w.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const long long v = w.get<long long>();
      if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
      return v;
    }
    case Json::value_t::number_float:
      return w.get<double>();
    default:
      return {};
  }
}

QVariantList qr_matrix(const std::string& text) {
  QVariantList zeilen;
  for (const auto& zeile : core::qr::matrix(text, core::qr::Stufe::L)) {
    QVariantList z;
    for (int m : zeile) z.push_back(m);
    zeilen.push_back(z);
  }
  return zeilen;
}

HandyBruecke* bruecke_anhaengen(QObject& backend, config::Einstellungen* config) {
  if (auto* da = qobject_cast<HandyBruecke*>(backend.property("handy_bruecke").value<QObject*>())) return da;
  Optionen o;
  o.config = config;
  auto* neu = new HandyBruecke(&backend, std::move(o));
  backend.setProperty("handy_bruecke", QVariant::fromValue<QObject*>(neu));
  return neu;
}

HandyBruecke::HandyBruecke(QObject* parent, Optionen o)
    : QObject(parent),
      kern_(std::make_shared<Kern>()),
      zwischenablage_(std::move(o.zwischenablage)),
      synchron_(o.synchron),
      uhr_(o.uhr ? std::move(o.uhr) : std::function<double()>(systemuhr)) {
  kern_->lieferant = std::move(o.lieferant);
  kern_->config = o.config;
  kern_->fw = std::move(o.firewall);
  kern_->relais = this;
  bk_ = QVariantMap{{"hinweis", QString()}, {"anbieter", QString()}, {"konto", QString()}, {"verbunden", false}};
  for (const char* weg : CHAT_WEGE) chat_.insert(weg, QVariantMap{{"weg", weg}, {"schritt", AUS}});
  const WeckerFabrik fabrik = o.wecker ? std::move(o.wecker) : WeckerFabrik([](QObject& eltern, std::function<void()> a) {
    return std::unique_ptr<Wecker>(new QtWecker(eltern, std::move(a)));
  });
  ablauf_ = fabrik(*this, [this] { code_abgelaufen(); });
  bk_wache_ = fabrik(*this, [this] { bk_zeit(); });
  arbeit_wache_ = fabrik(*this, [this] { arbeit_zeit(); });
  chat_wache_ = fabrik(*this, [this] { chat_zeit(); });
  connect(this, &HandyBruecke::_melden, this, &HandyBruecke::neu_lesen);
  connect(this, &HandyBruecke::_ergebnis, this, &HandyBruecke::_ergebnis_da);
  connect(this, &HandyBruecke::_bk_ergebnis, this, &HandyBruecke::_bk_fertig);
  connect(this, &HandyBruecke::_chat_ergebnis, this, &HandyBruecke::_chat_fertig);
}

HandyBruecke::~HandyBruecke() {
  {
    std::lock_guard g(kern_->relais_m);
    kern_->relais = nullptr;
  }
  // Every run in flight is outdated from here on.
  kern_->gen.fetch_add(1);
  std::unique_lock l(kern_->faeden_m);
  kern_->faeden_cv.wait_for(l, FAEDEN_GRENZE, [this] { return kern_->laufend == 0; });
  for (auto& f : kern_->faeden) {
    if (f.fertig->load()) {
      f.t.join();
    } else {
      // Still at the prompt or in the service: it holds the shared state
      // only and its result goes nowhere.
      f.t.detach();
    }
  }
}

std::shared_ptr<Dienst> HandyBruecke::dienst_holen(bool anlegen) { return kern_->dienst(anlegen); }

Firewall& HandyBruecke::firewall_holen() { return *kern_->firewall(); }

Json HandyBruecke::cfg(const std::string& key, const Json& vorgabe) const {
  config::Einstellungen* c;
  {
    std::lock_guard g(kern_->m);
    c = kern_->config;
  }
  if (!c) return vorgabe;
  try {
    return c->get(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

void HandyBruecke::cfg_set(const std::string& key, const Json& wert) { kern_->cfg_set(key, wert); }

double HandyBruecke::gesehen_bis() const {
  const Json v = cfg(K_GESEHEN, 0);
  if (v.is_number()) return std::isfinite(v.get<double>()) ? v.get<double>() : 0.0;
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) return als_zahl(QString::fromStdString(v.get<std::string>()), 0.0);
  return 0.0;
}

void HandyBruecke::anbinden(Lieferant lieferant, config::Einstellungen* config) {
  {
    std::lock_guard g(kern_->m);
    kern_->lieferant = std::move(lieferant);
    if (config) kern_->config = config;
  }
  neu_lesen();
}

Lieferant HandyBruecke::lieferant_teilen() const {
  return [kern = kern_](bool anlegen) { return kern->dienst(anlegen); };
}

void HandyBruecke::aenderung_melden() { Q_EMIT _melden(); }

QString HandyBruecke::briefkastenHinweis() const { return bk_.value("hinweis").toString(); }
QString HandyBruecke::briefkastenAnbieter() const { return bk_.value("anbieter").toString(); }
QString HandyBruecke::briefkastenKonto() const { return bk_.value("konto").toString(); }
bool HandyBruecke::briefkastenVerbunden() const { return bk_.value("verbunden").toBool(); }
QVariantMap HandyBruecke::chatTelegram() const { return chat_.value("telegram").toMap(); }
QVariantMap HandyBruecke::chatDiscord() const { return chat_.value("discord").toMap(); }

bool HandyBruecke::hatQuelle() const {
  if (!geraete_.isEmpty()) return true;
  for (const QVariant& z : chat_) {
    const QVariantMap m = z.toMap();
    if (!m.contains("schritt") || m.value("schritt").toString() != AUS) return true;
  }
  return false;
}

void HandyBruecke::setze_zustand(const QString& zustand, const QString& fehler) {
  zustand_ = zustand;
  fehler_ = fehler;
  Q_EMIT zustandChanged();
  Q_EMIT notizenChanged();
}

void HandyBruecke::setze_qr(const QVariantList& matrix) {
  qr_ = matrix;
  Q_EMIT qrChanged();
}

void HandyBruecke::neu_lesen() {
  try {
    const auto dienst = dienst_holen(false);
    QVariantList zeilen;
    QVariantList geraete;
    bool frei_fehlt = false;
    std::vector<Json> roh_geraete;
    if (dienst) {
      const double gesehen = gesehen_bis();
      const double jetzt = uhr_();
      for (const Json& e : dienst->notizen()) zeilen.push_back(als_variant(zeile(e, gesehen, jetzt)));
      roh_geraete = dienst->geraete();
      for (const Json& g : roh_geraete) geraete.push_back(als_variant(geraet_anzeige(g)));
      frei_fehlt = !roh_geraete.empty() && dienst->host() != HEIMNETZ;
    }
    briefkasten_lesen(dienst);
    chat_lesen(dienst);
    int neu = 0;
    for (const QVariant& z : zeilen) neu += z.toMap().value("neu").toBool() ? 1 : 0;
    if (zeilen != notizen_ || neu != neu_) {
      notizen_ = zeilen;
      neu_ = neu;
      Q_EMIT notizenChanged();
    }
    if (geraete != geraete_ || frei_fehlt != frei_fehlt_) {
      geraete_ = geraete;
      frei_fehlt_ = frei_fehlt;
      Q_EMIT geraeteChanged();
    }
    if (zustand_ == QR && static_cast<int>(roh_geraete.size()) > geraete_vorher_) {
      const Json* neuestes = nullptr;
      double groesstes = 0.0;
      for (const Json& g : roh_geraete) {
        const auto it = g.find("gekoppelt");
        const double k = it != g.end() && it->is_number() ? it->get<double>() : 0.0;
        if (!neuestes || k > groesstes) {
          neuestes = &g;
          groesstes = k;
        }
      }
      const auto name = neuestes->find("name");
      name_ = name != neuestes->end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
      verbunden_ab_ = uhr_();
      ablauf_->stoppen();
      setze_zustand(VERBUNDEN);
    }
  } catch (...) {
    fehler_loggen("Neu lesen fehlgeschlagen");
  }
}

void HandyBruecke::verbinden_oeffnen() { verbinden_oeffnen(KOPPELN); }

void HandyBruecke::freigabe_oeffnen() { verbinden_oeffnen(FREIGABE); }

void HandyBruecke::verbinden_oeffnen(const QString& modus) {
  try {
    kern_->gen.fetch_add(1);
    modus_ = modus == FREIGABE ? FREIGABE : KOPPELN;
    const auto dienst = dienst_holen(true);
    noetig_ = !dienst || !freigabe_da(*dienst);
    dialog_ = true;
    Q_EMIT dialogChanged();
    setze_zustand(BESTAETIGEN);
  } catch (...) {
    fehler_loggen("Dialog nicht geoeffnet");
  }
}

bool HandyBruecke::freigabe_da(Dienst& dienst) {
  try {
    if (dienst.host() == HEIMNETZ && dienst.laeuft()) return true;
    const int port = dienst.port();
    if (port <= 0) return false;
    Firewall& fw = firewall_holen();
    return fw.regel_vorhanden(port, fw.laufendes_programm());
  } catch (...) {
    return false;
  }
}

void HandyBruecke::verbinden_starten() {
  try {
    if (zustand_ == ARBEITET) return;
    const int gen = kern_->gen.fetch_add(1) + 1;
    ablauf_->stoppen();
    setze_zustand(ARBEITET);
    const std::string modus = modus_.toStdString();
    if (synchron_) return _ergebnis_da(gen, als_variant(verbinden_arbeit(*kern_, gen, true, modus)));
    arbeit_wache_->starten(VERBINDEN_WACHE_MS);
    im_faden("handy-verbinden", [kern = kern_, gen, modus] {
      const QVariant erg = als_variant(verbinden_arbeit(*kern, gen, true, modus));
      std::lock_guard r(kern->relais_m);
      if (kern->relais) Q_EMIT kern->relais->_ergebnis(gen, erg);
    });
  } catch (...) {
    fehler_loggen("Verbinden fehlgeschlagen");
  }
}

void HandyBruecke::im_faden(const char* name, std::function<void()> arbeit) {
  std::lock_guard g(kern_->faeden_m);
  // Ended workers go before a new one joins the list.
  for (auto it = kern_->faeden.begin(); it != kern_->faeden.end();) {
    if (!it->fertig->load()) {
      ++it;
      continue;
    }
    it->t.join();
    it = kern_->faeden.erase(it);
  }
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  ++kern_->laufend;
  kern_->faeden.push_back({fertig, std::thread([kern = kern_, name, arbeit = std::move(arbeit), fertig] {
                             ::pthread_setname_np(::pthread_self(), std::string(name).substr(0, 15).c_str());
                             try {
                               arbeit();
                             } catch (...) {
                               fehler_loggen("Hintergrundarbeit fehlgeschlagen");
                             }
                             std::lock_guard f(kern->faeden_m);
                             --kern->laufend;
                             fertig->store(true);
                             kern->faeden_cv.notify_all();
                           })});
}

void HandyBruecke::_ergebnis_da(int gen, const QVariant& erg) {
  try {
    if (gen != kern_->gen.load() || zustand_ != ARBEITET) return;
    arbeit_wache_->stoppen();
    const QVariantMap m = erg.toMap();
    const QString fehler = m.value("fehler").toString();
    if (!fehler.isEmpty()) {
      setze_qr({});
      return setze_zustand(FEHLER, fehler);
    }
    if (m.value("freigegeben").toBool()) {
      setze_zustand(FREIGEGEBEN);
      return neu_lesen();
    }
    geraete_vorher_ = m.value("vorher").toInt();
    setze_qr(m.value("qr").toList());
    const double rest = 1000.0 * (als_zahl(m.value("bis"), 0.0) - uhr_());
    ablauf_->starten(static_cast<int>(std::max(1000.0, std::min(rest, 2147483647.0))));
    setze_zustand(QR);
    neu_lesen();
  } catch (...) {
    fehler_loggen("Verbinden fehlgeschlagen");
  }
}

void HandyBruecke::codes_widerrufen() {
  try {
    if (const auto dienst = dienst_holen(false)) dienst->code_widerrufen();
  } catch (...) {
    fehler_loggen("Code nicht widerrufen");
  }
}

void HandyBruecke::arbeit_zeit() {
  if (zustand_ != ARBEITET) return;
  kern_->gen.fetch_add(1);
  setze_qr({});
  codes_widerrufen();
  setze_zustand(FEHLER, ERR_ZEIT);
}

void HandyBruecke::code_abgelaufen() {
  if (zustand_ != QR) return;
  setze_qr({});
  setze_zustand(FEHLER, ERR_ABGELAUFEN);
}

void HandyBruecke::verbinden_abbrechen() {
  kern_->gen.fetch_add(1);
  ablauf_->stoppen();
  arbeit_wache_->stoppen();
  const QString vorher = zustand_;
  dialog_ = false;
  Q_EMIT dialogChanged();
  setze_zustand(AUS);
  setze_qr({});
  if (vorher == QR || vorher == ARBEITET || vorher == FEHLER) codes_widerrufen();
  neu_lesen();
}

}  // namespace quorvel::handy::bruecke
