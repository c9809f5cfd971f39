# Windows, controls, the application object and the layout reader.
add_executable(test_vcl_forms
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_app_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_controls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_input_test.cpp)
target_link_libraries(test_vcl_forms PRIVATE framorix_vcl GTest::gtest)
gtest_discover_tests(test_vcl_forms PROPERTIES DISCOVERY_TIMEOUT 60)
framorix_test_environment(test_vcl_forms "${FRAMORIX_TEST_ENV}")
# Key presses as the window system delivers them (access keys are shortcuts), from QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_sources(test_vcl_forms PRIVATE ${CMAKE_CURRENT_LIST_DIR}/forms_manners_test.cpp)
target_link_libraries(test_vcl_forms PRIVATE Qt6::Test)
