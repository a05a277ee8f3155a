#include "engine/MainProcessStateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Domain::UploadFileType;
using Domain::UploadProcessParms;
using Machine = Domain::MainProcessStateMachine;
using Action = Machine::Action;
using Event = Machine::Event;
using State = Machine::State;
using Switch = bool UploadProcessParms::*;

std::string ActionName(int action) {
    static const char* const names[] = {"SelectNextFile", "StartDecimate",  "StartZip",  "StartUpload",
                                        "Complete",       "CancelDecimate", "CancelZip", "CancelUpload"};
    return action >= 0 && action < 8 ? names[action] : "Action" + std::to_string(action);
}

// The state the machine must have stored before it performs a step or cancel action.
std::optional<State> StateDuring(Action action) {
    switch (action) {
    case Action::StartDecimate:
        return State::Decimating;
    case Action::StartZip:
        return State::Zipping;
    case Action::StartUpload:
        return State::Uploading;
    case Action::Complete:
        return State::Idle;
    case Action::CancelDecimate:
        return State::CancellingDecimation;
    case Action::CancelZip:
        return State::CancellingZip;
    case Action::CancelUpload:
        return State::CancellingUpload;
    case Action::SelectNextFile:
        break;
    }
    return std::nullopt;
}

// One thing the test does to the machine: send an event, call Stop, or check the state.
struct Step {
    enum class Kind { Send, Stop, Check } kind = Kind::Send;
    int event = 0;
    bool success = true;
    std::string message;
    bool letFinish = false;
    State state = State::Idle;
};

Step Send(int event, bool success = true, std::string message = "") {
    return {Step::Kind::Send, event, success, std::move(message)};
}
Step Send(Event event, bool success = true, std::string message = "") {
    return Send(static_cast<int>(event), success, std::move(message));
}
Step StopRun(bool letFinish) {
    return {Step::Kind::Stop, 0, true, "", letFinish};
}
Step InState(State state) {
    return {Step::Kind::Check, 0, true, "", false, state};
}

void Apply(Machine& machine, const Step& step) {
    switch (step.kind) {
    case Step::Kind::Send:
        machine.HandleEvent(step.event, step.success, step.message);
        break;
    case Step::Kind::Stop:
        machine.Stop(step.letFinish);
        break;
    case Step::Kind::Check:
        EXPECT_EQ(machine.GetState(), step.state);
        break;
    }
}

// Logs every action and booking as a line. Serves a queue of file types; can answer an action or a booking
// at once, from inside the call, as a step with nothing to do does.
class ScriptedObserver : public Domain::MainProcessStateMachineObserver {
public:
    Machine* machine = nullptr;
    std::deque<std::int32_t> waiting;
    std::vector<std::string> log;
    std::map<Action, Step> replies;
    std::optional<Step> replyToBooking;
    std::function<void(Action)> onAction;
    bool keepLog = true;
    int bookings = 0;
    int completes = 0;
    int fileQueries = 0;
    std::uintptr_t lowestStack = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t highestStack = 0;

    void PerformMainProcessAction(int value) override {
        NoteStack();
        const auto action = static_cast<Action>(value);
        if (const auto expected = StateDuring(action)) {
            EXPECT_EQ(machine->GetState(), *expected) << ActionName(value);
        }
        if (action == Action::SelectNextFile) {
            current = {};
            current.upload_file_type = waiting.front();
            waiting.pop_front();
            Log(ActionName(value) + "(" + TypeText(current.upload_file_type) + ")");
        } else {
            Log(ActionName(value));
        }
        completes += action == Action::Complete ? 1 : 0;
        if (onAction) {
            onAction(action);
        }
        if (const auto reply = replies.find(action); reply != replies.end()) {
            Apply(*machine, reply->second);
        }
    }

    bool HasFilesToProcess() override {
        ++fileQueries;
        return !waiting.empty();
    }

    Domain::UploadFile GetCurrentFile() override { return current; }

