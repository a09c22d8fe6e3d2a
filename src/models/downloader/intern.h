#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "models/downloader/fehler.h"
#include "models/downloader/fortschritt.h"
#include "platform/clock.h"

// The steps the parts of the downloader share among themselves.
namespace quorvel::downloader::intern {

// --- errors and reasons
inline constexpr long PROXY_CODE = 407;

std::string http_grund(long status);
bool voruebergehend(long status);
std::string os_grund(const std::system_error& exc);
bool ist_netzfehler(const std::exception& exc);
bool ist_namensfehler(const std::exception& exc);
// `anfang` + the system's text of `fehler`, reason by its number, `ursache`
// as the cause (the caught error itself, so its exact type is kept).
DownloadError os_download_fehler(std::string_view anfang, const std::system_error& fehler,
                                 std::exception_ptr ursache);
// The same for a failure that only came as a code.
DownloadError os_download_fehler(std::string_view anfang, std::error_code ec);
// The error for a failed name resolution of `url`, worded after a short
// network probe; the caller raises it with the failed request as its cause.
DownloadError namensfehler(const std::string& url);

// --- network diagnosis
bool erreichbar(const std::string& host, int port, double timeout);
std::pair<std::string, int> host_und_port(const std::string& url);
std::string host_von_releases();
std::string user_agent();

// --- progress, checksum, memo
// One report tick per loop: due at once, then at most every MELDE_ABSTAND.
class Takt {
 public:
  explicit Takt(platform::Clock& uhr) : uhr_(uhr) {}
  bool faellig();

 private:
  platform::Clock& uhr_;
  std::optional<platform::Micros> letzte_;
};

// Whether an error thrown by a progress callback is a fault of the display
// (a standard type, exactly), which is swallowed, rather than the caller's
// signal (any type of its own), which passes.
bool nur_anzeigefehler(const std::exception& exc);
// Calls `tat`; swallows display faults, lets everything else through.
void anzeige_sicher(const std::function<void()>& tat);
void melden(const Progress& progress, std::int64_t done, std::int64_t total);
std::string pruefsumme(const std::filesystem::path& path, const Progress& progress, platform::Clock& uhr);
Progress lebenszeichen(const Progress& progress, std::int64_t groesse);
bool file_ok(const std::filesystem::path& path, const std::optional<std::string>& sha256,
             const std::optional<std::int64_t>& expected_size, const Progress& progress, platform::Clock& uhr);
void merke_geprueft(const std::filesystem::path& path, const std::string& sha256);

// --- one attempt and the part file
inline constexpr std::size_t CHUNK = 65536;

struct Versuch {
  std::string url;
  std::filesystem::path dest;
  std::filesystem::path part;
  std::optional<std::int64_t> expected_size;
  Progress progress;
  double timeout = 30.0;
  std::optional<std::string> sha256;
  platform::Clock* uhr = nullptr;
};
void ein_versuch(const Versuch& versuch);
void discard_partial(const std::filesystem::path& path);
// A file's size (the part file's: where the next request continues), 0
// when it is missing or cannot be measured.
std::int64_t teilgroesse(const std::filesystem::path& path);
// The folder of a target, "." when it names none.
std::filesystem::path ordner_von(const std::filesystem::path& dest);
// Hex digests compare without regard to letter case.
std::string klein(std::string text);

}  // namespace quorvel::downloader::intern
