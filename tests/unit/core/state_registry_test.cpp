/*
 * Tests StateRegistry, which keeps one value per type, added with manage and found with get or
 * try_get. get ends the process for a type never registered, while try_get returns null. The tests
 * also check that registering a type twice is fatal, that values keep their address as more types
 * arrive, and that lookups from other threads see the same value.
 */
#include "platform/core/state_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace murravine::platform {
namespace {

struct Counter {
  int value = 0;
};
struct Named {
  std::string text;
};

TEST(StateRegistry, FindsEachValueByItsType) {
  StateRegistry registry;
  registry.manage(Counter{41});
  registry.manage(Named{"pending"});
  // get returns a reference to the stored value, so the increment changes what the next lookup
  // sees.
  registry.get<Counter>().value++;
  EXPECT_EQ(registry.get<Counter>().value, 42);
  EXPECT_EQ(registry.get<Named>().text, "pending");
  EXPECT_EQ(registry.size(), 2u);
}

TEST(StateRegistry, OptionalLookupOfAnUnregisteredTypeIsNull) {
  StateRegistry registry;
  registry.manage(Counter{});
  EXPECT_EQ(registry.try_get<Named>(), nullptr);
  EXPECT_NE(registry.try_get<Counter>(), nullptr);
}

// Each N is a distinct type, so the 64 instantiations below add 64 separate entries.
template <int N>
struct Slot {
  int n = N;
};

TEST(StateRegistry, ValuesKeepTheirAddressWhileMoreTypesArrive) {
  StateRegistry registry;
  registry.manage(Counter{1});
  Counter* first = &registry.get<Counter>();
  // Enough types to make the table grow several times.
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (registry.manage(Slot<I>{}), ...);
  }(std::make_integer_sequence<int, 64>{});
  // Counter's address is unchanged after 64 more types were added.
  EXPECT_EQ(first, &registry.get<Counter>());
  EXPECT_EQ(registry.get<Slot<63>>().n, 63);
}

TEST(StateRegistryDeathTest, LookingUpAnUnregisteredTypeEndsTheProcess) {
  StateRegistry registry;
  // The message names the type in full; the .* allows any text between the namespace and Counter.
  EXPECT_DEATH(registry.get<Counter>(), "state not managed for type 'murravine::platform::.*Counter'");
}

TEST(StateRegistryDeathTest, RegisteringATypeTwiceEndsTheProcess) {
  StateRegistry registry;
  registry.manage(Counter{});
  // A second manage of the same type is fatal, even with an equal value.
  EXPECT_DEATH(registry.manage(Counter{}), "is already managed");
}

TEST(StateRegistry, LookupsFromManyThreadsSeeTheSameValue) {
  StateRegistry registry;
  registry.manage(Counter{7});
  std::vector<std::thread> threads;
  std::vector<Counter*> seen(8);
  // Each thread writes only its own element, so no lock is needed.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &registry.get<Counter>(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, &registry.get<Counter>());
}

}  // namespace
}  // namespace murravine::platform
