// Keyword words shared by the model and results methods.
#include "api/keywords.hpp"

#include <algorithm>
#include <algorithm>
#include <array>
#include <utility>

#include "core/error.hpp"
#include "ksn/model/text_escape.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::py {

namespace {

// Turns words, a class number and tuple lists into the enums, indices and records that the
// analysis and model code take. Each parser matches in one of three ways: after lowering ASCII
// letters, after also dropping separators, or byte for byte. A match returns at once, and text
// that falls through every comparison ends in raise_value_error, so a caller gets a valid value or
// an exception. The reglage request chains its three parsers, and the DOF list splits its text
// before handing each word to the single-DOF parser. Nothing is stored between calls; the word
// tables are constant.
constexpr std::array<std::string_view, 6> dof_words{"dx", "dy", "dz", "rx", "ry", "rz"};
// The position of a word in this array or the one above is the index its parser returns: "tz"
// gives 2 and "mz" gives 5. Reordering the words would silently change the meaning of every index
// already used by callers.
constexpr std::array<std::string_view, 6> component_words{"n", "ty", "tz", "mx", "my", "mz"};

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  // Ranges are inclusive at both ends. U+200B, the zero-width space, lies just past 0x200A and is
  // not matched, so it stays inside a word and makes that word unknown.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `text[i]` of well-formed UTF-8 and returns its
// byte length through `len`.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // The lead byte alone gives the length: 0x41 is one byte, 0xC2 two, 0xE2 three, 0xF0 four.
  // Continuation bytes are not checked, hence the need for well-formed input.
  len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // Caps the length for a sequence cut short by the end of the text, so the loop below cannot read
  // past it. The caller must pass i < text.size(), otherwise the length would drop to zero.
  len = std::min(len, text.size() - i);
  if (len == 1) return b0;
  // The shifted mask strips the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For C2 A0 this leaves 0x02, and the loop then computes (0x02 << 6) | 0x20 =
  // 0xA0, the no-break space.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return c;
}

// Linear search that returns the position of the first equal word. The table must hold lower-case
// words, because only the input is lowered; `what` names the kind of word in the error.
template <std::size_t N>
std::size_t find_word(const std::array<std::string_view, N>& words, std::string_view text, std::string_view what) {
  const std::string lowered = ascii_lower(text);
  for (std::size_t i = 0; i < N; ++i) {
    if (lowered == words[i]) return i;
  }
  raise_value_error(std::string("unknown ") + std::string(what) + " '" + lowered + "'");
}

// Nonspacing and enclosing marks: printable, so a quoted word keeps them as typed. (Debug
// texts of model records spell them as \u{..}; invisible format characters such as the
// zero-width joiners and the tag characters stay escaped here too.)
bool is_combining_mark(char32_t cp) {
  // Pairs of first and last code point, both included: 0x036f matches and 0x0370 does not. The
  // scan tests each pair in turn, so the order of the pairs does not affect the result.
  static constexpr char32_t ranges[][2] = {
      {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a}, {0x064b, 0x065f},
      {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x20d0, 0x20f0}, {0x302a, 0x302f}, {0x3099, 0x309a},
      {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xe0100, 0xe01ef},
  };
  for (const auto& r : ranges) {
    if (cp >= r[0] && cp <= r[1]) return true;
  }
  return false;
}

// The word between double quotes: backslash and double quote escaped, tab, CR, LF and NUL
// as \t, \r, \n, \0, other controls and non-printable characters as \u{hex}.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    // decode_utf8 moves i past the code point it reads, which is why the loop has no increment of
    // its own. Keeping the old position lets a mark be copied as its original bytes, text[start,
    // i), without encoding it again.
    const std::size_t start = i;
    const char32_t cp = model::decode_utf8(text, i);
    if (is_combining_mark(cp)) {
      out.append(text.substr(start, i - start));
    } else {
      // The double quote is passed as the delimiter to escape, matching the quotes put around the
      // word here.
      model::append_escaped_char(out, cp, '"');
    }
  }
  out += '"';
  return out;
}

