-- Records the dummy backend's sine through a plug-in in Ardour and prints
-- what the tests check.
-- Usage: ardour7-lua ardour_record_session.lua <new session dir> <plug-in name>
--          <VST3|LXVST> <effect-in parameter> <meter L parameter> <meter R parameter>
-- (meter parameters "none" when the plug-in has none).
-- Lines "KD19 take <n> <name>" (the n-th recorded take; its files are
-- Take<n>_rec-1%L.wav and %R.wav) and "KD19 meter <phase> <l> <r>".
-- A bus carries the plug-in; its output feeds a track that records, so each
-- take captures the plug-in's output.

local dir, name, kind = arg[1], arg[2], arg[3]
local effect, meter_l, meter_r = tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6])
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

local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType[kind], "")
assert(not proc:isnil(), "plug-in not found")
assert(bus:add_processor_by_index(proc, 0, nil, true) == 0, "plug-in not inserted")
local insert = proc:to_insert()

local function set(index, value) assert(ARDOUR.LuaAPI.set_processor_param(proc, index, value)) end
local function meters(phase)
  if meter_l == nil then return end
  local l = ARDOUR.LuaAPI.get_plugin_insert_param(insert, meter_l, false)
  local r = ARDOUR.LuaAPI.get_plugin_insert_param(insert, meter_r, false)
  print(string.format("KD19 meter %s %.6f %.6f", phase, l, r))
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

local takes = 0
local function take(take_name, seconds)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1.0)
  takes = takes + 1
  print(string.format("KD19 take %d %s", takes, take_name))
end

local function heavy()
  set(2, 0.3) set(3, 0.3)   -- input gain -14 dB: unity through the gain element
  set(4, 1.0) set(5, 1.0)   -- threshold 10: the most gain reduction
  set(effect, 1.0)          -- effect in
end

heavy()
sleep(2.0)
meters("heavy")
take("heavy", 2.0)

set(4, 0.0) set(5, 0.0)   -- light: threshold 0
sleep(2.5)
meters("light")

heavy()
set(effect, 0.0)          -- the plug-in's own switch: the effect goes out
sleep(3.0)
take("effect_out", 2.0)

set(effect, 1.0)
insert:enable(false)      -- the host's own bypass
sleep(3.0)
take("host_bypass", 2.0)

insert:enable(true)
insert:deactivate()       -- no plug-in at all: the raw input
sleep(1.0)
take("raw", 2.0)

close_session()
