// Lumivex: the folders of src/ include one another only downwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace lumivex {
namespace {

namespace fs = std::filesystem;

// A folder may include from the folders of lower layers only: the driver runs
// the scene language and the renderer; both stand on the scene model (the
// scene state, its lights and surfaces), and the renderer also on the sphere
// index; those rest on the shapes and images, which rest on the platform, and
// everything on the number model. Folders of one layer do not include each
// other. The browser module (web) is an entry beside main.
const std::map<std::string, int> Layer = {
    {"main", 7},  {"web", 7},      {"driver", 6},   {"scene", 5}, {"render", 5},   {"world", 4},
    {"index", 4}, {"geometry", 3}, {"image", 3}, {"platform", 2}, {"numeric", 1},
};

/// The folder a source file belongs to; src/main.cpp is "main".
std::string FolderOf(const fs::path& file, const fs::path& src) {
  const fs::path relative = fs::relative(file, src);
  return relative.has_parent_path() ? relative.begin()->string() : "main";
}

TEST(LayeringTest, IncludesPointDownTheLayers) {
  const fs::path src = fs::path(LUMIVEX_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
  std::set<std::string> upward;
  int edges = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string from = FolderOf(entry.path(), src);
    ASSERT_TRUE(Layer.count(from)) << "a folder with no layer: " << from;
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_search(line, match, include)) continue;
      const std::string to = match[1];
      if (to == from) continue;
      ++edges;
      ASSERT_TRUE(Layer.count(to)) << entry.path() << " includes from " << to;
      if (Layer.at(to) >= Layer.at(from))
        upward.insert(fs::relative(entry.path(), src).string() + " -> " + to);
    }
  }
  EXPECT_GT(edges, 10) << "no includes read from " << src;
  std::string list;
  for (const std::string& edge : upward) list += "\n  " + edge;
  EXPECT_TRUE(upward.empty()) << "includes that do not point down:" << list;
}

}  // namespace
}  // namespace lumivex
