#include "tests/support/ZipFixtures.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>

namespace TestSupport {

namespace {

constexpr const char* SummaryScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print('ok' if bad is None else 'bad ' + bad)
    for i in z.infolist():
        print('%s\t%d\t%08x' % (i.filename, i.file_size, i.CRC))
)";

constexpr const char* ZipScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    for path, name in zip(sys.argv[2::2], sys.argv[3::2]):
        z.write(path, name)
)";

struct ZipCloser {
    void operator()(void* zip) const { zipClose(zip, nullptr); }
};

} // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntryContent>& entries, bool deflate) {
    std::unique_ptr<void, ZipCloser> zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    if (!zip)
        throw std::runtime_error("Unable to create test archive " + path);
    for (const ZipEntryContent& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 15, 5, 2023}; // 2023-06-15 12:30:00
        const int method = deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip64(zip.get(), entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  method, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip.get(), entry.content.data(),
                                static_cast<unsigned>(entry.content.size())) != ZIP_OK ||
            zipCloseFileInZip(zip.get()) != ZIP_OK)
            throw std::runtime_error("Unable to write test archive " + path);
    }
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        throw std::runtime_error("Unable to close test archive " + path);
}

void ZipFilesWithPython(const std::string& archivePath, const std::vector<ZipFileSpec>& files) {
    std::string command = "/usr/bin/python3 -c " + ShellQuote(ZipScript) + " " + ShellQuote(archivePath);
    for (const ZipFileSpec& file : files)
        command += " " + ShellQuote(file.path) + " " + ShellQuote(file.entryName);
    const CommandResult result = RunCommand(command);
    if (result.exitCode != 0)
        throw std::runtime_error("Python could not write " + archivePath + ": " + result.output);
}

CommandResult UnzipTest(const std::string& archivePath) {
    return RunCommand("unzip -t -qq " + ShellQuote(archivePath));
}

CommandResult PythonZipSummary(const std::string& archivePath) {
    return RunCommand("/usr/bin/python3 -c " + ShellQuote(SummaryScript) + " " + ShellQuote(archivePath));
}

std::string ZipSummaryLine(const std::string& name, const std::string& content) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), crc, 16).ptr;
    const std::string hex(digits.data(), end);
    return name + "\t" + std::to_string(content.size()) + "\t" + std::string(8 - hex.size(), '0') + hex;
}

} // namespace TestSupport
