#pragma once

#include <memory>
#include <stop_token>

#include "dictation/correction/ki_dictation_corrector/run.h"

// The correction's patterns and word tables are built on first use. The start
// runs one correction of a fixed German sample on a worker, so the first real
// dictation does not wait for their compilation.
namespace quorvel::ki_dictation_corrector {

// Never throws; safe beside a running correction (first use is thread-safe).
void vorwaermen() noexcept;

// A German basic-mode correction by an in-process `provider` on the
// machine's clock: what the warm-up runs, and what the benchmark measures.
CorrectionCall lokaler_aufruf(std::shared_ptr<ki_types::Provider> provider, std::stop_token cancelled);

}  // namespace quorvel::ki_dictation_corrector
