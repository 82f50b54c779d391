// Number texts of the engine: every real, fingerprint and report value that reaches a user,
// a hashed canonical text or a data file is printed here, locale-free and byte-stable.
#pragma once

#include <cstdint>
#include <string>

namespace ksn::text {

/// Canonical model text of a real: "NaN", "inf", "-inf", "0.0", "-0.0"; shortest round-trip
/// digits in positional form with at least one fractional digit when 0.0001 <= |x| < 1e16
/// ("1.0", "0.0001", "1000000000000000.0"); otherwise exponent form ("1e16", "1.2e-5").
std::string canonical_real(double x);
/// Appends `canonical_real(x)` to `out`.
void append_canonical_real(std::string& out, double x);

/// Message text of a real: shortest round-trip digits, always positional, no fractional part
/// when integral ("0", "-0", "1.5", "0.0000001", "100000000000000000000", "NaN", "inf", "-inf").
std::string real(double x);
/// Appends `real(x)` to `out`.
void append_real(std::string& out, double x);

/// Exponent form with `decimals` correctly rounded mantissa decimals, lowercase "e", the exponent
/// without "+" and without leading zeros ("1.235e-4", "3.46e-2", "0.00e0"); "NaN", "inf", "-inf".
/// Throws std::logic_error when `decimals` is negative.
std::string exp_form(double x, int decimals);
/// Appends `exp_form(x, decimals)` to `out`.
void append_exp_form(std::string& out, double x, int decimals);

/// Fixed-point form with exactly `decimals` correctly rounded decimals ("0.001000", "-2.50");
/// "NaN", "inf", "-inf". Throws std::logic_error when `decimals` is negative.
std::string fixed(double x, int decimals);
/// Appends `fixed(x, decimals)` to `out`.
void append_fixed(std::string& out, double x, int decimals);

/// 64-bit fingerprint text: "0x" and 16 lowercase hexadecimal digits.
std::string hex64(std::uint64_t v);
/// Appends `hex64(v)` to `out`.
void append_hex64(std::string& out, std::uint64_t v);

/// Report table value: six decimals rounded from the exact value (ties to even), trailing zeros
/// removed but at least one decimal kept ("2.0", "0.123457", "-0.0" for tiny negatives);
/// exact zeros of either sign print "0.0"; "NaN", "+inf", "-inf".
std::string report_number(double x);
/// Appends `report_number(x)` to `out`.
void append_report_number(std::string& out, double x);

/// JSON data-file number: shortest round-trip digits, positional with ".0" for whole values
/// when the decimal exponent lies in -5..15 ("1.0", "0.00001", "1000000000000000.0"),
/// otherwise exponent form with a sign ("1e+16", "1e-6"); non-finite values print "null".
std::string json_number(double x);
/// Appends `json_number(x)` to `out`.
void append_json_number(std::string& out, double x);

}  // namespace ksn::text
