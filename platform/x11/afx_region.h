#pragma once
// Dirty rectangles of one window. The loop drains them into the window's
// expose callback; `add` keeps the set free of overlaps so that no window
// pixel is redrawn twice for one batch of redraw requests.

// Bottom and right are exclusive: a rectangle x, y, w, h is {y, x, y + h, x + w}.
struct AFXRect {
  int top;
  int left;
  int bottom;
  int right;
};

inline bool afx_rect_empty(const AFXRect& r) { return r.top == r.bottom || r.left == r.right; }

class AFXRegionContainer {
public:
  AFXRegionContainer() = default;
  ~AFXRegionContainer();
  AFXRegionContainer(const AFXRegionContainer&) = delete;
  AFXRegionContainer& operator=(const AFXRegionContainer&) = delete;

  void add(AFXRect r);
  void push_back(AFXRect r);
  AFXRect pop_back();
  int size() const { return regions_ ? count_ : 0; }
  int capacity() const { return capacity_; }
  AFXRect* regions() { return regions_; }
  static AFXRect sanitize(AFXRect r);
  void erase(int index);
  void swap(AFXRegionContainer& other);
  void shrink();

private:
  bool grow();

  AFXRect* regions_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};
