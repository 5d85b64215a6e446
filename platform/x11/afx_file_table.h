// The names of one folder as the file browsers list them: up to 4096 names in
// directory order, each with its status mode and hidden flag, sorted folders
// first and then in natural order. Also where each visible name was drawn.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

struct afx_file_entry {
  int mode;    // st_mode, 0 when the status could not be read
  char* name;  // owned; null past the last entry
  unsigned char hidden;
  unsigned char highlighted;
  int x, y, width;  // list pixels: left edge, baseline, text width
};

class AfxFileTable {
public:
  static constexpr int kCapacity = 4096;

  AfxFileTable() = default;
  ~AfxFileTable() { clear(); }
  AfxFileTable(const AfxFileTable&) = delete;
  AfxFileTable& operator=(const AfxFileTable&) = delete;

  // A folder is what stat calls one; sockets and devices are not.
  static bool is_folder(int mode) { return S_ISDIR(static_cast<mode_t>(mode)); }
  // Only regular files can be opened without blocking (a FIFO would wait
  // for a writer) or reading a device.
  static bool is_regular(int mode) { return S_ISREG(static_cast<mode_t>(mode)); }
  // Names starting with one dot are hidden; "." and ".." and "..name" are not.
  static bool is_hidden_name(const char* name) { return name[0] == '.' && name[1] != '.' && name[1] != '\0'; }

  // Frees every name.
  void clear();
  // Reads the open directory in directory order (statting names relative to
  // it) until it ends or the table is full. False when a name could not be
  // copied (the names read so far stay).
  bool read(DIR* dir);
  // Folders first, each group in natural order; stable, so equal names keep
  // their directory order.
  void sort();

  int count() const { return used; }
  int visible_count() const { return visible; }
  afx_file_entry& operator[](int i) { return entries[i]; }
  const afx_file_entry& operator[](int i) const { return entries[i]; }
  void clear_highlights();
  // The first visible entry whose row holds the list point (x, y), in
  // unscaled list pixels: baseline - 16 <= y <= baseline and x < its right
  // end. -1 when there is none.
  int find_at(int x, int y, int rows_drawn) const;

private:
  afx_file_entry entries[kCapacity] = {};
  int used = 0;
  int visible = 0;
};