    void FileProcessed(bool success, const std::string& message) override {
        NoteStack();
        ++bookings;
        Log(success ? "FileProcessed(true" + std::string(message.empty() ? "" : ", " + message) + ")"
                    : "FileProcessed(false, " + message + ")");
        if (replyToBooking) {
            Apply(*machine, *replyToBooking);
        }
    }

    void LogMainProcessMessage(const std::string& message) override { Log("Log " + message); }

    std::uintptr_t StackSpan() const { return highestStack - lowestStack; }

private:
    static std::string TypeText(std::int32_t type) {
        const auto name = Domain::UploadFileTypeName(type);
        return name.empty() ? std::to_string(type) : name;
    }

    void Log(std::string line) {
        if (keepLog) {
            log.push_back(std::move(line));
        }
    }

    void NoteStack() {
        const char marker = 0;
        const auto here = reinterpret_cast<std::uintptr_t>(&marker);
        lowestStack = std::min(lowestStack, here);
        highestStack = std::max(highestStack, here);
    }

    Domain::UploadFile current;
};

UploadProcessParms Switches(std::initializer_list<Switch> on) {
    UploadProcessParms parms;
    parms.p1_run_upload = false;
    for (const auto flag : on) {
        parms.*flag = true;
    }
    return parms;
}

constexpr std::int32_t P2 = Domain::ToInt(UploadFileType::P2);
constexpr std::int32_t P1 = Domain::ToInt(UploadFileType::P1);
constexpr std::int32_t SPS = Domain::ToInt(UploadFileType::SPS);
constexpr std::int32_t Other = Domain::ToInt(UploadFileType::Other);
constexpr std::int32_t LineList = Domain::ToInt(UploadFileType::P2LineList);

class MainProcessStateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { observer.machine = &machine; }

    void Begin(const UploadProcessParms& parms, std::vector<std::int32_t> files) {
        observer.waiting.assign(files.begin(), files.end());
        machine.SetProcessParms(parms);
    }

    ScriptedObserver observer;
    Machine machine{observer};
};

struct SequenceCase {
    const char* name;
    UploadProcessParms parms;
    std::vector<std::int32_t> files;
    std::vector<Step> steps;
    std::vector<std::string> expectedLog;
    State finalState = State::Idle;
    std::map<Action, Step> replies = {};

    void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

    std::optional<Step> replyToBooking = std::nullopt;
};

class MainProcessSequence : public MainProcessStateMachineTest,
                            public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(MainProcessSequence, PerformsTheExpectedActionsAndBookings) {
    const auto& c = GetParam();
    observer.replies = c.replies;
    observer.replyToBooking = c.replyToBooking;
    Begin(c.parms, c.files);
    for (const auto& step : c.steps) {
        Apply(machine, step);
    }
    EXPECT_EQ(observer.log, c.expectedLog);
    EXPECT_EQ(machine.GetState(), c.finalState);
    EXPECT_EQ(machine.IsRunning(), c.finalState != State::Idle);
}

std::string CaseName(const ::testing::TestParamInfo<SequenceCase>& info) {
    return info.param.name;
}

const Switch p1Upload = &UploadProcessParms::p1_run_upload;
const Switch p1Zip = &UploadProcessParms::p1_run_zip;
const Switch p1Decimate = &UploadProcessParms::p1_run_decimate;
const Switch p2Upload = &UploadProcessParms::p2_run_upload;
const Switch p2Zip = &UploadProcessParms::p2_run_zip;
const Switch spsUpload = &UploadProcessParms::sps_run_upload;
const Switch spsZip = &UploadProcessParms::sps_run_zip;
const Switch otherUpload = &UploadProcessParms::other_run_upload;
const Switch lineListUpload = &UploadProcessParms::p2_run_line_list_upload;

const Step start = Send(Event::Start);

