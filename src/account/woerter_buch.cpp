#include "account/woerter_buch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/atomic_file.h"
#include "core/call_stack.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/kaputt_sicherung.h"
#include "core/local_time.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"

namespace quorvel::woerter_buch {

namespace {

bool buchstaben(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool ist_http(std::string_view s) {
  return s.size() == 8 && s.starts_with("HTTP ") && s[5] >= '1' && s[5] <= '5' && std::isdigit(static_cast<unsigned char>(s[6])) &&
         std::isdigit(static_cast<unsigned char>(s[7]));
}

bool ist_fehlertyp(std::string_view s) {
  for (std::string_view ende : {"Error", "Exception", "Timeout"}) {
    if (!s.ends_with(ende)) continue;
    const auto kopf = s.substr(0, s.size() - ende.size());
    if (kopf.size() >= 3 && kopf.size() <= 30 && buchstaben(s)) return true;
  }
  return false;
}

bool ist_code(std::string_view s) {
  if (s.size() < 2 || s.size() > 31 || s[0] < 'a' || s[0] > 'z') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

double gerundet(double sekunden) { return std::round(sekunden * 1000.0) / 1000.0; }

std::string feld(const Zeile& z, const char* name) {
  auto it = z.find(name);
  return it != z.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double zahl(const Zeile& z, const char* name) {
  auto it = z.find(name);
  return it != z.end() && it->is_number() ? it->get<double>() : 0.0;
}

long long woerter_von(const Zeile& z) { return std::max(0LL, json_wert::als_ganzzahl(z.value("woerter", Zeile())).value_or(0)); }

}  // namespace

std::string neue_uuid() {
  const std::string h = zufall::uuid4_hex();
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string sicherer_fehler(std::string_view wert) {
  const auto s = text::strip_utf8(wert);
  if (s.empty()) return {};
  if (ist_http(s) || ist_fehlertyp(s) || ist_code(s)) return std::string(s);
  return "fehler";
}


Buch::Buch(Ort ort, Uhr uhr) : ort_(std::move(ort)), uhr_(std::move(uhr)) {}

void Buch::setze_protokoll(Protokoll protokoll) {
  std::lock_guard lock(sperre_);
  protokoll_ = std::move(protokoll);
}

void Buch::protokoll(const std::string& text) const noexcept {
  try {
    Protokoll p;
    {
      std::lock_guard lock(sperre_);
      p = protokoll_;
    }
    if (p) p("woerter", text);
  } catch (...) {
  }
}

void Buch::fehler(const char* wo) const noexcept {
  std::string art = "unbekannt";
  try {
    throw;
  } catch (const std::exception& e) {
    art = call_stack::type_name(e);
  } catch (...) {
  }
  protokoll(std::string(wo) + " scheiterte (" + art + ")");
}

double Buch::jetzt() const {
  if (uhr_) return uhr_();
  return std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
}

double Buch::wartezeit(long long versuche) {
  if (versuche <= 0) return FRIST_ERSTER_VERSUCH_S;
  return std::min(WARTE_START_S * std::pow(2.0, static_cast<double>(std::min<long long>(versuche - 1, 20))), WARTE_MAX_S);
}

namespace {

// Where a line of the ledger ends: every boundary a reader of the file may
// split at, so that no row is read as half of another.
std::size_t grenze(std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) return 1;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const unsigned char d = static_cast<unsigned char>(text[i + 2]);
    if (d == 0xA8 || d == 0xA9) return 3;
  }
  return 0;
}

std::vector<std::string_view> zeilen_von(std::string_view text) {
  std::vector<std::string_view> zeilen;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = grenze(text, i)) {
      zeilen.push_back(text.substr(anfang, i - anfang));
      i += n;
      anfang = i;
    } else {
      ++i;
    }
  }
  if (anfang < text.size()) zeilen.push_back(text.substr(anfang));
  return zeilen;
}

// One line of the file: JSON on one line with UTF-8 kept, and the three
// line boundaries JSON leaves raw escaped, so a label holding one cannot
// split its row.
std::string zeilentext(const Zeile& zeile) {
  const std::string roh = json_text::dump(zeile, {.ensure_ascii = false});
  std::string text;
  text.reserve(roh.size() + 1);
  for (std::size_t i = 0; i < roh.size(); ++i) {
    const std::size_t n = grenze(roh, i);
    if (n == 2 && roh[i] == '\xC2') {
      text += "\\u0085";
      ++i;
    } else if (n == 3) {
      text += roh[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      text += roh[i];
    }
  }
  text += '\n';
  return text;
}

// How long a finished row has been finished; none when its times are no
// numbers (a hand-edited file): such a row is kept.
std::optional<double> alter(const Zeile& z, double jetzt) {
  for (const char* name : {"t_ende", "t"}) {
    const auto it = z.find(name);
    if (it == z.end()) continue;
    if (!it->is_number()) return std::nullopt;
    if (const double t = it->get<double>(); t != 0.0) return jetzt - t;
  }
  return jetzt;
}

bool erledigt(const Zeile& z) {
  const std::string stand = feld(z, "z");
  return stand == GEMELDET || stand == OHNE || stand == NICHT_GEZAEHLT || stand == VERWORFEN;
}

}  // namespace

void Buch::laden_wenn_noetig() {
  const auto pfad = ort_();
  if (ist_geladen_ && pfad == geladen_) return;
  zeilen_.clear();
  index_.clear();
  im_versand_.clear();
  geladen_ = pfad;
  ist_geladen_ = true;
  halbe_zeile_ = false;
  std::string inhalt;
  std::size_t anzahl = 0, kaputt = 0;
  try {
    if (const auto ec = file_ops::read(pfad, inhalt)) {
      if (ec == std::errc::no_such_file_or_directory) {
        veroeffentlichen();
        return;
      }
      throw std::system_error(ec);
    }
    halbe_zeile_ = !inhalt.empty() && inhalt.back() != '\n';
    const std::string text = text::repair_utf8(inhalt);
    const auto zeilen = zeilen_von(text);
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
      ++anzahl;
      const Zeile zeile = Zeile::parse(zeilen[i], nullptr, false);
      if (zeile.is_discarded()) {
        // The last line may be half-written by a crash: no damage.
        if (i + 1 < zeilen.size() && !text::strip_utf8(zeilen[i]).empty()) ++kaputt;
        continue;
      }
      if (zeile.is_object()) mischen(zeile);
    }
  } catch (const std::exception& e) {
    speicher_ok_ = false;
    protokoll("Buch nicht lesbar (" + call_stack::type_name(e) + ")");
    beiseite_legen("Woerterbuch nicht lesbar (" + call_stack::type_name(e) + ")");
    veroeffentlichen();
    return;
  }
  if (kaputt > 0) beiseite_legen("Woerterbuch: " + std::to_string(kaputt) + " Zeilen nicht lesbar");
  if (anzahl > VERDICHTEN_AB && anzahl > 2 * zeilen_.size()) neu_schreiben(true);
  veroeffentlichen();
}

void Buch::mischen(const Zeile& zeile) {
  const auto id = zeile.find("id");
  if (id == zeile.end() || !json_wert::wahr(*id)) return;
  const std::string schluessel = json_wert::als_text(*id);
  auto [it, neu] = index_.try_emplace(schluessel, zeilen_.size());
  if (neu) zeilen_.push_back(Zeile::object());
  for (const auto& [name, wert] : zeile.items()) zeilen_[it->second][name] = wert;
}

void Buch::beiseite_legen(const std::string& grund) noexcept {
  try {
    const auto meldung = kaputt_sicherung::beiseite(geladen_, grund);
    // Moved away instead of copied: the rows read are all that is left of
    // the file, so they are written anew, open ones still to be reported.
    if (meldung && meldung->is_object() && meldung->value("umbenannt", false)) neu_schreiben(false);
  } catch (...) {
  }
}

void Buch::neu_schreiben(bool verdichten) noexcept {
  try {
    if (verdichten) {
      const double t = jetzt();
      std::erase_if(zeilen_, [&](const Zeile& z) {
        const auto a = alter(z, t);
        return erledigt(z) && a && *a > AUFBEWAHREN_S;
      });
      std::stable_sort(zeilen_.begin(), zeilen_.end(), [](const Zeile& a, const Zeile& b) { return zahl(a, "t") < zahl(b, "t"); });
      index_.clear();
      for (std::size_t i = 0; i < zeilen_.size(); ++i) index_[json_wert::als_text(zeilen_[i]["id"])] = i;
    }
    std::string bytes;
    for (const auto& z : zeilen_) bytes += zeilentext(z);
    if (const auto ec = file_ops::create_directories(geladen_.parent_path())) throw std::system_error(ec);
    if (const auto ec = atomic_file::replace(geladen_, bytes)) throw std::system_error(ec);
    halbe_zeile_ = false;
  } catch (const std::exception& e) {
    speicher_ok_ = false;
    protokoll("Buch nicht verdichtet (" + call_stack::type_name(e) + ")");
  } catch (...) {
    speicher_ok_ = false;
  }
}

void Buch::schreiben(const Zeile& zeile) {
  try {
    if (const auto ec = file_ops::create_directories(geladen_.parent_path())) throw std::system_error(ec);
    // After a crash the file may end in half a line; joined to it, this
    // line would be lost with it.
    const std::string text = (halbe_zeile_ ? "\n" : "") + zeilentext(zeile);
    if (const auto ec = file_ops::append(geladen_, text, true)) throw std::system_error(ec);
    halbe_zeile_ = false;
    speicher_ok_ = true;
  } catch (const std::exception& e) {
    // A failed write may have left part of the line behind.
    halbe_zeile_ = true;
    if (speicher_ok_.exchange(false)) protokoll("Buch nicht beschreibbar (" + call_stack::type_name(e) + ")");
  }
}

Zeile Buch::anfuegen(Zeile zeile) {
  schreiben(zeile);
  mischen(zeile);
  veroeffentlichen();
  return zeile;
}

Zeile* Buch::finden(const std::string& id) {
  laden_wenn_noetig();
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &zeilen_[it->second];
}

bool Buch::speicher_ok() const noexcept { return speicher_ok_.load(); }

std::optional<Zeile> Buch::buchen(const std::string& konto, long long woerter, const Buchung& b) {
  if (woerter <= 0) return std::nullopt;
  try {
    std::lock_guard lock(sperre_);
    if (b.kennung) {
      if (Zeile* da = finden(*b.kennung)) return *da;
    }
    laden_wenn_noetig();
    const double t = gerundet(jetzt());
    Zeile z{{"id", b.kennung.value_or(neue_uuid())},
            {"konto", konto},
            {"woerter", woerter},
            {"nachtrag", b.nachtrag},
            {"t", t},
            {"tag", b.tag},
            {"z", OFFEN},
            {"versuche", 0},
            {"t_versuch", 0.0},
            {"fehler", ""},
            {"grund", ""},
            {"dt", gerundet(b.diktat_at.value_or(t))}};
    if (konto.empty()) {
      z["z"] = OHNE;
      z["grund"] = "kein_konto";
      z["t_ende"] = t;
    }
    return anfuegen(std::move(z));
  } catch (...) {
    fehler("buchen");
    return std::nullopt;
  }
}

std::optional<Zeile> Buch::aendern(const std::string& id, const std::function<void(Zeile&)>& aenderung) {
  std::lock_guard lock(sperre_);
  Zeile* it = finden(id);
  if (!it) return std::nullopt;
  Zeile neu = *it;
  aenderung(neu);
  // The id, then only what changed: the reader merges the lines of a row.
  Zeile nachtrag{{"id", (*it)["id"]}};
  for (const auto& [name, wert] : neu.items()) {
    if (name != "id" && (!it->contains(name) || (*it)[name] != wert)) nachtrag[name] = wert;
  }
  *it = neu;
  schreiben(nachtrag);
  veroeffentlichen();
  return neu;
}

void Buch::beginne_senden(const std::string& id) {
  try {
    std::lock_guard lock(sperre_);
    im_versand_.insert(id);
    Zeile* it = finden(id);
    if (!it) return;
    (*it)["t_versuch"] = gerundet(jetzt());
  } catch (...) {
    fehler("beginne_senden");
  }
}

std::optional<Zeile> Buch::gemeldet(const std::string& id, bool doublette) {
  try {
    std::lock_guard lock(sperre_);
    im_versand_.erase(id);
    return aendern(id, [&](Zeile& z) {
      z["z"] = GEMELDET;
      z["t_ende"] = gerundet(jetzt());
      z["fehler"] = "";
      z["grund"] = doublette ? "doublette" : "";
    });
  } catch (...) {
    fehler("gemeldet");
    return std::nullopt;
  }
}

std::optional<Zeile> Buch::fehlgeschlagen(const std::string& id, std::string_view fehler_text, bool zaehlen) {
  try {
    std::lock_guard lock(sperre_);
    im_versand_.erase(id);
    return aendern(id, [&](Zeile& z) {
      if (zaehlen) z["versuche"] = static_cast<long long>(zahl(z, "versuche")) + 1;
      z["t_versuch"] = gerundet(jetzt());
      z["fehler"] = sicherer_fehler(fehler_text);
    });
  } catch (...) {
    fehler("fehlgeschlagen");
    return std::nullopt;
  }
}

double Buch::diktat_zeit(const std::string& id) {
  try {
    const auto z = zeile(id);
    if (!z) return 0.0;
    if (!z->contains("dt") && z->value("nachtrag", false) == true) return 0.0;
    const Zeile& wert = z->contains("dt") ? (*z)["dt"] : z->value("t", Zeile());
    return wert.is_number() ? std::max(0.0, wert.get<double>()) : 0.0;
  } catch (...) {
    return 0.0;
  }
}

std::optional<Zeile> Buch::zeile(const std::string& id) {
  std::lock_guard lock(sperre_);
  if (const Zeile* z = finden(id)) return *z;
  return std::nullopt;
}

std::optional<Zeile> Buch::notieren(const std::string& konto, long long woerter, const std::string& grund) {
  if (woerter <= 0) return std::nullopt;
  try {
    std::lock_guard lock(sperre_);
    laden_wenn_noetig();
    const double t = gerundet(jetzt());
    Zeile z{{"id", neue_uuid()}, {"konto", konto}, {"woerter", woerter}, {"nachtrag", false},
            {"t", t}, {"tag", ""}, {"z", OHNE}, {"versuche", 0},
            {"t_versuch", 0.0}, {"fehler", ""}, {"grund", sicherer_fehler(grund)}, {"t_ende", t}};
    return anfuegen(std::move(z));
  } catch (...) {
    fehler("notieren");
    return std::nullopt;
  }
}

std::optional<Zeile> Buch::verworfen(const std::string& id, const std::string& grund) {
  try {
    std::lock_guard lock(sperre_);
    im_versand_.erase(id);
    return aendern(id, [&](Zeile& z) {
      z["z"] = VERWORFEN;
      z["t_ende"] = gerundet(jetzt());
      z["grund"] = sicherer_fehler(grund);
    });
  } catch (...) {
    fehler("verworfen");
    return std::nullopt;
  }
}

std::vector<Zeile> Buch::auswahl(const std::optional<std::string>& konto,
                                 const std::function<bool(const Zeile&)>& passt) {
  std::vector<Zeile> treffer;
  {
    std::lock_guard lock(sperre_);
    laden_wenn_noetig();
    for (const auto& z : zeilen_) {
      if ((!konto || feld(z, "konto") == *konto) && passt(z)) treffer.push_back(z);
    }
  }
  std::stable_sort(treffer.begin(), treffer.end(), [](const Zeile& a, const Zeile& b) { return zahl(a, "t") < zahl(b, "t"); });
  return treffer;
}

std::vector<Zeile> Buch::offene(const std::optional<std::string>& konto) {
  return auswahl(konto, [](const Zeile& z) { return feld(z, "z") == OFFEN; });
}

std::vector<Zeile> Buch::faellig(const std::string& konto, std::optional<double> zeitpunkt) {
  const double t = zeitpunkt.value_or(jetzt());
  std::lock_guard lock(sperre_);
  std::vector<Zeile> treffer;
  for (auto& z : offene(konto)) {
    if (im_versand_.contains(json_wert::als_text(z["id"]))) continue;
    const double bezug = zahl(z, "t_versuch") != 0.0 ? zahl(z, "t_versuch") : zahl(z, "t");
    if (t - bezug >= wartezeit(json_wert::als_ganzzahl(z.value("versuche", Zeile())).value_or(0))) {
      treffer.push_back(std::move(z));
    }
  }
  return treffer;
}

long long Buch::in_pruefung(const std::string& konto) const noexcept {
  const auto offen = offen_je_konto_.load();
  if (!offen) return 0;
  const auto it = offen->find(konto);
  return it == offen->end() ? 0 : it->second;
}

Zeile Buch::lage(const std::optional<std::string>& konto) {
  const auto alle = auswahl(konto, [](const Zeile&) { return true; });
  const double t = jetzt();
  long long offen_zeilen = 0, aeltester = 0;
  std::map<std::string, long long> summe;
  for (const auto& z : alle) {
    const std::string stand = feld(z, "z");
    summe[stand] += woerter_von(z);
    if (stand != OFFEN) continue;
    const double alter_s = zahl(z, "t") != 0.0 ? t - zahl(z, "t") : 0.0;
    aeltester = offen_zeilen++ == 0 ? static_cast<long long>(alter_s) : std::max(aeltester, static_cast<long long>(alter_s));
  }
  return Zeile{{"offen_zeilen", offen_zeilen},   {"offen_woerter", summe[OFFEN]},
               {"aeltester_offen_s", aeltester}, {"gemeldet_woerter", summe[GEMELDET]},
               {"verworfen_woerter", summe[VERWORFEN]}, {"ohne_woerter", summe[OHNE]},
               {"speicher_ok", speicher_ok()}};
}

int Buch::altlasten_wiederbeleben(const std::string& konto) {
  int zahl_belebt = 0;
  try {
    std::lock_guard lock(sperre_);
    // Rows earlier versions closed for their age alone: their words were
    // never booked, and their ids keep a second report from booking twice.
    const auto verloren = auswahl(konto, [](const Zeile& z) {
      return feld(z, "z") == VERFALLEN || (feld(z, "z") == VERWORFEN && feld(z, "grund") == GRUND_ZU_ALT);
    });
    for (const auto& z : verloren) {
      const auto neu = aendern(json_wert::als_text(z["id"]), [](Zeile& row) {
        row["z"] = OFFEN;
        row["grund"] = "";
        row["t_ende"] = 0.0;
        row["fehler"] = "";
        row["versuche"] = 0;
        row["t_versuch"] = 0.0;
      });
      if (!neu) continue;
      ++zahl_belebt;
      protokoll(std::to_string(woerter_von(*neu)) + " Wörter aus früherer Verwerfung wieder offen");
    }
  } catch (...) {
    fehler("altlasten_wiederbeleben");
  }
  return zahl_belebt;
}

void Buch::veroeffentlichen() {
  auto offen = std::make_shared<std::map<std::string, long long>>();
  for (const auto& z : zeilen_) {
    if (feld(z, "z") == OFFEN) (*offen)[feld(z, "konto")] += woerter_von(z);
  }
  offen_je_konto_.store(std::move(offen));
}

void Buch::laden() {
  try {
    std::lock_guard lock(sperre_);
    laden_wenn_noetig();
  } catch (...) {
    fehler("laden");
  }
}

Buch& BUCH() {
  static Buch buch([] { return config::appdata_dir() / DATEI_NAME; });
  return buch;
}

int Buch::umschreiben(const std::string& alt, const std::string& neu) noexcept {
  if (alt.empty() || neu.empty() || alt == neu) return 0;
  int bewegt = 0;
  try {
    std::lock_guard lock(sperre_);
    // Only open rows move; each keeps its id, so a report the server booked
    // before the takeover is still recognised as a duplicate.
    for (const auto& z : offene(alt)) {
      if (aendern(json_wert::als_text(z["id"]), [&](Zeile& row) { row["konto"] = neu; })) ++bewegt;
    }
  } catch (...) {
    fehler("umschreiben");
  }
  return bewegt;
}

}  // namespace quorvel::woerter_buch
