// tunnel_points_test.cpp -- the tunnel's geometry and texture coordinates: the mouth
// ring, the narrowing towards the far end, the repeated rows and the streaming t.
#include <gtest/gtest.h>

#include <cmath>

#include "show/tunnel_scene.h"

namespace {

// Centre of depth ring j: the mean of its 12 distinct points (rows 0 to 11 go once round).
TunnelPoint RingCentre(const TunnelPoints& p, int j) {
  // Each coordinate is divided by 12 as it is added, so the sum is the mean; rows 12 to 15 repeat
  // rows 0 to 3 and are left out so that those four points are not counted twice.
  TunnelPoint c{0, 0, 0};
  for (int r = 0; r < 12; ++r) {
    c.x += p[r][j].x / 12.0f;
    c.y += p[r][j].y / 12.0f;
    c.z += p[r][j].z / 12.0f;
  }
  return c;
}

TEST(TunnelPoints, MouthAtTimeZeroIsACircleOfRadiusThreeAroundTheRaisedAxis) {
  TunnelPoints points{};
  FillTunnelPoints(0.0f, points);
  for (int r = 0; r < kTunnelAngleSteps; ++r) {
    SCOPED_TRACE(r);
    // Row r sits at r times 30 degrees, so 12 rows make one full turn and row 12 comes back to
    // angle 0.
    const double theta = r * M_PI / 6.0;
    EXPECT_NEAR(points[r][0].x, 3.0 * std::cos(theta), 1e-5);
    EXPECT_NEAR(points[r][0].y, 0.5 + 3.0 * std::sin(theta), 1e-5);
    EXPECT_EQ(points[r][0].z, 0.0f);
  }
}

TEST(TunnelPoints, RadiusFallsByATwelfthPerStepAndDepthByTwo) {
  for (const float seconds : {0.0f, 7.3f, 180.0f}) {
    TunnelPoints points{};
    FillTunnelPoints(seconds, points);
    for (const int j : {0, 1, 10, 31}) {
      SCOPED_TRACE(::testing::Message() << "seconds " << seconds << " ring " << j);
      const TunnelPoint c = RingCentre(points, j);
      for (int r = 0; r < kTunnelAngleSteps; ++r) {
        // The radius is measured from the ring's own centre rather than the axis, because that
        // centre moves with time; ring 10, for example, must come out at 3 - 10/12, about 2.167.
        const double radius = std::hypot(points[r][j].x - c.x, points[r][j].y - c.y);
        EXPECT_NEAR(radius, 3.0 - j / 12.0, 2e-4);
        // Depth is exact, not approximate: ring 31 lies at z = -62.
        EXPECT_EQ(points[r][j].z, -2.0f * j);
      }
      // Rows 12 to 15 lie on rows 0 to 3 again.
      for (int r = 12; r < kTunnelAngleSteps; ++r) {
        EXPECT_NEAR(points[r][j].x, points[r - 12][j].x, 2e-5);
        EXPECT_NEAR(points[r][j].y, points[r - 12][j].y, 2e-5);
      }
    }
  }
}

TEST(TunnelPoints, MouthStaysCentredInXAndBobsInY) {
  for (const float seconds : {0.0f, 1.0f, 13.0f, 55.5f}) {
    SCOPED_TRACE(seconds);
    TunnelPoints points{};
    FillTunnelPoints(seconds, points);
    const TunnelPoint c = RingCentre(points, 0);
    EXPECT_NEAR(c.x, 0.0, 1e-5);
    // The centre's y follows 0.5 cos(1.8 s), which gives 0.5 at 0 s, the raised axis of the first
    // test.
    EXPECT_NEAR(c.y, 0.5 * std::cos(0.04 * 45.0 * seconds), 1e-4);
  }
}

TEST(TunnelTexture, FirstAndLastRowsAndTheStreamOverTime) {
  // s starts at -0.25 and steps by 0.25 per row, so row 15 gives -0.25 + 15 × 0.25 = 3.5.
  EXPECT_FLOAT_EQ(TunnelTexCoordS(0), -0.25f);
  EXPECT_FLOAT_EQ(TunnelTexCoordS(1), 0.0f);
  EXPECT_FLOAT_EQ(TunnelTexCoordS(15), 3.5f);
  EXPECT_FLOAT_EQ(TunnelTexCoordT(0.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(TunnelTexCoordT(0.0f, 31), 31.0f / 32.0f);
  for (const float seconds : {0.5f, 2.0f, 130.0f}) {
    SCOPED_TRACE(seconds);
    // Ring 0's t grows by 1.1875 per second, so the tolerance is scaled with the time; rings stay
    // 1/32 apart in t whatever the time.
    EXPECT_NEAR(TunnelTexCoordT(seconds, 0), 1.1875 * seconds, 1e-4 * seconds);
    EXPECT_NEAR(TunnelTexCoordT(seconds, 31) - TunnelTexCoordT(seconds, 0), 31.0 / 32.0, 1e-4);
  }
}

}  // namespace
