#include "watch/fehlerhinweis.h"

#include <mutex>
#include <set>
#include <utility>

namespace quorvel::fehlerhinweis {
namespace {

std::mutex sperre;
std::set<std::string> gezeigt;
std::vector<Hinweis> wartend;

}  // namespace

bool zeigen(const std::string& code, const std::string& text, bool senden_anbieten,
            const std::optional<std::string>& kennung, const std::string& schluessel) noexcept {
  try {
    std::lock_guard lock(sperre);
    if (kennung && !gezeigt.insert(*kennung).second) return false;
    wartend.push_back(Hinweis{code, text, senden_anbieten, kennung, schluessel});
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<Hinweis> abholen() {
  std::lock_guard lock(sperre);
  return std::exchange(wartend, {});
}

void vergessen() {
  std::lock_guard lock(sperre);
  gezeigt.clear();
  wartend.clear();
}

}  // namespace quorvel::fehlerhinweis
