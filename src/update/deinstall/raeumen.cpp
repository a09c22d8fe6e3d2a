#include "update/deinstall/raeumen.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/call_stack.h"
#include "platform/process.h"
#include "update/deinstall/deinstall.h"

namespace quorvel::deinstall {
namespace {

namespace fs = std::filesystem;

std::string klein(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

template <std::size_t N>
bool in(const char* const (&liste)[N], const std::string& name) {
  return std::any_of(std::begin(liste), std::end(liste), [&](const char* n) { return name == n; });
}

bool da(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

int gewicht(const std::string& name) { return in(MODELL_NAMEN, klein(name)) ? 8 : 1; }

void ergebnis(Json& bericht, const std::string& pfad, const std::string& grund) {
  if (grund.empty()) {
    bericht["geraeumt"].push_back(pfad);
  } else {
    bericht["fehler"].push_back(Json::array({pfad, grund}));
  }
}

std::string art_name() {
  const std::type_info* typ = abi::__cxa_current_exception_type();
  return typ ? call_stack::demangle(typ->name()) : std::string("unbekannt");
}

std::vector<std::string> prozess_argumente() {
  std::vector<std::string> aus;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string teil;
  while (std::getline(in, teil, '\0')) aus.push_back(teil);
  return aus;
}

// Entry names of a folder, or the error of listing it.
std::vector<std::string> namen_in(const std::string& ordner) {
  const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), ordner);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int e = errno;
    ::close(fd);
    throw std::system_error(e, std::generic_category(), ordner);
  }
  std::vector<std::string> aus;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") aus.push_back(n);
  }
  ::closedir(dir);
  return aus;
}

