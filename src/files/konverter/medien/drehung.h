#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/medien/intern.h"

#include <memory>

// Pictures stored on their side are written upright: the record with the
// size as played, and the stage that turns decoded frames.
namespace quorvel::konverter::medien {

// `e` with width and height exchanged for 90/270, unless detection did so.
erkennung::Erkannt angezeigt(const erkennung::Erkannt& e, int grad);

// Turns frames by a normalised angle through a filter graph built from the
// first frame; every later frame must have that frame's format and size.
// 0 hands the very frame back and never builds a graph.
class Dreher {
 public:
  explicit Dreher(int grad);
  ~Dreher();
  Dreher(const Dreher&) = delete;
  Dreher& operator=(const Dreher&) = delete;

  intern::FramePtr operator()(intern::FramePtr frame);
  int grad() const { return grad_; }

 private:
  struct Graph;
  void bauen(const AVFrame* vorlage);
  int grad_;
  std::unique_ptr<Graph> graph_;
};

}  // namespace quorvel::konverter::medien
