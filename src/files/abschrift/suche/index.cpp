#include "core/file_ops.h"
#include "core/logging.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/suche/db.h"
#include "files/abschrift/suche/suche.h"
#include "files/abschrift/suche/zeilen.h"
#include "files/abschrift/werte.h"
#include "sessions/besitzer_kennung.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

#include <map>
#include <mutex>
#include <set>

namespace quorvel::abschrift::suche {

namespace sb = sitzung_bibliothek;
using werte::einzeln;
using werte::feld;

namespace {

logging::Channel& log() { return logging::get("quorvel.abschrift"); }

std::string fehler_text(const DbFehler& e) { return std::string(e.what()) + " (" + std::to_string(e.code) + ")"; }

std::mutex& modul_m() {
  static std::mutex m;
  return m;
}
std::string& fts_modul() {
  static std::string n = "fts5";
  return n;
}



}  // namespace

namespace {

double start_von(const Json& j) {
  if (j.is_number() && !j.is_boolean()) return j.get<double>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    try {
      std::size_t n = 0;
      const double d = std::stod(s, &n);
      if (s.find_first_not_of(" \t\n\r", n) == std::string::npos) return d;
    } catch (const std::exception&) {
    }
  }
  return 0.0;
}

}  // namespace

void zeilen_von(const fs::path& ordner, const std::string& titel, const Nimm& nimm) {
  if (!titel.empty() && nimm(titel, -1, std::nullopt, "")) return;
  const auto erg = sitzung_datei::lies_json(ordner / sb::ERK_ORDNER / sb::ERK_ERGEBNIS);
  if (!erg || !feld(*erg, "saetze").is_array()) return;
  long long nr = 0;
  for (const Json& s : (*erg)["saetze"]) {
    const long long hier = nr++;
    if (!s.is_object()) continue;
    const std::string text = einzeln(sb::als_text(feld(s, "text")));
    if (text.empty()) continue;
    if (nimm(text, hier, start_von(feld(s, "start_s")), sb::als_text(feld(s, "sprecher")))) return;
  }
}

void Suche::setze_fts_modul(std::string name) {
  std::lock_guard g(modul_m());
  fts_modul() = std::move(name);
}
void Suche::setze_belegt_frist_ms(int ms) { belegt_frist() = ms; }

namespace {
Suche::Liste& liste_seam() {
  static Suche::Liste l;
  return l;
}
}  // namespace

void Suche::setze_liste(Liste liste) {
  std::lock_guard g(modul_m());
  liste_seam() = std::move(liste);
}

Suche::Suche(fs::path basis, std::optional<std::string> besitzer, std::optional<fs::path> index)
    : basis_(std::move(basis)) {
  if (besitzer && !besitzer->empty()) eigen_ = sitzung::besitzer_kennung(*besitzer);
  besitzer_bekannt_ = besitzer.has_value();
  index_ = index && !index->empty() ? *index : basis_ / INDEX_DATEI;
}

std::optional<bool> Suche::fts() const {
  const int f = fts_.load();
  if (f < 0) return std::nullopt;
  return f == 1;
}

std::string Suche::signatur(const fs::path& ordner) {
  const auto teil = [](const fs::path& p) {
    const std::string s = sb::_signatur(sb::_status(p));
    return s.empty() ? std::string("-") : s;
  };
  return teil(ordner / sb::META) + "|" + teil(ordner / sb::ERK_ORDNER / sb::ERK_ERGEBNIS);
}

bool Suche::sichtbar(const Json& angaben) const {
  const std::string marke = sb::als_text(feld(angaben, "besitzer"));
  if (!besitzer_bekannt_ || marke.empty()) return true;
  return eigen_ && marke == *eigen_;
}

Suche::Db Suche::verbinde() const {
  file_ops::check_database_open(index_);
  Db c(index_);
  c.fuehre_aus("PRAGMA journal_mode=WAL");
  c.fuehre_aus("PRAGMA synchronous=NORMAL");
  return c;
}