INSTANTIATE_TEST_SUITE_P(
    Runs, MainProcessSequence,
    ::testing::Values(
        SequenceCase{
            "StartWithNoWaitingFileCompletesAtOnce", Switches({p1Upload}), {}, {start}, {"Complete"}},
        SequenceCase{"FileWithNoSwitchOnIsBookedWithoutAStep",
                     Switches({p1Upload}),
                     {Other, 0, 6, P1},
                     {start, InState(State::Uploading), Send(Event::UploadDone)},
                     {"SelectNextFile(Other)", "FileProcessed(true)", "SelectNextFile(0)",
                      "FileProcessed(true)", "SelectNextFile(6)", "FileProcessed(true)", "SelectNextFile(P1)",
                      "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{
            "DecimationWinsOverZipping",
            Switches({p1Decimate, p1Zip, p1Upload}),
            {P1},
            {start, Send(Event::DecimateDone), InState(State::Uploading), Send(Event::UploadDone)},
            {"SelectNextFile(P1)", "StartDecimate", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"DecimatedWithUploadOffIsBookedAfterDecimation",
                     Switches({p1Decimate, p1Zip}),
                     {P1, P1},
                     {start, Send(Event::DecimateDone), Send(Event::DecimateDone)},
                     {"SelectNextFile(P1)", "StartDecimate", "FileProcessed(true)", "SelectNextFile(P1)",
                      "StartDecimate", "FileProcessed(true)", "Complete"}},
        SequenceCase{"ZippedWithUploadOffIsBookedAndTheNextFileFollows",
                     Switches({p2Zip, spsUpload}),
                     {P2, SPS},
                     {start, Send(Event::ZipDone), InState(State::Uploading), Send(Event::UploadDone)},
                     {"SelectNextFile(P2)", "StartZip", "FileProcessed(true)", "SelectNextFile(SPS)",
                      "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"EveryTypeTakesItsOwnSteps",
                     Switches({p2Zip, p2Upload, spsZip, spsUpload, otherUpload, lineListUpload}),
                     {P2, SPS, Other, LineList},
                     {start, Send(Event::ZipDone), Send(Event::UploadDone), Send(Event::ZipDone),
                      Send(Event::UploadDone), Send(Event::UploadDone), Send(Event::UploadDone)},
                     {"SelectNextFile(P2)", "StartZip", "StartUpload", "FileProcessed(true)",
                      "SelectNextFile(SPS)", "StartZip", "StartUpload", "FileProcessed(true)",
                      "SelectNextFile(Other)", "StartUpload", "FileProcessed(true)",
                      "SelectNextFile(P2 line list)", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"FailedDecimationIsBookedAndTheRunGoesOn",
                     Switches({p1Decimate, p1Upload}),
                     {P1, P1},
                     {start, Send(Event::DecimateDone, false, "x"), Send(Event::DecimateDone),
                      Send(Event::UploadDone)},
                     {"SelectNextFile(P1)", "StartDecimate", "FileProcessed(false, x)", "SelectNextFile(P1)",
                      "StartDecimate", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"FailedZipIsBookedAndTheRunGoesOn",
                     Switches({spsZip, spsUpload}),
                     {SPS, SPS},
                     {start, Send(Event::ZipDone, false, "z"), Send(Event::ZipDone), Send(Event::UploadDone)},
                     {"SelectNextFile(SPS)", "StartZip", "FileProcessed(false, z)", "SelectNextFile(SPS)",
                      "StartZip", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"FailedUploadIsBookedAndASuccessDropsItsMessage",
                     Switches({otherUpload}),
                     {Other, Other},
                     {start, Send(Event::UploadDone, false, "u"), Send(Event::UploadDone, true, "noise")},
                     {"SelectNextFile(Other)", "StartUpload", "FileProcessed(false, u)",
                      "SelectNextFile(Other)", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"LateEventsAfterTheRunAreIgnored",
                     Switches({otherUpload}),
                     {Other},
                     {start, Send(Event::UploadDone), Send(Event::UploadDone), Send(Event::DecimateDone),
                      Send(Event::ZipDone), Send(Event::UploadCancelled), Send(Event::ZipCancelled),
                      Send(Event::DecimateCancelled), Send(Event::Stop)},
                     {"SelectNextFile(Other)", "StartUpload", "FileProcessed(true)", "Complete"}}),
    CaseName);

// Stop(true) and Stop(false) in every state.
INSTANTIATE_TEST_SUITE_P(
    Stops, MainProcessSequence,
    ::testing::Values(
        SequenceCase{"InIdleDoesNothingAndTheNextStartClearsIt",
                     Switches({otherUpload}),
                     {Other},
                     {StopRun(false), InState(State::Idle), StopRun(true), InState(State::Idle), start,
                      Send(Event::UploadDone)},
                     {"SelectNextFile(Other)", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"CancelWhileDecimatingEndsWithItsDone",
                     Switches({p1Decimate, p1Upload}),
                     {P1, P1},
                     {start, StopRun(false), InState(State::CancellingDecimation), Send(Event::DecimateDone)},
                     {"SelectNextFile(P1)", "StartDecimate", "CancelDecimate", "Complete"}},
        SequenceCase{"CancelWhileDecimatingEndsWithItsCancelled",
                     Switches({p1Decimate, p1Upload}),
                     {P1},
                     {start, StopRun(false), Send(Event::DecimateCancelled)},
                     {"SelectNextFile(P1)", "StartDecimate", "CancelDecimate", "Complete"}},
        SequenceCase{
            "LetFinishWhileDecimatingUploadsThatFileThenEnds",
            Switches({p1Decimate, p1Upload}),
            {P1, P1},
            {start, StopRun(true), InState(State::Decimating), Send(Event::DecimateDone),
             Send(Event::UploadDone)},
            {"SelectNextFile(P1)", "StartDecimate", "StartUpload", "FileProcessed(true)", "Complete"}},
        SequenceCase{"CancelWhileZippingEndsWithAFailedDoneUnbooked",
                     Switches({p2Zip, p2Upload}),
                     {P2, P2},
                     {start, StopRun(false), InState(State::CancellingZip), Send(Event::ZipDone, false, "z")},
                     {"SelectNextFile(P2)", "StartZip", "CancelZip", "Complete"}},
        SequenceCase{"CancelWhileZippingEndsWithASuccessfulDoneUnbooked",
                     Switches({p2Zip, p2Upload}),
                     {P2},
                     {start, StopRun(false), Send(Event::ZipDone)},
                     {"SelectNextFile(P2)", "StartZip", "CancelZip", "Complete"}},
        SequenceCase{"CancelWhileZippingEndsWithItsCancelled",
                     Switches({p2Zip}),
                     {P2},
                     {start, StopRun(false), Send(Event::ZipCancelled)},
                     {"SelectNextFile(P2)", "StartZip", "CancelZip", "Complete"}},
        SequenceCase{"LetFinishWhileZippingBooksThatFileThenEnds",
                     Switches({p2Zip}),
                     {P2, P2},
                     {start, StopRun(true), InState(State::Zipping), Send(Event::ZipDone, false, "z")},
                     {"SelectNextFile(P2)", "StartZip", "FileProcessed(false, z)", "Complete"}},
        SequenceCase{"CancelAfterLetFinishStillCancels",
                     Switches({p2Zip}),
                     {P2},
                     {start, StopRun(true), StopRun(false), Send(Event::ZipDone)},
                     {"SelectNextFile(P2)", "StartZip", "CancelZip", "Complete"}},
        SequenceCase{"CancelWhileUploadingEndsWithItsDone",
                     Switches({spsUpload}),
                     {SPS},
                     {start, StopRun(false), InState(State::CancellingUpload), Send(Event::UploadDone)},
                     {"SelectNextFile(SPS)", "StartUpload", "CancelUpload", "Complete"}},
        SequenceCase{"CancelWhileUploadingEndsWithItsCancelled",
                     Switches({spsUpload}),
                     {SPS},
                     {start, StopRun(false), Send(Event::UploadCancelled)},
                     {"SelectNextFile(SPS)", "StartUpload", "CancelUpload", "Complete"}},
        SequenceCase{"LetFinishWhileUploadingBooksThatFileThenEnds",
                     Switches({spsUpload}),
                     {SPS, SPS},
                     {start, StopRun(true), InState(State::Uploading), Send(Event::UploadDone, false, "u")},
                     {"SelectNextFile(SPS)", "StartUpload", "FileProcessed(false, u)", "Complete"}},
        SequenceCase{"SecondStopWhileCancellingDecimationChangesNothing",
                     Switches({p1Decimate}),
                     {P1},
                     {start, StopRun(false), StopRun(true), StopRun(false),
                      InState(State::CancellingDecimation), Send(Event::DecimateDone)},
                     {"SelectNextFile(P1)", "StartDecimate", "CancelDecimate", "Complete"}},
        SequenceCase{"SecondStopWhileCancellingZipChangesNothing",
                     Switches({p1Zip}),
                     {P1},
                     {start, StopRun(false), StopRun(false), StopRun(true), InState(State::CancellingZip),
                      Send(Event::ZipCancelled)},
                     {"SelectNextFile(P1)", "StartZip", "CancelZip", "Complete"}},
        SequenceCase{"SecondStopWhileCancellingUploadChangesNothing",
                     Switches({p1Upload}),
                     {P1},
                     {start, StopRun(false), StopRun(true), StopRun(false), InState(State::CancellingUpload),
                      Send(Event::UploadCancelled)},
                     {"SelectNextFile(P1)", "StartUpload", "CancelUpload", "Complete"}}),
    CaseName);

// A file put back into the queue during its steps is not booked; the run goes on without it.
INSTANTIATE_TEST_SUITE_P(
    Deferrals, MainProcessSequence,
    ::testing::Values(
        SequenceCase{"WhileZippingTheNextFileFollowsUnbooked",
                     Switches({p2Zip, p2Upload}),
                     {P2, P2},
                     {start, Send(Event::Deferred), Send(Event::ZipDone), Send(Event::UploadDone)},
                     {"SelectNextFile(P2)", "StartZip", "SelectNextFile(P2)", "StartZip", "StartUpload",
                      "FileProcessed(true)", "Complete"}},
        SequenceCase{"WhileDecimating",
                     Switches({p1Decimate, p1Upload}),
                     {P1},
                     {start, Send(Event::Deferred, false, "changed")},
                     {"SelectNextFile(P1)", "StartDecimate", "Complete"}},
        SequenceCase{"WhileUploadingAfterAStopThatLetsItFinishEndsTheRun",
                     Switches({spsUpload}),
                     {SPS, SPS},
                     {start, StopRun(true), Send(Event::Deferred)},
                     {"SelectNextFile(SPS)", "StartUpload", "Complete"}},
        SequenceCase{"WhileCancellingEndsTheCancel",
                     Switches({spsUpload}),
                     {SPS, SPS},
                     {start, StopRun(false), Send(Event::Deferred)},
                     {"SelectNextFile(SPS)", "StartUpload", "CancelUpload", "Complete"}},
        SequenceCase{
            "FromInsideTheStepAction",
            Switches({otherUpload}),
            {Other, Other},
            {start},
            {"SelectNextFile(Other)", "StartUpload", "SelectNextFile(Other)", "StartUpload", "Complete"},
            State::Idle,
            {{Action::StartUpload, Send(Event::Deferred)}}},
        SequenceCase{"InIdleIsIgnored",
                     Switches({otherUpload}),
                     {Other},
                     {Send(Event::Deferred), start, Send(Event::UploadDone)},
                     {"SelectNextFile(Other)", "StartUpload", "FileProcessed(true)", "Complete"}}),
    CaseName);

// Looking for the next file may take it for processing, so a run that was asked to stop does not look.
TEST_F(MainProcessStateMachineTest, AStoppedRunDoesNotLookForAnotherFile) {
    Begin(Switches({otherUpload}), {Other, Other});
    machine.HandleEvent(Event::Start, true, "");
    machine.Stop(true);
    machine.HandleEvent(Event::UploadDone, true, "");
    EXPECT_EQ(observer.fileQueries, 1);
    EXPECT_EQ(observer.completes, 1);
    EXPECT_EQ(observer.waiting.size(), 1u);
}

// Steps with nothing to do report from inside the action that started them.
INSTANTIATE_TEST_SUITE_P(
    ReentrantEvents, MainProcessSequence,
    ::testing::Values(
        SequenceCase{"ArchiveReportsZipDoneFromInsideStartZip",
                     Switches({p2Zip, p2Upload}),
                     {P2},
                     {start, InState(State::Uploading), Send(Event::UploadDone)},
                     {"SelectNextFile(P2)", "StartZip", "StartUpload", "FileProcessed(true)", "Complete"},
                     State::Idle,
                     {{Action::StartZip, Send(Event::ZipDone)}}},
        SequenceCase{"ArchivesWithUploadOffAreAllBookedInOneStart",
                     Switches({p2Zip}),
                     {P2, P2, Other, P2},
                     {start},
                     {"SelectNextFile(P2)", "StartZip", "FileProcessed(true)", "SelectNextFile(P2)",
                      "StartZip", "FileProcessed(true)", "SelectNextFile(Other)", "FileProcessed(true)",
                      "SelectNextFile(P2)", "StartZip", "FileProcessed(true)", "Complete"},
                     State::Idle,
                     {{Action::StartZip, Send(Event::ZipDone)}}},
        SequenceCase{"DecimationRefusedAtOnceIsBookedAsFailed",
                     Switches({p1Decimate, p1Upload}),
                     {P1, P1},
                     {start},
                     {"SelectNextFile(P1)", "StartDecimate", "FileProcessed(false, refused)",
                      "SelectNextFile(P1)", "StartDecimate", "FileProcessed(false, refused)", "Complete"},
                     State::Idle,
                     {{Action::StartDecimate, Send(Event::DecimateDone, false, "refused")}}},
        SequenceCase{
            "CancelFromInsideTheStepActionEndsTheRun",
            Switches({otherUpload}),
            {Other, Other},
            {start},
            {"SelectNextFile(Other)", "StartUpload", "CancelUpload", "Complete"},
            State::Idle,
            {{Action::StartUpload, StopRun(false)}, {Action::CancelUpload, Send(Event::UploadCancelled)}}},
        SequenceCase{"LetFinishFromInsideABookingEndsTheRunAfterThatFile",
                     Switches({p1Upload}),
                     {Other, Other, P1},
                     {start},
                     {"SelectNextFile(Other)", "FileProcessed(true)", "Complete"},
                     State::Idle,
                     {},
                     StopRun(true)}),
    CaseName);

struct IgnoredCase {
    const char* name;
    UploadProcessParms parms;
    std::vector<Step> reach;
    State state;
    std::vector<Event> listed;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
    *os << c.name;
}

class MainProcessIgnored : public MainProcessStateMachineTest,
                           public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(MainProcessIgnored, EventsTheStateDoesNotListAndUnknownValuesChangeNothing) {
    const auto& c = GetParam();
    Begin(c.parms, {P1, P1});
    for (const auto& step : c.reach) {
        Apply(machine, step);
    }
    ASSERT_EQ(machine.GetState(), c.state);
    const auto logged = observer.log;
    std::vector<int> values{-1, 9, 1000, std::numeric_limits<int>::min()};
    for (int e = 0; e <= 8; ++e) {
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

INSTANTIATE_TEST_SUITE_P(
    EveryState, MainProcessIgnored,
    ::testing::Values(IgnoredCase{"Idle", Switches({p1Upload}), {}, State::Idle, {Event::Start}},
                      IgnoredCase{"Decimating",
                                  Switches({p1Decimate}),
                                  {start},
                                  State::Decimating,
                                  {Event::DecimateDone, Event::Stop, Event::Deferred}},
                      IgnoredCase{"Zipping",
                                  Switches({p1Zip}),
                                  {start},
                                  State::Zipping,
                                  {Event::ZipDone, Event::Stop, Event::Deferred}},
                      IgnoredCase{"Uploading",
                                  Switches({p1Upload}),
                                  {start},
                                  State::Uploading,
                                  {Event::UploadDone, Event::Stop, Event::Deferred}},
                      IgnoredCase{"CancellingDecimation",
                                  Switches({p1Decimate}),
                                  {start, StopRun(false)},
                                  State::CancellingDecimation,
                                  {Event::DecimateDone, Event::DecimateCancelled, Event::Deferred}},
                      IgnoredCase{"CancellingZip",
                                  Switches({p1Zip}),
                                  {start, StopRun(false)},
                                  State::CancellingZip,
                                  {Event::ZipDone, Event::ZipCancelled, Event::Deferred}},
                      IgnoredCase{"CancellingUpload",
                                  Switches({p1Upload}),
                                  {start, StopRun(false)},
                                  State::CancellingUpload,
                                  {Event::UploadDone, Event::UploadCancelled, Event::Deferred}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainProcessStateMachineTest, EachRunTakesTheSwitchesGivenBeforeIt) {
    Begin(Switches({p2Zip, p2Upload}), {P2});
    machine.HandleEvent(Event::Start, true, "");
    machine.HandleEvent(Event::ZipDone, true, "");
    machine.HandleEvent(Event::UploadDone, true, "");
    ASSERT_FALSE(machine.IsRunning());

    observer.log.clear();
    Begin(Switches({p2Upload}), {P2});
    machine.HandleEvent(Event::Start, true, "");
    EXPECT_EQ(observer.log, (std::vector<std::string>{"SelectNextFile(P2)", "StartUpload"}));
}

TEST_F(MainProcessStateMachineTest, TheOwnerMayStartTheNextRunFromInsideComplete) {
    bool restarted = false;
    observer.onAction = [&](Action action) {
        if (action == Action::Complete && !restarted) {
            restarted = true;
            EXPECT_FALSE(machine.IsRunning());
            observer.waiting = {Other};
            machine.SetProcessParms(Switches({otherUpload}));
            machine.HandleEvent(Event::Start, true, "");
            EXPECT_EQ(machine.GetState(), State::Uploading);
        }
    };
    Begin(Switches({p1Upload}), {});
    machine.HandleEvent(Event::Start, true, "");
    EXPECT_EQ(observer.log, (std::vector<std::string>{"Complete", "SelectNextFile(Other)", "StartUpload"}));
    EXPECT_TRUE(machine.IsRunning());
}

// Choosing each next file by recursion would nest a few calls per file: megabytes of stack for 100000 files.
constexpr int LongRun = 100000;
constexpr std::uintptr_t FlatStack = 64 * 1024;

struct LongRunCase {
    const char* name;
    UploadProcessParms parms;
    std::int32_t type;
    std::map<Action, Step> replies;
};

void PrintTo(const LongRunCase& c, std::ostream* os) {
    *os << c.name;
}

class MainProcessLongRun : public MainProcessStateMachineTest,
                           public ::testing::WithParamInterface<LongRunCase> {};

TEST_P(MainProcessLongRun, KeepsTheStackFlat) {
    const auto& c = GetParam();
    observer.keepLog = false;
    observer.replies = c.replies;
    Begin(c.parms, std::vector<std::int32_t>(LongRun, c.type));
    machine.HandleEvent(Event::Start, true, "");
    EXPECT_EQ(observer.bookings, LongRun);
    EXPECT_EQ(observer.completes, 1);
    EXPECT_TRUE(observer.waiting.empty());
    EXPECT_FALSE(machine.IsRunning());
    EXPECT_LT(observer.StackSpan(), FlatStack);
}

INSTANTIATE_TEST_SUITE_P(Files, MainProcessLongRun,
                         ::testing::Values(LongRunCase{"WithoutAnyStep", Switches({p1Upload}), Other, {}},
                                           LongRunCase{"ZippedAtOnce",
                                                       Switches({p2Zip}),
                                                       P2,
                                                       {{Action::StartZip, Send(Event::ZipDone)}}},
                                           LongRunCase{"DecimatedAndUploadedAtOnce",
                                                       Switches({p1Decimate, p1Upload}),
                                                       P1,
                                                       {{Action::StartDecimate, Send(Event::DecimateDone)},
                                                        {Action::StartUpload, Send(Event::UploadDone)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
