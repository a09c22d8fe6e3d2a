#pragma once

#include <cxxabi.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "models/model_manager/koordination.h"

// What both cleanups share: their error record and the target lock.
namespace quorvel::asr_cleanup::intern {

inline std::filesystem::path mit_endung(const std::filesystem::path& p, const char* endung) {
  std::filesystem::path r = p;
  r += endung;
  return r;
}

// A system error whose text is its sentence alone.
class Belegt : public std::system_error {
 public:
  explicit Belegt(std::string satz)
      : std::system_error(std::make_error_code(std::errc::device_or_resource_busy), satz), satz_(std::move(satz)) {}
  const char* what() const noexcept override { return satz_.c_str(); }

 private:
  std::string satz_;
};

// The distinct error texts of one run, in the order first met; an error
// without text is named by its type.
class Fehlerliste {
 public:
  void aufnehmen(const std::exception& e) {
    std::string text = e.what();
    if (text.empty()) {
      int status = 0;
      char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
      text = status == 0 && name ? name : typeid(e).name();
      std::free(name);
    }
    if (std::find(texte_.begin(), texte_.end(), text) == texte_.end()) texte_.push_back(text);
  }
  void aufnehmen_unbekannt() { aufnehmen(std::runtime_error("")); }
  // Runs `arbeit`; whatever it raises is recorded, never passed on.
  template <class F>
  void sammeln(F&& arbeit) {
    try {
      arbeit();
    } catch (const std::exception& e) {
      aufnehmen(e);
    } catch (...) {
      aufnehmen_unbekannt();
    }
  }
  // `pending` and `error` of a cleanup's result.
  void eintragen(nlohmann::ordered_json& ergebnis) const {
    std::string r;
    for (const auto& t : texte_) r += (r.empty() ? "" : "; ") + t;
    ergebnis["pending"] = !texte_.empty();
    ergebnis["error"] = r;
  }

 private:
  std::vector<std::string> texte_;
};

// The in-process lock of a target, taken without waiting.
class Zielgriff {
 public:
  explicit Zielgriff(const std::filesystem::path& dest) : sperre_(model_manager::_lock_for(dest.string())) {
    if (!sperre_.try_lock()) throw Belegt("Ein Modell-Ladevorgang läuft noch.");
  }
  ~Zielgriff() { sperre_.unlock(); }
  Zielgriff(const Zielgriff&) = delete;
  Zielgriff& operator=(const Zielgriff&) = delete;

 private:
  model_manager::Zielsperre& sperre_;
};

}  // namespace quorvel::asr_cleanup::intern
