// Representation texts shared by the post-processing classes: optional labels shown as
// None or Some("...") with the model's string escapes.
#pragma once

#include <optional>
#include <string>

namespace ksn::py {

/// "None", or "Some(\"text\")" with backslash, double quote, tab, CR, LF and NUL written as
/// backslash escapes and other unprintable characters as "\u{hex}".
std::string optional_text_repr(const std::optional<std::string>& text);

}  // namespace ksn::py
