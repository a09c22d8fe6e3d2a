// Interim stand-ins until the word booking is built; delete each one as its
// real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_ingest_words(long long, std::optional<std::string>, std::optional<std::string>) {}
long long Controller::_zaehlbare_woerter(const injector::TextInjector&, const std::string&) noexcept { return 0; }
void Controller::_woerter_ohne(long long, std::string_view) noexcept {}
void Controller::_arm_push_timer() {}
void Controller::_record_result(const std::string&, const std::string&, double, std::optional<long long>, bool,
                                const Ergebnisangaben&) {}
void Controller::_melde_lauf_woerter(long long) {}
void Controller::_serie_messen(const std::string&, const std::optional<speech_guard::Tonprobe>&,
                               const recogniser::Segmente&, double) {}

}  // namespace quorvel::start
