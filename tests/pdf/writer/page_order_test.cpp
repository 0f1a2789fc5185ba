#include "pdf/writer/page_order.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using pagora::detail::PageOrder;

// Every entry read by position and through InOrder, against a plain vector given the same
// insertions.
void ExpectSame(PageOrder& order, const std::vector<std::size_t>& want, const std::string& why) {
    ASSERT_EQ(order.size(), want.size()) << why;
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(order[i], want[i]) << why << " position " << i;
    const auto flat = order.InOrder();
    ASSERT_EQ(std::vector<std::size_t>(flat.begin(), flat.end()), want) << why;
}

// Insertion patterns that move the gap every way: at the front, at the end, at one place in the
// middle, walking forward and back, and at random, each long enough to grow the room several
// times; reads in between move the gap to the end and back again.
TEST(PageOrder, FollowsAVectorUnderEveryPatternOfInsertion) {
    struct Case {
        const char* name;
        std::function<std::size_t(std::size_t count, std::mt19937& random)> position;
    };
    const Case cases[] = {
        {"front", [](std::size_t, std::mt19937&) { return std::size_t{0}; }},
        {"end", [](std::size_t count, std::mt19937&) { return count; }},
        {"middle", [](std::size_t count, std::mt19937&) { return count / 2; }},
        {"second",
         [](std::size_t count, std::mt19937&) { return count == 0 ? 0 : std::size_t{1}; }},
        {"walk back and forth",
         [](std::size_t count, std::mt19937&) { return count % 7 < 4 ? count : count / 3; }},
        {"random",
         [](std::size_t count, std::mt19937& random) {
             return std::uniform_int_distribution<std::size_t>(0, count)(random);
         }},
    };
    for (const Case& c : cases) {
        std::mt19937 random(47);
        PageOrder order;
        std::vector<std::size_t> want;
        EXPECT_TRUE(order.empty());
        for (std::size_t value = 0; value < 300; ++value) {
            const std::size_t position = c.position(want.size(), random);
            order.insert(position, value);
            want.insert(want.begin() + static_cast<std::ptrdiff_t>(position), value);
            if (value % 37 == 0) ExpectSame(order, want, c.name);
        }
        ExpectSame(order, want, c.name);
    }
}

// Entries are changed in place by position wherever the gap stands, as swapping pages does.
TEST(PageOrder, EntriesChangeInPlaceOnEitherSideOfTheGap) {
    PageOrder order;
    for (std::size_t value = 0; value < 40; ++value)
        order.insert(value % 2 == 0 ? 0 : order.size(), value);
    std::vector<std::size_t> want(order.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        want[i] = order[i];
    order.insert(20, 99); // the gap now stands in the middle
    want.insert(want.begin() + 20, 99);
    std::swap(order[3], order[35]);
    std::swap(want[3], want[35]);
    ExpectSame(order, want, "swapped");
}

} // namespace
