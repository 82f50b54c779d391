// Whole-file reads and writes with the platform's failure description.
#include "ksn/io/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <system_error>

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io {
namespace {

namespace fs = std::filesystem;

IoError platform_error(int code) { return IoError::read(platform_error_text(code)); }

/// Closes a file descriptor at scope exit.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

/// Symbolic links followed before a write gives up on the target, as the platform's ELOOP.
constexpr int kMaxLinks = 40;

/// The file a write replaces or creates: the path with its symbolic links followed, and the
/// replaced file's status when it exists.
struct WriteTarget {
  fs::path path;
  std::optional<struct stat> existing;
};

std::expected<WriteTarget, IoError> write_target(const std::string& given) {
  fs::path path = given;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return WriteTarget{path, std::nullopt};
      return std::unexpected(platform_error(errno));
    }
    if (!S_ISLNK(info.st_mode)) {
      if (!S_ISREG(info.st_mode)) {
        return std::unexpected(IoError::read("not a regular file, not replaced"));
      }
      return WriteTarget{path, info};
    }
    std::error_code ec;
    fs::path link = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(platform_error(ec.value()));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::unexpected(platform_error(ELOOP));
}

/// Writes all of `text` to `fd`; the failing call's errno, or 0.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

/// Gives the temporary the replaced file's owner and group where the process may (a group
/// alone when only that is allowed), then its permission bits; the platform's errno of a
/// failed mode change, or 0.
int take_over_status(int fd, const struct stat& replaced) {
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  return ::fchmod(fd, replaced.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace

std::string platform_error_text(int code) {
  return text::format("{} (os error {})", std::generic_category().message(code), code);
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    char32_t min = 0, c = 0;
    if ((b & 0xe0) == 0xc0) extra = 1, min = 0x80, c = b & 0x1f;
    else if ((b & 0xf0) == 0xe0) extra = 2, min = 0x800, c = b & 0x0f;
    else if ((b & 0xf8) == 0xf0) extra = 3, min = 0x10000, c = b & 0x07;
    else return false;
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xc0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

std::expected<std::string, ReadFailure> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  if (holds_nul(path.native())) return std::unexpected(ReadFailure{std::string(kNulInFileName)});
  // Non-blocking, so that opening a FIFO does not wait for a writer; the type check on the
  // opened descriptor then refuses it, a device or a directory before any read.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    const int code = errno;
    return std::unexpected(ReadFailure{platform_error_text(code), code == ENOENT});
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(ReadFailure{platform_error_text(errno)});
  if (!S_ISREG(info.st_mode)) return std::unexpected(ReadFailure{"not a regular file"});
  const auto too_large = [max_bytes] {
    return ReadFailure{text::format("file larger than {} bytes", max_bytes)};
  };
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::unexpected(too_large());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{platform_error_text(errno)});
    }
    if (got == 0) break;
    // A file growing while it is read is held to the same bound.
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) return std::unexpected(too_large());
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::expected<std::string, IoError> read_text_file(const std::string& path) {
  auto text = read_regular_file(path, kMaxTextFileBytes);
  if (!text) return std::unexpected(IoError::read(std::move(text.error().message)));
  if (!is_valid_utf8(*text)) return std::unexpected(IoError::read("stream did not contain valid UTF-8"));
  return std::move(*text);
}

std::expected<void, IoError> write_file_atomically(const std::string& path, std::string_view text) {
  if (holds_nul(path)) return std::unexpected(IoError::read(std::string(kNulInFileName)));
  auto target = write_target(path);
  if (!target) return std::unexpected(target.error());
  const std::string destination = target->path.string();
  // Renaming over a file needs only the directory's permission, so a file the process may not
  // write would be replaced all the same: it is refused as truncating it would be. The check
  // takes the effective ids, those the write itself runs with (a superuser may write anyway).
  if (target->existing && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
    return std::unexpected(IoError::read(text::format("{}: '{}' is not replaced", platform_error_text(errno), path)));
  }
  // A replaced file's content stays private until its own mode is set; a new file gets the
  // mode the process would create it with.
  const mode_t creation_mode = target->existing ? 0600 : 0666;
  std::random_device entropy;
  // A fresh name per attempt: another writer of the same target may hold a temporary.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = text::format("{}.{}.tmp", destination, text::hex64(entropy()));
    // O_EXCL: create only, so an existing file of that name is never overwritten.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(platform_error(errno));
    }
    int failure = write_all(fd, text);
    if (failure == 0 && target->existing) failure = take_over_status(fd, *target->existing);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) failure = errno;
    if (failure != 0) {
      ::unlink(temporary.c_str());
      return std::unexpected(platform_error(failure));
    }
    return {};
  }
  return std::unexpected(platform_error(EEXIST));
}

}  // namespace ksn::io
