// Our Audio Unit listener calls: delivery on the run loop only, one value
// per parameter per interval (the newest), none to the sender's listener and
// object, none after removal or disposal.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <vector>

#include "fake_unit.h"
#include "run_loop.h"

namespace {

struct Heard {
  std::vector<std::pair<int, float>> values;
};

void record(void* user, void*, const AudioUnitParameter* p, AudioUnitParameterValue v) {
  static_cast<Heard*>(user)->values.emplace_back(static_cast<int>(p->mParameterID), v);
}

TEST(AuListener, CoalescesOnTheRunLoopAndSkipsTheSender) {
  FakeUnit unit;
  Heard a, b;
  AUParameterListenerRef la = nullptr, lb = nullptr;
  ASSERT_EQ(AUListenerCreate(record, &a, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &la), noErr);
  ASSERT_EQ(AUListenerCreate(record, &b, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &lb), noErr);
  const AudioUnitParameter p2{unit.unit(), 2, 0, 0}, p5{unit.unit(), 5, 0, 0};
  for (AUParameterListenerRef l : {la, lb}) {
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p2), noErr);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p5), noErr);
  }
  EXPECT_EQ(kd19_au_registration_count(), 4);

  unit.change(2, 1.0f);
  unit.change(2, 2.0f);
  unit.change(5, 7.0f);
  unit.change(2, 3.0f);
  EXPECT_TRUE(a.values.empty());  // nothing is delivered outside the run loop
  settle_listeners();
  EXPECT_EQ(a.values, (std::vector<std::pair<int, float>>{{2, 3.0f}, {5, 7.0f}}));
  EXPECT_EQ(b.values, a.values);

  a.values.clear();
  b.values.clear();
  ASSERT_EQ(AUParameterSet(la, nullptr, &p5, 4.0f, 0), noErr);
  settle_listeners();
  EXPECT_EQ(unit.values[5], 4.0f);
  EXPECT_TRUE(a.values.empty());
  EXPECT_EQ(b.values, (std::vector<std::pair<int, float>>{{5, 4.0f}}));

  b.values.clear();
  ASSERT_EQ(AUListenerRemoveParameter(lb, nullptr, &p5), noErr);
  EXPECT_NE(AUListenerRemoveParameter(lb, nullptr, &p5), noErr);
  unit.change(5, 6.0f);
  ASSERT_EQ(AUListenerDispose(la), noErr);
  settle_listeners();
  EXPECT_TRUE(b.values.empty());
  EXPECT_TRUE(a.values.empty());
  EXPECT_EQ(kd19_au_listener_count(), 1);
  ASSERT_EQ(AUListenerDispose(lb), noErr);
  EXPECT_EQ(kd19_au_listener_count(), 0);
  EXPECT_EQ(kd19_au_registration_count(), 0);
}

// Registrations as heard: the object each delivery names.
struct HeardObjects {
  std::vector<void*> objects;
};

void record_object(void* user, void* object, const AudioUnitParameter*, AudioUnitParameterValue) {
  static_cast<HeardObjects*>(user)->objects.push_back(object);
}

// As the platform's calls do, a sender skips only its own listener's
// registration made with the sending object, or every registration of its
// listener when it names no object; other listeners always hear.
TEST(AuListener, SenderSkipsOnlyItsListenerAndObject) {
  FakeUnit unit;
  HeardObjects a, b;
  AUParameterListenerRef la = nullptr, lb = nullptr;
  ASSERT_EQ(AUListenerCreate(record_object, &a, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &la), noErr);
  ASSERT_EQ(AUListenerCreate(record_object, &b, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &lb), noErr);
  int first = 0, second = 0;
  const AudioUnitParameter p3{unit.unit(), 3, 0, 0};
  for (void* object : {static_cast<void*>(&first), static_cast<void*>(&second), static_cast<void*>(nullptr)})
    ASSERT_EQ(AUListenerAddParameter(la, object, &p3), noErr);
  ASSERT_EQ(AUListenerAddParameter(lb, nullptr, &p3), noErr);

  const struct {
    void* sender_object;
    bool notify;  // AUParameterListenerNotify rather than AUParameterSet
    std::vector<void*> a_hears;
  } cases[] = {{&first, false, {&second, nullptr}},
               {&second, true, {&first, nullptr}},
               {nullptr, false, {}},
               {nullptr, true, {}}};
  float value = 1.0f;
  for (const auto& c : cases) {
    a.objects.clear();
    b.objects.clear();
    const OSStatus status = c.notify ? AUParameterListenerNotify(la, c.sender_object, &p3)
                                     : AUParameterSet(la, c.sender_object, &p3, value++, 0);
    ASSERT_EQ(status, noErr);
    settle_listeners();
    EXPECT_EQ(a.objects, c.a_hears) << c.sender_object << " " << c.notify;
    EXPECT_EQ(b.objects, (std::vector<void*>{nullptr})) << c.sender_object << " " << c.notify;
  }
  AUListenerDispose(la);
  AUListenerDispose(lb);
}

// A listener whose owner goes away while a batch is being delivered (a
// view released from its own callback): the rest of the batch is dropped.
struct SelfDisposing {
  AUParameterListenerRef listener = nullptr;
  int calls = 0;
};

void dispose_on_first(void* user, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
  SelfDisposing* s = static_cast<SelfDisposing*>(user);
  if (++s->calls == 1) AUListenerDispose(s->listener);
}

TEST(AuListener, DisposedFromItsOwnCallback) {
  FakeUnit unit;
  SelfDisposing s;
  ASSERT_EQ(AUListenerCreate(dispose_on_first, &s, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &s.listener),
            noErr);
  const AudioUnitParameter p0{unit.unit(), 0, 0, 0}, p1{unit.unit(), 1, 0, 0};
  AUListenerAddParameter(s.listener, nullptr, &p0);
  AUListenerAddParameter(s.listener, nullptr, &p1);
  unit.change(0, 1.0f);
  unit.change(1, 1.0f);
  settle_listeners();
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(kd19_au_listener_count(), 0);
  unit.change(0, 2.0f);
  settle_listeners();
  EXPECT_EQ(s.calls, 1);
}

}  // namespace
