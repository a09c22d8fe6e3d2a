#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audio/qt/mikro_bruecke.h"
#include "dictation/audio/erkenner.h"

// What the microphone bridge's source files share.
namespace quorvel::mikro_bruecke {

// The list thread hands its result over only while the bridge lives: the
// bridge clears `ziel` under `m` before it goes.
struct MikroBruecke::Briefkasten {
  std::mutex m;
  MikroBruecke* ziel = nullptr;
};

// A setting's truth as the settings keep it: null, false, 0, "" and empty
// containers are false.
bool wahr(const Json& w);
// An integral number, else none.
std::optional<int> ganzzahl(const Json& w);
QString q(const std::string& s);
std::shared_ptr<erkenner::Erkenner> erkenner_fuer(int sr);

}  // namespace quorvel::mikro_bruecke
