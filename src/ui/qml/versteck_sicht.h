#pragma once

#include <QQuickView>

#include <functional>

class QScreen;

// A Qt Quick view that asks its owner before it closes, so a window of ours
// can hide on the system's close instead of going; and the few questions
// about such a view every owner asks. Qt Quick only.
namespace quorvel::ui_qml {

class VersteckSicht : public QQuickView {
  Q_OBJECT

 public:
  // True from `will_schliessen`: the owner has hidden the window itself and
  // the view stays. The callable must not keep its owner alive.
  using WillSchliessen = std::function<bool()>;
  explicit VersteckSicht(WillSchliessen will_schliessen);
  // The owner is going: from now on a close proceeds as any view's.
  void loesen() { will_schliessen_ = nullptr; }

 protected:
  bool event(QEvent* e) override;

 private:
  WillSchliessen will_schliessen_;
};

// Hides the view at once, unloads its page first with `leeren` (so no
// binding runs against objects being torn down), and leaves the delete to
// the event loop.
void baue_ab(QQuickView* sicht, bool leeren);
// The screen the view lies on; none when no screen is known.
QScreen* schirm_von(const QWindow* fenster);
// Whether a window counted as `offen` really stands on the screen: shown
// and not minimised.
bool steht_auf_schirm(const QWindow* fenster, bool offen);

}  // namespace quorvel::ui_qml
