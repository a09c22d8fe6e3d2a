#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel::ui {

// Callbacks in registration order, each optionally bound to a context object:
// once that object is gone, its callback is dropped instead of reaching a dead
// receiver. Calls run over a copy, so a callback may register another one
// (first called next time); a throwing callback is skipped silently.
template <typename Arg>
class Zuhoerer {
 public:
  using Rueckruf = std::function<void(const Arg&)>;

  void add(Rueckruf cb, QObject* context = nullptr) {
    std::lock_guard lock(mu_);
    eintraege_.push_back(Eintrag{std::move(cb), QPointer<QObject>(context), context != nullptr});
  }

  void rufe(const Arg& arg) {
    std::vector<Eintrag> kopie;
    {
      std::lock_guard lock(mu_);
      std::erase_if(eintraege_, [](const Eintrag& e) { return e.gebunden && e.context.isNull(); });
      kopie = eintraege_;
    }
    for (const Eintrag& e : kopie) {
      if (e.gebunden && e.context.isNull()) continue;
      try {
        e.cb(arg);
      } catch (...) {  // NOLINT(bugprone-empty-catch): one listener's fault must not stop the others
      }
    }
  }

 private:
  struct Eintrag {
    Rueckruf cb;
    QPointer<QObject> context;
    bool gebunden;
  };
  std::mutex mu_;
  std::vector<Eintrag> eintraege_;
};

}  // namespace quorvel::ui
