#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/sha256.h"
#include "files/abschrift_weiter/speicher.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace quorvel::abschrift_weiter::speicher {

namespace {

std::mutex& schloss() {
  static std::mutex m;
  return m;
}

std::string wert_text(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null()) return "None";
  if (w.is_boolean()) return w.get<bool>() ? "True" : "False";
  if (w.is_number_integer()) return w.dump();
  if (w.is_number_float()) return json_text::format_double(w.get<double>());
  return json_text::dump(w);
}

std::string feld_text(const Json& satz, const char* name, const char* fehlt) {
  if (!satz.is_object() || !satz.contains(name)) return fehlt;
  return wert_text(satz[name]);
}

std::string gestalt(const Json& j) {
  return json_text::dump(j, {.indent = 1, .ensure_ascii = false});
}

// Whatever happens, the part file does not stay behind.
void lege_ab(const fs::path& ziel, const std::string& inhalt) {
  fs::path teil = ziel;
  teil += ".teil";
  atomic_file::Options o;
  o.partial = teil;
  const std::error_code ec = atomic_file::replace(ziel, inhalt, o);
  (void)file_ops::remove(teil);
  if (ec) throw std::system_error(ec, "Ergebnis speichern");
}

// What proves a transcript unchanged without reading it: a rewrite in place
// moves size or modification time, an atomic replacement the inode.
struct Kennung {
  std::int64_t groesse = 0;
  std::int64_t geaendert_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t geraet = 0;
  bool operator==(const Kennung&) const = default;
};