// The comparison is exact, with no tolerance: (5, 5) gives Equality{5}, while (5, 5.0001) gives a
// range. Bounds in the wrong order are not swapped or refused, so (10, 2) becomes Range{10, 2}.
analysis::TargetGoal goal_of(double lower, double upper) {
  if (lower == upper) return analysis::Equality{lower};
  return analysis::Range{lower, upper};
}

}  // namespace

// A name before :: is looked up among namespaces, types and templates only, so the parameter
// `text` does not hide the namespace `text`. The qualifier also matters because an unqualified
// call would find this function again.
std::string ascii_lower(std::string_view text) { return text::ascii_lower(text); }

analysis::LaneMode parse_lane_mode(std::string_view text) {
  using analysis::LaneMode;
  struct Word {
    std::string_view word;
    LaneMode mode;
  };
  // Keys must be written in squeezed form, lower case without separators, or they can never match.
  // Words without a prefix such as "cumul" or "damier" choose a convoy mode; the distributed modes
  // need "dist", "distributed" or "voie" in the word.
  static constexpr Word words[] = {
      {"longitudinal", LaneMode::ConvoyLongitudinal},
      {"convoylongitudinal", LaneMode::ConvoyLongitudinal},
      {"cumul", LaneMode::ConvoyFileCumul},
      {"filecumul", LaneMode::ConvoyFileCumul},
      {"convoyfilecumul", LaneMode::ConvoyFileCumul},
      {"numbering", LaneMode::ConvoyFileNumbering},
      {"filenumbering", LaneMode::ConvoyFileNumbering},
      {"convoyfilenumbering", LaneMode::ConvoyFileNumbering},
      {"front", LaneMode::ConvoyFrontAbreast},
      {"abreast", LaneMode::ConvoyFrontAbreast},
      {"frontabreast", LaneMode::ConvoyFrontAbreast},
      {"convoyfrontabreast", LaneMode::ConvoyFrontAbreast},
      {"damier", LaneMode::ConvoyDamier},
      {"convoydamier", LaneMode::ConvoyDamier},
      {"distlongitudinal", LaneMode::DistributedLongitudinal},
      {"distributedlongitudinal", LaneMode::DistributedLongitudinal},
      {"voiecumul", LaneMode::DistributedVoieCumul},
      {"distcumul", LaneMode::DistributedVoieCumul},
      {"distributedvoiecumul", LaneMode::DistributedVoieCumul},
      {"distdamier", LaneMode::DistributedDamier},
      {"distributeddamier", LaneMode::DistributedDamier},
  };
  // Squeezing first lets one key serve many spellings: "Dist Damier" and "dist-damier" both become
  // "distdamier".
  const std::string squeezed = text::squeeze_keyword(text);
  for (const Word& w : words) {
    if (squeezed == w.word) return w.mode;
  }
  // The names listed in the message contain underscores yet are accepted as typed, since squeezing
  // turns convoy_file_cumul into the key "convoyfilecumul".
  raise_value_error(text::format(
      "unknown lane mode '{}'; expected one of convoy_longitudinal / convoy_file_cumul / convoy_file_numbering / "
      "convoy_front_abreast / convoy_damier / distributed_longitudinal / distributed_voie_cumul / distributed_damier",
      squeezed));
}

// parse_dof_list uses the result directly as an index into six flags, so it must stay below 6.
std::size_t parse_dof(std::string_view text) {
  return find_word(dof_words, text, "DOF");
}

std::size_t parse_force_component(std::string_view text) {
  return find_word(component_words, text, "component");
}

