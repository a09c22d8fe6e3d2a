// quorvel-downloads: the download service.
//   quorvel-downloads [serve] --folder DIR [--listen ADDR] [--port N] [--port-file FILE] [--exit-with-parent]
//   quorvel-downloads public-key [--data DIR]      the verification key setting of a desktop build
//   quorvel-downloads release-folder --folder DIR [--data DIR] --pins FILE [--qwen-pins FILE]
//                     --version V [--engine FILE]... [--update-package FILE]
// The signing key lives in the data folder (default: the user's data
// folder/quorvel-downloads), made once with mode 0600.
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/ende_signale.h"
#include "downloads/dienst.h"
#include "downloads/freigabe.h"
#include "downloads/schluessel.h"

namespace {

namespace fs = std::filesystem;

fs::path standard_daten() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "quorvel-downloads";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".local/share/quorvel-downloads";
}

int nutzung() {
  std::cerr << "usage: quorvel-downloads [serve] --folder DIR [--listen ADDR] [--port N] [--port-file FILE]"
               " [--exit-with-parent]\n"
               "       quorvel-downloads public-key [--data DIR]\n"
               "       quorvel-downloads release-folder --folder DIR [--data DIR] --pins FILE [--qwen-pins FILE]\n"
               "                         --version V [--engine FILE]... [--update-package FILE]\n";
  return 2;
}

quorvel::downloads::Freigabeschluessel schluessel(const fs::path& daten) {
  fs::create_directories(daten);
  fs::permissions(daten, fs::perms::owner_all, fs::perm_options::replace);
  return quorvel::downloads::Freigabeschluessel::laden(daten / "release.key");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel::downloads;
  std::string befehl = "serve";
  std::map<std::string, std::string> opt;
  std::vector<fs::path> engines;
  int i = 1;
  if (i < argc && argv[i][0] != '-') befehl = argv[i++];
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--exit-with-parent") {
      opt[name] = "1";
    } else if (name == "--engine" && i + 1 < argc) {
      engines.emplace_back(argv[++i]);
    } else if (name.rfind("--", 0) == 0 && i + 1 < argc) {
      opt[name] = argv[++i];
    } else {
      return nutzung();
    }
  }
  const auto wert = [&](const std::string& n, std::string standard = {}) {
    const auto it = opt.find(n);
    return it == opt.end() ? standard : it->second;
  };
  try {
    const fs::path daten = opt.count("--data") ? fs::path(wert("--data")) : standard_daten();
    if (befehl == "public-key") {
      std::cout << schluessel(daten).oeffentlich_b64() << "\n";
      return 0;
    }
    if (befehl == "release-folder") {
      if (!opt.count("--folder") || !opt.count("--pins") || !opt.count("--version")) return nutzung();
      Freigabeauftrag a;
      a.ordner = wert("--folder");
      a.model_pins = wert("--pins");
      a.qwen_pins = wert("--qwen-pins");
      a.version = wert("--version");
      a.jetzt = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
      a.engine_pakete = engines;
      if (opt.count("--update-package")) a.update_paket = fs::path(wert("--update-package"));
      const auto bericht = freigabe_machen(a, schluessel(daten));
      for (const auto& p : bericht.umgeleitet) std::cout << "redirect: " << p << "\n";
      for (const auto& p : bericht.ausgelassen) std::cout << "not offered (pin not real yet): " << p << "\n";
      return 0;
    }
    if (befehl != "serve" || !opt.count("--folder")) return nutzung();
    if (opt.count("--exit-with-parent")) prctl(PR_SET_PDEATHSIG, SIGTERM);
    Einstellungen e;
    e.ordner = wert("--folder");
    e.adresse = wert("--listen", "127.0.0.1");
    e.port = std::stoi(wert("--port", "0"));

    const quorvel::core::EndeSignale ende;

    Dienst dienst(e);
    const int port = dienst.starten();
    if (opt.count("--port-file")) quorvel::atomic_file::replace_or_throw(wert("--port-file"), std::to_string(port));
    std::cout << "quorvel-downloads listening on " << dienst.basis() << std::endl;
    ende.warten();
    std::cerr << "[downloads] stopping\n";
    dienst.anhalten();
    return 0;
  } catch (const std::exception& f) {
    std::cerr << f.what() << "\n";
    return 1;
  }
}
