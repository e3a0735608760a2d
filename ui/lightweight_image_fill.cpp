// The filled drawing of LightweightImage: a strip grown from an edge, or a sector swept around a
// corner, an edge's centre or the centre, cut out of the sprite's quad.
#include <cmath>

#include "ui/lightweight_image.h"

namespace BriskoGames::UI {

using engine::Vec3;

namespace {

// Clamping t keeps a cut corner between the two given ones, even if rounding takes a cosine
// slightly below 0.
float Lerp01(float a, float b, float t) {
  return engine::Lerp(a, b, engine::Clamp(t, 0, 1));
}

void AddQuad(engine::MeshBuilder& mesh, const std::array<Vec3, 4>& xy, engine::Color color,
             const std::array<Vec3, 4>& uv) {
  mesh.AddQuad({xy[0], color, uv[0].xy()}, {xy[1], color, uv[1].xy()}, {xy[2], color, uv[2].xy()},
               {xy[3], color, uv[3].xy()});
}

}  // namespace

void LightweightImage::GenerateFilledSprite(engine::MeshBuilder& mesh, bool shouldPreserveAspect) const {
  mesh.Clear();
  // Clearing comes first, so an amount under 0.001 leaves an empty mesh and not the previous one.
  if (m_FillAmount < 0.001f) return;

  engine::UiEdges v = GetDrawingDimensions(shouldPreserveAspect);
  engine::UiEdges outer = engine::SpriteData::OuterUv(*activeSprite());
  float x0 = v.left, y0 = v.bottom, x1 = v.right, y1 = v.top;
  float tx0 = outer.left, ty0 = outer.bottom, tx1 = outer.right, ty1 = outer.top;

  if (m_FillMethod == FillMethod::Horizontal) {
    if (m_FillOrigin == 1) {
      // Position and texture shrink by the same fraction, so the sprite is cut and not squeezed.
      // With x from 0 to 200 and an amount of 0.25, origin 1 keeps 150 to 200 and origin 0 keeps 0
      // to 50.
      x0 = x1 - (x1 - x0) * m_FillAmount;
      tx0 = tx1 - (tx1 - tx0) * m_FillAmount;
    } else {
      x1 = x0 + (x1 - x0) * m_FillAmount;
      tx1 = tx0 + (tx1 - tx0) * m_FillAmount;
    }
  } else if (m_FillMethod == FillMethod::Vertical) {
    if (m_FillOrigin == 1) {
      y0 = y1 - (y1 - y0) * m_FillAmount;
      ty0 = ty1 - (ty1 - ty0) * m_FillAmount;
    } else {
      y1 = y0 + (y1 - y0) * m_FillAmount;
      ty1 = ty0 + (ty1 - ty0) * m_FillAmount;
    }
  }

  // The corners run bottom left, top left, top right, bottom right. All corner numbers below rely
  // on this order, in both arrays.
  s_Xy = {Vec3(x0, y0), Vec3(x0, y1), Vec3(x1, y1), Vec3(x1, y0)};
  s_Uv = {Vec3(tx0, ty0), Vec3(tx0, ty1), Vec3(tx1, ty1), Vec3(tx1, ty0)};

  const bool radial = m_FillMethod != FillMethod::Horizontal && m_FillMethod != FillMethod::Vertical;
  // Strips are already cut by now, and a full sweep is the whole rectangle, so one quad does for
  // both.
  if (m_FillAmount >= 1 || !radial) {
    AddQuad(mesh, s_Xy, color_, s_Uv);
    return;
  }

  // One part of the whole rectangle, by fractions of it: corners 0 and 1 on its left, 0 and 3
  // along its bottom.
  auto part = [&](float fx0, float fx1, float fy0, float fy1) {
    // All four corners are written each time because RadialCut() changes the arrays in place; a
    // part must not start from the cut of the one before.
    s_Xy[0].x = s_Xy[1].x = engine::Lerp(x0, x1, fx0);
    s_Xy[2].x = s_Xy[3].x = engine::Lerp(x0, x1, fx1);
    s_Xy[0].y = s_Xy[3].y = engine::Lerp(y0, y1, fy0);
    s_Xy[1].y = s_Xy[2].y = engine::Lerp(y0, y1, fy1);
    s_Uv[0].x = s_Uv[1].x = engine::Lerp(tx0, tx1, fx0);
    s_Uv[2].x = s_Uv[3].x = engine::Lerp(tx0, tx1, fx1);
    s_Uv[0].y = s_Uv[3].y = engine::Lerp(ty0, ty1, fy0);
    s_Uv[1].y = s_Uv[2].y = engine::Lerp(ty0, ty1, fy1);
  };

  if (m_FillMethod == FillMethod::Radial90) {
    // The arrays still hold the whole rectangle here, and the origin number is directly the corner
    // to sweep around.
    if (RadialCut(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, m_FillOrigin)) AddQuad(mesh, s_Xy, color_, s_Uv);
    return;
  }

  if (m_FillMethod == FillMethod::Radial180) {
    for (int side = 0; side < 2; ++side) {
      const int even = m_FillOrigin > 1 ? 1 : 0;
      if (m_FillOrigin == 0 || m_FillOrigin == 2) {
        // The halves are left and right.
        if (side == even) {
          part(0, 0.5f, 0, 1);
        } else {
          part(0.5f, 1, 0, 1);
        }
      } else if (side == even) {
        // The halves are lower and upper.
        part(0, 1, 0.5f, 1);
      } else {
        part(0, 1, 0, 0.5f);
      }
      // Each half takes half of the amount. Clockwise from the bottom with 0.75, side 0 (left)
      // gets 1.5, clamped to 1, and side 1 (right) gets 0.5.
      float value = m_FillClockwise ? m_FillAmount * 2 - side : m_FillAmount * 2 - (1 - side);
      // The corner chosen is the one both halves share at the middle of the origin edge. For
      // origin 0 that is corner 3 of the left half and corner 0 of the right.
      if (RadialCut(s_Xy, s_Uv, engine::Clamp(value, 0, 1), m_FillClockwise, (side + m_FillOrigin + 3) % 4)) {
        AddQuad(mesh, s_Xy, color_, s_Uv);
      }
    }
    return;
  }

  for (int corner = 0; corner < 4; ++corner) {
    float fx0 = corner < 2 ? 0 : 0.5f, fx1 = corner < 2 ? 0.5f : 1;
    float fy0 = (corner == 0 || corner == 3) ? 0 : 0.5f, fy1 = (corner == 0 || corner == 3) ? 0.5f : 1;
    part(fx0, fx1, fy0, fy1);
    // k is the quarter's place in the clockwise sweep. With origin 0 and an amount of 0.625, the
    // values are 2.5, 1.5, 0.5 and -0.5: two full quarters, one half swept and one left out.
    int k = (corner + m_FillOrigin) % 4;
    float value = m_FillClockwise ? m_FillAmount * 4 - k : m_FillAmount * 4 - (3 - k);
    // The corner opposite the quarter's own is the centre of the whole rectangle, for example the
    // top right of the bottom left quarter.
    if (RadialCut(s_Xy, s_Uv, engine::Clamp(value, 0, 1), m_FillClockwise, (corner + 2) % 4)) {
      AddQuad(mesh, s_Xy, color_, s_Uv);
    }
  }
}

// Returns false when nothing is left to draw. Otherwise both arrays are cut with the same angle,
// so the texture stays in place under the shape.
bool LightweightImage::RadialCut(std::array<Vec3, 4>& xy, std::array<Vec3, 4>& uv, float fill, bool invert,
                                 int corner) {
  if (fill < 0.001f) return false;
  // Neighbouring corners are mirror images of each other, so the same turning direction means the
  // opposite case at odd ones.
  if (corner & 1) invert = !invert;
  if (!invert && fill > 0.999f) return true;
  float angle = engine::Clamp(fill, 0, 1);
  // An inverted sweep starts from the other edge, so the angle of its cut is what remains of the
  // quarter turn: a fill of 0.25 cuts at 67.5 degrees.
  if (invert) angle = 1 - angle;
  angle *= 1.5707964f;
  const float cos = std::cos(angle), sin = std::sin(angle);
  CutCorners(xy, cos, sin, invert, corner);
  CutCorners(uv, cos, sin, invert, corner);
  return true;
}

// Corner `corner` is the sector's centre; the others move so that the quad covers the sector
// from where the sweep starts to the fill angle.
void LightweightImage::CutCorners(std::array<Vec3, 4>& p, float cos, float sin, bool invert, int corner) {
  const int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
  if (corner & 1) {
    if (sin > cos) {
      cos /= sin;
      sin = 1;
      if (invert) {
        p[i1].x = Lerp01(p[i0].x, p[i2].x, cos);
        p[i2].x = p[i1].x;
      }
    } else if (cos > sin) {
      sin /= cos;
      cos = 1;
      if (!invert) {
        p[i2].y = Lerp01(p[i0].y, p[i2].y, sin);
        p[i3].y = p[i2].y;
      }
    } else {
      cos = 1;
      sin = 1;
    }
    if (!invert) {
      p[i3].x = Lerp01(p[i0].x, p[i2].x, cos);
    } else {
      p[i1].y = Lerp01(p[i0].y, p[i2].y, sin);
    }
  } else {
    // The larger of the two is scaled to 1, which puts the end of the cutting ray on the
    // rectangle's edge. In a unit square around corner 0, not inverted, a fill of 0.25 gives sin /
    // cos = 0.414, and corners 1 and 2 both land on (1, 0.414), leaving a triangle.
    if (cos > sin) {
      sin /= cos;
      cos = 1;
      if (!invert) {
        p[i1].y = Lerp01(p[i0].y, p[i2].y, sin);
        p[i2].y = p[i1].y;
      }
    } else if (sin > cos) {
      cos /= sin;
      sin = 1;
      if (invert) {
        p[i2].x = Lerp01(p[i0].x, p[i2].x, cos);
        p[i3].x = p[i2].x;
      }
    } else {
      // At exactly 45 degrees the ray meets the opposite corner, so that corner stays where it is.
      cos = 1;
      sin = 1;
    }
    if (invert) {
      p[i3].y = Lerp01(p[i0].y, p[i2].y, sin);
    } else {
      p[i1].x = Lerp01(p[i0].x, p[i2].x, cos);
    }
  }
}

}  // namespace BriskoGames::UI
