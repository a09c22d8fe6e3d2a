#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {

std::unique_ptr<Speicher> oeffnen(std::string_view ort, const std::filesystem::path& datenordner) {
  if (ort.empty()) return oeffne_sqlite(datenordner / "konto.sqlite3");
  if (ort.starts_with("postgresql://") || ort.starts_with("postgres://")) return oeffne_postgres(std::string(ort));
  throw SpeicherFehler("[konto] unsupported storage address");
}

}  // namespace quorvel::konto::speicher
