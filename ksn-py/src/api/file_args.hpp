// File-path arguments of the file functions: whole-file reads and writes through the file
// layer, with its failure texts raised as ValueError.
#pragma once

#include <expected>
#include <string>

#include "ksn/io/io_error.hpp"

namespace ksn::py {

/// The whole file at `path` as UTF-8 text; a failure is returned as the file layer's read
/// error. A path holding a NUL character is refused the same way: the platform would read
/// it cut short at the NUL, which names another file.
std::expected<std::string, io::IoError> read_path(const std::string& path);

/// Raises ValueError with the file layer's read-error text when `path` holds a NUL
/// character, which the platform would cut short and so name another file.
void check_path(const std::string& path);

/// Raises ValueError with the text of `error` (its kind's prefix included).
[[noreturn]] void raise_io_error(const io::IoError& error);

}  // namespace ksn::py
