#pragma once

#include "utils/TDateTime.h"

#include <climits>
#include <numbers>
#include <string>
#include <string_view>

namespace App {

// The application-wide options of the options dialog.
struct ApplicationSettings {
    bool showDatabasesPanel = true;
    bool showAppDataPanel = false;
    bool showLaunchOnStartupPanel = false;
    bool showDiskUsagePanel = false;
    std::string databasesFolder;
    // 0 every start, 1 daily, 2 weekly, 3 monthly, 4 never.
    int updateCheckFrequency = 3;
    bool useAppDataPath = false;
    bool runAtWindowsStartup = false;
    bool diskSpaceWarningActive = true;
    int diskSpaceWarningThreshold = 95;
};

struct FormPlacement {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    int State = 0;
    bool Visible = true;
};

struct Coordinate {
    double easting = 0.0;
    double northing = 0.0;
    Coordinate() = default;
    Coordinate(double e, double n) : easting(e), northing(n) {}
};

// Markers of absent values.
inline constexpr int NullInt = INT_MIN;
inline constexpr TDateTime NullDate{0.0};
inline constexpr double NullDouble = -999'999'999.9;
inline constexpr float NullFloat = -999'999.9f;

inline constexpr double MicrosecondsPerDay = 86'400'000'000.0;
inline constexpr double DaysPerMicrosecond = 1.0 / MicrosecondsPerDay;
inline constexpr double Pi = std::numbers::pi;
inline constexpr double RadiansPerDegree = Pi / 180.0;
inline constexpr double DegreesPerRadian = 180.0 / Pi;
inline constexpr double RadiansPerGon = Pi / 200.0;
inline constexpr double GonsPerRadian = 200.0 / Pi;
// Rounded to eight significant digits; the UKOOA header texts depend on this exact reciprocal.
inline constexpr double RadiansPerArcSecond = 4.8481368e-6;
inline constexpr double ArcSecondsPerRadian = 1.0 / RadiansPerArcSecond;

inline constexpr std::string_view DefaultDatabasesFolder = "/Brell/Databases";

// File-dialog filters: description "|" patterns "|", so that they concatenate; ReportFilter has no closing
// "|" and goes last.
inline constexpr std::string_view P1Filter = "P1 files|*p1*|";
inline constexpr std::string_view P2Filter = "P2 files|*p2*|";
inline constexpr std::string_view P6Filter = "P6 files|*p6*|";
inline constexpr std::string_view Px11Filter = "Px11 files|*.??11|";
inline constexpr std::string_view SpsFilter = "SPS files|*.s;*.s??;*.r;*.r??|";
inline constexpr std::string_view SpsWithRelationFilter = "SPS files|*.s;*.s??;*.r;*.r??;*.x;*.x??|";
inline constexpr std::string_view ZipFilter = "Zip files|*.zip|";
inline constexpr std::string_view TextFilter = "Text files|*.txt|";
inline constexpr std::string_view CsvFilter = "CSV files|*.csv|";
inline constexpr std::string_view RichTextFilter = "Rich Text Files|*.rtf|";
inline constexpr std::string_view LogFilter = "Log files|*.log|";
inline constexpr std::string_view ConfigFilter = "Config files|*.config|";
inline constexpr std::string_view GeodeticFilter = "Geodetic parameter files|*.geo|";
inline constexpr std::string_view DxfFilter = "DXF files|*.dxf|";
inline constexpr std::string_view ShapefileFilter = "Shapefiles|*.shp|";
inline constexpr std::string_view GraphicsFilter = "Graphics files|*.dxf;*.shp;|";
inline constexpr std::string_view PdfFilter = "PDF files|*.pdf|";
inline constexpr std::string_view AdsFilter = "ADS files|*.ads|";
inline constexpr std::string_view AllFilesFilter = "All files|*.*|";
inline constexpr std::string_view ImageFilter = "Image files|*.bmp;*.jpg;*.png;|";
inline constexpr std::string_view IniFilter = "INI files|*.ini|";
inline constexpr std::string_view ReportFilter = "Report configuration files|*.rep";

// The substring from a 1-based start, cut to the text when the range runs past it.
std::string SubString(std::string_view text, int start, int count);

} // namespace App
