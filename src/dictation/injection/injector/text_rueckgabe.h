#pragma once

#include <optional>
#include <string>

// The delayed hand-back of the user's clipboard text: 1.5 s after the order
// the text that was there before the injector wrote goes back, but only while
// the clipboard still holds a text of the injector's own. A newer order makes
// every older one harmless; the oldest owed text wins.
namespace quorvel::injector {

// Orders the hand-back of `old` with `unser` (the text the caller wrote, or
// none when it has no confirmation of its write) as the sentinel. Returns at
// once; the job runs on the hand-back runner.
void _schedule_clipboard_restore(const std::string& old,
                                 const std::optional<std::string>& unser = std::nullopt);

// The patient write of a hand-back: true when the text is back or a newer
// order took over, false when it was not written within the patience.
bool _zuruecklegen(const std::optional<std::string>& inhalt);

// Cancels every pending hand-back, text and snapshot, so the dictation just
// placed in the clipboard stays. The caller holds the clipboard lock.
void _bestellte_ablage_behalten();

}  // namespace quorvel::injector
