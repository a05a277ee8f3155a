#include "engine/UploadFileStateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Machine = Domain::UploadFileStateMachine;
using Action = Machine::Action;
using Event = Machine::Event;
using State = Machine::State;

std::string ActionName(int action) {
    static const char* const names[] = {"Upload",
                                        "DeleteRemoteTargetChecksum",
                                        "RenameChecksum",
                                        "DeleteRemoteTarget",
                                        "RenameUpload",
                                        "CancelUpload",
                                        "DeleteUploadedFileAfterError",
                                        "DeleteUploadedChecksumAfterError",
                                        "DeleteRemoteChecksumAfterError"};
    return action >= 0 && action < 9 ? names[action] : "Action" + std::to_string(action);
}

// Each action runs in exactly one state, which the machine must have stored before performing it.
State StateDuring(Action action) {
    static const State states[] = {State::Uploading,
                                   State::DeletingRemoteTargetChecksum,
                                   State::RenamingChecksum,
                                   State::DeletingRemoteTarget,
                                   State::RenamingUpload,
                                   State::CancellingUpload,
                                   State::DeletingUploadedFileAfterError,
                                   State::DeletingUploadedChecksumAfterError,
                                   State::DeletingRemoteChecksumAfterError};
    return states[static_cast<int>(action)];
}

struct Step {
    bool check = false;
    int event = 0;
    bool success = true;
    std::string message;
    State state = State::Idle;
};

Step Send(int event, bool success = true, std::string message = "") {
    return {false, event, success, std::move(message)};
}
Step Send(Event event, bool success = true, std::string message = "") {
    return Send(static_cast<int>(event), success, std::move(message));
}
Step InState(State state) {
    return {true, 0, true, "", state};
}

void Apply(Machine& machine, const Step& step) {
    if (step.check) {
        EXPECT_EQ(machine.GetState(), step.state);
    } else {
        machine.HandleEvent(step.event, step.success, step.message);
    }
}

// Logs every action and every UploadFinished as a line; can answer an action at once, from inside the call,
// as a step with nothing to do does.
class ScriptedObserver : public Domain::UploadFileStateMachineObserver {
public:
    Machine* machine = nullptr;
    std::vector<std::string> log;
    std::map<Action, Step> replies;
    std::function<void(bool, const std::string&)> onFinished;

    void PerformUploadFileAction(int value) override {
        const auto action = static_cast<Action>(value);
        EXPECT_EQ(machine->GetState(), StateDuring(action)) << ActionName(value);
        log.push_back(ActionName(value));
        if (const auto reply = replies.find(action); reply != replies.end()) {
            Apply(*machine, reply->second);
        }
    }

    void UploadFinished(bool success, const std::string& message) override {
        EXPECT_EQ(machine->GetState(), State::Idle);
        log.push_back(std::string("UploadFinished(") + (success ? "true" : "false") + ", " + message + ")");
        if (onFinished) {
            onFinished(success, message);
        }
    }

    void LogUploadFileMessage(const std::string& message) override { log.push_back("Log " + message); }
};

class UploadFileStateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { observer.machine = &machine; }

    void Run(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            Apply(machine, step);
        }
    }

    ScriptedObserver observer;
    Machine machine{observer};
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expectedLog;
    State finalState = State::Idle;
    std::map<Action, Step> replies = {};

    void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class UploadFileSequence : public UploadFileStateMachineTest,
                           public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(UploadFileSequence, PerformsTheExpectedActions) {
    const auto& c = GetParam();
    observer.replies = c.replies;
    Run(c.steps);
    EXPECT_EQ(observer.log, c.expectedLog);
    EXPECT_EQ(machine.GetState(), c.finalState);
}

std::string CaseName(const ::testing::TestParamInfo<SequenceCase>& info) {
    return info.param.name;
}

const Step start = Send(Event::Start);
const Step uploaded = Send(Event::UploadDone);
const Step deleted = Send(Event::DeleteDone);
const Step renamed = Send(Event::RenameDone);
const Step cancel = Send(Event::Cancel);
const Step cancelled = Send(Event::Cancelled);

// The clean-up of an attempt that failed before it touched the final names, and of one that had begun to
// replace the old pair there.
const std::vector<std::string> cleanUpBeforeFinal{"DeleteUploadedFileAfterError",
                                                  "DeleteUploadedChecksumAfterError"};
