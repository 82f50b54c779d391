// File-path arguments of the file functions.
#include "api/file_args.hpp"

#include "core/error.hpp"
#include "ksn/io/text_file.hpp"

namespace ksn::py {

namespace {

io::IoError nul_in_path() { return io::IoError::read("file name contained an unexpected NUL byte"); }

}  // namespace

std::expected<std::string, io::IoError> read_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(nul_in_path());
  return io::read_text_file(path);
}

void check_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) raise_io_error(nul_in_path());
}

void raise_io_error(const io::IoError& error) { raise_value_error(error.message()); }

}  // namespace ksn::py
