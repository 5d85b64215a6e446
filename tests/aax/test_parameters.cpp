// The parameter object: the eleven parameters as the host sees them, their
// ports, the private-data block, saved chunks and refused identifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AAX_CString.h"
#include "CQvFx.h"
#include "KD19_Defs.h"
#include "KD19_Parameters.h"
#include "aax_fixture.h"

namespace {

// What the host must report for one parameter, including the data port its value reaches and the
// text shown at its default.
struct Row {
  const char* id;
  const char* name;
  double def;
  AAX_EParameterType type;
  int32_t steps;  // 0: the default of a continuous parameter
  // Field index of the parameter's data port: the master bypass uses 0, Effect In uses 10, the
  // rest use 1 to 9.
  AAX_CFieldIndex port;
  const char* default_text;
};

// In host index order.
const Row kRows[] = {
    {MasterBypassID, "Master Bypass", 0.0, AAX_eParameterType_Discrete, 2, 0, "bypass"},
    {In, "Effect In", 0.0, AAX_eParameterType_Discrete, 2, 10, "Off"},
    {MeterL, "MtrSel L", 0.5, AAX_eParameterType_Continuous, 0, 1, "Zero"},
    {MeterR, "MtrSel R", 0.5, AAX_eParameterType_Continuous, 0, 2, "Zero"},
    {GainL, "Gain L", 0.3, AAX_eParameterType_Continuous, 0, 3, "-14 dB"},
    {GainR, "Gain R", 0.3, AAX_eParameterType_Continuous, 0, 4, "-14 dB"},
    {ThreshL, "Thresh L", 0.0, AAX_eParameterType_Continuous, 0, 5, "0.00"},
    {ThreshR, "Thresh R", 0.0, AAX_eParameterType_Continuous, 0, 6, "0.00"},
    {TCLeft, "TC Left", 0.0, AAX_eParameterType_Continuous, 0, 7, "TC 1"},
    {TCRight, "TC Right", 0.0, AAX_eParameterType_Continuous, 0, 8, "TC 1"},
    {Mode, "Mode", 0.5, AAX_eParameterType_Continuous, 0, 9, "Linked"},
};

// Each test gets a fresh description of the plug-in, from which kd19_stereo and kd19_mono take
// their effects.
class AaxParameters : public ::testing::Test {
protected:
  std::unique_ptr<RecordingCollection> c = describe_kd19();
};

// Row i is compared with host index i, so kRows must stay in host index order.
TEST_F(AaxParameters, ElevenParametersInHostOrder) {
  FakeHost host(kd19_stereo(*c), 48000.0f);
  AAX_CEffectParameters& p = host.params();
  int32_t count = 0;
  ASSERT_EQ(p.GetNumberOfParameters(&count), AAX_SUCCESS);
  ASSERT_EQ(count, 11);
  // -1 means no continuous parameter has been seen yet. The first one sets the step count, and
  // every later one must match it.
  int32_t continuous_steps = -1;
  for (int32_t i = 0; i < count; ++i) {
    const Row& r = kRows[i];
    SCOPED_TRACE(r.id);
    AAX_CString id, name, text;
    ASSERT_EQ(p.GetParameterIDFromIndex(i, &id), AAX_SUCCESS);
    EXPECT_STREQ(id.Get(), r.id);
    ASSERT_EQ(p.GetParameterName(r.id, &name), AAX_SUCCESS);
    EXPECT_STREQ(name.Get(), r.name);
    // Both start at -1, so a call that succeeded without writing would miss the expected default.
    double def = -1, value = -1;
    EXPECT_EQ(p.GetParameterDefaultNormalizedValue(r.id, &def), AAX_SUCCESS);
    EXPECT_NEAR(def, r.def, 1e-7);
    EXPECT_EQ(p.GetParameterNormalizedValue(r.id, &value), AAX_SUCCESS);
    EXPECT_NEAR(value, r.def, 1e-7);
    AAX_EParameterType type;
    EXPECT_EQ(p.GetParameterType(r.id, &type), AAX_SUCCESS);
    EXPECT_EQ(type, r.type);
    int32_t steps = 0;
    EXPECT_EQ(p.GetParameterNumberOfSteps(r.id, &steps), AAX_SUCCESS);
    if (r.steps) {
      EXPECT_EQ(steps, r.steps);
    } else if (continuous_steps < 0) {
      continuous_steps = steps;
    } else {
      EXPECT_EQ(steps, continuous_steps);  // all left at the SDK default
    }
    AAX_CBoolean automatable = 0;
    EXPECT_EQ(p.GetParameterIsAutomatable(r.id, &automatable), AAX_SUCCESS);
    EXPECT_TRUE(automatable);
    // Width 32 is wide enough that no default text is shortened.
    EXPECT_EQ(p.GetParameterValueString(r.id, &text, 32), AAX_SUCCESS);
    EXPECT_STREQ(text.Get(), r.default_text);
  }
}

// The two-state parameters differ in case: the master bypass reads "bypass"/"on", while Effect In
// reads "Off"/"On". Both convert typed text back to a value.
TEST_F(AaxParameters, TwoStateTextsAndConversion) {
  FakeHost host(kd19_stereo(*c), 48000.0f);
  AAX_CEffectParameters& p = host.params();
  AAX_CString text;
  EXPECT_EQ(p.GetParameterStringFromValue(MasterBypassID, 1.0, &text, 16), AAX_SUCCESS);
  EXPECT_STREQ(text.Get(), "on");
  EXPECT_EQ(p.GetParameterStringFromValue(In, 1.0, &text, 16), AAX_SUCCESS);
  EXPECT_STREQ(text.Get(), "On");
  double v = -1;
  EXPECT_EQ(p.GetParameterValueFromString(In, &v, AAX_CString("On")), AAX_SUCCESS);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(p.GetParameterValueFromString(MasterBypassID, &v, AAX_CString("bypass")), AAX_SUCCESS);
  EXPECT_EQ(v, 0.0);
  // Text typed for a parameter with its own texts is refused.
  EXPECT_EQ(p.GetParameterValueFromString(GainL, &v, AAX_CString("-14 dB")), AAX_ERROR_INVALID_STRING_CONVERSION);
}

// Each parameter reaches its own data port: the bypass as a 32-bit integer,
// the others as 32-bit floats.
TEST_F(AaxParameters, PacketsReachTheirPorts) {
  // Port 0 holds a 32-bit integer: 0 by default, and 1 once the bypass is set to 1.0.
  FakeHost host(kd19_stereo(*c), 48000.0f);
  int32_t bypass = -1;
  std::memcpy(&bypass, host.port(0), 4);
  EXPECT_EQ(bypass, 0);
  host.set(MasterBypassID, 1.0);
  std::memcpy(&bypass, host.port(0), 4);
  EXPECT_EQ(bypass, 1);

  // Each float port starts at its row's default and holds exactly 1.0f after the parameter is set
  // to 1.0. Port 0 is skipped because it is an integer.
  for (const Row& r : kRows) {
    if (r.port == 0) continue;
    SCOPED_TRACE(r.id);
    float before;
    std::memcpy(&before, host.port(r.port), 4);
    // FLOAT_EQ allows for the default passing from double to float.
    EXPECT_FLOAT_EQ(before, float(r.def));
    host.set(r.id, 1.0);
    float after;
    std::memcpy(&after, host.port(r.port), 4);
    EXPECT_EQ(after, 1.0f);
  }
}

// Field 12 is the private block: it must be non-null and exactly sizeof(CQvFx). Every refusal
// returns kKD19_ErrPrivateDataSize and leaves the block untouched. A null block on a data port is
// refused with the same code.
TEST_F(AaxParameters, ResetFieldData) {
  KD19_Parameters p;
  // Sixteen spare bytes keep the too-large case inside the buffer and show any write past a field.
  // The alignment lets a CQvFx be built in place.
  alignas(16) unsigned char block[sizeof(CQvFx) + 16];
  struct Case {
    const char* what;
    AAX_CFieldIndex field;
    bool null_block;
    uint32_t size;
    AAX_Result expected;
    bool touched;
  };
  const Case cases[] = {
      {"private data, exact size", 12, false, uint32_t(sizeof(CQvFx)), AAX_SUCCESS, true},
      {"private data, one byte short", 12, false, uint32_t(sizeof(CQvFx) - 1), kKD19_ErrPrivateDataSize, false},
      {"private data, too large", 12, false, uint32_t(sizeof(CQvFx) + 16), kKD19_ErrPrivateDataSize, false},
      {"private data, null block", 12, true, uint32_t(sizeof(CQvFx)), kKD19_ErrPrivateDataSize, false},
      {"sample-rate field", 11, false, 4, AAX_SUCCESS, true},
      {"data port, null block", 3, true, 4, kKD19_ErrPrivateDataSize, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Every byte starts as 0xA5; any byte that changed counts as touched.
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(p.ResetFieldData(k.field, k.null_block ? nullptr : block, k.size), k.expected);
    bool untouched = true;
    for (unsigned char b : block) untouched = untouched && b == 0xA5;
    EXPECT_EQ(!untouched, k.touched);
  }

  // A plain field is zero-filled to its size and no further.
  std::memset(block, 0xA5, sizeof block);
  // Field 11 is four bytes long: bytes 0 to 3 become zero and byte 4 keeps 0xA5.
  p.ResetFieldData(11, block, 4);
  EXPECT_EQ(block[0] | block[1] | block[2] | block[3], 0);
  EXPECT_EQ(block[4], 0xA5);

  // The private block holds a cleared object, not yet set up.
  std::memset(block, 0xA5, sizeof block);
  // A successful reset builds a cleared CQvFx in the block: sample rate and meter at zero,
  // comp_in_current false.
  ASSERT_EQ(p.ResetFieldData(12, block, sizeof(CQvFx)), AAX_SUCCESS);
  const CQvFx* fx = reinterpret_cast<const CQvFx*>(block);
  EXPECT_EQ(fx->sample_rate, 0.0f);
  EXPECT_EQ(fx->meterL, 0.0f);
  EXPECT_FALSE(fx->comp_in_current);
  // The object lives in raw storage, so it is ended by an explicit destructor call rather than by
  // delete.
  fx->~CQvFx();
}

// A null id and two ids that are not registered. Every identifier lookup refuses each of them with
// the same code.
TEST_F(AaxParameters, UnknownAndNullIdentifiersAreRefused) {
  FakeHost host(kd19_stereo(*c), 48000.0f);
  AAX_CEffectParameters& p = host.params();
  AAX_CString s;
  double v = 0;
  int32_t i = 0;
  for (AAX_CParamID id : {static_cast<AAX_CParamID>(nullptr), "Nope", "gainl"}) {
    SCOPED_TRACE(id ? id : "null");
    EXPECT_EQ(p.GetParameterNormalizedValue(id, &v), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.SetParameterNormalizedValue(id, 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.GetParameterName(id, &s), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.GetParameterValueString(id, &s, 8), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.GetParameterStringFromValue(id, 0.5, &s, 8), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.GetParameterValueFromString(id, &v, AAX_CString("1")), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(p.GetParameterIndex(id, &i), AAX_ERROR_INVALID_PARAMETER_ID);
  }
  // Index 11 is one past the last parameter, and -1 is below the first.
  EXPECT_EQ(p.GetParameterIDFromIndex(11, &s), AAX_ERROR_INVALID_PARAMETER_INDEX);
  EXPECT_EQ(p.GetParameterIDFromIndex(-1, &s), AAX_ERROR_INVALID_PARAMETER_INDEX);
}

// Asks for chunk 0's data size and allocates a whole record for it (AAX_PlugInChunkRecordSize). It
// stores that size in fSize before GetChunk, then returns the filled record as raw bytes.
std::vector<unsigned char> save_chunk(AAX_CEffectParameters& p) {
  AAX_CTypeID id = 0;
  EXPECT_EQ(p.GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(p.GetChunkSize(id, &size), AAX_SUCCESS);
  std::vector<unsigned char> record(AAX_PlugInChunkRecordSize(size));
  AAX_SPlugInChunk* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = int32_t(size);
  EXPECT_EQ(p.GetChunk(id, chunk), AAX_SUCCESS);
  return record;
}

// A saved chunk restores every parameter but the master bypass, which stays
// as the restoring instance has it.
TEST_F(AaxParameters, ChunkRoundTripLeavesTheMasterBypassAlone) {
  // Values in kRows order. Index 0, the master bypass, is saved as 1.0.
  const double saved[] = {1.0, 1.0, 0.0, 1.0, 0.7, 0.15, 0.25, 0.8, 0.5, 1.0, 0.0};
  std::vector<unsigned char> record;
  {
    // The chunk is saved from the stereo effect at 48 kHz and restored below into the mono effect
    // at 44.1 kHz.
    FakeHost a(kd19_stereo(*c), 48000.0f);
    for (size_t i = 0; i < std::size(kRows); ++i) a.set(kRows[i].id, saved[i]);
    record = save_chunk(a.params());
  }
  // Both bypass states are tried. With 0.0 the restored bypass must stay 0 even though the chunk
  // holds 1.0, which shows it comes from the restoring instance.
  for (double bypass_before : {0.0, 1.0}) {
    SCOPED_TRACE(bypass_before);
    FakeHost b(kd19_mono(*c), 44100.0f);
    b.set(MasterBypassID, bypass_before);
    AAX_CTypeID id = 0;
    b.params().GetChunkIDFromIndex(0, &id);
    ASSERT_EQ(b.params().SetChunk(id, reinterpret_cast<const AAX_SPlugInChunk*>(record.data())), AAX_SUCCESS);
    // Posts the restored values to the ports before they are read back.
    b.params().GenerateCoefficients();
    for (size_t i = 0; i < std::size(kRows); ++i) {
      SCOPED_TRACE(kRows[i].id);
      double v = -1;
      b.params().GetParameterNormalizedValue(kRows[i].id, &v);
      double expected = i == 0 ? bypass_before : saved[i];
      EXPECT_NEAR(v, expected, 1e-7);
      // Row 0 is skipped here because its port holds an integer.
      if (i > 0) {
        float port;
        std::memcpy(&port, b.port(kRows[i].port), 4);
        EXPECT_FLOAT_EQ(port, float(expected));
      }
    }
  }
}

// A chunk is refused when its size does not match, when it is null, or when its id is not the
// plug-in's.
TEST_F(AaxParameters, DamagedChunkIsRefused) {
  FakeHost a(kd19_stereo(*c), 48000.0f);
  std::vector<unsigned char> record = save_chunk(a.params());
  AAX_SPlugInChunk* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  AAX_CTypeID id = chunk->fChunkID;
  chunk->fSize -= 3;  // cuts the last value short
  EXPECT_EQ(a.params().SetChunk(id, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
  // A negative size is refused with the same code as a short one.
  chunk->fSize = -1;
  EXPECT_EQ(a.params().SetChunk(id, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
  EXPECT_EQ(a.params().SetChunk(id, nullptr), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(a.params().SetChunk(id + 1, chunk), AAX_ERROR_INVALID_CHUNK_ID);
}

}  // namespace
