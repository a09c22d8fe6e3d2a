#pragma once

#include "notes/sprachnotizen/typen.h"

#include <string>
#include <string_view>

// The title giver of new notes. Here in its least form, by rule only; the
// title model and the cloud take its place where they are set up.
namespace quorvel::sprachnotizen::titelgeber {

struct TitelVorschlag {
  std::string titel;
  typen::Prioritaet prioritaet;
  bool operator==(const TitelVorschlag&) const = default;
};

class Titelgeber {
 public:
  virtual ~Titelgeber() = default;
  // By contract never fails; callers still guard against it.
  virtual TitelVorschlag vorschlagen(std::string_view wortlaut) = 0;
};

// Rule title and the priority said outright, else ZWEI; without any model.
TitelVorschlag notfall_vorschlag(std::string_view wortlaut);

class OhneKi final : public Titelgeber {
 public:
  TitelVorschlag vorschlagen(std::string_view wortlaut) override { return notfall_vorschlag(wortlaut); }
};

}  // namespace quorvel::sprachnotizen::titelgeber
