#include "tests/support/epsg/TestProjections.h"

#include <cmath>
#include <numbers>

namespace EpsgTest {

namespace {

using Domain::EPSG::Ellipsoid;
using Domain::EPSG::Projection;

struct Shape {
    double a = 0.0;
    double e2 = 0.0;
    double e = 0.0;
    double secondE2 = 0.0;
};

// The origin is the first pair of latitude and longitude parameters that the projection holds.
class MethodProjection : public Projection {
public:
    explicit MethodProjection(const Ellipsoid& ellipsoid)
        : shape{ellipsoid.a, ellipsoid.e2, ellipsoid.e, ellipsoid.secondE2} {}

    double OriginLatitude() const override { return FirstOf({8801, 8821, 8811}); }
    double OriginLongitude() const override { return FirstOf({8802, 8822, 8812}); }

protected:
    double FirstOf(std::initializer_list<int> codes) const {
        for (const int code : codes)
            if (HasParameter(code))
                return GetParameter(code);
        return 0.0;
    }

    Shape shape;
};

class NotProjected final : public MethodProjection {
public:
    using MethodProjection::MethodProjection;
    int Project(double, double, double&, double&, int, double&, double&) const override { return 0; }
};

// The USGS form of the transverse Mercator series.
class TransverseMercator final : public MethodProjection {
public:
    using MethodProjection::MethodProjection;

    int Project(double phi, double lambda, double& easting, double& northing, int, double&,
                double&) const override {
        const double k0 = GetParameter(8805);
        const double lambda0 = GetParameter(8802);
        const double nu = shape.a / std::sqrt(1.0 - shape.e2 * std::sin(phi) * std::sin(phi));
        const double t = std::tan(phi) * std::tan(phi);
        const double c = shape.e2 * std::cos(phi) * std::cos(phi) / (1.0 - shape.e2);
        const double a = (lambda - lambda0) * std::cos(phi);
        const double ep2 = shape.secondE2;
        easting = GetParameter(8806) +
                  k0 * nu *
                      (a + (1.0 - t + c) * std::pow(a, 3) / 6.0 +
                       (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * ep2) * std::pow(a, 5) / 120.0);
        northing = GetParameter(8807) +
                   k0 * (Meridian(phi) - Meridian(GetParameter(8801)) +
                         nu * std::tan(phi) *
                             (a * a / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * std::pow(a, 4) / 24.0 +
                              (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * ep2) * std::pow(a, 6) / 720.0));
        return 1;
    }

private:
    double Meridian(double phi) const {
        const double e2 = shape.e2;
        const double e4 = e2 * e2;
        const double e6 = e4 * e2;
        return shape.a * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * phi -
                          (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * std::sin(2.0 * phi) +
                          (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * std::sin(4.0 * phi) -
                          (35.0 * e6 / 3072.0) * std::sin(6.0 * phi));
    }
};

class LambertConic final : public MethodProjection {
public:
    LambertConic(const Ellipsoid& ellipsoid, bool twoParallels)
        : MethodProjection(ellipsoid), twoParallels(twoParallels) {}

    int Project(double phi, double lambda, double& easting, double& northing, int, double&,
                double&) const override {
        double n = 0.0;
        double scaledF = 0.0; // a F, times k0 for one parallel
        if (twoParallels) {
            const double phi1 = GetParameter(8823);
            const double phi2 = GetParameter(8824);
            n = (std::log(M(phi1)) - std::log(M(phi2))) / (std::log(T(phi1)) - std::log(T(phi2)));
            scaledF = shape.a * M(phi1) / (n * std::pow(T(phi1), n));
        } else {
            const double phi0 = GetParameter(8801);
            n = std::sin(phi0);
            scaledF = shape.a * GetParameter(8805) * M(phi0) / (n * std::pow(T(phi0), n));
        }
        const double r = scaledF * std::pow(T(phi), n);
        const double rOrigin = scaledF * std::pow(T(OriginLatitude()), n);
        const double theta = n * (lambda - OriginLongitude());
        easting = FirstOf({8826, 8806}) + r * std::sin(theta);
        northing = FirstOf({8827, 8807}) + rOrigin - r * std::cos(theta);
        return 1;
    }

private:
    double M(double phi) const {
        return std::cos(phi) / std::sqrt(1.0 - shape.e2 * std::sin(phi) * std::sin(phi));
    }
    double T(double phi) const {
        const double es = shape.e * std::sin(phi);
        return std::tan(std::numbers::pi / 4.0 - phi / 2.0) /
               std::pow((1.0 - es) / (1.0 + es), shape.e / 2.0);
    }

    bool twoParallels;
};

} // namespace

std::unique_ptr<Projection> MakeProjection(int methodCode, const Ellipsoid& ellipsoid,
                                           std::map<int, double> parameters) {
    std::unique_ptr<Projection> projection;
    if (methodCode == 9807)
        projection = std::make_unique<TransverseMercator>(ellipsoid);
    else if (methodCode == 9801 || methodCode == 9802)
        projection = std::make_unique<LambertConic>(ellipsoid, methodCode == 9802);
    else
        projection = std::make_unique<NotProjected>(ellipsoid);
    projection->parameters = std::move(parameters);
    // The skew orthomorphic forms: variant A gives its false origin, variant B its projection centre.
    projection->variant = methodCode == 9812 ? 1 : methodCode == 9815 ? 2 : 0;
    return projection;
}

} // namespace EpsgTest
