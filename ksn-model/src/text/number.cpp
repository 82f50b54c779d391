// Number texts built on std::to_chars: shortest round-trip digits or correctly rounded
// precision forms, laid out by hand so that no locale or printf default can leak in.
#include "ksn/text/number.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace ksn::text {
namespace {

/// Shortest round-trip digits of a finite positive double and the decimal exponent of the
/// first digit: the value reads d.ddd x 10^exp10.
struct Shortest {
  char digits[24];
  int count = 0;
  int exp10 = 0;
};

/// Splits a scientific to_chars text "d[.ddd]e[+-]XX" into its mantissa and exponent parts.
struct Scientific {
  std::string_view mantissa;
  int exp10 = 0;
};

Scientific split_scientific(std::string_view s) {
  const auto e = s.find('e');
  Scientific out{s.substr(0, e), 0};
  auto exp_text = s.substr(e + 1);
  const bool negative = exp_text.front() == '-';
  exp_text.remove_prefix(1);  // to_chars always writes the exponent sign
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), out.exp10);
  if (negative) out.exp10 = -out.exp10;
  return out;
}

Shortest shortest(double a) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  const auto sci = split_scientific(std::string_view(buf, r.ptr));
  Shortest out;
  for (char c : sci.mantissa)
    if (c != '.') out.digits[out.count++] = c;
  out.exp10 = sci.exp10;
  return out;
}

/// Positional layout of shortest digits; `whole_suffix` (".0") is written after a whole value.
void append_positional(std::string& out, const Shortest& d, bool whole_suffix) {
  const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
  if (d.exp10 < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exp10 - 1), '0');
    out += digits;
  } else if (d.exp10 >= d.count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(d.exp10 - (d.count - 1)), '0');
    if (whole_suffix) out += ".0";
  } else {
    const auto units = static_cast<std::size_t>(d.exp10 + 1);
    out += digits.substr(0, units);
    out += '.';
    out += digits.substr(units);
  }
}

/// Exponent layout of shortest digits: "d[.ddd]e" then the exponent, "+" only when asked.
void append_exponent(std::string& out, const Shortest& d, bool plus_sign) {
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  if (plus_sign && d.exp10 >= 0) out += '+';
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, d.exp10);
  out.append(buf, r.ptr);
}

/// Writes "NaN", "inf" or "-inf" for a non-finite value and reports whether it did.
bool append_non_finite(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

void check_decimals(int decimals) {
  if (decimals < 0) throw std::logic_error("number text: negative count of decimals");
}

/// Appends to_chars output of a precision form; the buffer is sized for the widest double
/// (309 integer digits) plus sign, point, exponent and the requested decimals.
void append_precision(std::string& out, double x, std::chars_format fmt, int decimals) {
  const std::size_t start = out.size();
  out.resize(start + 330 + static_cast<std::size_t>(decimals));
  const auto r = std::to_chars(out.data() + start, out.data() + out.size(), x, fmt, decimals);
  if (r.ec != std::errc{}) throw std::logic_error("number text: conversion buffer too small");
  out.resize(static_cast<std::size_t>(r.ptr - out.data()));
}

}  // namespace

void append_canonical_real(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::signbit(x)) out += '-';
  const double a = std::fabs(x);
  if (std::isinf(a)) {
    out += "inf";
  } else if (a == 0.0) {
    out += "0.0";
  } else if (a >= 0.0001 && a < 1e16) {
    append_positional(out, shortest(a), true);
  } else {
    append_exponent(out, shortest(a), false);
  }
}

std::string canonical_real(double x) {
  std::string out;
  append_canonical_real(out, x);
  return out;
}

void append_real(std::string& out, double x) {
  if (append_non_finite(out, x)) return;
  if (std::signbit(x)) out += '-';
  const double a = std::fabs(x);
  if (a == 0.0) {
    out += '0';
  } else {
    append_positional(out, shortest(a), false);
  }
}

std::string real(double x) {
  std::string out;
  append_real(out, x);
  return out;
}

void append_exp_form(std::string& out, double x, int decimals) {
  check_decimals(decimals);
  if (append_non_finite(out, x)) return;
  std::string sci;
  append_precision(sci, x, std::chars_format::scientific, decimals);
  const auto parts = split_scientific(sci);
  out += parts.mantissa;
  out += 'e';
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, parts.exp10);
  out.append(buf, r.ptr);
}

std::string exp_form(double x, int decimals) {
  std::string out;
  append_exp_form(out, x, decimals);
  return out;
}

void append_fixed(std::string& out, double x, int decimals) {
  check_decimals(decimals);
  if (append_non_finite(out, x)) return;
  append_precision(out, x, std::chars_format::fixed, decimals);
}

std::string fixed(double x, int decimals) {
  std::string out;
  append_fixed(out, x, decimals);
  return out;
}

void append_hex64(std::string& out, std::uint64_t v) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "0x";
  for (int shift = 60; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

std::string hex64(std::uint64_t v) {
  std::string out;
  append_hex64(out, v);
  return out;
}

void append_report_number(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "+inf";
    return;
  }
  if (x == 0.0) x = 0.0;  // an exact negative zero prints without its sign
  const std::size_t start = out.size();
  append_precision(out, x, std::chars_format::fixed, 6);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out.find('.', start) == std::string::npos) out += ".0";
}

std::string report_number(double x) {
  std::string out;
  append_report_number(out, x);
  return out;
}

void append_json_number(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (std::signbit(x)) out += '-';
  const double a = std::fabs(x);
  if (a == 0.0) {
    out += "0.0";
    return;
  }
  const auto d = shortest(a);
  if (d.exp10 >= -5 && d.exp10 <= 15) {
    append_positional(out, d, true);
  } else {
    append_exponent(out, d, true);
  }
}

std::string json_number(double x) {
  std::string out;
  append_json_number(out, x);
  return out;
}

}  // namespace ksn::text
