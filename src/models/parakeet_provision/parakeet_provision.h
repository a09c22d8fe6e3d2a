#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/paths_shared.h"
#include "models/downloader.h"
#include "models/engine_provision/engine_provision.h"

// Provisioning of the lightweight recogniser's two packages, the ONNX
// runtime and the model, in the user's own folder or the machine-wide shared
// one. Every download lands in a buffer beside the package that survives
// failures, the package is built in a sibling, checked, marked, and swapped
// in whole; an interrupted swap is finished at the next look. The figures the
// settings card shows (bytes to load, space to free) come from the same route
// choice the run makes, and never touch the network or the module lock.
namespace quorvel::parakeet_provision {

namespace fs = std::filesystem;

using Json = nlohmann::ordered_json;
using Manifest = engine_provision::Manifest;  // asset name -> {"sha256", "size"}
using Download = engine_provision::Download;
using Unpack = engine_provision::Unpack;
// Relative path ("/"-separated) -> announced bytes, in the source's order.
using Mitglieder = std::vector<std::pair<std::string, std::int64_t>>;

// ---- packages, folders, lock, combined progress --------------------------

inline constexpr std::string_view UMGEBUNG_MODELL = "QUORVEL_PARAKEET_MODELL";
inline constexpr std::string_view UMGEBUNG_LAUFZEIT = "QUORVEL_PARAKEET_LAUFZEIT";
inline constexpr std::string_view MODELL_REL = "models/parakeet";
inline constexpr std::string_view LAUFZEIT_REL = "parakeet-laufzeit";
// The runtime package's two entry files: the ONNX Runtime library where the
// engine registers it (onnxruntime/capi) and the runner package's version
// file beside it.
inline constexpr std::array<std::string_view, 2> PFLICHT_LAUFZEIT = {"onnxruntime/capi/libonnxruntime.so.1",
                                                                     "onnx_asr/VERSION"};
inline constexpr std::string_view MARKER = "installed.ok";

std::vector<std::string> pflicht_modell();
std::vector<std::string> pflicht_laufzeit();

// Held by a provisioning run and by the removal of cancelled leftovers; the
// installed checks only try it.
std::recursive_mutex& SPERRE();

std::string laufzeit_asset();
fs::path _eigener(std::string_view rel);
bool _modell_da(const std::string& ordner);
bool _laufzeit_da(const std::string& ordner);
std::string modell_dir();
std::string laufzeit_dir();

// Test seam: whether the ONNX runtime loads without a package, given the
// runtime folder; empty restores the engine's own probe.
void set_laufzeit_probe(std::function<bool(const std::string& laufzeit_dir)> probe);

// One bar over several consecutive transfers that never moves backwards.
class Anteil {
 public:
  Anteil(downloader::Progress progress, std::int64_t gesamt);
  // The callback for one transfer of planned size `groesse`; it carries the
  // caller's phase and verification hooks.
  downloader::Progress fuer(std::int64_t groesse);
  void fertig(std::int64_t groesse);

 private:
  struct Stand;
  std::shared_ptr<Stand> stand_;
};

// ---- folder swap ---------------------------------------------------------

inline constexpr int TAUSCH_VERSUCHE = 6;
inline constexpr double TAUSCH_PAUSE_S = 0.15;

void _wegraeumen(const fs::path& pfad) noexcept;
bool _hinschieben(const fs::path& quelle, const fs::path& ziel, const std::optional<fs::path>& danach) noexcept;
void _an_den_platz(const fs::path& tmp, const fs::path& ziel);
void _tauschen(const fs::path& tmp, const fs::path& ziel, const fs::path& alt);
bool _tausch_beenden(const std::string& ziel, const std::vector<std::string>& pflicht,
                     const std::optional<std::string>& asset = std::nullopt);

// ---- package state -------------------------------------------------------

std::optional<Json> _marker_lesen(const fs::path& ordner);
bool _vorhanden(const fs::path& basis, const std::vector<std::string>& namen);
bool _nicht_leer(const fs::path& basis, const std::vector<std::string>& namen);
std::vector<std::string> _pruefe_inhalt(const fs::path& basis, const std::vector<std::string>& pflicht,
                                        const Mitglieder& groessen);
bool _ist_beilage(std::string_view name);
bool _installiert(const std::string& ordner, const std::vector<std::string>& pflicht,
                  const std::optional<std::string>& asset = std::nullopt);
std::vector<std::string> _heilorte(std::string_view rel, std::string_view umgebung, const std::string& jetzt);
bool modell_installiert();
bool laufzeit_installiert();
bool ist_bereit();
std::vector<std::string> fehlt();

// Downloader reason -> the card's identifier for it.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> GRUND_ART = {{
    {"offline", "offline"},
    {downloader::GRUND_NETZ, "netz"},
    {downloader::GRUND_UNVOLLSTAENDIG, "abgeschnitten"},
    {downloader::GRUND_BESCHAEDIGT, "paket"},
    {downloader::GRUND_PLATTE_VOLL, "platte"},
    {downloader::GRUND_GESPERRT, "rechte"},
    {downloader::GRUND_SCHREIBFEHLER, "rechte"},
    {downloader::GRUND_BLOCKIERT, "blockiert"},
    {downloader::GRUND_SERVER, "server"},
    {downloader::GRUND_NICHT_DA, "fehlt"},
    {downloader::GRUND_ABGELEHNT, "abgelehnt"},
}};
// Reason -> translation key "set.pk.err." + identifier, one per GRUND_ART entry.
const std::vector<std::pair<std::string, std::string>>& GRUND_KARTENSATZ();
// "" for an empty, absent or unknown reason.
std::string grund_art(std::string_view grund);

