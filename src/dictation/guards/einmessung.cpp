#include "dictation/guards/einmessung.h"

namespace quorvel::einmessung {

bool auto_fuer(const config::Quelle&, const std::string&) { return true; }
std::optional<double> schwelle_fuer(const config::Quelle&, const std::string&) { return std::nullopt; }
double raum_probe_fuer(const config::Quelle&, const std::string&) { return 0.0; }
double leise_spitze_fuer(const config::Quelle&, const std::string&) { return 0.0; }

}  // namespace quorvel::einmessung
