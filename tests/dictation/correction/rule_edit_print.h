#pragma once

#include <ostream>

#include "core/text/utf.h"
#include "dictation/correction/ki_correction_rules/records.h"

namespace quorvel::ki_correction_rules {

inline void PrintTo(const RuleEdit& edit, std::ostream* out) {
  *out << "(" << edit.start << ", " << edit.end << ", \"" << text::to_utf8(edit.replacement) << "\")";
}

}  // namespace quorvel::ki_correction_rules
