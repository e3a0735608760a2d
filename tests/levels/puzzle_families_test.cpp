// The shapes rooms' puzzles share: a puzzle tells the room once however often it is solved, the
// pieces' checks, and presses judged against an order both ways.
#include "levels/room_kit/puzzle_families.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace BriskoGames::NolvexProject {
namespace {

// ShowHint does nothing because no test here asks for a hint; what is under test is the base's own
// handling of solving and input.
class Block final : public PuzzleComponent {
 public:
  void ShowHint() override {}
};

TEST(PuzzleFamilies, APuzzleTellsTheRoomOnceHoweverOftenItIsSolved) {
  Block block;
  std::vector<std::string> told;
  // Two listeners write to one list, so the comparison below checks their order as well as that
  // both were called.
  block.AddOnSolved([&told] { told.push_back("room"); });
  block.AddOnSolved([&told] { told.push_back("lines"); });
  EXPECT_TRUE(block.TakesInput());
  block.SetSolved(false);
  EXPECT_TRUE(told.empty());
  block.SetSolved(true);
  EXPECT_EQ(told, (std::vector<std::string>{"room", "lines"}));
  EXPECT_FALSE(block.TakesInput());
  block.SetSolved(true);  // the hint's last step lands after the player's
  // Unsolving must not arm the listeners again: if it did, the next solve would raise the count
  // from 2 to 4.
  block.SetSolved(false);
  block.SetSolved(true);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_TRUE(block.Solved());
}

TEST(PuzzleFamilies, APuzzleTakesNoInputWhileDisabledOrBusy) {
  Block block;
  // Each flag is raised alone and lowered again, so each has to block input by itself.
  bool* flags[] = {&block.disabled, &block.solving, &block.interacting};
  for (bool* flag : flags) {
    *flag = true;
    EXPECT_FALSE(block.TakesInput());
    *flag = false;
  }
  EXPECT_TRUE(block.TakesInput());
}

struct Piece final : RequiredStatePiece {
  int current = 0, required = 0;
  bool Valid() const override { return current == required; }
};

TEST(PuzzleFamilies, PiecesAreSolvedWhenAllAreValidAndTheHintStepsTheFirstWrongOne) {
  std::vector<std::unique_ptr<Piece>> pieces;
  EXPECT_FALSE(AllValid(pieces)) << "no pieces, no solution";
  // With every current at 0, the middle piece starts valid. The first wrong index is therefore 0,
  // then 2 once piece 0 is set, which shows that valid pieces are skipped.
  for (int required : {1, 0, 2}) {
    auto piece = std::make_unique<Piece>();
    piece->required = required;
    pieces.push_back(std::move(piece));
  }
  EXPECT_FALSE(AllValid(pieces));
  EXPECT_EQ(FirstWrong(pieces), 0u);
  pieces[0]->current = 1;
  EXPECT_EQ(FirstWrong(pieces), 2u);
  pieces[2]->current = 2;
  EXPECT_TRUE(AllValid(pieces));
  EXPECT_EQ(FirstWrong(pieces), std::nullopt);
}

TEST(PuzzleFamilies, PressesAreJudgedAtOnceOrWhenTheEntryIsFull) {
  using V = PressOrder::Verdict;
  // Each press has the verdict at the same index, judged against the order 3, 1, 2.
  struct Case {
    const char* name;
    PressOrder::Judge judge;
    std::vector<int> presses;
    std::vector<V> verdicts;
  };
  // After 3, a press of 2 is wrong at once, but when judged full it stays Going until the third
  // press. Either verdict starts a new entry, so 1, 1, 1 fails and the following 3, 1, 2 is right.
  const std::vector<Case> cases = {
      {"right at once", PressOrder::Judge::AtOnce, {3, 1, 2}, {V::Going, V::Going, V::Right}},
      {"wrong at once, then again from the start",
       PressOrder::Judge::AtOnce,
       {3, 2, 3, 1, 2},
       {V::Going, V::Wrong, V::Going, V::Going, V::Right}},
      {"wrong only when full", PressOrder::Judge::WhenFull, {3, 2, 1}, {V::Going, V::Going, V::Wrong}},
      {"full and right", PressOrder::Judge::WhenFull, {3, 1, 2}, {V::Going, V::Going, V::Right}},
      {"a new entry after a verdict",
       PressOrder::Judge::WhenFull,
       {1, 1, 1, 3, 1, 2},
       {V::Going, V::Going, V::Wrong, V::Going, V::Going, V::Right}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PressOrder order({3, 1, 2}, c.judge);
    std::vector<V> verdicts;
    for (int id : c.presses) verdicts.push_back(order.Press(id));
    EXPECT_EQ(verdicts, c.verdicts);
    // Every case ends on Right or Wrong, and both must leave the entry empty.
    EXPECT_EQ(order.Entered(), 0u);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
