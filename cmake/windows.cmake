# vesk.exe: the portable core, the window files and the resources.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/ui")
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
add_link_options(-static -static-libgcc -static-libstdc++)

set(VESK_WIN_LIBS secur32 crypt32 bcrypt wsock32 ws2_32 comctl32 comdlg32 shell32 ole32 oleaut32 uuid winmm gdi32 user32 kernel32)

add_executable(vesk WIN32 ${VESK_PORTABLE_SOURCES} ${VESK_WIN_SOURCES} ${CMAKE_SOURCE_DIR}/ui/vesk.rc)
target_link_libraries(vesk ${VESK_WIN_LIBS})
set_target_properties(vesk PROPERTIES OUTPUT_NAME vesk)

file(GLOB VESK_INSTALLER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/installer/*.cpp)
if(VESK_INSTALLER_SOURCES)
  file(GLOB VESK_INSTALLER_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/installer/*.rc)
  add_executable(vesk-install WIN32 ${VESK_INSTALLER_SOURCES} ${VESK_INSTALLER_RC})
  target_link_libraries(vesk-install ${VESK_WIN_LIBS})
endif()

# The stage folder is what a user gets: the programs beside their data files.
# The program reads its tips and help from its current folder, so it is run from here.
set(VESK_STAGE ${CMAKE_BINARY_DIR}/stage)
file(GLOB VESK_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.*)
list(FILTER VESK_DATA_FILES EXCLUDE REGEX "\\.(py|sh|md)$")
set(VESK_COPY_DATA)
if(VESK_DATA_FILES)
  set(VESK_COPY_DATA COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VESK_DATA_FILES} ${VESK_STAGE})
endif()
add_custom_target(stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VESK_STAGE}
  ${VESK_COPY_DATA}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vesk> ${VESK_STAGE}/Vesk.exe
  DEPENDS vesk ${VESK_DATA_FILES}
  COMMENT "Staging vesk.exe and its data files")
if(TARGET vesk-install)
  add_custom_command(TARGET stage POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vesk-install> ${VESK_STAGE}/vesk-install.exe)
endif()

# What a user downloads: the two programs and the data files beside them,
# nothing of the tests. `make dist` packs this folder as a zip.
if(TARGET vesk-install)
  set(VESK_DIST ${CMAKE_BINARY_DIR}/dist/Vesk-1.42)
  set(VESK_SHIPPED_DATA ${VESK_DATA_FILES})
  list(FILTER VESK_SHIPPED_DATA EXCLUDE REGEX "/\\.[^/]*$")
  add_custom_target(dist_folder ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VESK_DIST}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VESK_DIST}
    COMMAND ${CMAKE_COMMAND} -E copy ${VESK_SHIPPED_DATA} ${VESK_DIST}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vesk> ${VESK_DIST}/Vesk.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vesk-install> ${VESK_DIST}/vesk-install.exe
    DEPENDS vesk vesk-install ${VESK_SHIPPED_DATA}
    COMMENT "Gathering the download folder dist/Vesk-1.42")
endif()
