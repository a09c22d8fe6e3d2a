#include "platform/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/known_folders.h"

namespace quorvel::platform::dpapi {
namespace {

// Blob layout: magic, key id, nonce, cipher text, tag. The magic and key id
// are authenticated too, together with the caller's entropy.
constexpr std::array<std::uint8_t, 4> MAGIC = {'Q', 'D', 'P', '1'};
constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t KEY_ID_SIZE = 8;
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;
constexpr std::size_t HEADER_SIZE = MAGIC.size() + KEY_ID_SIZE + NONCE_SIZE;

std::atomic<Knob> knob_{Knob::Works};
std::atomic<std::uint64_t> calls_{0};

// The knob's answer in place of the call; none: the call runs.
template <typename R>
std::optional<R> knob_answer() {
  calls_.fetch_add(1);
  switch (knob_.load()) {
    case Knob::NoDpapi:
      return R::failure(ERROR_CALL_NOT_IMPLEMENTED, "no data protection on this system");
    case Knob::Refuses:
      return R::failure(ERROR_INVALID_DATA, "the data protection refused");
    case Knob::Works:
    case Knob::AnotherUser:
      break;
  }
  return std::nullopt;
}

struct UserKey {
  std::array<std::uint8_t, KEY_SIZE> key{};
  std::array<std::uint8_t, KEY_ID_SIZE> id{};
};

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::mutex& key_mutex() {
  static std::mutex m;
  return m;
}

// Keys already read, by key file; the key file follows the data folder, which
// tests move around.
std::map<std::filesystem::path, UserKey>& key_cache() {
  static std::map<std::filesystem::path, UserKey> cache;
  return cache;
}

UserKey key_from_bytes(const std::uint8_t* bytes) {
  UserKey k;
  std::memcpy(k.key.data(), bytes, KEY_SIZE);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(k.key.data(), k.key.size(), digest.data());
  std::memcpy(k.id.data(), digest.data(), KEY_ID_SIZE);
  return k;
}

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Reads an existing key file; refuses one that others could read or that
// belongs to someone else, since such a key protects nothing.
Result<std::optional<UserKey>> read_key_file(const std::filesystem::path& file) {
  using R = Result<std::optional<UserKey>>;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return R::success(std::nullopt);
    return R::failure(ERROR_ACCESS_DENIED, errno_text("cannot open the protection key"));
  }
  struct stat st {};
  std::array<std::uint8_t, KEY_SIZE + 1> buffer{};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0) got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return R::failure(ERROR_ACCESS_DENIED,
                      "the protection key is not private to this user; refusing to use it");
  }
  if (got != static_cast<ssize_t>(KEY_SIZE)) {
    return R::failure(ERROR_INVALID_DATA, "the protection key file is damaged");
  }
  return R::success(key_from_bytes(buffer.data()));
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Creates the key: a private temporary file, then link() publishes it only if
// no other process published one first; the loser reads the winner's key.
Result<UserKey> create_key_file(const std::filesystem::path& file) {
  using R = Result<UserKey>;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return R::failure(ERROR_PATH_NOT_FOUND, "cannot create the key folder: " + ec.message());
  ::chmod(file.parent_path().c_str(), 0700);

  std::array<std::uint8_t, KEY_SIZE> key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    return R::failure(ERROR_INVALID_DATA, "no random numbers for a new protection key");
  }
  std::string temp = file.string() + ".new." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return R::failure(ERROR_ACCESS_DENIED, errno_text("cannot create the protection key"));
  bool written = write_all(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  int linked = written ? ::link(temp.c_str(), file.c_str()) : -1;
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (!written) return R::failure(ERROR_ACCESS_DENIED, "cannot write the protection key");
  if (linked == 0) return R::success(key_from_bytes(key.data()));
  if (link_errno != EEXIST) {
    errno = link_errno;
    return R::failure(ERROR_ACCESS_DENIED, errno_text("cannot store the protection key"));
  }
  auto existing = read_key_file(file);
  if (!existing.ok()) return R::failure(existing.last_error, existing.error_text);
  if (!existing.value) return R::failure(ERROR_ACCESS_DENIED, "the protection key vanished");
  return R::success(*existing.value);
}

