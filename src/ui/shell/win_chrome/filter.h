#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <memory>

#include "platform/chrome_api.h"
#include "ui/shell/win_chrome.h"

// The native event filter of one frameless window: it answers the hit test,
// the frame calculation and the maximise size, opens the window menu, keeps
// the required styles, and reports state changes and the maximise button's
// hover and clicks, which Qt no longer sees once Windows owns that area.
namespace quorvel::ui_qml::win_chrome {

class WinChrome final : public QAbstractNativeEventFilter {
 public:
  WinChrome(QWindow& fenster, Ausnahmen ausnahmen, InstallOptionen optionen,
            std::shared_ptr<platform::ChromeApi> user32, std::uint32_t nachpruef_msg);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  Hwnd hwnd() const { return hwnd_; }

 private:
  std::optional<std::intptr_t> antwort(platform::MSG& m);
  std::intptr_t hittest(std::intptr_t lparam);
  void minmax(platform::MINMAXINFO* info);
  void taskleisten_luft_setzen(platform::WINDOWPOS* pos);
  void hover(bool an);
  void menue(int x, int y);
  double dpr() const;
  void nachpruefung_bestellen();
  void melden(const std::function<void()>& rueckruf, const char* name);

  QPointer<QWindow> win_;
  Hwnd hwnd_;
  bool menue_offen_ = false;
  bool max_hover_ = false;
  bool max_gedrueckt_ = false;
  bool nachpruefung_offen_ = false;
  Ausnahmen ausnahmen_;
  InstallOptionen optionen_;
  std::shared_ptr<platform::ChromeApi> user32_;
  std::uint32_t nachpruef_msg_;
};

// The registered re-check message, 0 while it cannot be registered; a
// failed registration is tried again at the next call.
std::uint32_t nachpruef_nachricht();

}  // namespace quorvel::ui_qml::win_chrome
