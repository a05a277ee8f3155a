#pragma once

#include "survey/UkooaFileBuilder.h"

namespace Domain {

// What the UKOOA formats share: the line and record widths, comments and the end record. Each format
// supplies its records through the hooks.
class UkooaFileBuilderBase : public UkooaFileBuilder {
public:
    static constexpr int RecordWidth = 80;
    static constexpr int MaxTimeRecordTag = 7;

    UkooaFileBuilderBase(int fileType, App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

    void WriteHeaderLine(std::string_view text) override;
    void WriteLine(std::string_view text) override;
    void WriteComment(std::string_view text) override;
    void WriteComments(const std::vector<std::string>& comments) override;
    void WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) override;
    void WriteEof() override;
    std::string GetCommentCode() const override;
    virtual void WriteHeaderLines(const std::vector<std::string>& lines);

protected:
    virtual void WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) = 0;
    virtual std::string GetFormatCommentCode() const = 0;

    // Pads or cuts the text to the record width of the file type: SPS 107 columns when extended, else 87
    // when wide, else 80; other formats 86 when wide, else 80.
    void WriteFixedWidthLine(std::string_view text, bool wide, bool extended);
    int FixedWidth(bool wide, bool extended) const;

    const UkooaFileBuilderParms& Parms() const { return parms; }
    int FileType() const { return fileType; }

private:
    UkooaFileBuilderParms parms;
    int fileType;
    App::StreamWriter* lineWriter;
};

} // namespace Domain
