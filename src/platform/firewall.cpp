#include "platform/firewall.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace quorvel::platform::firewall {
namespace {

struct Zustand {
  std::mutex m;
  SimPrompt prompt = SimPrompt::Annehmen;
  SimNetsh netsh;
  std::vector<SimRegel> regeln;
  std::vector<std::string> starts;
  std::vector<std::string> aufrufe;
};

Zustand& zustand() {
  static Zustand z;
  return z;
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A command line split as the Windows rules do for these commands: blanks
// separate, double quotes group and are dropped.
std::vector<std::string> woerter(const std::string& zeile) {
  std::vector<std::string> aus;
  std::string wort;
  bool in_quote = false;
  bool hat = false;
  for (char c : zeile) {
    if (c == '"') {
      in_quote = !in_quote;
      hat = true;
    } else if (c == ' ' && !in_quote) {
      if (hat) aus.push_back(wort);
      wort.clear();
      hat = false;
    } else {
      wort += c;
      hat = true;
    }
  }
  if (hat) aus.push_back(wort);
  return aus;
}

// "name=value" pairs after the verb, with lower-cased names.
std::map<std::string, std::string> felder(const std::vector<std::string>& w, size_t ab) {
  std::map<std::string, std::string> f;
  for (size_t i = ab; i < w.size(); ++i) {
    const auto gleich = w[i].find('=');
    if (gleich != std::string::npos) f[klein(w[i].substr(0, gleich))] = w[i].substr(gleich + 1);
  }
  return f;
}

bool ist(const std::vector<std::string>& w, std::initializer_list<const char*> anfang) {
  size_t i = 0;
  for (const char* a : anfang) {
    if (i >= w.size() || klein(w[i]) != a) return false;
    ++i;
  }
  return true;
}

// One netsh command on the rule table: its exit code, as netsh's.
int ausfuehren(Zustand& z, const std::vector<std::string>& w, std::string& out) {
  if (ist(w, {"advfirewall", "firewall", "show", "rule"})) {
    const auto f = felder(w, 4);
    const auto name = f.count("name") ? f.at("name") : std::string();
    bool gefunden = false;
    for (const auto& r : z.regeln) {
      if (r.name != name) continue;
      gefunden = true;
      out += "\r\nRule Name:                            " + r.name +
             "\r\n----------------------------------------------------------------------\r\n"
             "Enabled:                              " + std::string(r.enable == "yes" ? "Yes" : "No") +
             "\r\nDirection:                            " + std::string(r.dir == "in" ? "In" : "Out") +
             "\r\nProfiles:                             " + r.profile +
             "\r\nRemoteIP:                             " + r.remoteip +
             "\r\nProtocol:                             " + r.protocol +
             "\r\nLocalPort:                            " + r.localport +
             "\r\nProgram:                              " + r.program +
             "\r\nAction:                               " + r.action + "\r\n";
    }
    if (!gefunden) {
      out = "\r\nNo rules match the specified criteria.\r\n";
      return 1;
    }
    out += "Ok.\r\n\r\n";
    return 0;
  }
  if (ist(w, {"advfirewall", "firewall", "delete", "rule"})) {
    const auto f = felder(w, 4);
    const auto vorher = z.regeln.size();
    std::erase_if(z.regeln, [&](const SimRegel& r) {
      return f.count("name") && r.name == f.at("name") &&
             (!f.count("program") || klein(r.program) == klein(f.at("program")));
    });
    return z.regeln.size() == vorher ? 1 : 0;
  }
  if (ist(w, {"advfirewall", "firewall", "add", "rule"})) {
    auto f = felder(w, 4);
    if (!f.count("name") || !f.count("dir") || !f.count("action")) return 1;
    z.regeln.push_back(SimRegel{f["name"], f["dir"], f["action"], f["protocol"], f["localport"], f["remoteip"],
                                f["program"], f["profile"], f["enable"]});
    return 0;
  }
  return 1;
}

}  // namespace

NetshAusgabe netsh(const std::vector<std::string>& argumente, std::chrono::milliseconds) {
  auto& z = zustand();
  std::lock_guard l(z.m);
  std::string aufruf;
  for (const auto& a : argumente) aufruf += (aufruf.empty() ? "" : " ") + a;
  z.aufrufe.push_back(aufruf);
  if (!z.netsh.vorhanden || z.netsh.haengt) return {};
  if (z.netsh.eigene_ausgabe) return NetshAusgabe{z.netsh.exit_code, z.netsh.ausgabe, {}};
  // Arguments reach netsh one by one; "name=Quorvel Handy-Notizen" is one.
  std::vector<std::string> w;
  for (const auto& a : argumente) w.push_back(a);
  NetshAusgabe aus;
  aus.exit_code = ausfuehren(z, w, aus.out);
  return aus;
}

std::string system_cmd() { return "C:\\Windows\\System32\\cmd.exe"; }

Result<std::uint32_t> erhoeht_ausfuehren(const std::string& datei, const std::string& parameter,
                                         std::chrono::milliseconds) {
  auto& z = zustand();
  std::lock_guard l(z.m);
  z.starts.push_back(datei + " " + parameter);
  if (z.prompt == SimPrompt::Ablehnen) return Result<std::uint32_t>::failure(ERROR_CANCELLED, "declined");
  if (z.prompt == SimPrompt::Fehlschlagen) return Result<std::uint32_t>::failure(ERROR_ACCESS_DENIED, "failed");
  if (klein(datei) != klein(system_cmd())) return Result<std::uint32_t>::failure(ERROR_FILE_NOT_FOUND, "not found");
  // cmd /c runs each command joined by " & " and answers with the last
  // one's exit code.
  if (parameter.rfind("/c ", 0) != 0) return Result<std::uint32_t>::success(1);
  const std::string rest = parameter.substr(3);
  std::uint32_t code = 0;
  for (size_t anfang = 0; anfang <= rest.size();) {
    auto ende = rest.find(" & ", anfang);
    if (ende == std::string::npos) ende = rest.size();
    auto w = woerter(rest.substr(anfang, ende - anfang));
    if (!w.empty() && klein(w[0]) == "netsh" && z.netsh.vorhanden) {
      w.erase(w.begin());
      std::string ausgabe;
      code = static_cast<std::uint32_t>(ausfuehren(z, w, ausgabe));
    } else {
      code = 1;
    }
    anfang = ende + 3;
  }
  return Result<std::uint32_t>::success(code);
}

void sim_setze_prompt(SimPrompt prompt) {
  std::lock_guard l(zustand().m);
  zustand().prompt = prompt;
}

void sim_setze_netsh(SimNetsh netsh) {
  std::lock_guard l(zustand().m);
  zustand().netsh = std::move(netsh);
}

void sim_setze_regeln(std::vector<SimRegel> regeln) {
  std::lock_guard l(zustand().m);
  zustand().regeln = std::move(regeln);
}

std::vector<SimRegel> sim_regeln() {
  std::lock_guard l(zustand().m);
  return zustand().regeln;
}

std::vector<std::string> sim_erhoehte_starts() {
  std::lock_guard l(zustand().m);
  return zustand().starts;
}

std::vector<std::string> sim_netsh_aufrufe() {
  std::lock_guard l(zustand().m);
  return zustand().aufrufe;
}

void sim_zuruecksetzen() {
  auto& z = zustand();
  std::lock_guard l(z.m);
  z.prompt = SimPrompt::Annehmen;
  z.netsh = {};
  z.regeln.clear();
  z.starts.clear();
  z.aufrufe.clear();
}

}  // namespace quorvel::platform::firewall
