// frame_timer.h -- the animation clock: seconds since start-up and the frame delta,
// read once per drawn frame from the performance counter.
#pragma once

struct FrameTimer {
  double total = 0.0;        // seconds accumulated since the last Start
  double delta = 0.0;        // seconds between the last two readings
  double lastReading = 0.0;  // ClockSeconds() at the last Start or Update

  FrameTimer() { Start(); }
  void Start();
  void Update();
};

// The performance counter in seconds; prints a line and stops the program when the
// counter is missing.
double ClockSeconds();

void CreateFrameTimer();
double UpdateAnimationTime();
double FrameDelta();

// The timer's total as a float, refreshed by the show's frame step (RunShowFrame) once
// per drawn frame.
extern float animSeconds;

// The one timer, made by CreateFrameTimer and never freed; null before start-up.
extern FrameTimer* frameTimer;