std::optional<Kennung> kennung_von(const fs::path& pfad) {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Kennung{static_cast<std::int64_t>(st.st_size),
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

std::int64_t jetzt_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// File times advance by the kernel's tick, not by the nanosecond: a same-size
// rewrite within the tick of an earlier one keeps the time. A transcript
// written this recently is therefore hashed again until it has settled.
constexpr std::int64_t FRISCH_NS = 2'000'000'000;

struct Vermerk {
  Kennung kennung;
  std::string abdruck;
};

// Bounded by the recordings looked at; cleared whole when it runs over.
constexpr std::size_t HOECHSTENS_VERMERKE = 1024;

struct Vermerke {
  std::mutex schloss;
  std::unordered_map<std::string, Vermerk> nach_pfad;
};

Vermerke& vermerke() {
  static Vermerke v;
  return v;
}

// The fingerprint of the recording's sentences; a transcript whose identity
// is unchanged since its last hashing is not read again.
std::string abdruck_der(const fs::path& ordner) {
  const fs::path pfad = ordner / ERK_ORDNER / ERK_ERGEBNIS;
  const std::string schluessel = pfad.lexically_normal().string();
  const auto vorher = kennung_von(pfad);
  if (vorher) {
    std::lock_guard sperre(vermerke().schloss);
    auto it = vermerke().nach_pfad.find(schluessel);
    if (it != vermerke().nach_pfad.end() && it->second.kennung == *vorher) return it->second.abdruck;
  }
  const std::int64_t gelesen_ab = jetzt_ns();
  std::string abdruck = fingerabdruck(saetze_der(ordner));
  const auto nachher = kennung_von(pfad);
  std::lock_guard sperre(vermerke().schloss);
  auto& tafel = vermerke().nach_pfad;
  if (vorher && nachher && *vorher == *nachher && vorher->geaendert_ns < gelesen_ab - FRISCH_NS) {
    if (tafel.size() >= HOECHSTENS_VERMERKE && !tafel.contains(schluessel)) tafel.clear();
    tafel[schluessel] = {*vorher, abdruck};
  } else {
    tafel.erase(schluessel);
  }
  return abdruck;
}

bool erledigt_wert(const Json& aufgabe) {
  auto it = aufgabe.find("erledigt");
  return it != aufgabe.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const std::vector<std::string>& arten() {
  static const std::vector<std::string> a = {"kurzfassung", "aufgaben", "uebersetzt", "sauber", "antwort", "kapitel"};
  return a;
}

bool art_ok(const std::string& art) { return std::find(arten().begin(), arten().end(), art) != arten().end(); }

bool variante_ok(const Json& variante) {
  if (!variante.is_string()) return false;
  const std::string v = variante.get<std::string>();
  return v.size() <= 16 && std::all_of(v.begin(), v.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

fs::path pfad_von(const fs::path& ordner, const std::string& art, const std::string& variante) {
  if (!art_ok(art) || !variante_ok(variante)) throw std::invalid_argument("art oder variante ungueltig");
  return ordner / UNTERORDNER / (variante.empty() ? art + ".json" : art + "." + variante + ".json");
}

std::string fingerabdruck(const std::vector<Json>& saetze) {
  sha256::Stream s;
  for (const Json& satz : saetze) {
    s.update(feld_text(satz, "start_s", "None") + "|" + feld_text(satz, "ende_s", "None") + "|" +
             feld_text(satz, "sprecher", "") + "|" + feld_text(satz, "text", "None") + "\n");
  }
  return s.hex().substr(0, 24);
}

fs::path schreibe(const fs::path& ordner, const std::string& art, const std::string& variante, const Json& daten,
                  const SchreibOptionen& optionen) {
  const fs::path ziel = pfad_von(ordner, art, variante);
  Json kopie = Json::object();
  if (daten.is_object()) {
    for (const auto& [k, v] : daten.items()) kopie[k] = v;
  }
  const Json eintrag = {{"version", VERSION},
                        {"art", art},
                        {"variante", variante},
                        {"erstellt", local_time::now("%Y-%m-%dT%H:%M:%S")},
                        {"sprache", optionen.sprache},
                        {"quelle", optionen.saetze ? fingerabdruck(*optionen.saetze) : std::string()},
                        {"daten", kopie}};
  const std::string inhalt = gestalt(eintrag);
  std::lock_guard sperre(schloss());
  if (auto ec = file_ops::create_directories(ziel.parent_path())) throw std::system_error(ec, "Ergebnisordner");
  lege_ab(ziel, inhalt);
  return ziel;
}

std::optional<Json> lies(const fs::path& ordner, const std::string& art, const std::string& variante) {
  fs::path pfad;
  try {
    pfad = pfad_von(ordner, art, variante);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  auto j = lies_json(pfad);
  if (!j || j->empty()) return std::nullopt;
  static const Json fehlt;
  const auto feld = [&](const char* name) -> const Json& {
    auto it = j->find(name);
    return it == j->end() ? fehlt : *it;
  };
  const Json& v = feld("version");
  const bool version_ok = v.is_number_integer() ? v.get<long long>() == VERSION
                                                : v.is_number_float() && v.get<double>() == VERSION;
  if (!version_ok || feld("art") != art || !j->contains("variante") || feld("variante") != variante ||
      !feld("daten").is_object()) {
    return std::nullopt;
  }
  return j;
}

bool veraltet(const fs::path& ordner, const Json& eintrag) {
  if (!eintrag.is_object()) return false;
  auto it = eintrag.find("quelle");
  if (it == eintrag.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) return false;
  return !(it->is_string() && it->get<std::string>() == abdruck_der(ordner));
}

std::vector<Json> vorhanden(const fs::path& ordner) {
  std::vector<Json> aus;
  std::vector<std::string> namen;
  std::error_code ec;
  for (fs::directory_iterator it(ordner / UNTERORDNER, ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() > 5 && n.ends_with(".json")) namen.push_back(n);
  }
  if (ec) return aus;
  // Byte order of UTF-8 is code-point order.
  std::sort(namen.begin(), namen.end());
  for (const std::string& n : namen) {
    const std::string rest = n.substr(0, n.size() - 5);
    const auto punkt = rest.find('.');
    const std::string art = rest.substr(0, punkt);
    const std::string variante = punkt == std::string::npos ? "" : rest.substr(punkt + 1);
    if (!art_ok(art) || !variante_ok(variante)) continue;
    const auto e = lies(ordner, art, variante);
    if (!e) continue;
    const Json& erstellt = (*e).contains("erstellt") ? (*e)["erstellt"] : Json();
    const bool leer = erstellt.is_null() || erstellt == false || erstellt == 0 || erstellt == "";
    aus.push_back({{"art", art},
                   {"variante", variante},
                   {"erstellt", leer ? std::string() : (erstellt.is_string() ? erstellt.get<std::string>()
                                                                             : json_text::dump(erstellt))}});
  }
  return aus;
}

bool haken_setzen(const fs::path& ordner, const Json& index, bool erledigt) {
  std::lock_guard sperre(schloss());
  auto e = lies(ordner, "aufgaben");
  if (!e) return false;
  Json aufgaben = Json::array();
  const Json& roh = (*e)["daten"].contains("aufgaben") ? (*e)["daten"]["aufgaben"] : Json();
  if (roh.is_array()) {
    for (const Json& a : roh) {
      if (a.is_object()) aufgaben.push_back(a);
    }
  }
  if (!index.is_number_integer()) return false;
  const long long i = index.get<long long>();
  if (i < 0 || i >= static_cast<long long>(aufgaben.size())) return false;
  Json& aufgabe = aufgaben[static_cast<std::size_t>(i)];
  if (erledigt_wert(aufgabe) == erledigt) return false;
  aufgabe["erledigt"] = erledigt;
  (*e)["daten"]["aufgaben"] = aufgaben;
  try {
    lege_ab(pfad_von(ordner, "aufgaben"), gestalt(*e));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace quorvel::abschrift_weiter::speicher
