#include "notes/sprachnotizen/alte_app.h"

#include "platform/chrome_api.h"
#include "platform/process_control.h"
#include "platform/utf16.h"
#include "platform/window_api.h"
#include "platform/window_list.h"

#include <cmath>
#include <mutex>

namespace quorvel::sprachnotizen::alte_app {

namespace {

namespace fs = std::filesystem;
using platform::Handle;
using platform::Pid;

// 32768 UTF-16 units: the longest path QueryFullProcessImageNameW gives.
constexpr std::uint32_t PFAD_PUFFER = 32768;

std::uint32_t millisekunden(double frist_s) {
  const double ms = std::max(0.0, frist_s) * 1000.0;
  return ms >= 4294967294.0 ? 4294967294u : static_cast<std::uint32_t>(std::trunc(ms));
}

class WindowsWarten final : public Warter {
 public:
  WindowsWarten(std::shared_ptr<platform::ProcessControlApi> k, std::shared_ptr<platform::WindowApi> f, Handle ereignis,
                std::vector<Handle> griffe)
      : k_(std::move(k)), f_(std::move(f)), ereignis_(ereignis), griffe_(std::move(griffe)) {}
  ~WindowsWarten() override { schliessen(); }

  std::string warte() override {
    std::vector<Handle> alle{ereignis_};
    alle.insert(alle.end(), griffe_.begin(), griffe_.end());
    std::string antwort = "fehler";
    try {
      const auto r = k_->wait_for_any(alle, platform::INFINITE);
      if (r.ok() && r.value == platform::WAIT_OBJECT_0) {
        antwort = "geweckt";
      } else if (r.ok() && r.value > platform::WAIT_OBJECT_0 && r.value < platform::WAIT_OBJECT_0 + alle.size()) {
        antwort = "ende";
      }
    } catch (...) {
      schliessen();
      throw;
    }
    schliessen();
    return antwort;
  }

  // Only while the handles are open, so a closed event's number, which
  // may already name something else, is never set.
  void wecken() override {
    std::lock_guard l(m_);
    if (!zu_) (void)k_->set_event(ereignis_);
  }

 private:
  void schliessen() {
    std::lock_guard l(m_);
    if (zu_) return;
    zu_ = true;
    (void)k_->close_event(ereignis_);
    for (const Handle h : griffe_) (void)f_->close_handle(h);
  }

  std::shared_ptr<platform::ProcessControlApi> k_;
  std::shared_ptr<platform::WindowApi> f_;
  std::mutex m_;
  Handle ereignis_;
  std::vector<Handle> griffe_;
  bool zu_ = false;
};

class WindowsSystem final : public System {
 public:
  explicit WindowsSystem(WindowsDesktop d) : d_(std::move(d)), eigen_(plattform_system()) {}

  std::vector<Prozess> prozesse() override {
    std::vector<Prozess> out;
    const auto liste = d_.prozesse->snapshot_processes();
    if (!liste.ok()) return out;
    const auto eigen = eigene_sitzung();
    for (const auto& e : liste.value) {
      if (e.pid == 0) continue;
      const std::string name = platform::to_utf8(e.exe_file);
      if (ist_alte_app(name) && eigen && sitzung(e.pid) != eigen) continue;
      out.push_back({static_cast<int>(e.pid), name});
    }
    return out;
  }

  bool sperre_belegt(const fs::path& pfad) override { return eigen_->sperre_belegt(pfad); }
  std::optional<std::string> run_lesen(std::string_view name) override { return eigen_->run_lesen(name); }
  void run_loeschen(std::string_view name) override { eigen_->run_loeschen(name); }

  bool beenden(int pid, double frist_s) override {
    const auto griff = ihr_griff(pid, platform::PROCESS_TERMINATE | platform::SYNCHRONIZE);
    if (!griff) return false;
    Zu zu{*this, *griff};
    if (!d_.prozesse->terminate_process(*griff, 1).ok()) return false;
    (void)d_.prozesse->wait_for_single_object(*griff, millisekunden(frist_s));
    return true;
  }

  bool kann_sanft() const override { return true; }