model::RelaxationClass parse_relaxation_class(std::string_view word) {
  // The array size must equal the number of entries. With a larger size the remaining pairs would
  // be value-initialised with an empty word, and an empty input would then match one of them
  // instead of raising.
  static constexpr std::array<std::pair<std::string_view, model::RelaxationClass>, 10> words = {{
      {"1", model::RelaxationClass::Class1},
      {"class1", model::RelaxationClass::Class1},
      {"ordinary", model::RelaxationClass::Class1},
      {"2", model::RelaxationClass::Class2},
      {"class2", model::RelaxationClass::Class2},
      {"low", model::RelaxationClass::Class2},
      {"low_relaxation", model::RelaxationClass::Class2},
      {"3", model::RelaxationClass::Class3},
      {"class3", model::RelaxationClass::Class3},
      {"bars", model::RelaxationClass::Class3},
  }};
  // Only letter case is normalised here, not separators: "Low_Relaxation" matches,
  // "low-relaxation" does not.
  const std::string lowered = ascii_lower(word);
  for (const auto& [w, cls] : words) {
    if (lowered == w) return cls;
  }
  raise_value_error("unknown relaxation class '" + lowered + "' (expected 1/2/3)");
}

std::string_view relaxation_class_word(model::RelaxationClass cls) {
  switch (cls) {
    case model::RelaxationClass::Class1: return "1";
    case model::RelaxationClass::Class2: return "2";
    case model::RelaxationClass::Class3: return "3";
  }
  // Reached only for a value that is none of the three enumerators, for instance one produced by a
  // cast; it then reads as class 1.
  return "1";
}

// The order of the two ends matters: "or_ex" and "ex_or" give different values. Case matters too,
// so "OR" raises.
model::AnchorageEnds parse_anchorage_ends(std::string_view word) {
  if (word == "or") return model::AnchorageEnds::Or;
  if (word == "ex") return model::AnchorageEnds::Ex;
  if (word == "or_ex") return model::AnchorageEnds::OrEx;
  if (word == "ex_or") return model::AnchorageEnds::ExOr;
  raise_value_error("unknown tensioning ends " + quoted(word) + " (expected one of \"or\", \"ex\", \"or_ex\", \"ex_or\")");
}

std::array<bool, 6> parse_dof_list(std::string_view text) {
  // The braces start all six flags at false, which is the result for an empty or blank text.
  std::array<bool, 6> blocked{};
  std::size_t start = 0;
  std::size_t i = 0;
  // Handles the word in [start, end). An empty span is skipped, so runs of white space and blanks
  // at either edge add nothing. A repeated word sets the same flag again, and an unknown one
  // raises out of the whole parse.
  auto flush = [&](std::size_t end) {
    if (end > start) blocked[parse_dof(text.substr(start, end - start))] = true;
  };
  while (i < text.size()) {
    std::size_t len = 1;
    const char32_t c = decode_at(text, i, len);
    if (is_white_space(c)) {
      flush(i);
      // The next word starts after the whole separator, which may be several bytes long. In "dx
      // rz" the first blank flushes "dx" and sets start to 3, the second finds an empty span and
      // sets it to 4, and the final flush reads "rz" and sets flag 5.
      start = i + len;
    }
    // Steps by whole code points. Stepping by bytes would misread continuation bytes: "à" is C3
    // A0, and its second byte alone would look like a no-break space.
    i += len;
  }
  // The last word has no separator after it, so it must be flushed here.
  flush(text.size());
  return blocked;
}

// Accepts short forms and any letter case, unlike parse_hinge_end, which takes only the two full
// lower-case words.
analysis::BarEnd parse_bar_end(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "o" || lowered == "or" || lowered == "origin") return analysis::BarEnd::Origin;
  if (lowered == "e" || lowered == "ex" || lowered == "extremity") return analysis::BarEnd::Extremity;
  raise_value_error("end must be 'origin' or 'extremity' (got '" + lowered + "')");
}

// No lowering takes place, so "Origin" and "or" raise here although parse_bar_end accepts both.
analysis::BarEnd parse_hinge_end(std::string_view text) {
  if (text == "origin") return analysis::BarEnd::Origin;
  if (text == "extremity") return analysis::BarEnd::Extremity;
  raise_value_error(text::format("unknown bar end '{}' (expected 'origin' or 'extremity')", text));
}

