/*
 * Counts the module's live objects for ACFCanUnloadNow in one atomic, so any thread may update it.
 */
#include <atomic>

#include "AAX_ACFEntries.h"

namespace {
std::atomic<int> g_live_objects{0};
}

void AAX_ACF_ObjectCreated() { g_live_objects.fetch_add(1); }

void AAX_ACF_ObjectDestroyed() { g_live_objects.fetch_sub(1); }

int AAX_ACF_LiveObjects() { return g_live_objects.load(); }
