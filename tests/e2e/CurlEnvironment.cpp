#include "transfer/CurlGlobal.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// libcurl's process-wide set-up, done once before any test starts a thread, as main does in the program.
class CurlEnvironment : public testing::Environment {
public:
    void SetUp() override { curl.emplace(); }
    void TearDown() override { curl.reset(); }

private:
    std::optional<App::CurlGlobal> curl;
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new CurlEnvironment);

} // namespace
