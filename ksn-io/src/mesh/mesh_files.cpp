// Mesh documents: checked, then rendered; a file writer replaces its target in one step, so a
// returned text and a written file pass the same checks.
#include "ksn/io/text_file.hpp"
#include "ksn/io/mesh_export.hpp"
#include "mesh_check.hpp"

namespace ksn::io {

namespace {

template <class Render>
std::expected<std::string, IoError> bar_mesh_document(std::span<const model::Node> nodes,
                                                      std::span<const model::Bar> bars,
                                                      const analysis::Results& results, Render render) {
  const auto built = bar_mesh(nodes, bars, results);
  if (!built) return std::unexpected(built.error());
  const BarMesh& mesh = *built;
  if (auto message = check_export_fields(mesh.points, mesh.vectors, mesh.scalars))
    return std::unexpected(IoError::model(std::move(*message)));
  return render(mesh.points, mesh.cells, mesh.vectors, mesh.scalars);
}

std::expected<void, IoError> write_document(const std::string& path,
                                            const std::expected<std::string, IoError>& document) {
  if (!document) return std::unexpected(document.error());
  return write_file_atomically(path, *document);
}

}  // namespace

std::expected<std::string, IoError> vtu_document(std::span<const model::Node> nodes,
                                                 std::span<const model::Bar> bars,
                                                 const analysis::Results& results) {
  return bar_mesh_document(nodes, bars, results, &render_vtu);
}

std::expected<std::string, IoError> vtp_document(std::span<const Point3> points,
                                                 std::span<const ScalarField> scalars) {
  if (auto message = mesh::check_vtp_inputs(points, scalars))
    return std::unexpected(IoError::model(std::move(*message)));
  return render_vtp(points, scalars);
}

std::expected<std::string, IoError> vtu_text(std::span<const model::Node> nodes,
                                             std::span<const model::Bar> bars,
                                             const analysis::Results& results) {
  const auto built = bar_mesh(nodes, bars, results);
  if (!built) return std::unexpected(built.error());
  const BarMesh& mesh = *built;
  if (auto message = check_field_names(mesh.vectors, mesh.scalars, "cell"))
    return std::unexpected(IoError::model(std::move(*message)));
  return render_vtu(mesh.points, mesh.cells, mesh.vectors, mesh.scalars);
}

std::expected<std::string, IoError> vtp_text(std::span<const Point3> points,
                                             std::span<const ScalarField> scalars) {
  if (auto message = mesh::check_vtp_layout(points, scalars))
    return std::unexpected(IoError::model(std::move(*message)));
  return render_vtp(points, scalars);
}

std::expected<void, IoError> write_vtu_file(std::span<const model::Node> nodes,
                                            std::span<const model::Bar> bars,
                                            const analysis::Results& results,
                                            const std::string& path) {
  return write_document(path, vtu_document(nodes, bars, results));
}

std::expected<void, IoError> write_xdmf_file(std::span<const model::Node> nodes,
                                             std::span<const model::Bar> bars,
                                             const analysis::Results& results,
                                             const std::string& path) {
  return write_document(path, bar_mesh_document(nodes, bars, results, &render_xdmf));
}

std::expected<void, IoError> write_vtp_file(const std::string& path, std::span<const Point3> points,
                                            std::span<const ScalarField> scalars) {
  return write_document(path, vtp_document(points, scalars));
}

}  // namespace ksn::io
