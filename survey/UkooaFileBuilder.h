#pragma once

#include "app/ModuleErrorHandler.h"
#include "survey/UkooaRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace App {
class StreamWriter;
}

namespace Domain {

// Writes the fixed-column text records of one UKOOA-family file (P1/90, SPS 1, SPS 2.1, P6/98), handing
// every line to an output line writer. Used by one thread; the line writer must outlive the builder.
//
// Every write answers whether all it had to write went out whole. It answers false, and says why in the
// error list, when the line writer has failed (its errors are copied once), when there is no line writer,
// when a value does not fit its columns (the record is still written as the format lays it out, cut or
// padded to the record's width, so the caller can see it), or when a geodetic value could not be worked
// out (the header carries "N/A" in its place). The caller decides whether the output is kept.
class UkooaFileBuilder : public App::ModuleErrorHandler {
public:
    virtual ~UkooaFileBuilder() = default;

    // The survey header, the geodetic header, the header lines and the comments.
    virtual bool WriteHeader(const UkooaHeaderData& header) = 0;
    virtual bool WriteSurveyHeader(const UkooaHeaderData& header) = 0;
    virtual bool WriteGeodeticHeader(const UkooaGeodeticData& geodetics) = 0;
    // The EPSG identification records of the projected CRS (P6/98 only; not part of WriteHeader).
    virtual bool WriteEpsgHeader(const UkooaEpsgIdentification& identification) = 0;
    virtual bool WriteWaypoint(double easting, double northing) = 0;
    // An 80-column record: a shorter text is padded with blanks; a longer one is cut, and unless only blanks
    // were cut, the write fails.
    virtual bool WriteHeaderLine(std::string_view text) = 0;
    // The text exactly as given.
    virtual bool WriteLine(std::string_view text) = 0;
    virtual bool WriteHeaderRecord(std::string_view code, std::string_view caption,
                                   std::string_view value) = 0;
    // The format's comment code, a blank and the text, as an 80-column record.
    virtual bool WriteComment(std::string_view text) = 0;
    virtual bool WriteComments(const std::vector<std::string>& comments) = 0;
    virtual bool WriteCommentRecord(std::string_view caption, std::string_view value) = 0;
    // Nothing when the value is empty.
    virtual bool WriteCommentRecordIfSet(std::string_view caption, std::string_view value) = 0;
    virtual bool WritePositionRecord(const UkooaPositionRecord& position) = 0;
    virtual bool WritePointRecord(const UkooaPointRecord& point) = 0;
    // The receiver records of one shot, cable by cable in ascending index.
    virtual bool WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) = 0;
    virtual bool WriteFileRecord(const UkooaFileRecord& record) = 0;
    virtual bool WriteEof() = 0;
    virtual std::string GetCommentCode() const = 0;
    virtual bool WriteDetailsRecord(std::string_view code, std::string_view caption,
                                    const UkooaDetails& details) = 0;

    // The builder of a file type: 0 P1/90, 1 SPS 1, 2 SPS 2.1, 4 P6/98; none for any other type. The line
    // writer is not owned.
    static std::unique_ptr<UkooaFileBuilder> Create(int fileType, App::StreamWriter* lineWriter,
                                                    const UkooaFileBuilderParms& parms);
};

} // namespace Domain
