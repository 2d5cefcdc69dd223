// noise.h -- seeded, reproducible noise: lattice hash, value and gradient noise, fractal sums,
// cellular noise. A period > 0 wraps the lattice along that axis, so the result tiles every
// `period` units there; fractal sums double the periods with each octave.
#pragma once

#include <cstdint>

// Well-mixed 32-bit hash of a lattice point.
uint32_t Hash(int x, int y, uint32_t seed);
// Hash as a float in [0, 1).
float HashUnit(int x, int y, uint32_t seed);

// Perlin-style gradient noise in about [-1, 1].
float GradientNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);

// Fractal sum of gradient noise, octaves halving in amplitude; about [-1, 1].
float Fbm(float x, float y, int octaves, uint32_t seed, int periodX = 0, int periodY = 0);

// Ridged fractal: sharp crests where the noise crosses zero; [0, 1].
float Ridged(float x, float y, int octaves, uint32_t seed, int periodX = 0, int periodY = 0);

// Distances to the nearest and second nearest of one jittered point per lattice cell,
// and the hash of the nearest cell.
struct CellSample {
  float nearest;
  float second;
  uint32_t id;
};
CellSample Cellular(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
