#pragma once
// Deterministic randomness: every generated text is a pure function of the seed and a few keys,
// so any page can be built on its own, in any order, on any thread.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace demo {

constexpr uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr uint64_t hash_keys(std::initializer_list<uint64_t> keys) {
  uint64_t h = 0x5DEECE66Dull;
  for (uint64_t k : keys) h = mix64(h ^ k);
  return h;
}

// A small generator for one text: seeded from hash_keys, then drawn in sequence.
class Rng {
 public:
  explicit Rng(uint64_t state) : state_(state) {}
  uint64_t next() { return mix64(state_++ * 0x2545F4914F6CDD1Dull); }
  // Uniform in [lo, hi].
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return range(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& items) { return items[next() % items.size()]; }

 private:
  uint64_t state_;
};

}  // namespace demo
