// Canonical debug text of the model records and the fingerprints hashed from it.
// The text is a persisted format (snapshots and saved tangent states store the
// fingerprints), so its exact bytes must not change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ksn/model/concrete.hpp"
#include "ksn/model/model.hpp"

namespace ksn::model {

/// Appends the one-line canonical text of a record to `out`, e.g.
/// "Vec3 { x: 1.0, y: 0.0, z: -2.5 }".
void append_canonical(std::string& out, AnalysisOption option);
void append_canonical(std::string& out, const Vec3& v);
void append_canonical(std::string& out, const Node& node);
void append_canonical(std::string& out, const EndReleases& releases);
void append_canonical(std::string& out, const SoilProps& soil);
/// A zone prints as the unnamed pair "(SoilProps { .. }, x_end)".
void append_canonical(std::string& out, const SoilZone& zone);
void append_canonical(std::string& out, const Bar& bar);
void append_canonical(std::string& out, const Props& props);
void append_canonical(std::string& out, const SectionKind& kind);
void append_canonical(std::string& out, const Section& section);
void append_canonical(std::string& out, const Material& material);
void append_canonical(std::string& out, const SupportKind& kind);
void append_canonical(std::string& out, const Support& support);
void append_canonical(std::string& out, const CableElement& cable);
void append_canonical(std::string& out, ConcreteCode code);
void append_canonical(std::string& out, CementClass cement);
void append_canonical(std::string& out, const TimeDependentConcrete& concrete);

/// Lists print as "[", the elements joined by ", ", "]".
void append_canonical(std::string& out, const std::vector<Node>& list);
void append_canonical(std::string& out, const std::vector<Bar>& list);
void append_canonical(std::string& out, const std::vector<Section>& list);
void append_canonical(std::string& out, const std::vector<Material>& list);
void append_canonical(std::string& out, const std::vector<Support>& list);
void append_canonical(std::string& out, const std::vector<CableElement>& list);

/// The canonical text of one value as a new string.
template <class T>
std::string canonical_text(const T& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

/// 64-bit FNV-1a over the canonical texts of option, nodes, bars, sections, materials,
/// supports and cables, each followed by the byte 0x1F. Load cases and warping sections
/// do not enter it.
std::uint64_t model_fingerprint(const Model& model);

/// 64-bit FNV-1a over the canonical text of a concrete law, with no separator.
std::uint64_t concrete_fingerprint(const TimeDependentConcrete& concrete);

}  // namespace ksn::model
