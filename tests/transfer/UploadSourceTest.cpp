#include "transfer/UploadSource.h"

#include "tests/support/TempDir.h"
#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App::UploadSource;
using TransferTesting::Sha256Sum;

constexpr std::int64_t Block = 1024 * 1024; // the reader's block: files above it are hashed on a thread
// Larger than the blocks read ahead of the sending (16): the end of such a file is read only after its first
// block has been handed out.
constexpr std::int64_t BeyondReadAhead = 20 * Block;

// Reads the source to its end in pieces of `piece` bytes, as libcurl does with its buffer; `between` runs
// after every piece with the bytes handed out so far.
std::string ReadAll(UploadSource& source, std::size_t piece,
                    const std::function<void(std::int64_t)>& between = {}) {
    std::string sent;
    std::vector<char> buffer(piece);
    for (;;) {
        const std::ptrdiff_t n = source.Read(buffer.data(), buffer.size());
        if (n <= 0) {
            EXPECT_EQ(n, 0) << source.Error();
            return sent;
        }
        sent.append(buffer.data(), static_cast<std::size_t>(n));
        if (between)
            between(static_cast<std::int64_t>(sent.size()));
    }
}

// The SHA-256 of bytes, by sha256sum.
std::string Sha256Of(const TestSupport::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.File("sent-bytes");
    TestSupport::WriteFile(path, bytes);
    return Sha256Sum(path);
}

void Overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sizes around the block, and one that goes round the reader's blocks more than once, in pieces smaller and
// larger than a block, with and without the checksum (without it the bytes go straight into the caller's
// buffer): every byte is handed out once, in order, and the checksum is sha256sum's, whether it was computed
// inline or on the hashing thread.
TEST(UploadSourceTest, HandsOutTheFileAndItsChecksum) {
    TestSupport::TempDir dir;
    for (const bool withChecksum : {true, false}) {
        for (const std::int64_t size :
             {std::int64_t{0}, std::int64_t{1}, Block - 1, Block, Block + 1, 7 * Block / 2, 40 * Block + 3}) {
            for (const std::size_t piece : {std::size_t{16384}, std::size_t{3 * Block}}) {
                SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece) +
                             (withChecksum ? " with" : " without") + " the checksum");
                const std::string path = dir.File("data");
                TestSupport::WriteNoiseFile(path, size);
                UploadSource source(path, withChecksum);
                ASSERT_TRUE(source.IsOpen()) << source.Error();

                const std::string sent = ReadAll(source, piece);

                EXPECT_EQ(sent, TestSupport::ReadFile(path));
                EXPECT_EQ(source.Position(), size);
                EXPECT_EQ(source.Checksum(), withChecksum ? Sha256Sum(path) : "");
            }
        }
    }
}

// Whatever happens to the file while it is read, the checksum is that of the bytes handed out: never of
// the file as it was, nor as it is afterwards.
TEST(UploadSourceTest, TheChecksumDescribesWhatWasHandedOutWhenTheFileChanges) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change; // runs once 1.5 blocks have been handed out
        std::int64_t handedOut;                              // bytes handed out in all
    };
    const std::int64_t size = BeyondReadAhead;
    const Case cases[] = {
        // Both regions: one already handed out, one not yet read.
        {"RewrittenInPlace",
         [size](const std::string& path) {
             Overwrite(path, Block / 2, std::string(1000, 'A'));
             Overwrite(path, size - Block, std::string(1000, 'B'));
         },
         size},
        // Only the size at opening is sent.
        {"Grown",
         [](const std::string& path) {
             std::ofstream(path, std::ios::app | std::ios::binary) << std::string(Block, 'C');
         },
         size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const std::string path = dir.File("data");
        TestSupport::WriteNoiseFile(path, size);
        const std::string before = TestSupport::ReadFile(path);
        UploadSource source(path, true);
        bool changed = false;

        const std::string sent = ReadAll(source, 65536, [&](std::int64_t done) {
            if (!changed && done >= 3 * Block / 2) {
                changed = true;
                c.change(path);
            }
        });

        ASSERT_TRUE(changed);
        EXPECT_EQ(static_cast<std::int64_t>(sent.size()), c.handedOut);
        const std::string checksum = source.Checksum();
        EXPECT_EQ(checksum, Sha256Of(dir, sent));
        EXPECT_NE(checksum, Sha256Sum(path));
        if (sent != before) {
            EXPECT_NE(checksum, Sha256Of(dir, before));
        }
        if (std::string(c.name) == "RewrittenInPlace") {
            EXPECT_EQ(sent.substr(static_cast<std::size_t>(size - Block), 1000), std::string(1000, 'B'));
        }
    }
}