// Compared as given, so the message shows the caller's own spelling, for example 'Absolu'.
analysis::JackMode parse_jack_mode(std::string_view text) {
  if (text == "absolu") return analysis::JackMode::Absolu;
  if (text == "relatif") return analysis::JackMode::Relatif;
  if (text == "fois") return analysis::JackMode::Fois;
  raise_value_error(text::format("unknown jack mode '{}' (expected absolu / relatif / fois)", text));
}

analysis::PlacementMode parse_placement_mode(std::string_view text) {
  if (text == "rel") return analysis::PlacementMode::Rel;
  if (text == "abs") return analysis::PlacementMode::Abs;
  raise_value_error(text::format("unknown placement mode '{}' (expected 'rel' or 'abs')", text));
}

analysis::RepercussionRule parse_repercussion_rule(std::string_view text) {
  if (text == "rigid_lever") return analysis::RepercussionRule::RigidLever;
  if (text == "pcp_compat") return analysis::RepercussionRule::PcpCompat;
  raise_value_error(text::format("unknown repercussion rule '{}' (expected 'rigid_lever' or 'pcp_compat')", text));
}

// The underscore is part of the word: "second_order" matches, "second order" and "secondorder" do
// not.
analysis::AnalysisRegime parse_analysis_regime(std::string_view text) {
  if (text == "linear") return analysis::AnalysisRegime::Linear;
  if (text == "second_order") return analysis::AnalysisRegime::SecondOrder;
  if (text == "corotational") return analysis::AnalysisRegime::Corotational;
  raise_value_error(text::format(
      "unknown analysis regime '{}' (expected 'linear', 'second_order' or 'corotational')", text));
}

analysis::TensionOrderKind parse_tension_order_kind(std::string_view text) {
  if (text == "h") return analysis::TensionOrderKind::H;
  if (text == "t1") return analysis::TensionOrderKind::T1;
  if (text == "t2") return analysis::TensionOrderKind::T2;
  if (text == "l0") return analysis::TensionOrderKind::L0;
  raise_value_error(text::format("unknown tension order kind '{}' (expected 'l0', 'h', 't1' or 't2')", text));
}

// Three spellings lead to each law. The error shows the lowered word, not the one typed.
model::BondShape parse_bond_shape(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (w == "lin" || w == "linear" || w == "lineaire") return model::BondShape::Lineaire;
  if (w == "parabol" || w == "parabole" || w == "parabolic") return model::BondShape::Parabol;
  if (w == "bilin" || w == "bilinear" || w == "bilineaire") return model::BondShape::Bilineaire;
  raise_value_error(text::format("unknown pretension bond law '{}' (expected lineaire / parabol / bilineaire)", w));
}

// Separators are dropped before comparing, so the key is "vonkarman" while "Von Karman",
// "von-karman" and "von_karman" all reach it.
analysis::SpectrumModel parse_turbulence_spectrum_model(std::string_view text) {
  const std::string word = text::squeeze_keyword(text);
  if (word == "kaimal") return analysis::SpectrumModel::Kaimal;
  if (word == "vonkarman") return analysis::SpectrumModel::VonKarman;
  raise_value_error("unknown spectrum '" + word + "' (use 'kaimal' or 'von_karman')");
}

analysis::BridgeClass check_bridge_class(std::uint8_t number) {
  switch (number) {
    case 1: return analysis::BridgeClass::Premiere;
    case 2: return analysis::BridgeClass::Deuxieme;
    case 3: return analysis::BridgeClass::Troisieme;
    default: break;
  }
  // std::uint8_t is normally a character type; the cast makes it a plain integer so that 4 is
  // reported as a number.
  raise_value_error(text::format("bridge class must be 1, 2 or 3 (got {})", static_cast<unsigned>(number)));
}

