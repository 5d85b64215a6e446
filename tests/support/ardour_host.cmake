# The Ardour fixture runs these Lua scripts in ardour7-lua.
target_compile_definitions(kd19_test_support PRIVATE
  KD19_ARDOUR_SESSION_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/ardour_record_session.lua"
  KD19_ARDOUR_ROUNDTRIP_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/ardour_session_roundtrip.lua"
  KD19_ARDOUR_AUTOMATION_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/ardour_program_automation.lua")
