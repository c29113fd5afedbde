// Lumivex fuzzing: one in-process run of the program in a scratch directory,
// and the check that it ended the way the program's messages say it may.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace lumivex::fuzzing {

/// The scene file every run reads; its image file is SceneImage.
inline constexpr const char* SceneName = "scene.scn";
inline constexpr const char* SceneImage = "scene.tga";

/// What one run left behind.
struct Outcome {
  int Status = -1;
  std::string Output;  ///< the console text
  bool ImageExists = false;
  std::string Image;  ///< the bytes of the image file
};

/// Makes the fresh scratch directory the runs take place in (removed at
/// exit). Call once, from LLVMFuzzerInitialize.
void MakeScratchDirectory();

/// Runs `step` in the scratch directory, with the image of the run before
/// removed, and adds the image it left to what the step put in the outcome.
Outcome InScratch(const std::function<void(Outcome&)>& step);

/// In the scratch directory: writes the scene file, removes the image of
/// the run before, runs the program with the arguments and collects what
/// it left.
Outcome RunScene(const std::string& scene, const std::vector<std::string>& arguments, const RenderOptions& options);

/// Stops the process with a report on standard error, so that libFuzzer
/// keeps the input that led here.
[[noreturn]] void Fail(const std::string& what, const Outcome& outcome, const std::string& scene);

/// Fails unless the run ended in one of the program's documented ways: a
/// finished picture of the size in its header with the final report; one
/// scanner or parser error line (and at most an image header); a viewpoint
/// error after the parse (at most the header); an overflow in line N (the
/// header and N lines); or run-time error 103 with no image file.
/// A non-zero `width` also fixes the size an image header must give.
void CheckDocumentedEnd(const Outcome& outcome, const std::string& scene, std::uint16_t width, std::uint16_t height);

/// Fails unless the two runs gave the same status, console text and image bytes.
void CheckSameEnd(const Outcome& reference, const Outcome& fast, const std::string& scene);

/// The five banner lines and the parser's success line of SceneName.
std::string Banner();
std::string ParsedLine();

}  // namespace lumivex::fuzzing