// A source delivered, but not what belongs in the package.
class PaketDefekt : public downloader::DownloadError {
 public:
  explicit PaketDefekt(const std::string& text);
};

// ---- log, manifest, archives --------------------------------------------

// "[----] parakeet: " + text into the application log; never fails.
void _melde(const std::string& text) noexcept;

// The packages' manifest from the own download server; entries that are no
// object or carry a malformed "sha256" or "size" are dropped. Never throws.
Manifest fetch_manifest(int versuche = 3, double timeout = 15.0);
Manifest _merken(const Manifest& manifest);
// A copy of the manifest read last when none is given.
Manifest _manifest_oder_bekannt(const std::optional<Manifest>& manifest);
std::string _asset_url(std::string_view asset);

std::string _gemeinsamer_oberordner(const std::vector<std::string>& namen);
// Raises zipdatei::Beschaedigt for an unreadable archive, std::system_error
// for a failed write.
void _entpacken(const fs::path& zip_pfad, const fs::path& ziel);
Mitglieder _mitglieder_mit_groesse(const fs::path& zip_pfad);
std::vector<std::string> _mitglieder(const fs::path& zip_pfad);

// ---- buffer, estimates, space -------------------------------------------

inline constexpr std::int64_t BLOCK = 4096;
inline constexpr std::int64_t NENNUNG = BLOCK;
inline constexpr std::int64_t ZIP_AUFSCHLAG = 262144;
inline constexpr std::array<std::string_view, 2> BEILAGEN = {"NOTICE.txt", "LICENSE-CC-BY-4.0.txt"};

std::int64_t _auf_bloecke(std::int64_t bytes);
std::vector<std::string> _puffernamen(std::string_view asset);
std::int64_t _puffer_datei(const fs::path& dl, std::string_view name);
std::int64_t _puffer_inhalt(const fs::path& dl, const std::vector<std::string>& namen);
std::int64_t _puffer_bloecke(const fs::path& dl, const std::vector<std::string>& namen);
std::vector<std::pair<std::string, std::int64_t>> _offener_rest(const fs::path& dl);
std::int64_t _neu_zu_belegen(const fs::path& dl);
std::int64_t _entpackt_bytes(std::string_view asset);
std::int64_t _verschnitt(std::string_view asset);
std::int64_t _paketbeilage(std::string_view asset, bool zip_weg);
std::int64_t _marker_bytes(std::string_view asset, bool zip_weg = true);
std::int64_t _dazu(std::string_view asset, bool zip_weg = false);
std::int64_t _bleibt_liegen(std::string_view asset, const fs::path& dl, bool zip_weg);
// Raises zipdatei::Beschaedigt for an unreadable archive.
std::int64_t _entpackt_belegt(const fs::path& zip_pfad);
std::int64_t _zip_obergrenze(std::string_view asset);
std::int64_t _voraussichtlich(std::string_view asset, const Json& info, const std::optional<fs::path>& dl = {});
std::int64_t _leitung_zip(const fs::path& dl, std::string_view asset, const Json& info);
std::int64_t _leitung_hf(const fs::path& dl, std::string_view asset, const Json& info);
std::int64_t _bedarf_zip(const fs::path& dl, std::string_view asset, const Json& info);
std::int64_t _bedarf_hf(const fs::path& dl, std::string_view asset, const Json& info);

std::int64_t groesse_bytes(const std::optional<Manifest>& manifest = std::nullopt);
std::int64_t platzbedarf_bytes(const std::optional<Manifest>& manifest = std::nullopt);
std::int64_t platzbedarf_mb(const std::optional<Manifest>& manifest = std::nullopt);
// Megabytes of 1,000,000 bytes, rounded up; 0 for what is no positive number.
std::int64_t mb_aufgerundet(const nlohmann::json& bytes);

// ---- sources and routes --------------------------------------------------

enum class Weg { Zip, Hf };

