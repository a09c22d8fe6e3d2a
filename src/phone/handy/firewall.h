#pragma once

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The firewall rule that lets phones in the home network reach the phone
// port. Two separate ways: reading whether the rule exists never changes
// anything and never asks the user, so whoever finds none keeps the
// receiver on the loopback address; creating it runs one elevated start,
// only after the user's click. Qt-free.
namespace quorvel::handy::firewall {

inline constexpr const char* REGEL_NAME = "Quorvel Handy-Notizen";
inline constexpr const char* OK = "ok";
inline constexpr const char* ABGELEHNT = "abgelehnt";
inline constexpr const char* FEHLER = "fehler";
inline constexpr int NETSH_ZEITGRENZE_S = 15;
inline constexpr int ERHOEHT_WARTEN_MS = 60000;

// netsh's exit code (-1: could not run) and its output as text.
using Leser = std::function<std::pair<int, std::string>(const std::vector<std::string>& argumente)>;
// The elevated start of (file, parameters): the exit code; raises
// Abgelehnt when the user declines.
using Ausfuehrer = std::function<int(const std::string& datei, const std::string& parameter)>;

class Abgelehnt : public std::runtime_error {
 public:
  Abgelehnt() : std::runtime_error("Der Nutzer hat die Abfrage der Benutzerkontensteuerung abgelehnt.") {}
};

// The absolute path of the running program's executable.
std::string laufendes_programm();
// The platform's netsh, decoded strictly as UTF-8, else in the OEM code
// page; a netsh that is missing or too slow gives (-1, "").
std::pair<int, std::string> netsh_lesen(const std::vector<std::string>& argumente);
// The one elevated start: the system folder's cmd.exe deleting an old rule
// of this program and adding the new one. std::invalid_argument
// "Programmpfad mit Sonderzeichen" for a path with " % ^ & or !.
std::pair<std::string, std::string> befehlszeile(int port, const std::string& programm);
// One read of the rule and whether a block of it names the port and the
// program (letter case aside).
bool regel_lesen(std::optional<int> port, const std::optional<std::string>& programm, const Leser& lese);
// The platform's elevated start; raises Abgelehnt for a declined prompt.
int erhoeht_ausfuehren(const std::string& datei, const std::string& parameter);

struct FirewallOptionen {
  // Whether the caller runs on the interface thread; the process's main
  // thread unless a test says.
  std::function<bool()> im_gui_faden{};
  // The background reads' reader; netsh_lesen unless a test gives one.
  Leser hintergrund_lese{};
};

// The rule's answers, cached for the interface thread, which never waits
// for netsh when an answer is known. Owns its background reads ("handy-
// firewall-lesen", at most one per port and program) and joins them when
// it goes.
class Firewall {
 public:
  explicit Firewall(FirewallOptionen optionen = {});
  ~Firewall();
  Firewall(const Firewall&) = delete;
  Firewall& operator=(const Firewall&) = delete;

  // Never changes the firewall. With a reader: that reader, no cache. On
  // the interface thread a cached answer comes at once and starts a
  // refresh; otherwise netsh is read on the spot.
  bool regel_vorhanden(std::optional<int> port = std::nullopt, const std::optional<std::string>& programm = std::nullopt,
                       const Leser& lese = {});
  // True when a background read was started, false when one for the same
  // key runs. `fertig` hears its answer on that thread, with no lock held.
  bool regel_vorwaermen(std::optional<int> port = std::nullopt, const std::optional<std::string>& programm = std::nullopt,
                        std::function<void(bool)> fertig = {});
  void zwischenstand_leeren();
  // Only after the user's click: "ok", "abgelehnt" or "fehler".
  std::string regel_anlegen(int port, const std::optional<std::string>& programm = std::nullopt,
                            const Ausfuehrer& ausfuehren = {}, const Leser& lese = {});

 private:
  using Schluessel = std::pair<std::optional<int>, std::optional<std::string>>;
  static Schluessel schluessel(std::optional<int> port, const std::optional<std::string>& programm);
  void hintergrund(Schluessel k, std::optional<int> port, std::optional<std::string> programm, long stand,
                   std::function<void(bool)> fertig);

  FirewallOptionen o_;
  std::mutex lock_;
  std::map<Schluessel, bool> zwischen_;
  std::set<Schluessel> laeuft_;
  long stand_ = 0;
  // Last: joined before the cache they write goes. Each with its key, so
  // the ones that ended are joined and dropped as new ones start.
  std::list<std::pair<Schluessel, std::jthread>> faeden_;
};

}  // namespace quorvel::handy::firewall
