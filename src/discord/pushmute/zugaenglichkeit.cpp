#include "discord/pushmute/zugaenglichkeit.h"

#include <algorithm>
#include <deque>

#include "core/text/utf8_text.h"

namespace quorvel::discord::pushmute {

const std::vector<std::string> WOERTER{"F24",  "Push to Mute", "Voice Activity", "Sprachaktivität",
                                       "Tastenkombinationen", "Keybinds"};

namespace {

bool ist_wort(const std::string& name) {
  const std::string klein = text::lower_utf8(name);
  return std::any_of(WOERTER.begin(), WOERTER.end(), [&](const std::string& w) { return text::lower_utf8(w) == klein; });
}

}  // namespace

void woerter_im_baum(const Element& wurzel, std::vector<std::string>& labels) {
  std::deque<std::shared_ptr<const Element>> schlange;
  // The root is the caller's; it is looked at like every other element.
  schlange.push_back(std::shared_ptr<const Element>(&wurzel, [](const Element*) {}));
  int gezaehlt = 0;
  while (!schlange.empty() && gezaehlt < MAX_ELEMENTE) {
    const auto e = schlange.front();
    schlange.pop_front();
    ++gezaehlt;
    const std::string name = e->name();
    if (ist_wort(name) && std::find(labels.begin(), labels.end(), name) == labels.end()) labels.push_back(name);
    for (const auto& kind : e->children()) {
      if (static_cast<int>(schlange.size()) >= MAX_WARTESCHLANGE) break;
      if (kind) schlange.push_back(kind);
    }
  }
}

Zugangsbefund accessible_setup(const std::function<ProcessMap()>& prozesse,
                               const std::shared_ptr<Baumquelle>& quelle) noexcept {
  try {
    const ProcessMap karte = prozesse ? prozesse() : processes();
    if (karte.empty() || !quelle) return {};
    Zugangsbefund befund;
    for (const auto& [pid, start] : karte) {
      // A process that ended since the map was taken has no window: skipped.
      const auto fenster = quelle->main_window(pid);
      if (!fenster) continue;
      befund.available = true;
      woerter_im_baum(*fenster, befund.labels);
    }
    return befund;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::discord::pushmute
