#pragma once

// The correction's patterns and word tables are built on first use. The start
// runs one correction of a fixed German sample on a worker, so the first real
// dictation does not wait for their compilation.
namespace quorvel::ki_dictation_corrector {

// Never throws; safe beside a running correction (first use is thread-safe).
void vorwaermen() noexcept;

}  // namespace quorvel::ki_dictation_corrector
