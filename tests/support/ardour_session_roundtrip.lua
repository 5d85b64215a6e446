-- A plug-in's settings through an Ardour session, as a user makes them:
-- choose a factory preset by its name, edit some controls, save the session,
-- close it, open it again. Run twice by ardour7-lua:
--   ardour_session_roundtrip.lua save <session dir> <plug-in name> <VST3|LXVST>
--       <preset label> <index=value>...
--   ardour_session_roundtrip.lua reopen <session dir>
-- Prints "KD19 <phase> <index> <value>" for every input parameter of the new
-- instance ("fresh"), after the preset ("preset"), after the edits
-- ("edited") and after reopening ("reopened"). The reopened session is saved once more, so that the plug-in's own state as it
-- stands then is in the session file.

local mode, dir = arg[1], arg[2]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")

local function report(phase, proc)
  local plugin = proc:to_insert():plugin(0)
  for i = 0, plugin:parameter_count() - 1 do
    local ok, index = false, 0
    index, ok = plugin:nth_parameter(i, ok)
    if ok and plugin:parameter_is_input(index) then
      print(string.format("KD19 %s %d %.9g", phase, i, ARDOUR.LuaAPI.get_processor_param(proc, i, true)))
    end
  end
end

-- Lets the engine run a few cycles, so that what the host queued reaches the
-- plug-in's processing.
local function settle() sleep(1.5) end
local new_plugin_bus = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ardour_plugin_bus.lua")

if mode == "save" then
  local name, kind, label = arg[3], arg[4], arg[5]
  local _, proc = new_plugin_bus(dir, name, kind)
  local plugin = proc:to_insert():plugin(0)
  settle()
  report("fresh", proc)
  local preset = plugin:preset_by_label(label)
  assert(preset, "no preset " .. label)
  assert(plugin:load_preset(preset), "preset not loaded")
  settle()
  report("preset", proc)
  for i = 6, #arg do
    local index, value = arg[i]:match("^(%d+)=(.+)$")
    assert(ARDOUR.LuaAPI.set_processor_param(proc, tonumber(index), tonumber(value)))
  end
  settle()
  report("edited", proc)
  Session:save_state("", false, false, false, false, false)
  close_session()
else
  assert(load_session(dir, "kd19"), "session not loaded")
  settle()
  local bus = Session:route_by_name("fx")
  assert(not bus:isnil(), "no bus")
  local proc = bus:nth_plugin(0)
  assert(not proc:isnil(), "no plug-in")
  report("reopened", proc)
  Session:save_state("", false, false, false, false, false)
  close_session()
end
