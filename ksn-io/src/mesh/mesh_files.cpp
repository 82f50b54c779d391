// Mesh document files: check, render, then replace the target file in one step.
#include "ksn/io/text_file.hpp"
#include "ksn/io/mesh_export.hpp"
#include "mesh_check.hpp"

namespace ksn::io {

namespace {

template <class Render>
std::expected<void, IoError> write_bar_mesh(std::span<const model::Node> nodes,
                                            std::span<const model::Bar> bars,
                                            const analysis::Results& results,
                                            const std::string& path, Render render) {
  const auto built = bar_mesh(nodes, bars, results);
  if (!built) return std::unexpected(built.error());
  const BarMesh& mesh = *built;
  if (auto message = check_export_fields(mesh.points, mesh.vectors, mesh.scalars))
    return std::unexpected(IoError::model(std::move(*message)));
  return write_file_atomically(path, render(mesh.points, mesh.cells, mesh.vectors, mesh.scalars));
}

}  // namespace

std::expected<void, IoError> write_vtu_file(std::span<const model::Node> nodes,
                                            std::span<const model::Bar> bars,
                                            const analysis::Results& results,
                                            const std::string& path) {
  return write_bar_mesh(nodes, bars, results, path, &render_vtu);
}

std::expected<void, IoError> write_xdmf_file(std::span<const model::Node> nodes,
                                             std::span<const model::Bar> bars,
                                             const analysis::Results& results,
                                             const std::string& path) {
  return write_bar_mesh(nodes, bars, results, path, &render_xdmf);
}

std::expected<void, IoError> write_vtp_file(const std::string& path, std::span<const Point3> points,
                                            std::span<const ScalarField> scalars) {
  if (auto message = mesh::check_vtp_inputs(points, scalars))
    return std::unexpected(IoError::model(std::move(*message)));
  return write_file_atomically(path, render_vtp(points, scalars));
}

}  // namespace ksn::io
