#include "phone/handy/firewall.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/logging.h"
#include "phone/handy/krypto.h"
#include "platform/firewall.h"
#include "platform/oem_codepage.h"
#include "platform/process.h"

namespace quorvel::handy::firewall {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool ist_trenner(std::string_view zeile) {
  std::size_t striche = 0;
  for (char c : zeile) {
    if (c == '-') {
      ++striche;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return striche >= 10;
}

// The rule blocks of netsh's listing: the text between separator lines.
std::vector<std::string> bloecke(const std::string& text) {
  std::vector<std::string> aus(1);
  std::size_t anfang = 0;
  while (anfang <= text.size()) {
    auto ende = text.find('\n', anfang);
    if (ende == std::string::npos) ende = text.size();
    const std::string_view zeile(text.data() + anfang, ende - anfang);
    if (ist_trenner(zeile)) {
      aus.emplace_back();
    } else {
      aus.back().append(zeile).push_back('\n');
    }
    anfang = ende + 1;
  }
  return aus;
}

bool leer(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// The port as a number of its own: no digit right before or after it.
bool hat_zahl(const std::string& block, const std::string& zahl) {
  for (auto pos = block.find(zahl); pos != std::string::npos; pos = block.find(zahl, pos + 1)) {
    const bool davor = pos > 0 && std::isdigit(static_cast<unsigned char>(block[pos - 1]));
    const auto nach = pos + zahl.size();
    const bool danach = nach < block.size() && std::isdigit(static_cast<unsigned char>(block[nach]));
    if (!davor && !danach) return true;
  }
  return false;
}

bool im_hauptfaden() { return platform::current_thread_id() == platform::current_process_id(); }

}  // namespace

std::string laufendes_programm() { return platform::own_executable().string(); }

std::pair<int, std::string> netsh_lesen(const std::vector<std::string>& argumente) {
  const auto a = platform::firewall::netsh(argumente, std::chrono::seconds(NETSH_ZEITGRENZE_S));
  if (a.exit_code == -1) return {-1, ""};
  const std::string bytes = a.out + a.err;
  if (krypto::ist_utf8(bytes)) return {a.exit_code, bytes};
  return {a.exit_code, platform::oem_decode(bytes)};
}

std::pair<std::string, std::string> befehlszeile(int port, const std::string& programm) {
  if (programm.find_first_of("\"%^&!") != std::string::npos)
    throw std::invalid_argument("Programmpfad mit Sonderzeichen");
  const std::string name = std::string("\"") + REGEL_NAME + "\"";
  const std::string loeschen =
      "netsh advfirewall firewall delete rule name=" + name + " program=\"" + programm + "\"";
  const std::string anlegen = "netsh advfirewall firewall add rule name=" + name +
                              " dir=in action=allow protocol=TCP localport=" + std::to_string(port) +
                              " remoteip=localsubnet program=\"" + programm + "\" profile=private,public enable=yes";
  return {platform::firewall::system_cmd(), "/c " + loeschen + " & " + anlegen};
}

bool regel_lesen(std::optional<int> port, const std::optional<std::string>& programm, const Leser& lese) {
  const auto [code, text] =
      lese({"advfirewall", "firewall", "show", "rule", std::string("name=") + REGEL_NAME, "verbose"});
  if (code != 0 || leer(text)) return false;
  const std::string zahl = port ? std::to_string(*port) : std::string();
  const std::string pfad = programm ? klein(*programm) : std::string();
  for (const auto& block : bloecke(text)) {
    if (leer(block)) continue;
    if (port && !hat_zahl(block, zahl)) continue;
    if (!programm || klein(block).find(pfad) != std::string::npos) return true;
  }
  return false;
}

int erhoeht_ausfuehren(const std::string& datei, const std::string& parameter) {
  const auto r = platform::firewall::erhoeht_ausfuehren(datei, parameter, std::chrono::milliseconds(ERHOEHT_WARTEN_MS));
  if (r.last_error == platform::firewall::ERROR_CANCELLED) throw Abgelehnt();
  if (!r.ok()) throw std::system_error(static_cast<int>(r.last_error), std::system_category(), "ShellExecuteEx fehlgeschlagen");
  return static_cast<int>(r.value);
}

Firewall::Firewall(FirewallOptionen optionen) : o_(std::move(optionen)) {
  if (!o_.im_gui_faden) o_.im_gui_faden = im_hauptfaden;
  if (!o_.hintergrund_lese) o_.hintergrund_lese = netsh_lesen;
}

Firewall::~Firewall() {
  std::list<std::pair<Schluessel, std::jthread>> faeden;
  {
    std::lock_guard l(lock_);
    faeden.swap(faeden_);
  }
  faeden.clear();
}

Firewall::Schluessel Firewall::schluessel(std::optional<int> port, const std::optional<std::string>& programm) {
  return {port, programm ? std::optional<std::string>(klein(*programm)) : std::nullopt};
}

bool Firewall::regel_vorhanden(std::optional<int> port, const std::optional<std::string>& programm, const Leser& lese) {
  if (!lese && o_.im_gui_faden()) {
    std::optional<bool> bekannt;
    {
      std::lock_guard l(lock_);
      if (auto it = zwischen_.find(schluessel(port, programm)); it != zwischen_.end()) bekannt = it->second;
    }
    if (bekannt) {
      regel_vorwaermen(port, programm);
      return *bekannt;
    }
  }
  return regel_lesen(port, programm, lese ? lese : Leser(netsh_lesen));
}

bool Firewall::regel_vorwaermen(std::optional<int> port, const std::optional<std::string>& programm,
                                std::function<void(bool)> fertig) {
  const auto k = schluessel(port, programm);
  std::lock_guard l(lock_);
  if (laeuft_.contains(k)) return false;
  // Reads that ended have left their keys: join and drop them.
  std::erase_if(faeden_, [&](auto& f) { return !laeuft_.contains(f.first); });
  laeuft_.insert(k);
  try {
    faeden_.emplace_back(k, std::jthread([this, k, port, p = programm, stand = stand_, f = std::move(fertig)] {
                           hintergrund(k, port, p, stand, f);
                         }));
  } catch (...) {
    laeuft_.erase(k);
    throw;
  }
  return true;
}

void Firewall::hintergrund(Schluessel k, std::optional<int> port, std::optional<std::string> programm, long stand,
                           std::function<void(bool)> fertig) {
  try {
    const bool ergebnis = regel_lesen(port, programm, o_.hintergrund_lese);
    {
      std::lock_guard l(lock_);
      if (stand_ == stand) zwischen_[k] = ergebnis;
    }
    if (fertig) {
      try {
        fertig(ergebnis);
      } catch (const std::exception& e) {
        log().log(logging::Level::Error, "Firewall-Regel: Rueckruf", e.what());
      }
    }
  } catch (const std::exception& e) {
    log().log(logging::Level::Error, "Firewall-Regel: Hintergrundabfrage", e.what());
  }
  std::lock_guard l(lock_);
  laeuft_.erase(k);
}

void Firewall::zwischenstand_leeren() {
  std::lock_guard l(lock_);
  zwischen_.clear();
  ++stand_;
}

std::string Firewall::regel_anlegen(int port, const std::optional<std::string>& programm, const Ausfuehrer& ausfuehren,
                                    const Leser& lese) {
  const std::string pfad = programm && !programm->empty() ? *programm : laufendes_programm();
  try {
    const auto [datei, parameter] = befehlszeile(port, pfad);
    (ausfuehren ? ausfuehren : Ausfuehrer(erhoeht_ausfuehren))(datei, parameter);
  } catch (const Abgelehnt&) {
    return ABGELEHNT;
  } catch (const std::exception& e) {
    log().log(logging::Level::Error, "Firewall-Regel: Anlegen fehlgeschlagen", e.what());
    return FEHLER;
  }
  zwischenstand_leeren();
  return regel_vorhanden(port, pfad, lese) ? OK : FEHLER;
}

}  // namespace quorvel::handy::firewall