using QuellenTat = std::function<Mitglieder(const std::string& asset, const Json& info, const fs::path& dl,
                                            const fs::path& tmp, const Download& download, const Unpack& unpack,
                                            const downloader::Progress& progress)>;
// A source; `weg` names its route in the cost tables, none for a source the
// tables do not know.
struct Quelle {
  std::string name;
  QuellenTat tat;
  std::optional<Weg> weg;
};

Quelle _quelle_zip();
Quelle _quelle_hf();
std::vector<Quelle> _quellen_fuer(std::string_view asset);

Mitglieder quelle_zip(const std::string& asset, const Json& info, const fs::path& dl, const fs::path& tmp,
                      const Download& download, const Unpack& unpack, const downloader::Progress& progress);
Mitglieder quelle_hf(const std::string& asset, const Json& info, const fs::path& dl, const fs::path& tmp,
                     const Download& download, const Unpack& unpack, const downloader::Progress& progress);
std::pair<std::string, std::string> einzeldatei_urls(std::string_view name);
std::string _einzeldatei_laden(const Download& download, const std::string& name, const fs::path& puffer,
                               std::int64_t groesse, const std::string& sha, const downloader::Progress& progress);
std::string _namensnennung_hf();

using Kosten = std::pair<std::int64_t, std::int64_t>;  // (line + disk, disk)

// The route tables; none for a source without a route.
std::optional<std::int64_t> _leitung(const Quelle& q, const fs::path& dl, std::string_view asset, const Json& info);
std::optional<std::int64_t> _bedarf(const Quelle& q, const fs::path& dl, std::string_view asset, const Json& info);
std::int64_t _voll(Weg weg, const fs::path& dl, std::string_view asset, const Json& info);
std::string _wegname(const Quelle& q);

Kosten _kosten(const Quelle& weg, const fs::path& dl, std::string_view asset, const Json& info, std::int64_t platz);
Quelle _guenstigster_weg(const fs::path& dl, std::string_view asset, const Json& info,
                         const std::vector<std::pair<Quelle, std::int64_t>>& wege);

struct Schritt {
  std::string asset;
  std::string ordner;
  std::function<bool()> installiert;
};
std::vector<Schritt> _schritte();

struct WegWahl {
  std::string asset;
  fs::path dl;
  Json info;
  Quelle weg;
  std::int64_t platz = 0;
};
std::vector<WegWahl> _wege_je_schritt(const Manifest& manifest);

std::vector<Quelle> _reihe_nach_kosten(const std::string& asset, const fs::path& dl, const Json& info);
bool _lohnt_wechsel(const Quelle& quelle, const Quelle& naechste, const fs::path& dl, const std::string& asset,
                    const Json& info);
void _umweg_melden(const Quelle& quelle, const Quelle& naechste, const fs::path& dl, const std::string& asset,
                   const Json& info);
// The failed source's error and its line bytes then.
using Platznot = std::pair<std::exception_ptr, std::int64_t>;
void _billigste_platznot(downloader::DownloadError& e, const std::vector<Platznot>& platznot);

// ---- acquisition and the run --------------------------------------------

std::int64_t _puffer_zurueck(const fs::path& tmp, const fs::path& dl);
void _aufbau_verwerfen(const fs::path& tmp, const fs::path& dl);
std::string _ensure_paket(const std::string& asset, const std::string& ziel, const std::vector<std::string>& pflicht,
                          const downloader::Progress& progress, const Download& download, const Unpack& unpack,
                          const std::optional<Manifest>& manifest, const std::vector<Quelle>& quellen = {});
std::string _mit_rueckfall(const std::string& asset, const std::string& ordner_jetzt, std::string_view eigener_rel,
                           const std::vector<std::string>& pflicht, const paths::Da& da,
                           const downloader::Progress& progress, const Download& download, const Unpack& unpack,
                           const std::optional<Manifest>& manifest);

struct Wege {
  Download download;                 // empty: downloader::download
  Unpack unpack;                     // empty: _entpacken
  std::optional<Manifest> manifest;  // absent: fetched when something is missing
};

// Both packages installed, runtime first; returns (model folder, runtime
// folder). Failures leave as DownloadError (or what the progress callback
// raised).
std::pair<std::string, std::string> ensure_parakeet(const downloader::Progress& progress = {},
                                                    const Wege& wege = {});

// ---- removal -------------------------------------------------------------

std::vector<std::string> _benutzer_reste(const std::string& pfad);
// Both packages wherever they lie, with their work folders; the paths really
// gone. Removes nothing while a provisioning run holds a lock.
std::vector<std::string> entfernen();
// This user's buffers and builds after a cancel; raises std::system_error
// "Brimo-Rest bleibt belegt: <path>" when one stays.
std::vector<std::string> abgebrochene_reste_entfernen();

}  // namespace quorvel::parakeet_provision