Suche::Bereit Suche::bereit(Db& c) const {
  std::string modul;
  {
    std::lock_guard g(modul_m());
    modul = fts_modul();
  }
  try {
    // Tables are made and dropped outside the update's transaction.
    c.fuehre_aus("CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)");
    std::optional<std::string> version;
    {
      Anweisung a(c.h, "SELECT v FROM meta WHERE k='version'");
      if (a.schritt()) version = a.spalte_text(0);
    }
    if (version && *version != std::to_string(VERSION)) {
      c.fuehre_aus("DROP TABLE IF EXISTS quellen");
      c.fuehre_aus("DROP TABLE IF EXISTS saetze");
    }
    c.fuehre_aus(
        "CREATE TABLE IF NOT EXISTS quellen(kennung TEXT PRIMARY KEY, signatur TEXT, titel TEXT, begonnen TEXT, "
        "herkunft TEXT, besitzer TEXT)");
    c.fuehre_aus("CREATE VIRTUAL TABLE IF NOT EXISTS saetze USING " + modul +
                 "(norm, kennung UNINDEXED, nr UNINDEXED, start_s UNINDEXED, sprecher UNINDEXED, orig UNINDEXED, "
                 "tokenize='unicode61 remove_diacritics 2')");
    c.fuehre_aus("BEGIN");
    Anweisung(c.h, "INSERT OR REPLACE INTO meta VALUES('version', ?)").text(1, std::to_string(VERSION)).schritt();
    return Bereit::Ja;
  } catch (const DbFehler& e) {
    if (e.gesperrt()) return Bereit::Gesperrt;
    if (!e.betrieblich()) throw;
    log().warning("Suchindex nicht verfügbar: {}", fehler_text(e));
    return Bereit::Nein;
  }
}

std::optional<std::vector<fs::path>> Suche::ordner() const {
  {
    std::lock_guard g(modul_m());
    if (liste_seam()) return liste_seam()(basis_);
  }
  std::vector<fs::path> aus;
  std::error_code ec;
  fs::directory_iterator it(basis_, ec), ende;
  if (ec) return std::nullopt;
  for (; it != ende; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code e2;
    if (fs::is_directory(it->path(), e2)) aus.push_back(it->path());
  }
  if (ec) return std::nullopt;
  return aus;
}

void Suche::verwerfe_index() const {
  for (const char* endung : {"", "-wal", "-shm"}) (void)file_ops::remove(index_.string() + endung);
}

void Suche::indexiere(Db& c, const fs::path& ordner, const std::string& kennung, const Json& angaben,
                      const std::string& sig, bool neu_gesehen) const {
  if (neu_gesehen) Anweisung(c.h, "DELETE FROM saetze WHERE kennung = ?").text(1, kennung).schritt();
  const std::string titel = sb::als_text(feld(angaben, "titel"));
  const std::string herkunft = sb::als_text(feld(angaben, "herkunft"));
  Anweisung(c.h, "INSERT OR REPLACE INTO quellen VALUES(?, ?, ?, ?, ?, ?)")
      .text(1, kennung)
      .text(2, sig)
      .text(3, titel)
      .text(4, sb::als_text(feld(angaben, "begonnen")))
      .text(5, herkunft.empty() ? "aufnahme" : herkunft)
      .text(6, sb::als_text(feld(angaben, "besitzer")))
      .schritt();
  Anweisung zeile(c.h, "INSERT INTO saetze(norm, kennung, nr, start_s, sprecher, orig) VALUES(?, ?, ?, ?, ?, ?)");
  const auto schreibe = [&](const std::string& orig, long long nr, std::optional<double> start, const std::string& wer) {
    zeile.text(1, normiere(orig)).text(2, kennung).zahl(3, nr).real(4, start).text(5, wer).text(6, orig).schritt();
    zeile.zuruecksetzen();
  };
  zeilen_von(ordner, titel, [&](const std::string& text, long long nr, std::optional<double> start, const std::string& wer) {
    schreibe(text, nr, start, wer);
    return false;
  });
}

