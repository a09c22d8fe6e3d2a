#include <cerrno>

#include "core/diktat_codes.h"
#include "records/rettung/rettung.h"

namespace quorvel::rettung {
namespace {

constexpr const char* ZEIT = "main.err.grund.zeit";
constexpr const char* WEG = "main.err.grund.weg";
constexpr const char* SPEICHER = "main.err.grund.speicher";
constexpr const char* ALLGEMEIN = "main.err.grund.allgemein";

// A plain operating-system error by its number: a reset connection is not
// among the reasons a user is told of, nor are subclasses of the error.
const char* nach_fehlernummer(const std::system_error& e) {
  const auto& kategorie = e.code().category();
  if (kategorie != std::system_category() && kategorie != std::generic_category()) return ALLGEMEIN;
  switch (e.code().value()) {
    case ETIMEDOUT:
      return ZEIT;
    case ECONNREFUSED:
      return WEG;
    case ENOMEM:
      return SPEICHER;
    default:
      return ALLGEMEIN;
  }
}

}  // namespace

// The engines register their time-out and connection errors with the
// dictation codes by exact type; those codes name the reason as well.
std::string_view grund_schluessel(std::exception_ptr exc) noexcept {
  if (!exc) return ALLGEMEIN;
  try {
    std::rethrow_exception(exc);
  } catch (const std::system_error& e) {
    if (typeid(e) == typeid(std::system_error)) return nach_fehlernummer(e);
  } catch (...) {
  }
  const std::string_view code = diktat_codes::registrierter_code(exc);
  if (code == "D-402") return ZEIT;
  if (code == "D-403") return WEG;
  if (code == "D-404") return SPEICHER;
  return ALLGEMEIN;
}

}  // namespace quorvel::rettung
