// The order of the changes of each open page. Every page numbers its own changes, so their numbers
// say nothing across pages: a change is stale only next to a newer one of the same page, and the
// changes of different pages are taken in the order they arrive. The table is bounded: beyond
// kCapacity pages, the one that has gone longest without a change taken is forgotten, and its next
// change counts as its first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivane::cli::preview {

class PageOrder {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Takes change `sequence` of page `page` when it is newer than every change taken from that page,
  // and returns whether it did. Not thread-safe: its owner holds a lock of its own around it.
  bool Take(std::uint64_t page, std::uint64_t sequence);

  // The pages remembered (at most kCapacity).
  std::size_t size() const { return pages_.size(); }

 private:
  struct Page {
    std::uint64_t id;
    std::uint64_t newest_sequence;
    std::uint64_t last_taken;  // when its newest change was taken, on the table's own count
  };
  std::vector<Page> pages_;
  std::uint64_t taken_ = 0;
};

}  // namespace lumivane::cli::preview
