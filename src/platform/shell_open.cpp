#include "platform/shell_open.h"

#include <cctype>
#include <mutex>

#include "platform/child_process.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Aufzeichnung {
  std::mutex mu;
  std::vector<std::string> geoeffnet;
};

Aufzeichnung& aufzeichnung() {
  static Aufzeichnung a;
  return a;
}

bool aufgezeichnet(const std::string& eintrag) {
  if (!measurement_run()) return false;
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.geoeffnet.push_back(eintrag);
  return true;
}

// A file URI of an absolute path: every byte but the unreserved ones and the
// separators percent-encoded.
std::string datei_uri(const std::string& pfad) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : pfad) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

}  // namespace

bool im_dateimanager_zeigen(const std::string& datei) {
  if (aufgezeichnet("select:" + datei)) return true;
  // The desktop's file managers answer this call on the session bus; the
  // arguments go as a list, never through a shell.
  ChildRequest anfrage;
  anfrage.program = "/usr/bin/dbus-send";
  anfrage.arguments = {"--session", "--type=method_call", "--dest=org.freedesktop.FileManager1",
                       "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                       "array:string:" + datei_uri(datei), "string:"};
  anfrage.input_null = true;
  return start_child(anfrage).ok();
}

bool shell_open(const std::string& ziel) {
  if (aufgezeichnet(ziel)) return true;
  // The handler lives on by itself; the dropped child is reaped when it ends.
  ChildRequest anfrage;
  anfrage.program = "/usr/bin/xdg-open";
  anfrage.arguments = {ziel};
  anfrage.input_null = true;
  return start_child(anfrage).ok();
}

std::vector<std::string> sim_shell_geoeffnet() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  return a.geoeffnet;
}

void sim_shell_leeren() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.geoeffnet.clear();
}

}  // namespace quorvel::platform
