#include "core/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/schreibsperre.h"

namespace quorvel::file_ops {
namespace {

namespace fs = std::filesystem;

struct Seam {
  std::mutex mutex;
  FaultInjector injector;
};

Seam& seam() {
  static Seam s;
  return s;
}

std::error_code injected(Op op, const fs::path& target) {
  std::lock_guard lock(seam().mutex);
  return seam().injector ? seam().injector(op, target) : std::error_code{};
}

// The lock's check, then the fault seam.
std::error_code before(Op op, const fs::path& target, std::string_view weg) {
  schreibsperre::pruefen(target, weg);
  return injected(op, target);
}

std::error_code last_errno() { return {errno, std::system_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_errno();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

void set_fault_injector(FaultInjector f) {
  std::lock_guard lock(seam().mutex);
  seam().injector = std::move(f);
}

std::error_code read_each(const fs::path& source, std::size_t block,
                          const std::function<void(std::string_view)>& each) {
  if (auto ec = injected(Op::Read, source)) return ec;
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  std::string buffer(block == 0 ? 1 : block, '\0');
  std::error_code ec;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_errno();
    if (n <= 0) break;
    each(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return ec;
}

std::error_code read_head(const fs::path& source, std::size_t hoechstens, std::string& content) {
  if (auto ec = injected(Op::Read, source)) return ec;
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  std::string got(hoechstens, '\0');
  std::size_t da = 0;
  std::error_code ec;
  while (da < hoechstens) {
    ssize_t n = ::read(fd, got.data() + da, hoechstens - da);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_errno();
    if (n <= 0) break;
    da += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (ec) return ec;
  got.resize(da);
  content = std::move(got);
  return {};
}

std::error_code read(const fs::path& source, std::string& content) {
  std::string got;
  const auto ec = read_each(source, 65536, [&got](std::string_view bytes) { got.append(bytes); });
  if (!ec) content = std::move(got);
  return ec;
}

std::error_code append(const fs::path& target, std::string_view bytes, bool durable) {
  if (auto ec = before(Op::Append, target, "anhaengen()")) return ec;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return last_errno();
  std::error_code ec = write_all(fd, bytes);
  if (!ec && durable && ::fsync(fd) != 0) ec = last_errno();
  if (::close(fd) != 0 && !ec) ec = last_errno();
  return ec;
}

Writer::~Writer() { close(); }

std::error_code Writer::open(const fs::path& target, bool append, bool links_folgen) {
  close();
  if (auto ec = before(Op::Write, target, "schreiben()")) return ec;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC) | (links_folgen ? 0 : O_NOFOLLOW);
  fd_ = ::open(target.c_str(), flags, 0666);
  if (fd_ < 0) return last_errno();
  target_ = target;
  return {};
}

std::error_code Writer::open_in(int ordner_fd, const fs::path& target) {
  close();
  if (auto ec = before(Op::Write, target, "schreiben()")) return ec;
  fd_ = ::openat(ordner_fd, target.filename().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd_ < 0) return last_errno();
  target_ = target;
  return {};
}

std::error_code Writer::write(std::string_view bytes) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (auto ec = injected(Op::Write, target_)) return ec;
  return write_all(fd_, bytes);
}

std::error_code Writer::close() {
  if (fd_ < 0) return {};
  int rc = ::close(fd_);
  fd_ = -1;
  return rc != 0 ? last_errno() : std::error_code{};
}

std::error_code create_directories(const fs::path& folder) {
  if (auto ec = before(Op::CreateDirectories, folder, "ordner_anlegen_mit_eltern()")) return ec;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec;
  if (!fs::is_directory(folder, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::error_code create_directory_in(int ordner_fd, const fs::path& folder) {
  if (auto ec = before(Op::CreateDirectories, folder, "ordner_anlegen_mit_eltern()")) return ec;
  if (::mkdirat(ordner_fd, folder.filename().c_str(), 0777) != 0 && errno != EEXIST) return last_errno();
  return {};
}

std::error_code create_private_directory(const fs::path& folder) {
  if (auto ec = before(Op::CreateDirectories, folder, "ordner_anlegen_mit_eltern()")) return ec;
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return ec;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_errno();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_errno();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_errno();
  } else if (st.st_uid != ::geteuid()) {
    ec = std::make_error_code(std::errc::operation_not_permitted);
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    ec = last_errno();
  }
  ::close(fd);
  return ec;
}

std::error_code rename(const fs::path& from, const fs::path& to) {
  schreibsperre::pruefen(to, "umbenennen()");
  if (auto ec = before(Op::Rename, from, "umbenennen()")) return ec;
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  schreibsperre::pruefen(to, "umbenennen()");
  if (auto ec = before(Op::Rename, from, "umbenennen()")) return ec;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return last_errno();
  }
  return {};
}

std::error_code remove(const fs::path& target) {
  if (auto ec = before(Op::Remove, target, "entfernen()")) return ec;
  if (::remove(target.c_str()) != 0) return last_errno();
  return {};
}

std::error_code remove_all(const fs::path& target) {
  if (auto ec = before(Op::RemoveAll, target, "baum_entfernen()")) return ec;
  std::error_code ec;
  fs::remove_all(target, ec);
  return ec;
}

std::error_code copy_file(const fs::path& from, const fs::path& to, Existing existing) {
  if (auto ec = before(Op::Copy, to, "inhalt_kopieren()")) return ec;
  std::error_code ec;
  fs::copy_file(from, to,
                existing == Existing::Replace ? fs::copy_options::overwrite_existing
                                              : fs::copy_options::none,
                ec);
  return ec;
}

std::error_code hard_link(const fs::path& existing, const fs::path& link) {
  if (auto ec = before(Op::Link, link, "verknuepfen()")) return ec;
  if (::link(existing.c_str(), link.c_str()) != 0) return last_errno();
  return {};
}

std::error_code write_new(const fs::path& target, std::string_view bytes, bool durable, bool& created) {
  created = false;
  if (auto ec = before(Op::Write, target, "schreiben()")) return ec;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_errno();
  created = true;
  std::error_code ec = injected(Op::Write, target);
  if (!ec) ec = write_all(fd, bytes);
  if (!ec && durable && ::fsync(fd) != 0) ec = last_errno();
  if (::close(fd) != 0 && !ec) ec = last_errno();
  return ec;
}

void check_database_open(const fs::path& database) {
  schreibsperre::pruefen(database, "sqlite.verbinden()");
}

std::string reason(const std::error_code& ec, const fs::path& path) {
  const char* kind = ec.category() == std::system_category() || ec.category() == std::generic_category()
                         ? ::strerrorname_np(ec.value())
                         : nullptr;
  std::string text = std::string(kind ? kind : "OSError") + ": " + ec.message();
  if (!path.empty()) text += " [" + std::to_string(ec.value()) + "]: " + path.string();
  return text;
}

}  // namespace quorvel::file_ops
