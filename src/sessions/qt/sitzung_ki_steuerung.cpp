#include "sessions/qt/sitzung_ki_steuerung.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QVariantList>

#include <cxxabi.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <typeinfo>

#include "account/account.h"
#include "ai/qt/meine_ki.h"
#include "core/ausnahme_text.h"
#include "core/config_appdata.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"
#include "sessions/qt/qml_json.h"
#include "sessions/qt/werkstatt.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "sessions/sitzung_ki/ergebnis_ansicht.h"
#include "sessions/sitzung_ki/ergebnis_datei.h"
#include "sessions/sitzung_ki/rahmen.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::ui_qml::sitzung_ki_steuerung {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace ki = sitzung_ki;
namespace ergebnis = sitzung_ki::ergebnis;
using sitzung_werkstatt::als_qml;

namespace {

logging::Channel& log() { return logging::get("ui_qml.sitzung_ki_steuerung"); }

constexpr const char* ERK_ORDNER = "erkennung";
constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
constexpr const char* META = "sitzung.json";

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string typ_name(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> n(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && n ? n.get() : typeid(e).name();
}

// A file that vanished or cannot be read: a file error of the run.
class Dateifehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Json lies_json(const fs::path& p) {
  std::ifstream ein(p, std::ios::binary);
  if (!ein) throw Dateifehler("nicht lesbar");
  std::ostringstream s;
  s << ein.rdbuf();
  if (ein.bad()) throw Dateifehler("nicht lesbar");
  return json_text::parse(s.str());
}

std::optional<double> dauer_von(const fs::path& ordner) {
  try {
    const auto a = lies_json(ordner / META);
    if (!a.is_object() || !a.contains("dauer_s")) return std::nullopt;
    const Json& d = a["dauer_s"];
    if (d.is_number() && !d.is_boolean()) return d.get<double>();
    if (d.is_string()) return text::float_von(d.get<std::string>());
  } catch (...) {
  }
  return std::nullopt;
}

std::string iso_lokal(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char puffer[32];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%S", &tm);
  return puffer;
}

}  // namespace

// One summary in progress of one recording, shared by the interface thread
// and the run's worker.
struct SitzungKi::Lauf {
  unsigned long long id = 0;
  fs::path ordner;
  std::string schluessel;
  std::stop_source abbruch;
  std::mutex sperre;  // the last cancel check and `schreibt` together
  bool schreibt = false;
  int schritt = 0;  // interface thread only
  int schritte = 0;
};

struct SitzungKi::D {
  Optionen o;
  std::map<std::string, std::shared_ptr<Lauf>> laeufe;
  std::map<std::string, std::string> fehler;
  unsigned long long naechste_id = 1;
  std::shared_ptr<sitzung_werkstatt::Briefkasten<SitzungKi>> post =
      std::make_shared<sitzung_werkstatt::Briefkasten<SitzungKi>>();
  std::shared_ptr<sitzung_werkstatt::Werkstatt> werkstatt =
      std::make_shared<sitzung_werkstatt::Werkstatt>("ui_qml.sitzung_ki_steuerung", "SitzungKi");
};

namespace {

using Post = std::shared_ptr<sitzung_werkstatt::Briefkasten<SitzungKi>>;

}  // namespace

SitzungKi::SitzungKi(QObject* parent, Optionen optionen) : QObject(parent), d_(std::make_unique<D>()) {
  d_->o = std::move(optionen);
  d_->post->ziel = this;
  // A run never outlives the program.
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &SitzungKi::abbrechen);
}

SitzungKi::~SitzungKi() {
  d_->post->schliessen();
  for (auto& [k, lauf] : d_->laeufe) {
    std::lock_guard l(lauf->sperre);
    if (!lauf->schreibt) lauf->abbruch.request_stop();
  }
  d_->werkstatt->ende(d_->o.stopp_frist_s);
}

QString SitzungKi::_tr(const std::string& schluessel) const {
  try {
    if (d_->o.tr) return q(d_->o.tr(schluessel));
  } catch (...) {
  }
  return q(schluessel);
}