const std::vector<std::string> cleanUp{"DeleteUploadedFileAfterError", "DeleteUploadedChecksumAfterError",
                                       "DeleteRemoteChecksumAfterError"};
// The data file goes into place before its checksum file.
const std::vector<std::string> successfulRoad{
    "Upload",         "DeleteRemoteTargetChecksum", "DeleteRemoteTarget", "RenameUpload",
    "RenameChecksum", "UploadFinished(true, )"};

// The first n actions of a successful file, then the given lines.
std::vector<std::string> After(size_t n, std::vector<std::string> then) {
    std::vector<std::string> lines(successfulRoad.begin(), successfulRoad.begin() + static_cast<long>(n));
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadFileSequence,
    ::testing::Values(
        SequenceCase{"SuccessfulFile",
                     {start, uploaded, InState(State::DeletingRemoteTargetChecksum), deleted,
                      InState(State::DeletingRemoteTarget), deleted, InState(State::RenamingUpload), renamed,
                      InState(State::RenamingChecksum), renamed},
                     successfulRoad},
        SequenceCase{"OtherFileWhoseChecksumStepsReportAtOnce",
                     {start, InState(State::Uploading), uploaded, InState(State::DeletingRemoteTarget),
                      deleted, renamed},
                     successfulRoad,
                     State::Idle,
                     {{Action::DeleteRemoteTargetChecksum, deleted}, {Action::RenameChecksum, renamed}}},
        SequenceCase{"EventsOtherThanStartInIdleAreIgnored",
                     {uploaded, deleted, renamed, cancel, cancelled, start},
                     {"Upload"},
                     State::Uploading},
        SequenceCase{"LateEventsAfterTheFileAreIgnored",
                     {start, uploaded, deleted, deleted, renamed, renamed, renamed, deleted, uploaded, cancel,
                      cancelled},
                     successfulRoad}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Failures, UploadFileSequence,
    ::testing::Values(
        // Nothing under a final name was touched: the previous upload keeps its checksum file.
        SequenceCase{"UploadFailsAndTheFinalNamesStayAsTheyWere",
                     {start, Send(Event::UploadDone, false, "e"), deleted, deleted, InState(State::Idle)},
                     Join(After(1, cleanUpBeforeFinal), {"UploadFinished(false, e)"})},
        SequenceCase{"ChecksumDeleteFails",
                     {start, uploaded, Send(Event::DeleteDone, false, "d"), deleted, deleted, deleted},
                     Join(After(2, cleanUp), {"UploadFinished(false, d)"})},
        SequenceCase{
            "TargetDeleteFails",
            {start, uploaded, deleted, Send(Event::DeleteDone, false, "t"), deleted, deleted, deleted},
            Join(After(3, cleanUp), {"UploadFinished(false, t)"})},
        SequenceCase{"UploadRenameFails",
                     {start, uploaded, deleted, deleted, Send(Event::RenameDone, false, "r"), deleted,
                      deleted, deleted},
                     Join(After(4, cleanUp), {"UploadFinished(false, r)"})},
        SequenceCase{"ChecksumRenameFailsAndTheFinalChecksumIsDeletedToo",
                     {start, uploaded, deleted, deleted, renamed, Send(Event::RenameDone, false, "c"),
                      deleted, deleted, InState(State::DeletingRemoteChecksumAfterError), deleted},
                     Join(After(5, cleanUp), {"UploadFinished(false, c)"})},
        SequenceCase{"FailedCleanUpDeletesDoNotStopTheChain",
                     {start, uploaded, deleted, deleted, Send(Event::RenameDone, false, "r"),
                      Send(Event::DeleteDone, false, "x"), Send(Event::DeleteDone, false, "y"),
                      Send(Event::DeleteDone, false, "z")},
                     Join(After(4, cleanUp), {"UploadFinished(false, r)"})},
        SequenceCase{"CleanUpWithNothingToDeleteReportsAtOnce",
                     {start, Send(Event::UploadDone, false, "e")},
                     Join(After(1, cleanUpBeforeFinal), {"UploadFinished(false, e)"}),
                     State::Idle,
                     {{Action::DeleteUploadedFileAfterError, deleted},
                      {Action::DeleteUploadedChecksumAfterError, deleted},
                      {Action::DeleteRemoteChecksumAfterError, deleted}}},
        SequenceCase{"CleanUpIgnoresOtherEvents",
                     {start, Send(Event::UploadDone, false, "e"), uploaded, renamed, cancelled, start,
                      deleted, deleted},
                     Join(After(1, cleanUpBeforeFinal), {"UploadFinished(false, e)"})}),
    CaseName);

// A cancel in every state; the step that was asked to cancel may end in any of its ways.
INSTANTIATE_TEST_SUITE_P(
    Cancels, UploadFileSequence,
    ::testing::Values(
        SequenceCase{"InIdleIsIgnored", {cancel, cancelled}, {}},
        SequenceCase{"WhileUploadingEndedByCancelled",
                     {start, cancel, InState(State::CancellingUpload), cancelled, deleted, deleted},
                     Join(After(1, {"CancelUpload"}), Join(cleanUpBeforeFinal, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileUploadingEndedByAFailedUpload",
                     {start, cancel, Send(Event::UploadDone, false, "aborted"), deleted, deleted},
                     Join(After(1, {"CancelUpload"}), Join(cleanUpBeforeFinal, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileDeletingTheTargetChecksumEndedByItsDone",
                     {start, uploaded, cancel, deleted, deleted, deleted, deleted},
                     Join(After(2, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileDeletingTheTarget",
                     {start, uploaded, deleted, cancel, Send(Event::DeleteDone, false, "d"), deleted, deleted,
                      deleted},
                     Join(After(3, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileRenamingTheUploadEndedBySuccess",
                     {start, uploaded, deleted, deleted, cancel, renamed, deleted, deleted, deleted},
                     Join(After(4, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileRenamingTheUploadEndedByFailure",
                     {start, uploaded, deleted, deleted, cancel, Send(Event::RenameDone, false, "r"), deleted,
                      deleted, deleted},
                     Join(After(4, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileRenamingTheUploadEndedByCancelled",
                     {start, uploaded, deleted, deleted, cancel, cancelled, deleted, deleted, deleted},
                     Join(After(4, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileRenamingTheChecksum",
                     {start, uploaded, deleted, deleted, renamed, cancel, renamed, deleted, deleted, deleted},
                     Join(After(5, {"CancelUpload"}), Join(cleanUp, {"UploadFinished(false, )"}))},
        SequenceCase{"WhileCancellingGivesUpAtOnce",
                     {start, cancel, cancel, InState(State::Idle), cancelled, uploaded},
                     {"Upload", "CancelUpload", "UploadFinished(false, )"}},
        SequenceCase{"WhileDeletingTheUploadedFileGivesUpAtOnce",
                     {start, Send(Event::UploadDone, false, "e"), cancel, InState(State::Idle), deleted},
                     {"Upload", "DeleteUploadedFileAfterError", "UploadFinished(false, )"}},
        SequenceCase{"WhileDeletingTheUploadedChecksumGivesUpAtOnce",
                     {start, Send(Event::UploadDone, false, "e"), deleted, cancel, deleted},
                     {"Upload", "DeleteUploadedFileAfterError", "DeleteUploadedChecksumAfterError",
                      "UploadFinished(false, )"}},
        SequenceCase{"WhileDeletingTheFinalChecksumGivesUpAtOnce",
                     {start, uploaded, deleted, deleted, Send(Event::RenameDone, false, "r"), deleted,
                      deleted, cancel, deleted},
                     Join(After(4, cleanUp), {"UploadFinished(false, )"})},
        SequenceCase{"FromInsideAStepWhoseCancelEndsAtOnce",
                     {start, uploaded, deleted, deleted, deleted},
                     {"Upload", "DeleteRemoteTargetChecksum", "CancelUpload", "DeleteUploadedFileAfterError",
                      "DeleteUploadedChecksumAfterError", "DeleteRemoteChecksumAfterError",
                      "UploadFinished(false, )"},
                     State::Idle,
                     {{Action::DeleteRemoteTargetChecksum, cancel}, {Action::CancelUpload, cancelled}}}),
    CaseName);

TEST_F(UploadFileStateMachineTest, StartClearsTheMessageOfTheFileBefore) {
    Run({start, Send(Event::UploadDone, false, "e"), deleted, deleted});
    EXPECT_EQ(machine.GetLastError(), "e");
    observer.log.clear();
    Run({start, cancel, cancelled, deleted, deleted});
    EXPECT_EQ(observer.log.back(), "UploadFinished(false, )");
}

TEST_F(UploadFileStateMachineTest, TheFailureMessageSurvivesANextStartFromInsideUploadFinished) {
    std::string seen;
    observer.onFinished = [&](bool, const std::string& message) {
        machine.HandleEvent(Event::Start, true, "");
        seen = message;
    };
    Run({start, Send(Event::UploadDone, false, "e"), deleted, deleted});
    EXPECT_EQ(seen, "e");
    EXPECT_EQ(machine.GetState(), State::Uploading);
}

TEST_F(UploadFileStateMachineTest, ResetReturnsToIdleAndForgetsTheFailure) {
    Run({start, uploaded, deleted, deleted, Send(Event::RenameDone, false, "e")});
    EXPECT_TRUE(machine.TouchedFinalNames());
    machine.Reset();
    EXPECT_EQ(machine.GetState(), State::Idle);
    EXPECT_EQ(machine.GetLastError(), "");
    EXPECT_FALSE(machine.TouchedFinalNames());
}

struct IgnoredCase {
    const char* name;
    std::vector<Step> reach;
    State state;
    std::vector<Event> listed;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadFileIgnored : public UploadFileStateMachineTest,
                          public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(UploadFileIgnored, EventsTheStateDoesNotListAndUnknownValuesChangeNothing) {
    const auto& c = GetParam();
    Run(c.reach);
    ASSERT_EQ(machine.GetState(), c.state);
    const auto logged = observer.log;
    std::vector<int> values{-1, 6, 1000, std::numeric_limits<int>::min()};
    for (int e = 0; e <= 5; ++e) {
        if (std::find(c.listed.begin(), c.listed.end(), static_cast<Event>(e)) == c.listed.end()) {
            values.push_back(e);
        }
    }
    for (const int value : values) {
        machine.HandleEvent(value, true, "");
        machine.HandleEvent(value, false, "late");
        EXPECT_EQ(machine.GetState(), c.state) << value;
    }
    EXPECT_EQ(observer.log, logged);
}

const Step failed = Send(Event::UploadDone, false, "e");

INSTANTIATE_TEST_SUITE_P(
    EveryState, UploadFileIgnored,
    ::testing::Values(IgnoredCase{"Idle", {}, State::Idle, {Event::Start}},
                      IgnoredCase{"Uploading", {start}, State::Uploading, {Event::UploadDone, Event::Cancel}},
                      IgnoredCase{"DeletingRemoteTargetChecksum",
                                  {start, uploaded},
                                  State::DeletingRemoteTargetChecksum,
                                  {Event::DeleteDone, Event::Cancel}},
                      IgnoredCase{"DeletingRemoteTarget",
                                  {start, uploaded, deleted},
                                  State::DeletingRemoteTarget,
                                  {Event::DeleteDone, Event::Cancel}},
                      IgnoredCase{"RenamingUpload",
                                  {start, uploaded, deleted, deleted},
                                  State::RenamingUpload,
                                  {Event::RenameDone, Event::Cancel}},
                      IgnoredCase{"RenamingChecksum",
                                  {start, uploaded, deleted, deleted, renamed},
                                  State::RenamingChecksum,
                                  {Event::RenameDone, Event::Cancel}},
                      IgnoredCase{"CancellingUpload",
                                  {start, cancel},
                                  State::CancellingUpload,
                                  {Event::UploadDone, Event::DeleteDone, Event::RenameDone, Event::Cancel,
                                   Event::Cancelled}},
                      IgnoredCase{"DeletingUploadedFileAfterError",
                                  {start, failed},
                                  State::DeletingUploadedFileAfterError,
                                  {Event::DeleteDone, Event::Cancel}},
                      IgnoredCase{"DeletingUploadedChecksumAfterError",
                                  {start, failed, deleted},
                                  State::DeletingUploadedChecksumAfterError,
                                  {Event::DeleteDone, Event::Cancel}},
                      IgnoredCase{"DeletingRemoteChecksumAfterError",
                                  {start, uploaded, deleted, deleted, Send(Event::RenameDone, false, "r"),
                                   deleted, deleted},
                                  State::DeletingRemoteChecksumAfterError,
                                  {Event::DeleteDone, Event::Cancel}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