// Ids are copied without a check, so negative or repeated ones reach the result in input order. A
// raise part-way discards the entries already converted.
std::vector<analysis::FormFindingUnknown> parse_form_finding_unknowns(
    const std::vector<FormFindingUnknownEntry>& entries) {
  std::vector<analysis::FormFindingUnknown> out;
  out.reserve(entries.size());
  for (const auto& [kind, id] : entries) {
    if (kind == "cable") {
      out.push_back({analysis::FormFindingKind::Cable, id});
    } else if (kind == "bar") {
      out.push_back({analysis::FormFindingKind::Bar, id});
    } else {
      raise_value_error(text::format("unknown kind {}: use \"cable\" or \"bar\"", quoted(kind)));
    }
  }
  return out;
}

std::vector<analysis::ReglageUnknown> parse_reglage_unknowns(const std::vector<ReglageUnknownEntry>& entries) {
  std::vector<analysis::ReglageUnknown> out;
  out.reserve(entries.size());
  for (const auto& [kind, id, weight, lower, upper] : entries) {
    // Every branch below either assigns this or raises, so it holds the entry's own kind and id
    // when it is pushed.
    analysis::UnknownKind parsed;
    if (kind == "case") {
      parsed = analysis::CaseFactor{id};
    } else if (kind == "cable_l0") {
      parsed = analysis::CableL0{id};
    } else {
      raise_value_error(text::format("unknown kind {}: use \"case\" or \"cable_l0\"", quoted(kind)));
    }
    out.push_back({parsed, weight, lower, upper});
  }
  return out;
}

std::vector<analysis::ReglageTarget> parse_reglage_targets(const std::vector<ReglageTargetEntry>& entries) {
  std::vector<analysis::ReglageTarget> out;
  out.reserve(entries.size());
  // What a, b and c mean depends on the kind, so they keep neutral names until a branch picks the
  // ones it needs.
  for (const auto& [kind, a, b, c, lower, upper] : entries) {
    // Indices are kept as given, a negative one wrapping to a huge index, so that the
    // solver reports it out of range.
    const auto ub = static_cast<std::uint64_t>(b);
    // The conversion is modulo 2^64: -1 becomes 18446744073709551615. The first integer, a, stays
    // signed.
    const auto uc = static_cast<std::uint64_t>(c);
    analysis::ResponseSelector selector;
    if (kind == "disp") {
      selector = analysis::Displacement{a, ub};
    } else if (kind == "reaction") {
      selector = analysis::Reaction{a, ub};
    } else if (kind == "bar_force") {
      selector = analysis::BarForce{a, ub, uc};
    } else if (kind == "cable_tension") {
      // Only a is read for this kind; whatever b and c hold has no effect.
      selector = analysis::CableTension{a};
    } else {
      raise_value_error(text::format(
          "unknown target kind {}: use \"disp\", \"reaction\", \"bar_force\" or \"cable_tension\"", quoted(kind)));
    }
    // The bounds become a goal only after the kind is accepted, so an unknown kind raises whatever
    // the bounds are.
    out.push_back({goal_of(lower, upper), selector});
  }
  return out;
}

analysis::NormObjective parse_objective(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "l1") return analysis::NormObjective::L1;
  if (lowered == "l2") return analysis::NormObjective::L2;
  if (lowered == "linf") return analysis::NormObjective::Linf;
  // The lowered word goes through quoted, so control characters in it appear as escapes in the
  // message.
  raise_value_error(text::format("unknown objective {}: use \"l1\", \"l2\" or \"linf\"", quoted(lowered)));
}

ReglageRequest parse_reglage_request(const std::vector<ReglageUnknownEntry>& unknowns,
                                     const std::vector<ReglageTargetEntry>& targets, std::string_view objective) {
  // The default objective of the struct never survives to the caller: parse_objective either
  // replaces it or raises, and an empty objective raises too.
  ReglageRequest request;
  request.unknowns = parse_reglage_unknowns(unknowns);
  request.targets = parse_reglage_targets(targets);
  request.objective = parse_objective(objective);
  return request;
}

}  // namespace ksn::py
