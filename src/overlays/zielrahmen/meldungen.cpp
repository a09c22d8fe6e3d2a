#include "overlays/zielrahmen/meldungen.h"

#include <array>
#include <utility>

#include "overlays/zielrahmen/zustand.h"

namespace quorvel::zielrahmen::intern {
namespace {

using platform::EVENT_OBJECT_LOCATIONCHANGE;
using platform::EVENT_SYSTEM_MINIMIZEEND;
using platform::EVENT_SYSTEM_MINIMIZESTART;
using platform::EVENT_SYSTEM_MOVESIZEEND;
using platform::EVENT_SYSTEM_MOVESIZESTART;

constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 3> BEREICHE{{
    {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE},
    {EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND},
    {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
}};

}  // namespace

ZielMeldungen::ZielMeldungen(Hwnd ziel) : u_(user32()) {
  proc_ = [this](Handle hook, std::uint32_t event, Hwnd h, std::int32_t objekt, std::int32_t kind,
                 std::uint32_t thread, std::uint32_t zeit) {
    meldung(hook, event, h, objekt, kind, thread, zeit);
  };
  ziel_setzen(ziel);
}

void ZielMeldungen::ziel_setzen(Hwnd ziel) {
  if (ziel == hwnd) return;
  frei();
  hwnd = ziel;
  geaendert = true;
  if (!ziel) return;
  std::uint32_t pid = 0;
  if (!u_.GetWindowThreadProcessId(ziel, &pid)) return;
  // A range that cannot be hooked is left out; the regular position
  // deadlines still follow the target.
  for (const auto& [von, bis] : BEREICHE)
    if (const Handle h = u_.SetWinEventHook(von, bis, 0, proc_, pid, 0, platform::WINEVENT_OUTOFCONTEXT))
      hooks_.push_back(h);
}

void ZielMeldungen::meldung(Handle, std::uint32_t, Hwnd h, std::int32_t objekt, std::int32_t kind,
                            std::uint32_t, std::uint32_t) noexcept {
  // Only the target window itself: the caret, child windows and other
  // windows of its process are dropped.
  if (h == hwnd && objekt == platform::OBJID_WINDOW && kind == platform::CHILDID_SELF) geaendert = true;
}

void ZielMeldungen::frei() noexcept {
  for (const Handle h : hooks_) u_.UnhookWinEvent(h);
  hooks_.clear();
}

}  // namespace quorvel::zielrahmen::intern
