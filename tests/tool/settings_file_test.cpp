// Settings files through the module's own save and load: --save-settings,
// --settings, `show`, and the panel's result stored.
#include <gtest/gtest.h>

#include <fstream>

#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tests/tool/tool_harness.h"

namespace qor::tool::testing {
namespace {

// The module's own save of `settings`, for comparing files with.
std::string moduleRecord(const filter::FilterInstance& settings) {
    standin::LoadedModule module(standin::moduleBesideExecutable());
    standin::FilterServer server(module);
    standin::FilterInstanceHandle instance = server.create();
    *static_cast<filter::FilterInstance*>(instance.get()) = settings;
    const standin::SettingsBytes record = instance.save();
    return std::string(record.begin(), record.end());
}

TEST(SettingsFile, SavedRecordIsTheModulesOwnAndReloadsToTheSameSettings) {
    ScratchDir dir;
    // A record keeps the user's kernel beside a preset: the kernel is given
    // first, the preset over the reloaded record.
    const ToolRun kernel =
        runTool({"--matrix", "1 2 3 4 5 6 7 8 -0.5", "--divisor", "3", "--save-settings", "k.qor"}, dir.path());
    ASSERT_EQ(kernel.status, 0) << kernel.err;
    const ToolRun save =
        runTool({"--settings", "k.qor", "--effect", "ver.edges", "--save-settings", "s.qor"}, dir.path());
    ASSERT_EQ(save.status, 0) << save.err;
    filter::FilterInstance expected = filter::kDefaultInstance;
    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, -0.5};
    std::copy(m, m + 9, expected.coefficients);
    expected.divisor = 3;
    expected.effect = 5;
    const std::string bytes = fileBytes(dir / "s.qor");
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes, moduleRecord(expected));

    // Reloaded, the record gives the same effect and the same frame.
    const Image source = randomToolImage(15, 12, 61);
    writeFixture(dir / "in.png", source);
    const ToolRun run = runTool({"in.png", "-o", "out.png", "--settings", "s.qor"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(samePixels(readBack(dir / "out.png"), moduleResult(source, withEffect(5))));
    // And the user's kernel it holds applies once the effect is the matrix.
    const ToolRun matrix = runTool({"in.png", "-o", "m.png", "--settings", "s.qor", "--effect", "matrix"}, dir.path());
    ASSERT_EQ(matrix.status, 0) << matrix.err;
    expected.effect = 0;
    EXPECT_TRUE(samePixels(readBack(dir / "m.png"), moduleResult(source, expected)));
}

TEST(SettingsFile, ShowTellsTheElevenFieldsAsTheModuleLoadsThem) {
    ScratchDir dir;
    std::string record = "0.5 12 1 -2 3 4e-06 5 6 7 8 9";
    record.resize(128, '\0');
    std::ofstream(dir / "r.qor", std::ios::binary) << record;
    const ToolRun run = runTool({"show", "r.qor"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "divisor:        0.5\n"
              "effect:         12 All Edges (an index outside 0..9 selects All Edges)\n"
              "coefficient 0:  1  (row 0, column 0)\n"
              "coefficient 1:  -2  (row 0, column 1)\n"
              "coefficient 2:  3  (row 0, column 2)\n"
              "coefficient 3:  4e-06  (row 1, column 0)\n"
              "coefficient 4:  5  (row 1, column 1)\n"
              "coefficient 5:  6  (row 1, column 2)\n"
              "coefficient 6:  7  (row 2, column 0)\n"
              "coefficient 7:  8  (row 2, column 1)\n"
              "coefficient 8:  9  (row 2, column 2)\n");
}

TEST(SettingsFile, ThePanelsAcceptedSettingsAreStored) {
    ScratchDir dir;
    const ToolRun run =
        runTool({"--panel", "--save-settings", "p.qor"}, dir.path(), "1 matrix\n2 1 0 0\n3 0 1 0\n5 0\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    filter::FilterInstance expected = filter::kDefaultInstance;
    expected.coefficients[0] = 1;
    expected.coefficients[4] = 1;
    expected.divisor = 1;  // the module's panel stores an accepted 0 as 1
    EXPECT_EQ(fileBytes(dir / "p.qor"), moduleRecord(expected));

    // A dropped panel stores nothing, and an older record stays as it was.
    std::ofstream(dir / "d.qor") << "older";
    ASSERT_EQ(runTool({"--effect", "darken", "--panel", "--save-settings", "d.qor"}, dir.path(), "1 median\ncancel\n")
                  .status,
              0);
    EXPECT_EQ(fileBytes(dir / "d.qor"), "older");
}

}  // namespace
}  // namespace qor::tool::testing
