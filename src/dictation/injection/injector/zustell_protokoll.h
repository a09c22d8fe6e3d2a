#pragma once

#include <functional>
#include <string>

// The delivery log: the injector's own lines in the app log `quorvel.log`,
// written by the injector itself so they stand there whatever logging set-up
// the process has, and the channel for sentences that reach the user after
// a dictation was already accounted for (a clipboard hand-back that failed).
namespace quorvel::injector {

// Appends "[----] einfuegen: " + the redacted line to the app data folder's
// quorvel.log, keeping the file open between lines. Ordinary failures lose
// the line quietly; only the write lock's refusal (SperreVerletzt) reaches
// the caller, so a test run never writes into a real user's log.
void _protokoll(const std::string& zeile);

using Melder = std::function<void(const std::string&)>;

// The receiver of late sentences (empty: they stand in the log only). It is
// called on the thread that sends the sentence.
void setze_melder(Melder melder);
void _melde_spaet(const std::string& satz);

}  // namespace quorvel::injector
