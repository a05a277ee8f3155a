#include "survey/UkooaFileBuilderBase.h"

#include "app/StreamWriter.h"
#include "utils/StringUtils.h"

namespace Domain {

UkooaFileBuilderBase::UkooaFileBuilderBase(int type, App::StreamWriter* writer,
                                           const UkooaFileBuilderParms& options)
    : parms(options), fileType(type), lineWriter(writer) {
    parms.timeRecordTag = Utils::TruncateString(parms.timeRecordTag, MaxTimeRecordTag, false);
}

void UkooaFileBuilderBase::WriteHeaderLine(std::string_view text) {
    WriteFixedWidthLine(text, false, false);
}

void UkooaFileBuilderBase::WriteLine(std::string_view text) {
    if (lineWriter)
        lineWriter->WriteIndented(text, 0);
}

void UkooaFileBuilderBase::WriteComment(std::string_view text) {
    std::string line = GetCommentCode();
    line += ' ';
    line += text;
    WriteHeaderLine(line);
}

void UkooaFileBuilderBase::WriteComments(const std::vector<std::string>& comments) {
    for (const std::string& comment : comments)
        WriteComment(comment);
}

void UkooaFileBuilderBase::WriteHeaderLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        WriteHeaderLine(line);
}

void UkooaFileBuilderBase::WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) {
    WriteReceiverRecordLines(receivers);
}

void UkooaFileBuilderBase::WriteEof() {
    WriteHeaderLine("EOF");
}

std::string UkooaFileBuilderBase::GetCommentCode() const {
    return GetFormatCommentCode();
}

int UkooaFileBuilderBase::FixedWidth(bool wide, bool extended) const {
    if (IsSPSFileType(fileType))
        return extended ? 107 : wide ? 87 : RecordWidth;
    return wide ? 86 : RecordWidth;
}

void UkooaFileBuilderBase::WriteFixedWidthLine(std::string_view text, bool wide, bool extended) {
    const int width = FixedWidth(wide, extended);
    WriteLine(Utils::PadString(Utils::TruncateString(text, width, false), width, false));
}

} // namespace Domain
