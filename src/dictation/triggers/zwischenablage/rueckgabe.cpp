#include "dictation/triggers/zwischenablage/rueckgabe.h"

#include <algorithm>
#include <cstring>

#include "core/schreibsperre.h"
#include "dictation/triggers/zwischenablage/einmal_gebaut.h"
#include "dictation/triggers/zwischenablage/mime_ablage.h"
#include "platform/backend.h"
#include "platform/run_kind.h"

namespace quorvel::zwischenablage {
namespace {

EinmalGebaut<SchreibSchnittstelle>& schreib_api() {
  static EinmalGebaut<SchreibSchnittstelle> api;
  return api;
}

}  // namespace

WindowsAblageRueckgabe::WindowsAblageRueckgabe(std::shared_ptr<platform::ClipboardApi> api,
                                               std::shared_ptr<platform::WindowApi> fenster)
    : WindowsAblage(std::move(api)),
      fenster_api_(fenster ? std::move(fenster) : platform::window_api()) {
  if (!fenster_api_) throw KeinWindows("ohne Windows gibt es kein Besitzerfenster");
}

std::optional<platform::Hwnd> WindowsAblageRueckgabe::_fenster() {
  try {
    if (hwnd_ && *hwnd_ && !fenster_api_->is_window(*hwnd_).value) hwnd_.reset();
    if (!hwnd_) {
      const auto made = fenster_api_->create_window(u"STATIC", HWND_MESSAGE);
      if (made.value) hwnd_ = made.value;
    }
  } catch (...) {
    hwnd_ = 0;  // no window for the rest of this object's life
  }
  return hwnd_ && *hwnd_ ? hwnd_ : std::nullopt;
}

bool WindowsAblageRueckgabe::oeffnen() {
  if (!_fenster()) return false;
  return WindowsAblage::oeffnen();
}

platform::Handle WindowsAblageRueckgabe::_anlegen_speicher(std::uint32_t fmt, const Bytes& roh) {
  const auto block = api_->global_alloc(GMEM_MOVEABLE, std::max<std::size_t>(1, roh.size()));
  if (!block.value) throw Speicherfehler("kein Speicher fuer Format " + std::to_string(fmt));
  const auto memory = api_->global_lock(block.value);
  if (!memory.ok() || !memory.value) {
    api_->global_free(block.value);
    throw Speicherfehler("Format " + std::to_string(fmt) + " liess sich nicht sperren");
  }
  if (!roh.empty()) std::memcpy(memory.value, roh.data(), roh.size());
  api_->global_unlock(block.value);
  return block.value;
}

platform::Handle WindowsAblageRueckgabe::_anlegen_emf(std::uint32_t fmt, const Bytes& roh) {
  const auto metafile =
      api_->set_enh_meta_file_bits(static_cast<std::uint32_t>(roh.size()), roh.data());
  if (!metafile.value) {
    throw Speicherfehler("Format " + std::to_string(fmt) +
                         ": der Metafile liess sich nicht wieder aufbauen");
  }
  return metafile.value;
}

void WindowsAblageRueckgabe::_freigeben(std::uint32_t fmt, platform::Handle handle) noexcept {
  try {
    // The format decides: a metafile handed to GlobalFree is not freed but
    // damages someone else's bookkeeping.
    if (_ist_emf(fmt)) {
      api_->delete_enh_meta_file(handle);
    } else {
      api_->global_free(handle);
    }
  } catch (...) {
  }
}

bool WindowsAblageRueckgabe::zurueckschreiben(const std::vector<Eintrag>& eintraege) {
  std::vector<std::pair<std::uint32_t, platform::Handle>> bloecke;
  auto alle_freigeben = [&] {
    for (const auto& [fmt, handle] : bloecke) _freigeben(fmt, handle);
  };
  try {
    for (const auto& [fmt, roh] : eintraege) {
      bloecke.emplace_back(fmt, _ist_emf(fmt) ? _anlegen_emf(fmt, roh) : _anlegen_speicher(fmt, roh));
    }
  } catch (...) {
    alle_freigeben();
    return false;
  }
  if (!api_->empty_clipboard().value) {
    alle_freigeben();
    return false;
  }
  bool vollstaendig = true;
  for (const auto& [fmt, handle] : bloecke) {
    // Accepted, the block is the system's and is never touched again.
    if (!api_->set_clipboard_data(fmt, handle).value) {
      _freigeben(fmt, handle);
      vollstaendig = false;
    }
  }
  return vollstaendig;
}

bool _messlauf() { return platform::measurement_run() || schreibsperre::ist_scharf(); }

std::shared_ptr<SchreibSchnittstelle> schreib_schnittstelle() {
  // Test and measurement runs write nothing unless a writer was installed:
  // there is one clipboard per machine, and its user may be working beside.
  return schreib_api().holen([]() -> std::shared_ptr<SchreibSchnittstelle> {
    if (_messlauf()) return nullptr;
    try {
      return std::make_shared<WindowsAblageRueckgabe>();
    } catch (const KeinWindows&) {
      return mime_ablage();
    }
  });
}

void setze_schreib_schnittstelle(std::shared_ptr<SchreibSchnittstelle> neu) {
  schreib_api().setzen(std::move(neu));
}

}  // namespace quorvel::zwischenablage
