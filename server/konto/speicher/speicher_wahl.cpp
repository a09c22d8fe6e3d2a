#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {

std::unique_ptr<Speicher> oeffnen(std::string_view ort, const std::filesystem::path& datenordner) {
  if (ort.empty()) return oeffne_sqlite(datenordner / "konto.sqlite3");
  throw SpeicherFehler("[konto] unsupported storage address");
}

}  // namespace quorvel::konto::speicher
