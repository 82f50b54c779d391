// Whole-file text reads and writes of the file layer, failing as `IoError` of kind Read.
// Writes never leave a half-written file: the text goes to a temporary file beside the
// target, which replaces the target only once it is complete.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ksn/io/io_error.hpp"

namespace ksn::io {

/// The whole file as UTF-8 text; a file that is not valid UTF-8 is refused with
/// "stream did not contain valid UTF-8".
std::expected<std::string, IoError> read_text_file(const std::string& path);

/// Makes `text` the whole content of the file at `path`, creating or replacing it. On
/// failure (an IoError of kind Read with the platform's description) the target is left as
/// it was and the temporary file is removed.
std::expected<void, IoError> write_file_atomically(const std::string& path, std::string_view text);

/// The platform's description of a failed file operation: "{description} (os error {code})".
std::string platform_error_text(int code);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points
/// beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace ksn::io
