#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The models local speaker separation runs on: the catalogue (one
// segmentation model, three voice-print models), the model folder, the
// presence and digest tests, the download, the readiness record, and the
// user's own voice-print model, which is the one the program computes
// with. No state: every call reads the environment and the disk anew.
namespace quorvel::sprecher::modelle {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view SEGMENTIERUNG = "pyannote-seg-3.0";
inline constexpr std::string_view STIMME = "campplus-zh-en";
inline constexpr std::string_view EIGEN = "eigenes";
inline constexpr std::string_view UMGEBUNG = "QUORVEL_SPRECHER_MODELLE";
inline constexpr bool R2_FREIGEGEBEN = false;
inline constexpr std::string_view R2_ORDNER = "sprecher";
inline constexpr std::string_view R2_ASSET = "sprecher-modelle-v1.zip";
inline constexpr std::string_view EIGEN_DATEI = "eigenes-modell.json";
inline constexpr std::uintmax_t EIGEN_MIN_BYTES = 1000000;
inline constexpr std::size_t BLOCK = 1048576;

struct Eintrag {
  std::string art;  // "segmentierung" or "stimme"
  std::string name;
  std::string datei;
  std::string url;
  std::optional<std::string> url_ersatz;
  std::string quelle;
  std::string version;
  std::uintmax_t groesse = 0;
  // Empty while the published file's digest is not pinned: such a model is
  // never fetched and never counts as verified.
  std::string sha256;
  std::string lizenz;
  std::string urheber;
  bool license_verified = false;
  std::optional<bool> ausgeliefert;
  std::string lizenz_geprueft;
  std::optional<double> skala;
  std::optional<bool> cmn;
};

using Katalog = std::vector<std::pair<std::string, Eintrag>>;
// The catalogue in its order.
const Katalog& MODELLE();
// The entry of `kennung`; std::out_of_range for anything else.
const Eintrag& eintrag(std::string_view kennung);
// Test seam: another catalogue in place of the built-in one (nullopt
// restores it), for downloads against digests of the tests' own files.
void katalog_fuer_tests(std::optional<Katalog> katalog);

std::string modell_ordner();
// The path of a catalogue model in `ordner` (or the model folder), or the
// remembered own model ("" without one). std::out_of_range for an unknown id.
std::string pfad(std::string_view kennung, const std::string& ordner = {});
// Which of the segmentation model and `stimme` are missing; sizes only.
std::vector<std::string> fehlende(std::string_view stimme = STIMME, const std::string& ordner = {});
// Raises std::system_error when the file cannot be read.
std::string sha256_datei(const std::string& p);
// The full digest test of both models, in the order segmentation, voice.
std::vector<std::pair<std::string, bool>> pruefen(std::string_view stimme = STIMME, const std::string& ordner = {});

// A byte stream of a download; an empty read ends it.
class Strom {
 public:
  virtual ~Strom() = default;
  virtual std::string lesen(std::size_t hoechstens) = 0;
};
using Oeffnen = std::function<std::unique_ptr<Strom>(const std::string& url)>;
using Fortschritt = std::function<void(std::uintmax_t geschrieben, std::uintmax_t groesse)>;
// Fetches a catalogue model into `ordner` (or the model folder) and returns
// its path; a matching file already there is returned at once. Raises
// std::system_error (permission_denied) "nicht_ausgeliefert" for a model
// that is not shipped, before anything is created; std::invalid_argument
// "sha256_falsch" for bytes that do not match; the opener's and the disk's
// errors as they come. Nothing is left behind on failure.
std::string herunterladen(std::string_view kennung, const std::string& ordner = {}, const Oeffnen& oeffnen = {},
                          const Fortschritt& fortschritt = {});

bool laden_erlaubt() noexcept;
bool ausgeliefert(std::string_view kennung) noexcept;
std::string app_stimme();
// zustand, bereit, zu_laden, zu_laden_mb, schritte, eigenes_noetig.
Json stimmen_status(std::string_view stimme = {}, const std::string& ordner = {});
Json anforderungen();

// The user's own voice-print model.

// A model loaded for the check: the dimensions of its first input (a
// symbolic one as -1 with its name) and its custom metadata.
struct Dimension {
  std::int64_t wert = -1;
  std::string name;
};
class GeladenesModell {
 public:
  virtual ~GeladenesModell() = default;
  virtual std::vector<Dimension> eingabe_form() const = 0;
  virtual std::map<std::string, std::string> metadaten() const = 0;
};
// Raised by a loader when the inference runtime itself is not there.
class LaufzeitFehlt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
using Laden = std::function<std::unique_ptr<GeladenesModell>(const std::string& pfad)>;
// ONNX Runtime on the processor, one thread, errors only in its log.
std::unique_ptr<GeladenesModell> _onnx_laden(const std::string& p);

struct Pruefung {
  bool ok = false;
  std::string code;  // "", "keine_datei", "keine_onnx", "kaputt", "paket_fehlt"
  Json info = Json::object();
};
Pruefung eigenes_pruefen(const std::string& p, const Laden& laden = {});
// Remembers a file that passes the check. A failed write raises and leaves
// the previous choice byte for byte.
std::pair<bool, std::string> eigenes_setzen(const std::string& p, const Laden& laden = {});
void eigenes_entfernen() noexcept;
// The remembered record with `status` "bereit" or "fehlt"; none without a
// usable choice. Never raises.
std::optional<Json> eigenes() noexcept;
// The record whose `skala` and `cmn` govern a voice-print model's features.
Json stimm_eintrag(std::string_view kennung);
std::string _eigen_ablage();
std::string _eigen_json();

}  // namespace quorvel::sprecher::modelle
