// Lumivex: the values through which the phases of a run talk to each other.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "geometry/object_list.h"
#include "geometry/statistics.h"
#include "geometry/vector.h"
#include "image/tga_image.h"
#include "world/light.h"
#include "world/surface.h"

namespace lumivex {

enum class AntialiasMode : std::uint8_t { None = 0, Adaptive = 1, Quick = 2 };

/// The one scene of a run: filled by the command line and the parser,
/// read by the renderer. Plain data.
struct SceneState {
  SceneState() : Image(std::make_unique<TgaImage>(0, 0)) {}

  Vector From;
  Vector At;
  Vector Up;
  double Aspect = 0;
  double HalfAngle = 0;
  Vector Background;
  /// The view scales of the camera that Render built, stored back so that
  /// the scene holds its whole view once rendered; nothing in the run reads
  /// them again (the camera keeps its own).
  double HorizontalScale = 0;
  double VerticalScale = 0;
  lumivex::LightList LightList;
  lumivex::ObjectList ObjectList;
  const Surface* CurrentSurface = nullptr;
  std::unique_ptr<TgaImage> Image;
  lumivex::AntialiasMode AntialiasMode = AntialiasMode::None;
  std::string InputName;
  std::string OutputName;
  bool ShowProgress = true;
  lumivex::Statistics Statistics;

  /// Every surface made so far; shapes link to them, so they live as long as the scene.
  std::deque<Surface> Surfaces;
};

}  // namespace lumivex
