#include "update/datensicherung/qt/daten_bruecke.h"

#include <QMetaObject>
#include <QVariantMap>

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/local_time.h"
#include "platform/known_folders.h"
#include "update/datensicherung/datensicherung.h"

namespace quorvel::daten_bruecke {
namespace {

namespace fs = std::filesystem;
namespace ds = datensicherung;
using Json = nlohmann::ordered_json;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A password copy of ours, wiped when it goes.
struct Passwort {
  std::string text;
  explicit Passwort(const QString& p) : text(p.toStdString()) {}
  ~Passwort() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

std::string zeit_text(std::time_t t) {
  return local_time::format(std::chrono::system_clock::from_time_t(t), "%d.%m.%Y %H:%M");
}

std::string wann(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return zeit_text(st.st_mtime);
}

std::string fuellen(std::string text, const std::map<std::string, std::string>& werte) {
  for (const auto& [name, wert] : werte) {
    const std::string platz = "{" + name + "}";
    for (auto pos = text.find(platz); pos != std::string::npos; pos = text.find(platz, pos + wert.size())) {
      text.replace(pos, platz.size(), wert);
    }
  }
  return text;
}

}  // namespace

std::vector<fs::path> umzug_suchorte() {
  std::vector<fs::path> orte;
  try {
    const fs::path doku = ds::dokumente_ordner();
    orte.push_back(doku / UMZUG_ORDNER);
    orte.push_back(doku);
  } catch (...) {
  }
  try {
    const fs::path home = platform::home_folder();
    orte.push_back(home / "Downloads");
    orte.push_back(home / "Desktop");
  } catch (...) {
  }
  std::vector<fs::path> ohne_doppelte;
  std::vector<std::string> gesehen;
  for (auto& o : orte) {
    const std::string k = klein(o.string());
    if (std::find(gesehen.begin(), gesehen.end(), k) != gesehen.end()) continue;
    gesehen.push_back(k);
    ohne_doppelte.push_back(std::move(o));
  }
  return ohne_doppelte;
}

DatenBruecke::DatenBruecke(config::Einstellungen& cfg, QObject* parent, Optionen optionen)
    : QObject(parent), cfg_(cfg), o_(std::move(optionen)), arbeiter_([this] { arbeiten(); }) {}

DatenBruecke::~DatenBruecke() {
  {
    std::lock_guard lock(mutex_);
    ende_ = true;
  }
  wach_.notify_all();
  arbeiter_.join();
}

void DatenBruecke::arbeiten() {
  while (true) {
    std::function<void()> a;
    {
      std::unique_lock lock(mutex_);
      wach_.wait(lock, [&] { return ende_ || !auftraege_.empty(); });
      if (ende_) return;
      a = std::move(auftraege_.front());
      auftraege_.pop_front();
    }
    a();
  }
}

void DatenBruecke::auftrag(const char* art, std::function<Antwort()> arbeit) {
  if (offen_++ == 0) Q_EMIT beschaeftigtChanged();
  const QString name = QString::fromLatin1(art);
  {
    std::lock_guard lock(mutex_);
    auftraege_.push_back([this, name, arbeit = std::move(arbeit)] {
      Antwort a;
      try {
        a = arbeit();
      } catch (...) {
        a = {false, "", false};
      }
      QMetaObject::invokeMethod(this, [this, name, a] { fertig(name, a); }, Qt::QueuedConnection);
    });
  }
  wach_.notify_one();
}

void DatenBruecke::fertig(const QString& art, const Antwort& a) {
  if (a.gesichert) Q_EMIT letzteSicherungChanged();
  Q_EMIT ergebnis(art, a.ok, q(a.text));
  if (--offen_ == 0) Q_EMIT beschaeftigtChanged();
}

std::string DatenBruecke::t(const std::string& key, const std::string& ersatz,
                            const std::map<std::string, std::string>& werte) const {
  try {
    if (o_.sprache.hat && o_.sprache.t && o_.sprache.hat(key)) return o_.sprache.t(key, werte);
  } catch (...) {
  }
  return fuellen(ersatz, werte);
}

std::string DatenBruecke::fehlertext(const std::exception& e, const std::string& key,
                                     const std::string& ersatz) const {
  const std::string satz = e.what();
  if (dynamic_cast<const ds::PasswortFalsch*>(&e)) return t("daten.msg.passwort_falsch", satz);
  if (dynamic_cast<const ds::PaketBeschaedigt*>(&e)) return t("daten.msg.paket_kaputt", satz);
  if (dynamic_cast<const ds::PasswortZuLeicht*>(&e)) return t("daten.msg.passwort_leicht", satz);
  if (dynamic_cast<const ds::SicherungsFehler*>(&e)) {
    if (satz.find("Passwort braucht") != std::string::npos) return t("daten.msg.passwort_kurz", satz);
    if (satz.find("nichts zum Mitnehmen") != std::string::npos) return t("daten.msg.leer", satz);
  }
  return t(key, ersatz);
}

void DatenBruecke::speichern() {
  try {
    (void)cfg_.save();
  } catch (...) {
  }
}

bool DatenBruecke::sicherungAktiv() const { return cfg_.get("sicherung_aktiv", false) == true; }

void DatenBruecke::setSicherungAktiv(bool an) {
  if (an == sicherungAktiv()) return;
  cfg_.set("sicherung_aktiv", an);
  speichern();
  Q_EMIT sicherungAktivChanged();
}

QString DatenBruecke::letzteSicherung() const {
  const Json z = cfg_.get("sicherung_letzte_zeit", 0);
  const double s = z.is_number() ? z.get<double>() : 0;
  return s > 0 ? q(zeit_text(static_cast<std::time_t>(s))) : QString();
}

QString DatenBruecke::sicherungsOrdner() const {
  const Json o = cfg_.get("sicherung_ordner", "");
  if (o.is_string() && !o.get<std::string>().empty()) return q(o.get<std::string>());
  try {
    return q((ds::dokumente_ordner() / ds::ORDNER_DOKUMENTE).string());
  } catch (...) {
    return {};
  }
}

QString DatenBruecke::deinstallDaten() const {
  return cfg_.get("deinstall_daten", "behalten") == "loeschen" ? "loeschen" : "behalten";
}

void DatenBruecke::setDeinstallDaten(const QString& wahl) {
  const std::string neu = wahl == "loeschen" ? "loeschen" : "behalten";
  if (deinstallDaten().toStdString() == neu && cfg_.get("deinstall_daten", Json()) == neu) return;
  cfg_.set("deinstall_daten", neu);
  speichern();
  Q_EMIT deinstallDatenChanged();
}

DatenBruecke::Antwort DatenBruecke::sichern_jetzt() {
  const std::string fehler_satz = t("daten.msg.sichern_fehler", "Die Sicherung hat nicht geklappt.");
  try {
    const Json zeit = cfg_.get("sicherung_letzte_zeit", Json());
    const Json hash = cfg_.get("sicherung_hash", Json());
    const Json aktiv = cfg_.get("sicherung_aktiv", false);
    cfg_.set("sicherung_aktiv", true);
    cfg_.set("sicherung_letzte_zeit", 0);
    cfg_.set("sicherung_hash", "");
    std::optional<fs::path> pfad;
    try {
      pfad = ds::regelmaessig_sichern(cfg_, std::nullopt, std::nullopt, o_.appdata, o_.version);
    } catch (...) {
      cfg_.set("sicherung_aktiv", aktiv);
      throw;
    }
    cfg_.set("sicherung_aktiv", aktiv);
    if (pfad) {
      speichern();
      return {true, t("daten.msg.gesichert", "Gesichert."), true};
    }
    const Json fehler = cfg_.get("sicherung_fehler", "");
    if (fehler.is_string() && !fehler.get<std::string>().empty()) {
      const bool leer = zeit.is_null() || zeit == "" || zeit == 0;
      cfg_.set("sicherung_letzte_zeit", leer ? Json(0) : zeit);
      cfg_.set("sicherung_hash", hash.is_string() ? hash : Json(""));
      return {false, fehler_satz, false};
    }
    return {true, t("daten.msg.nichts", "Es gibt noch nichts zu sichern."), false};
  } catch (...) {
    return {false, fehler_satz, false};
  }
}

void DatenBruecke::jetztSichern() {
  auftrag("sichern", [this] { return sichern_jetzt(); });
}

QVariantList DatenBruecke::sicherungen() {
  QVariantList out;
  try {
    for (const auto& p : ds::sicherungen_listen("vor-update", std::nullopt, o_.appdata)) {
      QVariantMap m;
      m["pfad"] = q(p.string());
      m["name"] = q(p.filename().string());
      m["wann"] = q(wann(p));
      out.push_back(m);
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

void DatenBruecke::zurueckholen(const QString& pfad) {
  auftrag("zurueck", [this, pfad = pfad.toStdString()]() -> Antwort {
    const std::string ersatz = "Das Zurückholen hat nicht geklappt. Es wurde nichts verändert.";
    try {
      ds::wiederherstellen_vormerken(pfad, o_.appdata);
      return {true,
              t("daten.msg.vorgemerkt",
                "Vorgemerkt. Beim nächsten Start holt Quorvel den Stand zurück, der jetzige wird vorher gesichert."),
              false};
    } catch (const ds::SicherungsFehler& e) {
      return {false, fehlertext(e, "daten.msg.zurueck_fehler", ersatz), false};
    } catch (...) {
      return {false, t("daten.msg.zurueck_fehler", ersatz), false};
    }
  });
}

void DatenBruecke::umzugExportieren(const QString& ziel, const QString& passwort) {
  auto pw = std::make_shared<Passwort>(passwort);
  auftrag("umzug_export", [this, ziel = ziel.toStdString(), pw]() -> Antwort {
    const std::string ersatz = "Das Paket konnte nicht geschrieben werden.";
    try {
      const fs::path datei = ds::umzug_exportieren(ziel, pw->text, o_.version, o_.appdata);
      return {true, t("daten.msg.paket_ok", "Umzugspaket gespeichert: {datei}", {{"datei", datei.string()}}), false};
    } catch (const ds::SicherungsFehler& e) {
      return {false, fehlertext(e, "daten.msg.paket_fehler", ersatz), false};
    } catch (...) {
      return {false, t("daten.msg.paket_fehler", ersatz), false};
    }
  });
}

void DatenBruecke::umzugErstellen(const QString& passwort) {
  fs::path ziel;
  try {
    const fs::path ordner = ds::dokumente_ordner() / UMZUG_ORDNER;
    fs::create_directories(ordner);
    ziel = ordner / ("Quorvel-Umzug-" + local_time::now("%Y-%m-%d"));
  } catch (...) {
    // Reported in turn with the work queued before it.
    auftrag("umzug_export", [this]() -> Antwort {
      return {false, t("daten.msg.paket_fehler", "Das Paket konnte nicht geschrieben werden."), false};
    });
    return;
  }
  umzugExportieren(q(ziel.string()), passwort);
}

QVariantList DatenBruecke::umzugsPakete() {
  QVariantList out;
  try {
    const auto orte = o_.suchorte ? o_.suchorte() : umzug_suchorte();
    struct Paket {
      fs::path pfad;
      fs::file_time_type zeit;
    };
    std::vector<Paket> pakete;
    std::vector<std::string> gesehen;
    for (const auto& ort : orte) {
      std::error_code ec;
      fs::directory_iterator it(ort, ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        if (p.extension() != ds::UMZUG_ENDUNG || !it->is_regular_file(ec)) continue;
        std::error_code e2;
        const std::string k = klein(fs::canonical(p, e2).string());
        if (e2 || std::find(gesehen.begin(), gesehen.end(), k) != gesehen.end()) continue;
        gesehen.push_back(k);
        pakete.push_back({p, {}});
      }
    }
    for (auto& p : pakete) p.zeit = fs::last_write_time(p.pfad);
    std::stable_sort(pakete.begin(), pakete.end(), [](const Paket& a, const Paket& b) { return a.zeit > b.zeit; });
    if (pakete.size() > static_cast<std::size_t>(UMZUG_MAX)) pakete.resize(UMZUG_MAX);
    for (const auto& p : pakete) {
      QVariantMap m;
      m["pfad"] = q(p.pfad.string());
      m["name"] = q(p.pfad.filename().string());
      m["wann"] = q(wann(p.pfad));
      m["ort"] = q(p.pfad.parent_path().filename().string());
      out.push_back(m);
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

void DatenBruecke::umzugEinlesen(const QString& pfad, const QString& passwort) {
  auto pw = std::make_shared<Passwort>(passwort);
  auftrag("umzug_import", [this, pfad = pfad.toStdString(), pw]() -> Antwort {
    const std::string ersatz = "Das Paket ließ sich nicht einlesen. Es wurde nichts verändert.";
    try {
      ds::umzug_vormerken(pfad, pw->text, o_.appdata, true);
      return {true, t("daten.msg.einlesen_ok", "Vorgemerkt. Starte Quorvel neu, dann ist alles da."), false};
    } catch (const ds::SicherungsFehler& e) {
      return {false, fehlertext(e, "daten.msg.einlesen_fehler", ersatz), false};
    } catch (...) {
      return {false, t("daten.msg.einlesen_fehler", ersatz), false};
    }
  });
}

}  // namespace quorvel::daten_bruecke
