#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

#include "app/anlauf/entscheidung.h"

class QApplication;
class QMovie;

// The start splash: the animated start picture with a progress bar that
// follows the real start steps. Optional in every respect: any failure
// leaves the start running without it, silently.
namespace quorvel::anlauf {

class Splash : public QWidget {
 public:
  explicit Splash(const std::filesystem::path& gif_pfad);
  ~Splash() override;

  // Decodes the first frame and shows it.
  void erstes_bild();
  // Starts the animation; until then it shows its first frame.
  void bewegen();
  void set_progress(double frac);
  // Stops the animation (ignoring a failure there), then closes the window.
  void finish();

  double progress() const { return progress_; }
  // Whether its picture has been painted once.
  bool gemalt() const { return gemalt_; }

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
  bool gemalt_ = false;
};

// The shown splash, or null (no picture, or any failure). It returns once
// the picture is painted (or after a short bound on a display that never
// exposes it), so the splash is not left blank while the start goes on
// without an event loop.
Splash* start_splash(QApplication& app, const std::filesystem::path& gif_pfad) noexcept;

}  // namespace quorvel::anlauf
