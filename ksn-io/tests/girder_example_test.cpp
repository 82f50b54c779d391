// The example deck of a three-span continuous girder loads, lowers, validates and solves.
#include <gtest/gtest.h>

#include <filesystem>

#include "ksn/analysis/static_solve.hpp"
#include "ksn/io/deck_load.hpp"
#include "ksn/io/text_file.hpp"

namespace {

// The build passes the examples folder: __FILE__ may be relative when the compiler cache
// rewrites paths, so it cannot locate the deck.
const std::string kGirder = (std::filesystem::path(KSN_EXAMPLES_DIR) / "girder.yaml").string();

TEST(GirderExample, LoadsAndLowers) {
  auto text = ksn::io::read_text_file(kGirder);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  auto deck = ksn::io::load_deck_yaml(*text);
  ASSERT_TRUE(deck.has_value()) << deck.error().message();
  const ksn::model::Model& model = deck->model;
  EXPECT_EQ(model.option, ksn::model::AnalysisOption::Spatiale);
  EXPECT_EQ(model.nodes.size(), 13u);
  EXPECT_EQ(model.bars.size(), 12u);
  EXPECT_EQ(model.supports.size(), 4u);
  EXPECT_EQ(model.load_cases.size(), 5u);
  EXPECT_EQ(deck->study.size(), 3u);
  EXPECT_TRUE(model.validate().has_value());
}

TEST(GirderExample, SolvesInEquilibrium) {
  auto model = ksn::io::load_yaml(*ksn::io::read_text_file(kGirder));
  ASSERT_TRUE(model.has_value());
  auto results = ksn::analysis::solve_static(*model);
  ASSERT_TRUE(results.has_value()) << results.error().message();
  // Lane load case: 4 x 10 m x 27 kN/m plus the 600 kN tandem, all carried by the supports.
  double vertical = 0.0;
  for (ksn::model::Id node : {1, 11, 101, 102}) vertical += *results->reaction(2, node, 2);
  EXPECT_NEAR(vertical, 4 * 10 * 27.0e3 + 600.0e3, 1e-6 * 1.68e6);
  // The settlement case moves the footing of P1 by the imposed 20 mm.
  EXPECT_NEAR(*results->node_disp(3, 101, 2), -0.020, 1e-12);
}

}  // namespace
