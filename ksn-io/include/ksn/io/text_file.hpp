// Whole-file reads and writes of the file layer, failing as `IoError` of kind Read. Reads
// take regular files only, opened without blocking and up to a stated size, so that a
// device or a FIFO named as input neither fills the memory nor hangs the caller. Writes
// never leave a half-written file: the text goes to a temporary file beside the target,
// which replaces the target only once it is complete, with the replaced file's mode and
// owner; anything but a regular file, or a file the process may not write, is never replaced.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ksn/io/io_error.hpp"

namespace ksn::io {

/// Bytes of one file read by `read_text_file` (results stores, snapshots, YAML decks).
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{1} << 30;

/// The refusal of a file name holding a NUL character: the platform reads such a name cut
/// short at the NUL, so it would name another file.
inline constexpr std::string_view kNulInFileName = "file name contained an unexpected NUL byte";

/// Whether `path` holds a NUL character (and so is refused with `kNulInFileName`).
inline bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

/// Why a file could not be read: the platform's text or the refusal, and whether the file
/// did not exist.
struct ReadFailure {
  std::string message;
  bool not_found = false;
};

/// The whole content of the regular file at `path`, of at most `max_bytes` bytes. A name
/// holding a NUL is refused with `kNulInFileName` before anything is opened. The file
/// is opened without blocking (a FIFO without a writer is not waited for); anything but a
/// regular file is refused with "not a regular file" and a longer file with "file larger
/// than {} bytes", both before its content is held.
std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes);

/// The whole file as UTF-8 text (`read_regular_file` with `kMaxTextFileBytes`); a file that
/// is not valid UTF-8 is refused with "stream did not contain valid UTF-8".
std::expected<std::string, IoError> read_text_file(const std::string& path);

/// Makes `text` the whole content of the file at `path`, creating or replacing it. A name
/// holding a NUL is refused with `kNulInFileName` before any file is touched. A
/// symbolic link is followed: the file it names is replaced, the link is kept. An existing
/// target that is not a regular file (a device, FIFO, socket or directory) is refused with
/// "not a regular file, not replaced"; an existing file the process may not write (its
/// permission bits, a read-only file system) is refused with the platform's text and the name,
/// "Permission denied (os error 13): '{path}' is not replaced"; a replaced file keeps its
/// permission bits and, where the process may set them, its owner and group. On failure (an
/// IoError of kind Read) the target is left as it was and the temporary file is removed.
std::expected<void, IoError> write_file_atomically(const std::string& path, std::string_view text);

/// The platform's description of a failed file operation: "{description} (os error {code})".
std::string platform_error_text(int code);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points
/// beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace ksn::io
