#pragma once

#include <optional>
#include <string>

// The performance governor's rule whether a recording stalled. The rest of
// the governor is not here yet; the recording finish needs only this rule.
namespace quorvel::perf_governor {

inline constexpr long MITLAUF_OVERFLOWS_MAX = 1;
inline constexpr double MITLAUF_AUSSETZER_JE_MIN = 4.0;
inline constexpr double MITLAUF_MESSFENSTER_S = 20.0;

// A reason key when the counts over `sekunden` mean that the recording
// stuttered: more overflows than tolerated, whatever the span, or more
// status reports per minute than tolerated over a span long enough to judge.
std::optional<std::string> aufnahme_gestoert(long aussetzer, long overflows, double sekunden);

}  // namespace quorvel::perf_governor
