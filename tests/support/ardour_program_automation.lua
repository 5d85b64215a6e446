-- A factory program chosen while the transport rolls with every parameter
-- of a plug-in in one automation mode, then a second pass that plays the
-- lanes back. Run by ardour7-lua:
--   ardour_program_automation.lua <new session dir> <plug-in name> <VST3|LXVST>
--       <Touch|Latch|Write> <preset label> <effect-in parameter> [<id>=<value>,...]
-- With the last argument, the first pass does not choose the program: Ardour
-- itself touches each listed parameter and sets it, as its own control
-- would, so that a lane written by the plug-in can be told from Ardour's own.
-- Prints "KD19 <phase> <parameter> <control value> <plug-in value> <the
-- values on its lane ...>" for every automatable parameter: "before" (the
-- effect switched out, so that the program changes every control), "pass1"
-- (after the pass that chose the program) and "pass2" (after a pass that
-- played the lanes back, the controls having been set to their old values
-- first).

local dir, name, kind, mode, label, effect = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber(arg[6])
local host_values = {}
for id, value in (arg[7] or ""):gmatch("(%d+)=([%d.eE+-]+)") do host_values[tonumber(id)] = tonumber(value) end
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
local new_plugin_bus = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ardour_plugin_bus.lua")
local _, proc = new_plugin_bus(dir, name, kind)
local insert = proc:to_insert()
local plugin = insert:plugin(0)

local controls, ids = {}, {}
for p in proc:to_automatable():all_automatable_params():iter() do
  if p:type() == ARDOUR.AutomationType.PluginAutomation then
    controls[p:id()] = proc:to_automatable():automation_control(p, false)
    ids[#ids + 1] = p:id()
  end
end
table.sort(ids)

local function settle() sleep(1.5) end
local function report(phase)
  for _, id in ipairs(ids) do
    local ac = controls[id]
    local line = string.format("KD19 %s %d %.9g %.9g", phase, id, ac:get_value(),
                               ARDOUR.LuaAPI.get_plugin_insert_param(insert, id, false))
    for ev in ac:alist():events():iter() do line = line .. string.format(" %.9g", ev.value) end
    print(line)
  end
end
local function set_all(state)
  for _, id in ipairs(ids) do controls[id]:set_automation_state(state) end
end
local function pass(seconds, during)
  Session:goto_start(false)
  settle()
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  if during then during() end
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  settle()
end

assert(ARDOUR.LuaAPI.set_processor_param(proc, effect, 0.0))
settle()
report("before")
local old = {}
for _, id in ipairs(ids) do old[id] = controls[id]:get_value() end

local preset = plugin:preset_by_label(label)
assert(preset, "no preset " .. label)
set_all(ARDOUR.AutoState[mode])
pass(2.0, function()
  if arg[7] == nil then
    assert(plugin:load_preset(preset), "preset not loaded")
    return
  end
  local pos = Temporal.timepos_t(Session:transport_sample())
  for id, value in pairs(host_values) do
    controls[id]:start_touch(pos)
    controls[id]:set_value(value, PBD.GroupControlDisposition.NoGroup)
  end
end)
report("pass1")

set_all(ARDOUR.AutoState.Off)
for _, id in ipairs(ids) do assert(ARDOUR.LuaAPI.set_processor_param(proc, id, old[id])) end
set_all(ARDOUR.AutoState.Play)
pass(2.0, nil)
report("pass2")
close_session()
