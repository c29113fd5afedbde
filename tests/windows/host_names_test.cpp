// Lumivex tests on Windows: "\", "/" and ":" as directory separators, the
// drive-relative form "c:name", and Windows errors as the POSIX errno values.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_support.h"

namespace lumivex {
namespace {

using testing::Banner;
using testing::RunLumivex;
using testing::TempDir;

// Checks that a scene or output file named with any Windows separator ends up in the same folder,
// both through the whole program and through InputFile, OutputFile and SameFile directly. The
// scene is tiny, so each spelling can be rendered and its image compared byte for byte with one
// made from a plain name.
const char* const Scene =
    "viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 resolution 4 3 background 0.6 0.4 0.2 }\n"
    "surface { 0.8 0.3 0.2 0.05 0.02 0.01 0.4 0.4 0.4 40 }\n"
    "light { 10 10 -10 0.05 0.05 0.05 }\n"
    "sphere { 0 0 0 1 }\n";

TEST(WindowsNamesTest, EverySeparatorReachesTheSameFolder) {
  TempDir dir;
  dir.Write("plain.scn", Scene);
  ASSERT_EQ(RunLumivex(dir.Path(), {"plain.scn", "-s"}).Status, 0);
  const std::string picture = dir.Read("plain.tga");
  // The 18-byte header plus 4 x 3 pixels of 3 bytes each, 54 bytes in all.
  ASSERT_EQ(picture.size(), 18u + 4 * 3 * 3);
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/plain.scn", Scene);
  // Without a separator after the colon the name is relative to the current directory on that
  // drive, which is the one the child is started in.
  const std::string drive = dir.Path().substr(0, 2);  // the temporary folder's, as "c:"
  for (const std::string& name :
       std::vector<std::string>{"sub\\plain.scn", "sub:plain.scn", "sub/plain.scn", drive + "sub\\plain.scn"}) {
    // The previous round's image would otherwise satisfy the comparison even if this run wrote
    // nothing.
    std::filesystem::remove(dir.File("sub/plain.tga"));
    const auto result = RunLumivex(dir.Path(), {name, "-s"});
    EXPECT_EQ(result.Status, 0) << name;
    EXPECT_EQ(result.Output.substr(0, Banner().size()), Banner()) << name;
    EXPECT_NE(result.Output.find("Succesfully parsed input file " + name + "\n"), std::string::npos) << name;
    EXPECT_EQ(dir.Read("sub/plain.tga"), picture) << name;
    EXPECT_EQ(result.Output.find('\r'), std::string::npos) << name << ": no CR on standard output";
  }
}

TEST(WindowsNamesTest, CreateGivesTheErrnoOfAPosixHost) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  OutputFile file;
  EXPECT_EQ(file.Create(dir.File("missing\\out")), ENOENT);
  EXPECT_EQ(file.Create(dir.File("missing:out")), ENOENT);
  EXPECT_EQ(file.Create(dir.File("sub")), EISDIR);
  // To Windows itself this spelling names a stream called "out" attached to "sub"; the read at the
  // end shows that an ordinary file inside the folder was written.
  EXPECT_EQ(file.Create(dir.File("sub:out")), 0);
  EXPECT_TRUE(file.Write("x", 1));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(dir.Read("sub/out"), "x");
}

TEST(WindowsNamesTest, ScenesAreReadThroughEverySeparator) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/in", "ab");
  InputFile file;
  ASSERT_TRUE(file.Open(dir.File("sub:in")));
  EXPECT_EQ(file.Get(), 'a');
  EXPECT_EQ(file.Get(), 'b');
  // The end of the file gives -1, a value apart from the bytes read before it.
  EXPECT_EQ(file.Get(), -1);
  EXPECT_FALSE(file.Open(dir.File("sub")));  // a folder is no scene
  EXPECT_TRUE(SameFile(dir.File("sub:in"), dir.File("sub\\in")));
}

}  // namespace
}  // namespace lumivex
