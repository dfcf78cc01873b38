# Unit tests of the inventory, the start-up helpers and the removal engine.
tuv_unit_test(vernumber_test ${CMAKE_CURRENT_LIST_DIR}/vernumber_test.cpp)
tuv_unit_test(inventory_test ${CMAKE_CURRENT_LIST_DIR}/inventory_test.cpp)
tuv_unit_test(startup_helpers_test ${CMAKE_CURRENT_LIST_DIR}/startup_helpers_test.cpp)
tuv_unit_test(ordering_test ${CMAKE_CURRENT_LIST_DIR}/ordering_test.cpp)
tuv_unit_test(rpm_marker_test DISPLAY ${CMAKE_CURRENT_LIST_DIR}/rpm_marker_test.cpp)
tuv_unit_test(pump_test DISPLAY ${CMAKE_CURRENT_LIST_DIR}/pump_test.cpp)
tuv_unit_test(welcome_list_test DISPLAY ${CMAKE_CURRENT_LIST_DIR}/welcome_list_test.cpp)
