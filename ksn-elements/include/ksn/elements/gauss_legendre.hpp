// Gauss-Legendre rules on [0, 1] used to integrate along a bar.
#pragma once

#include <array>

namespace ksn::elements {

/// @brief Points of the 8-point Gauss-Legendre rule mapped to [0, 1] by x = (1 + r) / 2,
/// each the correctly rounded value of the mapped abscissa.
inline constexpr std::array<double, 8> kGauss8Points = {
    0.019855071751231884, 0.10166676129318664, 0.2372337950418355, 0.4082826787521751,
    0.591717321247825,    0.7627662049581645,  0.8983332387068134, 0.9801449282487681};
/// @brief Weights of the 8-point rule on [0, 1] (the standard weights halved; sum 1).
inline constexpr std::array<double, 8> kGauss8Weights = {
    0.05061426814518813, 0.11119051722668724, 0.15685332293894363, 0.181341891689181,
    0.181341891689181,   0.15685332293894363, 0.11119051722668724, 0.05061426814518813};

/// @brief Points of the 4-point Gauss-Legendre rule mapped to [0, 1].
inline constexpr std::array<double, 4> kGauss4Points = {
    0.06943184420297371, 0.33000947820757187, 0.6699905217924281, 0.9305681557970263};
/// @brief Weights of the 4-point rule on [0, 1].
inline constexpr std::array<double, 4> kGauss4Weights = {
    0.17392742256872692, 0.32607257743127305, 0.32607257743127305, 0.17392742256872692};

/// @brief Points of the 6-point Gauss-Legendre rule mapped to [0, 1], correctly rounded.
inline constexpr std::array<double, 6> kGauss6Points = {
    0.03376524289842399, 0.16939530676686773, 0.38069040695840156,
    0.6193095930415985,  0.8306046932331322,  0.966234757101576};
/// @brief Weights of the 6-point rule on [0, 1], correctly rounded (sum 1 to rounding).
inline constexpr std::array<double, 6> kGauss6Weights = {
    0.08566224618958518, 0.1803807865240693, 0.23395696728634552,
    0.23395696728634552, 0.1803807865240693, 0.08566224618958518};

}  // namespace ksn::elements
