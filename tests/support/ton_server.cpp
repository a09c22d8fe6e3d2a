#include "ton_server.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <cstring>
#include <thread>

#include "platform/process.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto GRENZE = 30s;

fs::path suche(const std::string& name) {
  for (const char* ordner : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(ordner) / name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

}  // namespace

std::unique_ptr<TonServer> TonServer::start(std::string& why_not) {
  const fs::path pulseaudio = suche("pulseaudio");
  const fs::path dbus = suche("dbus-daemon");
  if (pulseaudio.empty() || dbus.empty()) {
    why_not = "pulseaudio or dbus-daemon is not installed (tools/setup-deps.sh)";
    return nullptr;
  }
  std::string muster = (fs::temp_directory_path() / "quorvel-ton-XXXXXX").string();
  if (::mkdtemp(muster.data()) == nullptr) {
    why_not = "no temporary folder: " + std::string(std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<TonServer> s(new TonServer());
  s->ordner_ = muster;
  const fs::path sockel = s->ordner_ / "native";
  const fs::path bus = s->ordner_ / "bus";
  fs::create_directories(s->ordner_ / "run");
  fs::create_directories(s->ordner_ / "state");
  const std::vector<std::pair<std::string, std::string>> umgebung{
      {"PULSE_SERVER", "unix:" + sockel.string()},
      {"PULSE_RUNTIME_PATH", (s->ordner_ / "run").string()},
      {"PULSE_STATE_PATH", (s->ordner_ / "state").string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()},
  };
  for (const auto& [name, wert] : umgebung) {
    const char* alt = std::getenv(name.c_str());
    s->vorher_.emplace_back(name, alt ? std::optional<std::string>(alt) : std::nullopt);
    ::setenv(name.c_str(), wert.c_str(), 1);
  }
  auto log = platform::AppendFile::open(s->ordner_ / "pulse.log");
  auto pulse = platform::start_child(
      {.program = pulseaudio,
       .arguments = {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + sockel.string(),
                     "-L", std::string("module-null-sink sink_name=") + SENKE, "-L", "module-stream-restore"},
       .working_folder = s->ordner_,
       .output = log.ok() ? log.value : nullptr,
       .input_null = true,
       .above_normal_priority = false,
       .die_with_parent = true});
  if (!pulse.ok()) {
    why_not = "pulseaudio does not start: " + pulse.error_text;
    return nullptr;
  }
  s->pulse_ = pulse.value;
  auto bus_kind = platform::start_child({.program = dbus,
                                         .arguments = {"--session", "--nofork", "--nopidfile",
                                                       "--address=unix:path=" + bus.string()},
                                         .working_folder = s->ordner_,
                                         .output = log.ok() ? log.value : nullptr,
                                         .input_null = true,
                                         .above_normal_priority = false,
                                         .die_with_parent = true});
  if (!bus_kind.ok()) {
    why_not = "dbus-daemon does not start: " + bus_kind.error_text;
    return nullptr;
  }
  s->bus_ = bus_kind.value;
  std::string fehler;
  const bool verbunden = ton_bis([&] {
    if (s->pulse_->exit_code()) return true;
    s->leitung_ = platform::pulse::Verbindung::oeffnen(&fehler);
    return s->leitung_ != nullptr;
  });
  if (!verbunden || !s->leitung_) {
    why_not = "the sound server does not answer: " + fehler;
    return nullptr;
  }
  if (!ton_bis([&] { return fs::exists(bus) || s->bus_->exit_code(); }) || s->bus_->exit_code()) {
    why_not = "the session bus does not come up";
    return nullptr;
  }
  return s;
}

TonServer::~TonServer() {
  for (auto& k : kinder_) k->kill();
  for (auto& k : kinder_) k->wait(std::chrono::milliseconds(GRENZE));
  leitung_.reset();
  for (auto* k : {&pulse_, &bus_}) {
    if (*k) {
      (*k)->kill();
      (*k)->wait(std::chrono::milliseconds(GRENZE));
    }
  }
  for (const auto& [name, wert] : vorher_) {
    if (wert) {
      ::setenv(name.c_str(), wert->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code egal;
  fs::remove_all(ordner_, egal);
}

bool TonServer::sinus_als_eingang(const std::string& name) {
  for (const std::vector<std::string>& befehl :
       {std::vector<std::string>{"load-module", "module-sine-source", "source_name=" + name},
        std::vector<std::string>{"set-default-source", name}}) {
    auto kind = programm("/usr/bin/pactl", befehl);
    if (!kind || !kind->wait(std::chrono::milliseconds(GRENZE))) return false;
  }
  return true;
}

std::shared_ptr<platform::Child> TonServer::programm(const fs::path& datei, const std::vector<std::string>& argumente) {
  auto kind = platform::start_child({.program = datei,
                                     .arguments = argumente,
                                     .working_folder = ordner_,
                                     .output = nullptr,
                                     .input_null = true,
                                     .above_normal_priority = false,
                                     .die_with_parent = true});
  if (!kind.ok()) return nullptr;
  kinder_.push_back(kind.value);
  return kind.value;
}

std::shared_ptr<platform::Child> TonServer::paplay(const std::string& name) {
  return programm(suche("paplay"), {"--raw", "--rate=8000", "--channels=1", "--format=s16le", "--client-name=" + name,
                                    "--stream-name=" + name, "/dev/zero"});
}

std::shared_ptr<platform::Child> TonServer::ton(const std::string& name, double hz, double sekunden) {
  const fs::path datei = ton_datei(name, hz, sekunden);
  return programm(suche("paplay"), {"--raw", "--rate=48000", "--channels=1", "--format=s16le", "--client-name=" + name,
                                    "--stream-name=" + name, datei.string()});
}

fs::path TonServer::ton_datei(const std::string& name, double hz, double sekunden) {
  const fs::path datei = ordner_ / (name + ".raw");
  {
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    const auto n = static_cast<std::size_t>(sekunden * 48000);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265358979323846 * hz * static_cast<double>(i) / 48000));
      aus.put(static_cast<char>(v & 0xFF));
      aus.put(static_cast<char>((v >> 8) & 0xFF));
    }
  }
  return datei;
}

bool TonServer::senke_entladen() {
  auto kind = programm("/usr/bin/pactl", {"unload-module", "module-null-sink"});
  return kind && kind->wait(std::chrono::milliseconds(GRENZE)) && kind->exit_code().value_or(-1) == 0;
}

bool TonServer::senke_laden() {
  auto kind = programm("/usr/bin/pactl", {"load-module", "module-null-sink", std::string("sink_name=") + SENKE});
  return kind && kind->wait(std::chrono::milliseconds(GRENZE)) && kind->exit_code().value_or(-1) == 0;
}

std::shared_ptr<platform::Child> TonServer::spieler(const std::string& name, const std::string& verhalten) {
  return programm(QUORVEL_TON_SPIELER, {name, verhalten});
}

std::optional<platform::pulse::Strom> TonServer::strom_von(int pid) {
  std::optional<platform::pulse::Strom> gefunden;
  ton_bis([&] {
    const auto alle = leitung_->stroeme();
    if (!alle) return false;
    for (const auto& s : *alle) {
      if (static_cast<int>(s.pid) == pid) gefunden = s;
    }
    return gefunden.has_value();
  });
  return gefunden;
}

bool TonServer::auf_dem_bus(const std::string& name) {
  return ton_bis([&] {
    const auto antwort = platform::run_process({.program = "dbus-send",
                                                .arguments = {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                                              "string:" + name},
                                                .working_folder = {},
                                                .timeout = std::chrono::milliseconds(5000)});
    return antwort.ok() && antwort.value.out.find("boolean true") != std::string::npos;
  });
}

std::optional<double> TonServer::pegel(int pid) {
  const auto alle = leitung_->stroeme();
  if (!alle) return std::nullopt;
  for (const auto& s : *alle) {
    if (static_cast<int>(s.pid) == pid) return s.pegel;
  }
  return std::nullopt;
}

std::optional<double> TonServer::gemerkt(const std::string& name) {
  return leitung_->gemerkter_pegel("sink-input-by-application-name:" + name);
}

bool TonServer::warte_pegel(int pid, double soll) {
  return ton_bis([&] {
    const auto p = pegel(pid);
    return p && platform::pulse::einheiten(*p) == platform::pulse::einheiten(soll);
  });
}

void TonServer::server_toeten() {
  if (pulse_) {
    pulse_->kill();
    pulse_->wait(std::chrono::milliseconds(GRENZE));
  }
}

}  // namespace quorvel::testing
