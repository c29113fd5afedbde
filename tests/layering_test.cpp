// Lumivex: the folders of src/ include one another only downwards, and the
// files of a folder include one another without a circle, downwards where
// the folder's files have an order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace lumivex {
namespace {

namespace fs = std::filesystem;

// A folder may include from the folders of lower layers only: lumivex-render's
// front end (cli) stands on the driver's version, world and report; the
// driver runs the scene language and the renderer; both stand on the scene model (the
// scene state, its lights and surfaces), and the renderer also on the sphere
// index; those rest on the shapes and images, which rest on the platform, and
// everything on the number model. Folders of one layer do not include each
// other. The browser module (web) is an entry beside main.
const std::map<std::string, int> Layer = {
    {"main", 8},  {"web", 8},   {"cli", 7},      {"driver", 6}, {"scene", 5},    {"render", 5},
    {"world", 4}, {"index", 4}, {"geometry", 3}, {"image", 3},  {"platform", 2}, {"numeric", 1},
};

// Within these folders a file may include only the files of lower ranks
// (a file's own header aside); every file of the folder has a rank.
const std::map<std::string, std::map<std::string, int>> FileRank = {
    // the facade routes to the grid and the hierarchy, which share the pre-test and the bounds
    {"index",
     {{"bounds", 1},
      {"sphere_pretest", 2},
      {"sphere_certain_hit", 2},
      {"sphere_grid", 3},
      {"sphere_hierarchy", 3},
      {"accelerated_objects", 4}}},
    // the scanner below the look-ahead and the actions, the parser's driver and its grammar above
    {"scene",
     {{"tokens", 1},
      {"scene_error", 1},
      {"scanner", 2},
      {"scan_ahead", 3},
      {"scene_actions", 3},
      {"parser", 4},
      {"grammar", 5}}},
    // the pixel loop traces through the camera and the tracer; the pipeline runs it; the renderer all
    {"render", {{"camera", 1}, {"tracer", 1}, {"pixel_loop", 2}, {"line_pipeline", 3}, {"renderer", 4}}},
    {"numeric",
     {{"soft_extended", 1},
      {"real", 2},
      {"two_over_pi", 1},
      {"extended_precision", 1},
      {"correct_math", 3},
      {"host_math", 4}}},
    {"world", {{"surface", 1}, {"light", 2}, {"scene_state", 3}}},
};

/// The folder a source file belongs to; src/main.cpp is "main".
std::string FolderOf(const fs::path& file, const fs::path& src) {
  const fs::path relative = fs::relative(file, src);
  return relative.has_parent_path() ? relative.begin()->string() : "main";
}

/// The part of the folder a file belongs to: x.h, x.cpp and x_windows.cpp are x.
std::string UnitOf(const std::string& file_name) {
  std::string unit = fs::path(file_name).stem().string();
  // A host's own form of a file (x_windows.cpp, x_emscripten.cpp, x_soft.cpp) is the same unit.
  for (const std::string host : {"_windows", "_emscripten", "_soft"})
    if (unit.size() > host.size() && unit.ends_with(host)) unit.resize(unit.size() - host.size());
  return unit;
}

struct Include {
  std::string fromFolder, fromFile, toFolder, toFile;
};

std::vector<Include> IncludesOfSrc() {
  const fs::path src = fs::path(LUMIVEX_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/([a-z_0-9]+\.[a-z]+)\")");
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, match, include))
        includes.push_back({FolderOf(entry.path(), src), entry.path().filename().string(), match[1], match[2]});
  }
  return includes;
}

TEST(LayeringTest, IncludesPointDownTheLayers) {
  std::set<std::string> upward;
  int edges = 0;
  for (const Include& i : IncludesOfSrc()) {
    ASSERT_TRUE(Layer.count(i.fromFolder)) << "a folder with no layer: " << i.fromFolder;
    if (i.toFolder == i.fromFolder) continue;
    ++edges;
    ASSERT_TRUE(Layer.count(i.toFolder)) << i.fromFolder << "/" << i.fromFile << " includes from " << i.toFolder;
    if (Layer.at(i.toFolder) >= Layer.at(i.fromFolder))
      upward.insert(i.fromFolder + "/" + i.fromFile + " -> " + i.toFolder);
  }
  EXPECT_GT(edges, 10) << "no includes read from src/";
  std::string list;
  for (const std::string& edge : upward) list += "\n  " + edge;
  EXPECT_TRUE(upward.empty()) << "includes that do not point down:" << list;
}

TEST(LayeringTest, FilesOfAFolderIncludeEachOtherDownwards) {
  std::set<std::string> upward;
  for (const Include& i : IncludesOfSrc()) {
    if (i.toFolder != i.fromFolder || !FileRank.count(i.fromFolder)) continue;
    const auto& rank = FileRank.at(i.fromFolder);
    const std::string from = UnitOf(i.fromFile), to = UnitOf(i.toFile);
    ASSERT_TRUE(rank.count(from)) << i.fromFolder << "/" << i.fromFile << " has no rank in its folder";
    ASSERT_TRUE(rank.count(to)) << i.fromFolder << "/" << i.toFile << " has no rank in its folder";
    if (from != to && rank.at(to) >= rank.at(from)) upward.insert(i.fromFolder + "/" + i.fromFile + " -> " + i.toFile);
  }
  std::string list;
  for (const std::string& edge : upward) list += "\n  " + edge;
  EXPECT_TRUE(upward.empty()) << "includes within a folder that do not point down:" << list;
}

TEST(LayeringTest, NoFolderIncludesInACircle) {
  // The files of each folder, a unit for each x.h and x.cpp, and the units each includes.
  std::map<std::string, std::map<std::string, std::set<std::string>>> graph;
  for (const Include& i : IncludesOfSrc()) {
    if (i.toFolder != i.fromFolder) continue;
    const std::string from = UnitOf(i.fromFile), to = UnitOf(i.toFile);
    if (from != to) graph[i.fromFolder][from].insert(to);
  }
  ASSERT_FALSE(graph.empty()) << "no includes within a folder read from src/";
  for (const auto& [folder, edges] : graph) {
    std::map<std::string, int> state;  // 1 on the path being walked, 2 done
    std::vector<std::string> path;
    std::string circle;
    const std::function<void(const std::string&)> walk = [&](const std::string& unit) {
      state[unit] = 1;
      path.push_back(unit);
      if (edges.count(unit))
        for (const std::string& next : edges.at(unit)) {
          if (!circle.empty()) break;
          if (state[next] == 1) {
            for (const std::string& u : path) circle += u + " -> ";
            circle += next;
          } else if (state[next] == 0) {
            walk(next);
          }
        }
      path.pop_back();
      state[unit] = 2;
    };
    for (const auto& [unit, unused] : edges)
      if (state[unit] == 0 && circle.empty()) walk(unit);
    EXPECT_TRUE(circle.empty()) << "a circle of includes in src/" << folder << ": " << circle;
  }
}

}  // namespace
}  // namespace lumivex