std::string SitzungKi::_sprache() const {
  std::string wert = "de";
  try {
    if (d_->o.cfg) {
      const auto v = d_->o.cfg("language", "de");
      if (v.is_string()) wert = v.get<std::string>();
      else if (!v.is_null()) wert = v.dump();
      if (wert.empty()) wert = "de";
    }
  } catch (...) {
    wert = "de";
  }
  return ki::sprach_code(wert).value_or("en");
}

fs::path SitzungKi::_basis_ordner() const {
  if (!d_->o.basis.empty()) return d_->o.basis;
  return config::appdata_dir() / "sitzungen";
}

std::string SitzungKi::_schluessel(const QString& ordner) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(ordner.toStdString()), ec);
  auto k = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : k).string();
}

std::optional<fs::path> SitzungKi::_ordner_ok(const QString& ordner) const {
  if (ordner.isEmpty()) return std::nullopt;
  try {
    std::error_code ec;
    // ".." and "." fold as written, then links are followed.
    const fs::path o = fs::canonical(fs::absolute(fs::path(ordner.toStdString())).lexically_normal(), ec);
    if (ec) return std::nullopt;
    const fs::path basis = fs::canonical(_basis_ordner(), ec);
    if (ec || o.parent_path() != basis || !fs::is_directory(o, ec)) return std::nullopt;
    if (!fs::is_regular_file(fs::symlink_status(o / META, ec))) return std::nullopt;
    return o;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Bereit> SitzungKi::_lese_ki() const {
  try {
    meine_ki::MeineKi* wahl = d_->o.meine_ki ? d_->o.meine_ki() : nullptr;
    if (wahl == nullptr || wahl->zugang() != "ok") return std::nullopt;
    Bereit b;
    b.quelle = wahl->aktiv();
    b.modell = wahl->modell();
    auto blank = [](const std::string& s) { return text::is_blank(text::from_utf8(s)); };
    if (blank(b.quelle) || blank(b.modell)) return std::nullopt;
    if (b.quelle == "openai") {
      const Json v = wahl->values();
      const bool erlaubt = v.is_object() && v.contains("cloud_allowed") && v["cloud_allowed"].is_boolean() &&
                           v["cloud_allowed"].get<bool>();
      if (!erlaubt || !wahl->has_key()) return std::nullopt;
    }
    b.konto = d_->o.account_id ? d_->o.account_id() : std::string();
    if (b.konto.empty()) return std::nullopt;
    const Json f = wahl->faehig();
    if (f.is_object() && f.contains("kontext") && f["kontext"].is_number_integer())
      b.kontext = f["kontext"].get<long long>();
    b.aufloeser = wahl->aufloeser();
    return b;
  } catch (...) {
    log().debug("Meine KI nicht lesbar: {}", core::ausnahme_text(std::current_exception()));
    return std::nullopt;
  }
}

bool SitzungKi::_get_verfuegbar() const { return static_cast<bool>(d_->o.frage) || _lese_ki().has_value(); }

bool SitzungKi::_get_laeuft() const { return !d_->laeufe.empty(); }

QString SitzungKi::zustandVon(const QString& ordner) const {
  if (ordner.isEmpty()) return QStringLiteral("leer");
  const auto k = _schluessel(ordner);
  if (d_->laeufe.contains(k)) return QStringLiteral("rechnet");
  if (d_->fehler.contains(k)) return QStringLiteral("fehler");
  if (const auto o = _ordner_ok(ordner); o && ergebnis::lese(*o)) return QStringLiteral("fertig");
  return QStringLiteral("leer");
}

QString SitzungKi::fehlerVon(const QString& ordner) const {
  if (ordner.isEmpty()) return {};
  const auto it = d_->fehler.find(_schluessel(ordner));
  return it == d_->fehler.end() ? QString() : q(it->second);
}

QVariantMap SitzungKi::fortschrittVon(const QString& ordner) const {
  QVariantMap m{{QStringLiteral("schritt"), 0}, {QStringLiteral("schritte"), 0}};
  if (ordner.isEmpty()) return m;
  if (const auto it = d_->laeufe.find(_schluessel(ordner)); it != d_->laeufe.end()) {
    m[QStringLiteral("schritt")] = it->second->schritt;
    m[QStringLiteral("schritte")] = it->second->schritte;
  }
  return m;
}

void SitzungKi::zusammenfassen(const QString& ordner) {
  const auto o = _ordner_ok(ordner);
  if (!o) {
    log().warning("Zusammenfassen: Ordner nicht bei den Aufnahmen");
    return;
  }
  const auto k = _schluessel(ordner);
  if (d_->laeufe.contains(k)) return;
  d_->fehler.erase(k);
  std::error_code ec;
  if (!fs::is_regular_file(*o / ERK_ORDNER / ERK_ERGEBNIS, ec)) {
    d_->fehler[k] = "empty_session";
    Q_EMIT geaendert();
    return;
  }
  auto lauf = std::make_shared<Lauf>();
  lauf->id = d_->naechste_id++;
  lauf->ordner = *o;
  lauf->schluessel = k;

  ki::Frage frage;
  int stueck = d_->o.stueck_zeichen;
  if (d_->o.frage) {
    frage = d_->o.frage;
    if (!stueck) stueck = ki::STUECK_ZEICHEN;
  } else {
    auto wahl = _lese_ki();
    if (!wahl) {
      d_->fehler[k] = KEINE_KI;
      Q_EMIT geaendert();
      return;
    }
    if (!stueck) stueck = ki::stueck_zeichen_aus_kontext(wahl->kontext);
    frage = [resolver = std::move(wahl->aufloeser), quelle = wahl->quelle, modell = wahl->modell,
             konto = wahl->konto, stop = lauf->abbruch.get_token()](const std::string& auftrag) -> std::string {
      if (stop.stop_requested()) throw ki_types::ProviderError("cancelled");
      auto provider = resolver(quelle, modell, konto, TOOL_ID);
      if (!provider) throw ki_types::ProviderError("model_missing");
      std::optional<ki_types::Request> anfrage;
      try {
        ki_types::RequestFields f;
        f.model = modell;
        f.messages = {ki_types::Message("user", auftrag)};
        f.max_output_tokens = MAX_AUSGABE_TOKENS;
        anfrage.emplace(std::move(f));
      } catch (const ki_types::InvalidValue&) {
        throw ki_types::ProviderError("internal");
      }
      auto antwort = provider->generate(*anfrage, stop, [](std::string_view) {});
      if (stop.stop_requested()) throw ki_types::ProviderError("cancelled");
      return antwort.text;
    };
  }
  const std::string sprache = _sprache();
  const std::time_t jetzt = d_->o.jetzt ? d_->o.jetzt() : std::time(nullptr);
  auto owner = d_->o.owner ? d_->o.owner : [] { return account::rescue_owner_key(); };
  auto konto_gewechselt = [owner, beim_start = owner()] { return owner() != beim_start; };
  d_->laeufe[k] = lauf;
  try {
    d_->werkstatt->los("sitzung-zusammenfassen", [lauf, frage, stueck, sprache, jetzt, post = d_->post,
                                                  konto_gewechselt] {
      _arbeit(lauf, frage, stueck, sprache, jetzt, post, konto_gewechselt);
    });
  } catch (...) {
    log().error("Faden fuer das Zusammenfassen nicht gestartet: {}", core::ausnahme_text(std::current_exception()));
    d_->laeufe.erase(k);
    d_->fehler[k] = "internal";
  }
  Q_EMIT geaendert();
}

// The run on its worker: reads the recognition, asks for the summary and the
// tasks, and writes both at once; exactly one end report.
void SitzungKi::_arbeit(const std::shared_ptr<Lauf>& lauf, const ki::Frage& frage, int stueck,
                        const std::string& sprache, std::time_t jetzt, const std::shared_ptr<void>& kasten,
                        const std::function<bool()>& konto_gewechselt) {
  const auto post = std::static_pointer_cast<sitzung_werkstatt::Briefkasten<SitzungKi>>(kasten);
  const auto id = lauf->id;
  const auto schluessel = lauf->schluessel;
  auto sende = [&](const QString& was, const QVariant& wert = {}) {
    post->post([id, schluessel, was, wert](SitzungKi& s) { s._zurueck(id, schluessel, was, wert); });
  };
  const auto stop = lauf->abbruch.get_token();
  try {
    const auto erk = lies_json(lauf->ordner / ERK_ORDNER / ERK_ERGEBNIS);
    if (!erk.is_object()) throw std::invalid_argument("recognition result is no object");
    Json saetze = Json::array();
    if (const auto it = erk.find("saetze"); it != erk.end() && !it->is_null()) saetze = *it;
    const auto dauer = dauer_von(lauf->ordner);

    const auto roh = ki::bereite_auf(saetze, dauer);
    const int n = static_cast<int>(ki::teile_in_stuecke(roh.absaetze, stueck, roh.mit_spuren).size());
    const int geplant = (n == 1 ? 1 : n + 1) + n;
    int t1 = 0;
    ki::Optionen a;
    a.stueck_zeichen = stueck;
    // Another owner cancels as the user would, the question in flight included.
    a.abbruch = [stop, lauf, &konto_gewechselt] {
      if (!stop.stop_requested() && konto_gewechselt()) lauf->abbruch.request_stop();
      return stop.stop_requested();
    };
    a.fortschritt = [&](int erledigt, int gesamt) {
      t1 = gesamt;
      sende(QStringLiteral("fortschritt"), QVariantList{erledigt, std::max(geplant, gesamt + n)});
    };
    const auto z = ki::fasse_zusammen(saetze, dauer, sprache, frage, a);
    ki::Optionen b = a;
    b.fortschritt = [&](int erledigt, int gesamt) {
      sende(QStringLiteral("fortschritt"), QVariantList{t1 + erledigt, t1 + gesamt});
    };
    const auto aufgaben = ki::finde_aufgaben(saetze, dauer, sprache, frage, b);
    {
      std::lock_guard l(lauf->sperre);
      if (!stop.stop_requested() && konto_gewechselt()) lauf->abbruch.request_stop();
      if (stop.stop_requested()) throw ki::KiAbgebrochen();
      lauf->schreibt = true;
    }
    Json daten = Json::object();
    daten["version"] = ergebnis::VERSION;
    daten["erstellt"] = iso_lokal(jetzt);
    daten["sprache"] = sprache;
    daten["zusammenfassung"] = z.als_dict();
    Json liste = Json::array();
    for (const auto& t : aufgaben) liste.push_back(t.als_dict());
    daten["aufgaben"] = std::move(liste);
    ergebnis::aendere(lauf->ordner, [&](const std::optional<Json>&) { return std::optional<Json>(daten); });
    sende(QStringLiteral("fertig"));
  } catch (const ki::KiAbgebrochen&) {
    sende(QStringLiteral("abgebrochen"));
  } catch (const ki::KiFehler& e) {
    sende(QStringLiteral("fehler"), q(e.code));
  } catch (const Dateifehler&) {
    log().warning("Zusammenfassung nicht gespeichert");
    sende(QStringLiteral("fehler"), QStringLiteral("internal"));
  } catch (const std::system_error&) {
    log().warning("Zusammenfassung nicht gespeichert");
    sende(QStringLiteral("fehler"), QStringLiteral("internal"));
  } catch (const sitzung::OrdnerBelegt&) {
    log().warning("Zusammenfassung nicht gespeichert");
    sende(QStringLiteral("fehler"), QStringLiteral("internal"));
  } catch (const ki_types::ProviderError& e) {
    log().warning("Zusammenfassen: unerwarteter Fehler ({})", typ_name(e));
    sende(QStringLiteral("fehler"), q(e.code()));
  } catch (const std::exception& e) {
    log().warning("Zusammenfassen: unerwarteter Fehler ({})", typ_name(e));
    sende(QStringLiteral("fehler"), QStringLiteral("internal"));
  } catch (...) {
    log().warning("Zusammenfassen: unerwarteter Fehler (unbekannt)");
    sende(QStringLiteral("fehler"), QStringLiteral("internal"));
  }
}

void SitzungKi::_zurueck(unsigned long long id, const std::string& schluessel, const QString& was,
                         const QVariant& wert) {
  const auto it = d_->laeufe.find(schluessel);
  if (it == d_->laeufe.end() || it->second->id != id) return;
  if (was == QLatin1String("fortschritt")) {
    const auto paar = wert.toList();
    bool a = false, b = false;
    const int schritt = paar.size() == 2 ? paar[0].toInt(&a) : 0;
    const int schritte = paar.size() == 2 ? paar[1].toInt(&b) : 0;
    if (!a || !b) return;
    it->second->schritt = schritt;
    it->second->schritte = schritte;
  } else if (was == QLatin1String("fertig") || was == QLatin1String("abgebrochen")) {
    d_->laeufe.erase(it);
  } else {
    d_->laeufe.erase(it);
    const auto code = wert.toString().toStdString();
    d_->fehler[schluessel] = code.empty() ? "internal" : code;
  }
  Q_EMIT geaendert();
}

void SitzungKi::abbrechenVon(const QString& ordner) {
  if (ordner.isEmpty()) return;
  const auto it = d_->laeufe.find(_schluessel(ordner));
  if (it == d_->laeufe.end()) return;
  {
    std::lock_guard l(it->second->sperre);
    if (it->second->schreibt) return;
    it->second->abbruch.request_stop();
  }
  d_->laeufe.erase(it);
  Q_EMIT geaendert();
}

void SitzungKi::abbrechen() {
  std::vector<fs::path> ordner;
  for (const auto& [k, lauf] : d_->laeufe) ordner.push_back(lauf->ordner);
  for (const auto& o : ordner) abbrechenVon(q(o.string()));
}

void SitzungKi::verwerfen(const QString& ordner) {
  if (ordner.isEmpty()) return;
  if (d_->fehler.erase(_schluessel(ordner))) Q_EMIT geaendert();
}

QVariantMap SitzungKi::ergebnisVon(const QString& ordner) const {
  const auto o = _ordner_ok(ordner);
  const auto d = o ? ergebnis::lese(*o) : std::nullopt;
  if (!d) return {};
  return als_qml(ergebnis::ansicht(*d, _tr("sitzung.text.du").toStdString())).toMap();
}

void SitzungKi::abhaken(const QString& ordner, int index, bool erledigt) {
  const auto o = _ordner_ok(ordner);
  if (!o) return;
  try {
    ergebnis::abhaken(*o, index, erledigt);
  } catch (...) {
    log().error("Haken nicht gespeichert: {}", core::ausnahme_text(std::current_exception()));
  }
}

QString SitzungKi::text_von(const QString& ordner) const {
  const auto o = _ordner_ok(ordner);
  const auto d = o ? ergebnis::lese(*o) : std::nullopt;
  if (!d) return {};
  const auto v = ergebnis::ansicht(*d, _tr("sitzung.text.du").toStdString());
  return q(ergebnis::klartext(v, _tr("sitzung.ki.ueberschrift").toStdString(), _tr("sitzung.ki.aufgaben").toStdString()));
}

bool SitzungKi::kopieren(const QString& ordner) const {
  const QString text = text_von(ordner);
  if (text.isEmpty()) return false;
  try {
    auto* ablage = QGuiApplication::clipboard();
    if (!ablage) throw std::runtime_error("keine Zwischenablage");
    ablage->setText(text);
    return true;
  } catch (...) {
    log().error("Zwischenablage: {}", core::ausnahme_text(std::current_exception()));
    return false;
  }
}

Json SitzungKi::export_json(const QString& ordner) const {
  const auto o = _ordner_ok(ordner);
  return o ? ergebnis::export_von(*o) : Json::object();
}

QVariantMap SitzungKi::exportVon(const QString& ordner) const {
  const auto e = export_json(ordner);
  return e.empty() ? QVariantMap() : als_qml(e).toMap();
}

}  // namespace quorvel::ui_qml::sitzung_ki_steuerung