// One line with ", " between items and ": " after keys; text beyond ASCII
// as it is.
std::string eine_zeile(const Json& j) {
  if (j.is_object()) {
    std::string aus = "{";
    bool erst = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      aus += (erst ? "" : ", ") + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": " +
             eine_zeile(it.value());
      erst = false;
    }
    return aus + "}";
  }
  if (j.is_array()) {
    std::string aus = "[";
    for (std::size_t i = 0; i < j.size(); ++i) aus += (i ? ", " : "") + eine_zeile(j[i]);
    return aus + "]";
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void ordner_raeumen(const std::string& ordner, const std::string& eigene, Json& bericht, const Umg& umg,
                    Anzeige* anzeige, std::optional<Bereich> bereich, std::pair<std::string, std::string> schritte,
                    const Frist* frist, const std::vector<std::string>& bleibt) {
  if (!da(ordner)) return;
  const bool link = ist_verknuepfung(ordner);
  const bool ist_wurzel = !eigene.empty() && flach(ordner) == flach(eigene) && !link;
  std::error_code ec;
  const bool mit_fenster = anzeige != nullptr && anzeige->aktiv() && bereich.has_value();
  const auto haelt = [&](const std::string& p) {
    return std::any_of(bleibt.begin(), bleibt.end(), [&](const std::string& b) { return liegt_in(b, p); });
  };
  const bool gehalten = !link && haelt(ordner);
  if (gehalten && !fs::is_directory(ordner, ec)) {
    bericht["fehler"].push_back(Json::array({ordner, GRUND_BLEIBT}));
    return;
  }
  const bool stufig = ist_wurzel || gehalten || (mit_fenster && fs::is_directory(ordner, ec) && !link);
  if (!stufig) {
    ergebnis(bericht, ordner, eintrag_weg(ordner, umg, std::nullopt, frist));
    return;
  }
  std::vector<std::string> namen;
  try {
    namen = namen_in(ordner);
  } catch (const std::system_error&) {
    bericht["fehler"].push_back(Json::array({ordner, art_name()}));
    return;
  }
  std::sort(namen.begin(), namen.end(), [](const std::string& a, const std::string& b) {
    const bool ma = !in(MODELL_NAMEN, klein(a)), mb = !in(MODELL_NAMEN, klein(b));
    return std::pair(ma, klein(a)) < std::pair(mb, klein(b));
  });
  const double von = bereich ? bereich->von : 0.0;
  const double bis = bereich ? bereich->bis : 0.0;
  int gesamt = 0;
  for (const auto& n : namen) {
    if (!(ist_wurzel && in(RAHMEN_EIGENES, klein(n)))) gesamt += gewicht(n);
  }
  if (gesamt == 0) gesamt = 1;
  int fertig = 0;
  for (const auto& n : namen) {
    const std::string pfad = (fs::path(ordner) / n).string();
    if (ist_wurzel && in(RAHMEN_EIGENES, klein(n))) {
      bericht[RAHMEN_SCHLUESSEL].push_back(pfad);
      continue;
    }
    if (haelt(pfad) && !ist_verknuepfung(pfad)) {
      bericht["fehler"].push_back(Json::array({pfad, GRUND_BLEIBT}));
      fertig += gewicht(n);
      continue;
    }
    if (mit_fenster) {
      anzeige->marke(von + (bis - von) * fertig / gesamt, in(MODELL_NAMEN, klein(n)) ? schritte.first : schritte.second);
    }
    ergebnis(bericht, pfad, eintrag_weg(pfad, umg, std::nullopt, frist));
    fertig += gewicht(n);
  }
  if (!ist_wurzel && !gehalten) ergebnis(bericht, ordner, eintrag_weg(ordner, umg, std::nullopt, frist));
  if (mit_fenster) anzeige->marke(bis, schritte.second);
}

Json raeumen(const Raeumauftrag& auftrag) {
  Json bericht = Json::object();
  bericht["gelaufen"] = false;
  bericht["geraeumt"] = Json::array();
  bericht["fehler"] = Json::array();
  bericht[RAHMEN_SCHLUESSEL] = Json::array();
  bericht["registry"] = Json::array();
  bericht["hinweise"] = Json::array();
  bericht["prozesse"] = Json::array();
  bericht["andere"] = "";
  const auto argv = auftrag.argv.empty() ? prozess_argumente() : auftrag.argv;
  if (argv.size() < 2 || argv[1] != HAKEN) {
    bericht["hinweise"].push_back("kein Deinstallations-Haken, nichts getan");
    return bericht;
  }
  const Umg& umg = auftrag.umg;
  Anzeige* anzeige = auftrag.anzeige;
  const auto marke = [&](double p) {
    if (anzeige != nullptr) anzeige->marke(p, "data");
  };
  try {
    bericht["gelaufen"] = true;
    const std::string eigene = eigene_wurzel(auftrag.exe);
    const std::string andere = andere_installation(eigene, umg, auftrag.registry);
    bericht["andere"] = andere;
    if (!andere.empty()) {
      bericht["hinweise"].push_back("eine andere Installation benutzt dieselben Daten, sie bleiben stehen: " + andere);
      return bericht;
    }
    auto liste = ziele(umg, auftrag.daten_behalten);
    const auto lokal = basis(umg, "LOCALAPPDATA");
    std::vector<std::string> ordner;
    for (const auto& [pfad, art] : liste) {
      if (art == "ordner") ordner.push_back(pfad);
    }
    prozesse_beenden(ordner, bericht, umg, auftrag.frist);
    const auto ist_lokal = [&](const std::string& p) { return lokal && liegt_in(p, *lokal); };
    std::stable_sort(liste.begin(), liste.end(), [&](const auto& a, const auto& b) {
      return std::pair(a.second != "ordner", !ist_lokal(a.first)) < std::pair(b.second != "ordner", !ist_lokal(b.first));
    });
    const auto tnamen = temp_namen();
    for (const auto& [pfad, art] : liste) {
      if (art == "ordner") {
        if (ist_lokal(pfad)) {
          ordner_raeumen(pfad, eigene, bericht, umg, anzeige, BEREICH_LOKAL, {"models", "downloads"}, auftrag.frist,
                         auftrag.bleibt);
        } else {
          ordner_raeumen(pfad, eigene, bericht, umg, anzeige, BEREICH_ROAMING, {"data", "data"}, auftrag.frist,
                         auftrag.bleibt);
        }
        continue;
      }
      if (!da(pfad)) continue;
      struct stat st {};
      // Another user's entry in a shared temporary folder is not ours.
      if (EIGENE_REGELN == Regeln::Posix && ::lstat(pfad.c_str(), &st) == 0 && st.st_uid != ::geteuid()) continue;
      marke(BEREICH_TEMP.von);
      auto namen = tnamen;
      const std::string name = fs::path(pfad).filename().string();
      if (temp_muster(name)) namen.push_back(name);
      ergebnis(bericht, pfad, eintrag_weg(pfad, umg, namen, auftrag.frist));
    }
    marke(BEREICH_REGISTRY.von);
    if (auftrag.registry != nullptr || !testmodus(umg)) {
      Registry eigen;
      Registry& reg = auftrag.registry != nullptr ? *auftrag.registry : eigen;
      for (const char* name : WER_NAMEN) {
        const std::string schluessel = std::string(WER_SCHLUESSEL) + "\\" + name;
        if (reg.schluessel_weg(schluessel)) bericht["registry"].push_back("HKCU\\" + schluessel);
      }
    } else {
      bericht["hinweise"].push_back("Testkennung: Registry nicht angefasst");
    }
    marke(BEREICH_REGISTRY.bis);
  } catch (const std::exception& e) {
    bericht["fehler"].push_back(Json::array({"raeumen", art_name() + ": " + e.what()}));
  } catch (...) {
    bericht["fehler"].push_back(Json::array({"raeumen", art_name() + ": "}));
  }
  return bericht;
}

void bericht_ablegen(const Json& bericht, const Umg& umg) {
  try {
    std::string ziel = umg_wert(umg, "QUORVEL_DEINSTALL_BERICHT").value_or("");
    const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!ziel.empty() && leer(ziel.back())) ziel.pop_back();
    while (!ziel.empty() && leer(ziel.front())) ziel.erase(ziel.begin());
    if (ziel.empty() && bericht.contains("fehler") && !bericht["fehler"].empty()) {
      if (auto temp = basis(umg, "TEMP")) ziel = (fs::path(*temp) / "Quorvel-Deinstallation.log").string();
    }
    if (ziel.empty()) return;
    const std::string aus = eine_zeile(bericht);
    std::ofstream out(ziel, std::ios::app | std::ios::binary);
    out << aus << "\n";
  } catch (...) {
  }
}

}  // namespace quorvel::deinstall
