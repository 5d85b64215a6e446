/*
 * Holds rectangles in a growable malloc'd array. Through add, it keeps them pairwise
 * non-overlapping by trimming or dropping the stored rectangles that a new one touches. push_back,
 * erase and grow keep count_ within capacity_. add builds on them and appends split pieces to the
 * end of the array while it walks it. The container alone owns the buffer: shrink and the
 * destructor free it, and swap moves it between containers without copying.
 */
#include "afx_region.h"

#include <cstdlib>
#include <cstring>

namespace {

bool inside(const AFXRect& inner, const AFXRect& outer) {
  return inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left &&
         inner.right <= outer.right;
}

bool overlap(const AFXRect& a, const AFXRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

AFXRegionContainer::~AFXRegionContainer() { shrink(); }

// Orders each edge pair so that top <= bottom and left <= right; {10, 0, 2, 5} becomes {2, 0, 10,
// 5}.
AFXRect AFXRegionContainer::sanitize(AFXRect r) {
  if (r.top > r.bottom) {
    int t = r.top;
    r.top = r.bottom;
    r.bottom = t;
  }
  if (r.left > r.right) {
    int t = r.left;
    r.left = r.right;
    r.right = t;
  }
  return r;
}

bool AFXRegionContainer::grow() {
  // Capacity goes 0, 8, 16, 32, and only the count_ live entries are copied across.
  int cap = capacity_ ? capacity_ * 2 : 8;
  auto* fresh = static_cast<AFXRect*>(std::malloc(sizeof(AFXRect) * static_cast<size_t>(cap)));
  if (!fresh) return false;
  if (regions_) std::memcpy(fresh, regions_, sizeof(AFXRect) * static_cast<size_t>(count_));
  std::free(regions_);
  regions_ = fresh;
  capacity_ = cap;
  return true;
}

void AFXRegionContainer::push_back(AFXRect r) {
  // Out of memory drops the rectangle: a missed redraw beats a crash.
  if (count_ == capacity_ && !grow()) return;
  regions_[count_++] = r;
}

AFXRect AFXRegionContainer::pop_back() {
  // An empty container returns the zero rectangle, which afx_rect_empty reports as empty.
  if (size() == 0) return AFXRect{0, 0, 0, 0};
  return regions_[--count_];
}

void AFXRegionContainer::erase(int index) {
  if (index < 0 || index >= size()) return;
  // Shifting the tail down keeps the remaining order, so a walk that erases must not advance its
  // index.
  std::memmove(regions_ + index, regions_ + index + 1, sizeof(AFXRect) * static_cast<size_t>(count_ - index - 1));
  --count_;
}

void AFXRegionContainer::swap(AFXRegionContainer& other) {
  AFXRect* r = regions_;
  int n = count_, c = capacity_;
  regions_ = other.regions_;
  count_ = other.count_;
  capacity_ = other.capacity_;
  other.regions_ = r;
  other.count_ = n;
  other.capacity_ = c;
}

void AFXRegionContainer::shrink() {
  std::free(regions_);
  regions_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void AFXRegionContainer::add(AFXRect r) {
  r = sanitize(r);
  if (afx_rect_empty(r)) return;
  // The index moves only when the entry stays; after an erase, the next entry has slid into slot
  // i.
  for (int i = 0; i < size();) {
    AFXRect e = regions_[i];
    if (afx_rect_empty(e)) {
      ++i;
      continue;
    }
    // r is already fully covered, so nothing is added.
    if (inside(r, e)) return;
    if (inside(e, r)) {
      erase(i);
      continue;
    }
    if (overlap(e, r)) {
      // Keep the parts of e that r does not cover; they come up later in
      // this walk and, being disjoint from r, stay.
      if (e.top < r.top) push_back(AFXRect{e.top, e.left, r.top, e.right});
      if (e.bottom > r.bottom) push_back(AFXRect{r.bottom, e.left, e.bottom, e.right});
      // The side pieces span only the rows both share, so they miss the top and bottom pieces. For
      // example, e = {0, 0, 10, 10} and r = {5, 5, 15, 15} leave {0, 0, 5, 10} above and {5, 0,
      // 10, 5} to the left.
      int top = e.top > r.top ? e.top : r.top;
      int bottom = e.bottom < r.bottom ? e.bottom : r.bottom;
      if (e.left < r.left) push_back(AFXRect{top, e.left, bottom, r.left});
      if (e.right > r.right) push_back(AFXRect{top, r.right, bottom, e.right});
      erase(i);
      continue;
    }
    ++i;
  }
  // Reached only when no stored rectangle contains r. By now r is disjoint from every stored
  // rectangle.
  push_back(r);
}
