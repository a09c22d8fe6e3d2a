#include <algorithm>
#include <stdexcept>

#include "core/text/utf8_text.h"
#include "models/asr_integrity.h"
#include "models/downloader/intern.h"
#include "models/model_manager/intern.h"

// The rules by which the operations on the CPU model's files decide: names,
// byte counts, presence. None reads a file's content or writes anything.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

// The last component of `name` as Windows reads a path: a drive prefix
// dropped, then whatever follows the last "/" or "\".
std::string_view letzter_teil(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  std::size_t trenner = name.find_last_of("/\\");
  return trenner == std::string_view::npos ? name : name.substr(trenner + 1);
}

}  // namespace

void _namen_pruefen(const Manifest& manifest) {
  for (const auto& [name, pin] : manifest) {
    if (letzter_teil(name) != name || name == "." || name == "..") {
      throw std::invalid_argument("Ungültiger Name im CPU-Modellmanifest.");
    }
  }
}

std::int64_t _model_bytes(const Manifest& manifest) {
  std::int64_t summe = 0;
  for (const auto& [name, pin] : manifest) summe += pin.size;
  return summe;
}

bool _alle_dateien_da(const fs::path& ordner, const Manifest& manifest) {
  return std::all_of(manifest.begin(), manifest.end(), [&](const auto& datei) {
    std::error_code ec;
    return fs::is_regular_file(ordner / datei.first, ec);
  });
}

std::int64_t _partial_size(const fs::path& path, std::int64_t expected_size) {
  std::int64_t teil = downloader::intern::teilgroesse(path.string() + ".part");
  return teil > 0 && teil < expected_size ? teil : 0;
}

std::int64_t _noch_zu_schreiben(const fs::path& ordner, const Manifest& manifest) {
  std::int64_t summe = 0;
  for (const auto& [name, pin] : manifest) {
    fs::path pfad = ordner / name;
    if (!asr_integrity::ready(pfad, pin.size, pin.sha256, _receipt_root())) {
      summe += pin.size - _partial_size(pfad, pin.size);
    }
  }
  return summe;
}

bool _ct2_ready(const fs::path& dest, const models_catalog::Eintrag& entry) {
  Manifest manifest = _ct2_manifest(entry);
  return std::all_of(manifest.begin(), manifest.end(), [&](const auto& datei) {
    return asr_integrity::ready(dest / datei.first, datei.second.size, datei.second.sha256, _receipt_root());
  });
}

std::vector<std::string> _eindeutig(std::initializer_list<std::string> pfade) {
  std::vector<std::string> liste;
  for (const std::string& pfad : pfade) {
    if (!pfad.empty() && std::find(liste.begin(), liste.end(), pfad) == liste.end()) liste.push_back(pfad);
  }
  return liste;
}

bool _hex(std::string_view text, std::size_t laenge) {
  return text.size() == laenge && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool _schlichter_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

Rechenweg _rechenweg(std::string_view backend) {
  for (std::string_view gpu : {"whispercpp", "gpu", "cuda", "vulkan"}) {
    if (backend == gpu) return Rechenweg::Gpu;
  }
  for (std::string_view cpu : {"faster-whisper", "cpu", "ct2"}) {
    if (backend == cpu) return Rechenweg::Cpu;
  }
  throw std::invalid_argument("Unbekannter Rechenweg: " + text::zitiert(backend));
}

}  // namespace quorvel::model_manager
