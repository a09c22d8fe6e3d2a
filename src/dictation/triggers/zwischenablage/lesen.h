#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clipboard_api.h"
#include "platform/clock.h"
#include "platform/win32_types.h"

// The read side of the Windows clipboard: every format in Windows' order,
// registered names, sizes and the bytes behind a format, the enhanced
// metafile included. It has no write operation, so what only reads can do
// no harm; writing lives in rueckgabe.h.
namespace quorvel::zwischenablage {

using Bytes = std::vector<std::uint8_t>;

using platform::CF_BITMAP;
using platform::CF_DIB;
using platform::CF_DIBV5;
using platform::CF_DSPBITMAP;
using platform::CF_DSPENHMETAFILE;
using platform::CF_DSPMETAFILEPICT;
using platform::CF_ENHMETAFILE;
using platform::CF_GDIOBJFIRST;
using platform::CF_GDIOBJLAST;
using platform::CF_LOCALE;
using platform::CF_METAFILEPICT;
using platform::CF_OEMTEXT;
using platform::CF_OWNERDISPLAY;
using platform::CF_PALETTE;
using platform::CF_PRIVATEFIRST;
using platform::CF_PRIVATELAST;
using platform::CF_TEXT;
using platform::CF_UNICODETEXT;

// The six operations the snapshot and the verdict use. The caller opens,
// asks, and closes on every path; the questions never open by themselves.
class LeseSchnittstelle {
 public:
  virtual ~LeseSchnittstelle() = default;
  virtual bool oeffnen() = 0;
  virtual void schliessen() = 0;
  virtual std::vector<std::uint32_t> formate() = 0;
  virtual std::string name(std::uint32_t fmt) = 0;
  // None means: not to be saved.
  virtual std::optional<std::size_t> groesse(std::uint32_t fmt) = 0;
  virtual std::optional<Bytes> inhalt(std::uint32_t fmt) = 0;
};

// There is no Windows clipboard to bind.
class KeinWindows : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowsAblage : public LeseSchnittstelle {
 public:
  static constexpr int VERSUCHE = 4;
  static constexpr double PAUSE_S = 0.02;
  static constexpr std::uint32_t GMEM_MOVEABLE = 2;

  // Binds the platform's clipboard; raises KeinWindows where there is none.
  explicit WindowsAblage(std::shared_ptr<platform::ClipboardApi> api = nullptr);

  bool oeffnen() override;
  void schliessen() override;
  std::vector<std::uint32_t> formate() override;
  std::string name(std::uint32_t fmt) override;
  std::optional<std::size_t> groesse(std::uint32_t fmt) override;
  std::optional<Bytes> inhalt(std::uint32_t fmt) override;

 protected:
  // The window the clipboard is opened with; none on the read side.
  virtual std::optional<platform::Hwnd> _fenster();
  std::optional<std::size_t> _emf_groesse(platform::Handle handle);
  std::optional<Bytes> _emf_inhalt(platform::Handle handle);

  std::shared_ptr<platform::ClipboardApi> api_;
  std::shared_ptr<platform::Clock> uhr_;
};

bool _ist_emf(std::uint32_t fmt);
bool _ist_handle(std::uint32_t fmt);
// The format as plain text for the log; never fails.
std::string benenne(std::uint32_t fmt, LeseSchnittstelle* api = nullptr);

// The read interface, decided once per process (null: no Windows).
std::shared_ptr<LeseSchnittstelle> schnittstelle();
void setze_schnittstelle(std::shared_ptr<LeseSchnittstelle> neu);

}  // namespace quorvel::zwischenablage
