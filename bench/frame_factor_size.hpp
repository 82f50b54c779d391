// The size of a generated building frame's Cholesky factor found by symbolic analysis alone
// (no element records, no values): its pattern is built from the bars' node pairs, so that
// frames of a million DOFs can be sized before anyone runs them.
#pragma once

#include <cholmod.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/node_graph.hpp"

namespace ksn::bench {

/// Nonzeros, floating-point operations, stored values and supernodes of one analysed factor.
struct FactorSize {
  double lnz = 0.0;
  double flops = 0.0;
  double stored_values = 0.0;
  double stored_indices = 0.0;
  double supernodes = 0.0;
};

/// The node graph of `m` over its nodes that are not fully fixed (six equations each), and the
/// upper triangle of the stiffness pattern: every free node's 6 x 6 block with itself and with
/// each node a bar joins it to.
struct FramePattern {
  solver::NodeGraph nodes;
  std::vector<SuiteSparse_long> col_ptr{0};
  std::vector<SuiteSparse_long> rows;
  std::size_t n = 0;
};

inline FramePattern frame_pattern(const model::Model& m) {
  std::vector<std::ptrdiff_t> vertex_of_node(m.nodes.size(), -1);
  std::vector<bool> fixed(m.nodes.size(), false);
  std::vector<std::size_t> position_of_id;
  for (std::size_t p = 0; p < m.nodes.size(); ++p) {
    const auto id = static_cast<std::size_t>(m.nodes[p].id);
    if (position_of_id.size() <= id) position_of_id.resize(id + 1);
    position_of_id[id] = p;
  }
  for (const model::Support& s : m.supports) fixed[position_of_id[static_cast<std::size_t>(s.node)]] = true;
  std::size_t vertices = 0;
  for (std::size_t p = 0; p < m.nodes.size(); ++p) {
    if (!fixed[p]) vertex_of_node[p] = static_cast<std::ptrdiff_t>(vertices++);
  }
  std::vector<std::vector<std::size_t>> adj(vertices);
  for (const model::Bar& b : m.bars) {
    const std::ptrdiff_t u = vertex_of_node[position_of_id[static_cast<std::size_t>(b.n1)]];
    const std::ptrdiff_t v = vertex_of_node[position_of_id[static_cast<std::size_t>(b.n2)]];
    if (u < 0 || v < 0) continue;
    adj[static_cast<std::size_t>(u)].push_back(static_cast<std::size_t>(v));
    adj[static_cast<std::size_t>(v)].push_back(static_cast<std::size_t>(u));
  }
  FramePattern f;
  f.n = 6 * vertices;
  for (std::size_t v = 0; v < vertices; ++v) {
    std::sort(adj[v].begin(), adj[v].end());
    adj[v].erase(std::unique(adj[v].begin(), adj[v].end()), adj[v].end());
    for (std::size_t k = 0; k < 6; ++k) f.nodes.eqs.push_back(6 * v + k);
    f.nodes.eq_ptr.push_back(f.nodes.eqs.size());
    f.nodes.adj.insert(f.nodes.adj.end(), adj[v].begin(), adj[v].end());
    f.nodes.adj_ptr.push_back(f.nodes.adj.size());
    // Column 6 v + k holds the rows of every joined vertex at or before v, then v's own up to it.
    for (std::size_t k = 0; k < 6; ++k) {
      for (std::size_t w : adj[v]) {
        if (w > v) break;
        for (std::size_t r = 0; r < 6; ++r) f.rows.push_back(static_cast<SuiteSparse_long>(6 * w + r));
      }
      for (std::size_t r = 0; r <= k; ++r) f.rows.push_back(static_cast<SuiteSparse_long>(6 * v + r));
      f.col_ptr.push_back(static_cast<SuiteSparse_long>(f.rows.size()));
    }
  }
  return f;
}

/// The upper-triangle pattern as the library reads it (no values).
inline cholmod_sparse pattern_view(FramePattern& f) {
  cholmod_sparse s{};
  s.nrow = s.ncol = f.n;
  s.nzmax = f.rows.size();
  s.p = f.col_ptr.data();
  s.i = f.rows.data();
  s.stype = 1;
  s.itype = CHOLMOD_LONG;
  s.xtype = CHOLMOD_PATTERN;
  s.dtype = CHOLMOD_DOUBLE;
  s.sorted = 1;
  s.packed = 1;
  return s;
}

/// The figures of an analysed supernodal factor, then the factor freed.
inline FactorSize factor_size(cholmod_factor* l, cholmod_common* c) {
  if (l == nullptr) std::exit(1);
  FactorSize s{c->lnz, c->fl, static_cast<double>(l->xsize), static_cast<double>(l->ssize),
               static_cast<double>(l->nsuper)};
  cholmod_l_free_factor(&l, c);
  return s;
}

/// The system's analysis (its node ordering, then its own symbolic analysis).
inline FactorSize system_factor_size(FramePattern& f) {
  solver::CholmodSession session;
  cholmod_sparse a = pattern_view(f);
  session.get()->supernodal = CHOLMOD_SUPERNODAL;
  return factor_size(solver::analyze(a, &f.nodes, session), session.get());
}

/// Bare CHOLMOD's: its AMD on the entries, then the same analysis on that order.
inline FactorSize bare_factor_size(FramePattern& f) {
  solver::CholmodSession session;
  cholmod_common* c = session.get();
  c->supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse a = pattern_view(f);
  std::vector<SuiteSparse_long> perm(f.n);
  if (!cholmod_l_amd(&a, nullptr, 0, perm.data(), c)) std::exit(1);
  c->method[0].ordering = CHOLMOD_GIVEN;
  return factor_size(cholmod_l_analyze_p(&a, perm.data(), nullptr, 0, c), c);
}

}  // namespace ksn::bench
