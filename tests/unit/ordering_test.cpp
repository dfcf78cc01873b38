// sort_by_req: script products ordered so that each one is removed before the
// products it names, on lists built by hand.
#include "tuv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the order sort_by_req leaves behind in three ways: a table of small lists with exact
// results, random lists without cycles where each declaration must hold, and random lists that may
// hold cycles, where only the set of records is compared. Each test turns names and Decl entries
// into a Products, sorts its list in place and reads the names back. A Decl makes who name named;
// with its defaults it is a DEPEND_REQUIRES entry with both bounds 0.
struct Decl {
  std::string who;
  std::string named;
  int32_t type = DEPEND_REQUIRES;
  int32_t low = 0;
  int32_t high = 0;
};

// expected is the complete order, so a row also pins what the declarations leave open: in row 9,
// C, A, B would satisfy "C names A" too, yet only C, B, A passes.
struct OrderCase {
  std::string what;
  std::vector<std::string> input;
  std::vector<Decl> decls;
  std::vector<std::string> expected;
};

// Owns the records of one list, as Installed would.
struct Products {
  std::vector<std::unique_ptr<gui_dist_t>> records;
  // Holds plain pointers into records, which stay valid while records grows because each
  // gui_dist_t has its own heap allocation.
  gui_dist_list list;

  Products(const std::vector<std::string> &names, const std::vector<Decl> &decls) {
    std::map<std::string, gui_dist_t *> by_name;
    for (const std::string &name : names) {
      records.push_back(std::make_unique<gui_dist_t>());
      records.back()->product = name;
      by_name.emplace(name, records.back().get());
      list.push_back(records.back().get());
    }
    // Runs after all records exist, so a declaration may come from any product. who must be in
    // names, or at() throws; named is passed on as text and may be absent from the list, as "Z" is
    // in row 8.
    for (const Decl &d : decls)
      by_name.at(d.who)->add_depend(d.type, d.named, d.low, d.high);
  }

  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (const gui_dist_t *dist : list)
      out.push_back(dist->product);
    return out;
  }

  // Addresses of the list's own elements, not of the records they point to, so a caller can tell
  // exchanged contents from relinked or reallocated elements.
  std::vector<const void *> nodes() const {
    std::vector<const void *> out;
    for (const auto &entry : list)
      out.push_back(&entry);
    return out;
  }
};

TEST(SortByReq, OrderingTable) {
  const OrderCase cases[] = {
      {"1: B names A", {"A", "B"}, {{"B", "A"}}, {"B", "A"}},
      {"2: A names B", {"A", "B"}, {{"A", "B"}}, {"A", "B"}},
      {"3: chain", {"A", "B", "C"}, {{"C", "B"}, {"B", "A"}}, {"C", "B", "A"}},
      {"4: two named", {"A", "B", "C"}, {{"C", "A"}, {"C", "B"}}, {"C", "A", "B"}},
      {"5: mutual", {"A", "B"}, {{"A", "B"}, {"B", "A"}}, {"B", "A"}},
      {"6: cycle of three", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}}, {"C", "A", "B"}},
      {"7: four", {"A", "B", "C", "D"}, {{"D", "A"}, {"C", "A"}, {"B", "D"}}, {"B", "D", "C", "A"}},
      {"8: names a product not listed", {"A", "B", "C"}, {{"B", "Z"}}, {"A", "B", "C"}},
      {"9: exchange, not shift", {"A", "B", "C"}, {{"C", "A"}}, {"C", "B", "A"}},
      {"empty list", {}, {}, {}},
      {"single record", {"A"}, {}, {"A"}},
      {"single record naming itself", {"A"}, {{"A", "A"}}, {"A"}},
      {"naming itself among others", {"A", "B"}, {{"A", "A"}}, {"A", "B"}},
      {"order of entries plays no part",
       {"A", "B", "C"},
       {{"C", "B"}, {"C", "A"}},
       {"C", "A", "B"}},
      {"incompat counts like requires", {"A", "B"}, {{"B", "A", DEPEND_INCOMPAT}}, {"B", "A"}},
      {"version bounds are not consulted",
       {"A", "B"},
       {{"B", "A", DEPEND_REQUIRES, 990000, 999999}},
       {"B", "A"}},
      {"names differing in case do not match", {"A", "B"}, {{"B", "a"}}, {"A", "B"}},
      {"a prefix of a name does not match", {"ab", "b"}, {{"b", "a"}}, {"ab", "b"}},
      {"long chain reverses",
       {"A", "B", "C", "D", "E", "F"},
       {{"F", "E"}, {"E", "D"}, {"D", "C"}, {"C", "B"}, {"B", "A"}},
       {"F", "E", "D", "C", "B", "A"}},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.what);
    Products p(c.input, c.decls);
    const std::vector<const void *> nodes = p.nodes();
    sort_by_req(p.list);
    EXPECT_EQ(p.order(), c.expected);
    EXPECT_EQ(p.nodes(), nodes) << "records move between nodes; the nodes stay";
  }
}

// One-letter names in ascending order, which lets the random tests compare a sorted result
// directly with this vector. n must stay within 26 to remain in the letters; the callers use at
// most 11.
std::vector<std::string> names_of(int n) {
  std::vector<std::string> names(static_cast<size_t>(n));
  for (int k = 0; k < n; k++)
    names[static_cast<size_t>(k)] = std::string(1, static_cast<char>('A' + k));
  return names;
}

// Without cycles, every product ends up in front of each product it names.
TEST(SortByReq, AcyclicDeclarationsAreAlwaysHonoured) {
  // The fixed seed repeats the same generator sequence on each run, so a reported trial number can
  // be run again.
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 400; trial++) {
    const int n = 2 + trial % 9;
    std::vector<std::string> names = names_of(n);
    std::vector<std::string> topo = names;
    std::shuffle(topo.begin(), topo.end(), rng);
    std::vector<Decl> decls;
    std::bernoulli_distribution edge(0.4);
    // Declarations only point from an earlier to a later place in topo, so no cycle can form. The
    // list itself starts in alphabetical order, which the shuffled topo usually contradicts.
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++)
        if (edge(rng))
          decls.push_back({topo[a], topo[b]});
    std::shuffle(decls.begin(), decls.end(), rng);
    SCOPED_TRACE("trial " + std::to_string(trial));

    Products p(names, decls);
    sort_by_req(p.list);
    std::vector<std::string> got = p.order();
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    // Must stop the test on failure: the searches below rely on every name being present.
    ASSERT_EQ(sorted, names) << "neither adds nor drops a record";
    for (const Decl &d : decls) {
      auto who = std::find(got.begin(), got.end(), d.who);
      auto named = std::find(got.begin(), got.end(), d.named);
      EXPECT_LT(who, named) << d.who << " names " << d.named;
    }
  }
}

// Cycles of any shape end, and the list keeps its records.
TEST(SortByReq, CyclesEndWithTheSameRecords) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; trial++) {
    const int n = 2 + trial % 10;
    std::vector<std::string> names = names_of(n);
    std::vector<Decl> decls;
    // The last trials make every product name every other one.
    std::bernoulli_distribution edge(trial >= 180 ? 1.0 : 0.5);
    for (const std::string &who : names)
      for (const std::string &named : names)
        if (who != named && edge(rng))
          decls.push_back({who, named});
    SCOPED_TRACE("trial " + std::to_string(trial));

    Products p(names, decls);
    sort_by_req(p.list);
    std::vector<std::string> got = p.order();
    // With a cycle no order can satisfy every declaration, so the order is discarded before
    // comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, names);
  }
}

} // namespace
