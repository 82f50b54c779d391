// File-path arguments of the file functions: the early refusal of a name the platform would
// cut short, and the file layer's failure texts raised as ValueError.
#pragma once

#include <string>

#include "ksn/io/io_error.hpp"

namespace ksn::py {

/// Raises ValueError with the file layer's read-error text when `path` holds a NUL
/// character, which the platform would cut short and so name another file. The file layer
/// refuses such a name as well; calling this first refuses it before any other work.
void check_path(const std::string& path);

/// Raises ValueError with the text of `error` (its kind's prefix included).
[[noreturn]] void raise_io_error(const io::IoError& error);

}  // namespace ksn::py
