// bitmap_ids.h -- the ids of the program's bitmap resources, named once for the
// artwork generator's table, the scenes, the launch dialog and the tests.
#pragma once

#include <cstdint>

inline constexpr uint16_t kMeshPatternBitmap = 101;    // intro mesh: the scrolled grey pattern
inline constexpr uint16_t kNebulaBitmap = 106;         // slideshow
inline constexpr uint16_t kTitleBitmap = 121;          // intro: the tumbling title
inline constexpr uint16_t kCubeTintBitmap = 122;       // cube lattice: the second unit's tint
inline constexpr uint16_t kTunnelWallBitmap = 131;     // tunnel: its walls
inline constexpr uint16_t kPartyHallBitmap = 138;      // picture scene: the second picture
inline constexpr uint16_t kBannerBitmap = 169;         // the launch dialog's title picture
inline constexpr uint16_t kCubeFaceBitmap = 180;       // cube lattice: the faces
inline constexpr uint16_t kCubeOverlayBitmap = 182;    // cube lattice: its lettering
inline constexpr uint16_t kInvitationBitmap = 183;     // intro: the rising invitation text
inline constexpr uint16_t kTunnelOverlayBitmap = 197;  // tunnel: its lettering
inline constexpr uint16_t kHarbourBitmap = 198;        // picture scene: the first picture
inline constexpr uint16_t kValleyBitmap = 201;         // intro mesh base; the first slide
inline constexpr uint16_t kEmblemBitmap = 202;         // loaded by nothing (see the table)
inline constexpr uint16_t kCircuitBitmap = 203;        // slideshow
inline constexpr uint16_t kFireBitmap = 206;           // slideshow
inline constexpr uint16_t kGlacierBitmap = 209;        // slideshow
inline constexpr uint16_t kSpheresBitmap = 210;        // slideshow
inline constexpr uint16_t kReefBitmap = 211;           // slideshow
inline constexpr uint16_t kForestBitmap = 212;         // slideshow
inline constexpr uint16_t kStageBitmap = 213;          // slideshow
