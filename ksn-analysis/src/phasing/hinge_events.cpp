// Phase hinges: opening, closing and swapping the released end rotations of an active bar.
// Bookkeeping only; the stage working model turns open hinges into end releases.
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

using HE = HingeEventError;

std::unexpected<AnalysisError> refuse(model::Id bar, BarEnd end, HE::Variant reason) {
  return std::unexpected(AnalysisError(AnalysisError::HingeRejected{bar, end, HE{std::move(reason)}}));
}

/// Whether the bar's own releases already free the rotation at that end.
bool static_release(const model::Bar& bar, BarEnd end, bool ry, bool rz) {
  const model::EndReleases& r = bar.releases;
  const bool sry = end == BarEnd::Origin ? r.ry_or : r.ry_ex;
  const bool srz = end == BarEnd::Origin ? r.rz_or : r.rz_ex;
  return (ry && sry) || (rz && srz);
}

/// The first entering rotation whose accumulated end moment is not exactly zero (NaN counts).
std::optional<std::string> loaded_rotation(const PhasageRun& run, std::size_t pos, BarEnd end, bool ry, bool rz) {
  const auto& f = run.acc.bar_forces[pos].f_local;
  const std::size_t e = end == BarEnd::Origin ? 0 : 6;
  if (ry && !(f[e + 4] == 0.0)) return "ry";
  if (rz && !(f[e + 5] == 0.0)) return "rz";
  return std::nullopt;
}

}  // namespace

std::expected<void, AnalysisError> place_hinge(PhasageRun& run, const PhaseEvent::PlaceHinge& e) {
  if (!e.ry && !e.rz) return refuse(e.bar, e.end, HE::NoDofReleased{});
  const auto pos = run.index.bar(e.bar);
  if (!pos || !run.active_bars.contains(e.bar)) return refuse(e.bar, e.end, HE::BarInactive{});
  if (static_release(run.model->bars[*pos], e.end, e.ry, e.rz)) return refuse(e.bar, e.end, HE::StaticRelease{});
  if (const auto it = run.hinges.find({e.bar, e.end}); it != run.hinges.end()) {
    if (it->second.closed) return refuse(e.bar, e.end, HE::ClosedHinge{});
    return refuse(e.bar, e.end, HE::HingeExists{});
  }
  if (auto c = loaded_rotation(run, *pos, e.end, e.ry, e.rz)) return refuse(e.bar, e.end, HE::NonZeroEndForce{*c});
  run.hinges[{e.bar, e.end}] = HingeState{e.ry, e.rz, false};
  return {};
}

std::expected<void, AnalysisError> close_hinge(PhasageRun& run, const PhaseEvent::CloseHinge& e) {
  const auto it = run.hinges.find({e.bar, e.end});
  if (it == run.hinges.end() || it->second.closed) return refuse(e.bar, e.end, HE::NoOpenHinge{});
  it->second.closed = true;
  return {};
}

std::expected<void, AnalysisError> replace_hinge(PhasageRun& run, const PhaseEvent::ReplaceHinge& e) {
  if (!e.ry && !e.rz) return refuse(e.bar, e.end, HE::NoDofReleased{});
  const auto it = run.hinges.find({e.bar, e.end});
  if (it == run.hinges.end()) return refuse(e.bar, e.end, HE::NoOpenHinge{});
  if (it->second.closed) return refuse(e.bar, e.end, HE::ClosedHinge{});
  // An open hinge exists only on a bar the model has (PlaceHinge checked it).
  const std::size_t pos = *run.index.bar(e.bar);
  if (static_release(run.model->bars[pos], e.end, e.ry, e.rz)) return refuse(e.bar, e.end, HE::StaticRelease{});
  const bool enter_ry = e.ry && !it->second.ry;
  const bool enter_rz = e.rz && !it->second.rz;
  if (auto c = loaded_rotation(run, pos, e.end, enter_ry, enter_rz)) return refuse(e.bar, e.end, HE::NonZeroEndForce{*c});
  it->second = HingeState{e.ry, e.rz, false};
  return {};
}

}  // namespace ksn::analysis
