// The proof gate that runs before every dictation, for a listening-test
// proof and a profile proof, against a bare read and parse of the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "discord/discord_einrichtung.h"
#include "discord/nachweis/datei.h"
#include "discord/nachweis/kontext.h"
#include "discord/profil/manager.h"
#include "discord/profil/umgebung.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::discord_einrichtung;

// Discord's profile route is there; nothing else of the system is asked.
class Profilroute final : public quorvel::discord::profil::Umgebung {
 public:
  explicit Profilroute(fs::path roaming) : roaming_(std::move(roaming)) {}
  std::vector<quorvel::discord::profil::Prozess> prozesse() override { return {}; }
  void schliessen_bitten(const quorvel::discord::profil::Prozess&) override {}
  void beenden(const quorvel::discord::profil::Prozess&) override {}
  bool warten(const std::vector<quorvel::discord::profil::Prozess>&, double) override { return true; }
  std::set<int> sichtbare_fenster() override { return {}; }
  void starten(const std::vector<std::string>&, const fs::path&, bool) override {}
  double jetzt() override { return 0.0; }
  void schlafen(double) override {}
  std::optional<fs::path> installed_exe() override { return std::nullopt; }
  fs::path roaming_folder() override { return roaming_; }
  bool available() override { return true; }

 private:
  fs::path roaming_;
};

const Json& einstellungen() {
  static const Json e = {{"ptt_key", "f9"},
                         {"toggle_key", "ctrl+alt+space"},
                         {"input_device", 2},
                         {"input_device_kennung", {{"name", "USB Mic"}, {"hostapi", "MME"}, {"nummer", 2}}}};
  return e;
}

struct Ordner {
  fs::path wurzel = fs::temp_directory_path() / ("quorvel-nachweis-bench-" + std::to_string(::getpid()));
  Ordner() {
    fs::remove_all(wurzel);
    fs::create_directories(wurzel / "manuell");
    fs::create_directories(wurzel / "profil");
  }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(wurzel, ec);
  }
  Nachweisumgebung umgebung(const char* name) const {
    return {wurzel / name, std::make_shared<Profilroute>(wurzel / "roaming")};
  }
};

const Ordner& ordner() {
  static const Ordner o;
  return o;
}

Json beweis(bool profil) {
  return {{"step", 4},         {"keyStation", 3},     {"keySent", true},
          {"configured", true}, {"testPassed", !profil}, {"verification", profil ? "profile" : "manual"},
          {"profileVerified", profil}, {"schema", 1}, {"contextId", setup_context(einstellungen())}};
}

void BM_GateListeningTestProof(benchmark::State& state) {
  const auto u = ordner().umgebung("manuell");
  write_evidence(_local_path(u), beweis(false));
  if (!load_evidence(einstellungen(), u)) state.SkipWithError("proof not accepted");
  for (auto _ : state) benchmark::DoNotOptimize(load_evidence(einstellungen(), u));
}
BENCHMARK(BM_GateListeningTestProof)->Unit(benchmark::kMicrosecond);

void BM_GateProfileProof(benchmark::State& state) {
  const auto u = ordner().umgebung("profil");
  write_evidence(_local_path(u), beweis(true));
  // The note of a user-made binding for the profile target the manager finds.
  quorvel::discord::profil::ProfileManager m(u.local, u.umgebung);
  if (m.target) {
    write_evidence(u.local / quorvel::discord::profil::FREMD_DATEI,
                   {{"schema", 1}, {"target", m.target->string()}, {"id", "2"}, {"binding", Json::object()}, {"fremd", true}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(load_evidence(einstellungen(), u));
}
BENCHMARK(BM_GateProfileProof)->Unit(benchmark::kMicrosecond);

// The baseline: the same file read and parsed, nothing checked.
void BM_BareReadAndParse(benchmark::State& state) {
  const auto u = ordner().umgebung("manuell");
  write_evidence(_local_path(u), beweis(false));
  for (auto _ : state) {
    std::string text;
    quorvel::file_ops::read(_local_path(u), text);
    benchmark::DoNotOptimize(quorvel::json_text::parse(text));
  }
}
BENCHMARK(BM_BareReadAndParse)->Unit(benchmark::kMicrosecond);

}  // namespace
