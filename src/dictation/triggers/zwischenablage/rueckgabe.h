#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "dictation/triggers/zwischenablage/lesen.h"
#include "platform/window_api.h"

// The one place that writes into the clipboard: a saved list of formats goes
// back byte for byte and in the same rank order. Every block is made first
// and only then is the clipboard emptied, so a failed allocation never costs
// the user what was there.
namespace quorvel::zwischenablage {

using Eintrag = std::pair<std::uint32_t, Bytes>;

class SchreibSchnittstelle {
 public:
  virtual ~SchreibSchnittstelle() = default;
  virtual bool oeffnen() = 0;
  // True only when every entry was accepted; an empty list empties.
  virtual bool zurueckschreiben(const std::vector<Eintrag>& eintraege) = 0;
  virtual void schliessen() = 0;
};

// A block could not be made.
class Speicherfehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowsAblageRueckgabe : public WindowsAblage, public SchreibSchnittstelle {
 public:
  static constexpr platform::Hwnd HWND_MESSAGE = platform::HWND_MESSAGE;

  explicit WindowsAblageRueckgabe(std::shared_ptr<platform::ClipboardApi> api = nullptr,
                                  std::shared_ptr<platform::WindowApi> fenster = nullptr);

  // Never opens without the owner window: an EmptyClipboard without an
  // owner would empty the clipboard and then accept nothing.
  bool oeffnen() override;
  bool zurueckschreiben(const std::vector<Eintrag>& eintraege) override;
  void schliessen() override { WindowsAblage::schliessen(); }

  platform::Handle _anlegen_speicher(std::uint32_t fmt, const Bytes& roh);
  platform::Handle _anlegen_emf(std::uint32_t fmt, const Bytes& roh);
  void _freigeben(std::uint32_t fmt, platform::Handle handle) noexcept;

 protected:
  // The message-only owner window; made on first use and again when the
  // thread that made it has ended and taken it along.
  std::optional<platform::Hwnd> _fenster() override;

 private:
  std::shared_ptr<platform::WindowApi> fenster_api_;
  std::optional<platform::Hwnd> hwnd_;
};

// True in every test and measurement run.
bool _messlauf();
// The write interface, decided once per process; null in test and
// measurement runs (unless one was installed) and without Windows.
std::shared_ptr<SchreibSchnittstelle> schreib_schnittstelle();
void setze_schreib_schnittstelle(std::shared_ptr<SchreibSchnittstelle> neu);

}  // namespace quorvel::zwischenablage
