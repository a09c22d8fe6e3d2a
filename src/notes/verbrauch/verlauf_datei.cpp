#include "notes/verbrauch/verlauf_datei.h"

#include "core/file_ops.h"
#include "notes/verbrauch/dateien.h"

#include <string>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

bool verweigert(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace

VerlaufGeladen verlauf_laden(const std::filesystem::path& daten, Verlauf& verlauf) noexcept {
  const auto pfad = daten / VERLAUF_DATEI;
  try {
    std::string text;
    // One byte more than allowed tells a file that is too large, without
    // reading all of a huge one.
    if (const auto ec = file_ops::read_head(pfad, VERLAUF_MAX_BYTES + 1, text)) {
      if (ec == std::errc::no_such_file_or_directory) return VerlaufGeladen::Fehlt;
      if (verweigert(ec)) return VerlaufGeladen::Verweigert;
      beiseite(pfad, "Verbrauchsverlauf unlesbar");
      return VerlaufGeladen::Beiseite;
    }
    if (text.size() > VERLAUF_MAX_BYTES) {
      beiseite(pfad, "Verbrauchsverlauf zu groß");
      return VerlaufGeladen::Beiseite;
    }
    verlauf.laden(text);
    return VerlaufGeladen::Geladen;
  } catch (...) {
    beiseite(pfad, "Verbrauchsverlauf beschädigt");
    return VerlaufGeladen::Beiseite;
  }
}

std::error_code verlauf_schreiben(const std::filesystem::path& daten, std::string_view text) {
  return atomar(daten / VERLAUF_DATEI, text);
}

}  // namespace quorvel::sprachnotizen::verbrauch
