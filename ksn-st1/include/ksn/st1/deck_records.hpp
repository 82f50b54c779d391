// The records an interpreted deck keeps besides its model: analysis and output requests and
// the blocks of the lenient converter (spectra, damping, accelerograms, combinations, concretes,
// prestressing, phasing, fire sections and actions, the carriageway). Data only: the handlers
// that fill them and the emitter that reads them give them their meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/fire/curves.hpp"

namespace ksn::st1 {

using DeckId = std::int64_t;

/// EXEC FLAMBEMENT: the constant preload case and the reference case (positions in the
/// model's load cases) and the number of multipliers to report.
struct BucklingRequest {
  std::optional<std::size_t> cte_case;
  std::size_t var_case = 0;
  std::int64_t count = 2;
  bool operator==(const BucklingRequest&) const = default;
};

/// EXEC MODE: the number of modes to report, when given.
struct ModalRequest {
  std::optional<std::int64_t> count;
  bool operator==(const ModalRequest&) const = default;
};

/// EXEC SPECTRE DIR: an EN 1998-1 design spectrum along one global axis (0 x, 1 y, 2 z), run
/// on the modes with 5 % damping.
struct DesignSpectrumRequest {
  std::size_t direction = 0;
  double ag = 0.0;
  double s = 1.0;
  double tb = 0.0;
  double tc = 0.0;
  double td = 0.0;
  double q = 1.0;
  double beta = 0.2;
  bool operator==(const DesignSpectrumRequest&) const = default;
};

/// One component of a response spectrum: an EN 1998-1 shape or a table of points.
struct SubSpectrum {
  enum class Kind : std::uint8_t { Ec8Elastic, Ec8Design, Table };
  Kind kind = Kind::Table;
  double ag = 0.0;
  double s = 0.0;
  double tb = 0.0;
  double tc = 0.0;
  double td = 0.0;
  /// `eta` of the elastic shape, `q` of the design shape.
  double eta_or_q = 0.0;
  double beta = 0.0;
  /// (period, acceleration) points of a table.
  std::vector<std::pair<double, double>> points;
  /// The row used parameters the two EN 1998-1 shapes cannot express exactly.
  bool nonstandard = false;
  /// 0 horizontal without axis, 1 X, 2 Y, 3 vertical.
  std::uint8_t direction = 0;
  bool operator==(const SubSpectrum&) const = default;
};

/// A SPECTRE definition.
struct SpectreDef {
  std::vector<SubSpectrum> subspectra;
  DeckId id = 0;
  bool operator==(const SpectreDef&) const = default;
};

/// A SPECTRE ... REPONSE request: the spectrum, the direction weights and the modal rule.
struct SpectrumResponse {
  /// `Default` when the block names no rule: the response-spectrum analysis then chooses (CQC
  /// when modes carrying mass lie close, SRSS otherwise), and the directions combine by SRSS.
  enum class Rule : std::uint8_t { Lin, Srss, Cqc, Default };
  DeckId id = 0;
  DeckId spectre = 0;
  std::array<double, 3> pond{};
  Rule rule = Rule::Default;
  bool operator==(const SpectrumResponse&) const = default;
};

/// An AMORTISSEMENT set: Rayleigh (alpha, beta), modal ratios or one energy ratio.
struct DampingSet {
  enum class Kind : std::uint8_t { Automatique, ModeKsi, Energie };
  Kind kind = Kind::Energie;
  /// `alpha` for Automatique, the ratio `xi` otherwise.
  double first = 0.0;
  /// `beta` for Automatique.
  double second = 0.0;
  DeckId id = 0;
  double scale = 1.0;
  bool operator==(const DampingSet&) const = default;
};

/// An ACCELEROGRAMME: ground accelerations (x, y, z) sampled every `dt`, scaled by `scale`.
struct Accelerogram {
  enum class Scheme : std::uint8_t { Average, Linear, Hht };
  DeckId id = 0;
  Scheme scheme = Scheme::Average;
  /// The HHT parameter, for `Hht`.
  double alpha = 0.0;
  std::vector<std::array<double, 3>> samples;
  double dt = 0.0;
  double scale = 1.0;
  bool operator==(const Accelerogram&) const = default;
};

/// The results a RESU block prints: a static source and its id, or dynamic results.
enum class ResuSource : std::uint8_t { Charg, Comb, Env, Surch, Etat, Phasage, Dynamic };

/// Entities of a RESU item: every one, or the ids as written (repeats kept).
struct EntitySelection {
  bool all = false;
  std::vector<DeckId> ids;
  bool operator==(const EntitySelection&) const = default;
};

/// One item of a RESU block.
struct ResuItem {
  enum class Kind : std::uint8_t { Noeud, Appui, Barre, Cable, Mode, Spectre, Historique, Flambement };
  Kind kind = Kind::Noeud;
  /// APPUI: reactions in the support frame.
  bool loc = false;
  /// BARRE tables.
  bool effort = false;
  bool depla = false;
  bool contr = false;
  bool contrg = false;
  bool press = false;
  EntitySelection selection;
  bool operator==(const ResuItem&) const = default;
};

/// A RESU block of the converter.
struct ResuRequest {
  ResuSource source = ResuSource::Dynamic;
  DeckId id = 0;
  std::vector<ResuItem> items;
  /// Under CONV EFFORT COMP at the RESU: the printed N is positive in compression.
  bool n_compression_positive = false;
  bool operator==(const ResuRequest&) const = default;
};

/// Where the states of an ENV term come from.
enum class EnvSource : std::uint8_t { Charg, Env, Comb, Surch, Spectre, Etat, Phasage, Unrecognized };

/// One term of an ENV definition: its states and its least and greatest coefficients.
struct EnvTerm {
  EnvSource source = EnvSource::Charg;
  std::vector<DeckId> ids;
  double cfmin = 1.0;
  double cfmax = 1.0;
  bool operator==(const EnvTerm&) const = default;
};

/// An ENV block: an envelope, or a combination with COMB.
struct EnvDef {
  DeckId number = 0;
  std::optional<std::string> name;
  bool comb = false;
  std::vector<EnvTerm> terms;
  bool operator==(const EnvDef&) const = default;
};

/// A MATERIAU block: a time-dependent concrete and what the fire study reads of it.
struct ConcreteDef {
  DeckId material = 0;
  std::optional<std::string> name;
  std::string code = "ec2";
  double fck = 0.0;
  std::string cement = "normal";
  std::optional<double> rh;
  std::optional<double> h0;
  std::optional<double> rho;
  std::optional<double> alpha_temp;
  std::optional<double> rho_feu;
  std::optional<double> emissivity;
  std::optional<double> moisture;
  std::optional<std::string> aggregate;
  bool shrinkage = false;
  bool creep = false;
  /// The elastic modulus the deck gave the material before this block took it over, in the
  /// deck's own stress unit.
  std::optional<double> deck_modulus;
  bool operator==(const ConcreteDef&) const = default;
};

/// A PREC block: a prestressing steel.
struct PrecRecord {
  DeckId id = 0;
  std::optional<std::string> name;
  std::optional<double> section;
  std::optional<double> tension;
  std::optional<double> e;
  std::optional<double> rg;
  std::optional<double> r1000;
  /// Bond-law word of a pretensioned strand, lower-cased.
  std::optional<std::string> pretension;
  std::optional<double> lg_scel;
  std::optional<double> lg1;
  std::optional<double> coef;
  bool operator==(const PrecRecord&) const = default;
};

/// A CABLE block: a tendon along bars through passage points.
struct DeckCable {
  DeckId id = 0;
  DeckId prec = 0;
  /// Identical cables tensioned together, at least 1.
  std::int64_t simul = 1;
  std::vector<DeckId> bars;
  std::vector<std::array<double, 3>> trace;
  bool operator==(const DeckCable&) const = default;
};

/// One load row of a CHARG inside a PHASAGE block.
struct PhasageNodeRow {
  DeckId node = 0;
  std::array<double, 6> forces{};
  bool operator==(const PhasageNodeRow&) const = default;
};
struct PhasageBarRow {
  std::vector<DeckId> bars;
  std::array<double, 3> forces{};
  bool operator==(const PhasageBarRow&) const = default;
};
using PhasageLoadRow = std::variant<PhasageNodeRow, PhasageBarRow>;

/// The rows of a PHASAGE block.
struct ActivateBars {
  std::vector<DeckId> bars;
  bool operator==(const ActivateBars&) const = default;
};
/// ACTIVER APPUI: the nodes of the supports put in place here.
struct ActivateSupports {
  std::vector<DeckId> nodes;
  bool operator==(const ActivateSupports&) const = default;
};
struct ClockDate {
  double t = 0.0;
  bool operator==(const ClockDate&) const = default;
};
struct TendonTension {
  std::vector<DeckId> cables;
  bool bench = false;
  bool operator==(const TendonTension&) const = default;
};
struct BenchRelease {
  std::vector<DeckId> cables;
  bool operator==(const BenchRelease&) const = default;
};
struct EtatSnapshot {
  std::string label;
  bool operator==(const EtatSnapshot&) const = default;
};
struct StageLoads {
  std::vector<PhasageLoadRow> rows;
  bool operator==(const StageLoads&) const = default;
};
using PhasageRow = std::variant<ActivateBars, ActivateSupports, ClockDate, TendonTension,
                                BenchRelease, EtatSnapshot, StageLoads>;

/// A PHASAGE block of the converter.
struct PhasageBlock {
  DeckId number = 0;
  std::optional<std::string> name;
  std::vector<PhasageRow> rows;
  bool operator==(const PhasageBlock&) const = default;
};

/// An EXPOSITION block lowered: the gas curve heating a face and the surface resistance of
/// its protection, or a face that exchanges no heat.
struct Exposure {
  fire::ExposureCurve curve;
  double protection = 0.0;
  DeckId number = 0;
  bool operator==(const Exposure&) const = default;
};
struct Adiabatic {
  DeckId number = 0;
  bool operator==(const Adiabatic&) const = default;
};
using FireDef = std::variant<Exposure, Adiabatic>;

/// The geometry of a fire section: a slab, or a polygon of perimeter points (y, z).
struct DalleGeometry {
  double epaisseur = 1.0;
  double largeur = 1.0;
  bool operator==(const DalleGeometry&) const = default;
};
struct PerimetreGeometry {
  std::vector<std::pair<double, double>> points;
  bool operator==(const PerimetreGeometry&) const = default;
};
using FireGeometry = std::variant<DalleGeometry, PerimetreGeometry>;

/// The exposures of a fire section's faces: upper and lower face, or one per edge.
struct SupInfExposures {
  DeckId sup = 0;
  DeckId inf = 0;
  bool operator==(const SupInfExposures&) const = default;
};
struct PerEdgeExposures {
  std::vector<DeckId> numbers;
  bool operator==(const PerEdgeExposures&) const = default;
};
using FaceExposures = std::variant<SupInfExposures, PerEdgeExposures>;

/// A SECTION block: a fire cross-section.
struct FireSection {
  std::optional<DeckId> armature;
  std::optional<std::string> name;
  FireGeometry geometry;
  FaceExposures faces;
  DeckId number = 0;
  double maille = 0.01;
  DeckId materiau = 0;
  bool operator==(const FireSection&) const = default;
};

/// One layer of an ARMATURE block.
struct ArmatureLayer {
  DeckId acier = 0;
  std::int64_t nombre = 1;
  double enrobage = 0.0;
  /// The cover is measured from the lower face.
  bool from_inf = true;
  bool operator==(const ArmatureLayer&) const = default;
};

/// An ARMATURE block: a rebar layout.
struct DeckArmature {
  std::vector<ArmatureLayer> layers;
  std::optional<std::string> name;
  DeckId number = 0;
  bool operator==(const DeckArmature&) const = default;
};

/// An ACIER block: a reinforcing steel grade.
struct AcierBlock {
  DeckId number = 0;
  std::optional<std::string> name;
  /// "N_hot", or "N_cold" after LAMINE FROID.
  std::string kind = "N_hot";
  double area = 0.0;
  double e = 200000.0;
  double fyk = 500.0;
  bool operator==(const AcierBlock&) const = default;
};

/// A FEU block: a fire action of `duree` minutes from the initial temperature `temp`.
struct FeuBlock {
  DeckId number = 0;
  std::optional<std::string> name;
  std::optional<double> temp;
  double duree = 0.0;
  bool operator==(const FeuBlock&) const = default;
};

/// A complete INCENDIE block: a fire study of the FEU block `feu` acting with the load case
/// `charg`.
struct IncendieBlock {
  DeckId number = 0;
  DeckId feu = 0;
  DeckId charg = 0;
  bool operator==(const IncendieBlock&) const = default;
};

/// The TABLIER carriageway: carried bars, chargeable width and the two classes.
struct TablierRecord {
  std::vector<DeckId> bars;
  double width = 0.0;
  std::uint32_t bridge_class = 1;
  std::uint32_t traffic_class = 1;
  bool operator==(const TablierRecord&) const = default;
};

}  // namespace ksn::st1
