#include "account/woerter_buch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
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

}  // namespace

std::string neue_uuid() {
  const std::string h = zufall::uuid4_hex();
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string typname(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> roh(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                  &std::free);
  std::string name = status == 0 && roh ? roh.get() : typeid(e).name();
  if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
  return name;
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
    art = typname(e);
  } catch (...) {
  }
  protokoll(std::string(wo) + " scheiterte (" + art + ")");
}

double Buch::jetzt() const {
  if (uhr_) return uhr_();
  return std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
}

double Buch::wartezeit(long long versuche) {
  if (versuche <= 0) return 0.0;
  return std::min(60.0 * std::pow(2.0, static_cast<double>(std::min<long long>(versuche - 1, 20))), 21600.0);
}

void Buch::laden_wenn_noetig() {
  const auto pfad = ort_();
  if (ist_geladen_ && pfad == geladen_) return;
  zeilen_.clear();
  im_versand_.clear();
  geladen_ = pfad;
  ist_geladen_ = true;
  std::string inhalt;
  if (file_ops::read(pfad, inhalt)) return;
  std::size_t anfang = 0;
  while (anfang < inhalt.size()) {
    auto ende = inhalt.find('\n', anfang);
    if (ende == std::string::npos) ende = inhalt.size();
    // A torn or foreign line is skipped; the rows before and after it stand.
    auto zeile = Zeile::parse(inhalt.substr(anfang, ende - anfang), nullptr, false);
    anfang = ende + 1;
    if (!zeile.is_object() || feld(zeile, "id").empty()) continue;
    auto alt = std::find_if(zeilen_.begin(), zeilen_.end(), [&](const Zeile& z) { return z["id"] == zeile["id"]; });
    if (alt != zeilen_.end()) {
      *alt = std::move(zeile);
    } else {
      zeilen_.push_back(std::move(zeile));
    }
  }
}

void Buch::schreiben(const Zeile& zeile) {
  if (auto ec = file_ops::append(geladen_, json_text::dump(zeile) + "\n", true)) throw std::system_error(ec);
}

Zeile Buch::anfuegen(Zeile zeile) {
  schreiben(zeile);
  zeilen_.push_back(zeile);
  return zeile;
}

Zeile* Buch::finden(const std::string& id) {
  laden_wenn_noetig();
  auto it = std::find_if(zeilen_.begin(), zeilen_.end(), [&](const Zeile& z) { return feld(z, "id") == id; });
  return it == zeilen_.end() ? nullptr : &*it;
}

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
  schreiben(neu);
  *it = neu;
  return neu;
}

void Buch::beginne_senden(const std::string& id) {
  try {
    std::lock_guard lock(sperre_);
    Zeile* it = finden(id);
    if (!it) return;
    im_versand_.insert(id);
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
    std::lock_guard lock(sperre_);
    Zeile* it = finden(id);
    if (!it) return 0.0;
    if (it->contains("dt")) return zahl(*it, "dt");
    return (*it).value("nachtrag", false) ? 0.0 : zahl(*it, "t");
  } catch (...) {
    return 0.0;
  }
}

std::optional<Zeile> Buch::notieren(const std::string& konto, long long woerter, const std::string& grund) {
  if (woerter <= 0) return std::nullopt;
  try {
    std::lock_guard lock(sperre_);
    laden_wenn_noetig();
    const double t = gerundet(jetzt());
    Zeile z{{"id", neue_uuid()}, {"konto", konto}, {"woerter", woerter}, {"t", t},
            {"z", NICHT_GEZAEHLT}, {"grund", sicherer_fehler(std::string_view(grund))}, {"t_ende", t}};
    return anfuegen(std::move(z));
  } catch (...) {
    fehler("notieren");
    return std::nullopt;
  }
}

std::vector<Zeile> Buch::auswahl(const std::string& konto, const std::function<bool(const Zeile&)>& passt) {
  std::vector<Zeile> treffer;
  try {
    std::lock_guard lock(sperre_);
    laden_wenn_noetig();
    for (const auto& z : zeilen_) {
      if (feld(z, "konto") == konto && passt(z)) treffer.push_back(z);
    }
    std::stable_sort(treffer.begin(), treffer.end(), [](const Zeile& a, const Zeile& b) { return zahl(a, "t") < zahl(b, "t"); });
  } catch (...) {
    fehler("auswahl");
    treffer.clear();
  }
  return treffer;
}

std::vector<Zeile> Buch::offene(const std::string& konto) {
  return auswahl(konto, [](const Zeile& z) { return feld(z, "z") == OFFEN; });
}

std::vector<Zeile> Buch::faellig(const std::string& konto) {
  // Stamps are stored rounded; so is the moment they are compared with.
  const double t = gerundet(jetzt());
  return auswahl(konto, [&](const Zeile& z) {
    return feld(z, "z") == OFFEN && !im_versand_.contains(feld(z, "id")) &&
           zahl(z, "t_versuch") + wartezeit(static_cast<long long>(zahl(z, "versuche"))) <= t;
  });
}

int Buch::altlasten_wiederbeleben(const std::string& konto) {
  int zahl_belebt = 0;
  try {
    std::lock_guard lock(sperre_);
    for (const auto& z : auswahl(konto, [](const Zeile& z) { return feld(z, "z") == VERFALLEN; })) {
      if (aendern(feld(z, "id"), [](Zeile& neu) { neu["z"] = OFFEN; })) ++zahl_belebt;
    }
  } catch (...) {
    fehler("altlasten_wiederbeleben");
  }
  return zahl_belebt;
}

Buch& BUCH() {
  static Buch buch([] { return config::appdata_dir() / DATEI_NAME; });
  return buch;
}

int Buch::umschreiben(const std::string&, const std::string&) noexcept { return 0; }

}  // namespace quorvel::woerter_buch
