// Two and four adjacent doubles for the solver's hand-vectorised loops; the compiler maps their
// arithmetic onto the target's vector unit, lane by lane, so every lane rounds as the scalar
// operation would.
#pragma once

#include <cstring>

namespace ksn::solver::lanes {

typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

// Always inlined, so that a loop compiled for a wider target keeps its vectors in registers and
// never passes one by value across a call.
template <class V>
[[gnu::always_inline]] inline void read(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void write(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace ksn::solver::lanes
