/*
 * Checks StateStore, which keeps at most one value per type. manage stores a value only if none of
 * its type is present yet and reports whether it did. try_get returns a pointer to the stored
 * value, or null when there is none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/state.hpp"

namespace {

struct Counter {
  int value;
};
struct MoveOnly {
  std::unique_ptr<int> p;
};

TEST(StateStore, FirstValueOfATypeWins) {
  dovra::shell::StateStore store;
  EXPECT_EQ(store.try_get<Counter>(), nullptr);
  EXPECT_TRUE(store.manage(Counter{1}));
  // A second value of the same type is refused and the first one stays.
  EXPECT_FALSE(store.manage(Counter{2}));
  ASSERT_NE(store.try_get<Counter>(), nullptr);
  EXPECT_EQ(store.try_get<Counter>()->value, 1);

  // Keyed by type: another type is stored beside it; move-only values work.
  EXPECT_TRUE(store.manage(std::string("text")));
  EXPECT_TRUE(store.manage(MoveOnly{std::make_unique<int>(7)}));
  EXPECT_EQ(*store.try_get<std::string>(), "text");
  EXPECT_EQ(*store.try_get<MoveOnly>()->p, 7);
  EXPECT_EQ(store.try_get<Counter>()->value, 1);
}

TEST(StateStore, ConcurrentManageKeepsExactlyOne) {
  dovra::shell::StateStore store;
  std::vector<std::thread> threads;
  std::vector<int> won(8, 0);
  // Eight threads race to store a Counter holding their own index, and exactly one of them must
  // succeed.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { won[i] = store.manage(Counter{i}) ? 1 : 0; });
  for (auto& t : threads) t.join();
  int winners = 0, winner = -1;
  for (int i = 0; i < 8; ++i) {
    winners += won[i];
    if (won[i]) winner = i;
  }
  EXPECT_EQ(winners, 1);
  // The stored value must be the index of the one thread that reported success.
  EXPECT_EQ(store.try_get<Counter>()->value, winner);
}

}  // namespace
