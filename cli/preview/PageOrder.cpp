/*
 * Decides whether a change is newer than the last one taken from its page, using a linear search
 * of a small table that reuses the least recently taken entry when full.
 */
#include "cli/preview/PageOrder.h"

#include <algorithm>

namespace lumivane::cli::preview {

bool PageOrder::Take(std::uint64_t page, std::uint64_t sequence) {
  auto found = std::find_if(pages_.begin(), pages_.end(), [&](const Page& known) { return known.id == page; });
  // Equal numbers are refused too: after 7, another 7 or a 6 changes nothing, while 8 is taken.
  if (found != pages_.end() && sequence <= found->newest_sequence) return false;
  if (found == pages_.end()) {
    if (pages_.size() < kCapacity) {
      found = pages_.insert(pages_.end(), Page{page, 0, 0});
    } else {
      found = std::min_element(pages_.begin(), pages_.end(),
                               [](const Page& a, const Page& b) { return a.last_taken < b.last_taken; });
      *found = Page{page, 0, 0};
    }
  }
  found->newest_sequence = sequence;
  found->last_taken = ++taken_;
  return true;
}

}  // namespace lumivane::cli::preview
