#pragma once

#include "utils/TDateTime.h"

#include <atomic>

namespace TestSupport {

// A clock that stands still until the test moves it; installed for the object's lifetime.
class TestClock : public Utils::Clock {
public:
    explicit TestClock(TDateTime start) : now(start.Value()) { Utils::SetClock(this); }
    ~TestClock() override { Utils::SetClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    TDateTime Now() const override { return TDateTime(now.load()); }
    void Set(TDateTime value) { now.store(value.Value()); }

private:
    std::atomic<double> now;
};

} // namespace TestSupport
