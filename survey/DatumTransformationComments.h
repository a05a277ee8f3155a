#pragma once

#include "survey/UkooaGeodeticData.h"

#include <string>
#include <vector>

namespace Domain {

// The comment lines that describe the survey datum and the data's transformations, in order, each without
// the comment code (a writer puts each through WriteComment): "Survey datum is " and the datum's name, then
// for each transformation (conversions and concatenated operations skipped, each source-to-target pair
// described once) its ends, and its parameters by method: seven-parameter shifts in metres, arc-seconds and
// parts per million, polynomial coefficients of method 9651, or the method's name alone. Shift values that
// cannot all be known print as "N/A", and why is added to `problems`.
std::vector<std::string> DatumTransformationComments(const UkooaGeodeticData& data,
                                                     std::vector<std::string>& problems);

} // namespace Domain
