#pragma once

#include "notes/sprachnotizen/erkennung/erkennung.h"

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sprachnotizen::hoeren {
class Audioquelle;
class Geraetequelle;
class Pruefer;
}  // namespace quorvel::sprachnotizen::hoeren
namespace quorvel::sprachnotizen::titelgeber {
class Titelgeber;
}
namespace quorvel::sprachnotizen::toene {
class Wiedergabe;
}
namespace quorvel::sprachnotizen::groq {
class Schluesselspeicher;
}

// What the voice notes service takes from outside, in one record whose
// fields replace the real parts one by one, and the service's constants.
namespace quorvel::sprachnotizen::dienst {

// Visible states.
inline constexpr std::string_view AUS = "aus";
inline constexpr std::string_view LAEDT = "laedt";
inline constexpr std::string_view LAUSCHT_Z = "lauscht";
inline constexpr std::string_view NIMMT_AUF = "nimmt_auf";
inline constexpr std::string_view WERTET_AUS = "wertet_aus";
inline constexpr std::string_view FEHLER = "fehler";

inline constexpr double SCHLIESSEN_FRIST_S = 15.0;
inline constexpr double NACHHOL_TAKT_S = 120.0;
inline constexpr double LAUFEND_TAKT_S = 2.0;
inline constexpr int AUFBEWAHREN_TAGE = 7;

// Why listening is impossible.
inline constexpr std::string_view GRUND_ENGINE = "engine";
inline constexpr std::string_view GRUND_MODELL = "modell";
// The user's sentence of a reason code; empty for any other text.
std::string_view grund_text(std::string_view grund);

inline constexpr std::string_view KEIN_MIKROFON = "Kein Mikrofon hört gerade";
inline constexpr std::string_view NACHGEHOLT_HINWEIS =
    "Die Notiz ist noch nicht fertig. Die Aufnahme ist gesichert und wird nachgeholt.";

// A recogniser of the service: the main or the wake model's server, or a
// stand-in. Only a running wake recogniser may take a note.
class Erkenner : public erkennung::Transkribierer {
 public:
  virtual bool laeuft() const = 0;
  // A recogniser that cannot tell is complete and not starting.
  virtual bool startet() const { return false; }
  virtual bool dateien_fehlen() const { return false; }
  // Starts the server and waits until it answers; raises on failure.
  virtual void laden() {}
  virtual void stoppen() {}
  // Seconds since its last use; a recogniser that cannot tell was just used.
  virtual double unbenutzt_s() const { return 0.0; }
  // The process id of a server we started, while it runs.
  virtual std::optional<int> pid() const { return std::nullopt; }
};

// A stand-in for the device manager: mode, fixed device, preferred device,
// most microphones. Given as extra["verwaltung"].
using VerwaltungBauen = std::function<std::unique_ptr<hoeren::Geraetequelle>(
    const std::string& modus, const std::optional<std::string>& fest, const std::optional<std::string>& zuletzt,
    int maximal)>;

struct Umgebung {
  std::function<std::shared_ptr<hoeren::Audioquelle>()> quelle;
  std::function<std::shared_ptr<Erkenner>()> haupt;
  std::function<std::shared_ptr<Erkenner>()> weck;
  std::shared_ptr<titelgeber::Titelgeber> titelgeber;
  // Empty: the checker thread of the listening run.
  std::function<std::unique_ptr<hoeren::Pruefer>(std::function<std::string(const std::vector<float>&)>)> pruefer;
  double pflege_takt_s = 1.0;
  std::shared_ptr<toene::Wiedergabe> wiedergabe;
  std::shared_ptr<groq::Schluesselspeicher> schluessel;
  std::string groq_basis;  // empty: the provider's own address
  std::function<std::optional<std::string>()> ollama_exe;
  std::function<std::string(const std::string& adresse, const std::string& modell, std::function<bool()> installiert)>
      ollama_pruefen;
  // "verbrauch_quelle", "verwaltung".
  std::map<std::string, std::any> extra;
};

// Whether a test harness runs this process: the test-run variable is
// present, whatever its value. Read afresh each time.
bool im_test() noexcept;

// Real devices, the real key store and a real Ollama only without a
// microphone stand-in and outside a test run.
bool echter_betrieb(const Umgebung& u) noexcept;

std::filesystem::path standard_ordner();
std::filesystem::path standard_daten();

}  // namespace quorvel::sprachnotizen::dienst

namespace quorvel::sprachnotizen::dienst {

// Whether the host of the URL `adresse` is this PC ("127.0.0.1",
// "localhost", "::1"); anything not read as a URL is not.
bool lokale_adresse(std::string_view adresse);

// The title address without outer blanks, trailing "/" and a final "/v1".
std::string titel_basis(std::string_view adresse);

}  // namespace quorvel::sprachnotizen::dienst
