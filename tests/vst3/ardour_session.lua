-- Records the dummy backend's sine through KD19 in Ardour and prints what
-- the test checks. Usage: ardour7-lua ardour_session.lua <new session dir>
-- Lines "KD19 take <n> <name>" (the n-th recorded take; its files are
-- Take<n>_rec-1%L.wav and %R.wav) and "KD19 meter <phase> <l> <r>".
-- A bus carries the plug-in; its output feeds a track that records, so each
-- take captures the plug-in's output.

local dir = arg[1]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
assert(create_session(dir, "kd19", 48000), "session not created")

local flag = ARDOUR.PresentationInfo.Flag.AudioBus
local bus = Session:new_audio_route(2, 2, nil, 1, "fx", flag, ARDOUR.PresentationInfo.max_order):front()
local track = Session:new_audio_track(2, 2, nil, 1, "rec", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
bus:input():disconnect_all(nil)
bus:output():disconnect_all(nil)
track:input():disconnect_all(nil)
for c = 0, 1 do
  assert(bus:input():audio(c):connect("system:capture_" .. (c + 1)) == 0)
  assert(bus:output():audio(c):connect(track:input():audio(c):name()) == 0)
end

-- The dummy sine is at -18 dBFS; the bus's input trim lifts it to full
-- scale so that the limiter has something to limit.
bus:trim_control():set_value(ARDOUR.DSP.dB_to_coefficient(18), PBD.GroupControlDisposition.NoGroup)

local proc = ARDOUR.LuaAPI.new_plugin(Session, "Quillmar KD19 VST3", ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "plug-in not found")
assert(bus:add_processor_by_index(proc, 0, nil, true) == 0, "plug-in not inserted")
local insert = proc:to_insert()

-- Parameter indices in Ardour: 0 ... 8 the controls, 9 and 10 the meters,
-- 11 "Bypass" (effect in), 12 "Host Bypass".
local function set(index, value) assert(ARDOUR.LuaAPI.set_processor_param(proc, index, value)) end
local function meters()
  local l = ARDOUR.LuaAPI.get_plugin_insert_param(insert, 9, false)
  local r = ARDOUR.LuaAPI.get_plugin_insert_param(insert, 10, false)
  return l, r
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

local takes = 0
local function take(name, seconds)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1.0)
  takes = takes + 1
  print(string.format("KD19 take %d %s", takes, name))
end

local function heavy()
  set(2, 0.3) set(3, 0.3)   -- input gain -14 dB: unity through the gain element
  set(4, 1.0) set(5, 1.0)   -- threshold 10: the most gain reduction
  set(11, 1.0)              -- effect in
end

heavy()
sleep(2.0)
local l, r = meters()
print(string.format("KD19 meter heavy %.6f %.6f", l, r))
take("heavy", 2.0)

set(4, 0.0) set(5, 0.0)   -- light: threshold 0
sleep(2.5)
l, r = meters()
print(string.format("KD19 meter light %.6f %.6f", l, r))

heavy()
set(11, 0.0)              -- "Bypass" off: the effect goes out
sleep(3.0)
take("effect_out", 2.0)

set(11, 1.0)
insert:enable(false)      -- the host's own bypass
sleep(3.0)
take("host_bypass", 2.0)

insert:enable(true)
insert:deactivate()       -- no plug-in at all: the raw input
sleep(1.0)
take("raw", 2.0)

close_session()
