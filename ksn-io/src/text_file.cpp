// Whole-file reads and writes with the platform's failure description.
#include "ksn/io/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io {
namespace {

IoError platform_error(int code) { return IoError::read(platform_error_text(code)); }

int errno_or_io() { return errno != 0 ? errno : EIO; }

/// Closes a C stream at scope exit.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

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

std::expected<std::string, IoError> read_text_file(const std::string& path) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(platform_error(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::unexpected(platform_error(errno != 0 ? errno : EIO));
  if (!is_valid_utf8(text)) return std::unexpected(IoError::read("stream did not contain valid UTF-8"));
  return text;
}

std::expected<void, IoError> write_file_atomically(const std::string& path, std::string_view text) {
  std::random_device entropy;
  // A fresh name per attempt: another writer of the same target may hold a temporary.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = text::format("{}.{}.tmp", path, text::hex64(entropy()));
    errno = 0;
    // "x": create only, so an existing file of that name is never overwritten.
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      return std::unexpected(platform_error(errno_or_io()));
    }
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_errno = errno_or_io();
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int close_errno = errno_or_io();
    if (!written || !closed) {
      std::remove(temporary.c_str());
      return std::unexpected(platform_error(!written ? write_errno : close_errno));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
      std::remove(temporary.c_str());
      return std::unexpected(platform_error(ec.value()));
    }
    return {};
  }
  return std::unexpected(platform_error(EEXIST));
}

}  // namespace ksn::io
