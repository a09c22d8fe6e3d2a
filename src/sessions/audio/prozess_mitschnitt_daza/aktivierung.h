#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/com_api.h"

// Opening the process-loopback device, which Windows does only
// asynchronously: a completion handler of our own whose only action is to
// signal, a bounded wait for it, and handlers kept for good while Windows
// may still call them.
namespace quorvel::prozess_mitschnitt_daza {

inline constexpr int MIN_BUILD = 19041;
inline constexpr std::u16string_view GERAET_PFAD = u"VAD\\Process_Loopback";
inline constexpr double AKTIVIERUNG_S = 3.0;
// Handlers whose activation never answered; past this many nothing more is
// asked of the system.
inline constexpr std::size_t VERWAIST_MAX = 8;

// The completion handler: agile, signalling completion. Its references
// decide its life: the owner holds one, the system takes its own, and the
// last Release frees it, so a system thread that answers late never meets
// a freed object. Made with `new` only.
class Rueckruf final : public platform::com::IActivateAudioInterfaceCompletionHandler {
 public:
  Rueckruf();
  Rueckruf(const Rueckruf&) = delete;
  Rueckruf& operator=(const Rueckruf&) = delete;
  platform::com::HRESULT QueryInterface(const platform::com::Guid& iid, void** aus) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  platform::com::HRESULT ActivateCompleted(platform::com::IActivateAudioInterfaceAsyncOperation* operation) override;

  // True only when completion came within `sekunden`.
  bool warte(double sekunden);
  void schliessen();
  std::uint32_t zaehler() const { return zaehler_.load(); }
  bool geschlossen() const;

 private:
  ~Rueckruf() = default;
  std::atomic<std::uint32_t> zaehler_{1};
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool fertig_ = false;
  bool zu_ = false;
};

// The system side: its build number and the entry point, absent where the
// system library lacks it.
struct AktivierungsSystem {
  int windows_build = 0;
  std::function<platform::com::HRESULT(std::u16string_view pfad, const platform::com::Guid& iid,
                                       std::uint32_t pid, bool ausschliessen,
                                       platform::com::IActivateAudioInterfaceCompletionHandler* handler,
                                       platform::com::IActivateAudioInterfaceAsyncOperation** operation)>
      activate;
};

bool verfuegbar(const AktivierungsSystem& system);

// The activated audio client with one reference the caller owns. Raises
// desktop_audio_daza::MitschnittFehler ("Prozess-Loopback fehlt",
// "ActivateAudioInterfaceAsync", "Aktivierung antwortet nicht",
// "GetActivateResult", "Aktivierung", "Aktivierung ohne Client").
platform::com::IUnknown* _aktiviere(const AktivierungsSystem& system, std::uint32_t pid, bool ausschliessen,
                                    double warte_s = AKTIVIERUNG_S);

// Handlers kept because their activation never answered (for tests).
std::size_t verwaiste();
// Test seam: sets the kept handlers aside (still never freed), so the cap
// counts from zero again.
void _verwaiste_beiseite();

}  // namespace quorvel::prozess_mitschnitt_daza
