#pragma once

#include "files/konverter/medien/intern.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Multichannel sound to stereo with our own matrix (speech at -3 dB, the
// rest at half level or less, LFE dropped) and a limiter instead of scaling
// the gains down, which would make speech much quieter.
namespace quorvel::konverter::medien {

// The `pan` expression for the layout's channel names, or none when there
// is nothing to mix or one side would stay silent.
std::optional<std::string> downmix_pan(const std::vector<std::string>& namen);

// The channel names of a frame's layout, in layout order.
std::vector<std::string> kanalnamen(const AVChannelLayout& layout);

// pan -> alimiter -> aformat, built from the first source frame.
class Mischer {
 public:
  Mischer(const std::string& ausdruck, const std::string& fmt, int rate, const AVFrame* vorlage);
  ~Mischer();
  Mischer(const Mischer&) = delete;
  Mischer& operator=(const Mischer&) = delete;

  std::vector<intern::FramePtr> operator()(AVFrame* frame);
  std::vector<intern::FramePtr> ende();

 private:
  std::vector<intern::FramePtr> leeren();
  struct Graph;
  std::unique_ptr<Graph> g_;
};

}  // namespace quorvel::konverter::medien
