-- Shared by the session scripts (loaded with dofile from beside them): a
-- new session on the dummy backend with one audio bus "fx" that carries the
-- plug-in `name` of type `kind` ("VST3" or "LXVST"). Returns the bus and the
-- plug-in's processor.
return function(dir, name, kind)
  assert(create_session(dir, "kd19", 48000), "session not created")
  local flag = ARDOUR.PresentationInfo.Flag.AudioBus
  local bus = Session:new_audio_route(2, 2, nil, 1, "fx", flag, ARDOUR.PresentationInfo.max_order):front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType[kind], "")
  assert(not proc:isnil(), "plug-in not found")
  assert(bus:add_processor_by_index(proc, 0, nil, true) == 0, "plug-in not inserted")
  return bus, proc
end
