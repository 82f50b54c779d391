// Display texts of model validation errors.

#include <string>
#include <variant>

#include "ksn/model/validate.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

// Turns a model error into one line of English. message() visits the variant with Text, and the
// overload for the alternative it holds formats the ids and values stored in the error. There is
// no catch-all overload, so an alternative without a text stops the build. The visitor has no
// state and reads nothing but the error, so it needs no access to the model.
struct Text {
  std::string operator()(const ModelError::BarMissingNode& e) const {
    return format("bar {} references missing node {}", e.bar, e.node);
  }
  std::string operator()(const ModelError::BarMissingSection& e) const {
    return format("bar {} references missing section {}", e.bar, e.section);
  }
  std::string operator()(const ModelError::BarMissingMaterial& e) const {
    return format("bar {} references missing material {}", e.bar, e.material);
  }
  std::string operator()(const ModelError::SupportMissingNode& e) const {
    return format("support references missing node {}", e.node);
  }
  // `what` closes the sentence, so it has to name both the kind of the missing record and which
  // one it is.
  std::string operator()(const ModelError::LoadCaseMissing& e) const {
    return format("load case {} references missing {}", e.load_case, e.what);
  }
  std::string operator()(const ModelError::Duplicate& e) const {
    return format("duplicate {} id {}", e.kind, e.id);
  }
  std::string operator()(const ModelError::ZeroLength& e) const {
    return format("bar {} has zero length", e.bar);
  }
  // For station errors the message already starts with the station label and the property, so only
  // the section is added here.
  std::string operator()(const ModelError::SectionInvalid& e) const {
    return format("section {}: {}", e.section, e.message);
  }
  std::string operator()(const ModelError::MaterialInvalid& e) const {
    return format("material {}: {}", e.material, e.message);
  }
  std::string operator()(const ModelError::Unsupported& e) const {
    return format("unsupported feature: {}", e.message);
  }
  std::string operator()(const ModelError::CableMissingNode& e) const {
    return format("cable element {} references missing node {}", e.cable, e.node);
  }
  std::string operator()(const ModelError::CableInvalid& e) const {
    return format("cable element {}: {}", e.cable, e.message);
  }
  std::string operator()(const ModelError::RigidBodyTranslation&) const {
    return "no support or Winkler foundation restrains any translation: the structure has a "
           "rigid-body translation mode (singular stiffness)";
  }
  // `item` already holds record and field, such as "node 7 coordinate x", so a single text serves
  // nodes, bars, supports and loads.
  std::string operator()(const ModelError::NotFinite& e) const {
    return format("{} is not finite (got {})", e.item, e.value);
  }
  // `rule` follows "must be" directly; both ">= 0" and "within the range of a double" fit that
  // place.
  std::string operator()(const ModelError::Meaningless& e) const {
    return format("{} must be {} (got {})", e.item, e.rule, e.value);
  }
};

}  // namespace

std::string ModelError::message() const { return std::visit(Text{}, value); }

}  // namespace ksn::model
