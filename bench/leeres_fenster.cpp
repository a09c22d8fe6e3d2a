// The baseline of the start and memory benchmarks: a bare Qt window, built
// with the program's own flags. It reports to the start window named in
// QUORVEL_VORSCHALT_HWND as the program does: mark 41 once the window is
// shown and one event pass ran, then the done message; then it idles until
// it is ended.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void melden(const char* fenster, const std::string& nachricht) {
  sockaddr_un a{};
  if (!fenster || std::strlen(fenster) >= sizeof(a.sun_path)) return;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, fenster, std::strlen(fenster));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::sendto(fd, nachricht.data(), nachricht.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget fenster;
  fenster.resize(480, 320);
  fenster.show();
  QApplication::processEvents();
  const char* ziel = std::getenv("QUORVEL_VORSCHALT_HWND");
  melden(ziel, "32769 41 0");
  melden(ziel, "32769 100 0");
  melden(ziel, "32771 0 1");
  return QApplication::exec();
}
