# vesk-install's portable logic (installer/*.cpp without the _win files) in the
# native build, only for its unit tests: the installer shares no code with
# vesk, so it is a library of its own that only test_installer* link.
file(GLOB VESK_INSTALLER_PORTABLE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/installer/*.cpp)
list(FILTER VESK_INSTALLER_PORTABLE EXCLUDE REGEX "_win\\.cpp$")
if(VESK_TESTS AND VESK_INSTALLER_PORTABLE)
  add_library(vesk_installer_logic STATIC ${VESK_INSTALLER_PORTABLE})
  file(GLOB VESK_INSTALLER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/test_installer*.cpp)
  foreach(src ${VESK_INSTALLER_TESTS})
    get_filename_component(name ${src} NAME_WE)
    target_link_libraries(${name} vesk_installer_logic)
  endforeach()
endif()