  bool schliessen_bitten(int pid) override {
    const auto griff = ihr_griff(pid, platform::SYNCHRONIZE);
    if (!griff) return false;
    (void)d_.fenster->close_handle(*griff);
    const auto fenster = d_.liste->enum_windows();
    if (!fenster.ok()) return false;
    std::vector<platform::Hwnd> sichtbar;
    for (const auto hwnd : fenster.value) {
      const auto tp = d_.fenster->get_window_thread_process_id(hwnd);
      if (!tp.ok() || tp.value.process != static_cast<Pid>(pid)) continue;
      const auto v = d_.fenster->is_window_visible(hwnd);
      if (v.ok() && v.value) sichtbar.push_back(hwnd);
    }
    bool gebeten = false;
    for (const auto hwnd : sichtbar) {
      // Posted, never sent: the other program's answer is never waited for.
      const auto r = d_.nachrichten->post_message(hwnd, platform::WM_CLOSE, 0, 0);
      gebeten = (r.ok() && r.value) || gebeten;
    }
    return gebeten;
  }

  bool ende_abwarten(int pid, double frist_s) override {
    if (pid <= 0) return false;
    const auto griff = d_.fenster->open_process(platform::SYNCHRONIZE, false, static_cast<Pid>(pid));
    if (!griff.ok()) return griff.last_error == platform::ERROR_INVALID_PARAMETER;
    Zu zu{*this, griff.value};
    const auto r = d_.prozesse->wait_for_single_object(griff.value, millisekunden(frist_s));
    return r.ok() && r.value == platform::WAIT_OBJECT_0;
  }

  bool kann_warten() const override { return true; }

  std::unique_ptr<Warter> warten_auf_ende(const std::vector<int>& pids) override {
    std::vector<Handle> griffe;
    for (std::size_t i = 0; i < pids.size() && i < WACHE_HOECHSTENS; ++i) {
      if (const auto g = ihr_griff(pids[i], platform::SYNCHRONIZE)) griffe.push_back(*g);
    }
    if (griffe.empty()) return nullptr;
    const auto ereignis = d_.prozesse->create_event(true, false);
    if (!ereignis.ok()) {
      for (const Handle h : griffe) (void)d_.fenster->close_handle(h);
      return nullptr;
    }
    return std::make_unique<WindowsWarten>(d_.prozesse, d_.fenster, ereignis.value, std::move(griffe));
  }

 private:
  // Closes a process handle however the scope is left.
  struct Zu {
    WindowsSystem& s;
    Handle h;
    ~Zu() { (void)s.d_.fenster->close_handle(h); }
  };

  std::optional<std::uint32_t> sitzung(Pid pid) {
    const auto r = d_.prozesse->process_id_to_session_id(pid);
    return r.ok() ? std::optional(r.value) : std::nullopt;
  }
  std::optional<std::uint32_t> eigene_sitzung() { return sitzung(d_.fenster->get_current_process_id()); }

  // The re-test before every act: the handle's own program name, then its
  // session; a refused handle is closed at once.
  std::optional<Handle> ihr_griff(int pid, std::uint32_t rechte) {
    if (pid <= 0 || static_cast<Pid>(pid) == d_.fenster->get_current_process_id()) return std::nullopt;
    const auto g = d_.fenster->open_process(rechte | platform::PROCESS_QUERY_LIMITED_INFORMATION, false,
                                            static_cast<Pid>(pid));
    if (!g.ok() || g.value == 0) return std::nullopt;
    const auto pfad = d_.fenster->query_full_process_image_name(g.value, 0, PFAD_PUFFER);
    bool passt = pfad.ok() && ist_alte_app(platform::to_utf8(pfad.value));
    if (passt) {
      const auto eigen = eigene_sitzung();
      passt = !eigen || sitzung(static_cast<Pid>(pid)) == eigen;
    }
    if (!passt) {
      (void)d_.fenster->close_handle(g.value);
      return std::nullopt;
    }
    return g.value;
  }

  WindowsDesktop d_;
  std::unique_ptr<System> eigen_;
};

}  // namespace

std::unique_ptr<System> windows_system(WindowsDesktop desktop) {
  return std::make_unique<WindowsSystem>(std::move(desktop));
}

}  // namespace quorvel::sprachnotizen::alte_app
