#pragma once

#include <memory>
#include <vector>

#include "overlays/zielrahmen/bindungen.h"

// Tells the frame thread at once when its target window moves, is sized,
// enters or leaves a move loop, or is minimised or restored: out-of-context
// WinEvent hooks on the target's process, whose callbacks run on the frame
// thread while it takes its messages and only raise a flag.
namespace quorvel::zielrahmen::intern {

class ZielMeldungen {
 public:
  explicit ZielMeldungen(Hwnd hwnd);
  ~ZielMeldungen() { frei(); }
  ZielMeldungen(const ZielMeldungen&) = delete;
  ZielMeldungen& operator=(const ZielMeldungen&) = delete;

  // Moves the hooks to another window; the same window changes nothing
  // (0 stands for no window, as at the start).
  void ziel_setzen(Hwnd hwnd);
  void frei() noexcept;

  // Read by the frame thread; it clears `geaendert` once it has followed.
  Hwnd hwnd = 0;
  bool geaendert = false;
  std::size_t hooks() const { return hooks_.size(); }

 private:
  void meldung(Handle hook, std::uint32_t event, Hwnd hwnd, std::int32_t objekt, std::int32_t kind,
               std::uint32_t thread, std::uint32_t zeit) noexcept;

  const User32& u_;
  std::vector<Handle> hooks_;
  // Lives as long as this object, so no installed hook calls a freed one.
  platform::WinEventProc proc_;
};

}  // namespace quorvel::zielrahmen::intern
