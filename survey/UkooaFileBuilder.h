#pragma once

#include "survey/UkooaRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace App {
class StreamWriter;
}

namespace Domain {

// Writes the fixed-column text records of one UKOOA-family file, handing every line to an output line
// writer. A builder holds nothing between operations but its options, reports no errors (write failures
// are the line writer's) and is used by one thread; the line writer must outlive it.
class UkooaFileBuilder {
public:
    virtual ~UkooaFileBuilder() = default;

    // An 80-column record: a longer text is cut, a shorter one padded with blanks.
    virtual void WriteHeaderLine(std::string_view text) = 0;
    // The text exactly as given.
    virtual void WriteLine(std::string_view text) = 0;
    // The format's comment code, a blank and the text, as an 80-column record.
    virtual void WriteComment(std::string_view text) = 0;
    virtual void WriteComments(const std::vector<std::string>& comments) = 0;
    // The receiver records of one shot, cable by cable in ascending index.
    virtual void WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) = 0;
    virtual void WriteEof() = 0;
    virtual std::string GetCommentCode() const = 0;

    // The builder of a file type: 0 (P1/90) gives a P1/90 builder; every other type, for now, none. The
    // line writer is not owned.
    static std::unique_ptr<UkooaFileBuilder> Create(int fileType, App::StreamWriter* lineWriter,
                                                    const UkooaFileBuilderParms& parms);
};

} // namespace Domain
