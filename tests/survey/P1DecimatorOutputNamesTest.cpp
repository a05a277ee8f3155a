/*
 * Checks the output path the decimator derives from an input path and a P1DecimatorOutputOptions
 * value, with table-driven cases compared against expected strings. A zipped output is written as
 * "archive > entry", and an empty result means no output path could be formed. The first test
 * covers how the mode and flags pick the suffix, the archive name and the entry name. The second
 * covers inputs that are entries of an archive.
 */
#include "survey/P1DecimatorOutputNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Domain::P1DecimatorOutputOptions;
using Domain::P1DecimatorOutputPath;

// Only these two modes give a name; the table expects an empty path for 2 and -1.
constexpr int Decimate = 0, UnDecimate = 1;

// Worked case: undecimating "/S/L01.p190.~decimated_v1" without the undecimated suffix strips
// ".~decimated_v1" and gives "/S/L01.p190". The upper-case "~DECIMATED_V1" input is not stripped
// and gets ".~undecimated" appended to its whole name, so the suffix match is case-sensitive.
TEST(P1DecimatorOutputNamesTest, NamesFollowTheModeAndTheFlags) {
    const struct {
        std::string input;
        P1DecimatorOutputOptions options; // mode, useUndecimatedSuffix, zipOutput, entryNamedAfterOutput
        // Rows marked "the input" expect a path equal to the input; that match is what lets the
        // process refuse the run.
        std::string output;
    } cases[] = {
        {"/S/L01.p190", {Decimate, true, false, true}, "/S/L01.p190.~decimated_v1"},
        {"/S/L01.p190",
         {Decimate, true, true, true},
         "/S/L01.p190.~decimated_v1.zip > L01.p190.~decimated_v1"},
        {"/S/L01.p190", {Decimate, true, true, false}, "/S/L01.p190.~decimated_v1.zip > L01.p190"},
        {"/S/L01.p190",
         {Decimate, false, true, true},
         "/S/L01.p190.~decimated_v1.zip > L01.p190.~decimated_v1"},
        {"/S/L01.p190.~decimated_v1",
         {Decimate, true, false, true},
         "/S/L01.p190.~decimated_v1"}, // the input
        {"/S/L01.p190.~decimated_v1", {UnDecimate, true, false, true}, "/S/L01.p190.~undecimated"},
        {"/S/L01.p190", {UnDecimate, true, false, true}, "/S/L01.p190.~undecimated"},
        {"/S/L01.P190.~DECIMATED_V1",
         {UnDecimate, true, false, true},
         "/S/L01.P190.~DECIMATED_V1.~undecimated"},
        {"/S/L01.p190.~decimated_v1", {UnDecimate, false, false, true}, "/S/L01.p190"},
        {"/S/L01.p190", {UnDecimate, false, false, true}, "/S/L01.p190"}, // the input
        {"/S/L01.p190.~decimated_v1",
         {UnDecimate, true, true, true},
         "/S/L01.p190.~undecimated.zip > L01.p190.~undecimated"},
        {"/S/L01.p190.~decimated_v1",
         {UnDecimate, true, true, false},
         "/S/L01.p190.~undecimated.zip > L01.p190"},
        {"/S/L01.p190.~decimated_v1", {UnDecimate, false, true, true}, "/S/L01.p190.zip > L01.p190"},
        {"/S/L01.p190.~decimated_v1", {UnDecimate, false, true, false}, "/S/L01.p190.zip > L01.p190"},
        {"/S/L01.p190", {2, true, false, true}, ""},
        {"/S/L01.p190", {-1, true, true, true}, ""},
    };
    // Every option is printed on failure, because many rows share the same input.
    for (const auto& c : cases)
        EXPECT_EQ(P1DecimatorOutputPath(c.input, c.options), c.output)
            << c.input << " mode " << c.options.mode << " suffix " << c.options.useUndecimatedSuffix
            << " zip " << c.options.zipOutput << " entry " << c.options.entryNamedAfterOutput;
}

// Only the entry's last path component is kept, placed in the archive's folder. "..", "." and
// absolute parts never reach outside it, and an entry named ".." gives no path at all.
TEST(P1DecimatorOutputNamesTest, AZipEntryGivesAnOutputBesideItsArchive) {
    const P1DecimatorOutputOptions decimate{Decimate, true, false, true};
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"/S/L01.zip > L01.p190", "/S/L01.p190.~decimated_v1"},
        {"/S/L01.zip>L01.p190", "/S/L01.p190.~decimated_v1"},
        // A folder inside the archive makes no local folder.
        {"/S/A.zip > sub/L01.p190", "/S/L01.p190.~decimated_v1"},
        {"/S/A.zip > sub/deeper/L01.p190", "/S/L01.p190.~decimated_v1"},
        {"/S/A.zip > ../../etc/L01.p190", "/S/L01.p190.~decimated_v1"},
        {"/S/A.zip > /abs/L01.p190", "/S/L01.p190.~decimated_v1"},
        {"/S/A.zip > sub\\L01.p190", "/S/sub\\L01.p190.~decimated_v1"}, // a backslash is part of the name
        {"/S/A.zip > ./../L01.p190", "/S/L01.p190.~decimated_v1"},
        {"A.zip > L01.p190", "L01.p190.~decimated_v1"},
        {"/S/A.zip > ..", ""},
    };
    // A relative archive path gives a relative output, as the "A.zip" row shows.
    for (const auto& c : cases)
        EXPECT_EQ(P1DecimatorOutputPath(c.input, decimate), c.output) << c.input;
    // The main process sends the archive under its file name: the same for an entry in a folder as for one
    // at the archive's top.
    for (const char* input : {"/S/A.zip > sub/L01.p190", "/S/A.zip > L01.p190"})
        EXPECT_EQ(P1DecimatorOutputPath(input, {Decimate, true, true, true}),
                  "/S/L01.p190.~decimated_v1.zip > L01.p190.~decimated_v1");
}

} // namespace
