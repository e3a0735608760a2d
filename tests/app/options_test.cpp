/*
 * Checks how a command line and an environment lookup become an options record or an error text.
 * The tests go through a small wrapper that hands the parser a made-up environment, so the results
 * do not depend on the variables of the machine they run on. They cover the defaults, the choice
 * of data directory, both ways of writing a value, the exact wording of refusals and the usage
 * text. No engine or scene is needed, and the tests share no state.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <map>

namespace BriskoGames::NolvexProject {
namespace {

// The returned function holds its own copy of the map, so it stays valid after the argument is
// gone. An absent name gives an empty string, which makes an unset variable and one set to nothing
// look the same to the parser.
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> values) {
  return [values](const char* name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

ParsedOptions Parse(std::vector<std::string_view> args,
                    EnvironmentLookup env = FakeEnvironment({{"HOME", "/home/p"}})) {
  return ParseOptions(args, env);
}

TEST(Options, DefaultsWithoutArguments) {
  ParsedOptions p = Parse({});
  ASSERT_TRUE(p.Ok()) << p.error;
  const Options& o = p.options;
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.dev);
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.seed.has_value());
  // Zero means "not given" for both the time step and the frame count. It cannot be mistaken for a
  // user's choice, because an explicit 0 is refused for either option.
  EXPECT_EQ(o.fixedDt, 0);
  EXPECT_EQ(o.frames, 0);
  EXPECT_TRUE(o.screenshot.empty());
  EXPECT_TRUE(o.script.empty());
  EXPECT_EQ(o.dataDir, "/home/p/.local/share/nolvex");
  EXPECT_EQ(o.assetDir, NOLVEX_ASSET_DIR);
}

// An absolute XDG_DATA_HOME wins and gets the game's folder appended: /xdg becomes /xdg/nolvex. An
// empty or relative one is ignored in favour of the path under HOME.
TEST(Options, DataDirFollowsXdgDataHome) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* expected;
  };
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/p"}}, "/xdg/nolvex"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.local/share/nolvex"},
      {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/p"}}, "/home/p/.local/share/nolvex"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse({}, FakeEnvironment(c.env));
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.options.dataDir, c.expected);
  }
  // A directory given on the command line beats the environment and is used exactly as written,
  // with no folder appended.
  ParsedOptions given = Parse({"--data-dir", "/saves"}, FakeEnvironment({{"XDG_DATA_HOME", "/xdg"}}));
  EXPECT_EQ(given.options.dataDir, "/saves");
}

TEST(Options, EveryOptionInBothSpellings) {
  for (bool inlineValues : {false, true}) {
    std::vector<std::string> owned = {
        "--headless", "--dev",   "--seed",       "42",       "--fixed-dt", "0.02",
        "--frames",   "10",      "--screenshot", "shot.png", "--script",   "s.txt",
        "--data-dir", "d",       "--assets",     "a",        "--scene",    "scenes/demo.json",
        "--size",     "720x1600"};
    if (inlineValues) {
      owned = {"--headless",     "--dev",
               "--seed=42",      "--fixed-dt=0.02",
               "--frames=10",    "--screenshot=shot.png",
               "--script=s.txt", "--data-dir=d",
               "--assets=a",     "--scene=scenes/demo.json",
               "--size=720x1600"};
    }
    // These views point into the strings of owned, so they are made only after the list has its
    // final contents, and owned must not change while args is in use.
    std::vector<std::string_view> args(owned.begin(), owned.end());
    ParsedOptions p = Parse(args);
    ASSERT_TRUE(p.Ok()) << p.error;
    const Options& o = p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.dev);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_FLOAT_EQ(o.fixedDt, 0.02f);
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.assetDir, "a");
    EXPECT_EQ(o.scene, "scenes/demo.json");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1600);
  }
  EXPECT_EQ(Parse({}).options.scene, "scenes/main.json");
  EXPECT_TRUE(Parse({"--help"}).options.help);
  // This is 2^64 - 1, the largest seed that fits. The table of refusals below tries the next
  // number up, so the two together pin the limit.
  EXPECT_EQ(Parse({"--seed", "18446744073709551615"}).options.seed, UINT64_MAX);
}

TEST(Options, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  // A value that starts with a dash is still taken as the option's value: "--seed -1" is refused
  // as a bad number, not as an unknown option. "nan" has its own row because every ordered
  // comparison with it is false, so a check that only looks for values that are too small or too
  // large would let it pass.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"level7"}, "unexpected argument 'level7'"},
      {{"--seed"}, "option --seed needs a value"},
      {{"--script"}, "option --script needs a value"},
      {{"--scene"}, "option --scene needs a value"},
      {{"--data-dir="}, "option --data-dir needs a value"},
      {{"--seed", "-1"}, "--seed needs a whole number from 0, not '-1'"},
      {{"--seed", "abc"}, "--seed needs a whole number from 0, not 'abc'"},
      {{"--seed", "1.5"}, "--seed needs a whole number from 0, not '1.5'"},
      {{"--seed", "18446744073709551616"}, "--seed needs a whole number from 0, not '18446744073709551616'"},
      {{"--frames", "0"}, "--frames needs a whole number from 1, not '0'"},
      {{"--frames", "-3"}, "--frames needs a whole number from 1, not '-3'"},
      {{"--frames", "10x"}, "--frames needs a whole number from 1, not '10x'"},
      {{"--fixed-dt", "0"}, "--fixed-dt needs seconds above 0 and at most 1, not '0'"},
      {{"--fixed-dt", "-0.1"}, "--fixed-dt needs seconds above 0 and at most 1, not '-0.1'"},
      {{"--fixed-dt", "nan"}, "--fixed-dt needs seconds above 0 and at most 1, not 'nan'"},
      {{"--fixed-dt", "2"}, "--fixed-dt needs seconds above 0 and at most 1, not '2'"},
      {{"--fixed-dt", "fast"}, "--fixed-dt needs seconds above 0 and at most 1, not 'fast'"},
      {{"--size", "720"}, "--size needs WIDTHxHEIGHT in pixels from 100 to 8192, not '720'"},
      {{"--size", "720x"}, "--size needs WIDTHxHEIGHT in pixels from 100 to 8192, not '720x'"},
      {{"--size", "50x1600"}, "--size needs WIDTHxHEIGHT in pixels from 100 to 8192, not '50x1600'"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--headless", "--frames"}, "option --frames needs a value"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse(c.args);
    // The whole text is compared, so rewording a message in the parser means changing its row here
    // too.
    EXPECT_EQ(p.error, c.error) << "arguments: " << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(Options, UsageNamesEveryOption) {
  std::string usage = Usage();
  // The list is kept by hand, so a new option is covered only once its name is added here.
  for (const char* name : {"--headless", "--data-dir", "--dev", "--seed", "--fixed-dt", "--frames", "--screenshot",
                           "--script", "--scene", "--assets", "--size", "--help"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
