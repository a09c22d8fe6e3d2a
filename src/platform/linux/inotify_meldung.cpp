#include "platform/linux/inotify_meldung.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::platform::ordner_meldung::linux_backend {
namespace {

// Names, sizes and writes of the entries, and the folder itself going away
// (then the owner looks for the folder to watch anew).
constexpr std::uint32_t MASKE = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class InotifyMeldung : public Meldung {
 public:
  explicit InotifyMeldung(int fd) : fd_(fd) {}
  ~InotifyMeldung() override { ::close(fd_); }

  Ergebnis warten(const Stoppsignal& stopp, std::optional<double> frist_s) override {
    return warte_auf(fd_, stopp, frist_s);
  }

  bool neu_scharf() override {
    // Events wait in the descriptor's queue: reading them all arms it for the
    // next change. A watch the kernel dropped (the folder went) is a failure.
    alignas(inotify_event) char puffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, puffer, sizeof puffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN && !weg_;
      }
      if (n == 0) return !weg_;
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(puffer + i);
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) weg_ = true;
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  int fd_;
  bool weg_ = false;
};

}  // namespace

std::unique_ptr<Meldung> InotifyBackend::beobachten(const std::filesystem::path& ordner) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::inotify_add_watch(fd, ordner.c_str(), MASKE) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyMeldung>(fd);
}

}  // namespace quorvel::platform::ordner_meldung::linux_backend
