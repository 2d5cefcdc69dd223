// The animation clock over an injected performance counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/headless/headless.h"
#include "timing/frame_timer.h"

namespace {

// The reciprocal of the frequency is cached on first use, so every test in this
// program reads the clock at the headless platform's frequency.
constexpr int64_t kFrequency = 1'000'000'000;
constexpr int64_t kMs = kFrequency / 1000;
constexpr double kTolerance = 1e-12;

TEST(FrameTimer, CountsStartUpIntoTheFirstFrameAndAdvancesPerReading) {
  headless::Reset();
  headless::SetClock(kFrequency, 5000 * kMs);
  FrameTimer timer;
  EXPECT_EQ(timer.total, 0.0);
  EXPECT_EQ(timer.delta, 0.0);
  EXPECT_NEAR(timer.lastReading, 5.0, kTolerance);

  headless::SetClock(kFrequency, 7250 * kMs);  // 2.25 s of loading
  timer.Update();
  EXPECT_NEAR(timer.delta, 2.25, kTolerance);
  EXPECT_NEAR(timer.total, 2.25, kTolerance);

  headless::SetClock(kFrequency, 7266 * kMs);
  timer.Update();
  EXPECT_NEAR(timer.delta, 0.016, kTolerance);
  EXPECT_NEAR(timer.total, 2.266, kTolerance);

  timer.Update();  // no time passed
  EXPECT_EQ(timer.delta, 0.0);
  EXPECT_NEAR(timer.total, 2.266, kTolerance);
}

TEST(FrameTimer, MultipliesByTheCachedReciprocal) {
  headless::Reset();
  headless::SetClock(kFrequency, 123456789);
  EXPECT_EQ(ClockSeconds(), 123456789.0 * (1.0 / static_cast<double>(kFrequency)));
}

TEST(FrameTimer, AnimationTimeIsTheTotalAndFrameDeltaDoesNotReadTheClock) {
  headless::Reset();
  headless::SetClock(kFrequency, 1000 * kMs);
  CreateFrameTimer();
  FrameTimer* const created = frameTimer;
  CreateFrameTimer();  // a second call keeps the running timer
  EXPECT_EQ(frameTimer, created);
  frameTimer->Start();

  headless::SetClock(kFrequency, 1500 * kMs);
  const double total = UpdateAnimationTime();
  headless::SetClock(kFrequency, 9000 * kMs);
  EXPECT_NEAR(total, 0.5, kTolerance);
  EXPECT_NEAR(FrameDelta(), 0.5, kTolerance);
  EXPECT_EQ(FrameDelta(), frameTimer->delta);
}

TEST(FrameTimerDeathTest, MissingCounterStopsWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    headless::Step failing;
    const char* line;
  };
  for (const Case& c : {Case{headless::Step::QueryPerformanceFrequency, "No freqency !!!\n"},
                        Case{headless::Step::QueryPerformanceCounter, "No timer !!!\n"}}) {
    EXPECT_EXIT(
        {
          headless::Reset();
          headless::FailStep(c.failing);
          // Standard output goes where the death test can read it.
          std::fflush(stdout);
          dup2(fileno(stderr), fileno(stdout));
          ClockSeconds();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), c.line);
  }
}

}  // namespace