Zaehlung Suche::aktualisiere(const std::function<bool()>& abbruch) {
  std::lock_guard g(m_);
  return aktualisiere_l(abbruch);
}

Zaehlung Suche::aktualisiere_l(const std::function<bool()>& abbruch) {
  Zaehlung z;
  std::error_code ec;
  if (fts_ == 0 || !fs::is_directory(basis_, ec)) return z;
  const auto beschaedigt = [&](const DbFehler& e) {
    log().warning("Suchindex beschädigt, wird neu gebaut: {}", fehler_text(e));
    verwerfe_index();
    if (neubau_) {
      fts_ = 0;
      return z;
    }
    neubau_ = true;
    fts_ = -1;
    return aktualisiere_l(abbruch);
  };
  std::optional<Db> c;
  try {
    c.emplace(verbinde());
  } catch (const DbFehler& e) {
    if (e.beschaedigt()) return beschaedigt(e);
    if (e.gesperrt()) {
      log().warning("Suchindex gerade gesperrt, später wieder: {}", fehler_text(e));
      return z;
    }
    log().warning("Suchindex nicht zu öffnen: {}", fehler_text(e));
    fts_ = 0;
    return z;
  }
  try {
    switch (bereit(*c)) {
      case Bereit::Nein:
        fts_ = 0;
        return z;
      case Bereit::Gesperrt:
        log().warning("Suchindex gerade gesperrt, später wieder: {}", "Schema");
        return z;
      case Bereit::Ja:
        fts_ = 1;
    }
    std::map<std::string, std::string> bekannt;
    {
      Anweisung a(c->h, "SELECT kennung, signatur FROM quellen");
      while (a.schritt()) bekannt[a.spalte_text(0)] = a.spalte_text(1);
    }
    std::set<std::string> gesehen;
    const auto liste = ordner();
    for (const fs::path& o : liste.value_or(std::vector<fs::path>{})) {
      if (abbruch && abbruch()) break;
      const auto angaben = sitzung_datei::lies_json(o / sb::META);
      if (!angaben) continue;
      const std::string zustand = sb::als_text(feld(*angaben, "zustand"));
      if (zustand == "laeuft" || zustand == "pause") continue;
      const std::string kennung = o.filename().string();
      gesehen.insert(kennung);
      const std::string sig = signatur(o);
      const auto alt = bekannt.find(kennung);
      if (alt != bekannt.end() && alt->second == sig) {
        ++z.gleich;
        continue;
      }
      ++(alt != bekannt.end() ? z.geaendert : z.neu);
      indexiere(*c, o, kennung, *angaben, sig, alt != bekannt.end());
    }
    // A base that cannot be listed says nothing about its recordings: the
    // rows stay until a listing shows them gone.
    if (liste && (!abbruch || !abbruch())) {
      Anweisung weg_saetze(c->h, "DELETE FROM saetze WHERE kennung = ?");
      Anweisung weg_quelle(c->h, "DELETE FROM quellen WHERE kennung = ?");
      for (const auto& [kennung, sig] : bekannt) {
        if (gesehen.contains(kennung)) continue;
        weg_saetze.text(1, kennung).schritt();
        weg_saetze.zuruecksetzen();
        weg_quelle.text(1, kennung).schritt();
        weg_quelle.zuruecksetzen();
        ++z.entfernt;
      }
    }
    c->fuehre_aus("COMMIT");
    return z;
  } catch (const DbFehler& e) {
    c.reset();
    if (e.gesperrt()) {
      log().warning("Suchindex gerade gesperrt, später wieder: {}", fehler_text(e));
      return z;
    }
    return beschaedigt(e);
  }
}

}  // namespace quorvel::abschrift::suche