// A file that grows while it is read sends the size it had when it was opened; one that shrinks fails the
// read, with or without the checksum.
TEST(UploadSourceTest, AFileThatChangesItsSizeWhileItIsReadSendsItsOpeningSizeOrFails) {
    struct Case {
        const char* name;
        std::int64_t sizeAtOneBlock; // what the file is made at one block handed out
        bool fails;
    };
    const Case cases[] = {{"Shrinks", Block + 10, true}, {"Grows", BeyondReadAhead + Block, false}};
    for (const bool withChecksum : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withChecksum ? " with" : " without") + " the checksum");
            TestSupport::TempDir dir;
            const std::string path = dir.File("data");
            TestSupport::WriteNoiseFile(path, BeyondReadAhead);
            const std::string before = TestSupport::ReadFile(path);
            UploadSource source(path, withChecksum);
            std::vector<char> buffer(65536);
            std::string sent;
            std::ptrdiff_t n = 0;
            while ((n = source.Read(buffer.data(), buffer.size())) > 0) {
                sent.append(buffer.data(), static_cast<std::size_t>(n));
                if (static_cast<std::int64_t>(sent.size()) == Block)
                    fs::resize_file(path, c.sizeAtOneBlock);
            }

            if (c.fails) {
                EXPECT_EQ(n, -1);
                EXPECT_EQ(source.Error(), "The local file " + path + " became shorter while it was sent");
                EXPECT_LT(source.Position(), BeyondReadAhead);
            } else {
                EXPECT_EQ(n, 0) << source.Error();
                EXPECT_EQ(sent, before);
            }
        }
    }
}

// libcurl seeks to the resume offset before it sends, and back to the start when it sends again: what is
// sent goes on from the offset, and the checksum still covers the file from its first byte.
TEST(UploadSourceTest, ASeekKeepsTheChecksumOfTheWholeFile) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("data");
    TestSupport::WriteNoiseFile(path, 3 * Block + 5);
    const std::string whole = TestSupport::ReadFile(path);
    const std::int64_t offsets[] = {0, 100, 2 * Block + 1};
    for (const bool withChecksum : {true, false}) {
        for (const std::int64_t offset : offsets) {
            SCOPED_TRACE(std::to_string(offset) + (withChecksum ? " with" : " without") + " the checksum");
            UploadSource source(path, withChecksum);
            std::vector<char> buffer(4096);
            ASSERT_GT(source.Read(buffer.data(), buffer.size()), 0); // a first attempt that is abandoned
            ASSERT_TRUE(source.Seek(offset));

            const std::string sent = ReadAll(source, 65536);

            EXPECT_EQ(sent, whole.substr(static_cast<std::size_t>(offset)));
            EXPECT_EQ(source.Checksum(), withChecksum ? Sha256Sum(path) : "");
        }
    }
}

TEST(UploadSourceTest, WhatCannotBeOpenedSaysWhy) {
    TestSupport::TempDir dir;
    for (const std::string& path : {dir.File("missing"), dir.Path().string()}) {
        SCOPED_TRACE(path);
        UploadSource source(path, true);
        EXPECT_FALSE(source.IsOpen());
        EXPECT_TRUE(source.Error().starts_with("Cannot open the local file " + path)) << source.Error();
        char byte = 0;
        EXPECT_EQ(source.Read(&byte, 1), -1);
    }
}

} // namespace
