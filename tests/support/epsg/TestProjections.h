#pragma once

#include "survey/epsg/Ellipsoid.h"
#include "survey/epsg/Projection.h"

#include <memory>

namespace EpsgTest {

// Map projections for the tests, by the formulae of the dataset's guidance (IOGP Guidance Note 7-2): the
// transverse Mercator (method 9807) and the Lambert conic conformal with one (9801) and two (9802) standard
// parallels. Every other method projects nothing: Project returns 0. Parameters are in radians, metres and
// plain ratios, keyed by EPSG parameter code; the ellipsoid must have been derived.
std::unique_ptr<Domain::EPSG::Projection>
MakeProjection(int methodCode, const Domain::EPSG::Ellipsoid& ellipsoid, std::map<int, double> parameters);

} // namespace EpsgTest
