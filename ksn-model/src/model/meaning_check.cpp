// Foundation moduli, support stiffnesses and compression-only signs, each named by its record
// and field when it has no physical meaning.
#include "meaning_check.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

// Refuses signs without a meaning in soils and supports, bars first and then supports, and stops
// at the first one with a Meaningless error. The tests are written as `< 0.0` and `== 0.0`, which
// are false for NaN, so a NaN passes and finiteness has to be tested separately. Zero is accepted
// for a modulus or stiffness and refused only for a unilateral sign.
constexpr const char* kNonNegative = ">= 0";
constexpr std::array<const char*, 4> kSoil = {"kfx", "kfy", "kfz", "kmx"};
constexpr std::array<const char*, 6> kSpring = {"kdx", "kdy", "kdz", "krx", "kry", "krz"};
constexpr std::array<const char*, 6> kDof = {"dx", "dy", "dz", "rx", "ry", "rz"};
/// Positions of K00, K11 .. K55 in the column-packed lower triangle.
constexpr std::array<std::size_t, 6> kPackedDiagonal = {0, 6, 11, 15, 18, 20};

// `rule` must read on from "must be", the words that message() puts before it, as in "bar 3 soil
// kfy must be >= 0".
std::unexpected<ModelError> meaningless(std::string item, const char* rule, double value) {
  return std::unexpected(ModelError{ModelError::Meaningless{std::move(item), rule, value}});
}

template <class Name>
std::expected<void, ModelError> soil(const Name& item, const SoilProps& s) {
  const std::array<double, 4> moduli = {s.kfx, s.kfy, s.kfz, s.kmx};
  for (std::size_t k = 0; k < moduli.size(); ++k) {
    if (moduli[k] < 0.0) return meaningless(item() + " " + kSoil[k], kNonNegative, moduli[k]);
  }
  return {};
}

}  // namespace

std::expected<void, ModelError> check_meaningful_structure(const Model& model) {
  for (const Bar& b : model.bars) {
    if (b.soil) {
      if (auto r = soil([&] { return format("bar {} soil", b.id); }, *b.soil); !r) return r;
    }
    for (std::size_t z = 0; z < b.soil_zones.size(); ++z) {
      if (auto r = soil([&] { return format("bar {} soil zone {}", b.id, z); }, b.soil_zones[z].props); !r) {
        return r;
      }
    }
  }
  for (const Support& s : model.supports) {
    if (const auto* d = std::get_if<ElasticDiag>(&s.kind)) {
      for (std::size_t k = 0; k < 6; ++k) {
        if (d->k[k] && *d->k[k] < 0.0) {
          return meaningless(format("support at node {} stiffness {}", s.node, kSpring[k]), kNonNegative, *d->k[k]);
        }
      }
    } else if (const auto* f = std::get_if<ElasticFull>(&s.kind)) {
      // Only the diagonal is tested, since the coupling terms of a stiffness matrix can rightly be
      // negative. Columns of the packed triangle hold 6, 5, 4, 3, 2 and 1 terms, so the diagonals
      // sit at 0, 0 + 6 = 6, 6 + 5 = 11, 11 + 4 = 15 and so on.
      for (const std::size_t k : kPackedDiagonal) {
        if (f->k[k] < 0.0) {
          return meaningless(format("support at node {} coupled stiffness term {}", s.node, k), kNonNegative,
                             f->k[k]);
        }
      }
    } else if (const auto* u = std::get_if<Unilateral>(&s.kind)) {
      for (std::size_t k = 0; k < 6; ++k) {
        // Only the zero is refused, -0 included as it compares equal; an empty slot passes, and
        // the magnitude of a sign is not looked at.
        if (u->sign[k] && *u->sign[k] == 0.0) {
          return meaningless(format("support at node {} unilateral sign {}", s.node, kDof[k]),
                             "non-zero (+1: reaction >= 0, -1: reaction <= 0)", *u->sign[k]);
        }
      }
    }
  }
  return {};
}

}  // namespace ksn::model
