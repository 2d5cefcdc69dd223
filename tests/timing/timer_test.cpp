// The animation clock over an injected performance counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/headless/headless.h"
#include "timing/frame_timer.h"

namespace {

// The counter's frequency is read once per process, so every test in this program
// runs the clock at this one: a power of two, so that whole and binary-fraction
// seconds are exact tick counts, as on a counter of about a microsecond.
constexpr int64_t kFrequency = int64_t{1} << 20;
// Times that are not a whole number of ticks are rounded to the nearest tick.
constexpr double kTolerance = 0.5 / static_cast<double>(kFrequency);

int64_t Ticks(double seconds) { return std::llround(seconds * static_cast<double>(kFrequency)); }

TEST(FrameTimer, CountsStartUpIntoTheFirstFrameAndAdvancesPerReading) {
  headless::Reset();
  headless::SetClock(kFrequency, Ticks(5.0));
  FrameTimer timer;
  EXPECT_EQ(timer.total, 0.0);
  EXPECT_EQ(timer.delta, 0.0);
  EXPECT_EQ(timer.lastReading, 5.0);

  headless::SetClock(kFrequency, Ticks(7.25));  // 2.25 s of loading
  timer.Update();
  EXPECT_NEAR(timer.delta, 2.25, kTolerance);
  EXPECT_NEAR(timer.total, 2.25, kTolerance);

  headless::SetClock(kFrequency, Ticks(7.266));
  timer.Update();
  EXPECT_NEAR(timer.delta, 0.016, kTolerance);
  EXPECT_NEAR(timer.total, 2.266, kTolerance);

  timer.Update();  // no time passed
  EXPECT_EQ(timer.delta, 0.0);
  EXPECT_NEAR(timer.total, 2.266, kTolerance);

  // A long stall (the process stopped for 30 s, a window dragged) is one frame with the
  // whole of it as its delta, never clamped or spread: the animation jumps.
  headless::SetClock(kFrequency, Ticks(37.266));
  timer.Update();
  EXPECT_NEAR(timer.delta, 30.0, kTolerance);
  EXPECT_NEAR(timer.total, 32.266, kTolerance);
}

TEST(FrameTimer, ClockIsExactAtWholeSecondsAndNeverGoesBack) {
  headless::Reset();
  for (const int64_t seconds : {int64_t{0}, int64_t{1}, int64_t{60}, int64_t{86400 * 365}}) {
    headless::SetClock(kFrequency, seconds * kFrequency);
    EXPECT_EQ(ClockSeconds(), static_cast<double>(seconds));
  }
  // Tick by tick across a second's boundary and in steps of odd sizes beyond it.
  double previous = -1.0;
  for (int64_t counter = kFrequency - 3; counter < 40 * kFrequency; counter += counter % 7919 + 1) {
    headless::SetClock(kFrequency, counter);
    const double now = ClockSeconds();
    ASSERT_GT(now, previous) << "at tick " << counter;
    previous = now;
  }
}

TEST(FrameTimer, AnimationTimeIsTheTotalAndFrameDeltaDoesNotReadTheClock) {
  headless::Reset();
  headless::SetClock(kFrequency, Ticks(1.0));
  CreateFrameTimer();
  FrameTimer* const created = frameTimer;
  CreateFrameTimer();  // a second call keeps the running timer
  EXPECT_EQ(frameTimer, created);
  frameTimer->Start();

  headless::SetClock(kFrequency, Ticks(1.5));
  const double total = UpdateAnimationTime();
  headless::SetClock(kFrequency, Ticks(9.0));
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
