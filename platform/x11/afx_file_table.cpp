/*
 * Holds one folder's listing in a fixed 4096-entry array: read frees the previous names and fills
 * it from an open directory, sort orders it, and the list drawing stores each entry's position so
 * find_at can map a point back to it. Only the first used entries own names.
 */
#include "afx_file_table.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "nat_string_compare.h"

void AfxFileTable::clear() {
  for (int i = 0; i < used; ++i) std::free(entries[i].name);
  std::memset(entries, 0, sizeof(afx_file_entry) * static_cast<size_t>(used));
  used = 0;
  visible = 0;
}

bool AfxFileTable::read(DIR* dir) {
  clear();
  const int fd = dirfd(dir);
  while (used < kCapacity) {
    const dirent* d = readdir(dir);
    if (!d) break;
    afx_file_entry& e = entries[used];
    e.name = strdup(d->d_name);
    if (!e.name) return false;
    struct stat st;
    // Flags 0 follow symbolic links, so a link to a folder counts as a folder.
    e.mode = fstatat(fd, d->d_name, &st, 0) == 0 ? static_cast<int>(st.st_mode) : 0;
    e.hidden = is_hidden_name(d->d_name) ? 1 : 0;
    if (!e.hidden) ++visible;
    ++used;
  }
  return true;
}

void AfxFileTable::sort() {
  std::stable_sort(entries, entries + used, [](const afx_file_entry& a, const afx_file_entry& b) {
    const bool fa = is_folder(a.mode), fb = is_folder(b.mode);
    if (fa != fb) return fa;
    return strnatcmp(a.name, b.name) < 0;
  });
}

void AfxFileTable::clear_highlights() {
  for (int i = 0; i < used; ++i) entries[i].highlighted = 0;
}

int AfxFileTable::find_at(int x, int y, int rows_drawn) const {
  int row = 0;
  for (int i = 0; i < used && row < rows_drawn; ++i) {
    const afx_file_entry& e = entries[i];
    if (e.hidden) continue;
    ++row;
    if (e.y - 16 <= y && y <= e.y && x < e.x + e.width) return i;
  }
  return -1;
}
