#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace quorvel::discord::leveldb::testing {

// A child process holding a classic record lock on `datei` until this ends.
struct FremdeSperre {
  explicit FremdeSperre(const std::filesystem::path& datei) {
    int bereit[2];
    if (pipe(bereit) != 0 || pipe(ende) != 0) return;
    kind = fork();
    if (kind == 0) {
      close(ende[1]);
      const int fd = ::open(datei.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock f {};
      f.l_type = F_WRLCK;
      f.l_whence = SEEK_SET;
      const char ok = (fd >= 0 && fcntl(fd, F_SETLK, &f) == 0) ? '1' : '0';
      (void)!write(bereit[1], &ok, 1);
      char c;
      (void)!read(ende[0], &c, 1);
      _exit(0);
    }
    close(ende[0]);
    close(bereit[1]);
    char ok = 0;
    gehalten = kind > 0 && read(bereit[0], &ok, 1) == 1 && ok == '1';
    close(bereit[0]);
  }
  ~FremdeSperre() { freigeben(); }
  // Ends the child, and with it the lock.
  void freigeben() {
    if (ende[1] >= 0) close(ende[1]);
    ende[1] = -1;
    if (kind > 0) waitpid(kind, nullptr, 0);
    kind = -1;
  }
  int ende[2] = {-1, -1};
  pid_t kind = -1;
  bool gehalten = false;
};

}  // namespace quorvel::discord::leveldb::testing
