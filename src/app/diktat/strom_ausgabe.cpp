#include "app/diktat/strom_ausgabe.h"

#include <fmt/format.h>

#include "app/verdrahtung/app_log.h"
#include "app/fenster/wartebalken.h"
#include "core/text/utf8_text.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::diktat {

bool Fensterstrom::append(std::string_view text) {
  const bool angenommen = strom_.append(text);
  uebernehmen();
  return angenommen;
}

void Fensterstrom::end() {
  strom_.end();
  uebernehmen();
}

void Fensterstrom::verwerfen() {
  strom_.aborted = true;
  uebernehmen();
}

void Fensterstrom::uebernehmen() {
  aborted = strom_.aborted;
  blocked = strom_.blocked;
  grund = strom_.grund;
  meldung = strom_.meldung;
}

SammelAusgabe::SammelAusgabe(injector::TextInjector& injector, std::optional<platform::Hwnd> ziel_hwnd,
                             std::shared_ptr<fenster::Balken> balken, std::function<void(const std::string&)> pill_phase)
    : inj_(injector),
      ziel_hwnd_(ziel_hwnd),
      balken_(balken ? std::move(balken) : std::make_shared<fenster::LeererBalken>()),
      pill_phase_(std::move(pill_phase)) {
  zugestellt_text = "";
}

bool SammelAusgabe::append(std::string_view text) {
  if (!text.empty()) teile_.emplace_back(text);
  return true;
}

void SammelAusgabe::melde(int fertig, int gesamt) noexcept {
  try {
    balken_->anker_abschnitt(fertig, gesamt);
  } catch (...) {
  }
}

void SammelAusgabe::verwerfen() {
  aborted = true;
  teile_.clear();
}

void SammelAusgabe::end() {
  std::string text;
  for (const auto& teil : teile_) text += teil;
  if (text.empty()) return;
  try {
    if (pill_phase_) pill_phase_("inserting");
    inj_.insert(text, ziel_hwnd_);
  } catch (...) {
    blocked = true;
    aborted = true;
    grund = inj_.grund.empty() ? "gescheitert" : inj_.grund;
    meldung = inj_.meldung;
    zugestellt_text = "";
    verdrahtung::log_zeile("sammelausgabe", fmt::format("insert() hat geworfen ({}); {} Zeichen nicht zugestellt",
                                           hotkeys::fehler_art(std::current_exception()), text::utf8_length(text)));
    return;
  }
  blocked = inj_.blocked;
  aborted = blocked;
  grund = inj_.grund;
  meldung = inj_.meldung;
  zugestellt_text = blocked ? "" : text;
}

}  // namespace quorvel::diktat
