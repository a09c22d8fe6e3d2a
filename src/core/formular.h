#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A multipart/form-data body as the recognition and cloud services take it:
// the text fields in their order, then one file part.
namespace quorvel::formular {

struct Datei {
  std::string_view feld;  // the part's name, e.g. "file"
  std::string_view name;  // the file name the service is told
  std::string_view typ;   // its content type, e.g. "audio/wav"
  std::string_view inhalt;
};

struct Koerper {
  std::string inhalt;
  std::string typ;  // "multipart/form-data; boundary=..."
};

// "----quorvel" and a fresh random identifier.
std::string neue_grenze();

// `grenze` must not occur in the fields or the file; a fresh random one
// cannot in practice.
Koerper bauen(const std::vector<std::pair<std::string, std::string>>& felder, const Datei& datei,
              const std::string& grenze);

}  // namespace quorvel::formular
