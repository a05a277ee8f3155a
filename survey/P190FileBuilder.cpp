#include "survey/P190FileBuilder.h"

#include "survey/Tenths.h"
#include "utils/StringUtils.h"

namespace Domain {

namespace {

constexpr int CoordinateWidth = 9;
constexpr int DepthWidth = 4;
constexpr int NumberWidth = 4;
// A northing from 10,000,000.0 up has no room for one decimal in nine columns. 9,999,999.9 still has.
constexpr int64_t WideNorthingTenths = 100'000'000;
constexpr double NorthingReduction = 10'000'000.0;

std::string RightAligned(std::string text, int width) {
    return Utils::PadString(text, width, true);
}

std::string FormatGridPair(double easting, double northing, int coordinateMode) {
    const bool wide = RoundToTenths(northing) >= WideNorthingTenths;
    int decimals = 1;
    if (coordinateMode == 0 && wide)
        northing -= NorthingReduction;
    else if (coordinateMode != 0 && (coordinateMode != 1 || wide))
        decimals = 0;
    return RightAligned(Utils::FormatDouble(easting, decimals), CoordinateWidth) +
           RightAligned(Utils::FormatDouble(northing, decimals), CoordinateWidth);
}

// One decimal while it fits the four columns (-9.9 to 99.9), then whole numbers (-999 to 9999); beyond
// that the field's maximum, as the P1/90 height fields print out-of-range values.
std::string FormatDepth(double depth, bool& fits) {
    fits = true;
    for (const int decimals : {1, 0}) {
        std::string text = Utils::FormatDouble(depth, decimals);
        if (text.size() <= static_cast<size_t>(DepthWidth))
            return RightAligned(std::move(text), DepthWidth);
    }
    fits = false;
    return "9999";
}

} // namespace

P190FileBuilder::P190FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms)
    : UkooaFileBuilderBase(PxP190File, lineWriter, parms) {}

std::string P190FileBuilder::FormatReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode) {
    bool depthFits = true;
    return RightAligned(std::to_string(receiver.receiver), NumberWidth) +
           FormatGridPair(receiver.easting, receiver.northing, coordinateMode) +
           FormatDepth(receiver.depth, depthFits);
}

bool P190FileBuilder::FitsReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode) {
    bool depthFits = true;
    FormatDepth(receiver.depth, depthFits);
    return depthFits && receiver.receiver >= 0 &&
           FormatReceiverGroup(receiver, coordinateMode).size() == static_cast<size_t>(ReceiverGroupWidth);
}

void P190FileBuilder::WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) {
    const std::string blankGroup(ReceiverGroupWidth, ' ');
    for (const auto& [cable, list] : receivers) {
        for (size_t first = 0; first < list.size(); first += GroupsPerRecord) {
            std::string line = "R";
            for (size_t k = first; k < first + GroupsPerRecord; ++k)
                line += k < list.size() ? FormatReceiverGroup(list[k], Parms().coordinateMode) : blankGroup;
            line += CableCharacter(cable);
            WriteHeaderLine(line);
        }
    }
}

} // namespace Domain
