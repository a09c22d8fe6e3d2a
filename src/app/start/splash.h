#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

class QApplication;
class QMovie;

// The start splash: the animated start picture with a progress bar that
// follows the real start steps. The same step calls move the native start
// window's mark (41 + 59 x fraction). Optional in every respect: any failure
// leaves the start running without it, silently.
namespace quorvel::start {

class Splash : public QWidget {
 public:
  explicit Splash(const std::filesystem::path& gif_pfad);
  ~Splash() override;

  void set_progress(double frac);
  // Stops the animation (ignoring a failure there), then closes the window.
  void finish();

  double progress() const { return progress_; }

  // The bar's geometry for a window of `w` x `h` and a fill fraction.
  struct Balken {
    int m, bw, by;
    QRect spur;
    QRect fuellung;  // empty width when nothing is filled
    bool gefuellt;
  };
  static Balken balken(int w, int h, double progress);

 protected:
  void paintEvent(QPaintEvent* ereignis) override;

 private:
  std::unique_ptr<QMovie> movie_;
  int w_ = 480;
  int h_ = 420;
  double progress_ = 0.0;
};

// The picture's place: <program folder>/assets/quorvel_splash.gif.
std::filesystem::path splash_bild();

// The shown splash, or null (no picture, or any failure).
Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad = splash_bild()) noexcept;
void splash_step(QApplication& app, Splash* splash, double frac, int hold_ms = 0) noexcept;
void close_splash(Splash* splash, bool fenster_steht = false) noexcept;

}  // namespace quorvel::start
