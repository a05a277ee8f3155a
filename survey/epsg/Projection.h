#pragma once

#include <map>

namespace Domain::EPSG {

class Crs;

// The map projection of a projected coordinate reference system: its parameters by EPSG parameter code and
// the conversion from geographic to grid coordinates. The projection methods themselves are subclasses.
class Projection {
public:
    virtual ~Projection() = default;

    // Latitude and longitude in radians to grid values in metres. The mode and the two extra values belong to
    // the projection classes; callers here pass mode 1. Nonzero on success.
    virtual int Project(double latitude, double longitude, double& first, double& second, int mode,
                        double& extra1, double& extra2) const = 0;
    // The origin of the projection, in radians.
    virtual double OriginLatitude() const = 0;
    virtual double OriginLongitude() const = 0;

    // Grid values in the unit of the CRS's first axis (metres when the CRS leads to no unit): a CRS in feet
    // gets feet. Nonzero on success; 0 when the projection fails, throws, gives values that are not finite,
    // or its grid values cannot be put in that unit.
    int Convert(double latitude, double longitude, double& easting, double& northing, double& extra1,
                double& extra2) const;
    double GetOriginLatitude() const { return OriginLatitude(); }
    double GetOriginLongitude() const { return OriginLongitude(); }
    bool HasParameter(int code) const { return parameters.contains(code); }
    // The value stored for the code, 0 when there is none: ask HasParameter where the two must differ.
    double GetParameter(int code) const;

    const Crs* crs = nullptr;
    // Values in their target units: radians, metres, plain ratios.
    std::map<int, double> parameters;
    // Which form of its method the projection follows; the projection classes give it its meaning.
    int variant = 0;
};

} // namespace Domain::EPSG
