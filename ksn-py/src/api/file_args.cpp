// File-path arguments of the file functions.
#include "api/file_args.hpp"

#include "core/error.hpp"
#include "ksn/io/text_file.hpp"

namespace ksn::py {

void check_path(const std::string& path) {
  if (io::holds_nul(path)) raise_io_error(io::IoError::read(std::string(io::kNulInFileName)));
}

void raise_io_error(const io::IoError& error) { raise_value_error(error.message()); }

}  // namespace ksn::py
