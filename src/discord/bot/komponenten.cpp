#include "discord/bot/komponenten.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/branding.h"
#include "core/paths.h"
#include "core/text/utf.h"
#include "discord/bot/modelle.h"
#include "discord/bot/pfade.h"
#include "platform/known_folders.h"

namespace quorvel::discord_bot::komponenten {
namespace {

namespace fs = std::filesystem;

std::string hub_datei(std::string_view repo, std::string_view rev, std::string_view pfad) {
  return std::string(modelle::HUB_BASIS) + std::string(repo) + "/resolve/" + std::string(rev) + "/" + std::string(pfad);
}

std::string stimme_basis() {
  return hub_datei("rhasspy/piper-voices", STIMME_REVISION, "de/de_DE/thorsten/medium/" + std::string(STIMME_NAME));
}

}  // namespace

// The digests of the outside files are not established here yet; the
// package's is set by the release that publishes it.
std::optional<std::string> WHISPER_SHA256() { return std::nullopt; }
std::optional<std::string> PIPER_SHA256() { return std::nullopt; }
std::optional<std::string> STIMME_ONNX_SHA256() { return std::nullopt; }
std::optional<std::string> STIMME_JSON_SHA256() { return std::nullopt; }
std::optional<std::string> PAKET_SHA256() { return std::nullopt; }

std::string WHISPER_URL() { return hub_datei("ggerganov/whisper.cpp", WHISPER_REVISION, WHISPER_DATEI); }
std::string PIPER_URL() {
  return "https://github.com/rhasspy/piper/releases/download/" + std::string(PIPER_RELEASE) + "/piper_windows_amd64.zip";
}
std::string STIMME_ONNX_URL() { return stimme_basis() + ".onnx"; }
std::string STIMME_JSON_URL() { return stimme_basis() + ".onnx.json"; }
std::string PAKET_URL() {
  return std::string(branding::RELEASES_URL) + "/discord-bot/quorvel-discord-bot-" + std::string(PAKET_VERSION) + ".zip";
}

fs::path QUELLBAUM_PAKETE() { return paths::app_root() / "discord-bot" / "paket"; }

std::int64_t mb(std::int64_t n) { return n <= 0 ? 0 : (n + MIB - 1) / MIB; }

std::optional<fs::path> env_pfad(std::string_view name) { return pfade::override_pfad(name); }

std::optional<std::string> sha_datei(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
  std::istringstream woerter(text::to_utf8(text::from_utf8(text)));
  std::string erstes;
  if (!(woerter >> erstes) || erstes.size() != 64) return std::nullopt;
  std::transform(erstes.begin(), erstes.end(), erstes.begin(), [](unsigned char c) { return std::tolower(c); });
  return erstes;
}

std::optional<Archiv> quellbaum_zip(const fs::path& ordner, bool entwicklung) {
  if (!entwicklung) return std::nullopt;
  try {
    std::vector<std::pair<fs::file_time_type, fs::path>> archive;
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return std::nullopt;
    for (const auto& e : fs::directory_iterator(ordner)) {
      const auto name = e.path().filename().string();
      if (!name.starts_with("quorvel-discord-bot-") || !name.ends_with(".zip")) continue;
      archive.emplace_back(fs::last_write_time(e.path()), e.path());
    }
    std::sort(archive.begin(), archive.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [_, pfad] : archive) {
      auto sha = sha_datei(pfad.string() + ".sha256");
      if (sha) return Archiv{pfad, *sha};
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<Archiv> quellbaum_zip() { return quellbaum_zip(QUELLBAUM_PAKETE(), !paths::is_frozen()); }

std::optional<Quelle> paket_quelle(const fs::path& quellbaum, bool entwicklung) {
  if (auto ueber = env_pfad(pfade::ENV_PAKET)) {
    std::error_code ec;
    return Quelle{fs::is_directory(*ueber, ec) ? "ordner" : "zip", ueber->string(), std::nullopt};
  }
  if (auto archiv = quellbaum_zip(quellbaum, entwicklung)) return Quelle{"quellbaum", archiv->pfad.string(), archiv->sha};
  if (PAKET_FREIGEGEBEN) return Quelle{"url", PAKET_URL(), PAKET_SHA256()};
  return std::nullopt;
}

std::optional<Quelle> paket_quelle() { return paket_quelle(QUELLBAUM_PAKETE(), !paths::is_frozen()); }

bool verfuegbar() { return paket_quelle().has_value(); }

}  // namespace quorvel::discord_bot::komponenten