// The user's key; created only when `create` is set (protecting), never
// while opening a blob, where a missing key simply means "not ours".
Result<std::optional<UserKey>> user_key(bool create) {
  using R = Result<std::optional<UserKey>>;
  std::filesystem::path file = key_file_path();
  std::lock_guard lock(key_mutex());
  auto& cache = key_cache();
  if (auto it = cache.find(file); it != cache.end()) return R::success(it->second);
  auto read = read_key_file(file);
  if (!read.ok()) return read;
  if (!read.value && create) {
    auto made = create_key_file(file);
    if (!made.ok()) return R::failure(made.last_error, made.error_text);
    read.value = made.value;
  }
  if (read.value) cache[file] = *read.value;
  return read;
}

std::vector<std::uint8_t> associated_data(std::span<const std::uint8_t> header,
                                          std::span<const std::uint8_t> entropy) {
  std::vector<std::uint8_t> aad(header.size() + entropy.size());
  std::memcpy(aad.data(), header.data(), header.size());
  if (!entropy.empty()) std::memcpy(aad.data() + header.size(), entropy.data(), entropy.size());
  return aad;
}

}  // namespace

std::filesystem::path key_file_path() {
  const char* name = knob_.load() == Knob::AnotherUser ? "another-user.key" : "user.key";
  return known_folder_path(KnownFolder::LocalAppData) / "QuorvelProtect" / name;
}

void set_knob(Knob knob) { knob_.store(knob); }

std::uint64_t call_count() { return calls_.load(); }

Result<Bytes> protect(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy) {
  using R = Result<Bytes>;
  if (auto answer = knob_answer<R>()) return std::move(*answer);
  auto key = user_key(true);
  if (!key.ok()) return R::failure(key.last_error, key.error_text);
  const UserKey& k = *key.value;

  Bytes blob(HEADER_SIZE + data.size() + TAG_SIZE);
  std::memcpy(blob.data(), MAGIC.data(), MAGIC.size());
  std::memcpy(blob.data() + MAGIC.size(), k.id.data(), KEY_ID_SIZE);
  std::uint8_t* nonce = blob.data() + MAGIC.size() + KEY_ID_SIZE;
  if (RAND_bytes(nonce, NONCE_SIZE) != 1) return R::failure(ERROR_INVALID_DATA, "no random nonce");
  auto aad = associated_data({blob.data(), HEADER_SIZE}, entropy);

  CipherCtx c;
  int len = 0;
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, k.key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(c.ctx, blob.data() + HEADER_SIZE, &len, data.data(),
                              static_cast<int>(data.size())) == 1 &&
            EVP_EncryptFinal_ex(c.ctx, blob.data() + HEADER_SIZE + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, TAG_SIZE,
                                blob.data() + HEADER_SIZE + data.size()) == 1;
  if (!ok) return R::failure(ERROR_INVALID_DATA, "sealing failed");
  return R::success(std::move(blob));
}

Result<Bytes> unprotect(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) {
  using R = Result<Bytes>;
  if (auto answer = knob_answer<R>()) return std::move(*answer);
  if (blob.size() < HEADER_SIZE + TAG_SIZE ||
      std::memcmp(blob.data(), MAGIC.data(), MAGIC.size()) != 0) {
    return R::failure(ERROR_INVALID_DATA, "not a protected blob");
  }
  auto key = user_key(false);
  if (!key.ok()) return R::failure(key.last_error, key.error_text);
  if (!key.value ||
      std::memcmp(blob.data() + MAGIC.size(), key.value->id.data(), KEY_ID_SIZE) != 0) {
    return R::failure(ERROR_INVALID_DATA, "the blob was protected with another key or by another user");
  }
  const UserKey& k = *key.value;
  const std::uint8_t* nonce = blob.data() + MAGIC.size() + KEY_ID_SIZE;
  std::size_t cipher_size = blob.size() - HEADER_SIZE - TAG_SIZE;
  auto aad = associated_data(blob.first(HEADER_SIZE), entropy);
  std::array<std::uint8_t, TAG_SIZE> tag{};
  std::memcpy(tag.data(), blob.data() + HEADER_SIZE + cipher_size, TAG_SIZE);

  Bytes plain(cipher_size);
  CipherCtx c;
  int len = 0;
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, k.key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(c.ctx, plain.data(), &len, blob.data() + HEADER_SIZE,
                              static_cast<int>(cipher_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, plain.data() + len, &len) == 1;
  if (!ok) {
    return R::failure(ERROR_INVALID_DATA, "the blob does not open: other entropy or damaged bytes");
  }
  return R::success(std::move(plain));
}

}  // namespace quorvel::platform::dpapi
